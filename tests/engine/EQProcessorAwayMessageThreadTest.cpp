// Building and destroying instances on a host's loader thread while the
// plug-in's message thread stays away: a host's user-interface thread that
// waits for its loader (blocked, polling, spinning, drawing), a message
// thread that works on a starved CPU, and the framework's switch from one
// message thread to another while a build waits. However the message thread
// behaves, a build or teardown waits for it boundedly, once per absence, and
// never looks at a thread that has exited or at one that took its place.

#include "HostThreadSupport.h"
#include "TestHelpers.h"

#include "engine/EQProcessor.h"
#include "engine/MessageThreadExclusion.h"
#include "engine/MessageThreadWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include <sched.h>

using namespace HostThreadSupport;
using Orvane::EQProcessor;
using Orvane::MessageThreadExclusion;
using Orvane::MessageThreadWatch;

namespace
{
constexpr double standingStillMs = MessageThreadExclusion::standingStillLimitMs;
constexpr double boundMs = MessageThreadExclusion::waitLimitMs;
constexpr double lookMs = MessageThreadExclusion::pollIntervalMs;

/** How long building and destroying took, in milliseconds. */
struct Lifecycle
{
    double buildMs = 0.0, destroyMs = 0.0;

    double totalMs() const { return buildMs + destroyMs; }
};

/** Builds count instances, then destroys them, timing each half; calls
    betweenHalves, if given, in between. */
Lifecycle buildAndDestroy (int count = 1, const std::function<void()>& betweenHalves = {})
{
    Lifecycle times;
    std::vector<std::unique_ptr<EQProcessor>> processors;

    auto start = Clock::now();

    for (int i = 0; i < count; ++i)
        processors.push_back (std::make_unique<EQProcessor>());

    times.buildMs = millisecondsSince (start);

    if (betweenHalves)
        betweenHalves();

    start = Clock::now();
    processors.clear();
    times.destroyMs = millisecondsSince (start);
    return times;
}

/** The yardstick: the same on a loader beside a free message thread, in the
    same run, best of three for each half. The message thread is seen on the
    way, as a host's is by the time it loads a session. */
Lifecycle freeLifecycle (int count = 1)
{
    Lifecycle best { 1.0e9, 1.0e9 };

    for (int i = 0; i < 3; ++i)
    {
        Lifecycle times;
        EXPECT_TRUE (runOnWorkerWhilePumping ([&] { times = buildAndDestroy (count); }, 120000));
        best.buildMs = std::min (best.buildMs, times.buildMs);
        best.destroyMs = std::min (best.destroyMs, times.destroyMs);
    }

    return best;
}

/** A bound on a teardown that should give up on the message thread at its
    first look, against the fault of a teardown that waits for it again,
    which costs at least faultMs: half of that, plus room for the teardown's
    own work as timed beside a free message thread. */
double firstLookBoundMs (double freeDestroyMs, double faultMs)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return faultMs / 2.0 + 10.0 * freeDestroyMs;
#else
    return faultMs / 2.0 + 2.0 * freeDestroyMs;
#endif
}

/** Plays the plug-in client's own message thread: it takes over as the
    framework's message thread and dispatches, until told to work on a long
    job instead; told to stop, it ends without dispatching again. */
class StandInMessageThread
{
public:
    StandInMessageThread()
    {
        thread = std::thread ([this]
        {
            auto* messageManager = juce::MessageManager::getInstance();
            messageManager->setCurrentThreadAsMessageThread();
            kernelId = kernelThreadId();
            started = true;

            while (! stop)
            {
                if (work)
                {
                    working = true;
                    keepBusy (Busy::computing, 5);
                }
                else
                {
                    messageManager->runDispatchLoopUntil (2);
                }
            }
        });

        while (! started)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    ~StandInMessageThread() { stopAndJoin(); }

    /** Turns from dispatching to the long job; returns once it works. */
    void startWorking()
    {
        work = true;

        while (! working)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    void stopAndJoin()
    {
        stop = true;

        if (thread.joinable())
            thread.join();
    }

    long kernelThread() const { return kernelId; }

private:
    std::thread thread;
    std::atomic<bool> started { false }, work { false }, working { false }, stop { false };
    std::atomic<long> kernelId { 0 };
};

/** Threads that start, work for a while on their stacks and end, many at a
    time, so that the C library reuses the stacks of threads that ended
    before and, once it holds more than it keeps, unmaps them. */
void letThreadsComeAndGo (int rounds, int perRound)
{
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<std::thread> threads;

        for (int i = 0; i < perRound; ++i)
            threads.emplace_back ([]
            {
                volatile char stack[64 * 1024];

                for (size_t j = 0; j < sizeof (stack); j += 4096)
                    stack[j] = 1;

                keepBusy (Busy::computing, 20);
            });

        for (auto& thread : threads)
            thread.join();
    }
}
} // namespace

TEST (EQProcessorAwayMessageThread, BuildingAndDestroyingWaitOnceAndBoundedlyHoweverTheUiThreadWaits)
{
    // The host's user-interface thread is the message thread; it waits for
    // its loader, which builds one instance and destroys it again, without
    // dispatching the plug-in's messages. A blocked thread is told from a
    // working one and given up on after the standing-still limit; one that
    // polls, spins or draws looks like one that works and is waited for up
    // to the bound. Either way only once for the whole absence: the teardown
    // that follows the build in the same absence does not wait again, also
    // when the thread starts to compute once it has been given up on.
    //
    // A loader that served as the message thread itself until the build was
    // done, and was then replaced by a thread that blocks on it, finds
    // itself the thread last seen delivering the plug-in's messages: what it
    // would read of itself (running, always) says nothing of the message
    // thread, which it is not. Its teardown gives the unseen message thread
    // the standing-still limit, as it would a blocked one.
    struct Case
    {
        Waiting how;

        /** What the build may wait: the standing-still limit or the bound. */
        double buildWaitMs;

        /** What the teardown may wait (0: nothing beyond a first look, as
            the build gave up in the same absence), and the least that its
            fault costs: waiting again, or waiting the whole bound. */
        double destroyWaitMs, destroyFaultMs;

        /** Tries, of which the best counts. Where the fault is small, three:
            it shows in every try, a late wake-up on a loaded machine seldom
            twice. */
        int tries;
    };

    // A teardown that waits again loses the standing-still limit beside a
    // blocked thread, and up to the whole bound beside one that looks as if
    // it works (or that is blocked, then computes); waiting once costs only
    // a look and its own work. The loader that took itself for a working
    // message thread would wait the whole bound.
    for (const auto& c : { Case { Waiting::blocked, standingStillMs, 0.0, standingStillMs, 3 },
                           Case { Waiting::polling, boundMs, 0.0, 2.0 * standingStillMs, 1 },
                           Case { Waiting::spinning, boundMs, 0.0, 2.0 * standingStillMs, 1 },
                           Case { Waiting::drawing, boundMs, 0.0, 2.0 * standingStillMs, 1 },
                           Case { Waiting::blockedThenComputing, standingStillMs, 0.0, 2.0 * standingStillMs, 1 },
                           Case { Waiting::takingOverThenBlocked, standingStillMs, standingStillMs, boundMs, 1 } })
    {
        SCOPED_TRACE (describe (c.how));

        const auto freeTimes = freeLifecycle();
        // Halfway from what the teardown may wait to what its fault costs.
        const double destroyLimitMs = c.destroyWaitMs + firstLookBoundMs (freeTimes.destroyMs, c.destroyFaultMs - c.destroyWaitMs);
        Lifecycle best { 1.0e9, 1.0e9 };
        double leftBehindMs = 1.0e9;

        for (int i = 0; i < c.tries && best.destroyMs >= destroyLimitMs; ++i)
        {
            Lifecycle times;
            WaitingMessageThread messageThread (c.how);
            const auto waitedMs = messageThread.waitWhile ([&] (WaitingMessageThread& thread)
            {
                times = buildAndDestroy (1, [&] { thread.halfway(); });
                thread.finish();
            });

            // The messages left behind pass straight through once it is back.
            leftBehindMs = std::min (leftBehindMs, millisecondsUntilQueueRuns());

            std::cout << "[ figures  ] UI thread " << describe (c.how) << ": build " << times.buildMs << " ms + destroy "
                      << times.destroyMs << " ms (free, best of 3: " << freeTimes.buildMs << " + " << freeTimes.destroyMs
                      << " ms), UI thread waited " << waitedMs << " ms\n";

            best.buildMs = std::min (best.buildMs, times.buildMs);
            best.destroyMs = std::min (best.destroyMs, times.destroyMs);
        }

        // Catches a build that waits without a bound (until the host's own
        // safety time, twenty seconds), and one that waits the whole bound
        // for a blocked thread.
        EXPECT_LT (best.buildMs, c.buildWaitMs + lookMs + allowanceMs (freeTimes.buildMs));

        // Catches a teardown that waits again in the same absence, and one
        // that waits the whole bound for the message thread it takes itself
        // for.
        EXPECT_LT (best.destroyMs, destroyLimitMs);

        // Catches a holding message left behind that still holds the thread.
        EXPECT_LT (leftBehindMs, allowanceMs (0.0));
    }
}

TEST (EQProcessorAwayMessageThread, BuildsAndTeardownsBesideAStalledMessageThreadEndWellInsideTwoSeconds)
{
    // What hosts are told: beside a message thread that stays away, however
    // it behaves, a build or a teardown ends well inside two seconds. Here
    // the host's user-interface thread spins while it waits for its loader,
    // so it is never given up on as standing still and each absence is
    // waited for up to the bound. The two seconds stand here as a number of
    // their own, not as the constant that implements them, which every other
    // bound here follows wherever it goes.
    constexpr double promisedMs = 2000.0;

    // Room for the instance's own work beside the wait, from the yardstick;
    // the promise itself leaves room for a late look on a loaded machine.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const auto ownWorkMs = [] (double freeMs) { return allowanceMs (freeMs); };
#else
    const auto ownWorkMs = [] (double freeMs) { return 2.0 * freeMs; };
#endif

    struct Case
    {
        const char* name;

        /** Whether the build, too, happens while the message thread is
            away; else the instance is built beside a free one. */
        bool buildBesideIt;
    };

    for (const auto& c : { Case { "a build and its teardown in one absence", true },
                           Case { "a teardown in an absence of its own", false } })
    {
        SCOPED_TRACE (c.name);

        const auto freeTimes = freeLifecycle();
        std::unique_ptr<EQProcessor> processor;
        Lifecycle times;

        if (! c.buildBesideIt)
            ASSERT_TRUE (runOnWorkerWhilePumping ([&] { processor = std::make_unique<EQProcessor>(); }, 120000));

        WaitingMessageThread messageThread (Waiting::spinning);
        messageThread.waitWhile ([&] (WaitingMessageThread& thread)
        {
            auto start = Clock::now();

            if (c.buildBesideIt)
            {
                processor = std::make_unique<EQProcessor>();
                times.buildMs = millisecondsSince (start);
                start = Clock::now();
            }

            processor.reset();
            times.destroyMs = millisecondsSince (start);
            thread.finish();
        });

        const double ownMs = c.buildBesideIt ? freeTimes.totalMs() : freeTimes.destroyMs;
        std::cout << "[ figures  ] " << c.name << " beside a spinning message thread: build " << times.buildMs
                  << " ms + destroy " << times.destroyMs << " ms (free: " << freeTimes.buildMs << " + "
                  << freeTimes.destroyMs << " ms), against " << promisedMs << " ms + " << ownWorkMs (ownMs) << " ms\n";

        // Catches a bound on the wait that has grown past two seconds, up to
        // a wait that ends only when the host stops spinning, twenty seconds
        // on.
        EXPECT_LT (times.totalMs(), promisedMs + ownWorkMs (ownMs));
    }
}

TEST (EQProcessorAwayMessageThread, ManyInstancesBesideASpinningMessageThreadShareOneBound)
{
    // A session load and close: eight builds, then eight teardowns, on a
    // loader, while the user-interface thread spins waiting for it.
    constexpr int instances = 8;
    const auto freeTimes = freeLifecycle (instances);
    Lifecycle times;

    WaitingMessageThread messageThread (Waiting::spinning);
    messageThread.waitWhile ([&] (WaitingMessageThread& thread)
    {
        times = buildAndDestroy (instances);
        thread.finish();
    });

    std::cout << "[ figures  ] " << instances << " builds and teardowns beside a spinning message thread: " << times.buildMs
              << " + " << times.destroyMs << " ms (free: " << freeTimes.buildMs << " + " << freeTimes.destroyMs << " ms)\n";

    // Catches a wait per instance: sixteen waits cost at least sixteen times
    // the standing-still limit (3.2 s) on top of the first one, and up to
    // sixteen times the bound; sharing one bound costs the bound, a look per
    // build and teardown, and their own work.
    EXPECT_LT (times.totalMs(), boundMs + 2 * instances * lookMs + allowanceMs (freeTimes.totalMs()));
}

TEST (EQProcessorAwayMessageThread, AStarvedWorkingMessageThreadIsWaitedFor)
{
    // One CPU shared by the message thread, the loader and ten busy threads:
    // the message thread gets well under a tenth of it while it works
    // through a 1.2 s job, waiting to run most of the time. It counts as
    // working, so the build waits for the job, and what was queued before
    // the build runs before the constructor returns.
    constexpr int jobMs = 1200;
    const int cpu = std::max (0, sched_getcpu());
    std::shared_ptr<std::atomic<bool>> queuedRan;
    std::unique_ptr<EQProcessor> processor;
    double buildMs = 0.0, freeBuildMs = 0.0;
    bool queuedRanBefore = false;

    seeTheMessageThread();
    pinCallingThread (cpu);

    {
        const Spinners spinners (10, cpu);

        // The yardstick: a build on the same CPU beside a free message thread.
        ASSERT_TRUE (runOnWorkerWhilePumping ([&]
        {
            pinCallingThread (cpu);
            freeBuildMs = buildAndDestroy().buildMs;
        }, 60000));

        ASSERT_TRUE (runOnWorkerDuringStall (jobMs, [&]
        {
            pinCallingThread (cpu);
            queuedRan = postFlag();

            const auto start = Clock::now();
            processor = std::make_unique<EQProcessor>();
            buildMs = millisecondsSince (start);
            queuedRanBefore = *queuedRan;
        }, 60000, Busy::computing));
    }

    pinCallingThread (-1);
    std::cout << "[ figures  ] build during a " << jobMs << " ms job on a CPU shared with 10 busy threads: " << buildMs
              << " ms (free on that CPU: " << freeBuildMs << " ms)\n";

    EXPECT_TRUE (queuedRanBefore);

    // Catches a build that goes on waiting after the message thread has got
    // to its holding message, or one that counts its job against it twice.
    EXPECT_LT (buildMs, boundMs + lookMs + allowanceMs (freeBuildMs));
    processor.reset();
}

TEST (EQProcessorAwayMessageThread, ASwitchOfMessageThreadsDuringABuildIsNeverFollowedIntoAnotherThread)
{
    // The plug-in client's own message thread is working when a build
    // begins; before it gets to the build's holding message, a window opens:
    // the client stops and joins its thread, and the host's user-interface
    // thread (here the test's thread) becomes the message thread and waits
    // for the loader. The thread the build was watching has exited. Either a
    // new thread starts and works where it was (the C library hands it the
    // same stack, and so the same handle), or threads come and go until its
    // stack is unmapped. Neither may be followed, read or crash the build:
    // it gives up at the bound, and the teardown after it does not wait.
    struct Case
    {
        const char* name;
        bool busyThreadTakesItsPlace;
    };

    for (const auto& c : { Case { "a busy thread takes its place", true },
                           Case { "threads come and go", false } })
    {
        SCOPED_TRACE (c.name);

        Lifecycle freeTimes, times;
        std::atomic<bool> freeDone { false }, mayBuild { false }, built { false }, destroyed { false };

        auto clientThread = std::make_unique<StandInMessageThread>();
        const auto clientKernelThread = clientThread->kernelThread();

        std::thread loader ([&]
        {
            freeTimes = buildAndDestroy();
            freeDone = true;

            while (! mayBuild)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            auto start = Clock::now();
            auto processor = std::make_unique<EQProcessor>();
            times.buildMs = millisecondsSince (start);
            built = true;

            start = Clock::now();
            processor.reset();
            times.destroyMs = millisecondsSince (start);
            destroyed = true;
        });

        // The free lifecycle, dispatched by the client's thread, showed the
        // plug-in which thread to watch.
        while (! freeDone)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        const auto watchedBefore = MessageThreadWatch::watchedThread();

        clientThread->startWorking();
        mayBuild = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        clientThread.reset();

        // This thread takes over, as a host's user-interface thread does
        // when a window opens, and waits for the loader without dispatching.
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        std::thread busy;

        if (c.busyThreadTakesItsPlace)
            busy = std::thread ([&] { while (! built && ! destroyed) keepBusy (Busy::computing, 1); });
        else
            letThreadsComeAndGo (8, 32);

        const auto end = Clock::now() + std::chrono::seconds (8);

        while (! destroyed && Clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        // Back to dispatching; a build still waiting gets its message now.
        TestHelpers::waitFor ([&] { return destroyed.load(); }, 600000);
        loader.join();

        if (busy.joinable())
            busy.join();

        const auto leftBehindMs = millisecondsUntilQueueRuns();

        std::cout << "[ figures  ] " << c.name << ": build " << times.buildMs << " ms, destroy " << times.destroyMs
                  << " ms (free: " << freeTimes.buildMs << " + " << freeTimes.destroyMs << " ms)\n";

        EXPECT_EQ (watchedBefore, clientKernelThread);

        // Catches a build that waits on for the exited thread (until this
        // thread dispatches again, eight seconds on).
        EXPECT_LT (times.buildMs, boundMs + lookMs + allowanceMs (freeTimes.buildMs));

        // Catches a teardown that waits again, for the bound, in the same
        // absence.
        EXPECT_LT (times.destroyMs, firstLookBoundMs (freeTimes.destroyMs, 2.0 * standingStillMs));

        // Catches a holding message left behind that still holds the thread.
        EXPECT_LT (leftBehindMs, allowanceMs (0.0));

        // Once a message of the plug-in has reached the new message thread,
        // that is the thread watched.
        EXPECT_EQ (MessageThreadWatch::watchedThread(), kernelThreadId());
    }
}

TEST (EQProcessorAwayMessageThread, IdleCallsThatSwitchTheMessageThreadDoNotRaceWithBuilds)
{
    // While a plug-in window is open, the host's idle calls make their
    // thread the message thread each time before they dispatch; here two
    // such threads take turns, while two loaders build and destroy
    // instances. Which thread is the message thread is read without the
    // framework's lock nowhere: under ThreadSanitizer a read racing with
    // those switches ends the test.
    constexpr int lifecyclesPerLoader = 12;
    const auto freeTimes = freeLifecycle();
    std::mutex turn;
    std::atomic<bool> stop { false };
    std::vector<std::thread> idleThreads;

    for (int i = 0; i < 2; ++i)
        idleThreads.emplace_back ([&]
        {
            auto* messageManager = juce::MessageManager::getInstance();

            while (! stop)
            {
                {
                    const std::lock_guard<std::mutex> lock (turn);
                    messageManager->setCurrentThreadAsMessageThread();
                    messageManager->runDispatchLoopUntil (1);
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    std::vector<double> lifecycleMs;
    std::mutex lifecycleMutex;
    std::vector<std::thread> loaders;

    for (int i = 0; i < 2; ++i)
        loaders.emplace_back ([&]
        {
            for (int n = 0; n < lifecyclesPerLoader; ++n)
            {
                const auto times = buildAndDestroy();
                const std::lock_guard<std::mutex> lock (lifecycleMutex);
                lifecycleMs.push_back (times.totalMs());
            }
        });

    for (auto& loader : loaders)
        loader.join();

    stop = true;

    for (auto& thread : idleThreads)
        thread.join();

    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    TestHelpers::pumpMessages (50);

    ASSERT_EQ ((int) lifecycleMs.size(), 2 * lifecyclesPerLoader);
    std::sort (lifecycleMs.begin(), lifecycleMs.end());
    const auto slowest = lifecycleMs.back();
    // Late is fixed at the standing-still limit, not taken from the free
    // lifecycle, which a fault of every wait would slow as much.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const double lateMs = standingStillMs + 10.0 * freeTimes.totalMs();
#else
    const double lateMs = standingStillMs;
#endif
    const auto late = std::count_if (lifecycleMs.begin(), lifecycleMs.end(), [&] (double ms) { return ms >= lateMs; });
    std::cout << "[ figures  ] " << lifecycleMs.size() << " lifecycles beside switching idle calls: median "
              << lifecycleMs[lifecycleMs.size() / 2] << " ms, slowest " << slowest << " ms, " << late << " of them "
              << lateMs << " ms or longer (free, best of 3: " << freeTimes.totalMs() << " ms)\n";

    // Dispatched every few milliseconds, the message thread never stays
    // away for the standing-still limit. Catches builds or teardowns that
    // wait the standing-still limit or longer although the message thread
    // dispatches: most of the lifecycles would be late. A loaded machine
    // makes one or two of them late now and then.
    EXPECT_LE (late, (long) lifecycleMs.size() / 4);

    // Catches a build that waits without a bound for a thread that has
    // stopped being the message thread.
    EXPECT_LT (slowest, boundMs + allowanceMs (freeTimes.totalMs()));
}
