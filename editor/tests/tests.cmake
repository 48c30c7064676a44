find_package(X11 REQUIRED)

kr_add_gtest(editor_tests
    ${CMAKE_CURRENT_LIST_DIR}/LookAndFeelTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MenuBarButtonTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainMenuTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MenuComponentTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeviceSelectorTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TolerateXErrors.cpp
    ${CMAKE_SOURCE_DIR}/hardware/sim/SimulatedOlvexUnits.cpp)
target_link_libraries(editor_tests PRIVATE X11::X11)
