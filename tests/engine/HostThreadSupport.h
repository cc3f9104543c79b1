#pragma once

#include "TestHelpers.h"

#include "engine/MessageThreadWatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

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

/** On the message thread: lets the plug-in see which thread its message
    thread is, as a message of its own reaching the thread shows it. */
inline void seeTheMessageThread()
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    Orvane::MessageThreadWatch::post ([delivered] { *delivered = true; });
    TestHelpers::waitFor ([&] { return delivered->load(); }, 600000);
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

/** Room for a loaded machine in a bound on the time of some work whose
    fault costs a second or more (a wait that is not bounded, one wait per
    instance, a wait at the longest bound where the shortest applies): a
    multiple of a yardstick (comparable work timed in the same run, under the
    same load, best of a few) plus a margin for scheduling. Eight test
    processes on eight busy cores delay a thread by a hundred milliseconds
    now and then, so the margin is several times that, yet far below the
    faults. Sanitizer builds run the work many times slower, and their
    threads are woken later. Faults that cost only a couple of hundred
    milliseconds get bounds of their own, on the best of a few tries. */
inline double allowanceMs (double yardstickMs)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 10.0 * yardstickMs + 600.0;
#else
    return 2.0 * yardstickMs + 300.0;
#endif
}

/** The shortest of several timings of the same work, in milliseconds: what
    the work itself costs, without the delays a loaded machine adds to one
    timing now and then. */
inline double bestOfMs (int times, const std::function<double()>& timed)
{
    double best = timed();

    for (int i = 1; i < times; ++i)
        best = std::min (best, timed());

    return best;
}

/** How a host's user-interface thread, which is the plug-in's message
    thread, waits for one of its own threads without dispatching the
    plug-in's messages: blocked on a join or a condition variable, polling
    a flag with short sleeps, spinning on it, or drawing a progress bar; or
    in two ways one after the other, switching when the worker says it is
    halfway (WaitingMessageThread::halfway): blocked, then computing; or
    taking the role of message thread over from the worker, which served as
    message thread until then, and blocked on it from then on. */
enum class Waiting
{
    blocked,
    polling,
    spinning,
    drawing,
    blockedThenComputing,
    takingOverThenBlocked
};

inline const char* describe (Waiting how)
{
    switch (how)
    {
        case Waiting::blocked:               return "blocked";
        case Waiting::polling:               return "polling with 100 us sleeps";
        case Waiting::spinning:              return "spinning";
        case Waiting::drawing:               return "drawing at 60 fps";
        case Waiting::blockedThenComputing:  return "blocked, then computing from halfway";
        case Waiting::takingOverThenBlocked: return "taking over from the worker halfway, then blocked on it";
    }

    return "";
}

/** The kernel's id of the calling thread. */
inline long kernelThreadId()
{
    return (long) syscall (SYS_gettid);
}

/** Keeps the calling thread on one CPU, or (cpu -1) on all of them again. */
inline void pinCallingThread (int cpu)
{
    cpu_set_t set;
    CPU_ZERO (&set);

    if (cpu >= 0)
        CPU_SET (cpu, &set);
    else
        for (int i = 0; i < CPU_SETSIZE; ++i)
            CPU_SET (i, &set);

    pthread_setaffinity_np (pthread_self(), sizeof (set), &set);
}

/** Threads that keep one CPU busy until destroyed. */
class Spinners
{
public:
    Spinners (int count, int cpu)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back ([this, cpu]
            {
                pinCallingThread (cpu);

                while (! stop)
                    keepBusy (Busy::computing, 1);
            });
    }

    ~Spinners()
    {
        stop = true;

        for (auto& thread : threads)
            thread.join();
    }

private:
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
};

/** A message thread that waits for a worker as a host's user-interface
    thread does, dispatching nothing until the worker is done. The wait ends
    after a safety time in any case, so a fault shows as a slow test instead
    of a hung one.

    Taking over from the worker (Waiting::takingOverThenBlocked), the worker
    first serves as the message thread for serveMs, delivering a message of
    the plug-in's (so the plug-in watches it), and runs its work as the
    message thread until halfway; there this thread becomes the message
    thread again, as a host's user-interface thread does when it takes over
    from a plug-in client's thread, and blocks until the worker is done. */
class WaitingMessageThread
{
public:
    /** How long a worker serves as the message thread before its work. */
    static constexpr int serveMs = 400;

    explicit WaitingMessageThread (Waiting how = Waiting::blocked) : waiting (how) {}

    /** On the message thread: runs work on a worker and waits as the kind
        says until it has called finish, or the safety time is over; then
        lets the work end while the message loop runs. Returns how long the
        message thread waited, in milliseconds. */
    double waitWhile (const std::function<void (WaitingMessageThread&)>& work, int safetyMs = 20000)
    {
        const auto start = Clock::now();
        const auto end = start + std::chrono::milliseconds (safetyMs);

        std::thread worker ([&]
        {
            if (waiting == Waiting::takingOverThenBlocked)
                serveAsMessageThread (end);

            work (*this);
            finish();
        });

        switch (waiting)
        {
            case Waiting::blocked:
                blockUntil (end, [this] { return finished.load(); });
                break;

            case Waiting::polling:
                while (! finished && Clock::now() < end)
                    std::this_thread::sleep_for (std::chrono::microseconds (100));
                break;

            case Waiting::spinning:
                while (! finished && Clock::now() < end)
                    std::this_thread::yield();
                break;

            case Waiting::drawing:
                while (! finished && Clock::now() < end)
                {
                    keepBusy (Busy::computing, 2);
                    std::this_thread::sleep_for (std::chrono::milliseconds (14));
                }
                break;

            case Waiting::blockedThenComputing:
                blockUntil (end, [this] { return halfwayReached || finished; });

                while (! finished && Clock::now() < end)
                    keepBusy (Busy::computing, 1);
                break;

            case Waiting::takingOverThenBlocked:
                blockUntil (end, [this] { return halfwayReached || finished; });

                // Taken back in any case: the message loop runs here below.
                juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    tookOver = true;
                }

                changed.notify_all();
                blockUntil (end, [this] { return finished.load(); });
                break;
        }

        const auto waitedMs = millisecondsSince (start);
        TestHelpers::waitFor ([this] { return finished.load(); }, 600000);
        worker.join();
        return waitedMs;
    }

    /** On the worker: the first half of the work is done. Where the message
        thread takes over from the worker, it has done so when this returns
        (or the safety time is over). */
    void halfway()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            halfwayReached = true;
        }

        changed.notify_all();

        if (waiting == Waiting::takingOverThenBlocked)
        {
            std::unique_lock<std::mutex> lock (mutex);
            changed.wait_for (lock, std::chrono::seconds (20), [this] { return tookOver; });
        }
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
    /** Blocked on the condition variable until the condition holds or the
        time is over: a thread that neither runs nor waits to run, as one
        blocked on a join. */
    void blockUntil (Clock::time_point end, const std::function<bool()>& condition)
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait_until (lock, end, condition);
    }

    /** On the worker: becomes the message thread and dispatches for serveMs,
        at least until a message of the plug-in's has been delivered here. */
    void serveAsMessageThread (Clock::time_point end)
    {
        auto* messageManager = juce::MessageManager::getInstance();
        messageManager->setCurrentThreadAsMessageThread();

        auto delivered = std::make_shared<std::atomic<bool>> (false);
        Orvane::MessageThreadWatch::post ([delivered] { *delivered = true; });

        const auto served = Clock::now() + std::chrono::milliseconds (serveMs);

        while ((! *delivered || Clock::now() < served) && Clock::now() < end)
            messageManager->runDispatchLoopUntil (5);
    }

    const Waiting waiting;
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> finished { false };
    bool halfwayReached = false, tookOver = false;
};

} // namespace HostThreadSupport
