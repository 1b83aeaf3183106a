// A free list of descriptor slots: a counter of the next never-used
// index and a stack of returned ones, under one lock. Indices 0-2 hold the
// blank textures and are never handed out.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

// Size of the texture descriptor set.
constexpr uint32_t kTextureDescriptorCount = 65536;
// The blank 2D, 3D and cube textures.
constexpr uint32_t kBlankTexture2DIndex = 0;
constexpr uint32_t kBlankTexture3DIndex = 1;
constexpr uint32_t kBlankTextureCubeIndex = 2;
constexpr uint32_t kFirstFreeTextureDescriptor = 3;

class DescriptorFreeList {
public:
    // The most recently returned index, else the next never-used one. When
    // the set is full the request gets index 0 (the blank 2D texture, which
    // is never overwritten) and an error line is logged. Any thread.
    uint32_t Allocate();
    // Gives an index back for reuse. The blank textures' indices (0-2) are
    // ignored, so a record that got index 0 from a full set returns nothing.
    // Any thread.
    void Free(uint32_t index);
    // Back to the state at process start (counter 3, nothing returned). For
    // the device's teardown in tests.
    void Reset();

    // Indices handed out so far that were never returned; for tests.
    uint32_t InUse() const;

private:
    mutable std::mutex mutex_;
    uint32_t next_ = kFirstFreeTextureDescriptor;
    std::vector<uint32_t> returned_;
};

// The process-wide free list of the texture descriptor set.
extern DescriptorFreeList TextureDescriptorFreeList;

// AllocateTextureDescriptor: TextureDescriptorFreeList.Allocate().
uint32_t AllocateTextureDescriptor();
// Returns an index to TextureDescriptorFreeList.
void FreeTextureDescriptor(uint32_t index);
