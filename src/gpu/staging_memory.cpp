#include "gpu/staging_memory.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr uint32_t kStagingAlignment = 16;

uint64_t RoundUp16(uint64_t size) {
    return (size + (kStagingAlignment - 1)) & ~uint64_t(kStagingAlignment - 1);
}

struct Chunk {
    std::unique_ptr<uint8_t[]> bytes;
    uint64_t size = 0;
};

class StagingAllocator {
public:
    // A 16-byte aligned piece of the current chunk, moving to the next chunk
    // (made on first use) when it does not fit.
    void* Allocate(uint32_t size) {
        std::lock_guard lock(mutex_);
        if (offset_ != 0 && offset_ + size > kStagingChunkSize) {
            ++chunkIndex_;
            offset_ = 0;
        }
        if (chunks_.size() < chunkIndex_ + 1) chunks_.resize(chunkIndex_ + 1);
        Chunk& chunk = chunks_[chunkIndex_];
        if (!chunk.bytes || chunk.size < size) {
            chunk.size = std::max<uint64_t>(kStagingChunkSize, size);
            chunk.bytes.reset(new (std::align_val_t(kStagingAlignment)) uint8_t[chunk.size]);
        }
        void* piece = chunk.bytes.get() + offset_;
        offset_ += RoundUp16(size);
        return piece;
    }

    void Reset() {
        std::lock_guard lock(mutex_);
        chunkIndex_ = 0;
        offset_ = 0;
    }

private:
    std::recursive_mutex mutex_;
    std::vector<Chunk> chunks_;
    uint32_t chunkIndex_ = 0;
    uint64_t offset_ = 0;
};

StagingAllocator& Allocator(uint32_t frame) {
    // Made on first use and never destroyed: game threads may still stage
    // while the process ends.
    static auto* allocators = new StagingAllocator[kStagingAllocatorCount];
    return allocators[frame % kStagingAllocatorCount];
}

std::atomic<uint32_t> CurrentFrame {0};

struct ThreadBlock {
    uint8_t* block = nullptr;
    uint32_t used = 0;
    uint32_t frame = 0;
};
thread_local ThreadBlock tBlock;

} // namespace

void* AllocateStaging(uint32_t size) {
    const uint32_t frame = CurrentFrame.load(std::memory_order_acquire);
    const uint64_t rounded = RoundUp16(size);
    if (rounded > kStagingSmallRequestMax) return Allocator(frame).Allocate(size);
    if (!tBlock.block || tBlock.frame != frame || tBlock.used + rounded > kStagingThreadBlockSize) {
        tBlock.block = static_cast<uint8_t*>(Allocator(frame).Allocate(kStagingThreadBlockSize));
        tBlock.frame = frame;
        tBlock.used = 0;
    }
    void* piece = tBlock.block + tBlock.used;
    tBlock.used += static_cast<uint32_t>(rounded);
    return piece;
}

void ResetStagingForFrame(uint32_t nextFrame) {
    Allocator(nextFrame).Reset();
    CurrentFrame.store(nextFrame, std::memory_order_release);
}

uint32_t StagingFrame() {
    return CurrentFrame.load(std::memory_order_acquire);
}
