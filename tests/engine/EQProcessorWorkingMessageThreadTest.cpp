// Building and tearing down an instance on a host's thread while the
// plug-in's message thread works through a long piece of work (a repaint, a
// session load), with the instance's parameters being automated, so that
// timer messages queue up behind that work. Whatever was queued for the
// message thread must run while the instance is whole, never into a half-
// built or half-destroyed one: the parameter trees' timer callbacks write
// into the trees, and a callback already running is not stopped by the
// tree's destructor.

#include "HostThreadSupport.h"
#include "TestHelpers.h"

#include "engine/EQProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

using namespace HostThreadSupport;
using Orvane::EQProcessor;

namespace
{
/** How long the host automates the instance while the message thread is
    already busy; every parameter tree's timer falls due in that time. */
constexpr int automationMs = 60;

/** How long the message thread stays busy after the build or teardown
    began: below the exclusion's limit, in steps of a millisecond around it
    (where a message thread that is not waited for gets free while the
    teardown is still running) and up to several times beyond it. */
const std::vector<int> busyAfterStartMs { 50, 150, 190, 198, 199, 200, 201, 202, 203, 204, 206, 210, 220, 250, 400, 800 };

/** Host automation: every global parameter, which forwards to the nodes,
    and every parameter of the nodes themselves, moved to a new value. */
void automate (EQProcessor& processor, int step)
{
    const float value = (step % 2 == 0) ? 0.3f : 0.7f;

    for (auto* parameter : processor.getParameters())
        if (parameter != processor.getBypassParameter())
            parameter->setValueNotifyingHost (value);

    for (auto* node : { processor.presetEqNode.get(), processor.customEqNode.get(), processor.outputGainNode.get() })
        for (auto* parameter : node->getProcessor()->getParameters())
            parameter->setValueNotifyingHost (1.0f - value);
}

/** Automates for the given time, a step a millisecond. */
void automateFor (EQProcessor& processor, int milliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);

    for (int step = 0; Clock::now() < end; ++step)
    {
        automate (processor, step);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

/** An instance made on the message thread whose parameter trees have just
    flushed automated values, so their timers run at their fastest. */
std::unique_ptr<EQProcessor> makeAutomatedInstance()
{
    auto processor = std::make_unique<EQProcessor>();

    for (int step = 0; step < 20; ++step)
    {
        automate (*processor, step);
        TestHelpers::pumpMessages (10);
    }

    return processor;
}

/** What a build or teardown on a host thread saw of the message thread. */
struct Outcome
{
    bool queuedRanBefore = false;
    double ms = 0.0;
};

/** The message thread computes for automationMs + busyMs; meanwhile a host
    thread automates an instance for automationMs (its trees' timers fall
    due and a timer message queues behind the work), posts a message of its
    own and then does the work. Returns whether that message had run by the
    time the work returned, and how long the work took. */
Outcome whileTheMessageThreadComputes (int busyMs, EQProcessor& automated, const std::function<void()>& work)
{
    std::shared_ptr<std::atomic<bool>> probeRan;
    Outcome outcome;

    const bool ended = runOnWorkerDuringStall (automationMs + busyMs, [&]
    {
        automateFor (automated, automationMs);
        probeRan = postFlag();

        const auto start = Clock::now();
        work();
        outcome.ms = millisecondsSince (start);
        outcome.queuedRanBefore = *probeRan;
    }, 60000, Busy::computing);

    EXPECT_TRUE (ended);

    if (probeRan != nullptr)
        TestHelpers::waitFor ([&] { return probeRan->load(); }, 60000);
    return outcome;
}
} // namespace

TEST (EQProcessorWorkingMessageThread, TeardownRunsNothingQueuedForTheMessageThreadIntoTheInstance)
{
    // The message thread computes; meanwhile the host automates the instance
    // on its own thread (the trees' timers fall due and a timer message
    // queues behind the work), posts a message of its own, and destroys the
    // instance. By the time the destructor returns, everything queued before
    // it began must have run: it ran before the teardown, while the message
    // thread was held off from the teardown itself. Under the sanitizers a
    // timer callback running into the teardown is reported, and in Release
    // it crashes.
    for (const int busyMs : busyAfterStartMs)
    {
        SCOPED_TRACE ("busy " + std::to_string (busyMs) + " ms after the teardown began");

        auto processor = makeAutomatedInstance();
        const auto outcome = whileTheMessageThreadComputes (busyMs, *processor, [&] { processor.reset(); });

        std::cout << "[ figures  ] message thread computing " << busyMs << " ms more: destroyed in " << outcome.ms << " ms\n";
        EXPECT_TRUE (outcome.queuedRanBefore);
    }
}

TEST (EQProcessorWorkingMessageThread, BuildingRunsNothingQueuedForTheMessageThreadIntoTheInstance)
{
    // The same for a build: what was queued before the constructor began
    // (here a timer message of another, automated instance and a message of
    // the host's) runs before the new instance's members exist.
    auto other = makeAutomatedInstance();

    for (const int busyMs : busyAfterStartMs)
    {
        SCOPED_TRACE ("busy " + std::to_string (busyMs) + " ms after the build began");

        std::unique_ptr<EQProcessor> processor;
        const auto outcome = whileTheMessageThreadComputes (busyMs, *other, [&] { processor = std::make_unique<EQProcessor>(); });

        // Automated at once, as a host restoring a session does.
        ASSERT_TRUE (runOnWorkerWhilePumping ([&] { automateFor (*processor, 20); }, 60000));

        std::cout << "[ figures  ] message thread computing " << busyMs << " ms more: built in " << outcome.ms << " ms\n";
        EXPECT_TRUE (outcome.queuedRanBefore);
        processor.reset();
    }
}
