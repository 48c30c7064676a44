kr_add_gtest(editor_tests
    ${CMAKE_CURRENT_LIST_DIR}/LookAndFeelTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ControlsRenderingTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ControlsInteractionTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SyntheticMouse.cpp)
target_link_libraries(editor_tests PRIVATE X11)
