#pragma once

// Counts the global operator new and delete calls made on threads that a test
// marks as its audio thread. The test binary replaces the global operators
// (AllocationCounter.cpp); unmarked threads are not counted.

#include <cstdint>

namespace AllocationCounter
{
struct Counts
{
    int64_t allocations = 0;
    int64_t frees = 0;
};

/** The counts of the calling thread since it was marked. */
Counts countsOnThisThread() noexcept;

/** Marks the calling thread for its lifetime and starts its counts at 0. */
class ScopedAudioThread
{
public:
    ScopedAudioThread() noexcept;
    ~ScopedAudioThread();

    ScopedAudioThread (const ScopedAudioThread&) = delete;
    ScopedAudioThread& operator= (const ScopedAudioThread&) = delete;
};

/** The difference in counts on the calling thread across fn. */
template <typename Fn>
Counts countDuring (Fn&& fn)
{
    const auto before = countsOnThisThread();
    fn();
    const auto after = countsOnThisThread();
    return { after.allocations - before.allocations, after.frees - before.frees };
}
} // namespace AllocationCounter
