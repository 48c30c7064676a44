# The state chunk and preset files (the whole build is instrumented by KR_BUILD_FUZZERS): reading
# alone, fast; the in-place reading against JUCE's tree; and reading and applying to a live
# instance.
kr_add_fuzzer(plugin_chunk_parse_fuzzer ${CMAKE_CURRENT_LIST_DIR}/ChunkParseFuzzer.cpp)
kr_add_fuzzer(plugin_chunk_apply_fuzzer ${CMAKE_CURRENT_LIST_DIR}/ChunkApplyFuzzer.cpp)
kr_add_fuzzer(plugin_chunk_view_fuzzer ${CMAKE_CURRENT_LIST_DIR}/ChunkViewFuzzer.cpp)
