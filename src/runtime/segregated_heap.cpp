#include "runtime/segregated_heap.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Size classes count fragments in 32-byte units. Below 16 units every unit
// count has its own list; above, each power of two is split into 16 lists.
constexpr unsigned kSecondLevelBits = 4;
constexpr unsigned kSecondLevels = 1u << kSecondLevelBits;
constexpr unsigned kUnitShift = 5; // 32-byte units
constexpr uint64_t kUnitBytes = uint64_t(1) << kUnitShift;
constexpr unsigned kFirstLevels = 24; // units below 2^27: any arena under 4 GiB

// Quick lists: a freed fragment of up to kQuickUnits units is parked, still
// marked as in use so that nothing merges with it, on the list of its exact
// size; the next request of that size takes it back without touching any
// neighbour or free list. Each list holds up to 16 fragments, fewer for large
// sizes (about 64 KiB a list), so parking holds at most about 30 MiB. When a
// request cannot be served otherwise, every parked fragment is really freed
// and the request retried, so parking never makes a request fail; that flush
// is bounded by the same numbers.
constexpr unsigned kQuickUnits = 512; // fragments up to 16 KiB
constexpr unsigned kQuickDepth = 16;
constexpr unsigned kQuickListUnits = 2048; // 64 KiB of parked fragments per list

// Whether the quick list of `units`-unit fragments, holding `count`, takes
// one more: at most kQuickDepth fragments and kQuickListUnits units.
constexpr bool HasQuickRoom(uint64_t units, unsigned count) {
    return count < kQuickDepth && (count + 1) * units <= kQuickListUnits;
}
static_assert(HasQuickRoom(kQuickUnits, 3)); // even the largest list holds a few

constexpr uint32_t kUsed = 1;
constexpr uint32_t kParked = 2;             // with kUsed: on a quick list
constexpr uint32_t kLiveCheck = 0x6B6C6F62; // mixed with the fragment's offset while handed out

// The 32-byte header in front of every block. `size` sits at +16, where
// callers that know only the user address read it.
struct Fragment {
    uint32_t nextFree; // offset from the instance; 0: none (free or parked only)
    uint32_t previousFree;
    uint64_t previousSize; // size of the fragment just below; 0 for the first
    uint64_t size;         // fragment bytes, this header included
    uint32_t flags;
    uint32_t check; // kLiveCheck ^ offset while handed out, else 0
};
static_assert(sizeof(Fragment) == kHeapFragmentHeaderSize);
static_assert(offsetof(Fragment, size) == kHeapFragmentHeaderSize - kHeapSizeWordOffset);

// Fragment bytes for a request: the request plus its header, rounded up to
// whole units (at least the minimum fragment, which any request of 1 or more
// reaches). `amount` is at most the capacity, so nothing wraps.
inline uint64_t FragmentBytes(uint64_t amount) {
    return (amount + kHeapFragmentHeaderSize + kUnitBytes - 1) & ~(kUnitBytes - 1);
}
static_assert(kHeapFragmentHeaderSize + kUnitBytes == kHeapMinimumFragment);

constexpr uintptr_t kCacheLineBytes = 64;

// Only a fragment that nearly fits gives its back end away. The heap hands
// out its space from low addresses up, as the game was built against: a
// block from the back of the large untouched region would land near the top
// of the heap (above 0x80000000, which the game reads as a negative number in
// places, e.g. sound handles).
constexpr uint64_t kBackCarveLimit = 4096;
inline bool IsLineStart(const uint8_t* at) {
    return (reinterpret_cast<uintptr_t>(at) & (kCacheLineBytes - 1)) == 0;
}

struct ListIndex {
    unsigned first;
    unsigned second;
};

// The list whose range holds fragments of `units` 32-byte units.
inline ListIndex IndexOf(uint64_t units) {
    if (units < kSecondLevels) return {0, static_cast<unsigned>(units)};
    unsigned log = 63u - static_cast<unsigned>(std::countl_zero(units));
    return {log - (kSecondLevelBits - 1),
            static_cast<unsigned>((units >> (log - kSecondLevelBits)) & (kSecondLevels - 1))};
}

// The first list all of whose fragments have at least `units` units.
inline ListIndex SearchIndexOf(uint64_t units) {
    if (units >= kSecondLevels) {
        unsigned log = 63u - static_cast<unsigned>(std::countl_zero(units));
        units += (uint64_t(1) << (log - kSecondLevelBits)) - 1;
    }
    return IndexOf(units);
}

} // namespace

struct SegregatedHeap {
    uint8_t* first; // first fragment
    uint8_t* end;   // one past the last fragment
    uint32_t firstLevelMap;
    uint32_t secondLevelMap[kFirstLevels];
    uint32_t heads[kFirstLevels][kSecondLevels];
    uint32_t quickHeads[kQuickUnits + 1]; // by units
    uint8_t quickCounts[kQuickUnits + 1];
    uint32_t parked; // fragments on quick lists
    HeapDiagnostics diagnostics;
};

namespace {

constexpr size_t kInstanceBytes = (sizeof(SegregatedHeap) + kHeapBlockAlignment - 1) & ~(kHeapBlockAlignment - 1);

inline Fragment* At(SegregatedHeap* heap, uint32_t offset) {
    return reinterpret_cast<Fragment*>(reinterpret_cast<uint8_t*>(heap) + offset);
}
inline uint32_t OffsetOf(const SegregatedHeap* heap, const Fragment* fragment) {
    return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(fragment) - reinterpret_cast<const uint8_t*>(heap));
}
inline Fragment* Next(Fragment* fragment) {
    return reinterpret_cast<Fragment*>(reinterpret_cast<uint8_t*>(fragment) + fragment->size);
}

void Insert(SegregatedHeap* heap, Fragment* fragment) {
    ListIndex i = IndexOf(fragment->size >> kUnitShift);
    uint32_t offset = OffsetOf(heap, fragment);
    uint32_t head = heap->heads[i.first][i.second];
    fragment->nextFree = head;
    fragment->previousFree = 0;
    if (head) At(heap, head)->previousFree = offset;
    heap->heads[i.first][i.second] = offset;
    heap->secondLevelMap[i.first] |= 1u << i.second;
    heap->firstLevelMap |= 1u << i.first;
}

void Remove(SegregatedHeap* heap, Fragment* fragment) {
    ListIndex i = IndexOf(fragment->size >> kUnitShift);
    if (fragment->nextFree) At(heap, fragment->nextFree)->previousFree = fragment->previousFree;
    if (fragment->previousFree) {
        At(heap, fragment->previousFree)->nextFree = fragment->nextFree;
    } else {
        heap->heads[i.first][i.second] = fragment->nextFree;
        if (!fragment->nextFree) {
            heap->secondLevelMap[i.first] &= ~(1u << i.second);
            if (!heap->secondLevelMap[i.first]) heap->firstLevelMap &= ~(1u << i.first);
        }
    }
}

// A free fragment of at least `need` bytes taken off its list, or null.
Fragment* TakeFitting(SegregatedHeap* heap, uint64_t need) {
    // The first non-empty list whose every fragment is large enough.
    ListIndex i = SearchIndexOf(need >> kUnitShift);
    uint32_t seconds = i.first < kFirstLevels ? heap->secondLevelMap[i.first] & (~0u << i.second) : 0;
    uint32_t firsts = 0;
    if (!seconds && i.first + 1 < kFirstLevels) firsts = heap->firstLevelMap & (~0u << (i.first + 1));
    Fragment* fragment = nullptr;
    if (seconds || firsts) {
        if (!seconds) {
            i.first = static_cast<unsigned>(std::countr_zero(firsts));
            seconds = heap->secondLevelMap[i.first];
        }
        // `seconds` is never 0 here; the mask tells the compiler so.
        i.second = static_cast<unsigned>(std::countr_zero(seconds)) & (kSecondLevels - 1);
        fragment = At(heap, heap->heads[i.first][i.second]);
    } else {
        // None: the list the request itself falls into may still start with
        // a fragment that fits (near exhaustion, or the whole arena at once).
        ListIndex exact = IndexOf(need >> kUnitShift);
        uint32_t head = exact.first < kFirstLevels ? heap->heads[exact.first][exact.second] : 0;
        if (head && At(heap, head)->size >= need) fragment = At(heap, head);
    }
    if (fragment) Remove(heap, fragment);
    return fragment;
}

// Returns a fragment to the free lists, merged with its free neighbours.
void Release(SegregatedHeap* heap, Fragment* fragment) {
    fragment->flags = 0;
    fragment->check = 0;
    uint64_t size = fragment->size;
    Fragment* next = Next(fragment);
    if (reinterpret_cast<uint8_t*>(next) < heap->end && !(next->flags & kUsed)) {
        Remove(heap, next);
        size += next->size;
    }
    if (fragment->previousSize) {
        auto* previous = reinterpret_cast<Fragment*>(reinterpret_cast<uint8_t*>(fragment) - fragment->previousSize);
        if (!(previous->flags & kUsed)) {
            Remove(heap, previous);
            size += previous->size;
            fragment = previous;
        }
    }
    fragment->size = size;
    Fragment* after = Next(fragment);
    if (reinterpret_cast<uint8_t*>(after) < heap->end) after->previousSize = size;
    Insert(heap, fragment);
}

// Really frees every parked fragment.
void FlushQuickLists(SegregatedHeap* heap) {
    for (unsigned units = 0; units <= kQuickUnits; ++units) {
        uint32_t offset = heap->quickHeads[units];
        while (offset) {
            Fragment* fragment = At(heap, offset);
            offset = fragment->nextFree;
            Release(heap, fragment);
        }
        heap->quickHeads[units] = 0;
        heap->quickCounts[units] = 0;
    }
    heap->parked = 0;
}

inline void* HandOut(SegregatedHeap* heap, Fragment* fragment) {
    fragment->flags = kUsed;
    fragment->check = kLiveCheck ^ OffsetOf(heap, fragment);
    HeapDiagnostics& d = heap->diagnostics;
    d.allocated += fragment->size;
    if (d.allocated > d.peakAllocated) d.peakAllocated = d.allocated;
    return reinterpret_cast<uint8_t*>(fragment) + kHeapFragmentHeaderSize;
}

#if defined(TW_DEBUG)
[[noreturn]] void FreeCheckFailed(const void* pointer) {
    std::fprintf(stderr, "Heap: free of %p, which is not a block this heap handed out\n", pointer);
    std::abort();
}
#endif

} // namespace

SegregatedHeap* SegregatedHeapInit(void* arena, size_t size) {
    uintptr_t start = reinterpret_cast<uintptr_t>(arena);
    if (!arena || start % kHeapBlockAlignment != 0) return nullptr;
    if (size > kHeapMaximumArena || size < kInstanceBytes + kHeapMinimumFragment) return nullptr;
    auto* heap = new (arena) SegregatedHeap {};
    uint64_t capacity = (size - kInstanceBytes) & ~uint64_t(kHeapBlockAlignment - 1);
    heap->first = static_cast<uint8_t*>(arena) + kInstanceBytes;
    heap->end = heap->first + capacity;
    auto* whole = reinterpret_cast<Fragment*>(heap->first);
    *whole = Fragment {};
    whole->size = capacity;
    Insert(heap, whole);
    heap->diagnostics.capacity = capacity;
    return heap;
}

namespace {

// Carves a block of `need` bytes out of `fragment` (free, off its list, at
// least that large) and hands it out; the remainder stays free.
void* Carve(SegregatedHeap* heap, Fragment* fragment, uint64_t need) {
    const uint64_t restSize = fragment->size - need;
    auto* const start = reinterpret_cast<uint8_t*>(fragment);
    // A block whose header starts a cache line has its first user bytes in
    // that line too: the header written here and the user's first writes
    // cost one line instead of two. The block goes to whichever end of the
    // fragment gives it that, when only the back does and the remainder in
    // front is a fragment of its own; the remainder then keeps its header
    // where it is, already in place. Only near fits do this (kBackCarveLimit).
    if (restSize >= kHeapMinimumFragment && restSize <= kBackCarveLimit && !IsLineStart(start) &&
        IsLineStart(start + restSize)) {
        auto* block = reinterpret_cast<Fragment*>(start + restSize);
        Fragment* after = Next(fragment);
        if (reinterpret_cast<uint8_t*>(after) < heap->end) after->previousSize = need;
        block->size = need;
        block->previousSize = restSize;
        fragment->size = restSize;
        Insert(heap, fragment);
        return HandOut(heap, block);
    }
    // From the front. Any remainder is split off, even one of a bare header:
    // every block is then exactly its request rounded, so a freed block
    // parks on the quick list its size is asked for by. A header-only
    // remainder is free space that merges back when a neighbour is freed.
    if (restSize >= kHeapFragmentHeaderSize) {
        auto* rest = reinterpret_cast<Fragment*>(start + need);
        rest->size = restSize;
        rest->previousSize = need;
        rest->flags = 0;
        rest->check = 0;
        Fragment* after = Next(rest);
        if (reinterpret_cast<uint8_t*>(after) < heap->end) after->previousSize = restSize;
        Insert(heap, rest);
        fragment->size = need;
    }
    return HandOut(heap, fragment);
}

// Everything but a quick-list hit: the free lists, and when they have
// nothing that fits, the parked fragments released and the search repeated.
[[gnu::noinline]] void* AllocateFromLists(SegregatedHeap* heap, size_t amount) {
    // Any amount above the capacity fails here, before adding the header
    // could wrap.
    if (amount == 0 || amount > heap->diagnostics.capacity - kHeapFragmentHeaderSize) {
        if (amount) ++heap->diagnostics.oomCount;
        return nullptr;
    }
    const uint64_t need = FragmentBytes(amount);
    Fragment* fragment = TakeFitting(heap, need);
    if (!fragment && heap->parked) {
        FlushQuickLists(heap);
        fragment = TakeFitting(heap, need);
    }
    if (!fragment) {
        ++heap->diagnostics.oomCount;
        return nullptr;
    }
    return Carve(heap, fragment, need);
}

} // namespace

void* SegregatedHeapAllocate(SegregatedHeap* heap, size_t amount) {
    if (amount > heap->diagnostics.peakRequest) heap->diagnostics.peakRequest = amount;
    // The quick path: a parked fragment of exactly the size (amounts from 1
    // up to what the largest quick list serves).
    if (amount - 1 < kQuickUnits * kUnitBytes - kHeapFragmentHeaderSize) {
        const uint64_t units = FragmentBytes(amount) >> kUnitShift;
        if (const uint32_t head = heap->quickHeads[units]) {
            Fragment* fragment = At(heap, head);
            heap->quickHeads[units] = fragment->nextFree;
            --heap->quickCounts[units];
            --heap->parked;
            return HandOut(heap, fragment);
        }
    }
    return AllocateFromLists(heap, amount);
}

void SegregatedHeapFree(SegregatedHeap* heap, void* pointer) {
    if (!pointer) return;
#if defined(TW_DEBUG)
    if (!SegregatedHeapOwnsBlock(heap, pointer)) FreeCheckFailed(pointer);
#endif
    auto* fragment = reinterpret_cast<Fragment*>(static_cast<uint8_t*>(pointer) - kHeapFragmentHeaderSize);
    const uint64_t size = fragment->size;
    heap->diagnostics.allocated -= size;
    const uint64_t units = size >> kUnitShift;
    if (units <= kQuickUnits && HasQuickRoom(units, heap->quickCounts[units])) {
        fragment->flags = kUsed | kParked;
        fragment->check = 0;
        fragment->nextFree = heap->quickHeads[units];
        heap->quickHeads[units] = OffsetOf(heap, fragment);
        ++heap->quickCounts[units];
        ++heap->parked;
        return;
    }
    Release(heap, fragment);
}

bool SegregatedHeapOwnsBlock(const SegregatedHeap* heap, const void* pointer) {
    auto address = reinterpret_cast<uintptr_t>(pointer);
    auto first = reinterpret_cast<uintptr_t>(heap->first);
    auto end = reinterpret_cast<uintptr_t>(heap->end);
    if (address % kHeapBlockAlignment != 0) return false;
    if (address < first + kHeapFragmentHeaderSize || address >= end) return false;
    const auto* fragment = reinterpret_cast<const Fragment*>(address - kHeapFragmentHeaderSize);
    if (fragment->flags != kUsed || fragment->check != (kLiveCheck ^ OffsetOf(heap, fragment))) return false;
    uint64_t size = fragment->size;
    uintptr_t at = address - kHeapFragmentHeaderSize;
    if (size < kHeapMinimumFragment || size % kHeapBlockAlignment != 0 || size > end - at) return false;
    if (at + size < end && reinterpret_cast<const Fragment*>(at + size)->previousSize != size) return false;
    uint64_t below = fragment->previousSize;
    if (below) {
        if (below % kHeapBlockAlignment != 0 || below > at - first) return false;
        if (reinterpret_cast<const Fragment*>(at - below)->size != below) return false;
    } else if (at != first) {
        return false;
    }
    return true;
}

HeapDiagnostics SegregatedHeapGetDiagnostics(const SegregatedHeap* heap) {
    return heap->diagnostics;
}
