kr_add_benchmark(editor_bench ${CMAKE_CURRENT_LIST_DIR}/EditorBench.cpp)
