// Orvane::ParameterListener: changes from any thread become one coalesced
// callback on the message thread, and a deleted listener never calls back.

#include "editor/ParameterListener.h"
#include "InertProcessor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** Just enough of a processor to own a parameter, as the plug-in's does. */
class ParameterOwner final : public InertProcessor
{
public:
    // The range runs from -12 to 12 dB and is linear, so a normalised 1.0 reads back as 12.0 and
    // 0.75 reads back as -12 + 0.75 * 24 = 6.0.
    ParameterOwner()
    {
        auto p = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain", -12.0f, 12.0f, 0.0f);
        // The raw pointer is kept before ownership passes to addParameter, so gain stays usable
        // for as long as the owner lives.
        gain = p.get();
        addParameter (p.release());
    }

    const juce::String getName() const override { return "owner"; }

    juce::AudioParameterFloat* gain = nullptr;
};

/** Runs the message loop until everything posted before this call has been
    delivered (the queue is first in, first out). */
void drainMessageQueue()
{
    std::atomic<bool> reached { false };
    // The marker goes in behind everything already posted, so its flag is set only after all of
    // those messages have run.
    juce::MessageManager::callAsync ([&reached] { reached = true; });
    // A fatal assertion here ends only this helper, not the calling test, so the test's own checks
    // still run after a timeout.
    ASSERT_TRUE (TestHelpers::waitFor ([&reached] { return reached.load(); }));
}

void changeOnAnotherThread (juce::AudioProcessorParameter& parameter, int times)
{
    // The writes go i / times for i = 1 to times. For example, times = 10 gives 0.1, 0.2 and so on
    // up to 1.0, so the last value is always the maximum, 12 dB.
    std::thread writer ([&parameter, times]
    {
        for (int i = 1; i <= times; ++i)
            parameter.setValueNotifyingHost ((float) i / (float) times);
    });
    // Joining means every write, and every notification it queued, has happened before the caller
    // checks anything.
    writer.join();
}

class ParameterListenerTest : public ::testing::Test
{
protected:
    // Messages left over from earlier tests are delivered here so they are not counted in this
    // one.
    void SetUp() override { drainMessageQueue(); }

    ParameterOwner owner;
    std::atomic<int> calls { 0 };
    // Starts true and is only ever cleared, so a single call from the wrong thread makes it fail
    // for good.
    std::atomic<bool> calledOnMessageThread { true };
    float valueSeen = -1.0f;

    std::function<void()> countingCallback()
    {
        return [this]
        {
            if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
                calledOnMessageThread = false;
            // Reads the parameter when the callback runs, not when the change happened, so a
            // coalesced call should show the last value written.
            valueSeen = owner.gain->get();
            ++calls;
        };
    }
};
} // namespace

TEST_F (ParameterListenerTest, TenRapidChangesFromAnotherThreadGiveOneCallbackThatReadsTheLatestValue)
{
    Orvane::ParameterListener listener (owner.gain, countingCallback());

    changeOnAnotherThread (*owner.gain, 10);
    // Checked before any wait, so a call made inline on the writer thread would already show up
    // here.
    EXPECT_EQ (calls, 0) << "the callback runs on the message thread only";

    ASSERT_TRUE (TestHelpers::waitFor ([this] { return calls >= 1; }));
    // Draining after the first call lets any second, late call arrive, so the count of 1 below
    // proves the ten writes were coalesced.
    drainMessageQueue();

    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (calledOnMessageThread);
    // The last write was 10 / 10 = 1.0 normalised, which maps to 12 dB.
    EXPECT_FLOAT_EQ (valueSeen, 12.0f) << "the callback reads the parameter's current value";
}

TEST_F (ParameterListenerTest, AChangeAfterADeliveryCallsBackAgain)
{
    Orvane::ParameterListener listener (owner.gain, countingCallback());

    for (int round = 1; round <= 3; ++round)
    {
        changeOnAnotherThread (*owner.gain, 4);
        // Each round must add exactly one call. This shows that a delivery re-arms the listener
        // rather than silencing it, so after round r the count is r.
        ASSERT_TRUE (TestHelpers::waitFor ([this, round] { return calls >= round; }));
        drainMessageQueue();
        EXPECT_EQ (calls, round);
    }
}

TEST_F (ParameterListenerTest, ChangesOnTheMessageThreadAreDeliveredLaterNotInline)
{
    Orvane::ParameterListener listener (owner.gain, countingCallback());

    owner.gain->setValueNotifyingHost (0.25f);
    owner.gain->setValueNotifyingHost (0.75f);
    // Nothing runs yet even though the writes come from the test's own thread; delivery waits for
    // the queue.
    EXPECT_EQ (calls, 0);

    drainMessageQueue();
    EXPECT_EQ (calls, 1);
    EXPECT_FLOAT_EQ (valueSeen, owner.gain->get());
}

TEST_F (ParameterListenerTest, GesturesAloneCallNothing)
{
    Orvane::ParameterListener listener (owner.gain, countingCallback());

    owner.gain->beginChangeGesture();
    // A begin and end with no value change in between must not count as a change.
    owner.gain->endChangeGesture();
    drainMessageQueue();

    EXPECT_EQ (calls, 0);
}

TEST_F (ParameterListenerTest, APendingUpdateOfADeletedListenerNeverRuns)
{
    auto listener = std::make_unique<Orvane::ParameterListener> (owner.gain, countingCallback());

    changeOnAnotherThread (*owner.gain, 10);
    // Deleted while its update is still pending: the drain below would run that update if the
    // listener did not cancel it.
    listener.reset();
    drainMessageQueue();

    EXPECT_EQ (calls, 0);

    // It has also stopped listening: later changes reach nothing.
    changeOnAnotherThread (*owner.gain, 3);
    drainMessageQueue();
    EXPECT_EQ (calls, 0);
}

TEST_F (ParameterListenerTest, AnOwnersTriggerRunsTheCallbackOnce)
{
    Orvane::ParameterListener listener (owner.gain, countingCallback());

    listener.triggerAsyncUpdate();
    // Two triggers before a drain fold into one pending update.
    listener.triggerAsyncUpdate();
    drainMessageQueue();

    EXPECT_EQ (calls, 1);
}

TEST_F (ParameterListenerTest, WithoutAParameterItFiresOnlyWhenTriggered)
{
    // With no parameter the listener subscribes to nothing, and it is driven only by explicit
    // triggers.
    Orvane::ParameterListener listener (nullptr, countingCallback());

    changeOnAnotherThread (*owner.gain, 5);
    drainMessageQueue();
    EXPECT_EQ (calls, 0);

    listener.triggerAsyncUpdate();
    ASSERT_TRUE (TestHelpers::waitFor ([this] { return calls == 1; }));
    drainMessageQueue();
    EXPECT_EQ (calls, 1);
}

TEST_F (ParameterListenerTest, WritersRacingTheMessageThreadEndWithTheFinalValueSeen)
{
    Orvane::ParameterListener listener (owner.gain, countingCallback());

    std::atomic<bool> writersDone { false };
    // The two writers cycle through different value sets (steps of 0.01 and of 0.02) at the same
    // time, so notifications from both threads interleave.
    std::thread first ([this] { for (int i = 0; i < 2000; ++i) owner.gain->setValueNotifyingHost ((float) (i % 100) / 100.0f); });
    std::thread second ([this, &writersDone]
    {
        for (int i = 0; i < 2000; ++i)
            owner.gain->setValueNotifyingHost ((float) (i % 50) / 50.0f);
        writersDone = true;
    });

    // Deliver while the writers are still going.
    ASSERT_TRUE (TestHelpers::waitFor ([&writersDone] { return writersDone.load(); }, 20000));
    first.join();
    second.join();

    // Written after both writers have joined, so it is the last value, and the callback must
    // finally read 12 dB.
    owner.gain->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (TestHelpers::waitFor ([this] { return valueSeen == 12.0f; }));
    drainMessageQueue();

    EXPECT_GE (calls, 1);
    // There were 4001 writes in all. Fewer calls than writes shows that at least some of them were
    // merged.
    EXPECT_LT (calls, 4001) << "changes are coalesced";
    EXPECT_TRUE (calledOnMessageThread);
}
