/*
 * Global operator new and delete forward to these helpers, which bump thread-local counters only
 * while the calling thread is marked. ScopedAudioThread zeroes the calling thread's counts and
 * sets the mark, and its destructor clears the mark. The throwing forms wrap the nothrow helpers
 * and raise std::bad_alloc on a null result.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// Every global allocation function is replaced, so none of them bypasses the
// count; they all end in malloc and free, which the sanitizers still watch.

namespace
{
// thread_local, so one thread's counts never include another thread's allocations.
thread_local bool marked = false;
thread_local int64_t allocations = 0;
thread_local int64_t frees = 0;

void* allocate (std::size_t size)
{
    if (marked)
        ++allocations;

    // A zero-byte request still gets a non-null block, because malloc(0) may return null and
    // allocateOrThrow would turn that into bad_alloc.
    return std::malloc (size == 0 ? 1 : size);
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (marked)
        ++allocations;

    // posix_memalign needs an alignment that is a multiple of sizeof(void*). A request for 4 on a
    // 64-bit build is raised to 8.
    const auto align = (std::size_t) alignment < sizeof (void*) ? sizeof (void*) : (std::size_t) alignment;
    void* result = nullptr;

    if (posix_memalign (&result, align, size == 0 ? 1 : size) != 0)
        return nullptr;

    return result;
}

void release (void* pointer) noexcept
{
    // Deleting null leaves frees unchanged.
    if (pointer == nullptr)
        return;

    if (marked)
        ++frees;

    std::free (pointer);
}

void* allocateOrThrow (std::size_t size)
{
    if (auto* p = allocate (size))
        return p;

    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    if (auto* p = allocateAligned (size, alignment))
        return p;

    throw std::bad_alloc();
}
} // namespace

namespace AllocationCounter
{
Counts countsOnThisThread() noexcept
{
    return { allocations, frees };
}

ScopedAudioThread::ScopedAudioThread() noexcept
{
    allocations = 0;
    frees = 0;
    // Counts are zeroed before the mark is set, so allocations from an earlier marked span never
    // carry over.
    marked = true;
}

ScopedAudioThread::~ScopedAudioThread()
{
    // Counts stay after unmarking, so countsOnThisThread still reports them.
    marked = false;
}
} // namespace AllocationCounter

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateAligned (size, alignment); }

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
// Aligned blocks come from posix_memalign, which plain free accepts.
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
