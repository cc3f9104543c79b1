// The main processor as hosts on Linux drive it: built, prepared, fed and
// destroyed on threads of their own while the plug-in's message thread keeps
// running, and prepared from inside an audio callback.

#include "EQProcessorTestSupport.h"
#include "HostThreadSupport.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

using namespace EQProcessorTestSupport;
using namespace HostThreadSupport;
using Orvane::EQProcessor;

namespace
{
/** A state document with settings away from the defaults, made by an
    instance of its own. */
juce::MemoryBlock makeState()
{
    return stateWith ({ { "Speaker", 2.0f }, { "Timbre", 1.0f }, { "Sub", 3.0f }, { "gain", -2.5f } });
}

/** Level change of channel 0 over a block, in dB. */
double gainDb (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
{
    const auto n = input.getNumSamples();
    return 20.0 * std::log10 (TestHelpers::rms (output, 0, 0, n) / TestHelpers::rms (input, 0, 0, n));
}
} // namespace

TEST (EQProcessorHostThreads, WholeLifecyclesOnAWorkerWhileTheMessageLoopRuns)
{
    // As the LV2 client does: every instance is made, prepared, fed, given a
    // state and destroyed on the host's thread, while the message thread
    // runs the instance's timers and asynchronous updates.
    const auto state = makeState();
    constexpr int lifecycles = 1000;
    int completed = 0, finite = 0;

    const auto ended = runOnWorkerWhilePumping ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        for (int i = 0; i < lifecycles; ++i)
        {
            auto processor = std::make_unique<EQProcessor>();
            prepare (*processor, 2, 48000.0, 256);

            for (int block = 0; block < 2; ++block)
            {
                TestHelpers::fillSine (buffer, 1000.0, 48000.0);
                processor->processBlock (buffer, midi);
            }

            processor->setStateInformation (state.getData(), (int) state.getSize());
            TestHelpers::fillSine (buffer, 1000.0, 48000.0);
            processor->processBlock (buffer, midi);

            finite += TestHelpers::allFinite (buffer) ? 1 : 0;
            processor.reset();
            ++completed;
        }
    }, 280000);

    EXPECT_TRUE (ended);
    EXPECT_EQ (completed, lifecycles);
    EXPECT_EQ (finite, lifecycles);
}

TEST (EQProcessorHostThreads, PrepareOffTheMessageThreadWaitsBrieflyAtMostThenProcesses)
{
    // Three situations of the message thread while a host thread prepares:
    // free, busy for a second, and waiting for the callback lock that the
    // preparing thread holds (a host preparing from inside its callback).
    enum class MessageThread { free, busy, waitingForCallbackLock };

    struct Case
    {
        const char* name;
        MessageThread messageThread;
    };

    const Case cases[] = {
        { "message thread free", MessageThread::free },
        { "message thread busy for 1 s", MessageThread::busy },
        { "message thread waiting for the callback lock", MessageThread::waitingForCallbackLock },
    };

    // Output gain only: the processed level is exactly the gain law's.
    const double expectedDb = -6.0;

    struct Outcome
    {
        bool ended = false, processedInTime = false;
        double prepareMs = -1.0, firstBlockDb = 0.0, lastDb = 0.0;
    };

    const auto runCase = [&] (const Case& c)
    {
        Outcome outcome;
        EQProcessor processor;
        setGlobal (processor, "PresetEQBypass", 1.0f);
        setGlobal (processor, "CustomEQBypass", 1.0f);
        setGlobal (processor, "gain", (float) expectedDb);
        setChannelCount (processor, 2);
        processor.setRateAndBufferSizeDetails (48000.0, 480);

        auto& prepareMs = outcome.prepareMs;
        auto& firstBlockDb = outcome.firstBlockDb;
        auto& lastDb = outcome.lastDb;
        auto& processedInTime = outcome.processedInTime;

        outcome.ended = runOnWorkerWhilePumping ([&]
        {
            std::atomic<bool> messageThreadOccupied { false };
            juce::AudioBuffer<float> input (2, 480), buffer (2, 480);
            juce::MidiBuffer midi;
            TestHelpers::fillSine (input, 1000.0, 48000.0);

            auto processOnce = [&]
            {
                buffer.makeCopyOf (input);
                processor.processBlock (buffer, midi);
                return gainDb (input, buffer);
            };

            if (c.messageThread == MessageThread::busy)
            {
                juce::MessageManager::callAsync ([&]
                {
                    messageThreadOccupied = true;
                    std::this_thread::sleep_for (std::chrono::seconds (1));
                });

                while (! messageThreadOccupied)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));

                const auto start = Clock::now();
                processor.prepareToPlay (48000.0, 480);
                prepareMs = millisecondsSince (start);
                firstBlockDb = processOnce();
            }
            else if (c.messageThread == MessageThread::waitingForCallbackLock)
            {
                const juce::ScopedLock callbackLock (processor.getCallbackLock());

                juce::MessageManager::callAsync ([&]
                {
                    messageThreadOccupied = true;
                    const juce::ScopedLock wait (processor.getCallbackLock());
                });

                while (! messageThreadOccupied)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));

                // Time for the message thread to reach the lock and block on it.
                std::this_thread::sleep_for (std::chrono::milliseconds (50));

                const auto start = Clock::now();
                processor.prepareToPlay (48000.0, 480);
                prepareMs = millisecondsSince (start);
                firstBlockDb = processOnce();
            }
            else
            {
                const auto start = Clock::now();
                processor.prepareToPlay (48000.0, 480);
                prepareMs = millisecondsSince (start);
                firstBlockDb = processOnce();
            }

            // Once the message thread is free again the chain runs.
            const auto deadline = Clock::now() + std::chrono::seconds (10);

            while (Clock::now() < deadline)
            {
                lastDb = processOnce();

                if (std::abs (lastDb - expectedDb) < 0.05)
                {
                    processedInTime = true;
                    break;
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        }, 20000);

        return outcome;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // A free message thread takes the work up within the brief wait, but
        // a loaded machine may keep it from running for that long now and
        // then; a preparation that does not wait for it at all leaves the
        // first block silent in every try.
        auto outcome = runCase (c);

        for (int tries = 1; c.messageThread == MessageThread::free && tries < 3
                            && ! (std::abs (outcome.firstBlockDb - expectedDb) < 0.05); ++tries)
            outcome = runCase (c);

        ASSERT_TRUE (outcome.ended);
        EXPECT_TRUE (outcome.processedInTime) << "last block changed the level by " << outcome.lastDb << " dB";
        EXPECT_NEAR (outcome.lastDb, expectedDb, 0.05);

        switch (c.messageThread)
        {
            case MessageThread::free:
                // The work was done before prepareToPlay returned.
                EXPECT_NEAR (outcome.firstBlockDb, expectedDb, 0.05);
                break;

            case MessageThread::busy:
                // Catches a preparation that waits for the busy message
                // thread, which costs the rest of its second.
                EXPECT_LT (outcome.prepareMs, 500.0);
                break;

            case MessageThread::waitingForCallbackLock:
                // It returned without the message thread having done anything,
                // so it cannot have waited for it: the block is silent.
                // Catches a preparation that waits for the message thread
                // blocked on its own lock, until that wait gives up.
                EXPECT_LT (outcome.prepareMs, 500.0);
                EXPECT_TRUE (std::isinf (outcome.firstBlockDb) && outcome.firstBlockDb < 0.0) << outcome.firstBlockDb;
                break;
        }
    }
}

TEST (EQProcessorHostThreads, InstanceDestroyedWithItsPreparationStillQueued)
{
    // A preparation handed to a busy message thread may still be queued when
    // the host destroys the instance; it must then do nothing.
    const auto ended = runOnWorkerDuringStall (300, [&]
    {
        for (int i = 0; i < 3; ++i)
        {
            auto processor = std::make_unique<EQProcessor>();
            processor->prepareToPlay (48000.0, 256);
            processor.reset();
        }
    }, 20000);

    EXPECT_TRUE (ended);
    // The queued preparations run now, against instances that are gone.
    TestHelpers::pumpMessages (100);
}

TEST (EQProcessorHostThreads, Lv2InstanceLeavesBypassToItsOwnParameter)
{
    // The framework's LV2 client writes its "enabled" port into whatever
    // getBypassParameter returns on every block; an LV2 instance gives it
    // none, so "Bypass" is switched only by the host's automation and the
    // editor, and still returns the block bit for bit.
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        bool hostBypassIsGlobalBypass;
    };

    for (const auto& c : { Case { juce::AudioProcessor::wrapperType_LV2, false },
                           Case { juce::AudioProcessor::wrapperType_VST3, true },
                           Case { juce::AudioProcessor::wrapperType_Undefined, true } })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (c.wrapper));

        juce::AudioProcessor::setTypeOfNextNewPlugin (c.wrapper);
        auto processor = std::make_unique<EQProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        auto* bypass = processor->apvts.getParameter ("Bypass");
        ASSERT_NE (bypass, nullptr);
        EXPECT_EQ (processor->getBypassParameter(), c.hostBypassIsGlobalBypass ? bypass : nullptr);
        EXPECT_TRUE (processor->getParameters().contains (bypass));

        prepare (*processor, 2, 48000.0, 512);
        setGlobal (*processor, "gain", -6.0f);
        bypass->setValueNotifyingHost (1.0f);

        juce::AudioBuffer<float> input (2, 512), buffer (2, 512);
        juce::MidiBuffer midi;
        TestHelpers::fillSine (input, 1000.0, 48000.0);

        for (int block = 0; block < 4; ++block)
        {
            buffer.makeCopyOf (input);
            processor->processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), input.getReadPointer (ch), sizeof (float) * 512), 0);
        }

        EXPECT_EQ (bypass->getValue(), 1.0f);
    }
}
