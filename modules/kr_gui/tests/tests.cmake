kr_add_gtest(kr_gui_tests
    ${CMAKE_CURRENT_LIST_DIR}/ParamsAttachmentTests.cpp)
