/*
 * Replaces the global allocation operators so that each heap allocation bumps a thread-local tally
 * while at least one AllocationCounter lives on that thread. Each counter remembers the tally at
 * construction and reports the growth since then, so nested counters share one tally.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local size_t allocations = 0;
thread_local int activeCounters = 0;

void* allocate (std::size_t size)
{
    if (activeCounters > 0)
        ++allocations;
    // A zero-byte request still takes one byte, so each call returns a distinct non-null pointer.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (activeCounters > 0)
        ++allocations;
    const auto a = (std::size_t) alignment;
    // aligned_alloc needs a size that is a multiple of the alignment: 100 bytes at 64 round to
    // (100 + 63) / 64 * 64 = 128.
    const auto rounded = ((size == 0 ? 1 : size) + a - 1) / a * a;
    if (void* p = std::aligned_alloc (a, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Both allocation paths take memory from malloc or aligned_alloc, so every form releases it with
// free.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace vorltest
{

AllocationCounter::AllocationCounter() : start (allocations) { ++activeCounters; }
AllocationCounter::~AllocationCounter() { --activeCounters; }
size_t AllocationCounter::count() const noexcept { return allocations - start; }

} // namespace vorltest
