find_package(X11 REQUIRED)

kr_add_gtest(editor_tests
    ${CMAKE_CURRENT_LIST_DIR}/LookAndFeelTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ControlsRenderingTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MenuBarTextButtonTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainMenuTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MenuComponentTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeviceSelectorTests.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/XTestDisplay.cpp
    ${CMAKE_SOURCE_DIR}/hardware/sim/SimulatedOlvexUnits.cpp)
target_link_libraries(editor_tests PRIVATE X11::X11)

# The snapshot bar through the VST 2 test host.
list(APPEND KR_E2E_SOURCES ${CMAKE_SOURCE_DIR}/tests/e2e/SnapshotBarE2ETests.cpp)

# Views put on the desktop and worked with synthetic mouse events. They share the X display with
# the test host's window tests, whose real pointer must not land on them: one at a time.
add_executable(editor_window_tests
    ${CMAKE_CURRENT_LIST_DIR}/ControlsInteractionTests.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/XTestDisplay.cpp)
target_compile_options(editor_window_tests PRIVATE ${KR_TEST_PROGRAM_OPTIONS})
target_link_libraries(editor_window_tests PRIVATE kr_test_support X11::X11)
kr_use_test_headers(editor_window_tests)
gtest_discover_tests(editor_window_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 300 RESOURCE_LOCK x_display)
