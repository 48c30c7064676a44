# libFuzzer targets (clang, with the fuzzer and sanitizer runtimes of libclang-rt-14-dev).
# The whole build is instrumented by KR_BUILD_FUZZERS in the top-level CMakeLists.txt.
add_executable(hardware_frame_fuzzer ${CMAKE_CURRENT_LIST_DIR}/FrameFuzzer.cpp
    ${CMAKE_SOURCE_DIR}/modules/kr_hid/platform/SimulatedHidPlatform.cpp)
target_compile_options(hardware_frame_fuzzer PRIVATE ${KR_WARNINGS})
target_include_directories(hardware_frame_fuzzer PRIVATE $<TARGET_PROPERTY:KrOlvex,INCLUDE_DIRECTORIES>)
target_compile_definitions(hardware_frame_fuzzer PRIVATE $<TARGET_PROPERTY:KrOlvex,INTERFACE_COMPILE_DEFINITIONS>)
target_link_libraries(hardware_frame_fuzzer PRIVATE KrOlvex)
target_link_options(hardware_frame_fuzzer PRIVATE -fsanitize=fuzzer)
