#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "block_pattern.h"
#include "runtime/segregated_heap.h"

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// A host arena of `size` bytes aligned to 4096.
std::unique_ptr<uint8_t, FreeDeleter> MakeArena(size_t size) {
    return std::unique_ptr<uint8_t, FreeDeleter>(static_cast<uint8_t*>(std::aligned_alloc(4096, size)));
}

uint64_t SizeWord(const void* p) {
    uint64_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) - kHeapSizeWordOffset, sizeof v);
    return v;
}

} // namespace

TEST(SegregatedHeap, InitRejectsMisalignedOrTinyArenas) {
    auto arena = MakeArena(1 << 16);
    EXPECT_EQ(SegregatedHeapInit(nullptr, 1 << 16), nullptr);
    EXPECT_EQ(SegregatedHeapInit(arena.get() + 16, (1 << 16) - 16), nullptr);
    EXPECT_EQ(SegregatedHeapInit(arena.get(), 256), nullptr);
    SegregatedHeap* heap = SegregatedHeapInit(arena.get(), 1 << 16);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(static_cast<void*>(heap), arena.get()); // the instance heads its arena
    HeapDiagnostics d = SegregatedHeapGetDiagnostics(heap);
    EXPECT_GT(d.capacity, (1u << 16) - 8192); // the instance takes a few KiB
    EXPECT_EQ(d.allocated, 0u);
}

TEST(SegregatedHeap, BlocksAreAlignedAndTheSizeWordGivesTheUsableSize) {
    auto arena = MakeArena(1 << 20);
    SegregatedHeap* heap = SegregatedHeapInit(arena.get(), 1 << 20);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(SegregatedHeapAllocate(heap, 0), nullptr);
    for (size_t size : {1, 16, 31, 32, 33, 48, 63, 64, 65, 100, 1000, 4096, 5000, 65536}) {
        auto* p = static_cast<uint8_t*>(SegregatedHeapAllocate(heap, size));
        ASSERT_NE(p, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u) << size;
        uint64_t fragment = SizeWord(p);
        EXPECT_EQ(fragment % 32, 0u);
        // Usable size: never below the request and without power-of-two
        // waste: the fragment is the request plus its header, rounded to 32.
        EXPECT_GE(fragment - 32, size);
        EXPECT_EQ(fragment, std::max<uint64_t>(64, (size + 32 + 31) & ~uint64_t(31))) << size;
        EXPECT_EQ(SegregatedHeapUsableSize(p), fragment - 32);
        EXPECT_TRUE(SegregatedHeapOwnsBlock(heap, p));
    }
}

// A block carved from a free fragment only 32 bytes larger than it needs
// stays exactly its own size: the bare header left over is split off.
TEST(SegregatedHeap, HeaderSizedRemaindersAreSplitOff) {
    auto arena = MakeArena(1 << 20);
    SegregatedHeap* heap = SegregatedHeapInit(arena.get(), 1 << 20);
    std::vector<void*> blocks;
    for (int i = 0; i < 40; ++i) {
        blocks.push_back(SegregatedHeapAllocate(heap, 96));  // 128-byte fragments
        ASSERT_NE(SegregatedHeapAllocate(heap, 1), nullptr); // kept apart by live blocks
    }
    // Freed blocks of one size park on a quick list until it is full; the
    // rest become free fragments of 128 bytes.
    for (void* b : blocks) SegregatedHeapFree(heap, b);
    auto* p = static_cast<uint8_t*>(SegregatedHeapAllocate(heap, 64)); // needs 96 bytes
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(SizeWord(p), 96u);
    bool fromAFreedFragment = false;
    for (void* b : blocks) fromAFreedFragment |= b == p;
    EXPECT_TRUE(fromAFreedFragment);
}

TEST(SegregatedHeap, OversizeAndWrappingRequestsFail) {
    auto arena = MakeArena(1 << 20);
    SegregatedHeap* heap = SegregatedHeapInit(arena.get(), 1 << 20);
    ASSERT_NE(heap, nullptr);
    uint64_t capacity = SegregatedHeapGetDiagnostics(heap).capacity;
    for (size_t size :
         {size_t(capacity), size_t(capacity - 31), SIZE_MAX, SIZE_MAX - 31, SIZE_MAX - 63, size_t(1) << 40}) {
        EXPECT_EQ(SegregatedHeapAllocate(heap, size), nullptr) << size;
    }
    EXPECT_EQ(SegregatedHeapGetDiagnostics(heap).oomCount, 6u);
    // The whole arena in one block: the largest request that can succeed.
    void* all = SegregatedHeapAllocate(heap, capacity - 32);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(SegregatedHeapAllocate(heap, 1), nullptr);
    SegregatedHeapFree(heap, all);
    EXPECT_EQ(SegregatedHeapGetDiagnostics(heap).allocated, 0u);
}

TEST(SegregatedHeap, OwnershipCheckRejectsForeignAndFreedAddresses) {
    auto arena = MakeArena(1 << 20);
    SegregatedHeap* heap = SegregatedHeapInit(arena.get(), 1 << 20);
    auto* a = static_cast<uint8_t*>(SegregatedHeapAllocate(heap, 100));
    auto* b = static_cast<uint8_t*>(SegregatedHeapAllocate(heap, 100));
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(SegregatedHeapOwnsBlock(heap, a));
    EXPECT_FALSE(SegregatedHeapOwnsBlock(heap, a + 32));                  // inside a block
    EXPECT_FALSE(SegregatedHeapOwnsBlock(heap, a + 1));                   // misaligned
    EXPECT_FALSE(SegregatedHeapOwnsBlock(heap, arena.get()));             // the instance
    EXPECT_FALSE(SegregatedHeapOwnsBlock(heap, arena.get() + (1 << 20))); // past the end
    int local = 0;
    EXPECT_FALSE(SegregatedHeapOwnsBlock(heap, &local));
    SegregatedHeapFree(heap, a);
    EXPECT_FALSE(SegregatedHeapOwnsBlock(heap, a)); // already freed
    EXPECT_TRUE(SegregatedHeapOwnsBlock(heap, b));
    SegregatedHeapFree(heap, nullptr); // nothing happens
    EXPECT_TRUE(SegregatedHeapOwnsBlock(heap, b));
}

TEST(SegregatedHeapDeathTest, DebugBuildsStopAtAForeignFree) {
#if defined(TW_DEBUG)
    auto arena = MakeArena(1 << 20);
    SegregatedHeap* heap = SegregatedHeapInit(arena.get(), 1 << 20);
    auto* a = static_cast<uint8_t*>(SegregatedHeapAllocate(heap, 100));
    EXPECT_DEATH(SegregatedHeapFree(heap, a + 64), "not a block this heap handed out");
    SegregatedHeapFree(heap, a);
    EXPECT_DEATH(SegregatedHeapFree(heap, a), "not a block this heap handed out");
#else
    GTEST_SKIP() << "the check is compiled into debug builds only";
#endif
}

// Random allocations and frees in a small arena, against a model of the live
// blocks: every block aligned, large enough, disjoint from every other,
// holding what was written into it, and counted in the diagnostics; running
// out of memory only when the arena is really full of live blocks or too
// fragmented; and after freeing everything, the whole arena in one piece.
TEST(SegregatedHeap, RandomisedAgainstAModel) {
    constexpr size_t kArena = 4 << 20;
    auto arena = MakeArena(kArena);
    SegregatedHeap* heap = SegregatedHeapInit(arena.get(), kArena);
    ASSERT_NE(heap, nullptr);
    const uint64_t capacity = SegregatedHeapGetDiagnostics(heap).capacity;

    struct Live {
        size_t size;
        uint32_t seed;
    };
    std::map<uint8_t*, Live> live;
    std::mt19937_64 rng(12345);
    uint32_t nextSeed = 1;
    uint64_t failures = 0;

    auto randomSize = [&]() -> size_t {
        switch (rng() % 8) {
        case 0: return 1 + rng() % 64;             // tiny
        case 1: return 1 + rng() % 4096;           // small
        case 2: return 4096 + rng() % (256 << 10); // large
        case 3: return (rng() % 64) * 32 + 1;      // just past a size class
        default: return 1 + (size_t(1) << (rng() % 14)) + rng() % 512;
        }
    };
    // The arena holds the instance, then fragments up to its end.
    uint8_t* const first = arena.get() + (kArena - capacity);
    uint8_t* const end = arena.get() + kArena;
    auto largestGap = [&] {
        uint64_t largest = 0;
        uint8_t* at = first;
        for (auto& [p, l] : live) {
            largest = std::max<uint64_t>(largest, (p - 32) - at);
            at = p - 32 + SizeWord(p);
        }
        return std::max<uint64_t>(largest, end - at);
    };
    auto checkAll = [&] {
        uint64_t sum = 0;
        uint8_t* previousEnd = nullptr;
        for (auto& [p, l] : live) {
            ASSERT_TRUE(SegregatedHeapOwnsBlock(heap, p));
            ASSERT_TRUE(BlockHolds(p, l.size, l.seed));
            ASSERT_GE(p - 32, previousEnd) << "blocks overlap";
            previousEnd = p + SegregatedHeapUsableSize(p);
            sum += SizeWord(p);
        }
        ASSERT_EQ(SegregatedHeapGetDiagnostics(heap).allocated, sum);
    };

    for (int op = 0; op < 40000; ++op) {
        bool allocate = live.empty() || rng() % 100 < 55;
        if (allocate) {
            size_t size = randomSize();
            auto* p = static_cast<uint8_t*>(SegregatedHeapAllocate(heap, size));
            if (!p) {
                ++failures;
                // Free neighbours always merge, so the gaps between live
                // blocks are the free fragments. A request may fail only
                // when no gap is large enough, allowing for the rounding up
                // to the next size class (at most 1/16).
                uint64_t need = std::max<uint64_t>(64, (size + 32 + 31) & ~uint64_t(31));
                ASSERT_LT(largestGap(), need + need / 16 + 32) << "failed with room to spare";
                // Make room.
                for (int k = 0; k < 8 && !live.empty(); ++k) {
                    auto it = live.begin();
                    std::advance(it, rng() % live.size());
                    ASSERT_TRUE(BlockHolds(it->first, it->second.size, it->second.seed));
                    SegregatedHeapFree(heap, it->first);
                    live.erase(it);
                }
                continue;
            }
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
            ASSERT_GE(SegregatedHeapUsableSize(p), size);
            ASSERT_EQ(live.count(p), 0u);
            uint32_t seed = nextSeed++;
            FillBlock(p, size, seed);
            live[p] = {size, seed};
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            ASSERT_TRUE(BlockHolds(it->first, it->second.size, it->second.seed));
            SegregatedHeapFree(heap, it->first);
            live.erase(it);
        }
        if (op % 2000 == 0) checkAll();
    }
    checkAll();
    EXPECT_GT(failures, 0u) << "the run never filled the arena";
    EXPECT_EQ(SegregatedHeapGetDiagnostics(heap).oomCount, failures);

    for (auto& [p, l] : live) SegregatedHeapFree(heap, p);
    live.clear();
    HeapDiagnostics d = SegregatedHeapGetDiagnostics(heap);
    EXPECT_EQ(d.allocated, 0u);
    EXPECT_LE(d.peakAllocated, capacity);
    // Every neighbour merged again: the arena is one free fragment.
    void* all = SegregatedHeapAllocate(heap, capacity - 32);
    EXPECT_NE(all, nullptr);
}
