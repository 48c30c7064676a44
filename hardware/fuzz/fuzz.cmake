# The frame readers and the unit-number probe (the whole build is instrumented by KR_BUILD_FUZZERS).
# The probe runs against simulated units, which only fixtures like this one compile in.
kr_add_fuzzer(hardware_frame_fuzzer ${CMAKE_CURRENT_LIST_DIR}/FrameFuzzer.cpp
    ${CMAKE_SOURCE_DIR}/modules/kr_hid/platform/SimulatedHidPlatform.cpp)
