#include "PrepareRequests.h"

#include <chrono>
#include <utility>

namespace Orvane
{
PrepareRequests::PrepareRequests (std::function<void (const Preparation&)> prepare, std::function<void()> release)
    : prepareGraph (std::move (prepare)),
      releaseGraph (std::move (release))
{
    queue.reserve (reservedRequests);
}

std::uint64_t PrepareRequests::enqueue (Kind kind, const Preparation& preparation)
{
    lastRequestedKind = kind;
    prepared.store (false, std::memory_order_release);
    const auto number = ++requested;

    // Preparing the graph again with unchanged settings and channel counts
    // changes nothing in it, and nor does a second release: such a request
    // joins the one queued just before it. Anything else keeps its place.
    if (queue.size() > next)
    {
        auto& last = queue.back();

        if (last.kind == kind && (kind == Kind::release || last.preparation == preparation))
        {
            last.number = number;
            return number;
        }
    }

    queue.push_back ({ kind, preparation, number });
    return number;
}

std::uint64_t PrepareRequests::requestPreparation (const Preparation& preparation)
{
    std::uint64_t number = 0;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        number = enqueue (Kind::prepare, preparation);
    }

    changed.notify_all();
    return number;
}

std::uint64_t PrepareRequests::requestRelease()
{
    std::uint64_t number = 0;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        number = enqueue (Kind::release, {});
    }

    changed.notify_all();
    return number;
}

void PrepareRequests::performPending()
{
    std::unique_lock<std::mutex> lock (mutex);

    for (;;)
    {
        // Only one piece of work at a time: without a message manager the
        // hosts' own threads carry out their requests themselves.
        changed.wait (lock, [this] { return ! running; });

        if (! attached || next == queue.size())
            return;

        const auto request = queue[next++];

        // Emptied, the queue starts again at the front of what it reserved.
        if (next == queue.size())
        {
            queue.clear();
            next = 0;
        }

        started = request.number;
        running = true;
        lock.unlock();
        changed.notify_all();

        if (request.kind == Kind::prepare)
            prepareGraph (request.preparation);
        else
            releaseGraph();

        lock.lock();
        running = false;
        finished = request.number;
        prepared.store (finished == requested && request.kind == Kind::prepare, std::memory_order_release);
        changed.notify_all();
    }
}

void PrepareRequests::waitUntilTakenUp (std::uint64_t number, int milliseconds)
{
    std::unique_lock<std::mutex> lock (mutex);

    // Work in progress goes on through the queue without a break, so a
    // request behind it counts as taken up as well.
    if (! changed.wait_for (lock, std::chrono::milliseconds (milliseconds),
                            [&] { return ! attached || running || started >= number; }))
        return;

    changed.wait (lock, [&] { return ! attached || finished >= number; });
}

void PrepareRequests::detach()
{
    std::unique_lock<std::mutex> lock (mutex);
    attached = false;
    queue.clear();
    next = 0;
    changed.notify_all();
    changed.wait (lock, [this] { return ! running; });
    prepared.store (false, std::memory_order_release);
}
} // namespace Orvane
