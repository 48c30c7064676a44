# The XML chunk reader (the oldest state chunk format) on arbitrary text, against JUCE's own
# parser on the texts it takes.
kr_add_fuzzer(kr_xml_chunk_fuzzer ${CMAKE_CURRENT_LIST_DIR}/XmlChunkFuzzer.cpp)
