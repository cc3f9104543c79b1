// The editor on a real X display while a host automates "Sub" every
// millisecond: pointer moves made through a second connection to the display
// keep reaching the editor, and the graph ends showing the last value.

#include "EqGraphTestSupport.h"
#include "OnScreen.h"

#include "editor/FinalPluginEditor.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

using namespace EqGraphTestSupport;

namespace
{
struct PointerEvent
{
    juce::Point<int> screen;
    double timeMs;
};

/** Notes every pointer movement over the editor and its children. */
class PointerProbe final : public juce::MouseListener
{
public:
    void mouseMove (const juce::MouseEvent& e) override { note (e); }
    void mouseEnter (const juce::MouseEvent& e) override { note (e); }

    std::vector<PointerEvent> events;

private:
    void note (const juce::MouseEvent& e)
    {
        events.push_back ({ e.getScreenPosition(), juce::Time::getMillisecondCounterHiRes() });
    }
};

/** Moves the pointer through its own connection to the display, as a user
    would, every interval until stopped; each move goes to a point never used
    before, so each one can be told apart when it arrives. */
class PointerMover
{
public:
    PointerMover (juce::Rectangle<int> screenArea, std::chrono::milliseconds interval)
        : thread ([this, screenArea, interval]
          {
              auto* display = XOpenDisplay (nullptr);

              if (display == nullptr)
                  return;

              const auto root = DefaultRootWindow (display);

              for (int k = 0; ! stopped; ++k)
              {
                  const juce::Point<int> target { screenArea.getX() + 10 + (k * 3) % (screenArea.getWidth() - 20),
                                                  screenArea.getY() + 10 + (k / 200) % (screenArea.getHeight() - 20) };
                  const auto sent = juce::Time::getMillisecondCounterHiRes();
                  XWarpPointer (display, None, root, 0, 0, 0, 0, target.x, target.y);
                  XFlush (display);

                  {
                      const std::lock_guard<std::mutex> lock (mutex);
                      moves.push_back ({ target, sent });
                  }

                  std::this_thread::sleep_for (interval);
              }

              XCloseDisplay (display);
          })
    {
    }

    ~PointerMover() { stop(); }

    void stop()
    {
        stopped = true;

        if (thread.joinable())
            thread.join();
    }

    std::vector<PointerEvent> getMoves()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return moves;
    }

private:
    std::atomic<bool> stopped { false };
    std::mutex mutex;
    std::vector<PointerEvent> moves;
    std::thread thread;
};

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}
} // namespace

TEST (EqGraphPacingOnScreen, PointerInputKeepsFlowingWhileAHostAutomatesEveryMillisecond)
{
    TONVEIL_REQUIRE_SCREEN();

    settle();
    auto processor = makeProcessor();
    Orvane::FinalPluginEditor editor (*processor);
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (0);
    editor.setVisible (true);
    TestHelpers::pumpMessages (200);
    ASSERT_TRUE (editor.isShowing());

    PointerProbe probe;
    editor.addMouseListener (&probe, true);
    const auto area = editor.getScreenBounds().getIntersection ({ 0, 0, 1280, 720 });

    // Moves made before the automation starts, to see that they arrive at all.
    {
        PointerMover mover (area, std::chrono::milliseconds (20));
        TestHelpers::pumpMessages (200);
        mover.stop();
        TestHelpers::pumpMessages (50);
        ASSERT_FALSE (probe.events.empty()) << "no pointer movement reached the editor";
    }

    probe.events.clear();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (2000);
    std::atomic<bool> writing { true };
    std::atomic<int> lastStep { -1 };

    std::thread automation ([&]
    {
        for (int step = 0; std::chrono::steady_clock::now() < deadline; ++step)
        {
            EQProcessorTestSupport::setGlobal (*processor, "Sub", (float) (step % 13) - 6.0f);
            lastStep = step;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        writing = false;
    });

    PointerMover mover (area, std::chrono::milliseconds (20));

    while (writing)
        TestHelpers::pumpMessages (5);

    mover.stop();
    automation.join();
    ASSERT_GT (lastStep.load(), 1000);

    // Whatever is still queued arrives now; a move that arrives this late
    // counts with its full delay.
    TestHelpers::pumpMessages (300);

    std::vector<double> delaysMs;
    int missing = 0;

    for (const auto& move : mover.getMoves())
    {
        const auto arrived = std::find_if (probe.events.begin(), probe.events.end(), [&move] (const PointerEvent& e)
        {
            return e.screen == move.screen && e.timeMs >= move.timeMs;
        });

        if (arrived == probe.events.end())
            ++missing;
        else
            delaysMs.push_back (arrived->timeMs - move.timeMs);
    }

    ASSERT_GT (delaysMs.size(), 50u);
    const auto worst = *std::max_element (delaysMs.begin(), delaysMs.end());
    std::cout << "pointer moves: " << delaysMs.size() << " arrived, " << missing << " missing; delay worst "
              << worst << " ms, median " << median (delaysMs) << " ms" << std::endl;

    EXPECT_EQ (missing, 0);

    // What a user feels, and what scheduling cannot explain. The X server and
    // the message thread share the machine with the rest of a parallel test
    // run: either may be kept off the processor for a hundred milliseconds or
    // more now and then, and a move that waits for it is late through no
    // fault of the editor. These bounds lie far above that noise.
    // Instrumented builds paint and update many times slower; there the run
    // still checks for races, lost input and the last value, not the time.
#if ! (defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__))
    // Fault: the editor stops answering for a second or more while the
    // automation runs (a long or blocking update, paint or lock).
    EXPECT_LT (worst, 1000.0) << "the editor stopped answering the pointer under automation";

    // Fault: every move waits for the editor (each automated change makes
    // the message thread busy for a good part of a frame), where noise
    // delays only some: half of them would be late.
    EXPECT_LT (median (delaysMs), 50.0) << "the editor lags behind the pointer on most moves under automation";

    // Fault: the editor keeps falling behind the pointer (automation floods
    // the message thread or makes every frame slow), so that many moves come
    // late, where noise delays only a few.
    const auto lateMoves = std::count_if (delaysMs.begin(), delaysMs.end(), [] (double d) { return d > 250.0; });
    EXPECT_LE ((size_t) lateMoves, delaysMs.size() / 10) << lateMoves << " of " << delaysMs.size()
                                                         << " pointer moves were later than 250 ms";
#endif

    // The graph shows the last value the automation set.
    const float lastGain = (float) (lastStep.load() % 13) - 6.0f;
    EXPECT_EQ (EQProcessorTestSupport::global (*processor, "Sub"), lastGain);

    auto& graph = editor.getWrapper().getEqGraph();
    const PlotGeometry geo { (double) graph.getWidth(), (double) graph.getHeight() };
    const double heard = installedResponseDb (presetNode (*processor), 28.0, 48000.0)
                       + installedResponseDb (customNode (*processor), 28.0, 48000.0);
    EXPECT_NEAR (dotCentreInGraph (graph, 0).y, geo.levelToY (heard), 0.01);

    editor.removeMouseListener (&probe);
}
