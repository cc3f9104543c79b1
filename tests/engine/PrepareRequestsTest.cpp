// The hand-over of preparations and releases to the thread that owns the
// graph: what is carried out and in which order, when the graph counts as
// prepared, and how long the waits on it last.

#include "HostThreadSupport.h"

#include "engine/PrepareRequests.h"

#include <gtest/gtest.h>

#include <algorithm>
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
using Preparation = PrepareRequests::Preparation;

/** A stereo preparation at the given rate and block size. */
Preparation at (double sampleRate, int blockSize = 256)
{
    return { sampleRate, blockSize, 2, 2 };
}

/** Records what is carried out, as text: "prepare 48000/256 2:2" (rate,
    block size, input and output channels), "release". */
struct Recorder
{
    std::mutex mutex;
    std::vector<std::string> calls;

    PrepareRequests makeRequests()
    {
        return PrepareRequests ([this] (const Preparation& p)
                                {
                                    add ("prepare " + std::to_string ((int) p.sampleRate) + "/" + std::to_string (p.blockSize) + " "
                                         + std::to_string (p.inputChannels) + ":" + std::to_string (p.outputChannels));
                                },
                                [this] { add ("release"); });
    }

    void add (const std::string& call)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        calls.push_back (call);
    }
};

/** Waits for the preparation as an offline block does, giving up once the
    given time is over. */
bool waitUpTo (PrepareRequests& requests, int milliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);
    return requests.waitUntilPrepared (std::chrono::milliseconds (5), [end] { return Clock::now() < end; });
}
} // namespace

TEST (PrepareRequests, EveryRequestIsCarriedOutOnceInOrder)
{
    // Requests: "p<rate>" a stereo preparation with blocks of 256, "p<rate>/<block>"
    // with another block size, "m<rate>" a mono one, "r" a release. Only a
    // request equal to the one queued just before it joins that one.
    struct Case
    {
        const char* name;
        std::vector<std::string> requests;
        std::vector<std::string> expectedCalls;
        bool expectPrepared;
    };

    const Case cases[] = {
        { "nothing asked for", {}, {}, false },
        { "one preparation", { "p48000" }, { "prepare 48000/256 2:2" }, true },
        { "preparation, then release", { "p48000", "r" }, { "prepare 48000/256 2:2", "release" }, false },
        { "release, then preparation", { "r", "p96000" }, { "release", "prepare 96000/256 2:2" }, true },
        { "two preparations", { "p44100", "p96000" }, { "prepare 44100/256 2:2", "prepare 96000/256 2:2" }, true },
        { "preparation, release, the same preparation", { "p48000", "r", "p48000" },
          { "prepare 48000/256 2:2", "release", "prepare 48000/256 2:2" }, true },
        { "48 kHz, 44.1 kHz, 48 kHz", { "p48000", "p44100", "p48000" },
          { "prepare 48000/256 2:2", "prepare 44100/256 2:2", "prepare 48000/256 2:2" }, true },
        { "the same preparation twice", { "p48000", "p48000" }, { "prepare 48000/256 2:2" }, true },
        { "two releases", { "r", "r" }, { "release" }, false },
        { "releases and equal preparations in pairs", { "p48000", "r", "r", "p48000", "p48000" },
          { "prepare 48000/256 2:2", "release", "prepare 48000/256 2:2" }, true },
        { "the same rate with another block size", { "p48000", "p48000/512" }, { "prepare 48000/256 2:2", "prepare 48000/512 2:2" }, true },
        { "the same rate with another channel count", { "p48000", "m48000", "p48000" },
          { "prepare 48000/256 2:2", "prepare 48000/256 1:1", "prepare 48000/256 2:2" }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        Recorder recorder;
        auto requests = recorder.makeRequests();

        for (const auto& request : c.requests)
        {
            if (request == "r")
            {
                requests.requestRelease();
            }
            else
            {
                const auto slash = request.find ('/');
                auto preparation = at (std::stod (request.substr (1, slash - 1)),
                                       slash == std::string::npos ? 256 : std::stoi (request.substr (slash + 1)));

                if (request[0] == 'm')
                    preparation.inputChannels = preparation.outputChannels = 1;

                requests.requestPreparation (preparation);
            }

            EXPECT_FALSE (requests.isPrepared());
        }

        // Carried out as often as work was queued for the requests: the
        // first time carries out all of them, the others find nothing.
        for (size_t i = 0; i < c.requests.size() + 1; ++i)
            requests.performPending();

        EXPECT_EQ (recorder.calls, c.expectedCalls);
        EXPECT_EQ (requests.isPrepared(), c.expectPrepared);
    }
}

TEST (PrepareRequests, ANewRequestMakesThePreparedGraphUnpreparedUntilCarriedOut)
{
    Recorder recorder;
    auto requests = recorder.makeRequests();

    requests.requestPreparation (at (48000.0, 512));
    requests.performPending();
    ASSERT_TRUE (requests.isPrepared());

    requests.requestPreparation (at (96000.0, 512));
    EXPECT_FALSE (requests.isPrepared());
    requests.performPending();
    EXPECT_TRUE (requests.isPrepared());

    // Equal to what the graph is prepared with, and still a new request.
    requests.requestPreparation (at (96000.0, 512));
    EXPECT_FALSE (requests.isPrepared());
    requests.performPending();
    EXPECT_TRUE (requests.isPrepared());

    requests.requestRelease();
    EXPECT_FALSE (requests.isPrepared());
    requests.performPending();
    EXPECT_FALSE (requests.isPrepared());

    // Requests arriving while an earlier one is carried out are carried out
    // in the same run, after it; the graph counts as unprepared until the
    // last is done, and then as what the last one asked for.
    struct Arrival
    {
        const char* name;
        bool releaseArrives;
    };

    for (const auto& arrival : { Arrival { "a release arrives", true }, Arrival { "a preparation arrives", false } })
    {
        SCOPED_TRACE (arrival.name);

        std::atomic<int> preparations { 0 }, releases { 0 };
        std::atomic<bool> inWork { false }, letGo { false }, preparedDuringLaterWork { true };
        PrepareRequests* self = nullptr;

        PrepareRequests slow ([&] (const Preparation&)
                              {
                                  if (preparations++ == 0)
                                  {
                                      inWork = true;

                                      while (! letGo)
                                          std::this_thread::sleep_for (std::chrono::milliseconds (1));
                                  }
                                  else
                                  {
                                      preparedDuringLaterWork = self->isPrepared();
                                  }
                              },
                              [&] { ++releases; preparedDuringLaterWork = self->isPrepared(); });
        self = &slow;

        slow.requestPreparation (at (48000.0, 512));
        std::thread owner ([&] { slow.performPending(); });

        while (! inWork)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        if (arrival.releaseArrives)
            slow.requestRelease();
        else
            slow.requestPreparation (at (44100.0, 512));

        letGo = true;
        owner.join();

        EXPECT_EQ (preparations, arrival.releaseArrives ? 1 : 2);
        EXPECT_EQ (releases, arrival.releaseArrives ? 1 : 0);
        EXPECT_FALSE (preparedDuringLaterWork);
        EXPECT_EQ (slow.isPrepared(), ! arrival.releaseArrives);
    }
}

TEST (PrepareRequests, WaitingForThePreparation)
{
    Recorder recorder;

    // Nothing outstanding: no wait at all.
    {
        auto requests = recorder.makeRequests();
        auto start = Clock::now();
        EXPECT_FALSE (waitUpTo (requests, 5000));
        requests.requestRelease();
        EXPECT_FALSE (waitUpTo (requests, 5000));
        EXPECT_LT (millisecondsSince (start), 1000.0);
    }

    // Carried out by another thread during the wait: the preparation and
    // the release queued behind it, then the last preparation.
    {
        auto requests = recorder.makeRequests();
        requests.requestPreparation (at (48000.0));
        requests.requestRelease();
        requests.requestPreparation (at (48000.0));

        std::thread owner ([&] { std::this_thread::sleep_for (std::chrono::milliseconds (50)); requests.performPending(); });
        EXPECT_TRUE (waitUpTo (requests, 20000));
        owner.join();
        EXPECT_EQ (recorder.calls.size(), 3u);
    }

    // Never carried out: the wait ends after its time, once per request.
    {
        auto requests = recorder.makeRequests();
        requests.requestPreparation (at (48000.0));

        auto start = Clock::now();
        EXPECT_FALSE (waitUpTo (requests, 200));
        const auto firstMs = millisecondsSince (start);
        EXPECT_GE (firstMs, 195.0);
        EXPECT_LT (firstMs, 2000.0);

        // Catches a preparation given up on that is waited for again, for
        // the whole time, in each of three tries; a try that is only woken
        // late on a loaded machine seldom comes twice.
        double againMs = 1.0e9;

        for (int i = 0; i < 3; ++i)
        {
            start = Clock::now();
            EXPECT_FALSE (waitUpTo (requests, 200));
            againMs = std::min (againMs, millisecondsSince (start));
        }

        EXPECT_LT (againMs, 100.0);

        // A new preparation is waited for again.
        requests.requestPreparation (at (96000.0));
        start = Clock::now();
        EXPECT_FALSE (waitUpTo (requests, 200));
        EXPECT_GE (millisecondsSince (start), 195.0);

        requests.performPending();
        EXPECT_TRUE (waitUpTo (requests, 200));
    }

    // A release during the wait ends it: nothing is outstanding any more.
    {
        auto requests = recorder.makeRequests();
        requests.requestPreparation (at (48000.0));

        std::thread host ([&] { std::this_thread::sleep_for (std::chrono::milliseconds (50)); requests.requestRelease(); });
        const auto start = Clock::now();
        EXPECT_FALSE (waitUpTo (requests, 20000));
        EXPECT_LT (millisecondsSince (start), 10000.0);
        host.join();
    }

    // Whether to go on is asked between looks, with no lock held (here it
    // even asks for the same preparation again, which takes the lock), and
    // its first "no" ends the wait.
    {
        auto requests = recorder.makeRequests();
        requests.requestPreparation (at (48000.0));

        int asked = 0;
        const auto start = Clock::now();
        EXPECT_FALSE (requests.waitUntilPrepared (std::chrono::milliseconds (5), [&] { requests.requestPreparation (at (48000.0)); return ++asked < 4; }));
        EXPECT_EQ (asked, 4);
        EXPECT_GE (millisecondsSince (start), 4 * 5.0 - 1.0);

        asked = 0;
        EXPECT_FALSE (requests.waitUntilPrepared (std::chrono::milliseconds (5), [&] { return ++asked < 4; }));
        EXPECT_EQ (asked, 0) << "a preparation given up on is not waited for again";
    }
}

TEST (PrepareRequests, WaitingForTheWorkToBeTakenUp)
{
    // Not taken up: the wait ends after its time.
    {
        Recorder recorder;
        auto requests = recorder.makeRequests();
        const auto number = requests.requestPreparation (at (48000.0));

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
        PrepareRequests requests ([&] (const Preparation&) { std::this_thread::sleep_for (std::chrono::milliseconds (200)); done = true; },
                                  [] {});
        const auto number = requests.requestPreparation (at (48000.0));

        std::thread owner ([&] { requests.performPending(); });
        requests.waitUntilTakenUp (number, 5000);
        EXPECT_TRUE (done);
        EXPECT_TRUE (requests.isPrepared());
        owner.join();
    }

    // Queued behind work in progress that takes longer than the time: the
    // owner goes on to it without a break, so it counts as taken up and is
    // waited for until done.
    {
        std::atomic<bool> inRelease { false }, prepared { false };
        PrepareRequests requests ([&] (const Preparation&) { prepared = true; },
                                  [&] { inRelease = true; std::this_thread::sleep_for (std::chrono::milliseconds (200)); });
        requests.requestRelease();
        std::thread owner ([&] { requests.performPending(); });

        while (! inRelease)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        const auto number = requests.requestPreparation (at (48000.0));
        requests.waitUntilTakenUp (number, 40);
        EXPECT_TRUE (prepared);
        EXPECT_TRUE (requests.isPrepared());
        owner.join();
    }
}

TEST (PrepareRequests, DetachingWaitsForWorkInProgressAndStopsWorkStillQueued)
{
    std::atomic<bool> inWork { false }, workEnded { false };
    std::atomic<int> preparations { 0 }, releases { 0 };

    PrepareRequests requests ([&] (const Preparation&)
                              {
                                  ++preparations;
                                  inWork = true;
                                  std::this_thread::sleep_for (std::chrono::milliseconds (200));
                                  workEnded = true;
                              },
                              [&] { ++releases; });

    // A release queued behind the preparation in progress is dropped.
    requests.requestPreparation (at (48000.0));
    requests.requestRelease();
    std::thread owner ([&] { requests.performPending(); });

    while (! inWork)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    requests.detach();
    EXPECT_TRUE (workEnded) << "detach returned while the work was still running";
    owner.join();

    // Work queued for the requests after the owner has gone does nothing.
    requests.requestPreparation (at (96000.0));
    requests.performPending();
    EXPECT_EQ (preparations, 1);
    EXPECT_EQ (releases, 0);
    EXPECT_FALSE (requests.isPrepared());
}
