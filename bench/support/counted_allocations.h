// Counts every allocation of the C++ heap of a benchmark program, for the
// benchmarks whose subject must not allocate. It replaces operator new and
// delete, so exactly one source file of a program includes it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

// Allocations so far (operator new, and whatever else the program counts).
inline std::atomic<uint64_t> CountedAllocations {0};

// Not inlined: the compiler would otherwise pair a new it sees with the free
// inside delete and warn about a mismatch that is none.
[[gnu::noinline]] void* operator new(size_t size) {
    ++CountedAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
