// The baseline of the frame-loop benchmark (frame_loop_bench.sh): the least
// an SDL2 + Vulkan program does before its first frame is on screen. It
// opens a window, makes an instance, a surface, a device and a swap chain,
// clears one image and presents it, then exits. The preloaded call counter
// notes the time of that present. Exit code 0 when the present was queued.
#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <vulkan/vulkan.h>

#include <cstdio>
#include <vector>

namespace {

// Returns 1 so that main can report the call that failed and leave with a nonzero exit code in one
// statement.
int Fail(const char* what) {
    std::fprintf(stderr, "bare_first_present: %s failed\n", what);
    return 1;
}

} // namespace

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail("SDL_Init");
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1280, 720,
                                          SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
    if (!window) return Fail("SDL_CreateWindow");
    // Asked twice: the null call only writes the count, the second fills the array sized from it.
    // These are the instance extensions the window's platform needs, and without them no surface
    // could be made for it below.
    unsigned extensionCount = 0;
    SDL_Vulkan_GetInstanceExtensions(window, &extensionCount, nullptr);
    std::vector<const char*> extensions(extensionCount);
    SDL_Vulkan_GetInstanceExtensions(window, &extensionCount, extensions.data());
    VkApplicationInfo app {VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.apiVersion = VK_API_VERSION_1_2;
    VkInstanceCreateInfo instanceInfo {VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    instanceInfo.pApplicationInfo = &app;
    instanceInfo.enabledExtensionCount = extensionCount;
    instanceInfo.ppEnabledExtensionNames = extensions.data();
    VkInstance instance;
    if (vkCreateInstance(&instanceInfo, nullptr, &instance) != VK_SUCCESS) return Fail("vkCreateInstance");
    VkSurfaceKHR surface;
    if (!SDL_Vulkan_CreateSurface(window, instance, &surface)) return Fail("SDL_Vulkan_CreateSurface");
    // Goes in as the room in gpu and comes back as the number written. With two GPUs the first is
    // taken, the count stays 1 and the call returns VK_INCOMPLETE, so the count is tested and not
    // the result.
    uint32_t gpuCount = 1;
    VkPhysicalDevice gpu;
    vkEnumeratePhysicalDevices(instance, &gpuCount, &gpu);
    if (gpuCount == 0) return Fail("vkEnumeratePhysicalDevices");
    const float priority = 1.0f;
    // The family index stays 0 from the zero initialisation. vkGetDeviceQueue and the command pool
    // below use family 0 too, and they must agree: a command buffer can only be submitted to a
    // queue of its pool's family.
    VkDeviceQueueCreateInfo queueInfo {VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    const char* deviceExtensions[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    VkDeviceCreateInfo deviceInfo {VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    deviceInfo.enabledExtensionCount = 1;
    deviceInfo.ppEnabledExtensionNames = deviceExtensions;
    VkDevice device;
    if (vkCreateDevice(gpu, &deviceInfo, nullptr, &device) != VK_SUCCESS) return Fail("vkCreateDevice");
    VkQueue queue;
    vkGetDeviceQueue(device, 0, 0, &queue);
    VkSurfaceCapabilitiesKHR caps;
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(gpu, surface, &caps);
    VkSwapchainCreateInfoKHR swapInfo {VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    swapInfo.surface = surface;
    // The fewest images the surface allows are enough, as only one is ever acquired.
    swapInfo.minImageCount = caps.minImageCount;
    swapInfo.imageFormat = VK_FORMAT_B8G8R8A8_UNORM;
    swapInfo.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    swapInfo.imageExtent = caps.currentExtent;
    swapInfo.imageArrayLayers = 1;
    // The transfer bit is what lets vkCmdClearColorImage write to the image directly, with no
    // render pass or pipeline.
    swapInfo.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    swapInfo.preTransform = caps.currentTransform;
    swapInfo.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    // FIFO is the one mode that Vulkan requires of every surface that can present, so the
    // supported modes need no query.
    swapInfo.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    swapInfo.clipped = VK_TRUE;
    VkSwapchainKHR swapChain;
    if (vkCreateSwapchainKHR(device, &swapInfo, nullptr, &swapChain) != VK_SUCCESS) return Fail("vkCreateSwapchainKHR");
    // The driver may make more images than minImageCount, so the real number is read back before
    // the handles are fetched.
    uint32_t imageCount = 0;
    vkGetSwapchainImagesKHR(device, swapChain, &imageCount, nullptr);
    std::vector<VkImage> images(imageCount);
    vkGetSwapchainImagesKHR(device, swapChain, &imageCount, images.data());

    VkCommandPoolCreateInfo poolInfo {VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    VkCommandPool pool;
    vkCreateCommandPool(device, &poolInfo, nullptr, &pool);
    VkCommandBufferAllocateInfo allocInfo {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocInfo.commandPool = pool;
    allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocInfo.commandBufferCount = 1;
    VkCommandBuffer commands;
    vkAllocateCommandBuffers(device, &allocInfo, &commands);
    VkSemaphoreCreateInfo semaphoreInfo {VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkSemaphore acquired, rendered;
    vkCreateSemaphore(device, &semaphoreInfo, nullptr, &acquired);
    vkCreateSemaphore(device, &semaphoreInfo, nullptr, &rendered);
    uint32_t index = 0;
    // Comes before recording because the commands name images[index]. The call can return before
    // the image is free to write; the acquired semaphore tells the GPU when it is.
    if (vkAcquireNextImageKHR(device, swapChain, UINT64_MAX, acquired, VK_NULL_HANDLE, &index) != VK_SUCCESS)
        return Fail("vkAcquireNextImageKHR");

    VkCommandBufferBeginInfo begin {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    vkBeginCommandBuffer(commands, &begin);
    VkImageMemoryBarrier barrier {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = images[index];
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // UNDEFINED lets the driver discard the old content, which is fine because the clear
    // overwrites the whole image.
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    // The source stage equals waitStage in the submit below. That chains the layout change behind
    // the acquired semaphore; with an earlier source stage it could run before the image is free.
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
    const VkClearColorValue colour {{0.2f, 0.3f, 0.4f, 1.0f}};
    vkCmdClearColorImage(commands, images[index], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &colour, 1,
                         &barrier.subresourceRange);
    // The same struct takes the image on to the layout presenting requires; image and range carry
    // over. No destination access is named, since the rendered semaphore makes the clear visible
    // to the present.
    barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = 0;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr,
                         0, nullptr, 1, &barrier);
    vkEndCommandBuffer(commands);
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    VkSubmitInfo submit {VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &acquired;
    submit.pWaitDstStageMask = &waitStage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    // Signalled once the clear and the second layout change are done; the present waits on it, so
    // no unfinished image is shown.
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &rendered;
    if (vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE) != VK_SUCCESS) return Fail("vkQueueSubmit");
    VkPresentInfoKHR present {VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &rendered;
    present.swapchainCount = 1;
    present.pSwapchains = &swapChain;
    present.pImageIndices = &index;
    // Kept until the end so that the teardown runs whether or not the present succeeded.
    const VkResult presented = vkQueuePresentKHR(queue, &present);
    // The semaphores, pool and swap chain may not be destroyed while the queue still uses them.
    // After the wait, children go before their parents: swap chain before device and surface,
    // surface before instance and window. Destroying the pool frees its command buffer.
    vkDeviceWaitIdle(device);
    vkDestroySemaphore(device, rendered, nullptr);
    vkDestroySemaphore(device, acquired, nullptr);
    vkDestroyCommandPool(device, pool, nullptr);
    vkDestroySwapchainKHR(device, swapChain, nullptr);
    vkDestroyDevice(device, nullptr);
    vkDestroySurfaceKHR(instance, surface, nullptr);
    vkDestroyInstance(instance, nullptr);
    SDL_DestroyWindow(window);
    SDL_Quit();
    // A suboptimal swap chain has still queued its image, so it counts as success.
    return presented == VK_SUCCESS || presented == VK_SUBOPTIMAL_KHR ? 0 : Fail("vkQueuePresentKHR");
}
