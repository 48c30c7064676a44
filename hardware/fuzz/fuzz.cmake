# The frame readers and the unit-number probe (the whole build is instrumented by KR_BUILD_FUZZERS).
kr_add_fuzzer(hardware_frame_fuzzer ${CMAKE_CURRENT_LIST_DIR}/FrameFuzzer.cpp)
