# libFuzzer target for the state chunk and preset files (see hardware/fuzz/fuzz.cmake).
add_executable(plugin_chunk_fuzzer ${CMAKE_CURRENT_LIST_DIR}/ChunkFuzzer.cpp)
target_compile_options(plugin_chunk_fuzzer PRIVATE ${KR_WARNINGS})
target_include_directories(plugin_chunk_fuzzer PRIVATE $<TARGET_PROPERTY:KrOlvex,INCLUDE_DIRECTORIES>)
target_compile_definitions(plugin_chunk_fuzzer PRIVATE $<TARGET_PROPERTY:KrOlvex,INTERFACE_COMPILE_DEFINITIONS>)
target_link_libraries(plugin_chunk_fuzzer PRIVATE KrOlvex)
target_link_options(plugin_chunk_fuzzer PRIVATE -fsanitize=fuzzer)
