// Per-frame staging memory: small requests from the thread's block, large
// ones from the frame's allocator, blocks replaced when the frame changes or
// they are full, allocators reused three frames later.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>

#include "gpu/staging_memory.h"

namespace {

uintptr_t Address(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

} // namespace

TEST(StagingMemory, SmallRequestsShareTheThreadsBlock) {
    std::thread([] {
        uint8_t* first = static_cast<uint8_t*>(AllocateStaging(100));
        uint8_t* second = static_cast<uint8_t*>(AllocateStaging(16384));
        EXPECT_EQ(Address(first) % 16, 0u);
        EXPECT_EQ(second, first + 112); // 100 rounded up to 16
        // 16,385 bytes (16,400 rounded) go to the allocator, not the block.
        uint8_t* large = static_cast<uint8_t*>(AllocateStaging(16385));
        uint8_t* third = static_cast<uint8_t*>(AllocateStaging(16));
        EXPECT_EQ(third, second + 16384);
        EXPECT_TRUE(large < first || large >= first + kStagingThreadBlockSize);
        std::memset(large, 0xAB, 16385);
        std::memset(first, 0xCD, 100);
    }).join();
}

TEST(StagingMemory, LargeRequestsComeFromTheAllocatorOneAfterAnother) {
    std::thread([] {
        uint8_t* a = static_cast<uint8_t*>(AllocateStaging(40000));
        uint8_t* b = static_cast<uint8_t*>(AllocateStaging(40000));
        EXPECT_EQ(b, a + 40000);
        // A request larger than a chunk gets a chunk of its own size.
        uint8_t* huge = static_cast<uint8_t*>(AllocateStaging(kStagingChunkSize + 100));
        std::memset(huge, 1, kStagingChunkSize + 100);
        uint8_t* after = static_cast<uint8_t*>(AllocateStaging(40000));
        EXPECT_TRUE(after < huge || after >= huge + kStagingChunkSize + 100);
    }).join();
}

TEST(StagingMemory, AFullBlockIsReplaced) {
    std::thread([] {
        uint8_t* block = static_cast<uint8_t*>(AllocateStaging(16384));
        for (int i = 0; i < 2; ++i) AllocateStaging(16384);
        uint8_t* last = static_cast<uint8_t*>(AllocateStaging(10848)); // 60,000 used
        EXPECT_EQ(last, block + 3 * 16384);
        uint8_t* next = static_cast<uint8_t*>(AllocateStaging(8000));
        EXPECT_TRUE(next < block || next >= block + kStagingThreadBlockSize); // the tail is abandoned
        EXPECT_EQ(static_cast<uint8_t*>(AllocateStaging(16)), next + 8000);
    }).join();
}

TEST(StagingMemory, AllocatorsAreReusedThreeFramesLater) {
    std::thread([] {
        const uint32_t frame = StagingFrame();
        ResetStagingForFrame(frame + 3); // the allocator of this frame, from its first chunk
        uint8_t* start = static_cast<uint8_t*>(AllocateStaging(40000));
        AllocateStaging(40000);
        uint8_t* block = static_cast<uint8_t*>(AllocateStaging(64));
        // The next frame: another allocator, and a new block for the thread.
        ResetStagingForFrame(frame + 4);
        EXPECT_EQ(StagingFrame(), frame + 4);
        uint8_t* nextFrame = static_cast<uint8_t*>(AllocateStaging(64));
        EXPECT_NE(nextFrame, block + 64);
        ResetStagingForFrame(frame + 5);
        ResetStagingForFrame(frame + 6); // three frames on: the first allocator again, reset
        EXPECT_EQ(static_cast<uint8_t*>(AllocateStaging(40000)), start);
    }).join();
}
