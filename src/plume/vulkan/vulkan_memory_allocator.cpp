/*
 * Sub-allocates Vulkan device memory. allocate() picks a memory type, then either gives a request
 * larger than half a block its own device memory or looks for room in the existing blocks of the
 * same type and linearity, adding a block when none has room. free() takes a VulkanAllocation
 * back, merges its range with free neighbours and may hand an empty block back to the driver. The
 * block list and the dedicated counters are shared state under one mutex, which the public methods
 * take and the private helpers expect to be held where they touch a block.
 */
#include "plume/vulkan/vulkan_memory_allocator.h"

#include <algorithm>
#include <bit>

#include "plume/vulkan/vulkan_calls.h"
#include "plume/vulkan/vulkan_result.h"

namespace plume {

namespace {

// Rounds up to a multiple of the alignment, which must be a power of two because the mask is built
// from it: 20 with alignment 16 becomes 35 & ~15 = 32.
VkDeviceSize AlignUp(VkDeviceSize value, VkDeviceSize alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

} // namespace

VulkanMemoryAllocator::VulkanMemoryAllocator(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                                             const Options& options)
    : device(device), properties(properties), options(options) {
}

VulkanMemoryAllocator::~VulkanMemoryAllocator() {
    // Releases the blocks alone. A dedicated allocation is known only to the VulkanAllocation that
    // describes it, so its holder has to pass it to free() before the allocator goes away.
    for (auto& block : blocks) vkFreeMemory(device, block->memory, nullptr);
}

int VulkanMemoryAllocator::findMemoryType(uint32_t typeBits, VkMemoryPropertyFlags required,
                                          VkMemoryPropertyFlags preferred) const {
    int best = -1;
    // Starting below zero lets a type with none of the preferred flags (score 0) still win when it
    // is the sole match. The strict comparison below keeps the lowest index on a tie.
    int bestScore = -1;
    for (uint32_t i = 0; i < properties.memoryTypeCount; ++i) {
        if (!(typeBits & (1u << i))) continue;
        VkMemoryPropertyFlags flags = properties.memoryTypes[i].propertyFlags;
        if ((flags & required) != required) continue;
        int score = std::popcount(flags & preferred);
        if (score > bestScore) {
            best = static_cast<int>(i);
            bestScore = score;
        }
    }
    return best;
}

bool VulkanMemoryAllocator::allocateMemory(VkDeviceSize size, uint32_t memoryType, bool linear, VkDeviceMemory* memory,
                                           void** mapped, Error* error) {
    VkMemoryAllocateFlagsInfo flagsInfo =
        VkStruct<VkMemoryAllocateFlagsInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO);
    flagsInfo.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
    VkMemoryAllocateInfo info = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    info.allocationSize = size;
    info.memoryTypeIndex = memoryType;
    // Device addresses are a matter of buffers, so memory for optimally tiled images goes without
    // the flag. flagsInfo is a local, which is enough because the chain is read during the call.
    if (linear && options.deviceAddress) info.pNext = &flagsInfo;
    VkResult result = vkAllocateMemory(device, &info, nullptr, memory);
    if (!VkOk(result, "vkAllocateMemory", error)) return false;
    *mapped = nullptr;
    if (properties.memoryTypes[memoryType].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) {
        // Maps the whole object once, since Vulkan does not let a memory object be mapped a second
        // time. Allocations within a block share this pointer and add their offset.
        result = vkMapMemory(device, *memory, 0, VK_WHOLE_SIZE, 0, mapped);
        if (result != VK_SUCCESS) {
            // The memory is given back here, so a false return leaves the caller nothing to free.
            vkFreeMemory(device, *memory, nullptr);
            *memory = VK_NULL_HANDLE;
            return SetVkError(error, "vkMapMemory", result);
        }
    }
    return true;
}

VkDeviceSize VulkanMemoryAllocator::heapSize(uint32_t memoryType) const {
    return properties.memoryHeaps[properties.memoryTypes[memoryType].heapIndex].size;
}

bool VulkanMemoryAllocator::allocateFromBlock(VulkanMemoryBlock& block, VkDeviceSize size, VkDeviceSize alignment,
                                              VulkanAllocation* out) {
    auto best = block.freeRanges.end();
    VkDeviceSize bestSize = ~VkDeviceSize(0);
    for (auto it = block.freeRanges.begin(); it != block.freeRanges.end(); ++it) {
        VkDeviceSize aligned = AlignUp(it->first, alignment);
        // The size has to fit after the start is aligned, so a range that is large enough on paper
        // can still be passed over. Among those that fit, the smallest wins; an exact match ends
        // the search because nothing smaller could hold the request.
        if (aligned + size <= it->first + it->second && it->second < bestSize) {
            best = it;
            bestSize = it->second;
            if (bestSize == size) break;
        }
    }
    if (best == block.freeRanges.end()) return false;
    VkDeviceSize rangeOffset = best->first;
    VkDeviceSize rangeSize = best->second;
    VkDeviceSize aligned = AlignUp(rangeOffset, alignment);
    block.freeRanges.erase(best);
    // The gap before the aligned start and the tail after the end stay free. Taking 64 bytes at
    // alignment 64 from a range of 240 at 16 leaves 48 at 16 and 128 at 128. The gap is not
    // counted in `used`.
    if (aligned > rangeOffset) block.freeRanges.emplace(rangeOffset, aligned - rangeOffset);
    VkDeviceSize end = aligned + size;
    if (end < rangeOffset + rangeSize) block.freeRanges.emplace(end, rangeOffset + rangeSize - end);
    block.used += size;
    out->memory = block.memory;
    out->offset = aligned;
    out->size = size;
    out->mapped = block.mapped ? static_cast<uint8_t*>(block.mapped) + aligned : nullptr;
    out->block = &block;
    return true;
}

bool VulkanMemoryAllocator::allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags required,
                                     VkMemoryPropertyFlags preferred, bool linear, VulkanAllocation* out,
                                     Error* error) {
    int type = findMemoryType(requirements.memoryTypeBits, required, preferred);
    if (type < 0) {
        Error::SetFmt(error, "No memory type fits (allowed types 0x{:X}, required properties 0x{:X})",
                      requirements.memoryTypeBits, required);
        return false;
    }
    auto memoryType = static_cast<uint32_t>(type);
    // Sizes are whole multiples of 16, so 100 bytes take 112. free() relies on the same rounded
    // size being kept in the allocation.
    VkDeviceSize size = AlignUp(requirements.size, 16);
    VkDeviceSize alignment = requirements.alignment ? requirements.alignment : 1;
    // Asking the driver for more than the heap holds is not allowed at all.
    VkDeviceSize heap = heapSize(memoryType);
    if (size > heap) {
        Error::SetFmt(error, "{} bytes do not fit in the memory heap of {} bytes", size, heap);
        return false;
    }
    VkDeviceSize blockSize = std::min(options.blockSize, heap);

    std::lock_guard lock(mutex);
    size_t total = blocks.size() + dedicatedCount;
    bool underLimit = options.maxBlockCount == 0 || total < options.maxBlockCount;
    auto limitReached = [&] {
        Error::SetFmt(error, "The pool's limit of {} memory blocks is reached", options.maxBlockCount);
        return false;
    };
    // With 64 MiB blocks, 33 MiB gets its own memory while exactly 32 MiB still goes into a block.
    // This also means that a request reaching the code below fits in a new block.
    if (size > blockSize / 2) {
        if (!underLimit) return limitReached();
        void* mapped = nullptr;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        if (!allocateMemory(size, memoryType, linear, &memory, &mapped, error)) return false;
        *out = VulkanAllocation {memory, 0, size, mapped, nullptr};
        ++dedicatedCount;
        dedicatedBytes += size;
        return true;
    }
    for (auto& block : blocks) {
        if (block->memoryType != memoryType || block->linear != linear) continue;
        // A cheap rejection by total free bytes. Passing it proves nothing about one contiguous
        // range, so allocateFromBlock can still refuse.
        if (block->size - block->used < size) continue;
        if (allocateFromBlock(*block, size, alignment, out)) return true;
    }
    if (!underLimit) return limitReached();
    auto block = std::make_unique<VulkanMemoryBlock>();
    if (!allocateMemory(blockSize, memoryType, linear, &block->memory, &block->mapped, error)) return false;
    block->size = blockSize;
    block->memoryType = memoryType;
    block->linear = linear;
    block->freeRanges.emplace(0, blockSize);
    // The block joins the list only once its memory exists, so a failure above changes no state.
    // Allocations keep a raw pointer to it, which survives growth of the vector because the
    // elements are unique_ptrs.
    blocks.push_back(std::move(block));
    return allocateFromBlock(*blocks.back(), size, alignment, out);
}

void VulkanMemoryAllocator::free(VulkanAllocation& allocation) {
    if (allocation.memory == VK_NULL_HANDLE) return;
    std::lock_guard lock(mutex);
    if (!allocation.block) {
        vkFreeMemory(device, allocation.memory, nullptr);
        --dedicatedCount;
        dedicatedBytes -= allocation.size;
        allocation = {};
        return;
    }
    VulkanMemoryBlock& block = *allocation.block;
    VkDeviceSize offset = allocation.offset;
    VkDeviceSize size = allocation.size;
    block.used -= size;
    // Finds the first free range after the allocation. With free ranges of 64 at 0 and 64 at 128,
    // freeing 64 at 64 first absorbs the later one (128 bytes at 64), then the earlier one,
    // leaving 192 at 0.
    auto next = block.freeRanges.lower_bound(offset);
    if (next != block.freeRanges.end() && offset + size == next->first) {
        size += next->second;
        next = block.freeRanges.erase(next);
    }
    if (next != block.freeRanges.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == offset) {
            offset = previous->first;
            size += previous->second;
            block.freeRanges.erase(previous);
        }
    }
    block.freeRanges.emplace(offset, size);
    allocation = {};

    if (block.used == 0) {
        // The count includes the block just emptied, so when one is to be kept, the second empty
        // block of a kind is the one released.
        uint32_t emptyOfType = 0;
        for (auto& other : blocks) {
            if (other->memoryType == block.memoryType && other->linear == block.linear && other->used == 0) {
                ++emptyOfType;
            }
        }
        // Keep one empty block (or the pool's minimum) so a free followed by an
        // allocation does not go back to the driver.
        uint32_t keep = options.minBlockCount > 1 ? options.minBlockCount : 1;
        if (emptyOfType > keep) {
            for (auto it = blocks.begin(); it != blocks.end(); ++it) {
                if (it->get() == &block) {
                    vkFreeMemory(device, block.memory, nullptr);
                    // Erasing destroys the object `block` refers to, so nothing may use the
                    // reference or the iterator afterwards.
                    blocks.erase(it);
                    break;
                }
            }
        }
    }
}

VkDeviceSize VulkanMemoryAllocator::reservedBytes() const {
    std::lock_guard lock(mutex);
    VkDeviceSize total = dedicatedBytes;
    for (auto& block : blocks) total += block->size;
    return total;
}

// Counts shared blocks alone, while the limit in allocate() adds the dedicated allocations to
// them.
size_t VulkanMemoryAllocator::blockCount() const {
    std::lock_guard lock(mutex);
    return blocks.size();
}

} // namespace plume
