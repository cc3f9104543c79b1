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
