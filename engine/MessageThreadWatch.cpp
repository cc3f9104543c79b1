#include "MessageThreadWatch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#if JUCE_LINUX
 #include <fcntl.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace Orvane
{
namespace
{
    /** The framework keeps the thread that holds its message-manager lock
        in an atomic member, but offers it only together with an unlocked
        read of the message thread's id, which races with every switch of
        message threads. An explicit instantiation may name a private
        member: this one hands out a pointer to that atomic alone. Should the
        member ever change, this no longer compiles. */
    template <typename Tag, typename Tag::Type member>
    struct PrivateMemberAccess
    {
        friend typename Tag::Type privateMember (Tag) { return member; }
    };

    struct ThreadWithLockTag
    {
        using Type = juce::Atomic<juce::Thread::ThreadID> juce::MessageManager::*;
        friend Type privateMember (ThreadWithLockTag);
    };

    template struct PrivateMemberAccess<ThreadWithLockTag, &juce::MessageManager::threadWithLock>;

    using Clock = MessageThreadWatch::Clock;

    /** A thread as the kernel knows it: its id and the time it started, in
        clock ticks since boot, which tells it from a later thread that gets
        the same id. */
    struct KernelThread
    {
        long id = 0;
        unsigned long long startTicks = 0;
    };

    long currentKernelThreadId() noexcept
    {
       #if JUCE_LINUX
        return (long) syscall (SYS_gettid);
       #else
        return 0;
       #endif
    }

    /** Reads a small file of /proc/self/task/<id>/ into the buffer, which
        ends with a terminating zero; false when it cannot be read (the
        thread is gone, or there is no /proc). Allocates nothing. */
    template <size_t size>
    bool readTaskFile (long thread, const char* name, std::array<char, size>& buffer) noexcept
    {
       #if JUCE_LINUX
        char path[64];

        if (std::snprintf (path, sizeof (path), "/proc/self/task/%ld/%s", thread, name) >= (int) sizeof (path))
            return false;

        const int fd = ::open (path, O_RDONLY | O_CLOEXEC);

        if (fd < 0)
            return false;

        size_t filled = 0;

        for (;;)
        {
            const auto got = ::read (fd, buffer.data() + filled, size - 1 - filled);

            if (got <= 0)
                break;

            filled += (size_t) got;

            if (filled == size - 1)
                break;
        }

        ::close (fd);
        buffer[filled] = 0;
        return filled > 0;
       #else
        juce::ignoreUnused (thread, name, buffer);
        return false;
       #endif
    }

    /** What /proc/self/task/<id>/stat tells of a thread here. */
    struct TaskStat
    {
        /** When it started, in clock ticks since boot. */
        unsigned long long startTicks = 0;

        /** Running, or ready to run and waiting for a CPU. */
        bool runnable = false;
    };

    /** Reads the thread's state (the 3rd field) and start time (the 22nd),
        counted after the command name in parentheses, which may itself hold
        spaces and parentheses. */
    std::optional<TaskStat> readTaskStat (long thread) noexcept
    {
        std::array<char, 1024> text {};

        if (! readTaskFile (thread, "stat", text))
            return std::nullopt;

        const char* field = std::strrchr (text.data(), ')');

        if (field == nullptr)
            return std::nullopt;

        ++field;
        TaskStat stat;

        // Fields 3 to 21 come between the name and the start time.
        for (int skipped = 0; skipped < 20; ++skipped)
        {
            while (*field == ' ')
                ++field;

            if (*field == 0)
                return std::nullopt;

            if (skipped == 0)
                stat.runnable = *field == 'R';

            if (skipped == 19)
                break;

            while (*field != ' ' && *field != 0)
                ++field;
        }

        char* end = nullptr;
        stat.startTicks = std::strtoull (field, &end, 10);
        return end != field ? std::optional<TaskStat> (stat) : std::nullopt;
    }

    std::optional<unsigned long long> readStartTicks (long thread) noexcept
    {
        if (const auto stat = readTaskStat (thread))
            return stat->startTicks;

        return std::nullopt;
    }

    struct Busyness
    {
        /** Time spent running plus waiting in the run queue, in nanoseconds. */
        unsigned long long nanoseconds = 0;

        /** Running or waiting to run at the moment of reading. */
        bool runnable = false;
    };

    /** How long the thread has spent running plus waiting in the run queue
        for a CPU (/proc/self/task/<id>/schedstat), and whether it runs or
        waits to run now; nothing when the thread is gone or is no longer the
        one that started then. */
    std::optional<Busyness> readBusyness (const KernelThread& thread) noexcept
    {
        std::array<char, 128> text {};

        if (! readTaskFile (thread.id, "schedstat", text))
            return std::nullopt;

        char* end = nullptr;
        const auto running = std::strtoull (text.data(), &end, 10);

        if (end == text.data())
            return std::nullopt;

        char* waitingEnd = nullptr;
        const auto waiting = std::strtoull (end, &waitingEnd, 10);

        if (waitingEnd == end)
            return std::nullopt;

        // Read last: an id taken over by a new thread in the meantime shows
        // another start time.
        const auto stat = readTaskStat (thread.id);

        if (! stat.has_value() || stat->startTicks != thread.startTicks)
            return std::nullopt;

        return Busyness { running + waiting, stat->runnable };
    }

    struct Sample
    {
        Clock::time_point when;
        unsigned long long busyNanoseconds = 0;
    };

    /** Samples closer together than this add nothing to a judgement. */
    constexpr auto sampleSpacing = std::chrono::milliseconds (5);

    /** At that spacing, about four times the longest window a wait here
        judges by (an offline block's five seconds), so the sample a
        judgement needs is never overwritten. */
    constexpr size_t sampleCapacity = 4096;

    struct State
    {
        std::mutex mutex;

        // The thread to watch; id 0 while none is known.
        KernelThread thread;
        std::uint64_t generation = 0;

        // The kernel id last noted, read without the lock so that noting the
        // same thread again costs nothing.
        std::atomic<long> notedId { 0 };

        // Messages posted and not yet delivered or dropped, work of ours
        // holding the message thread, and since when the message thread has
        // left the outstanding messages undelivered.
        int outstanding = 0;
        int holding = 0;
        Clock::time_point outstandingSince {};

        // Each absence gets a new number; a wait that shares the absence's
        // bound and gives up notes it, and every later such wait in the same
        // absence then gives up at its first look.
        std::uint64_t absence = 0, absenceGivenUp = 0;

        /** Called with the lock held: the message thread is away from now. */
        void beginAbsence() noexcept
        {
            outstandingSince = Clock::now();
            ++absence;
        }

        /** Called with the lock held: the absence under way, if any. */
        bool isAway() const noexcept { return outstanding > 0 && holding == 0; }

        // The newest samples of the watched thread, oldest first from head.
        std::array<Sample, sampleCapacity> samples {};
        size_t sampleCount = 0, head = 0;

        void forgetSamples() noexcept
        {
            sampleCount = 0;
            head = 0;
        }

        void addSample (const Sample& sample) noexcept
        {
            if (sampleCount > 0 && sample.when - newestSample().when < sampleSpacing)
                return;

            samples[(head + sampleCount) % sampleCapacity] = sample;

            if (sampleCount < sampleCapacity)
                ++sampleCount;
            else
                head = (head + 1) % sampleCapacity;
        }

        const Sample& newestSample() const noexcept { return samples[(head + sampleCount - 1) % sampleCapacity]; }

        /** The newest sample taken no later than latest and no earlier than
            earliest, if there is one. */
        const Sample* newestBetween (Clock::time_point earliest, Clock::time_point latest) const noexcept
        {
            for (size_t i = sampleCount; i-- > 0;)
            {
                const auto& sample = samples[(head + i) % sampleCapacity];

                if (sample.when < earliest)
                    return nullptr;

                if (sample.when <= latest)
                    return &sample;
            }

            return nullptr;
        }
    };

    /** Made once and never destroyed: a message posted through the watch can
        be delivered or dropped while the process shuts down, after the
        module's static objects are gone. */
    State& state()
    {
        static auto* const instance = new State();
        return *instance;
    }

    /** Goes with each posted message, counted as outstanding from its making
        on: tells the watch that the message was delivered, or, destroyed
        without that, dropped. */
    class Ticket
    {
    public:
        Ticket()
        {
            auto& s = state();
            const std::lock_guard<std::mutex> lock (s.mutex);

            if (s.outstanding++ == 0)
                s.beginAbsence();
        }

        ~Ticket()
        {
            if (! delivered)
                settle (false);
        }

        void deliver()
        {
            delivered = true;
            MessageThreadWatch::noteMessageThread();
            settle (true);
        }

    private:
        static void settle (bool wasDelivered)
        {
            auto& s = state();
            const std::lock_guard<std::mutex> lock (s.mutex);
            --s.outstanding;

            // Delivering anything shows the message thread back at work: an
            // absence, if any messages are still outstanding, starts anew.
            if (wasDelivered && s.outstanding > 0)
                s.beginAbsence();
        }

        bool delivered = false;

        JUCE_DECLARE_NON_COPYABLE (Ticket)
    };
} // namespace

bool MessageThreadWatch::post (std::function<void()> work)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return false;

    // Counted before posting, so a delivery can never come first; a message
    // that fails to post is destroyed at once and drops its ticket.
    auto ticket = std::make_shared<Ticket>();
    return juce::MessageManager::callAsync ([ticket, work = std::move (work)]
    {
        ticket->deliver();
        work();
    });
}

void MessageThreadWatch::noteMessageThread()
{
    auto& s = state();
    const auto self = currentKernelThreadId();

    if (self == 0 || s.notedId.load (std::memory_order_relaxed) == self)
        return;

    const auto startTicks = readStartTicks (self);

    const std::lock_guard<std::mutex> lock (s.mutex);
    s.notedId.store (self, std::memory_order_relaxed);
    s.thread = startTicks.has_value() ? KernelThread { self, *startTicks } : KernelThread {};
    ++s.generation;
    s.forgetSamples();
}

bool MessageThreadWatch::currentThreadHoldsMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr)
        return false;

    if (messageManager->isThisTheMessageThread())
    {
        noteMessageThread();
        return true;
    }

    const auto& threadWithLock = messageManager->*privateMember (ThreadWithLockTag {});
    return threadWithLock.get() == juce::Thread::getCurrentThreadId();
}

void MessageThreadWatch::holdBegins()
{
    auto& s = state();
    const std::lock_guard<std::mutex> lock (s.mutex);
    ++s.holding;
}

void MessageThreadWatch::holdEnds()
{
    auto& s = state();
    const std::lock_guard<std::mutex> lock (s.mutex);
    --s.holding;

    // Free again from now on: what is outstanding has been waiting for a
    // message thread that was busy for us, not away.
    if (s.outstanding > 0)
        s.beginAbsence();
}

Clock::time_point MessageThreadWatch::awaySince()
{
    auto& s = state();
    const std::lock_guard<std::mutex> lock (s.mutex);
    return s.isAway() ? s.outstandingSince : Clock::time_point {};
}

std::int64_t MessageThreadWatch::watchedThread()
{
    auto& s = state();
    const std::lock_guard<std::mutex> lock (s.mutex);
    return s.thread.id;
}

MessageThreadWatch::Activity MessageThreadWatch::sampleAndJudge (Clock::time_point since, std::chrono::milliseconds window)
{
    auto& s = state();
    KernelThread thread;
    std::uint64_t generation = 0;

    {
        const std::lock_guard<std::mutex> lock (s.mutex);

        // Held by work of ours, it is busy for us and will come.
        if (s.holding > 0)
            return Activity::working;

        thread = s.thread;
        generation = s.generation;
    }

    if (thread.id == 0)
        return Activity::unknown;

    // The thread last seen delivering is the one waiting here, and would
    // read itself as running whatever the message thread does. Waiting, it
    // is not the message thread: another has taken the role over without
    // delivering anything of ours yet, and the thread known here delivers
    // nothing while it waits. So it stands still once the window has
    // passed, as a blocked thread does. Taken for a thread that cannot be
    // watched, it would keep waits to their longer plain limit where that
    // matters most: a host thread that takes the role over from a live one
    // and then joins it.
    if (thread.id == currentKernelThreadId())
        return Clock::now() - since >= window ? Activity::standingStill : Activity::working;

    const auto busy = readBusyness (thread);
    const auto now = Clock::now();

    const std::lock_guard<std::mutex> lock (s.mutex);

    if (s.generation != generation)
        return Activity::unknown;

    if (! busy.has_value())
    {
        // Exited, or its id now names another thread: it is no longer known
        // until a message of ours reaches whichever thread took over.
        s.thread = {};
        s.notedId.store (0, std::memory_order_relaxed);
        ++s.generation;
        s.forgetSamples();
        return Activity::unknown;
    }

    s.addSample ({ now, busy->nanoseconds });

    // The kernel adds a wait in the run queue to the thread's time only once
    // the thread gets a CPU: on an overloaded machine a thread that works
    // can wait longer than a window and show no time at all, while it is
    // ready to run all along.
    if (busy->runnable)
        return Activity::working;

    const auto* old = s.newestBetween (since, now - window);

    // Not watched for the whole window yet: nothing says it stands still.
    if (old == nullptr)
        return Activity::working;

    const auto span = std::chrono::duration_cast<std::chrono::nanoseconds> (now - old->when);
    const auto busySpan = (double) (busy->nanoseconds - std::min (busy->nanoseconds, old->busyNanoseconds));
    return busySpan >= workingShare * (double) span.count() ? Activity::working : Activity::standingStill;
}

//==============================================================================
MessageThreadWatch::Wait::Wait (const Limits& waitLimits)
    : limits (waitLimits),
      start (Clock::now())
{
}

bool MessageThreadWatch::Wait::worthWaiting()
{
    auto from = start;
    std::uint64_t absence = 0;

    if (limits.countFromAbsence)
    {
        auto& s = state();
        const std::lock_guard<std::mutex> lock (s.mutex);

        if (s.isAway())
        {
            // Given up on once in this absence, the message thread has not
            // shown itself since: judging it afresh could only find it
            // working again now and then (a thread that polls hovers around
            // the working share), and wait on for what is left of the bound.
            if (s.absenceGivenUp == s.absence)
                return false;

            absence = s.absence;
            from = std::min (from, s.outstandingSince);
        }
    }

    if (judge (from))
        return true;

    if (absence != 0)
    {
        auto& s = state();
        const std::lock_guard<std::mutex> lock (s.mutex);
        s.absenceGivenUp = std::max (s.absenceGivenUp, absence);
    }

    return false;
}

bool MessageThreadWatch::Wait::judge (Clock::time_point from) const
{
    const auto activity = sampleAndJudge (from, limits.standingStill);
    const auto waited = Clock::now() - from;

    if (waited >= limits.atMost)
        return false;

    switch (activity)
    {
        case Activity::standingStill: return false;
        case Activity::unknown:       return waited < limits.unknown;
        case Activity::working:       break;
    }

    return true;
}
} // namespace Orvane
