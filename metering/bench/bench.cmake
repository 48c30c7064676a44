kr_add_benchmark(metering_bench ${CMAKE_CURRENT_LIST_DIR}/MeteringBench.cpp)

# The window in the test host, on the simulated-units build: like a DAW, links nothing of the plug-in.
add_executable(meter_window_bench ${CMAKE_CURRENT_LIST_DIR}/MeterWindowBench.cpp)
target_include_directories(meter_window_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(meter_window_bench PRIVATE kr_vsthost benchmark::benchmark ${CMAKE_DL_LIBS})
target_compile_options(meter_window_bench PRIVATE ${KR_WARNINGS})
target_compile_definitions(meter_window_bench PRIVATE KR_PLUGIN_SO="$<TARGET_FILE:KrOlvexSim_VST>")
add_dependencies(meter_window_bench KrOlvexSim_VST)
