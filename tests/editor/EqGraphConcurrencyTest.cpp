// The EQ graph while other threads change the parameters it listens to:
// the callbacks only flag and schedule, the message thread redraws, and the
// last change is never lost. Meant to run under ThreadSanitizer too.

#include "EqGraphTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace EqGraphTestSupport;

namespace
{
// Automation arrives about once per audio block in a host; unpaced writers
// would only flood the message queue that the processor's own forwarding
// uses, and the test would spend its time draining it.
void pace()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (1));
}
} // namespace

TEST (EqGraphConcurrency, ChangesFromOtherThreadsWhileTheMessageThreadUpdates)
{
    settle();
    auto processor = makeProcessor();
    Orvane::EqGraphComponent graph (*processor);
    graph.setBounds (0, 0, designWidth, designHeight);

    auto& custom = customNode (*processor);
    auto& preset = presetNode (*processor);
    // The writers stop by their own clock: the message thread may be inside
    // one long dispatch while changes keep arriving, so it cannot be the one
    // to tell them to stop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (1500);
    const auto writing = [deadline] { return std::chrono::steady_clock::now() < deadline; };
    std::atomic<int> rounds { 0 };

    std::thread bandWriter ([&]
    {
        for (int i = 0; writing(); ++i)
        {
            setNodeValue (custom, bandId ("gain", i % 5 + 1), (float) (i % 13) - 6.0f);
            setNodeValue (custom, bandId ("freq", i % 5 + 1), 100.0f + (float) (i % 50) * 50.0f);
            setNodeValue (preset, bandId ("gain", i % 24 + 1), (float) (i % 7) - 3.0f);
            ++rounds;
            pace();
        }
    });

    std::thread globalWriter ([&]
    {
        for (int i = 0; writing(); ++i)
        {
            EQProcessorTestSupport::setGlobal (*processor, "Treble", (float) (i % 5) - 2.0f);
            EQProcessorTestSupport::setGlobal (*processor, "CustomEQBypass", (float) (i % 2));
            EQProcessorTestSupport::setGlobal (*processor, "Bypass", (float) ((i / 2) % 2));
            pace();
        }
    });

    // The message thread keeps running updates (and paints) meanwhile.
    juce::Image image (juce::Image::ARGB, designWidth, designHeight, true);

    while (writing())
    {
        TestHelpers::pumpMessages (5);
        juce::Graphics g (image);
        graph.paintEntireComponent (g, true);
    }

    bandWriter.join();
    globalWriter.join();
    EXPECT_GT (rounds.load(), 10);

    // Known final values: the graph's next update shows them.
    EQProcessorTestSupport::setGlobal (*processor, "CustomEQBypass", 0.0f);
    EQProcessorTestSupport::setGlobal (*processor, "Bypass", 1.0f);
    setNodeValue (custom, "freq_03", 1000.0f);
    setNodeValue (custom, "gain_03", 5.0f);
    settle();

    for (double hz : { 100.0, 1000.0, 5000.0 })
    {
        const double heard = installedResponseDb (preset, hz, 48000.0) + installedResponseDb (custom, hz, 48000.0);
        EXPECT_NEAR (graph.getTotalGainDbAt ((float) hz), heard, 1.0e-3) << hz;
        EXPECT_NEAR (graph.getTotalGainDbAt ((float) hz),
                     nodeResponseDb (preset, hz, 48000.0) + nodeResponseDb (custom, hz, 48000.0),
                     singlePrecisionToleranceDb (hz, 48000.0)) << hz;
    }

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE (graph.getHandle (i)->isEnabled()) << i;
        EXPECT_TRUE (graph.getHandle (i)->masterBypassed) << i;
    }
}
