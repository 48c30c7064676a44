kr_add_gtest(hardware_tests
    ${CMAKE_CURRENT_LIST_DIR}/HidFramesTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HidManagerTests.cpp)
