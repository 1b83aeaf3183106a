// Vulkan instance, device choice and device objects.
#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "plume/vulkan/vulkan_backend.h"

namespace plume {

namespace {

constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";
constexpr const char* kSurfaceExtensions[] = {
    VK_KHR_SURFACE_EXTENSION_NAME, "VK_KHR_xlib_surface", "VK_KHR_xcb_surface", "VK_KHR_wayland_surface",
};

bool HasExtension(const std::vector<VkExtensionProperties>& list, const char* name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

std::vector<VkExtensionProperties> DeviceExtensions(VkPhysicalDevice device) {
    return VkList<VkExtensionProperties>(vkEnumerateDeviceExtensionProperties, device, nullptr);
}

std::vector<VkQueueFamilyProperties> QueueFamilies(VkPhysicalDevice device) {
    return VkList<VkQueueFamilyProperties>(vkGetPhysicalDeviceQueueFamilyProperties, device);
}

// What the back end needs of a device: Vulkan 1.3 (dynamic rendering), push
// descriptors and a graphics queue.
bool IsUsable(VkPhysicalDevice device, const VkPhysicalDeviceProperties& properties) {
    if (properties.apiVersion < VK_API_VERSION_1_3) return false;
    if (!HasExtension(DeviceExtensions(device), VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME)) return false;
    auto families = QueueFamilies(device);
    return std::any_of(families.begin(), families.end(),
                       [](const VkQueueFamilyProperties& f) { return f.queueFlags & VK_QUEUE_GRAPHICS_BIT; });
}

int TypeRank(VkPhysicalDeviceType type) {
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 0;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 1;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
        case VK_PHYSICAL_DEVICE_TYPE_CPU: return 3;
        default: return 4;
    }
}

VKAPI_ATTR VkBool32 VKAPI_CALL DebugMessenger(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                              VkDebugUtilsMessageTypeFlagsEXT,
                                              const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
    RenderDebugSeverity level = RenderDebugSeverity::VERBOSE;
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
        level = RenderDebugSeverity::ERROR;
    } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
        level = RenderDebugSeverity::WARNING;
    } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT) {
        level = RenderDebugSeverity::INFO;
    }
    static_cast<const VulkanInterface*>(user)->report(level, data->pMessage ? data->pMessage : "");
    return VK_FALSE;
}

}  // namespace

// Interface

VulkanInterface::VulkanInterface(const RenderInterfaceDesc& desc) : desc(desc) {
    auto available = VkList<VkExtensionProperties>(vkEnumerateInstanceExtensionProperties, nullptr);

    // Every surface extension the loader offers, so a swap chain can be made
    // later for a window of any SDL video driver without knowing it now.
    std::vector<const char*> extensions;
    for (const char* name : kSurfaceExtensions) {
        if (HasExtension(available, name)) extensions.push_back(name);
    }
    std::vector<const char*> layers;
    bool debugUtils = false;
    if (desc.validation) {
        auto layerList = VkList<VkLayerProperties>(vkEnumerateInstanceLayerProperties);
        bool found = std::any_of(layerList.begin(), layerList.end(), [](const VkLayerProperties& l) {
            return std::strcmp(l.layerName, kValidationLayer) == 0;
        });
        if (found) {
            layers.push_back(kValidationLayer);
        } else {
            LogWarning("VulkanInterface", "Validation layer {} is not installed", kValidationLayer);
        }
        if (HasExtension(available, VK_EXT_DEBUG_UTILS_EXTENSION_NAME)) {
            extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
            debugUtils = true;
        }
    }

    VkApplicationInfo app = VkStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = "Tarnwick";
    app.pEngineName = "Tarnwick";
    app.apiVersion = VK_API_VERSION_1_3;
    VkDebugUtilsMessengerCreateInfoEXT messengerInfo = VkStruct<VkDebugUtilsMessengerCreateInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
    messengerInfo.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT |
                                    VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT |
                                    VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                                    VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messengerInfo.pfnUserCallback = DebugMessenger;
    messengerInfo.pUserData = this;

    VkInstanceCreateInfo info = VkStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    info.enabledLayerCount = static_cast<uint32_t>(layers.size());
    info.ppEnabledLayerNames = layers.data();
    if (debugUtils) info.pNext = &messengerInfo;  // also reports instance creation itself
    if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) {
        instance = VK_NULL_HANDLE;
        LogError("VulkanInterface", "vkCreateInstance failed");
        return;
    }
    if (debugUtils) {
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
        if (create) create(instance, &messengerInfo, nullptr, &messenger);
        setDebugName = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
            vkGetInstanceProcAddr(instance, "vkSetDebugUtilsObjectNameEXT"));
    }

    struct Candidate {
        int rank;
        VkPhysicalDevice device;
        std::string name;
    };
    std::vector<Candidate> ranked;
    for (VkPhysicalDevice device : VkList<VkPhysicalDevice>(vkEnumeratePhysicalDevices, instance)) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(device, &properties);
        if (!IsUsable(device, properties)) continue;
        ranked.push_back({TypeRank(properties.deviceType), device, properties.deviceName});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });
    for (Candidate& candidate : ranked) {
        physicalDevices.push_back(candidate.device);
        deviceNames.push_back(std::move(candidate.name));
    }
}

VulkanInterface::~VulkanInterface() {
    if (messenger != VK_NULL_HANDLE) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(instance, messenger, nullptr);
    }
    if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
}

void VulkanInterface::report(RenderDebugSeverity severity, const char* message) const {
    if (desc.debugCallback) {
        desc.debugCallback(severity, message);
    } else if (severity >= RenderDebugSeverity::WARNING) {
        LogWarning("Vulkan", "{}", message);
    }
}

std::unique_ptr<RenderDevice> VulkanInterface::createDevice(const std::string& preferredDeviceName, Error* error) {
    if (physicalDevices.empty()) return nullptr;
    size_t chosen = 0;
    for (size_t i = 0; i < deviceNames.size(); ++i) {
        if (!preferredDeviceName.empty() && deviceNames[i] == preferredDeviceName) chosen = i;
    }
    auto device = std::make_unique<VulkanDevice>(this, physicalDevices[chosen]);
    if (!device->valid()) return nullptr;
    return device;
}

std::unique_ptr<RenderInterface> VulkanInterfaceFactory(const RenderInterfaceDesc& desc, Error* error) {
    auto renderInterface = std::make_unique<VulkanInterface>(desc);
    if (!renderInterface->valid()) return nullptr;
    return renderInterface;
}

// Device

VulkanDevice::VulkanDevice(VulkanInterface* owner, VkPhysicalDevice physicalDevice)
    : owner(owner), physicalDevice(physicalDevice) {
    auto pushProperties = VkStruct<VkPhysicalDevicePushDescriptorPropertiesKHR>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PUSH_DESCRIPTOR_PROPERTIES_KHR);
    auto properties2 = VkStruct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
    properties2.pNext = &pushProperties;
    vkGetPhysicalDeviceProperties2(physicalDevice, &properties2);
    properties = properties2.properties;
    maxPushDescriptors = pushProperties.maxPushDescriptors;
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memoryProperties);

    auto families = QueueFamilies(physicalDevice);
    for (uint32_t i = 0; i < families.size(); ++i) {
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
            queueFamily = i;
            break;
        }
    }

    auto available = DeviceExtensions(physicalDevice);
    std::vector<const char*> extensions = {VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME};
    if (HasExtension(available, VK_KHR_SWAPCHAIN_EXTENSION_NAME)) extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);

    VkPhysicalDeviceFeatures supported{};
    vkGetPhysicalDeviceFeatures(physicalDevice, &supported);
    VkPhysicalDeviceVulkan12Features supported12 = VkStruct<VkPhysicalDeviceVulkan12Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
    VkPhysicalDeviceVulkan11Features supported11 = VkStruct<VkPhysicalDeviceVulkan11Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES);
    supported12.pNext = &supported11;
    VkPhysicalDeviceFeatures2 supported2 = VkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    supported2.pNext = &supported12;
    vkGetPhysicalDeviceFeatures2(physicalDevice, &supported2);

    enabledFeatures.samplerAnisotropy = supported.samplerAnisotropy;
    enabledFeatures.textureCompressionBC = supported.textureCompressionBC;
    enabledFeatures.depthClamp = supported.depthClamp;
    enabledFeatures.independentBlend = supported.independentBlend;
    enabledFeatures.dualSrcBlend = supported.dualSrcBlend;
    enabledFeatures.shaderInt16 = supported.shaderInt16;
    enabledFeatures.fillModeNonSolid = supported.fillModeNonSolid;
    enabledFeatures.depthBiasClamp = supported.depthBiasClamp;
    VkPhysicalDeviceVulkan13Features features13 = VkStruct<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    features13.dynamicRendering = VK_TRUE;
    VkPhysicalDeviceVulkan12Features features12 = VkStruct<VkPhysicalDeviceVulkan12Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
    features12.pNext = &features13;
    features12.bufferDeviceAddress = supported12.bufferDeviceAddress;
    features12.shaderFloat16 = supported12.shaderFloat16;
    features12.hostQueryReset = supported12.hostQueryReset;
    VkPhysicalDeviceVulkan11Features features11 = VkStruct<VkPhysicalDeviceVulkan11Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES);
    features11.pNext = &features12;
    features11.storageBuffer16BitAccess = supported11.storageBuffer16BitAccess;
    features11.uniformAndStorageBuffer16BitAccess = supported11.uniformAndStorageBuffer16BitAccess;
    VkPhysicalDeviceFeatures2 features2 = VkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    features2.pNext = &features11;
    features2.features = enabledFeatures;

    float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo = VkStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    queueInfo.queueFamilyIndex = queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    VkDeviceCreateInfo info = VkStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    info.pNext = &features2;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queueInfo;
    info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    if (vkCreateDevice(physicalDevice, &info, nullptr, &vk) != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        LogError("VulkanDevice", "vkCreateDevice failed for {}", properties.deviceName);
        return;
    }
    vkGetDeviceQueue(vk, queueFamily, 0, &queue);
    cmdPushDescriptorSet =
        reinterpret_cast<PFN_vkCmdPushDescriptorSetKHR>(vkGetDeviceProcAddr(vk, "vkCmdPushDescriptorSetKHR"));

    VulkanMemoryAllocator::Options options;
    options.deviceAddress = supported12.bufferDeviceAddress;
    allocator = std::make_unique<VulkanMemoryAllocator>(vk, memoryProperties, options);

    VkPipelineCacheCreateInfo cacheInfo = VkStruct<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
    vkCreatePipelineCache(vk, &cacheInfo, nullptr, &pipelineCache);

    // Capabilities.
    bool hostVisibleDeviceLocal = false;
    for (uint32_t i = 0; i < memoryProperties.memoryTypeCount; ++i) {
        VkMemoryPropertyFlags flags = memoryProperties.memoryTypes[i].propertyFlags;
        constexpr VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT |
                                                 VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                 VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        if ((flags & wanted) == wanted) hostVisibleDeviceLocal = true;
    }
    bool sharedMemoryType = properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU ||
                            properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    capabilities.descriptorIndexing = false;  // this back end binds per draw (push descriptors)
    capabilities.bufferDeviceAddress = supported12.bufferDeviceAddress;
    capabilities.presentWait = false;
    capabilities.triangleFan = true;
    capabilities.dynamicDepthBias = true;
    capabilities.uma = sharedMemoryType && hostVisibleDeviceLocal;
    capabilities.gpuUploadHeap = hostVisibleDeviceLocal;
    capabilities.resolveModes = false;  // the kit offers no resolve operation
    capabilities.textureCompressionBC = supported.textureCompressionBC;
    capabilities.timestampQueries = families[queueFamily].timestampValidBits > 0 &&
                                    properties.limits.timestampComputeAndGraphics;
    capabilities.maxPushConstantsSize = properties.limits.maxPushConstantsSize;
    capabilities.maxTextureSize = properties.limits.maxImageDimension2D;

    description.name = properties.deviceName;
    switch (properties.deviceType) {
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: description.type = RenderDeviceType::INTEGRATED; break;
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: description.type = RenderDeviceType::DISCRETE; break;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: description.type = RenderDeviceType::VIRTUAL; break;
        case VK_PHYSICAL_DEVICE_TYPE_CPU: description.type = RenderDeviceType::CPU; break;
        default: description.type = RenderDeviceType::UNKNOWN; break;
    }
    description.vendorId = properties.vendorID;
    description.driverVersion = properties.driverVersion;
    if (!sharedMemoryType) {
        for (uint32_t i = 0; i < memoryProperties.memoryHeapCount; ++i) {
            if (memoryProperties.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) {
                description.dedicatedVideoMemory += memoryProperties.memoryHeaps[i].size;
            }
        }
    }

    if (!cmdPushDescriptorSet || !createBlankResources()) {
        LogError("VulkanDevice", "Device set-up failed for {}", properties.deviceName);
        destroy();
    }
}

VulkanDevice::~VulkanDevice() { destroy(); }

void VulkanDevice::destroy() {
    if (vk == VK_NULL_HANDLE) return;
    vkDeviceWaitIdle(vk);
    for (auto& texture : blankTextures) texture.reset();
    blankSampler.reset();
    blankBuffer.reset();
    allocator.reset();
    if (pipelineCache != VK_NULL_HANDLE) vkDestroyPipelineCache(vk, pipelineCache, nullptr);
    vkDestroyDevice(vk, nullptr);
    vk = VK_NULL_HANDLE;
}

bool VulkanDevice::createBlankResources() {
    struct Blank {
        RenderTextureViewDimension dimension;
        RenderTextureDesc desc;
    };
    RenderTextureDesc base = RenderTextureDesc::Texture2D(1, 1, 1, RenderFormat::R8G8B8A8_UNORM);
    RenderTextureDesc oneD = base;
    oneD.dimension = RenderTextureDimension::TEXTURE_1D;
    RenderTextureDesc threeD = RenderTextureDesc::Texture3D(1, 1, 1, 1, RenderFormat::R8G8B8A8_UNORM);
    RenderTextureDesc cube = base;
    cube.arraySize = 6;
    cube.flags = RenderTextureFlag::CUBE;
    const Blank blanks[] = {
        {RenderTextureViewDimension::TEXTURE_1D, oneD},
        {RenderTextureViewDimension::TEXTURE_2D, base},
        {RenderTextureViewDimension::TEXTURE_3D, threeD},
        {RenderTextureViewDimension::TEXTURE_CUBE, cube},
        {RenderTextureViewDimension::TEXTURE_2D_ARRAY, base},
    };
    for (const Blank& blank : blanks) {
        auto texture = std::make_unique<VulkanTexture>(this, allocator.get(), blank.desc);
        if (texture->vk == VK_NULL_HANDLE) return false;
        if (blank.dimension == RenderTextureViewDimension::TEXTURE_2D_ARRAY) {
            vkDestroyImageView(vk, texture->defaultView, nullptr);
            texture->defaultView = VK_NULL_HANDLE;
            texture->defaultViewDimension = RenderTextureViewDimension::TEXTURE_2D_ARRAY;
            if (!texture->createDefaultView()) return false;
        }
        blankTextures[static_cast<uint32_t>(blank.dimension)] = std::move(texture);
    }
    blankSampler = std::make_unique<VulkanSampler>(this, RenderSamplerDesc{});
    if (blankSampler->vk == VK_NULL_HANDLE) return false;
    blankBuffer = std::make_unique<VulkanBuffer>(
        this, allocator.get(),
        RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::VERTEX | RenderBufferFlag::CONSTANT));
    if (blankBuffer->vk == VK_NULL_HANDLE) return false;

    // Clear the blank textures and the buffer to zero and leave the textures in
    // shader-read layout, once, on a command buffer of our own.
    VkCommandPoolCreateInfo poolInfo = VkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    poolInfo.queueFamilyIndex = queueFamily;
    VkCommandPool pool = VK_NULL_HANDLE;
    if (vkCreateCommandPool(vk, &poolInfo, nullptr, &pool) != VK_SUCCESS) return false;
    VkCommandBufferAllocateInfo allocInfo = VkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    allocInfo.commandPool = pool;
    allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocInfo.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    vkAllocateCommandBuffers(vk, &allocInfo, &commands);
    VkCommandBufferBeginInfo beginInfo = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(commands, &beginInfo);
    vkCmdFillBuffer(commands, blankBuffer->vk, 0, VK_WHOLE_SIZE, 0);
    for (auto& texture : blankTextures) {
        if (!texture) continue;
        VkImageMemoryBarrier barrier =
            WholeImageBarrier(texture->vk, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                              VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT);
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &barrier);
        VkClearColorValue zero{};
        vkCmdClearColorImage(commands, texture->vk, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1,
                             &barrier.subresourceRange);
        barrier = WholeImageBarrier(texture->vk, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                                    VK_ACCESS_SHADER_READ_BIT);
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &barrier);
        texture->layout = RenderTextureLayout::SHADER_READ;
    }
    VkMemoryBarrier memoryBarrier = VkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
    memoryBarrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    memoryBarrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1,
                         &memoryBarrier, 0, nullptr, 0, nullptr);
    vkEndCommandBuffer(commands);
    VkSubmitInfo submit = VkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    VkResult result;
    {
        std::lock_guard lock(queueMutex);
        result = vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE);
        if (result == VK_SUCCESS) result = vkQueueWaitIdle(queue);
    }
    vkDestroyCommandPool(vk, pool, nullptr);
    return result == VK_SUCCESS;
}

VkImageView VulkanDevice::blankView(RenderTextureViewDimension dimension) const {
    auto index = static_cast<uint32_t>(dimension);
    if (index >= 6 || !blankTextures[index]) index = static_cast<uint32_t>(RenderTextureViewDimension::TEXTURE_2D);
    return blankTextures[index]->defaultView;
}

void VulkanDevice::heapProperties(RenderHeapType heap, VkMemoryPropertyFlags* required,
                                  VkMemoryPropertyFlags* preferred) const {
    switch (heap) {
        case RenderHeapType::UPLOAD:
            *required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
            *preferred = 0;
            break;
        case RenderHeapType::READBACK:
            *required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
            *preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
            break;
        case RenderHeapType::GPU_UPLOAD:
            *required = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                        VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
            *preferred = 0;
            break;
        default:
            *required = 0;
            *preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
            break;
    }
}

void VulkanDevice::setObjectName(VkObjectType type, uint64_t handle, const std::string& name) {
    if (!owner->setDebugName) return;
    VkDebugUtilsObjectNameInfoEXT info = VkStruct<VkDebugUtilsObjectNameInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT);
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = name.c_str();
    owner->setDebugName(vk, &info);
}

void VulkanDevice::waitQueueIdle() {
    std::lock_guard lock(queueMutex);
    vkQueueWaitIdle(queue);
}

void VulkanDevice::waitIdle() {
    std::lock_guard lock(queueMutex);
    vkDeviceWaitIdle(vk);
}

std::unique_ptr<RenderCommandQueue> VulkanDevice::createCommandQueue(RenderCommandListType, Error* error) {
    return std::make_unique<VulkanCommandQueue>(this);
}

std::unique_ptr<RenderDescriptorSet> VulkanDevice::createDescriptorSet(const RenderDescriptorSetDesc& desc, Error* error) {
    return std::make_unique<VulkanDescriptorSet>(desc);
}

std::unique_ptr<RenderShader> VulkanDevice::createShader(const void* data, uint64_t size, const char* entryPointName,
                                                         RenderShaderFormat format, Error* error) {
    if (format != RenderShaderFormat::SPIRV) {
        LogError("VulkanDevice", "createShader: the Vulkan back end takes SPIR-V only");
        return nullptr;
    }
    if (!data || size == 0 || size % 4 != 0) return nullptr;
    return IfCreated(std::make_unique<VulkanShader>(this, data, size, entryPointName ? entryPointName : "main"));
}

std::unique_ptr<RenderSampler> VulkanDevice::createSampler(const RenderSamplerDesc& desc, Error* error) {
    return IfCreated(std::make_unique<VulkanSampler>(this, desc));
}

std::unique_ptr<RenderPipeline> VulkanDevice::createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc, Error* error) {
    return IfCreated(std::make_unique<VulkanPipeline>(this, desc));
}

std::unique_ptr<RenderPipelineLayout> VulkanDevice::createPipelineLayout(const RenderPipelineLayoutDesc& desc, Error* error) {
    return IfCreated(std::make_unique<VulkanPipelineLayout>(this, desc));
}

std::unique_ptr<RenderCommandFence> VulkanDevice::createCommandFence(Error* error) {
    return IfCreated(std::make_unique<VulkanCommandFence>(this));
}

std::unique_ptr<RenderCommandSemaphore> VulkanDevice::createCommandSemaphore(Error* error) {
    return IfCreated(std::make_unique<VulkanCommandSemaphore>(this));
}

std::unique_ptr<RenderFramebuffer> VulkanDevice::createFramebuffer(const RenderFramebufferDesc& desc, Error* error) {
    auto framebuffer = std::make_unique<VulkanFramebuffer>(this, desc);
    if (framebuffer->width == 0 || framebuffer->height == 0) return nullptr;
    return framebuffer;
}

std::unique_ptr<RenderQueryPool> VulkanDevice::createQueryPool(uint32_t queryCount, Error* error) {
    if (queryCount == 0 || !capabilities.timestampQueries) return nullptr;
    return IfCreated(std::make_unique<VulkanQueryPool>(this, queryCount));
}

std::unique_ptr<RenderPool> VulkanDevice::createPool(const RenderPoolDesc& desc, Error* error) {
    return std::make_unique<VulkanPool>(this, desc);
}

std::unique_ptr<RenderBuffer> VulkanDevice::createBuffer(const RenderBufferDesc& desc, Error* error) {
    return makeBuffer(allocator.get(), desc);
}

std::unique_ptr<RenderTexture> VulkanDevice::createTexture(const RenderTextureDesc& desc, Error* error) {
    return makeTexture(allocator.get(), desc);
}

std::unique_ptr<RenderBuffer> VulkanDevice::makeBuffer(VulkanMemoryAllocator* from, const RenderBufferDesc& desc) {
    if (desc.size == 0) return nullptr;
    if (desc.heapType == RenderHeapType::GPU_UPLOAD && !capabilities.gpuUploadHeap) return nullptr;
    return IfCreated(std::make_unique<VulkanBuffer>(this, from, desc));
}

std::unique_ptr<RenderTexture> VulkanDevice::makeTexture(VulkanMemoryAllocator* from, const RenderTextureDesc& desc) {
    return IfCreated(std::make_unique<VulkanTexture>(this, from, desc));
}

}  // namespace plume
