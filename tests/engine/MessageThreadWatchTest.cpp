// What the plug-in knows of its message thread: which thread it is (the one
// that delivers the plug-in's messages), whether it works or stands still,
// since when it has stayed away, and when a wait for it gives up. Threads of
// the test stand in for the message thread by noting themselves, as a
// delivery does.

#include "HostThreadSupport.h"
#include "TestHelpers.h"

#include "engine/MessageThreadWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace HostThreadSupport;
using Orvane::MessageThreadWatch;
using std::chrono::milliseconds;

namespace
{
/** What a watched thread does until it is stopped; nothing means that it
    is blocked on a condition variable. */
using Behaviour = std::function<void (const std::atomic<bool>& stop)>;

/** A thread that notes itself as the message thread, then behaves as told
    until stopped. */
class WatchedThread
{
public:
    explicit WatchedThread (Behaviour behaviour)
    {
        thread = std::thread ([this, behaviour]
        {
            MessageThreadWatch::noteMessageThread();
            kernelId = kernelThreadId();
            noted = true;

            if (behaviour)
            {
                behaviour (stop);
                return;
            }

            std::unique_lock<std::mutex> lock (mutex);
            woken.wait (lock, [this] { return stop.load(); });
        });

        while (! noted)
            std::this_thread::sleep_for (milliseconds (1));
    }

    ~WatchedThread() { join(); }

    void join()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stop = true;
        }

        woken.notify_all();

        if (thread.joinable())
            thread.join();
    }

    long kernelThread() const { return kernelId; }

private:
    std::thread thread;
    std::atomic<bool> noted { false }, stop { false };
    std::atomic<long> kernelId { 0 };
    std::mutex mutex;
    std::condition_variable woken;
};

/** How long a wait with these limits stays worth it, asked every 10 ms. */
double msUntilGivenUp (MessageThreadWatch::Wait wait)
{
    const auto start = Clock::now();

    while (wait.worthWaiting() && millisecondsSince (start) < 60000.0)
        std::this_thread::sleep_for (milliseconds (10));

    return millisecondsSince (start);
}

constexpr MessageThreadWatch::Limits shortLimits { milliseconds (200), milliseconds (400), milliseconds (800), false };
} // namespace

TEST (MessageThreadWatch, WatchesTheThreadThatDeliversItsMessagesAndSeesItAway)
{
    // Seen as it delivers a message of the plug-in's.
    seeTheMessageThread();
    EXPECT_EQ (MessageThreadWatch::watchedThread(), kernelThreadId());
    EXPECT_EQ (MessageThreadWatch::awaySince(), Clock::time_point {});

    // While nothing posted through the watch has been delivered, the message
    // thread is away since the first of them was posted; the first delivery
    // ends that.
    Clock::time_point posted, firstPostReturned, awayWhileBlocked;
    std::thread host ([&]
    {
        posted = Clock::now();
        MessageThreadWatch::post ([] {});
        firstPostReturned = Clock::now();
        std::this_thread::sleep_for (milliseconds (50));
        MessageThreadWatch::post ([] {});
        awayWhileBlocked = MessageThreadWatch::awaySince();
    });
    host.join();

    // Catches an absence counted from the second post, or from the last.
    EXPECT_GE (awayWhileBlocked, posted);
    EXPECT_LE (awayWhileBlocked, firstPostReturned);

    TestHelpers::pumpMessages (20);
    EXPECT_EQ (MessageThreadWatch::awaySince(), Clock::time_point {});

    // Held by work of ours, it is busy for us, not away.
    std::thread host2 ([] { MessageThreadWatch::post ([] {}); });
    host2.join();
    EXPECT_NE (MessageThreadWatch::awaySince(), Clock::time_point {});
    MessageThreadWatch::holdBegins();
    EXPECT_EQ (MessageThreadWatch::awaySince(), Clock::time_point {});
    MessageThreadWatch::holdEnds();
    EXPECT_NE (MessageThreadWatch::awaySince(), Clock::time_point {});
    TestHelpers::pumpMessages (20);
}

TEST (MessageThreadWatch, AWaitGivesUpOnAThreadThatStandsStillAndBoundsOneThatWorks)
{
    // Run time plus time spent waiting for a CPU tells the two apart: a
    // thread that waits on something, or sleeps, has neither; one that
    // computes has one or the other, even on a CPU it shares with ten busy
    // threads, where it waits to run most of the time, and is ready to run
    // whenever it is not running, also while a wait in the run queue has not
    // been added to its time yet.
    struct Case
    {
        const char* name;
        Behaviour behaviour;
        bool standsStill;
        int cpu;
        int busyThreadsOnItsCpu = 0;
    };

    const int cpu = std::max (0, sched_getcpu());
    const auto sleeping = [] (const std::atomic<bool>& stop) { while (! stop) std::this_thread::sleep_for (milliseconds (50)); };
    const auto computing = [] (const std::atomic<bool>& stop) { while (! stop) keepBusy (Busy::computing, 1); };
    const auto starved = [cpu] (const std::atomic<bool>& stop) { pinCallingThread (cpu); while (! stop) keepBusy (Busy::computing, 1); };

    // At the idle scheduling class beside a busy thread on its CPU, it gets
    // a slice only now and then and waits in the run queue for longer than
    // a window each time; the kernel counts such a wait only once it ends.
    const auto waitingLong = [cpu] (const std::atomic<bool>& stop)
    {
        pinCallingThread (cpu);
        sched_param idle {};
        pthread_setschedparam (pthread_self(), SCHED_IDLE, &idle);

        while (! stop)
            keepBusy (Busy::computing, 1);
    };

    for (const auto& c : { Case { "blocked", {}, true, -1 },
                           Case { "sleeping", sleeping, true, -1 },
                           Case { "computing", computing, false, -1 },
                           Case { "computing on a CPU shared with ten busy threads", starved, false, cpu, 10 },
                           Case { "computing, waiting for its CPU longer than a window at a time", waitingLong, false, cpu, 1 } })
    {
        SCOPED_TRACE (c.name);

        std::unique_ptr<Spinners> spinners;

        if (c.busyThreadsOnItsCpu > 0)
            spinners = std::make_unique<Spinners> (c.busyThreadsOnItsCpu, c.cpu);

        const WatchedThread thread (c.behaviour);
        EXPECT_EQ (MessageThreadWatch::watchedThread(), thread.kernelThread());
        const auto ms = msUntilGivenUp (MessageThreadWatch::Wait (shortLimits));
        std::cout << "[ figures  ] " << c.name << ": given up after " << ms << " ms\n";

        // Catches a thread that stands still taken for one that works
        // (waited for up to the bound, four times the standing-still
        // limit), and the other way round (given up on after the limit).
        if (c.standsStill)
        {
            EXPECT_GE (ms, (double) shortLimits.standingStill.count() - 5.0);
            EXPECT_LT (ms, (double) shortLimits.atMost.count());
        }
        else
        {
            EXPECT_GE (ms, (double) shortLimits.atMost.count() - 5.0);
        }

        // Catches a wait without a bound (here a minute). This thread may
        // itself share the starved CPU and so look seconds late; the margin
        // is a few of those seconds, still far inside the minute.
        EXPECT_LT (ms, (double) shortLimits.atMost.count() + 3000.0);
    }

    seeTheMessageThread();
}

TEST (MessageThreadWatch, AThreadThatHasExitedIsNeitherReadNorFollowed)
{
    // The watched thread ends, and threads come and go, the first of them
    // busy on the exited thread's stack: the watch reads the exited thread's
    // id, finds it gone and knows no message thread until one of its
    // messages is delivered again. A wait then gives up at its limit for a
    // thread it cannot watch, not at the bound for a working one.
    auto watched = std::make_unique<WatchedThread> (Behaviour {});
    const auto exitedId = watched->kernelThread();
    watched.reset();

    std::atomic<bool> stop { false };
    std::thread busy ([&] { while (! stop) keepBusy (Busy::computing, 1); });

    for (int round = 0; round < 4; ++round)
    {
        std::vector<std::thread> threads;

        for (int i = 0; i < 32; ++i)
            threads.emplace_back ([] { keepBusy (Busy::computing, 5); });

        for (auto& thread : threads)
            thread.join();
    }

    // The bound for a working thread lies far beyond the limit for one that
    // cannot be watched, so that following the busy thread shows clearly.
    auto limits = shortLimits;
    limits.atMost = milliseconds (2000);

    EXPECT_EQ (MessageThreadWatch::watchedThread(), exitedId);
    const auto ms = msUntilGivenUp (MessageThreadWatch::Wait (limits));
    stop = true;
    busy.join();

    std::cout << "[ figures  ] exited thread: given up after " << ms << " ms\n";
    EXPECT_EQ (MessageThreadWatch::watchedThread(), 0);

    // Catches the exited (blocked) thread read as one that stands still,
    // given up on after the standing-still limit, and the busy thread on
    // its stack followed, waited for up to the bound.
    EXPECT_GE (ms, (double) limits.unknown.count() - 5.0);
    EXPECT_LT (ms, (double) limits.unknown.count() + allowanceMs (0.0));

    seeTheMessageThread();
    EXPECT_EQ (MessageThreadWatch::watchedThread(), kernelThreadId());
}

TEST (MessageThreadWatch, AWaitOnTheThreadLastSeenDeliveringGivesUpAsOnOneThatStandsStill)
{
    // The thread last seen delivering has handed the role of message thread
    // to one not seen yet, and now waits for it. It reads itself as running,
    // which says nothing of the message thread: the wait gives up once the
    // standing-still window has passed, as on a blocked thread. The limits
    // for a thread that cannot be watched and for one that works lie far
    // beyond it, so that either mistake shows clearly.
    const MessageThreadWatch::Limits limits { milliseconds (200), milliseconds (2000), milliseconds (4000), false };
    long self = 0, watched = 0;
    double ms = 0.0;

    std::thread former ([&]
    {
        MessageThreadWatch::noteMessageThread();
        self = kernelThreadId();
        watched = MessageThreadWatch::watchedThread();
        ms = msUntilGivenUp (MessageThreadWatch::Wait (limits));
    });
    former.join();

    std::cout << "[ figures  ] a wait on the thread last seen delivering: given up after " << ms << " ms\n";
    EXPECT_EQ (watched, self);
    EXPECT_GE (ms, (double) limits.standingStill.count() - 5.0);

    // Catches the waiting thread's own state taken for the message thread's
    // work (waited for up to the bound, 4 s), and the message thread not
    // seen yet treated as one that cannot be watched (2 s).
    EXPECT_LT (ms, (double) limits.unknown.count() / 2.0);

    seeTheMessageThread();
}

TEST (MessageThreadWatch, WaitsDuringOneAbsenceShareOneBound)
{
    // Counted from the absence, a wait that starts after the message thread
    // has already stayed away for the bound gives up at once; counted from
    // itself, it waits its own time.
    seeTheMessageThread();

    const MessageThreadWatch::Limits fromAbsence { milliseconds (10000), milliseconds (10000), milliseconds (1000), true };
    auto fromItself = fromAbsence;
    fromItself.countFromAbsence = false;

    double firstMs = 0.0, laterMs = 0.0, ownMs = 0.0;
    WaitingMessageThread messageThread (Waiting::spinning);
    messageThread.waitWhile ([&] (WaitingMessageThread&)
    {
        MessageThreadWatch::post ([] {});
        firstMs = msUntilGivenUp (MessageThreadWatch::Wait (fromAbsence));
        laterMs = msUntilGivenUp (MessageThreadWatch::Wait (fromAbsence));
        ownMs = msUntilGivenUp (MessageThreadWatch::Wait (fromItself));
    });

    std::cout << "[ figures  ] waits beside a spinning message thread: first " << firstMs << " ms, later " << laterMs
              << " ms, counted from itself " << ownMs << " ms\n";

    EXPECT_GE (firstMs, 1000.0 - 5.0);

    // Catches a later wait counted from itself, which waits the whole bound
    // again (a second).
    EXPECT_LT (laterMs, allowanceMs (0.0));
    EXPECT_GE (ownMs, 1000.0 - 5.0);
}

TEST (MessageThreadWatch, OnceAWaitHasGivenUpEveryLaterWaitInTheSameAbsenceGivesUpAtItsFirstLook)
{
    // The message thread (this thread) first stands still, so a wait that
    // shares the absence's bound gives up on it; then it computes without
    // dispatching, as a thread that polls or draws while it waits does now
    // and then. A later wait in the same absence must not judge it afresh and
    // wait on for the rest of the bound: it gives up at its first look. A
    // wait that keeps its own limits (an offline block's) is not affected,
    // and once the message thread has delivered something, a new absence
    // starts with a wait of its own.
    enum class Phase { standingStill, computing, dispatching, computingAgain, done };

    std::atomic<Phase> phase { Phase::standingStill };
    std::mutex mutex;
    std::condition_variable changed;

    const auto moveTo = [&] (Phase next)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            phase = next;
        }

        changed.notify_all();
    };

    const MessageThreadWatch::Limits fromAbsence { milliseconds (200), milliseconds (20000), milliseconds (20000), true };
    auto fromItself = fromAbsence;
    fromItself.countFromAbsence = false;

    seeTheMessageThread();

    double firstMs = 0.0;
    bool laterGoesOn = true, ownGoesOn = false, afterDeliveryGoesOn = false;
    auto delivered = std::make_shared<std::atomic<bool>> (false);

    std::thread host ([&]
    {
        MessageThreadWatch::post ([delivered] { *delivered = true; });
        firstMs = msUntilGivenUp (MessageThreadWatch::Wait (fromAbsence));

        moveTo (Phase::computing);
        std::this_thread::sleep_for (milliseconds (400));
        laterGoesOn = MessageThreadWatch::Wait (fromAbsence).worthWaiting();
        ownGoesOn = MessageThreadWatch::Wait (fromItself).worthWaiting();

        moveTo (Phase::dispatching);

        while (! *delivered)
            std::this_thread::sleep_for (milliseconds (1));

        moveTo (Phase::computingAgain);
        std::this_thread::sleep_for (milliseconds (50));
        MessageThreadWatch::post ([] {});
        afterDeliveryGoesOn = MessageThreadWatch::Wait (fromAbsence).worthWaiting();
        moveTo (Phase::done);
    });

    while (phase != Phase::done)
    {
        switch (phase.load())
        {
            case Phase::standingStill:
            {
                std::unique_lock<std::mutex> lock (mutex);
                changed.wait (lock, [&] { return phase != Phase::standingStill; });
                break;
            }

            case Phase::dispatching:
                TestHelpers::pumpMessages (2);
                break;

            case Phase::computing:
            case Phase::computingAgain:
            case Phase::done:
                keepBusy (Busy::computing, 1);
                break;
        }
    }

    host.join();
    TestHelpers::pumpMessages (20);

    std::cout << "[ figures  ] the first wait gave up after " << firstMs << " ms\n";
    EXPECT_LT (firstMs, 20000.0);
    EXPECT_FALSE (laterGoesOn);
    EXPECT_TRUE (ownGoesOn);
    EXPECT_TRUE (afterDeliveryGoesOn);
}

TEST (MessageThreadWatch, TellsWhetherThisThreadMayTouchWhatTheMessageThreadOwns)
{
    EXPECT_TRUE (MessageThreadWatch::currentThreadHoldsMessageThread());

    bool onWorker = true, underLock = false;

    ASSERT_TRUE (runOnWorkerWhilePumping ([&]
    {
        onWorker = MessageThreadWatch::currentThreadHoldsMessageThread();

        const juce::MessageManagerLock lock;
        underLock = MessageThreadWatch::currentThreadHoldsMessageThread();
    }, 20000));

    EXPECT_FALSE (onWorker);
    EXPECT_TRUE (underLock);
}
