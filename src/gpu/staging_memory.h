// Per-frame staging memory: how game threads hand the render thread bulk
// data by pointer (runs of shader constants, vertex copies of draws). A piece
// stays valid until the render thread has consumed the frame it was taken
// in: three allocators of 16 MiB host chunks are used in turn, one per
// submitted frame, and an allocator is reset when the frame three frames
// later is opened (Video::Present waits for the previous frame first, so the
// render thread is done with it). Small requests come from a 64 KiB block of
// the calling thread, taken from the current frame's allocator, without a
// lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

constexpr uint32_t kStagingChunkSize = 0x1000000;   // 16 MiB
constexpr uint32_t kStagingThreadBlockSize = 65536; // a thread's block for small requests
constexpr uint32_t kStagingSmallRequestMax = 16384; // larger requests go to the allocator directly
constexpr uint32_t kStagingAllocatorCount = 3;
constexpr uint32_t kStagingAlignment = 16;

// One frame's staging memory: 16 MiB chunks made on first use and kept for
// the run, a cursor (chunk index, offset) that Reset puts back to the start,
// and blocks of their own for requests larger than a chunk, freed at Reset.
// Any thread; each call takes the allocator's recursive mutex.
class StagingAllocator {
public:
    // A 16-byte aligned piece of `size` bytes, valid until the next Reset.
    // What does not fit in the rest of the current chunk starts the next one
    // (the tail is abandoned). A request above the chunk size gets a block of
    // its own and leaves the cursor alone. Host memory that cannot be had
    // raises std::bad_alloc, as any host allocation does.
    void* Allocate(uint32_t size);

    // Back to chunk 0, offset 0; the chunks stay, the oversized blocks are
    // freed. The render thread must be done with the frame's pieces.
    void Reset();

    // The cursor, the chunks made so far (null entries included) and the
    // oversized blocks alive; for tests and statistics.
    uint32_t ChunkIndex() const;
    uint32_t Offset() const;
    size_t ChunkCount() const;
    const uint8_t* Chunk(size_t index) const;
    size_t OversizedCount() const;

private:
    mutable std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<uint8_t[]>> chunks_;
    std::vector<std::unique_ptr<uint8_t[]>> oversized_;
    uint32_t chunkIndex_ = 0;
    uint32_t offset_ = 0;
};

// The allocator that serves submitted-frame count `frame` (frame mod 3).
// Made on first use and never destroyed: game threads may stage while the
// process ends.
StagingAllocator& StagingAllocatorFor(uint32_t frame);

// A 16-byte aligned piece of `size` bytes of the current frame's staging
// memory. Sizes rounded up to 16 of at most 16,384 bytes come from the
// calling thread's 64 KiB block (a new block is taken from the frame's
// allocator when the block belongs to an older frame or the piece does not
// fit; the old block's tail is abandoned); larger ones from the frame's
// allocator directly. Any thread.
void* AllocateStaging(uint32_t size);

// The frame boundary: `nextFrame` is the submitted-frame count Video::Present
// is about to reach. Resets the allocator of that frame (its chunks stay)
// and makes it the one AllocateStaging takes from. Called by the presenting
// thread before it raises the counter.
void ResetStagingForFrame(uint32_t nextFrame);

// The submitted-frame count the staging memory currently serves (0 at start).
uint32_t StagingFrame();
