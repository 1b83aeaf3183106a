// Per-frame staging memory: how game threads hand the render thread bulk
// data by pointer (runs of shader constants, vertex copies of draws). A piece
// stays valid until the render thread has consumed the frame it was taken
// in: three allocators of 16 MiB host chunks are used in turn, one per
// submitted frame, and an allocator is reset when the frame three frames
// later is opened. Small requests come from a 64 KiB block of the calling
// thread, taken from the current frame's allocator, without a lock.
#pragma once

#include <cstdint>

constexpr uint32_t kStagingChunkSize = 0x1000000;   // 16 MiB
constexpr uint32_t kStagingThreadBlockSize = 65536; // a thread's block for small requests
constexpr uint32_t kStagingSmallRequestMax = 16384; // larger requests go to the allocator directly
constexpr uint32_t kStagingAllocatorCount = 3;

// A 16-byte aligned piece of `size` bytes of the current frame's staging
// memory (rounded up to 16 in the allocator). Requests up to 16,384 bytes
// come from the calling thread's block, larger ones from the frame's
// allocator. A request larger than a chunk gets a chunk of its own size,
// kept like every chunk. Any thread; never fails (a host allocation failure
// ends the process as any allocation does).
void* AllocateStaging(uint32_t size);

// The frame boundary: `nextFrame` is the submitted-frame count Video::Present
// is about to reach. Resets the allocator of that frame (nextFrame mod 3)
// to its first chunk (its chunks stay allocated) and makes it the one
// AllocateStaging takes from. Called before the counter is raised, by the
// thread that presents.
void ResetStagingForFrame(uint32_t nextFrame);

// The submitted-frame count the staging memory currently serves (0 at start).
uint32_t StagingFrame();
