// The exclusion that keeps the message thread out while another thread
// builds or tears down an instance, with the message thread free, working
// on its CPU, standing still, blocked by the host, or already held by the
// framework's lock.

#include "HostThreadSupport.h"
#include "TestHelpers.h"

#include "engine/MessageThreadExclusion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>
#include <tuple>
#include <utility>

using namespace HostThreadSupport;
using Orvane::MessageThreadExclusion;

namespace
{
/** Waits, off the message thread, until the flag is set or the time is over. */
bool becomesTrue (const std::atomic<bool>& flag, int milliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);

    while (! flag && Clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    return flag;
}

/** Off the message thread: engaging again reports whether the message thread
    is held now; true once it is, false if it is not within ten seconds. */
bool becomesHeld (MessageThreadExclusion& exclusion)
{
    const auto end = Clock::now() + std::chrono::seconds (10);

    while (! exclusion.engage())
    {
        if (Clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

/** Off the message thread, while the exclusion holds it, with a message
    already posted that sets ran: whether that message had run before the
    release, and whether it ran after it. */
std::pair<bool, bool> runsOnlyAfterRelease (MessageThreadExclusion& exclusion, const std::atomic<bool>& ran)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    const bool before = ran;

    exclusion.release();
    return { before, becomesTrue (ran, 10000) };
}
} // namespace

TEST (MessageThreadExclusion, HoldsAFreeMessageThreadUntilReleased)
{
    std::atomic<bool> held { false }, ranWhileEngaged { false }, ranAfterRelease { false }, messageRan { false };

    ASSERT_TRUE (runOnWorkerWhilePumping ([&]
    {
        // A loaded machine may keep even a free message thread away longer
        // than the limit, so this waits for it to arrive.
        MessageThreadExclusion exclusion (true);
        held = becomesHeld (exclusion);

        juce::MessageManager::callAsync ([&] { messageRan = true; });
        std::tie (ranWhileEngaged, ranAfterRelease) = runsOnlyAfterRelease (exclusion, messageRan);
    }, 30000));

    EXPECT_TRUE (held);
    EXPECT_FALSE (ranWhileEngaged);
    EXPECT_TRUE (ranAfterRelease);
}

TEST (MessageThreadExclusion, GivesUpOnABlockedMessageThreadAfterItsLimit)
{
    // The yardstick: engaging a free message thread, under the same load,
    // best of three.
    const auto freeEngageMs = bestOfMs (3, []
    {
        double ms = 0.0;

        EXPECT_TRUE (runOnWorkerWhilePumping ([&]
        {
            MessageThreadExclusion exclusion (false);
            const auto start = Clock::now();
            exclusion.engage();
            ms = millisecondsSince (start);
        }, 30000));

        return ms;
    });

    bool engaged = true;
    double engageMs = 0.0;

    WaitingMessageThread messageThread;
    messageThread.waitWhile ([&] (WaitingMessageThread&)
    {
        MessageThreadExclusion exclusion (false);
        const auto start = Clock::now();
        engaged = exclusion.engage();
        engageMs = millisecondsSince (start);
    });

    std::cout << "[ figures  ] engaging: free " << freeEngageMs << " ms, blocked " << engageMs << " ms\n";

    // Blocked, the message thread neither runs nor waits to run: it is given
    // up on once it has stood still for the limit, no later than the next
    // look. Catches a blocked thread taken for a working one (waited for up
    // to the bound, 1.5 s) and a wait without a bound (until the host's
    // safety time).
    EXPECT_FALSE (engaged);
    EXPECT_GE (engageMs, MessageThreadExclusion::standingStillLimitMs - 5.0);
    EXPECT_LT (engageMs, MessageThreadExclusion::standingStillLimitMs + MessageThreadExclusion::pollIntervalMs + allowanceMs (freeEngageMs));

    // The message it left behind passes straight through. Catches one that
    // still holds the thread.
    EXPECT_LT (millisecondsUntilQueueRuns(), allowanceMs (freeEngageMs));
}

TEST (MessageThreadExclusion, WaitsForAWorkingMessageThreadWithinItsBound)
{
    // Computing for several times the standing-still limit (a long repaint,
    // a session load): engaging waits until the message thread has got
    // through everything queued before it, and holds it.
    constexpr int busyMs = MessageThreadExclusion::standingStillLimitMs * 4;
    std::atomic<bool> held { false }, queuedRanBefore { false }, ranWhileEngaged { false }, ranAfterRelease { false }, messageRan { false };
    std::shared_ptr<std::atomic<bool>> queuedRan;
    double engageMs = 0.0;

    ASSERT_TRUE (runOnWorkerDuringStall (busyMs, [&]
    {
        queuedRan = postFlag();

        MessageThreadExclusion exclusion (false);
        const auto start = Clock::now();
        held = exclusion.engage();
        engageMs = millisecondsSince (start);
        queuedRanBefore = queuedRan->load();

        juce::MessageManager::callAsync ([&] { messageRan = true; });
        std::tie (ranWhileEngaged, ranAfterRelease) = runsOnlyAfterRelease (exclusion, messageRan);
    }, 30000, Busy::computing));

    std::cout << "[ figures  ] engaging while the message thread computes for " << busyMs << " ms: " << engageMs << " ms\n";

    EXPECT_TRUE (held);
    EXPECT_TRUE (queuedRanBefore);

    // Catches a working thread taken for one that stands still, given up on
    // after the standing-still limit. The engaging thread starts once the
    // work has begun, on a loaded machine some time later, so only half the
    // work is sure to be left.
    EXPECT_GE (engageMs, busyMs / 2.0);
    EXPECT_FALSE (ranWhileEngaged);
    EXPECT_TRUE (ranAfterRelease);
}

TEST (MessageThreadExclusion, GivesUpOnAWorkingMessageThreadAtItsBound)
{
    // Computing for longer than the bound (a host spinning while it waits
    // for the engaging thread looks the same): engaging gives up at the
    // bound, and the message thread, once it arrives, is held from then on.
    constexpr int busyMs = MessageThreadExclusion::waitLimitMs + 1000;
    std::atomic<bool> engagedAtOnce { true }, heldLater { false }, ranWhileEngaged { false }, ranAfterRelease { false }, messageRan { false };
    double engageMs = 0.0;
    seeTheMessageThread();

    ASSERT_TRUE (runOnWorkerDuringStall (busyMs, [&]
    {
        MessageThreadExclusion exclusion (false);
        const auto start = Clock::now();
        engagedAtOnce = exclusion.engage();
        engageMs = millisecondsSince (start);

        juce::MessageManager::callAsync ([&] { messageRan = true; });
        heldLater = becomesHeld (exclusion);
        std::tie (ranWhileEngaged, ranAfterRelease) = runsOnlyAfterRelease (exclusion, messageRan);
    }, 30000, Busy::computing));

    std::cout << "[ figures  ] engaging while the message thread computes for " << busyMs << " ms: " << engageMs << " ms\n";

    EXPECT_FALSE (engagedAtOnce);
    EXPECT_GE (engageMs, MessageThreadExclusion::waitLimitMs - 5.0);

    // Catches a wait without a bound, which lasts until the work ends, a
    // second later.
    EXPECT_LT (engageMs, MessageThreadExclusion::waitLimitMs + MessageThreadExclusion::pollIntervalMs + allowanceMs (0.0));
    EXPECT_TRUE (heldLater);
    EXPECT_FALSE (ranWhileEngaged);
    EXPECT_TRUE (ranAfterRelease);
}

TEST (MessageThreadExclusion, AMessageThreadArrivingLateIsHeldFromThenOn)
{
    // Standing still (sleeping: a dialog, a slow disk) for longer than the
    // limit: engaging returns without it, but what was posted after engaging
    // still never runs before the release. The message thread has been seen
    // before, as a host's has by the time it builds a second instance.
    std::atomic<bool> engagedAtOnce { true }, heldLater { false }, ranWhileEngaged { false }, ranAfterRelease { false }, messageRan { false };
    seeTheMessageThread();

    ASSERT_TRUE (runOnWorkerDuringStall (MessageThreadExclusion::standingStillLimitMs * 2, [&]
    {
        MessageThreadExclusion exclusion (false);
        engagedAtOnce = exclusion.engage();
        juce::MessageManager::callAsync ([&] { messageRan = true; });
        heldLater = becomesHeld (exclusion);
        std::tie (ranWhileEngaged, ranAfterRelease) = runsOnlyAfterRelease (exclusion, messageRan);
    }, 30000, Busy::sleeping));

    EXPECT_FALSE (engagedAtOnce);
    EXPECT_TRUE (heldLater);
    EXPECT_FALSE (ranWhileEngaged);
    EXPECT_TRUE (ranAfterRelease);
}

TEST (MessageThreadExclusion, DoesNothingWhereTheMessageThreadIsHeldOrIsThisThread)
{
    // On the message thread itself.
    {
        MessageThreadExclusion exclusion (false);
        EXPECT_FALSE (exclusion.engage());
    }

    // On a thread that holds the framework's message-manager lock, as the
    // VST3 client does while it destroys an instance: engaging must not wait
    // for a message that cannot be delivered before that lock is let go.
    bool engaged = false;

    const auto engageMs = bestOfMs (3, [&]
    {
        double ms = 0.0;

        EXPECT_TRUE (runOnWorkerWhilePumping ([&]
        {
            const juce::MessageManagerLock lock;
            MessageThreadExclusion exclusion (false);
            const auto start = Clock::now();
            engaged = exclusion.engage() || engaged;
            ms = millisecondsSince (start);
        }, 20000));

        return ms;
    });

    // Catches engaging that waits for the message thread blocked on this
    // thread's lock: it stands still, and is given up on after the limit, in
    // every try.
    EXPECT_FALSE (engaged);
    EXPECT_LT (engageMs, MessageThreadExclusion::standingStillLimitMs / 2.0);
}
