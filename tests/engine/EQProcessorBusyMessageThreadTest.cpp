// What a host sees when the plug-in's message thread is busy, or blocked by
// the host itself, while its own threads prepare, release and render
// offline.

#include "EQProcessorTestSupport.h"
#include "HostThreadSupport.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <thread>
#include <vector>

using namespace EQProcessorTestSupport;
using namespace HostThreadSupport;
using Orvane::EQProcessor;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blockCount = 20;

/** Renders blockCount blocks of a continuous two-tone signal (60 Hz and
    5 kHz, where both equalisers act) through the processor, stereo, and
    returns them end to end. */
juce::AudioBuffer<float> render (EQProcessor& processor, std::vector<double>* blockMs = nullptr)
{
    juce::AudioBuffer<float> output (2, blockCount * blockSize), block (2, blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < blockCount; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const double t = (b * blockSize + i) / sampleRate;
                const double twoPi = 2.0 * juce::MathConstants<double>::pi;
                block.setSample (ch, i, (float) (0.3 * std::sin (twoPi * 60.0 * t) + (ch == 0 ? 0.2 : 0.1) * std::sin (twoPi * 5000.0 * t)));
            }
        }

        const auto start = Clock::now();
        processor.processBlock (block, midi);

        if (blockMs != nullptr)
            blockMs->push_back (millisecondsSince (start));

        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
    }

    return output;
}

int silentBlocks (const juce::AudioBuffer<float>& output)
{
    int silent = 0;

    for (int b = 0; b < output.getNumSamples() / blockSize; ++b)
        if (output.getMagnitude (b * blockSize, blockSize) == 0.0f)
            ++silent;

    return silent;
}

/** The render every case must reproduce: an offline render prepared and run
    on a host thread while the message thread is free. */
const juce::AudioBuffer<float>& referenceRender()
{
    static const auto reference = []
    {
        EQProcessor processor;
        juce::AudioBuffer<float> output;

        runOnWorkerWhilePumping ([&]
        {
            processor.setNonRealtime (true);
            prepare (processor, 2, sampleRate, blockSize);
            output = render (processor);
        }, 60000);

        return output;
    }();

    return reference;
}

/** Lets the message thread get through everything queued for it. */
void drainMessageThread()
{
    TestHelpers::pumpMessages (100);
}

/** Yardsticks measured with the message thread free, under the same load
    as the case they serve: a prepareToPlay from a host thread, and a render
    of blockCount blocks with its slowest block. */
struct FreeTimes
{
    double prepareMs = 0.0, renderMs = 0.0, slowestBlockMs = 0.0;
};

FreeTimes measureFreeTimesOnce()
{
    FreeTimes times;
    EQProcessor processor;
    std::vector<double> blockMs;

    runOnWorkerWhilePumping ([&]
    {
        processor.setNonRealtime (true);
        const auto start = Clock::now();
        prepare (processor, 2, sampleRate, blockSize);
        times.prepareMs = millisecondsSince (start);
        render (processor, &blockMs);
    }, 60000);

    for (const auto ms : blockMs)
    {
        times.renderMs += ms;
        times.slowestBlockMs = std::max (times.slowestBlockMs, ms);
    }

    return times;
}

/** The yardsticks, each the best of three runs. */
FreeTimes measureFreeTimes()
{
    auto best = measureFreeTimesOnce();

    for (int i = 1; i < 3; ++i)
    {
        const auto times = measureFreeTimesOnce();
        best.prepareMs = std::min (best.prepareMs, times.prepareMs);
        best.renderMs = std::min (best.renderMs, times.renderMs);
        best.slowestBlockMs = std::min (best.slowestBlockMs, times.slowestBlockMs);
    }

    return best;
}

/** How long the message thread stays busy while a host thread prepares:
    long against the time a preparation may wait for it, so that one that
    waits for the busy thread shows by a wide margin. */
constexpr int stallMs = 1000;
} // namespace

TEST (EQProcessorBusyMessageThread, TheReferenceRenderIsProcessedAudio)
{
    const auto& reference = referenceRender();
    ASSERT_EQ (reference.getNumSamples(), blockCount * blockSize);
    EXPECT_EQ (silentBlocks (reference), 0);
    EXPECT_TRUE (TestHelpers::allFinite (reference));

    // The equalisers change the signal: it is not the input passed through.
    EQProcessor bypassed;
    setGlobal (bypassed, "Bypass", 1.0f);
    const auto input = render (bypassed);
    EXPECT_FALSE (TestHelpers::sameBits (reference, input));
}

TEST (EQProcessorBusyMessageThread, OfflineRenderWhileTheMessageThreadIsBusyEqualsOneWhileItIsFree)
{
    // The message thread busy for a second (a long repaint, a dialog, a
    // project load) while a host thread prepares and renders an export.
    // Hosts switch to offline before preparing (the VST3 client's
    // setupProcessing), or around an export that follows a realtime
    // preparation without preparing again.
    struct Case
    {
        const char* name;
        bool offlineBeforePreparing;
    };

    for (const auto& c : { Case { "offline before prepareToPlay", true },
                           Case { "offline after a realtime prepareToPlay", false } })
    {
        SCOPED_TRACE (c.name);

        EQProcessor processor;
        juce::AudioBuffer<float> output;
        double prepareMs = -1.0;

        ASSERT_TRUE (runOnWorkerDuringStall (stallMs, [&]
        {
            processor.setNonRealtime (c.offlineBeforePreparing);

            const auto start = Clock::now();
            prepare (processor, 2, sampleRate, blockSize);
            prepareMs = millisecondsSince (start);

            processor.setNonRealtime (true);
            output = render (processor);
        }, 60000));

        std::cout << "[ figures  ] " << c.name << ": prepareToPlay " << prepareMs << " ms, "
                  << silentBlocks (output) << " of " << blockCount << " blocks silent\n";

        // Preparing itself waits for the busy message thread no longer than
        // in realtime. Catches a preparation that waits for the busy thread
        // (the rest of the stall, most of a second) or for the offline
        // bound.
        EXPECT_LT (prepareMs, EQProcessor::messageThreadWaitMs + allowanceMs (measureFreeTimes().prepareMs));
        EXPECT_EQ (silentBlocks (output), 0);
        EXPECT_TRUE (TestHelpers::sameBits (output, referenceRender()));
    }
}

TEST (EQProcessorBusyMessageThread, OfflineRenderWaitsForAMessageThreadWorkingLongerThanItWaitsForOneStandingStill)
{
    // The message thread works (a session load) for longer than an offline
    // block waits for one that stands still, while a host thread prepares
    // and renders an export: the first block waits for the preparation
    // however long the work takes, and no block comes out silent.
    constexpr int workMs = EQProcessor::offlinePreparationWaitMs + 1000;
    static_assert (workMs < EQProcessor::offlineWorkingWaitMs);

    EQProcessor processor;
    juce::AudioBuffer<float> output;
    std::vector<double> blockMs;

    ASSERT_TRUE (runOnWorkerDuringStall (workMs, [&]
    {
        processor.setNonRealtime (true);
        prepare (processor, 2, sampleRate, blockSize);
        output = render (processor, &blockMs);
    }, 120000, Busy::computing));

    std::cout << "[ figures  ] message thread working " << workMs << " ms: first offline block " << blockMs.front() << " ms, "
              << silentBlocks (output) << " of " << blockCount << " blocks silent\n";

    EXPECT_EQ (silentBlocks (output), 0);
    EXPECT_TRUE (TestHelpers::sameBits (output, referenceRender()));

    // Catches a first block that waits on after the preparation has been
    // carried out, up to the working bound (thirty seconds).
    EXPECT_LT (blockMs.front(), workMs + allowanceMs (measureFreeTimes().slowestBlockMs));
}

TEST (EQProcessorBusyMessageThread, OfflineRenderOnTheMessageThreadCarriesOutTheQueuedPreparation)
{
    // A host thread prepares while the message thread cannot dispatch (it
    // waits for that very thread); then the host renders offline on the
    // message thread itself, which must not wait for itself.
    EQProcessor processor;
    std::thread host ([&] { prepare (processor, 2, sampleRate, blockSize); });
    host.join();

    processor.setNonRealtime (true);
    const auto output = render (processor);

    EXPECT_EQ (silentBlocks (output), 0);
    EXPECT_TRUE (TestHelpers::sameBits (output, referenceRender()));
    drainMessageThread();
}

TEST (EQProcessorBusyMessageThread, OfflineBlockWaitsBoundedlyWhenTheHostBlocksItsMessageThread)
{
    // A host whose message thread waits for the render to end: the
    // preparation cannot be carried out until then, so an offline block may
    // not wait for it for ever. The first block waits the bound; the others
    // do not wait again for the same preparation.
    EQProcessor processor;
    juce::AudioBuffer<float> output;
    std::vector<double> blockMs;

    WaitingMessageThread messageThread;
    const auto blockedMs = messageThread.waitWhile ([&] (WaitingMessageThread& blocked)
    {
        processor.setNonRealtime (true);
        prepare (processor, 2, sampleRate, blockSize);
        output = render (processor, &blockMs);
        blocked.finish();
    });

    std::cout << "[ figures  ] blocked message thread: first offline block " << blockMs.front()
              << " ms, whole render " << blockedMs << " ms\n";

    // The whole render: the preparation's brief wait, the one bounded wait
    // of the first block, and the blocks' own work.
    const auto freeTimes = measureFreeTimes();
    ASSERT_EQ ((int) blockMs.size(), blockCount);
    EXPECT_GE (blockMs.front(), EQProcessor::offlinePreparationWaitMs - 5.0);

    // Catches a first block that takes the blocked thread for a working one
    // and waits up to the working bound (thirty seconds).
    EXPECT_LT (blockMs.front(), EQProcessor::offlinePreparationWaitMs + allowanceMs (freeTimes.slowestBlockMs));

    // Catches blocks that each wait again for the same preparation (five
    // seconds apiece).
    EXPECT_LT (blockedMs, EQProcessor::messageThreadWaitMs + EQProcessor::offlinePreparationWaitMs
                              + allowanceMs (freeTimes.prepareMs + freeTimes.renderMs));

    for (size_t b = 1; b < blockMs.size(); ++b)
        EXPECT_LT (blockMs[b], allowanceMs (freeTimes.slowestBlockMs)) << "block " << b;

    // Nothing could be prepared, so the blocks are silent, never unprocessed.
    EXPECT_EQ (silentBlocks (output), blockCount);

    // Once the message thread is back, the preparation is carried out and
    // an offline render is the reference again.
    drainMessageThread();
    juce::AudioBuffer<float> again;
    ASSERT_TRUE (runOnWorkerWhilePumping ([&] { again = render (processor); }, 60000));
    EXPECT_TRUE (TestHelpers::sameBits (again, referenceRender()));
}

TEST (EQProcessorBusyMessageThread, TheLastOfPreparationAndReleaseWins)
{
    // A host thread prepares and releases while the message thread is busy,
    // so both are still queued when it gets to them; whatever the host
    // called last is what the instance ends up with, and it ends up exactly
    // as with the same calls made while the message thread is free.
    struct Case
    {
        const char* name;
        bool releaseLast;
    };

    struct Afterwards
    {
        juce::AudioBuffer<float> realtime, offline;
        double offlineMs = 0.0;
    };

    const auto callThenRender = [] (const Case& c, bool busy, Afterwards& afterwards)
    {
        EQProcessor processor;

        // Released from a prepared state, where there is something to release.
        if (! c.releaseLast)
            ASSERT_TRUE (runOnWorkerWhilePumping ([&] { prepare (processor, 2, sampleRate, blockSize); }, 60000));

        const auto calls = [&]
        {
            if (c.releaseLast)
            {
                prepare (processor, 2, sampleRate, blockSize);
                processor.releaseResources();
            }
            else
            {
                processor.releaseResources();
                prepare (processor, 2, sampleRate, blockSize);
            }
        };

        ASSERT_TRUE (busy ? runOnWorkerDuringStall (300, calls, 60000) : runOnWorkerWhilePumping (calls, 60000));
        drainMessageThread();

        ASSERT_TRUE (runOnWorkerWhilePumping ([&]
        {
            afterwards.realtime = render (processor);

            processor.setNonRealtime (true);
            const auto start = Clock::now();
            afterwards.offline = render (processor);
            afterwards.offlineMs = millisecondsSince (start);
        }, 60000));
    };

    for (const auto& c : { Case { "prepare, then release", true },
                           Case { "release, then prepare", false } })
    {
        SCOPED_TRACE (c.name);

        Afterwards freeRun, busyRun;
        callThenRender (c, false, freeRun);
        callThenRender (c, true, busyRun);
        ASSERT_FALSE (HasFatalFailure());

        const auto rms = TestHelpers::rms (busyRun.realtime, 0, 0, busyRun.realtime.getNumSamples());
        std::cout << "[ figures  ] " << c.name << ": RMS afterwards " << rms
                  << ", largest difference free vs busy " << TestHelpers::largestDifference (freeRun.realtime, busyRun.realtime) << "\n";

        EXPECT_TRUE (TestHelpers::sameBits (busyRun.realtime, freeRun.realtime));
        EXPECT_TRUE (TestHelpers::sameBits (busyRun.offline, freeRun.offline));

        if (c.releaseLast)
        {
            EXPECT_EQ (silentBlocks (busyRun.realtime), blockCount) << "RMS " << rms;

            // Released, nothing is outstanding: offline blocks do not wait,
            // whether the calls were made while the message thread was busy
            // or free. Catches blocks that wait for a preparation a later
            // release undid (five seconds each).
            EXPECT_EQ (silentBlocks (busyRun.offline), blockCount);
            EXPECT_LT (busyRun.offlineMs, allowanceMs (freeRun.offlineMs));
        }
        else
        {
            EXPECT_EQ (silentBlocks (busyRun.realtime), 0);
        }
    }
}

TEST (EQProcessorBusyMessageThread, CallsAfterAPreparationComeAfterItHoweverLateTheMessageThreadCarriesItOut)
{
    // A host prepares and then goes straight on: it loads a state (the
    // framework's LV2 hosting makes a new instance for every preparation and
    // restores the state into it right after) or automates "gain". With a
    // free message thread the preparation is carried out before prepareToPlay
    // returns, so the output gain's first preparation ramps up from silence
    // and a later one snaps to the old gain before ramping to the new one.
    // With a busy message thread the preparation is carried out after those
    // calls; the render must not show it, in the first 10 ms or anywhere.
    struct Case
    {
        const char* name;
        bool preparedBefore;
        std::function<void (EQProcessor&)> afterPreparing;
    };

    const auto stateOfAnotherInstance = stateWith ({ { "Speaker", 1.0f }, { "Sub", 3.0f }, { "gain", -4.0f } });

    const Case cases[] = {
        { "first preparation, then a state load", false,
          [&] (EQProcessor& p) { p.setStateInformation (stateOfAnotherInstance.getData(), (int) stateOfAnotherInstance.getSize()); } },
        { "first preparation, then \"gain\" automated", false, [] (EQProcessor& p) { setGlobal (p, "gain", 6.0f); } },
        { "preparation at a new rate, then \"gain\" automated", true, [] (EQProcessor& p) { setGlobal (p, "gain", 6.0f); } },
    };

    const auto callThenRender = [] (const Case& c, bool busy)
    {
        EQProcessor processor;
        juce::AudioBuffer<float> output;

        if (c.preparedBefore)
            EXPECT_TRUE (runOnWorkerWhilePumping ([&]
            {
                prepare (processor, 2, 44100.0, blockSize);
                render (processor);
            }, 60000));

        const auto calls = [&]
        {
            processor.setNonRealtime (true);
            prepare (processor, 2, sampleRate, blockSize);
            c.afterPreparing (processor);
            output = render (processor);
        };

        EXPECT_TRUE (busy ? runOnWorkerDuringStall (300, calls, 60000, Busy::computing) : runOnWorkerWhilePumping (calls, 60000));
        drainMessageThread();
        return output;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        const auto freeRender = callThenRender (c, false);
        const auto busyRender = callThenRender (c, true);

        std::cout << "[ figures  ] " << c.name << ": largest difference free vs busy "
                  << TestHelpers::largestDifference (freeRender, busyRender) << "\n";

        EXPECT_EQ (silentBlocks (busyRender), 0);
        EXPECT_TRUE (TestHelpers::sameBits (busyRender, freeRender));

        // The first preparation fades in from silence, from the first frame.
        if (! c.preparedBefore)
            EXPECT_EQ (freeRender.getSample (0, 0), 0.0f);
    }
}
