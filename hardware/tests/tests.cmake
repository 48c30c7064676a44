kr_add_gtest(hardware_tests
    ${CMAKE_CURRENT_LIST_DIR}/HidFramesTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HidManagerTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HidrawManagerTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HidBridgeTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LinkTests.cpp
    ${CMAKE_SOURCE_DIR}/hardware/sim/SimulatedOlvexUnits.cpp)
