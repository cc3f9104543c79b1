#include "MessageThreadExclusion.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#if JUCE_LINUX || JUCE_BSD
 #include <pthread.h>
 #include <time.h>
#endif

namespace Orvane
{
namespace
{
    using Clock = std::chrono::steady_clock;

    /** How long the thread has run on a CPU so far; nothing where that
        cannot be read. */
    std::optional<std::chrono::nanoseconds> cpuTimeOf (juce::Thread::ThreadID thread)
    {
       #if JUCE_LINUX || JUCE_BSD
        clockid_t clock {};

        if (thread != nullptr && pthread_getcpuclockid ((pthread_t) thread, &clock) == 0)
        {
            timespec time {};

            if (clock_gettime (clock, &time) == 0)
                return std::chrono::seconds (time.tv_sec) + std::chrono::nanoseconds (time.tv_nsec);
        }
       #else
        juce::ignoreUnused (thread);
       #endif

        return std::nullopt;
    }
} // namespace

/** Shared by the engaging thread and the message it posts, which may be
    delivered long after the exclusion is gone. */
struct MessageThreadExclusion::Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, released = false;

    /** On the message thread: stays here until released, unless that has
        happened already. */
    void hold()
    {
        std::unique_lock<std::mutex> lock (mutex);

        if (released)
            return;

        holding = true;
        changed.notify_all();
        changed.wait (lock, [this] { return released; });
        holding = false;
    }
};

MessageThreadExclusion::MessageThreadExclusion (bool engageNow)
{
    if (engageNow)
        engage();
}

MessageThreadExclusion::~MessageThreadExclusion()
{
    release();
}

bool MessageThreadExclusion::engage()
{
    if (gate != nullptr)
    {
        const std::lock_guard<std::mutex> lock (gate->mutex);
        return gate->holding;
    }

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // A thread holding the message-manager lock (the VST3 client destroys
    // instances under one) has the message thread held already; posting
    // would only wait for a message that cannot be delivered until it lets go.
    if (messageManager == nullptr
        || messageManager->isThisTheMessageThread()
        || messageManager->currentThreadHasLockedMessageManager())
        return false;

    auto newGate = std::make_shared<Gate>();

    if (! juce::MessageManager::callAsync ([newGate] { newGate->hold(); }))
        return false;

    gate = newGate;

    // The message thread's CPU time, sampled once per poll: the oldest sample
    // kept is the newest one at least waitLimitMs old, so the front and the
    // back span the last waitLimitMs.
    struct Sample
    {
        Clock::time_point when;
        std::optional<std::chrono::nanoseconds> cpu;
    };

    const auto messageThread = messageManager->getCurrentMessageThread();
    const auto limit = std::chrono::milliseconds (waitLimitMs);
    const auto workingCpu = std::chrono::duration_cast<std::chrono::nanoseconds> (limit * workingShare);
    std::deque<Sample> samples { { Clock::now(), cpuTimeOf (messageThread) } };

    std::unique_lock<std::mutex> lock (gate->mutex);

    for (;;)
    {
        if (gate->changed.wait_for (lock, std::chrono::milliseconds (pollIntervalMs), [this] { return gate->holding; }))
            return true;

        const Sample now { Clock::now(), cpuTimeOf (messageThread) };
        samples.push_back (now);

        while (samples.size() > 2 && now.when - samples[1].when >= limit)
            samples.pop_front();

        const auto& oldest = samples.front();

        if (now.when - oldest.when < limit)
            continue;

        const bool working = oldest.cpu.has_value() && now.cpu.has_value() && *now.cpu - *oldest.cpu >= workingCpu;

        if (! working)
            return false;
    }
}

void MessageThreadExclusion::release()
{
    if (gate == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> lock (gate->mutex);
        gate->released = true;
    }

    gate->changed.notify_all();
    gate.reset();
}
} // namespace Orvane
