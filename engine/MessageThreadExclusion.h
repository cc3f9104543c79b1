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
    filled in its parameters, and its timer callback, once running, neither
    stops for stopTimer nor keeps its tree alive.

    Engaging waits for the message thread while it is working: a message
    thread that runs on its CPU, or waits for one (a long repaint, a session
    load, on however loaded a machine), will come, and anything queued for it
    before the holding message, such as a timer message that calls every
    timer then due, runs before it is held. A message thread that stands
    still for standingStillLimitMs may be blocked on the very thread that
    engages (a host that joins its loader thread from its user-interface
    thread) and would never come. So may a thread that has taken the role
    over from the engaging thread itself and not delivered anything of this
    module's since: the watch then knows the message thread only as the
    engaging thread, and gives it up after the same limit. And one that
    spins or polls while it waits for the engaging thread looks like one
    that works. So engaging never waits longer than waitLimitMs, counted
    from when the message thread last left a message of this module's
    undelivered: a host that builds or destroys many instances while its
    message thread stays away loses that time once, not once per instance
    (MessageThreadWatch). Once engaging has given up
    during an absence, every later engaging in the same absence gives up at
    its first look, so a teardown that follows a build in one stall costs
    one look, however the message thread seemed to behave in between.

    Where engaging returns without the message thread, the work goes on
    without it. The message posted on engaging stays valid, so a message
    thread that arrives later, while the work still runs, is held from then
    on; only what was queued before engaging can run during the work, and
    only for a message thread that was given up on and then moved on before
    the work was done. */
class MessageThreadExclusion
{
public:
    /** How long the message thread must stand still before engaging stops
        waiting for it: longer than the pauses of a working message thread
        (a page fault, a short disk read), yet short enough that a host whose
        message thread is blocked on the engaging thread loses little. */
    static constexpr int standingStillLimitMs = 200;

    /** The longest engaging waits for the message thread, whatever it does,
        counted from the start of its absence: well inside two seconds, with
        room for the last look and a late wake-up on a loaded machine. */
    static constexpr int waitLimitMs = 1500;

    /** How often engaging looks at the message thread while it waits. */
    static constexpr int pollIntervalMs = 10;

    /** Engages at once when asked to. */
    explicit MessageThreadExclusion (bool engageNow);

    /** Releases. */
    ~MessageThreadExclusion();

    /** Posts the message that holds the message thread and waits for it to
        arrive while the message thread works, until it has stood still for
        standingStillLimitMs, and never beyond waitLimitMs from the start of
        its absence (the same where it cannot be watched); after a give-up
        in the same absence, one look at most; does nothing when
        already engaged or when this thread need not keep the message thread
        out. Returns whether the message thread is held now. */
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
