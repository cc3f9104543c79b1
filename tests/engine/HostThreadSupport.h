#pragma once

#include "TestHelpers.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

/** Threads as hosts use them around the plug-in's message thread, which in
    the test binary is the thread that runs the tests. */
namespace HostThreadSupport
{
using Clock = std::chrono::steady_clock;

inline double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** Runs work on a thread of its own while this (the message) thread keeps
    its loop running; returns whether the work ended in time. */
inline bool runOnWorkerWhilePumping (const std::function<void()>& work, int timeoutMs)
{
    std::atomic<bool> finished { false };
    std::thread worker ([&] { work(); finished = true; });
    const auto ended = TestHelpers::waitFor ([&] { return finished.load(); }, timeoutMs);
    worker.join();
    return ended;
}

/** What the message thread does while it is busy: sleeping stands for work
    that waits (a dialog, a slow disk) and shows no use of the CPU; computing
    for work that runs on the CPU (a long repaint, a session load). */
enum class Busy
{
    sleeping,
    computing
};

/** On the message thread: keeps it busy for the given time, as the kind says. */
inline void keepBusy (Busy kind, int milliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);

    if (kind == Busy::sleeping)
    {
        std::this_thread::sleep_until (end);
        return;
    }

    volatile double sink = 0.0;

    while (Clock::now() < end)
        for (int i = 0; i < 1000; ++i)
            sink = sink + std::sqrt ((double) i);
}

/** Runs work on a thread of its own while the message thread is kept busy
    by one long message (a slow repaint, a dialog) that has already begun when
    the work starts: the message thread dispatches nothing else for stallMs,
    then carries on. Returns whether the work ended in time. */
inline bool runOnWorkerDuringStall (int stallMs, const std::function<void()>& work, int timeoutMs, Busy kind = Busy::sleeping)
{
    std::atomic<bool> stalling { false };

    juce::MessageManager::callAsync ([&stalling, stallMs, kind]
    {
        stalling = true;
        keepBusy (kind, stallMs);
    });

    return runOnWorkerWhilePumping ([&]
    {
        while (! stalling)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        work();
    }, timeoutMs);
}

/** Posts a message that sets the returned flag when it runs, behind
    everything queued so far. The flag outlives the caller if need be. */
inline std::shared_ptr<std::atomic<bool>> postFlag()
{
    auto ran = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    return ran;
}

/** On the message thread: how long a message posted now takes to run, in
    milliseconds; it runs after everything queued before it. */
inline double millisecondsUntilQueueRuns()
{
    const auto start = Clock::now();
    const auto ran = postFlag();
    TestHelpers::waitFor ([&] { return ran->load(); }, 600000);
    return millisecondsSince (start);
}

/** Room for a loaded machine in a bound on the time of some work: a multiple
    of a yardstick (comparable work timed in the same run, under the same
    load) plus a margin for scheduling. Sanitizer builds run the work many
    times slower, and their threads are woken later. */
inline double allowanceMs (double yardstickMs)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 10.0 * yardstickMs + 300.0;
#else
    return 2.0 * yardstickMs + 100.0;
#endif
}

/** A message thread blocked as a host blocks it while it waits for one of
    its own threads (a join, a condition variable): it dispatches nothing
    until that thread is done. The block ends after a safety time in any
    case, so a fault shows as a slow test instead of a hung one. */
class BlockedMessageThread
{
public:
    /** On the message thread: runs work on a worker and blocks until it
        has called finish, or the safety time is over; then lets the work
        end while the message loop runs. Returns how long the message thread
        was blocked, in milliseconds. */
    double blockWhile (const std::function<void (BlockedMessageThread&)>& work, int safetyMs = 20000)
    {
        std::thread worker ([&] { work (*this); finish(); });
        const auto start = Clock::now();

        {
            std::unique_lock<std::mutex> lock (mutex);
            changed.wait_for (lock, std::chrono::milliseconds (safetyMs), [this] { return finished; });
        }

        const auto blockedMs = millisecondsSince (start);
        TestHelpers::waitFor ([this] { const std::lock_guard<std::mutex> lock (mutex); return finished; }, 600000);
        worker.join();
        return blockedMs;
    }

    /** On the worker: the work the message thread waits for is done. */
    void finish()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }

        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
};
} // namespace HostThreadSupport
