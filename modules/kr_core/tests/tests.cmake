kr_add_gtest(kr_core_tests
    ${CMAKE_CURRENT_LIST_DIR}/ParamsManagerTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ValueConversionTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DawParameterTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HostNotificationQueueTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SafeStreamTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FilesTests.cpp)

# Counts allocations and mutex locks per thread across the whole program: a program of its own.
kr_add_gtest(kr_core_realtime_tests
    ${CMAKE_CURRENT_LIST_DIR}/HostQueueRealtimeTests.cpp)
target_link_libraries(kr_core_realtime_tests PRIVATE ${CMAKE_DL_LIBS})
