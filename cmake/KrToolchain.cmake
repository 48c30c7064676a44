# Compiler settings shared by every target of the project.

# Value texts, codecs and snapshot numbers are computed in single precision with truncation:
# a fused multiply-add would change a rounding.
add_compile_options(-ffp-contract=off)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    # Several build folders and clones share one cache: paths below the source folder are
    # hashed relative to it, and the build folder is left out of the hash.
    set(_kr_ccache_env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=pch_defines,time_macros)
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${_kr_ccache_env} ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${_kr_ccache_env} ${CCACHE_PROGRAM})
endif()

# Debug information is line tables only: backtraces, profiles and sanitizer reports still name
# file and line, and JUCE's large module sources compile in two thirds of the time that full
# debug information takes (a Debug build has it all). Instrumentation makes -O2 slow to compile
# too: instrumented builds (sanitizers, fuzzers) use -O1, which builds in about half the time.
if(KR_SANITIZE)
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
else()
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
endif()

if(KR_SANITIZE)
    string(REPLACE ";" "," _kr_sanitizers "${KR_SANITIZE}")
    add_compile_options(-fsanitize=${_kr_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${_kr_sanitizers})
    if("undefined" IN_LIST KR_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # clang's check of a call's function type: the host and JUCE declare the VST 2 callback
        # types in different namespaces, so every call across that C interface differs by name.
        add_compile_options(-fno-sanitize=function)
    endif()
endif()

# Warnings for the project's own code, as errors. They are given to the project's source files
# (kr_set_project_warnings), never to a whole target: the plug-in's targets compile JUCE's module
# sources too, and JUCE's warnings are its own business. JUCE's headers are system headers
# (see CMakeLists.txt), so what they do inside the project's files is not reported either.
set(KR_WARNINGS -Wall -Wextra -Werror)

# kr_set_project_warnings(FILES...): KR_WARNINGS on these source files, wherever they are compiled.
function(kr_set_project_warnings)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${KR_WARNINGS})
endfunction()

# kr_share_precompiled_headers(TARGET GROUP HEADERS...): the programs of one group share one
# precompiled header of HEADERS, made by the group's first program (a program's code is
# position-independent as a library's is not, so a program makes it).
function(kr_share_precompiled_headers name group)
    get_property(owner GLOBAL PROPERTY KR_PCH_OWNER_${group})
    if(owner)
        target_precompile_headers(${name} REUSE_FROM ${owner})
    else()
        target_precompile_headers(${name} PRIVATE ${ARGN})
        set_property(GLOBAL PROPERTY KR_PCH_OWNER_${group} ${name})
    endif()
endfunction()

# kr_sanitized_module(TARGET): a module (the VST 2 .so) of a sanitizer build. clang links the
# sanitizer's runtime into programs only; a module finds it in the program that loads it (the
# test host, the test programs), so its undefined sanitizer symbols are allowed.
function(kr_sanitized_module target)
    if(KR_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_link_options(${target} PRIVATE "-Wl,-z,undefs")
    endif()
endfunction()
