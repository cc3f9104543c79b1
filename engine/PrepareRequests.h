#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace Orvane
{
/** The preparations and releases a host asks of one processor, carried out
    one at a time, in the order they were asked for, on the thread that owns
    the processing graph.

    The framework's graph applies topology changes at once only on the
    message thread; from any other thread it defers them to the message
    thread, which would then rebuild the graph while the calling thread is
    still rewiring it. So hosts' threads record what they want here and the
    message thread does the work. None of it may be skipped, however late
    the message thread gets to it: a release is what resets the nodes'
    filter and ramp state (the graph re-prepares nodes only when rate or
    block size change), and whether a preparation is the first one decides
    how the output gain starts. Skipping any would make the audio depend on
    how busy the message thread was.

    Shared between its processor and the work handed to the message thread,
    which may run after the processor is gone: detach makes such work do
    nothing. */
class PrepareRequests
{
public:
    /** What a preparation is carried out with: the host's settings and the
        processor's channel counts at the moment it asked, which may have
        changed by the time the work runs. */
    struct Preparation
    {
        double sampleRate = 44100.0;
        int blockSize = 512;
        int inputChannels = 2;
        int outputChannels = 2;

        /** The output gain's factor posted for its next block at the moment
            of asking, as a preparation carried out at once would find it
            (after those asked for before it): what its preparation starts
            the ramp from must depend neither on gain changes the host made
            after asking nor on how many preparations were still waiting,
            however late the work runs. Not part of the comparison: of two
            equal preparations in a row only the first prepares the nodes. */
        std::optional<float> postedGainFactor;

        bool operator== (const Preparation& other) const noexcept
        {
            return sampleRate == other.sampleRate && blockSize == other.blockSize
                && inputChannels == other.inputChannels && outputChannels == other.outputChannels;
        }
    };

    /** What a request is carried out with: preparing the graph, and
        releasing it. Both run on the thread that calls performPending,
        never two at once. */
    PrepareRequests (std::function<void (const Preparation&)> prepareGraph, std::function<void()> releaseGraph);

    /** Any thread: asks for the graph to be prepared and returns the
        request's number. The graph counts as unprepared until every request
        up to and including this one has been carried out. A preparation
        equal to the request still queued just before it is the same work
        (the graph changes nothing for unchanged settings), so the two are
        carried out once. */
    std::uint64_t requestPreparation (const Preparation& preparation);

    /** Any thread: asks for the graph to be released, after whatever was
        asked for before. A release right after a queued release is carried
        out once. Returns the request's number. */
    std::uint64_t requestRelease();

    /** Carries out, in order, every request not taken up yet, including
        those that arrive while it works. Call it on the thread that owns the
        graph (the message thread, or the caller where there is none); may be
        called any number of times, and does nothing once all is done. */
    void performPending();

    /** Any thread but the one that owns the graph: waits up to the given
        time for request number to be taken up, that is for the owner to
        start it or to be working through the requests queued before it;
        once it has, waits for it to finish, which is only the work of the
        requests up to it. */
    void waitUntilTakenUp (std::uint64_t number, int milliseconds);

    /** Any thread but the one that owns the graph: waits for the requests
        asked for so far to leave the graph prepared, and returns whether
        they have. Looks at the work every look and asks keepWaiting, without
        any lock held, whether to go on; gives up once it says no. Returns at
        once when the graph already is prepared, and when no preparation is
        outstanding (the last request is a release, or nothing was asked
        for). A preparation whose wait has been given up on once is not
        waited for again: its next caller returns at once, so a message
        thread that never comes back costs one wait, not one per block. */
    template <typename KeepWaiting>
    bool waitUntilPrepared (std::chrono::milliseconds look, KeepWaiting&& keepWaiting)
    {
        if (isPrepared())
            return true;

        std::unique_lock<std::mutex> lock (mutex);
        const auto settled = [this] { return isPrepared() || ! preparationOutstanding(); };

        while (! changed.wait_for (lock, look, settled))
        {
            lock.unlock();
            const bool goOn = keepWaiting();
            lock.lock();

            if (! goOn && ! settled())
            {
                abandoned = requested;
                break;
            }
        }

        return isPrepared();
    }

    /** Any thread, wait-free: whether the graph is prepared for what was
        asked. False from any new request until every request has been
        carried out, and true then only when the last was a preparation. */
    bool isPrepared() const noexcept { return prepared.load (std::memory_order_acquire); }

    /** Any thread, though not from inside the work itself: the processor
        is going. Once this returns, nothing is carried out any more, the
        requests still queued are dropped and no work is in progress. Waits
        for work already running. */
    void detach();

private:
    enum class Kind { prepare, release };

    struct Request
    {
        Kind kind;
        Preparation preparation;
        std::uint64_t number;
    };

    /** Whether the last request is a preparation that has not been given up
        on. Called with the mutex held. */
    bool preparationOutstanding() const noexcept
    {
        return attached && lastRequestedKind == Kind::prepare && requested > abandoned;
    }

    /** Appends a request, or gives the queued one just before it the new
        number when the two are the same work. Called with the mutex held. */
    std::uint64_t enqueue (Kind kind, const Preparation& preparation);

    /** Enough for a host's usual run of calls between two visits of the
        message thread, so that queueing rarely allocates. */
    static constexpr std::size_t reservedRequests = 8;

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void (const Preparation&)> prepareGraph;
    std::function<void()> releaseGraph;
    std::vector<Request> queue;
    std::size_t next = 0;
    bool attached = true, running = false;
    std::uint64_t requested = 0, started = 0, finished = 0, abandoned = 0;
    Kind lastRequestedKind = Kind::release;
    std::atomic<bool> prepared { false };
};
} // namespace Orvane
