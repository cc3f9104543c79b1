#include "LockOwnership.h"

#if JUCE_LINUX && defined(__GLIBC__)
 #include <pthread.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace Orvane
{
bool LockOwnership::isHeldByCurrentThread (const juce::CriticalSection& lock) noexcept
{
#if JUCE_LINUX && defined(__GLIBC__)
    // On Linux the framework's critical section is a bare recursive pthread
    // mutex, and glibc keeps the kernel id of the owning thread in it. Only
    // the owner writes that field while it holds the lock, so reading our
    // own id there is conclusive; any other value means "not us".
    static_assert (sizeof (juce::CriticalSection) == sizeof (pthread_mutex_t));

    const auto* mutex = reinterpret_cast<const pthread_mutex_t*> (&lock);
    const auto owner = __atomic_load_n (&mutex->__data.__owner, __ATOMIC_RELAXED);
    return owner == (int) syscall (SYS_gettid);
#else
    juce::ignoreUnused (lock);
    return true;
#endif
}
} // namespace Orvane
