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

    Engaging waits for the message thread for as long as it is working: a
    message thread that runs on its CPU (a long repaint, a session load) will
    come, and anything queued for it before the holding message, such as a
    timer message that calls every timer then due, runs before it is held.
    A message thread that stands still for waitLimitMs may be blocked on the
    very thread that engages (a host that joins its loader thread from its
    user-interface thread) and would never come: engaging then returns and
    the work goes on without it. The message posted on engaging stays valid,
    so a message thread that arrives later, while the work still runs, is
    held from then on; only what was queued before engaging can run during
    the work, and only for a message thread that stood still for the limit
    and then moved on before the work was done. */
class MessageThreadExclusion
{
public:
    /** How long the message thread must stand still before engaging stops
        waiting for it: longer than the pauses of a working message thread
        (a page fault, a short disk read, a preemption on a loaded machine),
        yet short enough that a host whose message thread is blocked on the
        engaging thread loses no more than this for each instance it builds
        or destroys. */
    static constexpr int waitLimitMs = 200;

    /** How often engaging looks at the message thread while it waits. */
    static constexpr int pollIntervalMs = 10;

    /** The share of the last waitLimitMs that the message thread must have
        run on its CPU to count as working. A thread that waits runs for
        nothing; one that polls with sleeps runs for a few percent; one that
        works gets far more even on a loaded machine. */
    static constexpr double workingShare = 0.1;

    /** Engages at once when asked to. */
    explicit MessageThreadExclusion (bool engageNow);

    /** Releases. */
    ~MessageThreadExclusion();

    /** Posts the message that holds the message thread and waits for it to
        arrive while the message thread works, up to waitLimitMs once it
        stands still (just waitLimitMs where its CPU time cannot be read);
        does nothing when already engaged or when this thread need not keep
        the message thread out. Returns whether the message thread is held
        now. */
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
