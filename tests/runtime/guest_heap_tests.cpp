/*
 * Exercises the two heaps that live inside guest memory: the regular one below guest address
 * 0xA0000000 and the physical one from there up to 0xFD000000. Tests reach them directly through
 * GuestHeap, through GuestRealloc, and through the hooks, which read their arguments from a guest
 * stack set up beforehand. Results are judged by the size word 16 bytes below a block, by whether
 * a heap still owns the block, and by the allocated byte counters. The heaps outlive a single
 * test, so counters are compared with a value read earlier, and tests free what they take.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "block_pattern.h"
#include "guest_test_fixture.h"
#include "runtime/guest_call.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "support/log_capture.h"

namespace {

// The base SetUp has to come first, because the heaps are placed relative to the guest memory
// base. Init runs again for each test, which works because a repeated call leaves the existing
// heaps in place.
class GuestHeapTest : public GuestMemoryTest {
protected:
    void SetUp() override {
        GuestMemoryTest::SetUp();
        GuestHeap::Init();
    }
    static bool RegularLive(const void* p) { return SegregatedHeapOwnsBlock(GuestHeap::RegularInstance, p); }
    // Takes the address the segregated heap itself returned, which for a physical object is 16
    // bytes below the object pointer.
    static bool PhysicalLive(const void* p) { return SegregatedHeapOwnsBlock(GuestHeap::PhysicalInstance, p); }
    uint64_t Word64(uint32_t guest) const { return GuestLoad<uint64_t>(base, guest); }
};

} // namespace

TEST_F(GuestHeapTest, InitPlacesBothHeapsOnceAndLogsTheirRanges) {
    // SetUp already ran Init; a fresh heap pair must exist at the arena starts.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(GuestHeap::RegularInstance), base + 0x016A1000);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(GuestHeap::PhysicalInstance), base + 0xA0000000);
    EXPECT_EQ(Nv2aRegisterBase, base + 0xFD000000);
    SegregatedHeap* regular = GuestHeap::RegularInstance;
    // An empty log shows that the second call returned without setting anything up, and the
    // pointer check below that the heap stayed where it was.
    EXPECT_EQ(CaptureLog([] { GuestHeap::Init(); }), "");
    EXPECT_EQ(GuestHeap::RegularInstance, regular);
}

TEST(GuestHeapInit, LogsTheRanges) {
    if (!GuestMemoryBase) {
        ASSERT_TRUE(ReserveGuestMemory());
    }
    // Only the first Init in a process logs, so the text can be checked only when no earlier test
    // has run it.
    if (GuestHeap::RegularInstance) GTEST_SKIP() << "heaps set up earlier in this process";
    EXPECT_EQ(CaptureLog([] { GuestHeap::Init(); }), "[*] Regular Heap: guest 0x016A1000 - 0xA0000000\n"
                                                     "[*] Physical Heap: guest 0xA0000000 - 0xFD000000\n"
                                                     "[*] NV2A aperture: guest 0xFD000000 - 0xFE000000\n");
}

TEST_F(GuestHeapTest, PhysicalObjectsCarryTheirHeader) {
    uint64_t before = GuestHeap::PhysicalAllocatedBytes();
    // For n = 100 the word at object - 16 is 116, and 116 - 32 = 84 = 100 - 16. So 16 of the
    // requested bytes are not available to the object, and callers that need n usable bytes ask
    // for n + 16.
    for (uint64_t n : {16, 32, 48, 100, 4096}) {
        auto* object = static_cast<uint8_t*>(GuestHeap::AllocPhysical(n));
        ASSERT_NE(object, nullptr);
        uint32_t guest = HostToGuest(object);
        EXPECT_GE(guest, 0xA0000010u);
        EXPECT_LT(guest, 0xFD000000u);
        EXPECT_EQ(guest % 16, 0u);
        EXPECT_EQ(Word64(guest - 16), n + 16);
        uint64_t raw = Word64(guest - 8);
        EXPECT_EQ(raw % 32, 0u);
        // The mask clears nothing once raw is a multiple of 32, so the two checks together put the
        // object exactly 16 bytes above its raw block. Objects are therefore 16-byte aligned,
        // while raw blocks are 32-byte aligned.
        EXPECT_EQ(raw & ~uint64_t(15), reinterpret_cast<uint64_t>(object) - 16);
        // The common size rule: the word 16 below, minus 32, is what the
        // object may use.
        EXPECT_EQ(Word64(guest - 16) - 32, n - 16);
        EXPECT_FALSE(GuestHeap::IsRegular(object));
        GuestHeap::Free(object);
        // The raw address was read before the free, since the header may not be read once the
        // block is gone.
        EXPECT_FALSE(PhysicalLive(reinterpret_cast<void*>(raw)));
    }
    EXPECT_EQ(GuestHeap::PhysicalAllocatedBytes(), before);
}

TEST_F(GuestHeapTest, OwnershipFollowsThePhysicalHeapStart) {
    // Only the address is compared with the start of the physical heap; no block has to exist
    // there. 0x9FFFFFFF is the last regular byte.
    EXPECT_TRUE(GuestHeap::IsRegular(base + 0x016A1000));
    EXPECT_TRUE(GuestHeap::IsRegular(base + 0x9FFFFFFF));
    EXPECT_FALSE(GuestHeap::IsRegular(base + 0xA0000000));
    EXPECT_FALSE(GuestHeap::IsRegular(base + 0xFCFFFFFF));
}

// The heap hooks: stack adjustment, result and effect of each, including the
// cases the game library leaves open (address 0, sizes that would wrap).
TEST_F(GuestHeapTest, HookTable) {
    enum Result { kBlock, kZero, kOne, kUnchanged };
    // One hook call. espDelta is 4 for a cdecl hook and 4 + 4 * arguments for a stdcall one, so
    // three arguments give 16 and four give 20. A row with frees set must leave the live block
    // released, as a successful realloc does with its old block.
    struct Case {
        const char* what;
        GuestFunction* hook;
        std::vector<uint32_t> words; // 0xB10C stands for a live block's address
        uint32_t espDelta;
        Result result;
        uint64_t minUsable; // kBlock: the block's usable size at least this
        bool frees;         // the live block passed in is freed
    };
    const uint32_t B = 0xB10C;
    // The alloc hook adds 31 and rounds down to a multiple of 32: 100 + 31 = 131 gives 128, the
    // usable size demanded below. With 0xFFFFFFF0 the same sum passes 32 bits, and the hook must
    // return 0 instead of a tiny block.
    const Case cases[] = {
        {"cdecl alloc", &HeapAllocCdeclHook, {0x11, 0x22, 100}, 4, kBlock, 100, false},
        {"cdecl alloc 0", &HeapAllocCdeclHook, {0x11, 0x22, 0}, 4, kBlock, 1, false},
        {"alloc 0", &HeapAllocHook, {0x11, 0, 0}, 16, kBlock, 16, false},
        {"alloc 100", &HeapAllocHook, {0x11, 0, 100}, 16, kBlock, 128, false},
        {"alloc wraps", &HeapAllocHook, {0x11, 0, 0xFFFFFFF0}, 16, kZero, 0, false},
        {"alloc too big", &HeapAllocHook, {0x11, 8, 0xC0000000}, 16, kZero, 0, false},
        {"realloc of 0", &HeapReAllocHook, {0x11, 0, 0, 40}, 20, kBlock, 40, false},
        {"realloc", &HeapReAllocHook, {0x11, 0, B, 400}, 20, kBlock, 400, true},
        {"virtual alloc", &VirtualAllocHook, {0, 0x1000, 0x1000, 4}, 20, kBlock, 0x1000, false},
        {"virtual alloc 0", &VirtualAllocHook, {0, 0, 0x1000, 4}, 20, kBlock, 1, false},
        {"virtual alloc 2 GiB", &VirtualAllocHook, {0, 0x80000000, 0x1000, 4}, 20, kZero, 0, false},
        {"virtual alloc -1", &VirtualAllocHook, {0, 0xFFFFFFFF, 0x1000, 4}, 20, kZero, 0, false},
        {"free first", &FreeFirstArgHook, {B, 7}, 12, kUnchanged, 0, true},
        {"free first 0", &FreeFirstArgHook, {0, 7}, 12, kUnchanged, 0, false},
        {"heap free", &HeapFreeHook, {0x11, 0, B}, 16, kZero, 0, true},
        {"heap free 0", &HeapFreeHook, {0x11, 0, 0}, 16, kZero, 0, false},
        {"free second", &FreeSecondArgHook, {1, B, 3}, 16, kZero, 0, true},
        {"free second 0", &FreeSecondArgHook, {1, 0, 3}, 16, kZero, 0, false},
        {"heap free true", &HeapFreeTrueHook, {0x11, 0, B}, 16, kOne, 0, true},
        {"heap free true 0", &HeapFreeTrueHook, {0x11, 0, 0}, 16, kOne, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new block for each row, because some rows free it; its address is not known when the
        // table is built, hence the placeholder.
        auto* live = static_cast<uint8_t*>(GuestHeap::Alloc(24));
        ASSERT_NE(live, nullptr);
        uint32_t liveGuest = HostToGuest(live);
        std::vector<uint32_t> words = c.words;
        for (uint32_t& w : words)
            if (w == B) w = liveGuest;
        // Read after the live block is allocated, so a row that neither frees nor returns a block
        // must leave the counter at exactly this value.
        uint64_t before = GuestHeap::RegularAllocatedBytes();
        PushGuestCall(ctx, base, kStackTop, words);
        const uint32_t sp = ctx.esp;
        // A recognisable value shows whether the hook wrote eax at all: kUnchanged expects it
        // back, and kZero cannot pass by accident.
        ctx.eax = 0x5A5A5A5A;
        c.hook(ctx, base);
        EXPECT_EQ(ctx.esp, sp + c.espDelta);
        switch (c.result) {
        case kBlock: {
            ASSERT_NE(ctx.eax, 0u);
            EXPECT_TRUE(RegularLive(base + ctx.eax));
            EXPECT_GE(SegregatedHeapUsableSize(base + ctx.eax), c.minUsable);
            GuestHeap::Free(base + ctx.eax);
            break;
        }
        case kZero: EXPECT_EQ(ctx.eax, 0u); break;
        case kOne: EXPECT_EQ(ctx.eax, 1u); break;
        case kUnchanged: EXPECT_EQ(ctx.eax, 0x5A5A5A5Au); break;
        }
        EXPECT_EQ(RegularLive(live), !c.frees);
        // Rows that freed the block must not free it a second time here. The counter is compared
        // only where no new block was handed out.
        if (!c.frees) {
            if (c.result != kBlock) {
                EXPECT_EQ(GuestHeap::RegularAllocatedBytes(), before) << "something was freed";
            }
            GuestHeap::Free(live);
        }
    }
}

TEST_F(GuestHeapTest, AllocHookRoundsAndZeroesOnlyTheRequestedBytes) {
    // Leave dirty bytes behind, then take the same place back.
    auto* dirty = static_cast<uint8_t*>(GuestHeap::Alloc(32));
    std::memset(dirty, 0xAB, 32);
    GuestHeap::Free(dirty);
    // Flag 8 asks for zeroed memory. The size 5 becomes (5 + 31) rounded down to 32, the same size
    // as the dirty block, so the heap is expected to reuse it.
    PushCall({0x11, 8, 5});
    HeapAllocHook(ctx, base);
    // Without the same block back, the check for the leftover 0xAB byte would mean nothing, so the
    // test stops here.
    ASSERT_EQ(base + ctx.eax, dirty) << "expected the freed block back";
    EXPECT_EQ(GuestLoad<uint64_t>(base, ctx.eax - 16), 64u); // 36 rounded down to 32, plus the header
    for (int i = 0; i < 5; ++i) EXPECT_EQ(dirty[i], 0) << i;
    // Zeroing covers the 5 requested bytes, not the rounded 32, so byte 5 keeps its old content.
    EXPECT_EQ(dirty[5], 0xAB);
    GuestHeap::Free(dirty);
}

TEST_F(GuestHeapTest, ReallocCases) {
    // From a 16-byte physical object (N = 32) to 64 bytes: 16 bytes move and
    // the physical block is freed through its stored address.
    uint64_t physicalBefore = GuestHeap::PhysicalAllocatedBytes();
    auto* object = static_cast<uint8_t*>(GuestHeap::AllocPhysical(32));
    for (int i = 0; i < 16; ++i) object[i] = static_cast<uint8_t>(i + 1);
    // The size word is 32 + 16 = 48, so the old object holds 48 - 32 = 16 usable bytes, and that
    // is how much can be copied.
    uint32_t moved = GuestRealloc(0, HostToGuest(object), 64);
    ASSERT_NE(moved, 0u);
    EXPECT_TRUE(GuestHeap::IsRegular(base + moved));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(base[moved + i], i + 1);
    // The counter returns to its start only if the raw block, not the object address, was given
    // back to the physical heap.
    EXPECT_EQ(GuestHeap::PhysicalAllocatedBytes(), physicalBefore);

    // Shrinking keeps the first bytes.
    uint32_t small = GuestRealloc(0, moved, 8);
    ASSERT_NE(small, 0u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(base[small + i], i + 1);
    EXPECT_FALSE(RegularLive(base + moved));

    // Address 0 with the zero flag: a cleared plain allocation.
    auto* dirty = static_cast<uint8_t*>(GuestHeap::Alloc(200));
    std::memset(dirty, 0xCD, 200);
    GuestHeap::Free(dirty);
    uint32_t fresh = GuestRealloc(8, 0, 200);
    ASSERT_NE(fresh, 0u);
    EXPECT_TRUE(std::all_of(base + fresh, base + fresh + 200, [](uint8_t b) { return b == 0; }));

    // Growing with the zero flag: old bytes first, zeros after them.
    uint32_t grown = GuestRealloc(8, small, 300);
    ASSERT_NE(grown, 0u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(base[grown + i], i + 1);
    uint64_t oldUsable = 32; // an 8-byte request gets the smallest fragment
    EXPECT_TRUE(std::all_of(base + grown + oldUsable, base + grown + 300, [](uint8_t b) { return b == 0; }));

    // A realloc that cannot be served returns 0 and keeps the old block.
    uint32_t failed = GuestRealloc(8, grown, 0xFFFFFFFF);
    EXPECT_EQ(failed, 0u);
    EXPECT_TRUE(RegularLive(base + grown));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(base[grown + i], i + 1);

    GuestHeap::Free(base + grown);
    GuestHeap::Free(base + fresh);
}

TEST_F(GuestHeapTest, WrappingSizesFailAndNullFreesNothing) {
    uint64_t regular = GuestHeap::RegularAllocatedBytes();
    uint64_t physical = GuestHeap::PhysicalAllocatedBytes();
    // UINT64_MAX - 15 plus a 16-byte header wraps to 0, and UINT64_MAX - 31 does the same with 32
    // bytes. 2^33 does not wrap but is larger than either arena.
    for (uint64_t size : {UINT64_MAX, UINT64_MAX - 15, UINT64_MAX - 31, uint64_t(1) << 33}) {
        EXPECT_EQ(GuestHeap::Alloc(size), nullptr) << size;
        EXPECT_EQ(GuestHeap::AllocPhysical(size), nullptr) << size;
    }
    GuestHeap::Free(nullptr);
    EXPECT_EQ(GuestHeap::RegularAllocatedBytes(), regular);
    EXPECT_EQ(GuestHeap::PhysicalAllocatedBytes(), physical);
}

TEST_F(GuestHeapTest, BlockAbove2GiBIsFreedByItsUnsignedAddress) {
    // Take the low part of the arena so the next block lies above 0x80000000.
    void* ballast = GuestHeap::Alloc(0x80000000u - 0x016A1000u);
    ASSERT_NE(ballast, nullptr);
    std::vector<void*> low;
    uint8_t* high = nullptr;
    // Small requests may still be served from room below the ballast, so the loop goes on until
    // one lands in the upper half. The low ones are kept allocated meanwhile, so that they are not
    // handed out again.
    for (int i = 0; i < 64 && !high; ++i) {
        auto* p = static_cast<uint8_t*>(GuestHeap::Alloc(64));
        if (HostToGuest(p) >= 0x80000000u) high = p;
        else low.push_back(p);
    }
    ASSERT_NE(high, nullptr);
    // The guest address has its top bit set. If the hook widened it as a signed value, base plus
    // the result would point below the block and the free would miss it.
    PushCall({HostToGuest(high), 0});
    FreeFirstArgHook(ctx, base);
    EXPECT_FALSE(RegularLive(high));
    for (void* p : low) GuestHeap::Free(p);
    GuestHeap::Free(ballast);
}

TEST_F(GuestHeapTest, HandingOutABlockTouchesOnlyItsEdges) {
    const size_t page = 4096;
    // Counts the pages of a range that are in physical memory. mincore needs a page-aligned start
    // and fills one byte per page, with bit 0 set for a resident page.
    auto resident = [&](uint8_t* from, size_t bytes) {
        std::vector<unsigned char> v((bytes + page - 1) / page);
        EXPECT_EQ(mincore(from, bytes, v.data()), 0);
        return static_cast<size_t>(std::count_if(v.begin(), v.end(), [](unsigned char c) { return c & 1; }));
    };
    uint8_t* arena = base + 0x016A1000;
    const size_t arenaBytes = 0xA0000000u - 0x016A1000u;
    size_t before = resident(arena, arenaBytes);
    auto* block = static_cast<uint8_t*>(GuestHeap::Alloc(256u << 20));
    ASSERT_NE(block, nullptr);
    size_t after = resident(arena, arenaBytes);
    // Two pages allow for one at each edge of the block. The subtraction is unsigned, so a drop in
    // resident pages would wrap to a huge number and fail too.
    EXPECT_LE(after - before, 2u);
    // Rounds up to the first page boundary above the block's start. 255 MiB from there still ends
    // inside the 256 MiB block.
    uint8_t* interior = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + page) & ~(page - 1));
    EXPECT_EQ(resident(interior, (255u << 20)), 0u);
    GuestHeap::Free(block);
}

TEST_F(GuestHeapTest, DebugBuildsStopAtAForeignFree) {
#if defined(TW_DEBUG)
    // The threadsafe style runs each death statement in a re-executed child process, so the bad
    // frees never touch the parent's heaps and inside can still be freed normally at the end.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto* inside = static_cast<uint8_t*>(GuestHeap::Alloc(256));
    EXPECT_DEATH(GuestHeap::Free(inside + 64), "not a block this heap handed out");
    EXPECT_DEATH(GuestHeap::Free(base + 0xB0000000u), "neither guest heap handed out");
    auto* object = static_cast<uint8_t*>(GuestHeap::AllocPhysical(64));
    // An address inside a live object is refused, since no valid object header lies just below it.
    EXPECT_DEATH(GuestHeap::Free(object + 16), "neither guest heap handed out");
    GuestHeap::Free(object);
    // The object was freed on the line before, so this is a double free, caught in the physical
    // heap as well.
    EXPECT_DEATH(GuestHeap::Free(object), "neither guest heap handed out");
    GuestHeap::Free(inside);
#else
    GTEST_SKIP() << "the check is compiled into debug builds only";
#endif
}

// Allocations, physical objects, frees and reallocs in random order against
// a model that knows what every live block must hold.
TEST_F(GuestHeapTest, RandomisedWithReallocAgainstAModel) {
    // What the model expects at one guest address, which is the map key. size is the number of
    // bytes filled, and seed selects their pattern, so two blocks that overlap would spoil each
    // other's content.
    struct Live {
        uint32_t size;
        uint32_t seed;
        bool physical;
    };
    std::map<uint32_t, Live> live;
    // A fixed seed makes a failing sequence repeatable.
    std::mt19937 rng(777);
    uint32_t nextSeed = 1;
    auto fill = [&](uint32_t g, uint32_t n, uint32_t seed) { FillBlock(base + g, n, seed); };
    auto holds = [&](uint32_t g, uint32_t n, uint32_t seed) { return BlockHolds(base + g, n, seed); };
    // Needs a non-empty map, since it takes a remainder by its size. The main loop sees to that by
    // forcing an allocation when nothing is live.
    auto pick = [&] {
        auto it = live.begin();
        std::advance(it, rng() % live.size());
        return it;
    };
    // Picks a power of two from 2 to 65536 first and then a size from 1 up to it, so small blocks
    // come up far more often than under an even spread.
    auto randomSize = [&]() -> uint32_t { return 1 + (rng() % (1u << (1 + rng() % 16))); };
    uint64_t regularBefore = GuestHeap::RegularAllocatedBytes();
    uint64_t physicalBefore = GuestHeap::PhysicalAllocatedBytes();

    for (int op = 0; op < 20000; ++op) {
        // Five kinds in ten add a block, three free one and two reallocate, so the live set tends
        // to grow.
        unsigned kind = live.empty() ? 0 : rng() % 10;
        if (kind < 3) {
            uint32_t size = randomSize();
            uint32_t g = HostToGuest(GuestHeap::Alloc(size));
            ASSERT_NE(g, 0u);
            ASSERT_EQ(g % 32, 0u);
            ASSERT_LT(g, 0xA0000000u);
            fill(g, size, nextSeed);
            live[g] = {size, nextSeed++, false};
        } else if (kind < 5) {
            uint32_t size = randomSize();
            // The extra 16 bytes make up for the object header; the stored word is then size + 32,
            // so exactly size bytes are usable.
            uint32_t g = HostToGuest(GuestHeap::AllocPhysical(size + 16ull));
            ASSERT_NE(g, 0u);
            ASSERT_GE(g, 0xA0000000u);
            ASSERT_EQ(GuestLoad<uint64_t>(base, g - 16) - 32, size);
            fill(g, size, nextSeed);
            live[g] = {size, nextSeed++, true};
        } else if (kind < 8) {
            auto it = pick();
            // The content is checked just before the free, so damage done by any operation since
            // the block was filled shows up here.
            ASSERT_TRUE(holds(it->first, it->second.size, it->second.seed));
            GuestHeap::Free(base + it->first);
            live.erase(it);
        } else {
            auto it = pick();
            Live old = it->second;
            uint32_t from = it->first;
            uint32_t size = randomSize();
            uint32_t flags = rng() % 2 ? 8 : 0;
            // Must be read before GuestRealloc, which releases the old block and its size word.
            uint64_t oldUsable = GuestLoad<uint64_t>(base, from - 16) - 32;
            uint32_t to = GuestRealloc(flags, from, size);
            ASSERT_NE(to, 0u);
            // The old entry goes before the new one is stored: if the block came back at the same
            // address, erasing later would drop the new entry.
            live.erase(it);
            // Only bytes that both the old and the new size cover are sure to hold the old
            // pattern.
            uint32_t kept = std::min(old.size, size);
            ASSERT_TRUE(holds(to, kept, old.seed));
            // Bytes between the old requested size and the old usable size may hold leftovers, so
            // zeros are demanded only beyond oldUsable.
            if (flags && size > oldUsable) {
                ASSERT_TRUE(std::all_of(base + to + oldUsable, base + to + size, [](uint8_t b) { return b == 0; }));
            }
            fill(to, size, nextSeed);
            // Whichever heap the old block came from, a realloc result is a regular block.
            live[to] = {size, nextSeed++, false};
        }
    }
    for (auto& [g, l] : live) {
        ASSERT_TRUE(holds(g, l.size, l.seed));
        GuestHeap::Free(base + g);
    }
    EXPECT_EQ(GuestHeap::RegularAllocatedBytes(), regularBefore);
    EXPECT_EQ(GuestHeap::PhysicalAllocatedBytes(), physicalBefore);
}

// Several threads allocate and free in both heaps at once; every block keeps
// what its thread wrote (run under the TSan build too).
TEST_F(GuestHeapTest, ThreadsShareBothHeaps) {
    // Each thread works on its own block list and writes only its own ok element, so nothing but
    // the heaps is shared. Failures are reported through that flag and asserted in the main thread
    // after the joins.
    auto worker = [](unsigned seed, bool* ok) {
        std::mt19937 rng(seed);
        std::vector<std::pair<uint8_t*, uint8_t>> mine;
        for (int i = 0; i < 4000; ++i) {
            // At 64 blocks a thread has to free; below that, two draws in three allocate. This
            // keeps blocks moving between allocated and free throughout the run.
            if (mine.size() < 64 && rng() % 3) {
                uint8_t tag = static_cast<uint8_t>(rng());
                size_t size = 1 + rng() % 2000;
                auto* p =
                    static_cast<uint8_t*>(rng() % 2 ? GuestHeap::Alloc(size) : GuestHeap::AllocPhysical(size + 16));
                if (!p) {
                    *ok = false;
                    return;
                }
                std::memset(p, tag, size);
                p[size - 1] = tag;
                mine.push_back({p, tag});
            } else if (!mine.empty()) {
                size_t k = rng() % mine.size();
                if (mine[k].first[0] != mine[k].second) *ok = false;
                GuestHeap::Free(mine[k].first);
                // Order does not matter, so the last entry fills the gap instead of shifting the
                // rest.
                mine[k] = mine.back();
                mine.pop_back();
            }
        }
        for (auto& [p, tag] : mine) {
            if (p[0] != tag) *ok = false;
            GuestHeap::Free(p);
        }
    };
    bool ok[4] = {true, true, true, true};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) threads.emplace_back(worker, 100 + t, &ok[t]);
    for (auto& t : threads) t.join();
    for (bool b : ok) EXPECT_TRUE(b);
}
