kr_add_gtest(plugin_tests
    ${CMAKE_CURRENT_LIST_DIR}/ParamCatalogueTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PluginInstanceTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CommandTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HistoryBufferTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UndoTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SnapshotTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ThreadingTests.cpp)
