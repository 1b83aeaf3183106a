// Window swap chain over an SDL window made with SDL_WINDOW_VULKAN.
#include <algorithm>

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include "base/log.h"
#include "plume/vulkan/vulkan_backend.h"

namespace plume {

namespace {

constexpr const char* kSource = "VulkanSwapChain";

// A surface's current width when the swap chain decides the size (Wayland):
// the window's drawable size is used instead.
constexpr uint32_t kExtentSetBySwapChain = 0xFFFFFFFFu;

std::unique_ptr<VulkanSwapChain> MakeSwapChain(VulkanDevice* device, const RenderSwapChainDesc& desc, Error* error) {
    if (!desc.window) {
        Error::Set(error, "no window");
        return nullptr;
    }
    if (!device->swapChainExtension) {
        Error::Set(error, "the device has no " VK_KHR_SWAPCHAIN_EXTENSION_NAME);
        return nullptr;
    }
    VkFormat wanted = ToVk(desc.format);
    if (wanted == VK_FORMAT_UNDEFINED) {
        Error::SetFmt(error, "unknown render format {}", static_cast<uint32_t>(desc.format));
        return nullptr;
    }
    VkInstance instance = device->owner->instance;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (!SDL_Vulkan_CreateSurface(desc.window, instance, &surface)) {
        Error::SetFmt(error, "SDL_Vulkan_CreateSurface failed: {}", SDL_GetError());
        return nullptr;
    }
    Undo destroySurface([&] { vkDestroySurfaceKHR(instance, surface, nullptr); });

    VkBool32 presentSupported = VK_FALSE;
    VkResult result =
        vkGetPhysicalDeviceSurfaceSupportKHR(device->physicalDevice, device->queueFamily, surface, &presentSupported);
    if (!VkOk(result, "vkGetPhysicalDeviceSurfaceSupportKHR", error)) return nullptr;
    std::vector<VkSurfaceFormatKHR> formats;
    result = VkEnumerate(&formats, vkGetPhysicalDeviceSurfaceFormatsKHR, device->physicalDevice, surface);
    if (!VkOk(result, "vkGetPhysicalDeviceSurfaceFormatsKHR", error)) return nullptr;
    std::vector<VkPresentModeKHR> modes;
    result = VkEnumerate(&modes, vkGetPhysicalDeviceSurfacePresentModesKHR, device->physicalDevice, surface);
    if (!VkOk(result, "vkGetPhysicalDeviceSurfacePresentModesKHR", error)) return nullptr;
    bool formatShown = std::any_of(formats.begin(), formats.end(), [&](const VkSurfaceFormatKHR& f) {
        return f.format == wanted && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    });
    if (!presentSupported || !formatShown) {
        Error::SetFmt(error, "the window cannot show format {} from this device", RenderFormatName(desc.format));
        return nullptr;
    }
    // The kit's present modes are Vulkan's first four.
    std::vector<RenderPresentMode> supportedModes;
    for (VkPresentModeKHR mode : modes) {
        if (mode <= VK_PRESENT_MODE_FIFO_RELAXED_KHR) supportedModes.push_back(static_cast<RenderPresentMode>(mode));
    }
    destroySurface.dismiss();
    return std::make_unique<VulkanSwapChain>(device, desc, surface, wanted, std::move(supportedModes));
}

} // namespace

std::unique_ptr<VulkanSwapChain> VulkanSwapChain::create(VulkanDevice* device, const RenderSwapChainDesc& desc,
                                                         Error* error) {
    auto swapChain = MakeSwapChain(device, desc, error);
    if (swapChain) {
        // Images for a window that has an area now; one without gets them at its first resize.
        Error failure;
        if (swapChain->rebuild(&failure) == Rebuilt::kFailed) {
            if (error) *error = std::move(failure);
            swapChain.reset();
        }
    }
    if (!swapChain) Error::AddPrefix(error, "Swap chain: ");
    return swapChain;
}

VulkanSwapChain::VulkanSwapChain(VulkanDevice* device, const RenderSwapChainDesc& desc, VkSurfaceKHR surface,
                                 VkFormat format, std::vector<RenderPresentMode> supportedModes)
    : device(device), desc(desc), surface(surface), format(format), supportedModes(std::move(supportedModes)) {
}

VulkanSwapChain::~VulkanSwapChain() {
    Reported(kSource, nullptr, [&](Error* failure) { return device->waitQueueIdle(failure); });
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
    // Compared with what the images were built for, never the window's
    // drawable size with the surface's extent: the two need not agree (a
    // full-screen window under an X server without a window manager keeps
    // its size while SDL reports the screen's), and a swap chain rebuilt
    // because they differ is rebuilt every frame. Where the surface has a
    // current extent, that is the size the images must have.
    VkSurfaceCapabilitiesKHR caps;
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface, &caps) != VK_SUCCESS) return true;
    if (caps.currentExtent.width != kExtentSetBySwapChain) {
        return caps.currentExtent.width != width || caps.currentExtent.height != height;
    }
    int drawableWidth = 0, drawableHeight = 0;
    SDL_Vulkan_GetDrawableSize(desc.window, &drawableWidth, &drawableHeight);
    return drawableWidth != builtDrawableWidth || drawableHeight != builtDrawableHeight;
}

VulkanSwapChain::Rebuilt VulkanSwapChain::rebuild(Error* error) {
    int drawableWidth = 0, drawableHeight = 0;
    SDL_Vulkan_GetDrawableSize(desc.window, &drawableWidth, &drawableHeight);
    VkSurfaceCapabilitiesKHR caps;
    VkResult result = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface, &caps);
    if (!VkOk(result, "vkGetPhysicalDeviceSurfaceCapabilitiesKHR", error)) return Rebuilt::kFailed;
    // The images may be no larger than the surface allows and than the
    // device can make an image or a framebuffer: a window stretched beyond
    // them (another client may size it at will) gets images clamped to them
    // where the surface lets the swap chain choose, and none at all where
    // the surface insists on its own size.
    const VkPhysicalDeviceLimits& limits = device->properties.limits;
    const uint32_t maxWidth = std::min({caps.maxImageExtent.width, limits.maxImageDimension2D,
                                        limits.maxFramebufferWidth, limits.maxViewportDimensions[0]});
    const uint32_t maxHeight = std::min({caps.maxImageExtent.height, limits.maxImageDimension2D,
                                         limits.maxFramebufferHeight, limits.maxViewportDimensions[1]});
    VkExtent2D extent = caps.currentExtent;
    if (extent.width == kExtentSetBySwapChain) {
        extent.width = std::clamp(static_cast<uint32_t>(std::max(drawableWidth, 0)), caps.minImageExtent.width,
                                  std::max(maxWidth, caps.minImageExtent.width));
        extent.height = std::clamp(static_cast<uint32_t>(std::max(drawableHeight, 0)), caps.minImageExtent.height,
                                   std::max(maxHeight, caps.minImageExtent.height));
    }
    if (extent.width == 0 || extent.height == 0 || drawableWidth <= 0 || drawableHeight <= 0) {
        Error::Set(error, "the window has no area to show images in");
        return Rebuilt::kNoArea;
    }
    if (extent.width > maxWidth || extent.height > maxHeight) {
        Error::SetFmt(error, "the window's {}x{} exceeds the {}x{} the device can show", extent.width, extent.height,
                      maxWidth, maxHeight);
        return Rebuilt::kTooLarge;
    }

    // The old images may still be in use by submitted work.
    if (!device->waitQueueIdle(error)) return Rebuilt::kFailed;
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
    info.imageUsage =
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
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
    result = vkCreateSwapchainKHR(device->vk, &info, nullptr, &created);
    // The old images go whatever happened: a retired swap chain presents no more.
    textures.clear();
    if (swapChain != VK_NULL_HANDLE) vkDestroySwapchainKHR(device->vk, swapChain, nullptr);
    swapChain = VK_NULL_HANDLE;
    width = height = 0;
    if (!VkOk(result, "vkCreateSwapchainKHR", error)) return Rebuilt::kFailed;
    Undo destroyCreated([&] { vkDestroySwapchainKHR(device->vk, created, nullptr); });
    std::vector<VkImage> images;
    result = VkEnumerate(&images, vkGetSwapchainImagesKHR, device->vk, created);
    if (!VkOk(result, "vkGetSwapchainImagesKHR", error)) return Rebuilt::kFailed;
    RenderTextureDesc textureDesc = RenderTextureDesc::ColorTarget(extent.width, extent.height, desc.format);
    std::vector<std::unique_ptr<VulkanTexture>> wrapped;
    for (VkImage image : images) {
        auto texture = VulkanTexture::wrap(device, image, textureDesc, error);
        if (!texture) return Rebuilt::kFailed;
        wrapped.push_back(std::move(texture));
    }
    destroyCreated.dismiss();
    swapChain = created;
    textures = std::move(wrapped);
    width = extent.width;
    height = extent.height;
    tooLargeTold = false;
    builtDrawableWidth = drawableWidth;
    builtDrawableHeight = drawableHeight;
    currentMode = mode;
    wantedMode = mode;
    outOfDate = false;
    return Rebuilt::kDone;
}

bool VulkanSwapChain::resize(Error* error) {
    Error failure;
    switch (rebuild(&failure)) {
    case Rebuilt::kDone: return true;
    case Rebuilt::kNoArea:
        // A normal state (a minimised window), told to the caller but not logged.
        if (error) *error = std::move(failure);
        return false;
    case Rebuilt::kTooLarge:
        // No images until the window is made smaller again; told once per
        // oversized spell, the frames meanwhile draw nothing.
        if (!tooLargeTold)
            LogWarning(kSource, "Swap chain: {}; nothing is drawn until it is smaller", failure.Message());
        tooLargeTold = true;
        if (error) *error = std::move(failure);
        return false;
    case Rebuilt::kFailed: break;
    }
    Error::AddPrefix(&failure, "Swap chain: ");
    ReportFailure(kSource, std::move(failure), error);
    return false;
}

RenderTexture* VulkanSwapChain::getTexture(uint32_t textureIndex) {
    return textureIndex < textures.size() ? textures[textureIndex].get() : nullptr;
}

void VulkanSwapChain::noteResult(const char* call, VkResult result, bool returnsFalse, Error* error) {
    outOfDate = true;
    if (result == VK_SUBOPTIMAL_KHR || result == VK_ERROR_OUT_OF_DATE_KHR) {
        // The images no longer match the window: the caller resizes, as every
        // window change asks of it.
        LogInfo(kSource, "{} returned {}: the images will be made anew", call, VkResultName(result));
        if (returnsFalse) SetVkError(error, call, result);
        return;
    }
    ReportVkFailure(kSource, call, result, error);
}

bool VulkanSwapChain::acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex, Error* error) {
    if (swapChain == VK_NULL_HANDLE) {
        Error::Set(error, "Swap chain: there are no images while the window has no area");
        return false;
    }
    auto* semaphore = static_cast<VulkanCommandSemaphore*>(signalSemaphore);
    uint32_t index = 0;
    VkResult result = vkAcquireNextImageKHR(device->vk, swapChain, UINT64_MAX,
                                            semaphore ? semaphore->vk : VK_NULL_HANDLE, VK_NULL_HANDLE, &index);
    if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR) {
        // A suboptimal image is still acquired (its semaphore will be signalled): use it, then resize.
        if (result == VK_SUBOPTIMAL_KHR) noteResult("vkAcquireNextImageKHR", result, false, error);
        *textureIndex = index;
        return true;
    }
    noteResult("vkAcquireNextImageKHR", result, true, error);
    return false;
}

bool VulkanSwapChain::present(uint32_t textureIndex, RenderCommandSemaphore* const* waitSemaphores,
                              uint32_t waitSemaphoreCount, Error* error) {
    if (swapChain == VK_NULL_HANDLE) {
        Error::Set(error, "Swap chain: there are no images while the window has no area");
        return false;
    }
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
    if (result == VK_SUCCESS) return true;
    // A suboptimal present still showed the image.
    bool presented = result == VK_SUBOPTIMAL_KHR;
    noteResult("vkQueuePresentKHR", result, !presented, error);
    return presented;
}

bool VulkanSwapChain::wait(Error* error) {
    // Without a present-wait extension the nearest guarantee is that the work
    // before the last present has finished.
    return Reported(kSource, error, [&](Error* failure) { return device->waitQueueIdle(failure); });
}

} // namespace plume
