// Options the sanitizers read at start-up, built into the test binary so they
// hold however it is started (ctest, by hand, under a debugger). An
// environment variable of the same name still adds to or overrides them.

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
 #define TONVEIL_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
  #define TONVEIL_SANITIZED 1
 #endif
#endif

#if TONVEIL_SANITIZED
extern "C"
{
// The suppressions cover system libraries built without instrumentation,
// whose own locking the sanitizer cannot see.
const char* __tsan_default_options()
{
    return "halt_on_error=1 second_deadlock_stack=1 suppressions=" TONVEIL_TSAN_SUPPRESSIONS;
}

const char* __ubsan_default_options()
{
    return "print_stacktrace=1 halt_on_error=1";
}
}
#endif
