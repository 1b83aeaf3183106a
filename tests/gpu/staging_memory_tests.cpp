// Per-frame staging memory: where each request comes from (the thread's
// block or the frame's allocator), the cursor rules, the reuse three frames
// later, oversized requests, and four threads at once.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "gpu/staging_memory.h"

namespace {

// Runs `body` on a thread of its own, so it starts without a block.
void OnFreshThread(const std::function<void()>& body) {
    // The new thread works on its own copy of `body`. Joining before the return keeps the caller's
    // locals, which the lambdas capture by reference, alive for as long as the body runs.
    std::thread thread(body);
    thread.join();
}

const uint8_t* Bytes(const void* p) {
    return static_cast<const uint8_t*>(p);
}

// One row of the table below. `name` goes into the trace of a failing check, so it states the rule
// being tested.
struct StagingCase {
    const char* name;
    // Runs on a fresh thread with the frame's allocator reset; checks itself.
    std::function<void(StagingAllocator&)> run;
};

} // namespace

TEST(StagingMemory, RequestsGoWhereTheRulesSay) {
    const StagingCase cases[] = {
        {"16,384 bytes come from the thread's block",
         [](StagingAllocator& allocator) {
             const uint8_t* first = Bytes(AllocateStaging(16));
             // The 16 bytes moved the allocator's cursor by a whole block, not by 16.
             EXPECT_EQ(allocator.Offset(), kStagingThreadBlockSize); // the block was taken
             const uint8_t* second = Bytes(AllocateStaging(16384));
             // 16,384 is the largest size still served from the block: the piece follows the first
             // 16 bytes, and the allocator's cursor stays put.
             EXPECT_EQ(second, first + 16);
             EXPECT_EQ(allocator.Offset(), kStagingThreadBlockSize);
         }},
        {"16,385 bytes (16,400 rounded) come from the allocator",
         [](StagingAllocator& allocator) {
             // Gives the thread a block first, so the larger request has one it could wrongly be
             // taken from.
             AllocateStaging(16);
             const uint32_t before = allocator.Offset();
             const uint8_t* piece = Bytes(AllocateStaging(16385));
             EXPECT_EQ(piece, allocator.Chunk(0) + before);
             // Sizes round up to the next multiple of 16: 16,385 is 1,024 * 16 + 1, so it takes
             // 1,025 * 16 = 16,400.
             EXPECT_EQ(allocator.Offset(), before + 16400);
         }},
        {"two requests of 40,000 bytes lie 40,000 apart in one chunk",
         [](StagingAllocator& allocator) {
             const uint8_t* a = Bytes(AllocateStaging(40000));
             const uint8_t* b = Bytes(AllocateStaging(40000));
             EXPECT_EQ(b - a, 40000);
             EXPECT_EQ(a, allocator.Chunk(0));
             EXPECT_EQ(allocator.ChunkIndex(), 0u);
         }},
        {"a block holding 60,000 bytes takes a new block for 8,000",
         [](StagingAllocator& allocator) {
             const uint8_t* block = Bytes(AllocateStaging(16384));
             // Three pieces of 16,384 make 49,152, and 10,848 more make 60,000. Each size is a
             // multiple of 16, so rounding adds nothing to the sum.
             AllocateStaging(16384);
             AllocateStaging(16384);
             const uint8_t* last = Bytes(AllocateStaging(10848)); // 60,000 used
             EXPECT_EQ(last, block + 49152);
             const uint8_t* piece = Bytes(AllocateStaging(8000));
             // The new block directly follows the old one because nothing else has taken memory
             // from this allocator in between.
             EXPECT_EQ(piece, block + kStagingThreadBlockSize); // the next block, the old tail abandoned
             EXPECT_EQ(allocator.Offset(), 2 * kStagingThreadBlockSize);
             EXPECT_EQ(Bytes(AllocateStaging(16)), piece + 8000);
         }},
        {"a request that does not fit the chunk's rest starts the next chunk",
         [](StagingAllocator& allocator) {
             // Calls the allocator directly, so no thread block moves the cursor. At most 100
             // bytes of the chunk remain, too few for the 200 that follow.
             allocator.Allocate(kStagingChunkSize - 100);
             const uint8_t* piece = Bytes(allocator.Allocate(200));
             EXPECT_EQ(allocator.ChunkIndex(), 1u);
             EXPECT_EQ(piece, allocator.Chunk(1));
             // 200 rounds up to 13 * 16 = 208, counted from the start of the new chunk.
             EXPECT_EQ(allocator.Offset(), 208u);
         }},
        {"20 MiB get a block of their own until the reset",
         [](StagingAllocator& allocator) {
             AllocateStaging(16);
             const uint32_t offset = allocator.Offset();
             auto* piece = static_cast<uint8_t*>(AllocateStaging(20u << 20));
             ASSERT_NE(piece, nullptr);
             EXPECT_EQ(reinterpret_cast<uintptr_t>(piece) % kStagingAlignment, 0u);
             std::memset(piece, 0x5A, 20u << 20); // all of it is the caller's
             EXPECT_EQ(allocator.OversizedCount(), 1u);
             // The chunk cursor has not moved, so the large request took nothing from the chunks.
             EXPECT_EQ(allocator.Offset(), offset);
             EXPECT_EQ(allocator.ChunkIndex(), 0u);
             // `piece` must not be used after this call.
             allocator.Reset();
             EXPECT_EQ(allocator.OversizedCount(), 0u);
         }},
    };
    // Incremented before use, so the six cases run as frames 31 to 36 and each has a frame number
    // of its own.
    uint32_t frame = 30;
    for (const StagingCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++frame;
        // Has to come before the thread starts, because the body's requests go to the frame set
        // here.
        ResetStagingForFrame(frame);
        OnFreshThread([&] { c.run(StagingAllocatorFor(frame)); });
    }
}

TEST(StagingMemory, TheFirstRequestAfterThreePresentsReusesTheFirstChunk) {
    OnFreshThread([] {
        const uint32_t frame = 60; // 60 mod 3 = 0
        ResetStagingForFrame(frame);
        // 20,000 is above the 16,384 limit, so the piece comes straight from the allocator and its
        // address shows the cursor.
        const uint8_t* first = Bytes(AllocateStaging(20000));
        const uint8_t* chunk = StagingAllocatorFor(frame).Chunk(0);
        EXPECT_EQ(first, chunk);
        AllocateStaging(20000);
        // Frames 61 and 62 take the other two allocators; 63 resets this one.
        ResetStagingForFrame(frame + 1);
        // `chunk + 40000` is where the cursor of frame 60 stands after two requests; a piece there
        // would mean the frame had not changed.
        EXPECT_NE(Bytes(AllocateStaging(20000)), chunk + 40000);
        ResetStagingForFrame(frame + 2);
        ResetStagingForFrame(frame + 3);
        EXPECT_EQ(&StagingAllocatorFor(frame + 3), &StagingAllocatorFor(frame));
        EXPECT_EQ(StagingFrame(), frame + 3);
        EXPECT_EQ(Bytes(AllocateStaging(20000)), chunk);
        // Only the one request since the reset counts; the 40,000 bytes of frame 60 are gone.
        EXPECT_EQ(StagingAllocatorFor(frame).Offset(), 20000u);
    });
}

TEST(StagingMemory, ABlockOfAnOlderFrameIsReplacedAtTheNextRequest) {
    OnFreshThread([] {
        ResetStagingForFrame(90);
        // 64 bytes leave plenty of room in the block, so only the change of frame can make the
        // thread give it up.
        const uint8_t* old = Bytes(AllocateStaging(64));
        ResetStagingForFrame(91);
        const uint8_t* piece = Bytes(AllocateStaging(64));
        EXPECT_EQ(piece, StagingAllocatorFor(91).Chunk(0));
        EXPECT_NE(piece, old + 64);
    });
}

TEST(StagingMemory, FourThreadsGetPiecesThatNeverOverlap) {
    // Done once before the threads start; no reset follows, so all pieces stay live until they are
    // compared.
    ResetStagingForFrame(120);
    constexpr int kThreads = 4, kRequests = 3000;
    std::vector<std::vector<std::pair<uint8_t*, uint32_t>>> pieces(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRequests; ++i) {
                // The factor runs from 0 to 599. Up to 341 the size is at most 16,384 and comes
                // from the thread's block; from 342 (16,432 bytes) it comes from the shared
                // allocator, so both paths run side by side.
                const uint32_t size = 16 + uint32_t((i * 37 + t * 11) % 600) * 48; // up to 28,768 bytes
                auto* piece = static_cast<uint8_t*>(AllocateStaging(size));
                std::memset(piece, t + 1, size);
                // Needs no lock: the outer vector has its final size already, and each thread
                // appends only to its own entry.
                pieces[t].push_back({piece, size});
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Ordered by address, so the pieces of all threads can be checked in one pass.
    std::set<std::pair<uint8_t*, uint32_t>> all;
    for (int t = 0; t < kThreads; ++t) {
        for (auto [piece, size] : pieces[t]) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(piece) % kStagingAlignment, 0u);
            // Another thread writing into this piece would have changed a byte.
            ASSERT_EQ(piece[0], t + 1);
            ASSERT_EQ(piece[size - 1], t + 1);
            all.insert({piece, size});
        }
    }
    uint8_t* end = nullptr;
    for (auto [piece, size] : all) {
        if (end) {
            EXPECT_GE(piece, end);
        }
        // Keeps the furthest end so far, so a piece lying inside an earlier one cannot pull it
        // back and hide a later overlap.
        end = std::max(end, piece + size);
    }
}
