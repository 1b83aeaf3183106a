// Small helpers for the shapes Vulkan calls take over and over: structures
// with their type set, the two-call list queries and whole-image barriers.
// Internal to the Vulkan back end.
#pragma once

#include <cstdint>
#include <vector>

#include <vulkan/vulkan.h>

namespace plume {

// A Vulkan structure with its type set and every other member zero.
template <typename T>
T VkStruct(VkStructureType type) {
    T value{};
    value.sType = type;
    return value;
}

// The whole list of a Vulkan query that is called twice, first for the count
// and then for the items; `args` are the query's arguments before the count.
// Empty when the query fails.
template <typename T, typename Query, typename... Args>
std::vector<T> VkList(Query query, Args... args) {
    uint32_t count = 0;
    query(args..., &count, nullptr);
    std::vector<T> list(count);
    query(args..., &count, list.data());
    list.resize(count);
    return list;
}

// A barrier over every mip level and array layer of an image, with no queue
// family transfer.
inline VkImageMemoryBarrier WholeImageBarrier(VkImage image, VkImageAspectFlags aspect, VkImageLayout oldLayout,
                                              VkImageLayout newLayout, VkAccessFlags srcAccess,
                                              VkAccessFlags dstAccess) {
    auto barrier = VkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {aspect, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
    return barrier;
}

}  // namespace plume
