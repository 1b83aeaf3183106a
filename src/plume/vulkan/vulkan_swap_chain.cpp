// Window swap chain over an SDL window made with SDL_WINDOW_VULKAN.
#include <algorithm>

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include "base/log.h"
#include "plume/vulkan/vulkan_backend.h"

namespace plume {

VulkanSwapChain::VulkanSwapChain(VulkanDevice* device, const RenderSwapChainDesc& desc) : device(device), desc(desc) {
    if (!desc.window) return;
    if (!SDL_Vulkan_CreateSurface(desc.window, device->owner->instance, &surface)) {
        LogError("VulkanSwapChain", "SDL_Vulkan_CreateSurface failed: {}", SDL_GetError());
        surface = VK_NULL_HANDLE;
        return;
    }
    VkBool32 presentSupported = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(device->physicalDevice, device->queueFamily, surface, &presentSupported);
    VkFormat wanted = ToVk(desc.format);
    for (const VkSurfaceFormatKHR& f :
         VkList<VkSurfaceFormatKHR>(vkGetPhysicalDeviceSurfaceFormatsKHR, device->physicalDevice, surface)) {
        if (f.format == wanted && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) format = wanted;
    }
    for (VkPresentModeKHR mode :
         VkList<VkPresentModeKHR>(vkGetPhysicalDeviceSurfacePresentModesKHR, device->physicalDevice, surface)) {
        if (mode <= VK_PRESENT_MODE_FIFO_RELAXED_KHR) supportedModes.push_back(static_cast<RenderPresentMode>(mode));
    }
    if (!presentSupported || format == VK_FORMAT_UNDEFINED) {
        LogError("VulkanSwapChain", "The window cannot show format {} from this device", RenderFormatName(desc.format));
        vkDestroySurfaceKHR(device->owner->instance, surface, nullptr);
        surface = VK_NULL_HANDLE;
        return;
    }
    resize(nullptr);
}

VulkanSwapChain::~VulkanSwapChain() {
    if (surface == VK_NULL_HANDLE) return;
    device->waitQueueIdle();
    textures.clear();
    if (swapChain != VK_NULL_HANDLE) vkDestroySwapchainKHR(device->vk, swapChain, nullptr);
    vkDestroySurfaceKHR(device->owner->instance, surface, nullptr);
}

bool VulkanSwapChain::isPresentModeSupported(RenderPresentMode mode) const {
    return std::find(supportedModes.begin(), supportedModes.end(), mode) != supportedModes.end();
}

void VulkanSwapChain::setVsyncEnabled(bool vsyncEnabled) {
    vsync = vsyncEnabled;
    if (vsync) {
        wantedMode = RenderPresentMode::FIFO;
    } else if (isPresentModeSupported(RenderPresentMode::IMMEDIATE)) {
        wantedMode = RenderPresentMode::IMMEDIATE;
    } else if (isPresentModeSupported(RenderPresentMode::MAILBOX)) {
        wantedMode = RenderPresentMode::MAILBOX;
    } else {
        wantedMode = RenderPresentMode::FIFO;
    }
}

void VulkanSwapChain::setPresentMode(RenderPresentMode mode) {
    if (isPresentModeSupported(mode)) wantedMode = mode;
}

bool VulkanSwapChain::needsResize() const {
    if (swapChain == VK_NULL_HANDLE || outOfDate || wantedMode != currentMode) return true;
    int drawableWidth = 0, drawableHeight = 0;
    SDL_Vulkan_GetDrawableSize(desc.window, &drawableWidth, &drawableHeight);
    return static_cast<uint32_t>(drawableWidth) != width || static_cast<uint32_t>(drawableHeight) != height;
}

bool VulkanSwapChain::resize(Error* error) {
    if (surface == VK_NULL_HANDLE) return false;
    int drawableWidth = 0, drawableHeight = 0;
    SDL_Vulkan_GetDrawableSize(desc.window, &drawableWidth, &drawableHeight);
    VkSurfaceCapabilitiesKHR caps;
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface, &caps) != VK_SUCCESS) return false;
    VkExtent2D extent = caps.currentExtent;
    if (extent.width == 0xFFFFFFFFu) {
        extent.width = std::clamp(static_cast<uint32_t>(std::max(drawableWidth, 0)), caps.minImageExtent.width,
                                  caps.maxImageExtent.width);
        extent.height = std::clamp(static_cast<uint32_t>(std::max(drawableHeight, 0)), caps.minImageExtent.height,
                                   caps.maxImageExtent.height);
    }
    if (extent.width == 0 || extent.height == 0 || drawableWidth <= 0 || drawableHeight <= 0) return false;

    device->waitQueueIdle();  // the old images may still be in use by submitted work
    uint32_t imageCount = std::max(desc.textureCount, caps.minImageCount);
    if (caps.maxImageCount) imageCount = std::min(imageCount, caps.maxImageCount);
    RenderPresentMode mode = isPresentModeSupported(wantedMode) ? wantedMode : RenderPresentMode::FIFO;
    VkSwapchainCreateInfoKHR info = VkStruct<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    info.surface = surface;
    info.minImageCount = imageCount;
    info.imageFormat = format;
    info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                      VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.imageUsage &= caps.supportedUsageFlags | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    if (!(caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)) {
        info.compositeAlpha = VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    }
    info.presentMode = ToVk(mode);
    info.clipped = VK_TRUE;
    info.oldSwapchain = swapChain;
    VkSwapchainKHR created = VK_NULL_HANDLE;
    VkResult result = vkCreateSwapchainKHR(device->vk, &info, nullptr, &created);
    textures.clear();
    if (swapChain != VK_NULL_HANDLE) vkDestroySwapchainKHR(device->vk, swapChain, nullptr);
    swapChain = VK_NULL_HANDLE;
    width = height = 0;
    if (result != VK_SUCCESS) return false;
    swapChain = created;

    RenderTextureDesc textureDesc = RenderTextureDesc::ColorTarget(extent.width, extent.height, desc.format);
    for (VkImage image : VkList<VkImage>(vkGetSwapchainImagesKHR, device->vk, swapChain)) textures.push_back(std::make_unique<VulkanTexture>(device, image, textureDesc));
    width = extent.width;
    height = extent.height;
    currentMode = mode;
    wantedMode = mode;
    outOfDate = false;
    return true;
}

RenderTexture* VulkanSwapChain::getTexture(uint32_t textureIndex) {
    return textureIndex < textures.size() ? textures[textureIndex].get() : nullptr;
}

bool VulkanSwapChain::acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex, Error* error) {
    if (swapChain == VK_NULL_HANDLE) return false;
    auto* semaphore = static_cast<VulkanCommandSemaphore*>(signalSemaphore);
    uint32_t index = 0;
    VkResult result = vkAcquireNextImageKHR(device->vk, swapChain, UINT64_MAX,
                                            semaphore ? semaphore->vk : VK_NULL_HANDLE, VK_NULL_HANDLE, &index);
    if (result == VK_SUBOPTIMAL_KHR) {
        outOfDate = true;
    } else if (result != VK_SUCCESS) {
        outOfDate = true;
        return false;
    }
    *textureIndex = index;
    return true;
}

bool VulkanSwapChain::present(uint32_t textureIndex, RenderCommandSemaphore* const* waitSemaphores,
                              uint32_t waitSemaphoreCount, Error* error) {
    if (swapChain == VK_NULL_HANDLE) return false;
    std::vector<VkSemaphore> waits;
    for (uint32_t i = 0; i < waitSemaphoreCount; ++i) {
        waits.push_back(static_cast<VulkanCommandSemaphore*>(waitSemaphores[i])->vk);
    }
    VkPresentInfoKHR info = VkStruct<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    info.waitSemaphoreCount = static_cast<uint32_t>(waits.size());
    info.pWaitSemaphores = waits.data();
    info.swapchainCount = 1;
    info.pSwapchains = &swapChain;
    info.pImageIndices = &textureIndex;
    VkResult result;
    {
        std::lock_guard lock(device->queueMutex);
        result = vkQueuePresentKHR(device->queue, &info);
    }
    if (result == VK_SUBOPTIMAL_KHR) {
        outOfDate = true;
        return true;
    }
    if (result != VK_SUCCESS) {
        outOfDate = true;
        return false;
    }
    return true;
}

void VulkanSwapChain::wait() {
    // Without a present-wait extension the nearest guarantee is that the work
    // before the last present has finished.
    device->waitQueueIdle();
}

}  // namespace plume
