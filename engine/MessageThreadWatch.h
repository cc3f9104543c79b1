#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdint>
#include <functional>

namespace Orvane
{
/** What this module knows of the framework's message thread, shared by
    everything in the module that has to wait for it: whether that thread is
    working (and so will come) or standing still (and may never come, when
    it is blocked on the waiting thread itself), and since when it has left
    the messages posted for it undelivered.

    Which thread is the message thread changes at run time in the Linux
    plug-in clients (a host's user-interface thread takes over while a
    window is open, and the clients' own thread is stopped and joined), and
    the framework offers no way to read it that is safe for another thread.
    So the message thread is known here only by what it shows of itself:
    each message posted through post() notes, as it is delivered, the kernel
    id and start time of the thread that delivers it. The thread is then
    watched through /proc by that id, never through a handle that could
    outlive it: once it has exited, or its id belongs to a new thread, it is
    no longer known, and waits fall back to their plain limits until a
    message of ours reaches the new message thread.

    A thread counts as working when, over the window a wait looks at, it
    was running or ready to run (waiting in the run queue for a CPU) for at
    least workingShare of the time, or when it is running or ready to run
    at the moment of looking. A thread that works on a starved CPU waits in
    the run queue and so counts as working, even while the kernel has not
    yet added that wait to its time; a thread blocked on a lock, a join or a
    condition variable does neither and stands still.

    No wait judges the thread it runs on: a thread always reads itself as
    running. When the thread last seen delivering is the waiting thread
    itself, the message thread has moved on to a thread not seen yet, and
    the one known delivers nothing while it waits: it counts as standing
    still once the window has passed, as a blocked thread does.

    The state is per module and lives until the process ends, since a
    posted message can be delivered or dropped during shutdown. */
class MessageThreadWatch
{
public:
    using Clock = std::chrono::steady_clock;

    /** The share of a window that a thread must have run or waited to run
        to count as working. A thread that waits on something runs for
        nothing; one that polls with short sleeps runs for a few percent to
        a few tens; one that works, even on a loaded machine, far more. */
    static constexpr double workingShare = 0.1;

    /** Posts work for the message thread, as juce::MessageManager::callAsync
        does, and keeps count of it until it is delivered or dropped: a
        message thread that has delivered nothing since something was posted
        for it is away. Returns false (and counts nothing) where there is no
        message manager or the post failed. Any thread; allocates. */
    static bool post (std::function<void()> work);

    /** On the message thread: notes it as the thread to watch. Cheap when
        it is the thread already known. */
    static void noteMessageThread();

    /** Whether the calling thread may touch what only the message thread
        may touch: it is the message thread, or it holds the framework's
        message-manager lock (the VST3 client destroys instances under one).
        Unlike the framework's own check, it reads no thread id without the
        framework's lock, so it does not race with a switch of message
        threads. Notes the message thread when it is this one. */
    static bool currentThreadHoldsMessageThread();

    /** The message thread is held by work of ours from now on (and so is
        busy for us, not away), and again free. */
    static void holdBegins();
    static void holdEnds();

    /** When a wait gives up on the message thread. */
    struct Limits
    {
        /** Once the thread has stood still for this long. */
        std::chrono::milliseconds standingStill;

        /** Once the wait has lasted this long while the thread cannot be
            watched (not known yet, exited since, or no /proc). */
        std::chrono::milliseconds unknown;

        /** Once the wait has lasted this long, whatever the thread does. */
        std::chrono::milliseconds atMost;

        /** Whether these times count from the start of the message thread's
            absence (the oldest message still undelivered since it last
            delivered one) rather than from the start of this wait, so that
            waits one after another during one absence share one limit. Such
            waits also share their giving up: once one has given up, every
            later one in the same absence gives up at its first look, until
            the message thread delivers something again. */
        bool countFromAbsence;
    };

    /** One wait for the message thread, from its construction on: ask
        worthWaiting() between looks at what is awaited. Any thread but the
        message thread; allocates nothing, takes the watch's lock only
        briefly and reads two small files of /proc on each call (nothing on
        construction). */
    class Wait
    {
    public:
        explicit Wait (const Limits& limits);

        /** Samples the message thread and says whether to go on waiting:
            false once a limit is reached. */
        bool worthWaiting();

    private:
        /** Whether the limits, counted from from, leave room to wait on. */
        bool judge (Clock::time_point from) const;

        Limits limits;
        Clock::time_point start;
    };

    /** When the message thread went away: the time from which it has left
        a message of ours undelivered without delivering any other, or
        nothing (the time point's epoch) while nothing is outstanding or it
        is held by work of ours. */
    static Clock::time_point awaySince();

    /** The kernel id of the thread being watched; 0 when none is known. */
    static std::int64_t watchedThread();

private:
    /** What the watch sees of the message thread over the last window. */
    enum class Activity
    {
        working,
        standingStill,
        unknown
    };

    /** Samples the message thread, then judges it over the last window,
        looking only at samples taken from since on: standing still when it
        ran or waited to run for less than workingShare of it and does
        neither now; working otherwise, while it is held by work of ours, and
        while no sample is old enough to judge by yet; unknown where it
        cannot be watched. When it is the calling thread, nothing is read:
        standing still once since lies a window back, working until then. */
    static Activity sampleAndJudge (Clock::time_point since, std::chrono::milliseconds window);

    MessageThreadWatch() = delete;
};
} // namespace Orvane
