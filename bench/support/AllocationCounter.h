#pragma once
// Counts every allocation of the benchmark program, so a benchmark can report how many its timed work
// made, and the most bytes it held at once. It replaces the global operator new and delete: include it
// in exactly one source file of a benchmark program.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>

// The replacements pair malloc with free, which GCC's inlining otherwise reports as a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace bench_support
{
inline std::atomic<uint64_t> g_allocations{0};
inline std::atomic<uint64_t> g_liveBytes{0};
inline std::atomic<uint64_t> g_peakBytes{0};

/// Allocations made by the program so far.
inline uint64_t AllocationCount()
{
    return g_allocations.load(std::memory_order_relaxed);
}

/// Bytes allocated through operator new and not yet freed.
inline uint64_t LiveBytes()
{
    return g_liveBytes.load(std::memory_order_relaxed);
}

/// The most bytes held at once since the last ResetPeakBytes.
inline uint64_t PeakBytes()
{
    return g_peakBytes.load(std::memory_order_relaxed);
}

inline void ResetPeakBytes()
{
    g_peakBytes.store(LiveBytes(), std::memory_order_relaxed);
}

inline void Count(void* p)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const uint64_t live = g_liveBytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    uint64_t peak = g_peakBytes.load(std::memory_order_relaxed);
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed))
    {
    }
}

inline void Uncount(void* p)
{
    if (p)
    {
        g_liveBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    }
}
} // namespace bench_support

void* operator new(size_t size)
{
    if (void* p = std::malloc(size == 0 ? 1 : size))
    {
        bench_support::Count(p);
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    bench_support::Uncount(p);
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    bench_support::Uncount(p);
    std::free(p);
}
