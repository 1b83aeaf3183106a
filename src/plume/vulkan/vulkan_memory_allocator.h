// Device-memory sub-allocator of the Vulkan back end: large blocks per memory
// type, carved best-fit with coalescing on free; big requests get memory of
// their own. Host-visible blocks stay mapped for their lifetime. Thread-safe.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <vulkan/vulkan.h>

#include "base/error.h"

namespace plume {

struct VulkanMemoryBlock;

struct VulkanAllocation {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    void* mapped = nullptr;             // CPU address of the allocation, null when not host-visible
    VulkanMemoryBlock* block = nullptr; // null for a dedicated allocation
};

struct VulkanMemoryBlock {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    VkDeviceSize used = 0;
    void* mapped = nullptr;
    uint32_t memoryType = 0;
    bool linear = true;
    std::map<VkDeviceSize, VkDeviceSize> freeRanges; // offset -> size
};

class VulkanMemoryAllocator {
public:
    struct Options {
        VkDeviceSize blockSize = 64ull << 20;
        uint32_t minBlockCount = 0; // empty blocks kept per memory type
        uint32_t maxBlockCount = 0; // 0: no limit (dedicated allocations count too)
        bool deviceAddress = false; // allocate linear memory with device addresses
    };

    VulkanMemoryAllocator(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties, const Options& options);
    ~VulkanMemoryAllocator();
    VulkanMemoryAllocator(const VulkanMemoryAllocator&) = delete;
    VulkanMemoryAllocator& operator=(const VulkanMemoryAllocator&) = delete;

    // Finds memory for the requirements, of a type with all `required` flags
    // (and as many `preferred` ones as possible). `linear` separates buffers
    // from optimally tiled images. False when no memory could be had, with the
    // reason in `error` (no fitting memory type, larger than the memory heap,
    // the pool's block limit, or the failed vkAllocateMemory / vkMapMemory).
    // Logs nothing: the caller's entry point does.
    bool allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags required,
                  VkMemoryPropertyFlags preferred, bool linear, VulkanAllocation* out, Error* error);
    void free(VulkanAllocation& allocation);

    // Bytes held in device memory objects (blocks and dedicated allocations).
    VkDeviceSize reservedBytes() const;
    size_t blockCount() const;

private:
    // Index of the best memory type for the bits, or -1.
    int findMemoryType(uint32_t typeBits, VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred) const;
    bool allocateFromBlock(VulkanMemoryBlock& block, VkDeviceSize size, VkDeviceSize alignment, VulkanAllocation* out);
    // New device memory, mapped when host-visible; false with the failed call in `error`.
    bool allocateMemory(VkDeviceSize size, uint32_t memoryType, bool linear, VkDeviceMemory* memory, void** mapped,
                        Error* error);
    VkDeviceSize heapSize(uint32_t memoryType) const;

    VkDevice device;
    VkPhysicalDeviceMemoryProperties properties;
    Options options;
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<VulkanMemoryBlock>> blocks;
    uint32_t dedicatedCount = 0;
    VkDeviceSize dedicatedBytes = 0;
};

} // namespace plume
