// Offline renders after a host's preparations and releases: the same calls
// give the same audio, sample for sample, whether the message thread was free
// while they arrived or busy with something else.

#include "EQProcessorTestSupport.h"
#include "HostThreadSupport.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

using namespace EQProcessorTestSupport;
using namespace HostThreadSupport;
using Orvane::EQProcessor;

namespace
{
constexpr int busyMs = 400;
constexpr double toneHz = 100.0;
constexpr float toneAmplitude = 0.5f;

/** One thing a host does: a call, a run of blocks, or (busyFromHere) the
    point from which the message thread is busy while the rest arrives. */
struct Step
{
    enum class Kind { prepare, release, realtimeBlocks, offlineBlocks, busyFromHere };

    Kind kind;
    double sampleRate = 0.0;
    int blockSize = 0;
    int channels = 2;
    int blocks = 0;
};

Step prepareAt (double sampleRate, int blockSize, int channels = 2) { return { Step::Kind::prepare, sampleRate, blockSize, channels, 0 }; }
Step release() { return { Step::Kind::release }; }
Step realtime (int blocks) { return { Step::Kind::realtimeBlocks, 0.0, 0, 2, blocks }; }
Step offline (int blocks) { return { Step::Kind::offlineBlocks, 0.0, 0, 2, blocks }; }
Step busyFromHere() { return { Step::Kind::busyFromHere }; }

/** Lets the message thread get through everything queued for it so far;
    from a host thread while the message loop runs. A free message thread
    has carried out each call before the host makes the next. Gives up
    after a minute, as the loop around the host thread does. */
void letTheMessageThreadCatchUp()
{
    const auto delivered = postFlag();

    for (const auto start = Clock::now(); ! *delivered && millisecondsSince (start) < 60000.0;)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

/** An instance driven through a list of steps on host threads, with the
    blocks it gave back end to end (stereo; a mono block fills the left). */
class Host
{
public:
    /** Runs the steps with the message thread free; returns whether they
        ended in time. */
    bool runFree (const std::vector<Step>& steps)
    {
        return runOnWorkerWhilePumping ([&] { run (steps.begin(), steps.end(), true); }, 60000);
    }

    /** Runs the steps before busyFromHere with the message thread free, the
        rest while it is busy, with the busy work queued before them; returns
        whether they ended in time. */
    bool runBusy (const std::vector<Step>& steps)
    {
        const auto busy = std::find_if (steps.begin(), steps.end(), [] (const Step& s) { return s.kind == Step::Kind::busyFromHere; });

        return runOnWorkerWhilePumping ([&] { run (steps.begin(), busy, true); }, 60000)
            && runOnWorkerDuringStall (busyMs, [&] { run (busy, steps.end(), false); }, 60000);
    }

    juce::AudioBuffer<float> output() const
    {
        juce::AudioBuffer<float> buffer (2, (int) left.size());
        std::copy (left.begin(), left.end(), buffer.getWritePointer (0));
        std::copy (right.begin(), right.end(), buffer.getWritePointer (1));
        return buffer;
    }

    /** How long the first offline block after busyFromHere took. */
    double firstBusyOfflineBlockMs = 0.0;

private:
    void run (std::vector<Step>::const_iterator begin, std::vector<Step>::const_iterator end, bool free)
    {
        bool firstOfflineBlock = ! free;

        for (auto step = begin; step != end; ++step)
        {
            switch (step->kind)
            {
                case Step::Kind::prepare:
                    sampleRate = step->sampleRate;
                    blockSize = step->blockSize;
                    channels = step->channels;
                    prepare (processor, channels, sampleRate, blockSize);
                    break;

                case Step::Kind::release:
                    processor.releaseResources();
                    break;

                case Step::Kind::realtimeBlocks:
                case Step::Kind::offlineBlocks:
                    processor.setNonRealtime (step->kind == Step::Kind::offlineBlocks);

                    for (int b = 0; b < step->blocks; ++b)
                    {
                        const auto start = Clock::now();
                        processBlock();

                        if (std::exchange (firstOfflineBlock, false) && step->kind == Step::Kind::offlineBlocks)
                            firstBusyOfflineBlockMs = millisecondsSince (start);
                    }

                    break;

                case Step::Kind::busyFromHere:
                    break;
            }

            if (free && (step->kind == Step::Kind::prepare || step->kind == Step::Kind::release))
                letTheMessageThreadCatchUp();
        }
    }

    /** One block of a continuous sine at the prepared rate. */
    void processBlock()
    {
        juce::AudioBuffer<float> block (channels, blockSize);
        juce::MidiBuffer midi;

        for (int i = 0; i < blockSize; ++i, ++position)
        {
            const auto value = toneAmplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * toneHz * (double) position / sampleRate);

            for (int ch = 0; ch < channels; ++ch)
                block.setSample (ch, i, value);
        }

        processor.processBlock (block, midi);

        for (int i = 0; i < blockSize; ++i)
        {
            left.push_back (block.getSample (0, i));
            right.push_back (channels > 1 ? block.getSample (1, i) : 0.0f);
        }
    }

    EQProcessor processor;
    double sampleRate = 48000.0;
    int blockSize = 256, channels = 2;
    long long position = 0;
    std::vector<float> left, right;
};

} // namespace

TEST (EQProcessorOfflineRender, TheSameCallsRenderTheSameWhetherTheMessageThreadWasFreeOrBusy)
{
    // Each release resets the nodes' filter and ramp state, and each
    // preparation decides whether the output gain's first ramp from silence
    // runs; carried out late, none of them may be skipped.
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };

    const Case cases[] = {
        { "playback, then release and the same preparation for an export",
          { prepareAt (48000.0, 256), realtime (4), busyFromHere(), release(), prepareAt (48000.0, 256), offline (8) } },
        { "prepare, release, prepare",
          { prepareAt (48000.0, 256), busyFromHere(), release(), prepareAt (48000.0, 256), offline (8) } },
        { "48 kHz, 44.1 kHz, 48 kHz",
          { prepareAt (48000.0, 256), busyFromHere(), prepareAt (44100.0, 256), prepareAt (48000.0, 256), offline (8) } },
        { "prepared again at 44.1 kHz / 512 mid-render",
          { prepareAt (48000.0, 256), offline (4), busyFromHere(), prepareAt (44100.0, 512), offline (8) } },
        { "mono, then stereo again, at the same rate",
          { prepareAt (48000.0, 256), busyFromHere(), prepareAt (48000.0, 256, 1), prepareAt (48000.0, 256), offline (8) } },
        { "two releases and two equal preparations",
          { prepareAt (48000.0, 256), realtime (4), busyFromHere(), release(), release(), prepareAt (48000.0, 256), prepareAt (48000.0, 256), offline (8) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        Host whileFree, whileBusy;
        ASSERT_TRUE (whileFree.runFree (c.steps));
        ASSERT_TRUE (whileBusy.runBusy (c.steps));

        const auto freeOutput = whileFree.output(), busyOutput = whileBusy.output();

        std::cout << "[ figures  ] " << c.name << ": largest difference free vs busy " << TestHelpers::largestDifference (freeOutput, busyOutput)
                  << ", first offline block while busy " << whileBusy.firstBusyOfflineBlockMs << " ms\n";

        // The export ends in processed audio, not in silence.
        ASSERT_GE (freeOutput.getNumSamples(), 256);
        EXPECT_GT (freeOutput.getMagnitude (freeOutput.getNumSamples() - 256, 256), 0.0f);
        EXPECT_TRUE (TestHelpers::allFinite (freeOutput));
        EXPECT_TRUE (TestHelpers::sameBits (freeOutput, busyOutput));

        // The messages left for the message thread run before the instances go.
        TestHelpers::pumpMessages (50);
    }
}
