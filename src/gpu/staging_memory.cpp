#include "gpu/staging_memory.h"

#include <algorithm>
#include <atomic>

namespace {

uint64_t RoundUp16(uint64_t size) {
    return (size + (kStagingAlignment - 1)) & ~uint64_t(kStagingAlignment - 1);
}

// The default operator new aligns to 16 bytes on this platform, which is the
// alignment every piece promises.
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= kStagingAlignment);
std::unique_ptr<uint8_t[]> NewBlock(uint64_t size) {
    return std::unique_ptr<uint8_t[]>(new uint8_t[size]);
}

std::atomic<uint32_t> CurrentFrame {0};

// The calling thread's block for small requests.
struct ThreadBlock {
    uint8_t* block = nullptr;
    uint32_t used = 0;
    uint32_t frame = 0; // the submitted-frame count it was taken in
};
thread_local ThreadBlock tBlock;

} // namespace

void* StagingAllocator::Allocate(uint32_t size) {
    std::lock_guard lock(mutex_);
    if (size > kStagingChunkSize) {
        // Past the chunk it would start: a block of its own until the reset.
        oversized_.push_back(NewBlock(RoundUp16(size)));
        return oversized_.back().get();
    }
    if (uint64_t(offset_) + size > kStagingChunkSize) {
        ++chunkIndex_;
        offset_ = 0;
    }
    if (chunks_.size() < size_t(chunkIndex_) + 1) chunks_.resize(size_t(chunkIndex_) + 1);
    std::unique_ptr<uint8_t[]>& chunk = chunks_[chunkIndex_];
    if (!chunk) chunk = NewBlock(kStagingChunkSize);
    uint8_t* piece = chunk.get() + offset_;
    // A piece that ends within 15 bytes of the chunk's end leaves the offset
    // at the end (never past it), so the next request starts a new chunk.
    offset_ = static_cast<uint32_t>(std::min<uint64_t>(offset_ + RoundUp16(size), kStagingChunkSize));
    return piece;
}

void StagingAllocator::Reset() {
    std::lock_guard lock(mutex_);
    chunkIndex_ = 0;
    offset_ = 0;
    oversized_.clear();
}

uint32_t StagingAllocator::ChunkIndex() const {
    std::lock_guard lock(mutex_);
    return chunkIndex_;
}

uint32_t StagingAllocator::Offset() const {
    std::lock_guard lock(mutex_);
    return offset_;
}

size_t StagingAllocator::ChunkCount() const {
    std::lock_guard lock(mutex_);
    return chunks_.size();
}

const uint8_t* StagingAllocator::Chunk(size_t index) const {
    std::lock_guard lock(mutex_);
    return index < chunks_.size() ? chunks_[index].get() : nullptr;
}

size_t StagingAllocator::OversizedCount() const {
    std::lock_guard lock(mutex_);
    return oversized_.size();
}

StagingAllocator& StagingAllocatorFor(uint32_t frame) {
    static auto* allocators = new StagingAllocator[kStagingAllocatorCount];
    return allocators[frame % kStagingAllocatorCount];
}

void* AllocateStaging(uint32_t size) {
    const uint32_t frame = CurrentFrame.load(std::memory_order_acquire);
    const uint64_t rounded = RoundUp16(size);
    if (rounded > kStagingSmallRequestMax) return StagingAllocatorFor(frame).Allocate(size);
    if (!tBlock.block || tBlock.frame != frame || tBlock.used + rounded > kStagingThreadBlockSize) {
        tBlock.block = static_cast<uint8_t*>(StagingAllocatorFor(frame).Allocate(kStagingThreadBlockSize));
        tBlock.frame = frame;
        tBlock.used = 0;
    }
    void* piece = tBlock.block + tBlock.used;
    tBlock.used += static_cast<uint32_t>(rounded);
    return piece;
}

void ResetStagingForFrame(uint32_t nextFrame) {
    StagingAllocatorFor(nextFrame).Reset();
    CurrentFrame.store(nextFrame, std::memory_order_release);
}

uint32_t StagingFrame() {
    return CurrentFrame.load(std::memory_order_acquire);
}
