# Sanitizer builds apply to every target, the framework included, so that
# nothing crosses between instrumented and uninstrumented code.
if(TONVEIL_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g)
    add_link_options(-fsanitize=address,undefined)
elseif(TONVEIL_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=thread)
elseif(NOT TONVEIL_SANITIZER STREQUAL "")
    message(FATAL_ERROR "TONVEIL_SANITIZER must be empty, 'address' or 'thread'")
endif()

# Every instrumented program that runs while the project is built or tested
# reads the same sanitizer options and suppressions (tests/SanitizerDefaults.cpp,
# tests/tsan.supp, tests/lsan.supp), built into the program so that they hold
# however it is started: the tests, the host tool that the tests drive, and
# the framework's LV2 helper, which a post-build step runs on the plug-in.
# Compiled once, after the sanitizer flags above.
if(NOT TONVEIL_SANITIZER STREQUAL "")
    add_library(TonveilSanitizerDefaults OBJECT "${CMAKE_SOURCE_DIR}/tests/SanitizerDefaults.cpp")
    target_compile_definitions(TonveilSanitizerDefaults PRIVATE
        TONVEIL_TSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/tsan.supp"
        TONVEIL_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/lsan.supp")
endif()

# Builds the sanitizer options into an executable; nothing without a sanitizer.
function(tonveil_add_sanitizer_defaults target)
    if(TARGET TonveilSanitizerDefaults)
        target_link_libraries(${target} PRIVATE TonveilSanitizerDefaults)
    endif()
endfunction()

# Fuzzing: every target gets coverage instrumentation with address and
# undefined-behaviour checks; only the fuzzer executable links libFuzzer.
option(TONVEIL_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(TONVEIL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TONVEIL_FUZZ needs clang: configure with CC=clang CXX=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g)
    add_link_options(-fsanitize=address,undefined)
endif()
