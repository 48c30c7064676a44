kr_add_gtest(editor_tests
    ${CMAKE_CURRENT_LIST_DIR}/LookAndFeelTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StackBlurTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KrSnapshotsTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KrSnapshotsAnimatedTests.cpp)

# The snapshot bar through the VST 2 test host.
list(APPEND KR_E2E_SOURCES ${CMAKE_SOURCE_DIR}/tests/e2e/SnapshotBarE2ETests.cpp)
