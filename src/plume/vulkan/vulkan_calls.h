// Small helpers for the shapes Vulkan calls take over and over: structures
// with their type set, the two-call list queries, clean-up of a half-made
// object and whole-image barriers.
// Internal to the Vulkan back end.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <vulkan/vulkan.h>

namespace plume {

// A Vulkan structure with its type set and every other member zero.
template <typename T>
T VkStruct(VkStructureType type) {
    T value {};
    value.sType = type;
    return value;
}

// The whole list of a Vulkan query that is called twice, first for the count
// and then for the items, for queries that cannot fail; `args` are the
// query's arguments before the count.
template <typename T, typename Query, typename... Args>
std::vector<T> VkList(Query query, Args... args) {
    uint32_t count = 0;
    query(args..., &count, nullptr);
    std::vector<T> list(count);
    query(args..., &count, list.data());
    list.resize(count);
    return list;
}

// The same for queries that return a VkResult: fills *list and returns
// VK_SUCCESS, or the query's failure (the list is then empty). Asks again
// while the list grew between the two calls (VK_INCOMPLETE).
template <typename T, typename Query, typename... Args>
VkResult VkEnumerate(std::vector<T>* list, Query query, Args... args) {
    VkResult result;
    do {
        uint32_t count = 0;
        result = query(args..., &count, nullptr);
        if (result != VK_SUCCESS) break;
        list->resize(count);
        result = query(args..., &count, list->data());
        list->resize(count);
    } while (result == VK_INCOMPLETE);
    if (result != VK_SUCCESS) list->clear();
    return result;
}

// Undoes the steps of a create that fails half-way: runs the clean-up when it
// goes out of scope unless dismissed once the object owns what was made.
template <typename CleanUp>
class Undo {
public:
    explicit Undo(CleanUp cleanUp) : cleanUp_(std::move(cleanUp)) {}
    ~Undo() {
        if (armed_) cleanUp_();
    }
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;
    void dismiss() { armed_ = false; }

private:
    CleanUp cleanUp_;
    bool armed_ = true;
};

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

} // namespace plume
