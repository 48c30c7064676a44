kr_add_gtest(editor_tests
    ${CMAKE_CURRENT_LIST_DIR}/LookAndFeelTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ControlsRenderingTests.cpp)

# Views put on the desktop and worked with synthetic mouse events. They share the X display with
# the test host's window tests, whose real pointer must not land on them: one at a time.
add_executable(editor_window_tests
    ${CMAKE_CURRENT_LIST_DIR}/ControlsInteractionTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SyntheticMouse.cpp)
target_compile_options(editor_window_tests PRIVATE ${KR_WARNINGS})
target_link_libraries(editor_window_tests PRIVATE kr_test_support X11)
gtest_discover_tests(editor_window_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 300 RESOURCE_LOCK x_display)
