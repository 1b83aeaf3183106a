// Command queues. A device may offer a single hardware queue (the software
// rasteriser does): every kit queue then submits to it under the device's lock.
#include "plume/vulkan/vulkan_backend.h"

namespace plume {

namespace {

// Passed with each direct Vulkan failure below, so the report names this class beside the Vulkan
// call that failed.
constexpr const char* kSource = "VulkanCommandQueue";

} // namespace

std::unique_ptr<RenderCommandList> VulkanCommandQueue::createCommandList(Error* error) {
    return Reported("VulkanCommandList", error,
                    [&](Error* failure) { return VulkanCommandList::create(device, failure); });
}

std::unique_ptr<RenderSwapChain> VulkanCommandQueue::createSwapChain(const RenderSwapChainDesc& desc, Error* error) {
    return Reported("VulkanSwapChain", error,
                    [&](Error* failure) { return VulkanSwapChain::create(device, desc, failure); });
}

// Translates the kit's lists and semaphores into one VkSubmitInfo, so a call is a single batch:
// its waits come before all of its command buffers and its signals after them. The array entries
// are dereferenced, so none may be null. A count of zero leaves the matching vector empty, and
// signalFence may be null.
bool VulkanCommandQueue::executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                                             RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                                             RenderCommandSemaphore* const* signalSemaphores,
                                             uint32_t signalSemaphoreCount, RenderCommandFence* signalFence,
                                             Error* error) {
    std::vector<VkCommandBuffer> buffers;
    for (uint32_t i = 0; i < commandListCount; ++i) {
        buffers.push_back(static_cast<const VulkanCommandList*>(commandLists[i])->vk);
    }
    std::vector<VkSemaphore> waits, signals;
    std::vector<VkPipelineStageFlags> waitStages;
    for (uint32_t i = 0; i < waitSemaphoreCount; ++i) {
        waits.push_back(static_cast<VulkanCommandSemaphore*>(waitSemaphores[i])->vk);
        // Vulkan reads one stage mask per wait semaphore, so this vector must grow in step with
        // waits. Naming all commands holds back the entire batch until the semaphore signals.
        waitStages.push_back(VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    }
    for (uint32_t i = 0; i < signalSemaphoreCount; ++i) {
        signals.push_back(static_cast<VulkanCommandSemaphore*>(signalSemaphores[i])->vk);
    }
    VkSubmitInfo submit = VkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.waitSemaphoreCount = static_cast<uint32_t>(waits.size());
    submit.pWaitSemaphores = waits.data();
    submit.pWaitDstStageMask = waitStages.data();
    submit.commandBufferCount = static_cast<uint32_t>(buffers.size());
    submit.pCommandBuffers = buffers.data();
    submit.signalSemaphoreCount = static_cast<uint32_t>(signals.size());
    submit.pSignalSemaphores = signals.data();
    auto* fence = static_cast<VulkanCommandFence*>(signalFence);
    VkResult result;
    {
        // Vulkan requires calls on one VkQueue to be serialised. The lock covers just the
        // submission, since the vectors are local and already built.
        std::lock_guard lock(device->queueMutex);
        result = vkQueueSubmit(device->queue, 1, &submit, fence ? fence->vk : VK_NULL_HANDLE);
    }
    if (result != VK_SUCCESS) return ReportVkFailure(kSource, "vkQueueSubmit", result, error);
    // Set only after a successful submit: a fence that Vulkan never accepted would not signal, and
    // waitForCommandFence would block on it forever.
    if (fence) fence->submitted.store(true, std::memory_order_release);
    return true;
}

bool VulkanCommandQueue::waitForCommandFence(RenderCommandFence* fence, Error* error) {
    auto* vulkanFence = static_cast<VulkanCommandFence*>(fence);
    // A null fence, or one with no submission pending, counts as done. Fences are created
    // unsignalled, so waiting here without a submit would never end.
    if (!vulkanFence || !vulkanFence->submitted.load(std::memory_order_acquire)) return true;
    VkResult result = vkWaitForFences(device->vk, 1, &vulkanFence->vk, VK_TRUE, UINT64_MAX);
    if (result != VK_SUCCESS) return ReportVkFailure(kSource, "vkWaitForFences", result, error);
    result = vkResetFences(device->vk, 1, &vulkanFence->vk);
    if (result != VK_SUCCESS) return ReportVkFailure(kSource, "vkResetFences", result, error);
    // Cleared last, once the fence is unsignalled again and can go into another submit.
    vulkanFence->submitted.store(false, std::memory_order_release);
    return true;
}

bool VulkanCommandQueue::waitIdle(Error* error) {
    return Reported(kSource, error, [&](Error* failure) { return device->waitQueueIdle(failure); });
}

} // namespace plume
