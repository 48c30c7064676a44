kr_add_gtest(kr_core_tests
    ${CMAKE_CURRENT_LIST_DIR}/ParamsManagerTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ValueConversionTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HostNotificationQueueTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SafeStreamTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FilesTests.cpp)

