#include "MessageThreadExclusion.h"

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

    std::unique_lock<std::mutex> lock (gate->mutex);
    return gate->changed.wait_for (lock, std::chrono::milliseconds (waitLimitMs), [this] { return gate->holding; });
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
