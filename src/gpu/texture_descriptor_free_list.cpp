/*
 * Hands out slots of the texture descriptor set, reusing returned indices before raising the
 * counter; the two free functions forward to the process-wide list, whose mutex guards counter and
 * stack together.
 */
#include "gpu/texture_descriptor_free_list.h"

#include "base/log.h"

DescriptorFreeList TextureDescriptorFreeList;

uint32_t DescriptorFreeList::Allocate() {
    std::lock_guard lock(mutex_);
    if (!returned_.empty()) {
        uint32_t index = returned_.back();
        returned_.pop_back();
        return index;
    }
    if (next_ < kTextureDescriptorCount) return next_++;
    LogError("AllocateTextureDescriptor", "All {} texture descriptors are in use; the texture shows blank",
             kTextureDescriptorCount);
    return kBlankTexture2DIndex;
}

void DescriptorFreeList::Free(uint32_t index) {
    // Checked before the lock, since it reads constants only. An index must come back once: a
    // second push would hand the slot out twice.
    if (index < kFirstFreeTextureDescriptor || index >= kTextureDescriptorCount) return;
    std::lock_guard lock(mutex_);
    returned_.push_back(index);
}

void DescriptorFreeList::Reset() {
    std::lock_guard lock(mutex_);
    next_ = kFirstFreeTextureDescriptor;
    returned_.clear();
}

uint32_t DescriptorFreeList::InUse() const {
    std::lock_guard lock(mutex_);
    // After three allocations and one Free, next_ is 6: 6 - 3 - 1 = 2.
    return next_ - kFirstFreeTextureDescriptor - static_cast<uint32_t>(returned_.size());
}

uint32_t AllocateTextureDescriptor() {
    return TextureDescriptorFreeList.Allocate();
}

void FreeTextureDescriptor(uint32_t index) {
    TextureDescriptorFreeList.Free(index);
}
