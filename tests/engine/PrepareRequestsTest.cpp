// The hand-over of preparations and releases to the thread that owns the
// graph: which one is carried out, when the graph counts as prepared, and
// how long the waits on it last.

#include "HostThreadSupport.h"

#include "engine/PrepareRequests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace HostThreadSupport;
using Orvane::PrepareRequests;

namespace
{
/** Records what is carried out, as text: "prepare 48000/256", "release". */
struct Recorder
{
    std::mutex mutex;
    std::vector<std::string> calls;

    PrepareRequests makeRequests()
    {
        return PrepareRequests ([this] (double rate, int block) { add ("prepare " + std::to_string ((int) rate) + "/" + std::to_string (block)); },
                                [this] { add ("release"); });
    }

    void add (const std::string& call)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        calls.push_back (call);
    }
};
} // namespace

TEST (PrepareRequests, TheLatestRequestIsCarriedOutOnce)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> requests; // "p<rate>" or "r"
        std::vector<std::string> expectedCalls;
        bool expectPrepared;
    };

    const Case cases[] = {
        { "nothing asked for", {}, {}, false },
        { "one preparation", { "p48000" }, { "prepare 48000/256" }, true },
        { "preparation, then release", { "p48000", "r" }, { "release" }, false },
        { "release, then preparation", { "r", "p96000" }, { "prepare 96000/256" }, true },
        { "two preparations", { "p44100", "p96000" }, { "prepare 96000/256" }, true },
        { "preparation, release, preparation", { "p44100", "r", "p48000" }, { "prepare 48000/256" }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        Recorder recorder;
        auto requests = recorder.makeRequests();

        for (const auto& request : c.requests)
        {
            if (request == "r")
                requests.requestRelease();
            else
                requests.requestPreparation (std::stod (request.substr (1)), 256);

            EXPECT_FALSE (requests.isPrepared());
        }

        // Carried out as often as work was queued for the requests: only
        // the first time does anything.
        for (size_t i = 0; i < c.requests.size() + 1; ++i)
            requests.performLatest();

        EXPECT_EQ (recorder.calls, c.expectedCalls);
        EXPECT_EQ (requests.isPrepared(), c.expectPrepared);
    }
}

TEST (PrepareRequests, ANewRequestMakesThePreparedGraphUnpreparedUntilCarriedOut)
{
    Recorder recorder;
    auto requests = recorder.makeRequests();

    requests.requestPreparation (48000.0, 512);
    requests.performLatest();
    ASSERT_TRUE (requests.isPrepared());

    requests.requestPreparation (96000.0, 512);
    EXPECT_FALSE (requests.isPrepared());
    requests.performLatest();
    EXPECT_TRUE (requests.isPrepared());

    requests.requestRelease();
    EXPECT_FALSE (requests.isPrepared());
    requests.performLatest();
    EXPECT_FALSE (requests.isPrepared());

    // A request arriving while an earlier one is carried out leaves the
    // graph unprepared when that one finishes.
    std::atomic<bool> inWork { false }, letGo { false };
    PrepareRequests slow ([&] (double, int) { inWork = true; while (! letGo) std::this_thread::sleep_for (std::chrono::milliseconds (1)); },
                          [] {});
    slow.requestPreparation (48000.0, 512);
    std::thread owner ([&] { slow.performLatest(); });

    while (! inWork)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    slow.requestPreparation (44100.0, 512);
    letGo = true;
    owner.join();
    EXPECT_FALSE (slow.isPrepared());
    slow.performLatest();
    EXPECT_TRUE (slow.isPrepared());
}

TEST (PrepareRequests, WaitingForThePreparation)
{
    Recorder recorder;

    // Nothing outstanding: no wait at all.
    {
        auto requests = recorder.makeRequests();
        auto start = Clock::now();
        EXPECT_FALSE (requests.waitUntilPrepared (5000));
        requests.requestRelease();
        EXPECT_FALSE (requests.waitUntilPrepared (5000));
        EXPECT_LT (millisecondsSince (start), 1000.0);
    }

    // Carried out by another thread during the wait.
    {
        auto requests = recorder.makeRequests();
        requests.requestPreparation (48000.0, 256);

        std::thread owner ([&] { std::this_thread::sleep_for (std::chrono::milliseconds (50)); requests.performLatest(); });
        EXPECT_TRUE (requests.waitUntilPrepared (20000));
        owner.join();
    }

    // Never carried out: the wait ends after its time, once per request.
    {
        auto requests = recorder.makeRequests();
        requests.requestPreparation (48000.0, 256);

        auto start = Clock::now();
        EXPECT_FALSE (requests.waitUntilPrepared (200));
        const auto firstMs = millisecondsSince (start);
        EXPECT_GE (firstMs, 195.0);
        EXPECT_LT (firstMs, 2000.0);

        start = Clock::now();
        EXPECT_FALSE (requests.waitUntilPrepared (200));
        EXPECT_LT (millisecondsSince (start), 100.0);

        // A new preparation is waited for again.
        requests.requestPreparation (96000.0, 256);
        start = Clock::now();
        EXPECT_FALSE (requests.waitUntilPrepared (200));
        EXPECT_GE (millisecondsSince (start), 195.0);

        requests.performLatest();
        EXPECT_TRUE (requests.waitUntilPrepared (200));
    }

    // A release during the wait ends it: nothing is outstanding any more.
    {
        auto requests = recorder.makeRequests();
        requests.requestPreparation (48000.0, 256);

        std::thread host ([&] { std::this_thread::sleep_for (std::chrono::milliseconds (50)); requests.requestRelease(); });
        const auto start = Clock::now();
        EXPECT_FALSE (requests.waitUntilPrepared (20000));
        EXPECT_LT (millisecondsSince (start), 10000.0);
        host.join();
    }
}

TEST (PrepareRequests, WaitingForTheWorkToBeTakenUp)
{
    // Not taken up: the wait ends after its time.
    {
        Recorder recorder;
        auto requests = recorder.makeRequests();
        const auto number = requests.requestPreparation (48000.0, 256);

        const auto start = Clock::now();
        requests.waitUntilTakenUp (number, 40);
        const auto waitedMs = millisecondsSince (start);
        EXPECT_GE (waitedMs, 38.0);
        EXPECT_LT (waitedMs, 2000.0);
        EXPECT_TRUE (recorder.calls.empty());
    }

    // Taken up within the time: the wait lasts until the work is done, even
    // when the work takes longer than the time.
    {
        std::atomic<bool> done { false };
        PrepareRequests requests ([&] (double, int) { std::this_thread::sleep_for (std::chrono::milliseconds (200)); done = true; },
                                  [] {});
        const auto number = requests.requestPreparation (48000.0, 256);

        std::thread owner ([&] { requests.performLatest(); });
        requests.waitUntilTakenUp (number, 5000);
        EXPECT_TRUE (done);
        EXPECT_TRUE (requests.isPrepared());
        owner.join();
    }
}

TEST (PrepareRequests, DetachingWaitsForWorkInProgressAndStopsWorkStillQueued)
{
    std::atomic<bool> inWork { false }, workEnded { false };
    std::atomic<int> preparations { 0 };

    PrepareRequests requests ([&] (double, int)
                              {
                                  ++preparations;
                                  inWork = true;
                                  std::this_thread::sleep_for (std::chrono::milliseconds (200));
                                  workEnded = true;
                              },
                              [] {});

    requests.requestPreparation (48000.0, 256);
    std::thread owner ([&] { requests.performLatest(); });

    while (! inWork)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    requests.detach();
    EXPECT_TRUE (workEnded) << "detach returned while the work was still running";
    owner.join();

    // Work queued for the requests after the owner has gone does nothing.
    requests.requestPreparation (96000.0, 256);
    requests.performLatest();
    EXPECT_EQ (preparations, 1);
    EXPECT_FALSE (requests.isPrepared());
}
