// Command queues. A device may offer a single hardware queue (the software
// rasteriser does): every kit queue then submits to it under the device's lock.
#include "plume/vulkan/vulkan_backend.h"

namespace plume {

std::unique_ptr<RenderCommandList> VulkanCommandQueue::createCommandList(Error* error) {
    return IfCreated(std::make_unique<VulkanCommandList>(device));
}

std::unique_ptr<RenderSwapChain> VulkanCommandQueue::createSwapChain(const RenderSwapChainDesc& desc, Error* error) {
    auto swapChain = std::make_unique<VulkanSwapChain>(device, desc);
    if (!swapChain->valid()) return nullptr;
    return swapChain;
}

void VulkanCommandQueue::executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                                             RenderCommandSemaphore* const* waitSemaphores,
                                             uint32_t waitSemaphoreCount,
                                             RenderCommandSemaphore* const* signalSemaphores,
                                             uint32_t signalSemaphoreCount, RenderCommandFence* signalFence) {
    std::vector<VkCommandBuffer> buffers;
    for (uint32_t i = 0; i < commandListCount; ++i) {
        buffers.push_back(static_cast<const VulkanCommandList*>(commandLists[i])->vk);
    }
    std::vector<VkSemaphore> waits, signals;
    std::vector<VkPipelineStageFlags> waitStages;
    for (uint32_t i = 0; i < waitSemaphoreCount; ++i) {
        waits.push_back(static_cast<VulkanCommandSemaphore*>(waitSemaphores[i])->vk);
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
    std::lock_guard lock(device->queueMutex);
    VkResult result = vkQueueSubmit(device->queue, 1, &submit, fence ? fence->vk : VK_NULL_HANDLE);
    if (fence && result == VK_SUCCESS) fence->submitted.store(true, std::memory_order_release);
}

void VulkanCommandQueue::waitForCommandFence(RenderCommandFence* fence) {
    auto* vulkanFence = static_cast<VulkanCommandFence*>(fence);
    if (!vulkanFence || !vulkanFence->submitted.load(std::memory_order_acquire)) return;
    vkWaitForFences(device->vk, 1, &vulkanFence->vk, VK_TRUE, UINT64_MAX);
    vkResetFences(device->vk, 1, &vulkanFence->vk);
    vulkanFence->submitted.store(false, std::memory_order_release);
}

void VulkanCommandQueue::waitIdle() { device->waitQueueIdle(); }

}  // namespace plume
