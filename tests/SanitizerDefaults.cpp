// Options the sanitizers read at start-up, built into every instrumented
// program the build and the tests run (the test binary, the host tool, the
// framework's LV2 helper; cmake/Sanitizers.cmake), so they hold however it is
// started (ctest, a post-build step, by hand, under a debugger). An
// environment variable of the same name still adds to or overrides them.

#if defined(__SANITIZE_THREAD__)
 #define TONVEIL_THREAD_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define TONVEIL_THREAD_SANITIZER 1
 #endif
#endif

#if defined(__SANITIZE_ADDRESS__)
 #define TONVEIL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define TONVEIL_ADDRESS_SANITIZER 1
 #endif
#endif

extern "C"
{
#if TONVEIL_THREAD_SANITIZER
// The suppressions cover system libraries built without instrumentation,
// whose own locking the sanitizer cannot see.
const char* __tsan_default_options()
{
    return "halt_on_error=1 second_deadlock_stack=1 suppressions=" TONVEIL_TSAN_SUPPRESSIONS;
}
#endif

#if TONVEIL_ADDRESS_SANITIZER
// The suppressions name the few allocations of the framework's LV2 hosting
// that it never frees; leak detection stays on for everything else.
const char* __lsan_default_options()
{
    return "suppressions=" TONVEIL_LSAN_SUPPRESSIONS;
}
#endif

#if TONVEIL_THREAD_SANITIZER || TONVEIL_ADDRESS_SANITIZER
const char* __ubsan_default_options()
{
    return "print_stacktrace=1 halt_on_error=1";
}
#endif
}
