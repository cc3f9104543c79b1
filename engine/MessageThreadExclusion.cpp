#include "MessageThreadExclusion.h"

#include "MessageThreadWatch.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Orvane
{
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
        MessageThreadWatch::holdBegins();
        changed.notify_all();
        changed.wait (lock, [this] { return released; });
        holding = false;
        MessageThreadWatch::holdEnds();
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

    // On the message thread, or on a thread holding the message-manager lock
    // (the VST3 client destroys instances under one), the message thread is
    // held already; posting would only wait for a message that cannot be
    // delivered until this thread lets go.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr
        || MessageThreadWatch::currentThreadHoldsMessageThread())
        return false;

    auto newGate = std::make_shared<Gate>();

    if (! MessageThreadWatch::post ([newGate] { newGate->hold(); }))
        return false;

    gate = newGate;

    MessageThreadWatch::Wait wait ({ std::chrono::milliseconds (standingStillLimitMs),
                                     std::chrono::milliseconds (waitLimitMs),
                                     std::chrono::milliseconds (waitLimitMs),
                                     true });

    std::unique_lock<std::mutex> lock (gate->mutex);

    for (;;)
    {
        if (gate->changed.wait_for (lock, std::chrono::milliseconds (pollIntervalMs), [this] { return gate->holding; }))
            return true;

        lock.unlock();
        const bool worthWaiting = wait.worthWaiting();
        lock.lock();

        if (gate->holding)
            return true;

        if (! worthWaiting)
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
