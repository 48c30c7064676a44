kr_add_benchmark(hardware_bench
    ${CMAKE_CURRENT_LIST_DIR}/HidFramesBench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HidBridgeBench.cpp)
