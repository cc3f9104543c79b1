// The EQ graph under dense host automation: changes that arrive from another
// thread once per audio block are drawn at most once per display frame, the
// graph stays live while they flow, and the last change is always drawn.

#include "EqGraphTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>
#include <vector>

using namespace EqGraphTestSupport;

namespace
{
/** Records when each update runs. */
class TimedGraph final : public Orvane::EqGraphComponent
{
public:
    using EqGraphComponent::EqGraphComponent;

    void handleAsyncUpdate() override
    {
        updateTimesMs.push_back (juce::Time::getMillisecondCounterHiRes());
        EqGraphComponent::handleAsyncUpdate();
    }

    std::vector<double> updateTimesMs;
};

/** The "Sub" gain the automation writer sets at step i, in dB. */
float subGainAt (int step)
{
    return (float) (step % 13) - 6.0f;
}

/** The "Sub" gain the automation writer sets last, in dB. The steps go round
    the whole decibels, so a curve or a dot drawn some steps before the end
    can show the same level as the last step; no step sets this one. */
constexpr float lastSubGainDb = 0.5f;

/** Sets "Sub" from a thread of its own every millisecond, as a host that
    delivers automation with every block of 48 frames at 48 kHz, until the
    deadline, and then once more to lastSubGainDb; finalGain returns that. */
class AutomationWriter
{
public:
    AutomationWriter (Orvane::EQProcessor& processor, std::chrono::milliseconds duration)
        : deadline (std::chrono::steady_clock::now() + duration),
          thread ([this, &processor]
          {
              int step = 0;

              for (; std::chrono::steady_clock::now() < deadline; ++step)
              {
                  EQProcessorTestSupport::setGlobal (processor, "Sub", subGainAt (step));
                  std::this_thread::sleep_for (std::chrono::milliseconds (1));
              }

              EQProcessorTestSupport::setGlobal (processor, "Sub", lastSubGainDb);
              steps = step;
              done = true;
          })
    {
    }

    ~AutomationWriter() { join(); }

    void join()
    {
        if (thread.joinable())
            thread.join();
    }

    bool isDone() const { return done.load(); }
    int numSteps() const { return steps.load(); }
    float finalGain() const { return lastSubGainDb; }

private:
    const std::chrono::steady_clock::time_point deadline;
    std::atomic<int> steps { 0 };
    std::atomic<bool> done { false };
    std::thread thread;
};

/** The y of every point of the graph's last total curve, in point order. */
std::vector<float> totalCurveYs (const Orvane::EqGraphComponent& graph)
{
    std::vector<float> ys;

    if (graph.getCurvePaths().empty())
        return ys;

    for (juce::Path::Iterator it (graph.getCurvePaths().back()); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            ys.push_back (it.y1);

    return ys;
}
} // namespace

// Each update costs milliseconds of the message thread; back to back they
// would keep it from ever reaching window-system input.
TEST (EqGraphPacing, AutomationEveryMillisecondUpdatesAtMostOncePerDisplayFrame)
{
    settle();
    auto processor = makeProcessor();
    TimedGraph graph (*processor);
    graph.setBounds (0, 0, designWidth, designHeight);
    settle();
    graph.updateTimesMs.clear();

    const auto started = juce::Time::getMillisecondCounterHiRes();
    AutomationWriter writer (*processor, std::chrono::milliseconds (2000));

    while (! writer.isDone())
        TestHelpers::pumpMessages (5);

    const auto stopped = juce::Time::getMillisecondCounterHiRes();
    writer.join();
    ASSERT_GT (writer.numSteps(), 1000); // the changes really came every millisecond or so

    const auto& times = graph.updateTimesMs;
    const auto displayRate = Orvane::EqGraphComponent::framesPerSecond;
    ASSERT_EQ (displayRate, 60);

    // No second of the run holds more than the display rate plus one.
    size_t mostInOneSecond = 0;

    for (size_t first = 0, last = 0; first < times.size(); ++first)
    {
        while (last < times.size() && times[last] - times[first] < 1000.0)
            ++last;

        mostInOneSecond = std::max (mostInOneSecond, last - first);
    }

    std::cout << writer.numSteps() << " changes in " << (stopped - started) << " ms: " << times.size()
              << " updates, at most " << mostInOneSecond << " in one second" << std::endl;
    EXPECT_LE (mostInOneSecond, (size_t) displayRate + 1);

    EXPECT_LE ((double) times.size(), (stopped - started) / 1000.0 * displayRate + 1.0);

    // Paced, not starved: the graph kept following the automation.
    EXPECT_GE (times.size(), 20u);
}

TEST (EqGraphPacing, TheLastChangeIsAlwaysDrawn)
{
    settle();
    auto processor = makeProcessor();
    TimedGraph graph (*processor);
    graph.setBounds (0, 0, designWidth, designHeight);
    settle();

    // Bursts that end at every phase of the display frame.
    for (int burst = 0; burst < 6; ++burst)
    {
        SCOPED_TRACE (burst);
        AutomationWriter writer (*processor, std::chrono::milliseconds (40 + 7 * burst));

        while (! writer.isDone())
            TestHelpers::pumpMessages (1);

        writer.join();
        const auto expectedDb = writer.finalGain();
        ASSERT_EQ (EQProcessorTestSupport::global (*processor, "Sub"), expectedDb);

        const PlotGeometry geo { designWidth, designHeight };
        const auto heardAt = [&] (double hz)
        {
            return installedResponseDb (presetNode (*processor), hz, 48000.0) + installedResponseDb (customNode (*processor), hz, 48000.0);
        };

        const auto curveFrequency = [] (size_t point) { return std::pow (10.0, std::log10 (20.0) + (double) point * 3.0 / 999.0); };
        constexpr size_t checkedPointStep = 37;

        const auto dotShowsLastChange = [&] { return std::abs (dotCentreInGraph (graph, 0).y - geo.levelToY (heardAt (28.0))) < 0.01; };
        const auto curveShowsLastChange = [&]
        {
            const auto ys = totalCurveYs (graph);

            if (ys.size() != 1000u)
                return false;

            for (size_t i = 0; i < ys.size(); i += checkedPointStep)
                if (std::abs (ys[i] - geo.levelToY (heardAt (curveFrequency (i)))) >= 0.01)
                    return false;

            return true;
        };

        // No further change comes: the frame timer alone must bring the last
        // one to the screen, normally within a frame or two. Dot and curve
        // are drawn by the same paced update, but a change that arrives
        // while an update runs may reach the curve and not yet the dot, so
        // the wait is for both. It is generous: a graph that never draws
        // the last change waits in vain, however long.
        EXPECT_TRUE (TestHelpers::waitFor ([&] { return dotShowsLastChange() && curveShowsLastChange(); }, 5000));

        EXPECT_NEAR (dotCentreInGraph (graph, 0).y, geo.levelToY (heardAt (28.0)), 0.01);

        const auto ys = totalCurveYs (graph);
        ASSERT_EQ (ys.size(), 1000u);

        for (size_t i = 0; i < ys.size(); i += checkedPointStep)
            ASSERT_NEAR (ys[i], geo.levelToY (heardAt (curveFrequency (i))), 0.01) << i;
    }
}
