kr_add_gtest(editor_tests
    ${CMAKE_CURRENT_LIST_DIR}/LookAndFeelTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ControlsRenderingTests.cpp)
