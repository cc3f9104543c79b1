#pragma once

#include <juce_events/juce_events.h>

#include <optional>

namespace Orvane
{
/** Keeps the message thread out while engaged on any other thread: it then
    holds the message-manager lock, so no timer callback, asynchronous update
    or posted message runs until it is released. On the message thread itself,
    or where there is no message manager, engaging does nothing.

    Made for building and tearing down objects whose members start timers or
    asynchronous updates, on threads that are not the message thread: the
    framework's parameter tree, for one, starts its timer before it has
    filled in its parameters. The message thread must be running while it is
    engaged from another thread. */
class MessageThreadExclusion
{
public:
    /** Engages at once when asked to. */
    explicit MessageThreadExclusion (bool engageNow);

    /** Takes the message-manager lock when this is not the message thread;
        does nothing when already engaged. */
    void engage();

    /** Lets the message thread run again. */
    void release();

private:
    std::optional<juce::MessageManagerLock> lock;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadExclusion)
};
} // namespace Orvane
