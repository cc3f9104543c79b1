#pragma once

#include <juce_core/juce_core.h>

namespace Orvane
{
/** Whether the calling thread owns a framework critical section. The
    framework's lock cannot say so itself: being recursive, a try-lock
    succeeds for its owner as well as when it is free. */
struct LockOwnership
{
    /** True only when the calling thread holds the lock. Where the platform's
        lock does not record its owner, this answers true, so that a caller
        who must not wait while holding it stays on the safe side. Any thread;
        never blocks. */
    static bool isHeldByCurrentThread (const juce::CriticalSection& lock) noexcept;
};
} // namespace Orvane
