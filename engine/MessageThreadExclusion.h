#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace Orvane
{
/** Keeps the message thread out while engaged on any other thread: a message
    posted on engaging holds the message thread until release, so no timer
    callback, asynchronous update or posted message runs in between. On the
    message thread itself, on a thread that holds the message-manager lock
    already, or where there is no message manager, engaging does nothing.

    Made for building and tearing down objects whose members start timers or
    asynchronous updates, on threads that are not the message thread: the
    framework's parameter tree, for one, starts its timer before it has
    filled in its parameters.

    Engaging never waits long for the message thread: a host may block it
    while it waits for the very thread that engages (a loader thread joined
    from the user-interface thread). When the message thread has not arrived
    within waitLimitMs, engaging returns and the work goes on without it;
    the message posted on engaging stays valid, so a message thread that
    arrives later, while the work still runs, is held from then on. Messages
    posted after engaging therefore never run during the work; what was
    already queued before engaging may, when the message thread is slower
    than the limit. */
class MessageThreadExclusion
{
public:
    /** How long engaging waits for the message thread: longer than any one
        piece of ordinary message-thread work (a repaint, an editor opening),
        so a busy message thread is still waited for, yet short enough that a
        host whose message thread is blocked on the engaging thread loses no
        more than this for each instance it builds or destroys. */
    static constexpr int waitLimitMs = 200;

    /** Engages at once when asked to. */
    explicit MessageThreadExclusion (bool engageNow);

    /** Releases. */
    ~MessageThreadExclusion();

    /** Posts the message that holds the message thread and waits up to
        waitLimitMs for it to arrive; does nothing when already engaged or
        when this thread need not keep the message thread out. Returns whether
        the message thread is held now. */
    bool engage();

    /** Lets the message thread run again; a message thread that has not yet
        arrived passes straight through when it does. */
    void release();

private:
    struct Gate;
    std::shared_ptr<Gate> gate;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadExclusion)
};
} // namespace Orvane
