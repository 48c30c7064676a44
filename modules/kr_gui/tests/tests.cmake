kr_add_gtest(kr_gui_tests
    ${CMAKE_CURRENT_LIST_DIR}/StackBlurTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MenuBarButtonTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KrMainMenuTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KrSnapshotsTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KrSnapshotsAnimatedTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ParamsAttachmentTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KrWindowModalTests.cpp)
