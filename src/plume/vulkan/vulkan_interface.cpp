// Vulkan instance, device choice and device objects.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/log.h"
#include "plume/vulkan/vulkan_backend.h"

namespace plume {

namespace {

// Matched by name against the installed layers when validation is requested; if it is missing, the
// instance is still made and a warning is logged.
constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";
// Candidates only: MakeInterface enables those the loader lists, since naming an extension that is
// absent makes vkCreateInstance fail.
constexpr const char* kSurfaceExtensions[] = {
    VK_KHR_SURFACE_EXTENSION_NAME,
    "VK_KHR_xlib_surface",
    "VK_KHR_xcb_surface",
    "VK_KHR_wayland_surface",
};

// Compares the characters, not the pointers, because the name in the list is an array filled in by
// the driver or loader. An empty list gives false.
bool HasExtension(const std::vector<VkExtensionProperties>& list, const char* name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

// The Vulkan query behind this returns void, so there is no result code to check. The position of
// an entry in the vector is the family index that device creation expects.
std::vector<VkQueueFamilyProperties> QueueFamilies(VkPhysicalDevice device) {
    return VkList<VkQueueFamilyProperties>(vkGetPhysicalDeviceQueueFamilyProperties, device);
}

// What the back end needs of a device: Vulkan 1.3 (dynamic rendering), push
// descriptors and a graphics queue. A device whose extensions cannot be
// listed is not usable either.
bool IsUsable(VkPhysicalDevice device, const VkPhysicalDeviceProperties& properties) {
    // Packed versions compare as integers with major above minor above patch, so 1.2.200 is
    // rejected and 1.3.0 passes. This check also guards the 1.3 structures that Describe and
    // MakeDevice chain later on.
    if (properties.apiVersion < VK_API_VERSION_1_3) return false;
    std::vector<VkExtensionProperties> extensions;
    VkResult result = VkEnumerate(&extensions, vkEnumerateDeviceExtensionProperties, device, nullptr);
    // A failed listing rules out this one device and is reported here; the caller goes on to the
    // next device, so one bad driver does not stop the others from being used.
    if (result != VK_SUCCESS) {
        ReportVkFailure("VulkanInterface", "vkEnumerateDeviceExtensionProperties", result);
        return false;
    }
    if (!HasExtension(extensions, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME)) return false;
    auto families = QueueFamilies(device);
    // Describe picks the first graphics family and indexes the family list with it, so at least
    // one such family has to exist before a device is offered to callers.
    return std::any_of(families.begin(), families.end(),
                       [](const VkQueueFamilyProperties& f) { return f.queueFlags & VK_QUEUE_GRAPHICS_BIT; });
}

// Order of preference of device types (lower first); the type comes from the
// driver, so a value past the enum ranks last.
int TypeRank(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 0;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 1;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return 3;
    case VK_PHYSICAL_DEVICE_TYPE_OTHER:
    case VK_PHYSICAL_DEVICE_TYPE_MAX_ENUM: break;
    }
    // Reached for OTHER, for MAX_ENUM and for values the enum does not name, which leaves such
    // devices behind CPU devices (rank 3) but still selectable.
    return 4;
}

// Maps the driver's device type to the renderer's own enum for the device description. As in
// TypeRank, the value comes from the driver, so anything unnamed must fall out of the switch and
// end as UNKNOWN.
RenderDeviceType ToRender(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return RenderDeviceType::INTEGRATED;
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return RenderDeviceType::DISCRETE;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return RenderDeviceType::VIRTUAL;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return RenderDeviceType::CPU;
    case VK_PHYSICAL_DEVICE_TYPE_OTHER:
    case VK_PHYSICAL_DEVICE_TYPE_MAX_ENUM: break;
    }
    return RenderDeviceType::UNKNOWN;
}

// Called by Vulkan with the reporter as user pointer, possibly from whichever thread made the
// Vulkan call. It translates the severity and hands the text to VulkanDebugReporter::report, so a
// debug callback set by the application has to cope with that thread.
VKAPI_ATTR VkBool32 VKAPI_CALL DebugMessenger(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                              VkDebugUtilsMessageTypeFlagsEXT,
                                              const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
    RenderDebugSeverity level = RenderDebugSeverity::VERBOSE;
    // Tested from most to least severe; a message with none of these three bits keeps the VERBOSE
    // level set above.
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
        level = RenderDebugSeverity::ERROR;
    } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
        level = RenderDebugSeverity::WARNING;
    } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT) {
        level = RenderDebugSeverity::INFO;
    }
    // The message pointer is replaced by an empty string when null, so the reporter and the
    // application's callback can treat it as a C string.
    static_cast<const VulkanDebugReporter*>(user)->report(level, data->pMessage ? data->pMessage : "");
    // VK_FALSE lets the Vulkan call that triggered the message carry on; VK_TRUE would ask the
    // layer to abort it.
    return VK_FALSE;
}

// Builds the instance, the optional debug messenger and the ranked device list, and gives them to
// a VulkanInterface as the last step. Until then the handles belong to Undo guards, so any early
// return releases what exists. On failure it returns null with the reason in error.
std::unique_ptr<VulkanInterface> MakeInterface(const RenderInterfaceDesc& desc, Error* error) {
    std::vector<VkExtensionProperties> available;
    VkResult result = VkEnumerate(&available, vkEnumerateInstanceExtensionProperties, nullptr);
    if (!VkOk(result, "vkEnumerateInstanceExtensionProperties", error)) return nullptr;

    // Every surface extension the loader offers, so a swap chain can be made
    // later for a window of any SDL video driver without knowing it now.
    std::vector<const char*> extensions;
    for (const char* name : kSurfaceExtensions) {
        if (HasExtension(available, name)) extensions.push_back(name);
    }
    std::vector<const char*> layers;
    bool debugUtils = false;
    // The layer and the debug extension are looked up separately. With the extension present but
    // the layer missing, messages from the loader and driver still arrive; with the layer alone,
    // no messenger is made. Failing to list the layers at all is an error, while a missing layer
    // is not.
    if (desc.validation) {
        std::vector<VkLayerProperties> layerList;
        result = VkEnumerate(&layerList, vkEnumerateInstanceLayerProperties);
        if (!VkOk(result, "vkEnumerateInstanceLayerProperties", error)) return nullptr;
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

    // The reporter exists before the instance so that messages about making
    // the instance reach it too.
    auto reporter = std::make_unique<VulkanDebugReporter>(desc.debugCallback);
    VkApplicationInfo app = VkStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = "Tarnwick";
    app.pEngineName = "Tarnwick";
    // This is the highest API version the program intends to use. It has to match what IsUsable
    // demands of a device, because the 1.3 features enabled in MakeDevice may not be used under a
    // lower version.
    app.apiVersion = VK_API_VERSION_1_3;
    VkDebugUtilsMessengerCreateInfoEXT messengerInfo =
        VkStruct<VkDebugUtilsMessengerCreateInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
    // Subscribes to the four severities so that filtering is left to VulkanDebugReporter::report;
    // dropping a bit here would hide those messages from the application's callback too.
    messengerInfo.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT |
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messengerInfo.pfnUserCallback = DebugMessenger;
    // The raw pointer stays valid when the unique_ptr is moved into the VulkanInterface, since the
    // move passes on the same heap object. Storing the reporter by value in the interface would
    // break this.
    messengerInfo.pUserData = reporter.get();

    VkInstanceCreateInfo info = VkStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    info.enabledLayerCount = static_cast<uint32_t>(layers.size());
    info.ppEnabledLayerNames = layers.data();
    // A messenger object needs an instance first, so it cannot see vkCreateInstance or
    // vkDestroyInstance. Chaining the same settings here covers those two calls.
    if (debugUtils) info.pNext = &messengerInfo;
    VkInstance instance = VK_NULL_HANDLE;
    result = vkCreateInstance(&info, nullptr, &instance);
    if (!VkOk(result, "vkCreateInstance", error)) return nullptr;
    // The guards run in reverse order of declaration: the messenger goes first, then the instance,
    // and the reporter, declared earlier still, outlives both. Messages sent during the cleanup
    // therefore still have a valid target.
    Undo destroyInstance([&] { vkDestroyInstance(instance, nullptr); });

    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    PFN_vkSetDebugUtilsObjectNameEXT setDebugName = nullptr;
    if (debugUtils) {
        // Extension functions are not exported by the loader like core ones, so their addresses
        // are fetched from the instance.
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
        // A missing entry point is turned into an error code so that it takes the same failure
        // path as a failed call.
        result = create ? create(instance, &messengerInfo, nullptr, &messenger) : VK_ERROR_EXTENSION_NOT_PRESENT;
        if (!VkOk(result, "vkCreateDebugUtilsMessengerEXT", error)) return nullptr;
        // May stay null, and also is null whenever debug utils are off;
        // VulkanDevice::setObjectName tests for that before it calls.
        setDebugName = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
            vkGetInstanceProcAddr(instance, "vkSetDebugUtilsObjectNameEXT"));
    }
    // Declared even when no messenger was made, which is why the null handle is tested first.
    Undo destroyMessenger([&] {
        if (messenger == VK_NULL_HANDLE) return;
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(instance, messenger, nullptr);
    });

    std::vector<VkPhysicalDevice> found;
    result = VkEnumerate(&found, vkEnumeratePhysicalDevices, instance);
    if (!VkOk(result, "vkEnumeratePhysicalDevices", error)) return nullptr;
    // Keeps rank, handle and name together while sorting; the two parallel vectors are split off
    // afterwards, so index i means the same device in both.
    struct Candidate {
        int rank;
        VkPhysicalDevice device;
        std::string name;
    };
    std::vector<Candidate> ranked;
    for (VkPhysicalDevice device : found) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(device, &properties);
        if (!IsUsable(device, properties)) continue;
        ranked.push_back({TypeRank(properties.deviceType), device, properties.deviceName});
    }
    // Covers both no devices at all ("none of the 0") and devices that were all turned down.
    // Because an interface is never built with an empty list here, createDevice can use index 0
    // without a check.
    if (ranked.empty()) {
        Error::SetFmt(error,
                      "none of the {} Vulkan devices has Vulkan 1.3, " VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME
                      " and a graphics queue",
                      found.size());
        return nullptr;
    }
    // The stable sort keeps the driver's order among devices of equal rank. If the driver lists an
    // integrated A, then discrete B and C, the ranks 1, 0, 0 give the order B, C, A, and B becomes
    // the default device.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });
    std::vector<VkPhysicalDevice> physicalDevices;
    std::vector<std::string> deviceNames;
    for (Candidate& candidate : ranked) {
        physicalDevices.push_back(candidate.device);
        deviceNames.push_back(std::move(candidate.name));
    }
    // From here the VulkanInterface owns both handles and its destructor releases them. Dismissing
    // has to come with the hand-over, or the guards would destroy the handles when this function
    // returns.
    destroyMessenger.dismiss();
    destroyInstance.dismiss();
    return std::make_unique<VulkanInterface>(std::move(reporter), instance, messenger, setDebugName,
                                             std::move(physicalDevices), std::move(deviceNames));
}

} // namespace

// Interface

void VulkanDebugReporter::report(RenderDebugSeverity severity, const char* message) const {
    // An application callback receives messages of every level and replaces the log. Without one,
    // only warnings and errors are logged, both through LogWarning. The comparison depends on
    // RenderDebugSeverity being declared in rising order of severity.
    if (callback) {
        callback(severity, message);
    } else if (severity >= RenderDebugSeverity::WARNING) {
        LogWarning("Vulkan", "{}", message);
    }
}

std::unique_ptr<VulkanInterface> VulkanInterface::create(const RenderInterfaceDesc& desc, Error* error) {
    auto renderInterface = MakeInterface(desc, error);
    // The prefix is added in one place, so the failure messages in MakeInterface need not name the
    // back end themselves.
    if (!renderInterface) Error::AddPrefix(error, "Vulkan: ");
    return renderInterface;
}

VulkanInterface::VulkanInterface(std::unique_ptr<VulkanDebugReporter> reporter, VkInstance instance,
                                 VkDebugUtilsMessengerEXT messenger, PFN_vkSetDebugUtilsObjectNameEXT setDebugName,
                                 std::vector<VkPhysicalDevice> physicalDevices, std::vector<std::string> deviceNames)
    : reporter(std::move(reporter)), instance(instance), messenger(messenger), setDebugName(setDebugName),
      physicalDevices(std::move(physicalDevices)), deviceNames(std::move(deviceNames)) {
}

// The messenger is a child of the instance and must be destroyed before it. Members are destroyed
// after this body has run, so the reporter is still alive while both calls may send messages.
// Devices made from this interface keep a plain pointer to it and must be gone by now.
VulkanInterface::~VulkanInterface() {
    if (messenger != VK_NULL_HANDLE) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(instance, messenger, nullptr);
    }
    vkDestroyInstance(instance, nullptr);
}

// The devices are already ranked, so index 0 is the default. It is used when the preferred name is
// empty or matches nothing: an unknown name is not an error. The match is exact, including upper
// and lower case.
std::unique_ptr<RenderDevice> VulkanInterface::createDevice(const std::string& preferredDeviceName, Error* error) {
    size_t chosen = 0;
    for (size_t i = 0; i < deviceNames.size(); ++i) {
        if (!preferredDeviceName.empty() && deviceNames[i] == preferredDeviceName) chosen = i;
    }
    // The interface passes itself as owner; the device keeps that pointer without owning it and
    // reads setDebugName through it, so the interface has to outlive the device.
    return Reported("VulkanDevice", error,
                    [&](Error* failure) { return VulkanDevice::create(this, physicalDevices[chosen], failure); });
}

std::unique_ptr<RenderInterface> VulkanInterfaceFactory(const RenderInterfaceDesc& desc, Error* error) {
    return Reported("VulkanInterface", error, [&](Error* failure) { return VulkanInterface::create(desc, failure); });
}

// Device

namespace {

// What the hardware offers, as opposed to what gets switched on: Describe and MakeDevice copy
// chosen fields from here into the structures for device creation.
struct SupportedFeatures {
    VkPhysicalDeviceFeatures features {};
    VkPhysicalDeviceVulkan11Features features11 =
        VkStruct<VkPhysicalDeviceVulkan11Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES);
    VkPhysicalDeviceVulkan12Features features12 =
        VkStruct<VkPhysicalDeviceVulkan12Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
};

SupportedFeatures QueryFeatures(VkPhysicalDevice physicalDevice) {
    SupportedFeatures supported;
    // Builds the chain features2 to features12 to features11, so that one call fills the three.
    // The links point into the local object, which is why they are set after it has been
    // constructed.
    supported.features12.pNext = &supported.features11;
    VkPhysicalDeviceFeatures2 features2 =
        VkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    features2.pNext = &supported.features12;
    vkGetPhysicalDeviceFeatures2(physicalDevice, &features2);
    supported.features = features2.features;
    // The links are cleared because the result may be copied or moved to the caller, and a copied
    // pNext would still point at this function's local object.
    supported.features12.pNext = nullptr;
    supported.features11.pNext = nullptr;
    return supported;
}

// Properties, limits, the features to enable, capabilities and description.
VulkanDeviceInfo Describe(VkPhysicalDevice physicalDevice, const SupportedFeatures& supported,
                          const std::vector<VkExtensionProperties>& extensions) {
    VulkanDeviceInfo info;
    info.physicalDevice = physicalDevice;
    // Chains push descriptor, maintenance4 and driver properties behind properties2, so a single
    // call fills the four. The structures are locals and their values are copied into info, so no
    // pointer to the chain survives.
    auto pushProperties = VkStruct<VkPhysicalDevicePushDescriptorPropertiesKHR>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PUSH_DESCRIPTOR_PROPERTIES_KHR);
    auto maintenance4 =
        VkStruct<VkPhysicalDeviceMaintenance4Properties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_4_PROPERTIES);
    pushProperties.pNext = &maintenance4;
    auto driver = VkStruct<VkPhysicalDeviceDriverProperties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES);
    maintenance4.pNext = &driver;
    auto properties2 = VkStruct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
    properties2.pNext = &pushProperties;
    vkGetPhysicalDeviceProperties2(physicalDevice, &properties2);
    info.properties = properties2.properties;
    // True only when the driver identifies itself as Mesa's llvmpipe, a software rasterizer. The
    // test uses the driver ID rather than the device name or type, so other CPU implementations
    // are not caught by it.
    info.samplingStatePipelines = driver.driverID == VK_DRIVER_ID_MESA_LLVMPIPE;
    info.maxPushDescriptors = pushProperties.maxPushDescriptors;
    info.maxBufferSize = maintenance4.maxBufferSize;
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &info.memoryProperties);

    auto families = QueueFamilies(physicalDevice);
    // Takes the first family with graphics support. This index is used for the device's one queue,
    // for the command pool of the blank resources and for the timestamp test below, so these have
    // to agree on it.
    for (uint32_t i = 0; i < families.size(); ++i) {
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
            info.queueFamily = i;
            break;
        }
    }
    // A missing swap chain extension does not rule the device out; MakeDevice then leaves the
    // extension off its list.
    info.swapChainExtension = HasExtension(extensions, VK_KHR_SWAPCHAIN_EXTENSION_NAME);

    // Features are copied one by one from what the device supports, because asking for an
    // unsupported one makes vkCreateDevice fail. A new feature needs a line here before pipelines
    // or shaders may use it.
    const VkPhysicalDeviceFeatures& features = supported.features;
    VkPhysicalDeviceFeatures& enabled = info.enabledFeatures;
    enabled.samplerAnisotropy = features.samplerAnisotropy;
    enabled.textureCompressionBC = features.textureCompressionBC;
    enabled.depthClamp = features.depthClamp;
    enabled.independentBlend = features.independentBlend;
    enabled.dualSrcBlend = features.dualSrcBlend;
    enabled.shaderInt16 = features.shaderInt16;
    enabled.fillModeNonSolid = features.fillModeNonSolid;
    enabled.depthBiasClamp = features.depthBiasClamp;
    // Pipelines may carry a geometry shader (RenderGraphicsPipelineDesc::geometryShader),
    // which may read and write the point size.
    enabled.geometryShader = features.geometryShader;
    enabled.shaderTessellationAndGeometryPointSize = features.shaderTessellationAndGeometryPointSize;

    const VkPhysicalDeviceMemoryProperties& memory = info.memoryProperties;
    // One memory type has to carry the three flags together. A device-local type next to a
    // separate host-visible, coherent type does not count, since a single allocation comes from
    // one type.
    bool hostVisibleDeviceLocal = false;
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        constexpr VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT |
                                                 VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                 VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        if ((memory.memoryTypes[i].propertyFlags & wanted) == wanted) hostVisibleDeviceLocal = true;
    }
    const VkPhysicalDeviceProperties& properties = info.properties;
    // On integrated and CPU devices the GPU works from system memory, which matters both for the
    // uma flag and for the video memory total at the end.
    bool sharedMemoryType = properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU ||
                            properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    RenderDeviceCapabilities& capabilities = info.capabilities;
    capabilities.descriptorIndexing = false; // this back end binds per draw (push descriptors)
    capabilities.bufferDeviceAddress = supported.features12.bufferDeviceAddress;
    capabilities.presentWait = false;
    capabilities.triangleFan = true;
    capabilities.dynamicDepthBias = true;
    // Both conditions are needed: a discrete card with CPU-visible video memory gets gpuUploadHeap
    // but not uma. The heapProperties method refuses GPU_UPLOAD when gpuUploadHeap is false.
    capabilities.uma = sharedMemoryType && hostVisibleDeviceLocal;
    capabilities.gpuUploadHeap = hostVisibleDeviceLocal;
    capabilities.resolveModes = false; // the kit offers no resolve operation
    capabilities.textureCompressionBC = features.textureCompressionBC;
    // Needs a queue family that writes valid timestamp bits as well as the device-wide limit.
    // Indexing the families is valid because IsUsable has made sure of a graphics family.
    capabilities.timestampQueries =
        families[info.queueFamily].timestampValidBits > 0 && properties.limits.timestampComputeAndGraphics;
    capabilities.maxPushConstantsSize = properties.limits.maxPushConstantsSize;
    capabilities.maxTextureSize = properties.limits.maxImageDimension2D;

    RenderDeviceDescription& description = info.description;
    description.name = properties.deviceName;
    description.type = ToRender(properties.deviceType);
    description.vendorId = properties.vendorID;
    description.driverVersion = properties.driverVersion;
    // Adds up the device-local heaps, so a card with one of 8192 MiB and another of 256 MiB
    // reports 8448 MiB. Devices that share system memory are left out, because their device-local
    // heap is not dedicated memory.
    if (!sharedMemoryType) {
        for (uint32_t i = 0; i < memory.memoryHeapCount; ++i) {
            if (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) {
                description.dedicatedVideoMemory += memory.memoryHeaps[i].size;
            }
        }
    }
    return info;
}

// Creates the logical device, its one queue and the pipeline cache from what Describe collected.
// The queue is owned by the device and is never destroyed by itself; the device and the cache pass
// to the VulkanDevice returned.
std::unique_ptr<VulkanDevice> MakeDevice(VulkanInterface* owner, const VulkanDeviceInfo& info,
                                         const SupportedFeatures& supported, Error* error) {
    // Push descriptors are requested without a test because IsUsable has already turned down
    // devices that lack them.
    std::vector<const char*> extensions = {VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME};
    if (info.swapChainExtension) extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);

    VkPhysicalDeviceVulkan13Features features13 =
        VkStruct<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    // Set without looking at the supported features, since dynamic rendering is mandatory in
    // Vulkan 1.3 and IsUsable requires that version.
    features13.dynamicRendering = VK_TRUE;
    VkPhysicalDeviceVulkan12Features features12 =
        VkStruct<VkPhysicalDeviceVulkan12Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
    features12.pNext = &features13;
    // Optional features are passed on as the device reported them, so an unsupported one is simply
    // left off. The bufferDeviceAddress value also becomes the capability that the constructor
    // hands to the memory allocator, and the two must stay equal.
    features12.bufferDeviceAddress = supported.features12.bufferDeviceAddress;
    features12.shaderFloat16 = supported.features12.shaderFloat16;
    features12.hostQueryReset = supported.features12.hostQueryReset;
    VkPhysicalDeviceVulkan11Features features11 =
        VkStruct<VkPhysicalDeviceVulkan11Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES);
    features11.pNext = &features12;
    features11.storageBuffer16BitAccess = supported.features11.storageBuffer16BitAccess;
    features11.uniformAndStorageBuffer16BitAccess = supported.features11.uniformAndStorageBuffer16BitAccess;
    VkPhysicalDeviceFeatures2 features2 =
        VkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    features2.pNext = &features11;
    // The core features travel inside features2. With that structure in the pNext chain,
    // pEnabledFeatures of the create info has to stay null.
    features2.features = info.enabledFeatures;

    // Vulkan reads the priority through a pointer, so the variable, like the feature chain and the
    // extension list, must live until vkCreateDevice has returned.
    float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo = VkStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    queueInfo.queueFamilyIndex = info.queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    VkDeviceCreateInfo createInfo = VkStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    createInfo.pNext = &features2;
    createInfo.queueCreateInfoCount = 1;
    createInfo.pQueueCreateInfos = &queueInfo;
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    createInfo.ppEnabledExtensionNames = extensions.data();
    VkDevice device = VK_NULL_HANDLE;
    VkResult result = vkCreateDevice(info.physicalDevice, &createInfo, nullptr, &device);
    if (!VkOk(result, "vkCreateDevice", error)) return nullptr;
    // Guards the two failure paths below. The pipeline cache has no guard, because nothing after
    // its creation can return early; a new step that may fail belongs before it or needs a guard
    // for the cache.
    Undo destroyDevice([&] { vkDestroyDevice(device, nullptr); });

    // An extension command has to be looked up on the finished device. Drawing depends on it to
    // bind resources, so a missing entry point fails the creation instead of surfacing at the
    // first draw.
    auto pushDescriptorSet =
        reinterpret_cast<PFN_vkCmdPushDescriptorSetKHR>(vkGetDeviceProcAddr(device, "vkCmdPushDescriptorSetKHR"));
    if (!pushDescriptorSet) {
        Error::Set(error, "vkGetDeviceProcAddr found no vkCmdPushDescriptorSetKHR");
        return nullptr;
    }
    VkPipelineCacheCreateInfo cacheInfo =
        VkStruct<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
    result = vkCreatePipelineCache(device, &cacheInfo, nullptr, &pipelineCache);
    if (!VkOk(result, "vkCreatePipelineCache", error)) return nullptr;
    VkQueue queue = VK_NULL_HANDLE;
    vkGetDeviceQueue(device, info.queueFamily, 0, &queue);

    destroyDevice.dismiss();
    return std::make_unique<VulkanDevice>(owner, info, device, queue, pipelineCache, pushDescriptorSet);
}

} // namespace

std::unique_ptr<VulkanDevice> VulkanDevice::create(VulkanInterface* owner, VkPhysicalDevice physicalDevice,
                                                   Error* error) {
    std::vector<VkExtensionProperties> extensions;
    VkResult result = VkEnumerate(&extensions, vkEnumerateDeviceExtensionProperties, physicalDevice, nullptr);
    // Features and description are gathered even when the extension listing failed, so that the
    // error below can name the device. In that case info is used for nothing else and no logical
    // device is made.
    SupportedFeatures supported = QueryFeatures(physicalDevice);
    VulkanDeviceInfo info = Describe(physicalDevice, supported, extensions);
    std::unique_ptr<VulkanDevice> device;
    if (result != VK_SUCCESS) {
        SetVkError(error, "vkEnumerateDeviceExtensionProperties", result);
    } else {
        device = MakeDevice(owner, info, supported, error);
        // The blank resources belong to the finished device; a failure destroys it whole.
        if (device && !device->createBlankResources(error)) device.reset();
    }
    if (!device && error) Error::AddPrefix(error, fmt::format("Device {}: ", info.description.name));
    return device;
}

VulkanDevice::VulkanDevice(VulkanInterface* owner, const VulkanDeviceInfo& info, VkDevice vk, VkQueue queue,
                           VkPipelineCache pipelineCache, PFN_vkCmdPushDescriptorSetKHR cmdPushDescriptorSet)
    : VulkanDeviceInfo(info), owner(owner), vk(vk), queue(queue), pipelineCache(pipelineCache),
      cmdPushDescriptorSet(cmdPushDescriptorSet) {
    // The VulkanDeviceInfo base is initialised before the body runs, so capabilities and
    // memoryProperties are already filled in here. The allocator is told about device addresses
    // because memory must be allocated with a special flag for buffers whose address is taken.
    VulkanMemoryAllocator::Options options;
    options.deviceAddress = capabilities.bufferDeviceAddress;
    allocator = std::make_unique<VulkanMemoryAllocator>(vk, memoryProperties, options);
}

// The order matters: wait for the GPU, release the blank resources, then the allocator their
// memory came from, then the cache, and the device last. A failed wait, such as after device loss,
// is reported and the teardown goes on. This also runs for a device whose blank resources were
// only partly made, where some pointers are still null.
VulkanDevice::~VulkanDevice() {
    VkResult result = vkDeviceWaitIdle(vk);
    if (result != VK_SUCCESS) ReportVkFailure("VulkanDevice", "vkDeviceWaitIdle", result);
    for (auto& texture : blankTextures) texture.reset();
    blankSampler.reset();
    blankBuffer.reset();
    allocator.reset();
    vkDestroyPipelineCache(vk, pipelineCache, nullptr);
    vkDestroyDevice(vk, nullptr);
}

// Makes one small texture for five view dimensions, a default sampler and a buffer. They are what
// blankView and the blank members offer where no real resource is given. Creation goes straight to
// the classes' create functions, so a failure reaches the caller through error and is reported
// once, by createDevice.
bool VulkanDevice::createBlankResources(Error* error) {
    struct Blank {
        RenderTextureViewDimension dimension;
        RenderTextureDesc desc;
    };
    RenderTextureDesc base = RenderTextureDesc::Texture2D(1, 1, 1, RenderFormat::R8G8B8A8_UNORM);
    RenderTextureDesc oneD = base;
    oneD.dimension = RenderTextureDimension::TEXTURE_1D;
    RenderTextureDesc threeD = RenderTextureDesc::Texture3D(1, 1, 1, 1, RenderFormat::R8G8B8A8_UNORM);
    RenderTextureDesc cube = base;
    // A cube view needs six layers, one for each face.
    cube.arraySize = 6;
    cube.flags = RenderTextureFlag::CUBE;
    RenderTextureDesc array = base;
    array.arraySize = 2; // more than one layer: its default view is a 2D array
    const Blank blanks[] = {
        {RenderTextureViewDimension::TEXTURE_1D, oneD},        {RenderTextureViewDimension::TEXTURE_2D, base},
        {RenderTextureViewDimension::TEXTURE_3D, threeD},      {RenderTextureViewDimension::TEXTURE_CUBE, cube},
        {RenderTextureViewDimension::TEXTURE_2D_ARRAY, array},
    };
    for (const Blank& blank : blanks) {
        auto texture = VulkanTexture::create(this, allocator.get(), blank.desc, error);
        if (!texture) return false;
        // The enum value of the dimension is the array index, and blankView looks up by the same
        // rule. Dimensions not in the table above keep a null entry.
        blankTextures[static_cast<uint32_t>(blank.dimension)] = std::move(texture);
    }
    blankSampler = VulkanSampler::create(this, RenderSamplerDesc {}, error);
    if (!blankSampler) return false;
    blankBuffer = VulkanBuffer::create(
        this, allocator.get(),
        RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::VERTEX | RenderBufferFlag::CONSTANT), error);
    if (!blankBuffer) return false;
    // Comes last because it records commands on the textures and the buffer made above; until it
    // succeeds their contents are undefined.
    if (!clearBlankResources(error)) {
        Error::AddPrefix(error, "clearing the blank resources: ");
        return false;
    }
    return true;
}

bool VulkanDevice::clearBlankResources(Error* error) {
    // Clear the blank textures and the buffer to zero and leave the textures in
    // shader-read layout, once, on a command buffer of our own.
    VkCommandPoolCreateInfo poolInfo = VkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    poolInfo.queueFamilyIndex = queueFamily;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkResult result = vkCreateCommandPool(vk, &poolInfo, nullptr, &pool);
    if (!VkOk(result, "vkCreateCommandPool", error)) return false;
    // Destroying the pool also frees the command buffer allocated from it, so the buffer needs no
    // cleanup of its own.
    Undo destroyPool([&] { vkDestroyCommandPool(vk, pool, nullptr); });
    VkCommandBufferAllocateInfo allocInfo =
        VkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    allocInfo.commandPool = pool;
    allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocInfo.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    result = vkAllocateCommandBuffers(vk, &allocInfo, &commands);
    if (!VkOk(result, "vkAllocateCommandBuffers", error)) return false;
    VkCommandBufferBeginInfo beginInfo =
        VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    result = vkBeginCommandBuffer(commands, &beginInfo);
    if (!VkOk(result, "vkBeginCommandBuffer", error)) return false;
    // Zero to the end of the buffer: 256 bytes, written as 64 words of four bytes. The memory
    // barrier after the loop makes this write visible to later reads.
    vkCmdFillBuffer(commands, blankBuffer->vk, 0, VK_WHOLE_SIZE, 0);
    for (auto& texture : blankTextures) {
        // Entries for dimensions without a blank texture are null.
        if (!texture) continue;
        // Starting from UNDEFINED lets the driver discard the old contents, which is fine because
        // the clear overwrites the whole image. There is no earlier access to wait for, hence the
        // source access of 0.
        VkImageMemoryBarrier barrier =
            WholeImageBarrier(texture->vk, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                              VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT);
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                             0, nullptr, 1, &barrier);
        VkClearColorValue zero {};
        vkCmdClearColorImage(commands, texture->vk, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1,
                             &barrier.subresourceRange);
        // Makes the clear visible to shader reads and moves the image to the layout in which it is
        // sampled. The wait covers all later commands, since any shader stage may read a blank
        // texture.
        barrier = WholeImageBarrier(texture->vk, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                                    VK_ACCESS_SHADER_READ_BIT);
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &barrier);
        // Records the layout that the barrier above will have produced, so the tracked state
        // matches the image; changing one without the other would make later barriers start from
        // the wrong layout.
        texture->layout = RenderTextureLayout::SHADER_READ;
    }
    // The image barriers cover just the textures; this one covers the buffer fill recorded at the
    // start. The destination is any memory read, because the buffer serves as vertex and as
    // constant buffer.
    VkMemoryBarrier memoryBarrier = VkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
    memoryBarrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    memoryBarrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1,
                         &memoryBarrier, 0, nullptr, 0, nullptr);
    result = vkEndCommandBuffer(commands);
    if (!VkOk(result, "vkEndCommandBuffer", error)) return false;
    VkSubmitInfo submit = VkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    // Vulkan requires that a queue is used by one thread at a time. The lock is held through the
    // wait as well, because vkQueueWaitIdle falls under the same rule. Being declared after the
    // pool guard, it is released before the pool is destroyed.
    std::lock_guard lock(queueMutex);
    result = vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE);
    if (!VkOk(result, "vkQueueSubmit", error)) return false;
    // No fence is passed to the submit; waiting for the queue to go idle shows that the commands
    // are finished, so the pool may be destroyed on return.
    result = vkQueueWaitIdle(queue);
    if (!VkOk(result, "vkQueueWaitIdle", error)) return false;
    return true;
}

// Returns a view to bind in place of a missing texture. A dimension out of range or without its
// own blank texture falls back to the 2D one, which exists on any device that create has returned.
// The view belongs to the device and must not be destroyed by the caller.
VkImageView VulkanDevice::blankView(RenderTextureViewDimension dimension) const {
    auto index = static_cast<uint32_t>(dimension);
    if (index >= std::size(blankTextures) || !blankTextures[index]) {
        index = static_cast<uint32_t>(RenderTextureViewDimension::TEXTURE_2D);
    }
    return blankTextures[index]->defaultView;
}

// Translates a heap type into memory flags: required ones that a memory type must have, and
// preferred ones that are merely better. On failure it returns false with the reason in error and
// leaves both outputs unwritten.
bool VulkanDevice::heapProperties(RenderHeapType heap, VkMemoryPropertyFlags* required,
                                  VkMemoryPropertyFlags* preferred, Error* error) const {
    switch (heap) {
    // Nothing is required, so an allocation can fall back to other memory when no device-local
    // type fits.
    case RenderHeapType::DEFAULT:
        *required = 0;
        *preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        return true;
    // Coherent memory makes CPU writes visible to the GPU without explicit flushes.
    case RenderHeapType::UPLOAD:
        *required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        *preferred = 0;
        return true;
    // Cached memory is preferred because CPU reads from uncached memory are slow; it stays
    // optional, since a device need not have a type that is both cached and coherent.
    case RenderHeapType::READBACK:
        *required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        *preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
        return true;
    // Requires the same three flags that Describe looks for in a single memory type, so the
    // capability test and this request must be changed together.
    case RenderHeapType::GPU_UPLOAD:
        if (!capabilities.gpuUploadHeap) {
            Error::Set(error, "the device has no GPU upload heap");
            return false;
        }
        *required = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                    VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        *preferred = 0;
        return true;
    case RenderHeapType::UNKNOWN: break;
    }
    // Reached for UNKNOWN and for values outside the enum, for example a number cast from data.
    Error::SetFmt(error, "heap type {} is not a known code", static_cast<uint32_t>(heap));
    return false;
}

// Does nothing unless the interface found the debug utils function. Names only help debugging, so
// a failure is reported and not passed to the caller.
void VulkanDevice::setObjectName(VkObjectType type, uint64_t handle, const std::string& name) {
    if (!owner->setDebugName) return;
    VkDebugUtilsObjectNameInfoEXT info =
        VkStruct<VkDebugUtilsObjectNameInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT);
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = name.c_str();
    VkResult result = owner->setDebugName(vk, &info);
    if (result != VK_SUCCESS) ReportVkFailure("VulkanDevice", "vkSetDebugUtilsObjectNameEXT", result);
}

// Waits for the device's queue and holds queueMutex meanwhile, so other threads that take this
// lock cannot submit until it returns. A caller already holding the mutex must not call this.
bool VulkanDevice::waitQueueIdle(Error* error) {
    std::lock_guard lock(queueMutex);
    VkResult result = vkQueueWaitIdle(queue);
    if (!VkOk(result, "vkQueueWaitIdle", error)) return false;
    return true;
}

bool VulkanDevice::waitIdle(Error* error) {
    // vkDeviceWaitIdle counts as a use of the device's queues, so it needs the same lock as a
    // submit. Unlike waitQueueIdle, a failure here is reported as well as stored in error.
    std::lock_guard lock(queueMutex);
    VkResult result = vkDeviceWaitIdle(vk);
    if (result != VK_SUCCESS) return ReportVkFailure("VulkanDevice", "vkDeviceWaitIdle", result, error);
    return true;
}

std::unique_ptr<RenderCommandQueue> VulkanDevice::createCommandQueue(RenderCommandListType type, Error* error) {
    // The three known types get the same kind of queue object, and the type is not passed on:
    // MakeDevice requests a single queue, so there is no separate compute or copy queue to choose.
    switch (type) {
    case RenderCommandListType::DIRECT:
    case RenderCommandListType::COMPUTE:
    case RenderCommandListType::COPY: return std::make_unique<VulkanCommandQueue>(this);
    case RenderCommandListType::UNKNOWN: break;
    }
    Error failure;
    Error::SetFmt(&failure, "Command queue: queue type {} is not a known code", static_cast<uint32_t>(type));
    ReportFailure("VulkanCommandQueue", std::move(failure), error);
    return nullptr;
}

// Makes no Vulkan call: with push descriptors, bindings are written into the command buffer at
// draw time, so no descriptor pool or set is allocated. There is no failure to report, hence the
// unnamed error parameter.
std::unique_ptr<RenderDescriptorSet> VulkanDevice::createDescriptorSet(const RenderDescriptorSetDesc& desc, Error*) {
    return std::make_unique<VulkanDescriptorSet>(desc);
}

std::unique_ptr<RenderShader> VulkanDevice::createShader(const void* data, uint64_t size, const char* entryPointName,
                                                         RenderShaderFormat format, Error* error) {
    // The return type is spelled out because the lambda returns both nullptr and a unique_ptr,
    // from which the compiler could not deduce one type.
    return Reported("VulkanShader", error, [&](Error* failure) -> std::unique_ptr<VulkanShader> {
        if (format != RenderShaderFormat::SPIRV) {
            Error::Set(failure, "Shader: the Vulkan back end takes SPIR-V only");
            return nullptr;
        }
        return VulkanShader::create(this, data, size, entryPointName, failure);
    });
}

std::unique_ptr<RenderSampler> VulkanDevice::createSampler(const RenderSamplerDesc& desc, Error* error) {
    return Reported("VulkanSampler", error, [&](Error* failure) { return VulkanSampler::create(this, desc, failure); });
}

std::unique_ptr<RenderPipeline> VulkanDevice::createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc,
                                                                     Error* error) {
    return Reported("VulkanPipeline", error,
                    [&](Error* failure) { return VulkanPipeline::create(this, desc, failure); });
}

std::unique_ptr<RenderPipelineLayout> VulkanDevice::createPipelineLayout(const RenderPipelineLayoutDesc& desc,
                                                                         Error* error) {
    return Reported("VulkanPipelineLayout", error,
                    [&](Error* failure) { return VulkanPipelineLayout::create(this, desc, failure); });
}

std::unique_ptr<RenderCommandFence> VulkanDevice::createCommandFence(Error* error) {
    return Reported("VulkanCommandFence", error,
                    [&](Error* failure) { return VulkanCommandFence::create(this, failure); });
}

std::unique_ptr<RenderCommandSemaphore> VulkanDevice::createCommandSemaphore(Error* error) {
    return Reported("VulkanCommandSemaphore", error,
                    [&](Error* failure) { return VulkanCommandSemaphore::create(this, failure); });
}

std::unique_ptr<RenderFramebuffer> VulkanDevice::createFramebuffer(const RenderFramebufferDesc& desc, Error* error) {
    return Reported("VulkanFramebuffer", error,
                    [&](Error* failure) { return VulkanFramebuffer::create(this, desc, failure); });
}

std::unique_ptr<RenderQueryPool> VulkanDevice::createQueryPool(uint32_t queryCount, Error* error) {
    return Reported("VulkanQueryPool", error,
                    [&](Error* failure) { return VulkanQueryPool::create(this, queryCount, failure); });
}

std::unique_ptr<RenderPool> VulkanDevice::createPool(const RenderPoolDesc& desc, Error* error) {
    return Reported("VulkanPool", error, [&](Error* failure) { return VulkanPool::create(this, desc, failure); });
}

// Uses the device's general allocator; makeBuffer takes the allocator as a parameter so that
// memory can come from a different one with the same error handling.
std::unique_ptr<RenderBuffer> VulkanDevice::createBuffer(const RenderBufferDesc& desc, Error* error) {
    return makeBuffer(allocator.get(), desc, error);
}

std::unique_ptr<RenderTexture> VulkanDevice::createTexture(const RenderTextureDesc& desc, Error* error) {
    return makeTexture(allocator.get(), desc, error);
}

// The allocator in from has to outlive the buffer made here, since the buffer's memory comes from
// it. The device's own allocator is released in the destructor, so buffers must be gone before the
// device.
std::unique_ptr<RenderBuffer> VulkanDevice::makeBuffer(VulkanMemoryAllocator* from, const RenderBufferDesc& desc,
                                                       Error* error) {
    return Reported("VulkanBuffer", error,
                    [&](Error* failure) { return VulkanBuffer::create(this, from, desc, failure); });
}

// The counterpart of makeBuffer for textures, with the same rule on the lifetime of the allocator.
std::unique_ptr<RenderTexture> VulkanDevice::makeTexture(VulkanMemoryAllocator* from, const RenderTextureDesc& desc,
                                                         Error* error) {
    return Reported("VulkanTexture", error,
                    [&](Error* failure) { return VulkanTexture::create(this, from, desc, failure); });
}

} // namespace plume
