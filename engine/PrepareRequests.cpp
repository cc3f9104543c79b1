#include "PrepareRequests.h"

#include <chrono>
#include <utility>

namespace Orvane
{
PrepareRequests::PrepareRequests (std::function<void (double, int)> prepare, std::function<void()> release)
    : prepareGraph (std::move (prepare)),
      releaseGraph (std::move (release))
{
}

std::uint64_t PrepareRequests::requestPreparation (double sampleRate, int blockSize)
{
    std::uint64_t number = 0;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        latestKind = Kind::prepare;
        latestSampleRate = sampleRate;
        latestBlockSize = blockSize;
        prepared.store (false, std::memory_order_release);
        number = ++requested;
    }

    changed.notify_all();
    return number;
}

std::uint64_t PrepareRequests::requestRelease()
{
    std::uint64_t number = 0;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        latestKind = Kind::release;
        prepared.store (false, std::memory_order_release);
        number = ++requested;
    }

    changed.notify_all();
    return number;
}

void PrepareRequests::performLatest()
{
    std::unique_lock<std::mutex> lock (mutex);

    // Only one piece of work at a time: without a message manager the hosts'
    // own threads carry out their requests themselves.
    changed.wait (lock, [this] { return ! running; });

    if (! attached || started >= requested)
        return;

    const auto number = requested;
    const auto kind = latestKind;
    const auto sampleRate = latestSampleRate;
    const auto blockSize = latestBlockSize;
    started = number;
    running = true;
    lock.unlock();
    changed.notify_all();

    if (kind == Kind::prepare)
        prepareGraph (sampleRate, blockSize);
    else
        releaseGraph();

    lock.lock();
    running = false;
    finished = number;
    prepared.store (finished == requested && kind == Kind::prepare, std::memory_order_release);
    lock.unlock();
    changed.notify_all();
}

void PrepareRequests::waitUntilTakenUp (std::uint64_t number, int milliseconds)
{
    std::unique_lock<std::mutex> lock (mutex);

    if (! changed.wait_for (lock, std::chrono::milliseconds (milliseconds),
                            [&] { return ! attached || started >= number; }))
        return;

    changed.wait (lock, [&] { return ! attached || finished >= number; });
}

bool PrepareRequests::waitUntilPrepared (int milliseconds)
{
    if (isPrepared())
        return true;

    std::unique_lock<std::mutex> lock (mutex);

    const auto outstanding = [this] { return attached && latestKind == Kind::prepare && requested > abandoned; };

    if (! changed.wait_for (lock, std::chrono::milliseconds (milliseconds),
                            [&] { return isPrepared() || ! outstanding(); }))
        abandoned = requested;

    return isPrepared();
}

void PrepareRequests::detach()
{
    std::unique_lock<std::mutex> lock (mutex);
    attached = false;
    changed.notify_all();
    changed.wait (lock, [this] { return ! running; });
    prepared.store (false, std::memory_order_release);
}
} // namespace Orvane
