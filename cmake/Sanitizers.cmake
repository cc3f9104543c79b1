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
