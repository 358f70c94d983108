#pragma once
// Counts every allocation of the benchmark program, so a benchmark can report how many its timed work
// made. It replaces the global operator new and delete: include it in exactly one source file of a
// benchmark program.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// The replacements pair malloc with free, which GCC's inlining otherwise reports as a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace bench_support
{
inline std::atomic<uint64_t> g_allocations{0};

/// Allocations made by the program so far.
inline uint64_t AllocationCount()
{
    return g_allocations.load(std::memory_order_relaxed);
}
} // namespace bench_support

void* operator new(size_t size)
{
    bench_support::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
    {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
