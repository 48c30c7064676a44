kr_add_gtest(plugin_tests
    ${CMAKE_CURRENT_LIST_DIR}/ParamCatalogueTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DawParameterTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PluginInstanceTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CommandTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HistoryBufferTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UndoTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SnapshotTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ThreadingTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StateCallThreadTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StateChunkTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PresetFileTests.cpp)

# Counts allocations and mutex locks per thread across the whole program: a program of its own.
kr_add_gtest(plugin_realtime_tests
    ${CMAKE_CURRENT_LIST_DIR}/HostQueueRealtimeTests.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/AllocationCounter.cpp)
target_link_libraries(plugin_realtime_tests PRIVATE ${CMAKE_DL_LIBS})
