# The state chunk and preset files (the whole build is instrumented by KR_BUILD_FUZZERS).
kr_add_fuzzer(plugin_chunk_fuzzer ${CMAKE_CURRENT_LIST_DIR}/ChunkFuzzer.cpp)
