kr_add_benchmark(plugin_bench
    ${CMAKE_CURRENT_LIST_DIR}/SnapshotBench.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/AllocationCounter.cpp)
