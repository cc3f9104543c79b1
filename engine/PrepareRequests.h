#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace Orvane
{
/** The preparations and releases a host asks of one processor, carried out
    one at a time on the thread that owns the processing graph.

    The framework's graph applies topology changes at once only on the
    message thread; from any other thread it defers them to the message
    thread, which would then rebuild the graph while the calling thread is
    still rewiring it. So hosts' threads record what they want here and the
    message thread does the work; the last call wins, however many are still
    queued when it gets to them.

    Shared between its processor and the work handed to the message thread,
    which may run after the processor is gone: detach makes such work do
    nothing. */
class PrepareRequests
{
public:
    /** What a request is carried out with: preparing the graph for a sample
        rate and block size, and releasing it. Both run on the thread that
        calls performLatest, never two at once. */
    PrepareRequests (std::function<void (double, int)> prepareGraph, std::function<void()> releaseGraph);

    /** Any thread: asks for the graph to be prepared with these settings and
        returns the request's number. The graph counts as unprepared until
        this request has been carried out. */
    std::uint64_t requestPreparation (double sampleRate, int blockSize);

    /** Any thread: asks for the graph to be released; an earlier request
        still waiting is dropped. Returns the request's number. */
    std::uint64_t requestRelease();

    /** Carries out the latest request unless it has been taken up already.
        Call it on the message thread (or where there is none); may be
        called any number of times for one request. */
    void performLatest();

    /** Waits up to the given time for request number to be taken up; once
        it has, waits for it to finish, which is only the work itself. */
    void waitUntilTakenUp (std::uint64_t number, int milliseconds);

    /** Waits up to the given time for the latest request to leave the graph
        prepared, and returns whether it is. Returns at once when it already
        is, and when no preparation is outstanding (the latest request is a
        release, or nothing was asked for). A preparation whose wait has
        timed out once is not waited for again: its next caller returns at
        once, so a message thread that never comes back costs one wait, not
        one per block. Takes no lock while waiting. */
    bool waitUntilPrepared (int milliseconds);

    /** Any thread, wait-free: whether the graph is prepared for the latest
        request. False from any new request until it has been carried out,
        and after a release. */
    bool isPrepared() const noexcept { return prepared.load (std::memory_order_acquire); }

    /** The processor is going: once this returns, nothing is carried out any
        more and no work is in progress. Waits for work already running. */
    void detach();

private:
    enum class Kind { prepare, release };

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void (double, int)> prepareGraph;
    std::function<void()> releaseGraph;
    bool attached = true, running = false;
    std::uint64_t requested = 0, started = 0, finished = 0, abandoned = 0;
    Kind latestKind = Kind::release;
    double latestSampleRate = 44100.0;
    int latestBlockSize = 512;
    std::atomic<bool> prepared { false };
};
} // namespace Orvane
