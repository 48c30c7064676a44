kr_add_gtest(kr_hid_tests
    ${CMAKE_CURRENT_LIST_DIR}/HidrawPlatformTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LinkParameterTests.cpp)
