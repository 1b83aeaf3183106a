// A constant-time segregated-fit allocator over one fixed arena: two-level
// size classes (power of two, then 16 steps), boundary tags for merging
// neighbours, and a bitmap search, so allocate and free never walk a list.
// The guest heaps run on it; translated code calls SegregatedHeapAllocate and
// SegregatedHeapFree directly under the heap's lock.
//
// Layout every caller may rely on:
// - each block is preceded by a 32-byte fragment header and its user address
//   is a multiple of 32;
// - the u64 16 bytes below the user address is the fragment size, header
//   included: the usable size is that word minus 32, which is the request
//   rounded up to 32 (at least 32);
// - the instance lives at the start of its arena; only the instance, the
//   first fragment header and the headers at the ends of blocks handed out
//   are ever written, so untouched arena pages stay untouched.
//
// Not thread-safe: the caller holds the heap's lock.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kHeapBlockAlignment = 32;
constexpr size_t kHeapFragmentHeaderSize = 32;
constexpr size_t kHeapSizeWordOffset = 16;          // the size word lies at user address - 16
constexpr size_t kHeapMinimumFragment = 64;         // smallest block: header plus 32 usable bytes
constexpr uint64_t kHeapMaximumArena = 0xFFFFFFE0u; // fragment links are 32-bit offsets

struct HeapDiagnostics {
    uint64_t capacity = 0;      // bytes of the arena that fragments can occupy
    uint64_t allocated = 0;     // bytes in blocks handed out, fragment headers included
    uint64_t peakAllocated = 0; // highest value of allocated so far
    uint64_t peakRequest = 0;   // largest amount ever asked for
    uint64_t oomCount = 0;      // requests that could not be served
};

// The allocator's state; it occupies the first bytes of its arena.
struct SegregatedHeap;

// Places a heap at the start of `arena` (`size` bytes) and returns it. Null
// when the arena is not 32-byte aligned, too small for the instance and one
// block, or larger than kHeapMaximumArena.
SegregatedHeap* SegregatedHeapInit(void* arena, size_t size);

// A block of at least `amount` bytes, 32-byte aligned, or null when `amount`
// is 0 or no free fragment is large enough (counted in oomCount). Amounts that
// would wrap when the header is added fail like any other oversize request.
void* SegregatedHeapAllocate(SegregatedHeap* heap, size_t amount);

// Returns a block to the heap, merging it with free neighbours. Null does
// nothing. In debug builds an address the heap did not hand out (or one
// already freed) stops the process with a message; release builds trust the
// caller, as the translated code does.
void SegregatedHeapFree(SegregatedHeap* heap, void* pointer);

// Whether `pointer` is the user address of a block of `heap` that is
// currently handed out (checks the header, its neighbours and the bounds).
bool SegregatedHeapOwnsBlock(const SegregatedHeap* heap, const void* pointer);

HeapDiagnostics SegregatedHeapGetDiagnostics(const SegregatedHeap* heap);

// Usable bytes of a block handed out (its size word minus the header).
inline uint64_t SegregatedHeapUsableSize(const void* pointer) {
    return *reinterpret_cast<const uint64_t*>(static_cast<const uint8_t*>(pointer) - kHeapSizeWordOffset) -
           kHeapFragmentHeaderSize;
}
