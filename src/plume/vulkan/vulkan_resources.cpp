// Buffers, textures, views, samplers, shaders, descriptor tables,
// framebuffers, queries, fences, semaphores and memory pools.
#include <algorithm>

#include "base/log.h"
#include "plume/vulkan/vulkan_backend.h"

namespace plume {

// Buffer

VulkanBuffer::VulkanBuffer(VulkanDevice* device, VulkanMemoryAllocator* allocator, const RenderBufferDesc& desc)
    : device(device), allocator(allocator), desc(desc) {
    VkBufferCreateInfo info = VkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = desc.size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (desc.flags & RenderBufferFlag::VERTEX) info.usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (desc.flags & RenderBufferFlag::INDEX) info.usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (desc.flags & RenderBufferFlag::CONSTANT) info.usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    if (desc.flags & (RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS)) {
        info.usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    }
    if (desc.flags & RenderBufferFlag::FORMATTED) info.usage |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT;
    if (desc.flags & RenderBufferFlag::INDIRECT) info.usage |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    bool addressable = (desc.flags & RenderBufferFlag::DEVICE_ADDRESSABLE) && device->capabilities.bufferDeviceAddress;
    if (addressable) info.usage |= VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(device->vk, &info, nullptr, &vk) != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        return;
    }
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(device->vk, vk, &requirements);
    VkMemoryPropertyFlags required, preferred;
    device->heapProperties(desc.heapType, &required, &preferred);
    if (!allocator->allocate(requirements, required, preferred, true, &allocation) ||
        vkBindBufferMemory(device->vk, vk, allocation.memory, allocation.offset) != VK_SUCCESS) {
        LogError("VulkanBuffer", "No memory for a buffer of {} bytes", desc.size);
        allocator->free(allocation);
        vkDestroyBuffer(device->vk, vk, nullptr);
        vk = VK_NULL_HANDLE;
        return;
    }
    if (addressable) {
        VkBufferDeviceAddressInfo addressInfo = VkStruct<VkBufferDeviceAddressInfo>(VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO);
        addressInfo.buffer = vk;
        deviceAddress = vkGetBufferDeviceAddress(device->vk, &addressInfo);
    }
}

VulkanBuffer::~VulkanBuffer() {
    if (vk != VK_NULL_HANDLE) vkDestroyBuffer(device->vk, vk, nullptr);
    allocator->free(allocation);
}

// Texture

namespace {

VkImageViewType ToVkViewType(RenderTextureViewDimension dimension) {
    switch (dimension) {
        case RenderTextureViewDimension::TEXTURE_1D: return VK_IMAGE_VIEW_TYPE_1D;
        case RenderTextureViewDimension::TEXTURE_3D: return VK_IMAGE_VIEW_TYPE_3D;
        case RenderTextureViewDimension::TEXTURE_CUBE: return VK_IMAGE_VIEW_TYPE_CUBE;
        case RenderTextureViewDimension::TEXTURE_2D_ARRAY: return VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        default: return VK_IMAGE_VIEW_TYPE_2D;
    }
}

VkImageView CreateView(VulkanDevice* device, VkImage image, RenderFormat format,
                       RenderTextureViewDimension dimension, uint32_t mipSlice, uint32_t mipLevels,
                       uint32_t arrayIndex, uint32_t arraySize, const RenderComponentMapping& mapping,
                       VkImageAspectFlags aspect) {
    VkImageViewCreateInfo info = VkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    info.image = image;
    info.viewType = ToVkViewType(dimension);
    info.format = ToVk(format);
    info.components = {ToVk(mapping.r), ToVk(mapping.g), ToVk(mapping.b), ToVk(mapping.a)};
    info.subresourceRange = {aspect, mipSlice, mipLevels, arrayIndex, arraySize};
    VkImageView view = VK_NULL_HANDLE;
    if (vkCreateImageView(device->vk, &info, nullptr, &view) != VK_SUCCESS) return VK_NULL_HANDLE;
    return view;
}

// Typeless formats are created as their typed relatives and may be viewed as
// other formats of the family.
bool IsTypeless(RenderFormat format) { return std::string_view(RenderFormatName(format)).ends_with("TYPELESS"); }

// Aspect a shader reads: depth only for depth-stencil formats.
VkImageAspectFlags SampledAspect(RenderFormat format) {
    return RenderFormatIsDepth(format) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

}  // namespace

VulkanTexture::VulkanTexture(VulkanDevice* device, VulkanMemoryAllocator* allocator, const RenderTextureDesc& desc)
    : device(device), allocator(allocator), desc(desc) {
    this->desc.width = std::max(desc.width, 1u);
    this->desc.height = std::max(desc.height, 1u);
    this->desc.depth = std::max(desc.depth, 1u);
    this->desc.mipLevels = std::max(desc.mipLevels, 1u);
    this->desc.arraySize = std::max(desc.arraySize, 1u);
    this->desc.multisampling.sampleCount = std::max(desc.multisampling.sampleCount, 1u);
    const RenderTextureDesc& d = this->desc;

    VkImageCreateInfo info = VkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    switch (d.dimension) {
        case RenderTextureDimension::TEXTURE_1D: info.imageType = VK_IMAGE_TYPE_1D; break;
        case RenderTextureDimension::TEXTURE_3D: info.imageType = VK_IMAGE_TYPE_3D; break;
        default: info.imageType = VK_IMAGE_TYPE_2D; break;
    }
    info.format = ToVk(d.format);
    if (info.format == VK_FORMAT_UNDEFINED) {
        LogError("VulkanTexture", "Unknown render format {}", static_cast<uint32_t>(d.format));
        return;
    }
    info.extent = {d.width, info.imageType == VK_IMAGE_TYPE_1D ? 1u : d.height,
                   info.imageType == VK_IMAGE_TYPE_3D ? d.depth : 1u};
    info.mipLevels = d.mipLevels;
    info.arrayLayers = info.imageType == VK_IMAGE_TYPE_3D ? 1u : d.arraySize;
    info.samples = static_cast<VkSampleCountFlagBits>(d.multisampling.sampleCount);
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (d.flags & RenderTextureFlag::RENDER_TARGET) info.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (d.flags & RenderTextureFlag::DEPTH_TARGET) info.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    if (d.flags & (RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS)) {
        info.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    }
    if ((d.flags & RenderTextureFlag::CUBE) && info.arrayLayers >= 6) info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    if (IsTypeless(d.format)) info.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageFormatProperties formatProperties;
    if (vkGetPhysicalDeviceImageFormatProperties(device->physicalDevice, info.format, info.imageType, info.tiling,
                                                 info.usage, info.flags, &formatProperties) != VK_SUCCESS) {
        LogError("VulkanTexture", "Format {} cannot be used for this texture", RenderFormatName(d.format));
        return;
    }
    if (vkCreateImage(device->vk, &info, nullptr, &vk) != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        return;
    }
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(device->vk, vk, &requirements);
    if (!allocator->allocate(requirements, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, false, &allocation) ||
        vkBindImageMemory(device->vk, vk, allocation.memory, allocation.offset) != VK_SUCCESS) {
        LogError("VulkanTexture", "No memory for a {}x{} texture", d.width, d.height);
        allocator->free(allocation);
        vkDestroyImage(device->vk, vk, nullptr);
        vk = VK_NULL_HANDLE;
        return;
    }
    if (info.imageType == VK_IMAGE_TYPE_3D) {
        defaultViewDimension = RenderTextureViewDimension::TEXTURE_3D;
    } else if (info.imageType == VK_IMAGE_TYPE_1D) {
        defaultViewDimension = RenderTextureViewDimension::TEXTURE_1D;
    } else if ((info.flags & VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT) && info.arrayLayers == 6) {
        defaultViewDimension = RenderTextureViewDimension::TEXTURE_CUBE;
    } else if (info.arrayLayers > 1) {
        defaultViewDimension = RenderTextureViewDimension::TEXTURE_2D_ARRAY;
    }
    if (!createDefaultView()) {
        allocator->free(allocation);
        vkDestroyImage(device->vk, vk, nullptr);
        vk = VK_NULL_HANDLE;
    }
}

VulkanTexture::VulkanTexture(VulkanDevice* device, VkImage image, const RenderTextureDesc& desc)
    : device(device), desc(desc), vk(image), ownsImage(false) {
    createDefaultView();
}

bool VulkanTexture::createDefaultView() {
    uint32_t layers = desc.dimension == RenderTextureDimension::TEXTURE_3D ? 1 : desc.arraySize;
    defaultView = CreateView(device, vk, desc.format, defaultViewDimension, 0, desc.mipLevels, 0, layers,
                             RenderComponentMapping{}, SampledAspect(desc.format));
    return defaultView != VK_NULL_HANDLE;
}

VulkanTexture::~VulkanTexture() {
    if (defaultView != VK_NULL_HANDLE) {
        vkDestroyImageView(device->vk, defaultView, nullptr);
        device->noteDestroyed();
    }
    if (ownsImage && vk != VK_NULL_HANDLE) {
        vkDestroyImage(device->vk, vk, nullptr);
        allocator->free(allocation);
    }
}

std::unique_ptr<RenderTextureView> VulkanTexture::createTextureView(const RenderTextureViewDesc& viewDesc, Error* error) const {
    return IfCreated(std::make_unique<VulkanTextureView>(this, viewDesc));
}

VulkanTextureView::VulkanTextureView(const VulkanTexture* texture, const RenderTextureViewDesc& desc)
    : device(texture->device), desc(desc) {
    if (this->desc.format == RenderFormat::UNKNOWN) this->desc.format = texture->desc.format;
    const RenderTextureDesc& t = texture->desc;
    if (this->desc.format != t.format && !IsTypeless(t.format)) return;
    uint32_t layers = t.dimension == RenderTextureDimension::TEXTURE_3D ? 1 : t.arraySize;
    uint32_t mipLevels = this->desc.mipLevels == 0 ? t.mipLevels - std::min(this->desc.mipSlice, t.mipLevels)
                                                   : this->desc.mipLevels;
    uint32_t arraySize = this->desc.arraySize;
    if (this->desc.dimension == RenderTextureViewDimension::TEXTURE_CUBE) arraySize = 6;
    if (this->desc.mipSlice + mipLevels > t.mipLevels || mipLevels == 0) return;
    if (this->desc.arrayIndex + arraySize > layers || arraySize == 0) return;
    if (this->desc.dimension == RenderTextureViewDimension::TEXTURE_CUBE &&
        !(t.flags & RenderTextureFlag::CUBE)) {
        return;
    }
    vk = CreateView(device, texture->vk, this->desc.format, this->desc.dimension, this->desc.mipSlice, mipLevels,
                    this->desc.arrayIndex, arraySize, this->desc.componentMapping, SampledAspect(t.format));
}

VulkanTextureView::~VulkanTextureView() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyImageView(device->vk, vk, nullptr);
        device->noteDestroyed();
    }
}

// Sampler

VulkanSampler::VulkanSampler(VulkanDevice* device, const RenderSamplerDesc& desc) : device(device), desc(desc) {
    VkSamplerCreateInfo info = VkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    info.magFilter = ToVk(desc.magFilter);
    info.minFilter = ToVk(desc.minFilter);
    info.mipmapMode = ToVk(desc.mipmapMode);
    info.addressModeU = ToVk(desc.addressU);
    info.addressModeV = ToVk(desc.addressV);
    info.addressModeW = ToVk(desc.addressW);
    info.mipLodBias = desc.mipLODBias;
    info.anisotropyEnable = desc.anisotropyEnabled && device->enabledFeatures.samplerAnisotropy;
    info.maxAnisotropy = std::clamp(static_cast<float>(desc.maxAnisotropy), 1.0f,
                                    device->properties.limits.maxSamplerAnisotropy);
    info.compareEnable = desc.comparisonEnabled != 0;
    info.compareOp = ToVk(desc.comparisonFunction);
    info.minLod = desc.minLOD;
    info.maxLod = desc.maxLOD;
    info.borderColor = ToVk(desc.borderColor);
    if (vkCreateSampler(device->vk, &info, nullptr, &vk) != VK_SUCCESS) vk = VK_NULL_HANDLE;
}

VulkanSampler::~VulkanSampler() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroySampler(device->vk, vk, nullptr);
        device->noteDestroyed();
    }
}

// Shader

VulkanShader::VulkanShader(VulkanDevice* device, const void* data, uint64_t size, const char* entryPointName)
    : device(device), entryPointName(entryPointName) {
    VkShaderModuleCreateInfo info = VkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    info.codeSize = size;
    info.pCode = static_cast<const uint32_t*>(data);
    if (size < 20 || info.pCode[0] != 0x07230203u) return;  // not SPIR-V
    if (vkCreateShaderModule(device->vk, &info, nullptr, &vk) != VK_SUCCESS) vk = VK_NULL_HANDLE;
}

VulkanShader::~VulkanShader() {
    if (vk != VK_NULL_HANDLE) vkDestroyShaderModule(device->vk, vk, nullptr);
}

void VulkanShader::setName(const std::string& name) {
    device->setObjectName(VK_OBJECT_TYPE_SHADER_MODULE, reinterpret_cast<uint64_t>(vk), name);
}

// Descriptor table

VulkanDescriptorSet::VulkanDescriptorSet(const RenderDescriptorSetDesc& desc) {
    uint32_t total = 0;
    for (uint32_t i = 0; i < desc.descriptorRangesCount; ++i) total += desc.descriptorRanges[i].count;
    entries.resize(total);
}

void VulkanDescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout layout,
                                     const RenderTextureView* view) {
    Entry entry;
    if (texture) {
        auto* vulkanTexture = static_cast<const VulkanTexture*>(texture);
        if (view) {
            auto* vulkanView = static_cast<const VulkanTextureView*>(view);
            entry.view = vulkanView->vk;
            entry.dimension = vulkanView->desc.dimension;
        } else {
            entry.view = vulkanTexture->defaultView;
            entry.dimension = vulkanTexture->defaultViewDimension;
        }
        entry.layout = ToVk(layout, vulkanTexture->desc.format);
    }
    std::lock_guard lock(mutex);
    if (descriptorIndex >= entries.size()) return;
    Entry& slot = entries[descriptorIndex];
    entry.sampler = slot.sampler;
    slot = entry;
    version.fetch_add(1, std::memory_order_release);
}

void VulkanDescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) {
    std::lock_guard lock(mutex);
    if (descriptorIndex >= entries.size()) return;
    entries[descriptorIndex].sampler = sampler ? static_cast<const VulkanSampler*>(sampler)->vk : VK_NULL_HANDLE;
    version.fetch_add(1, std::memory_order_release);
}

VulkanDescriptorSet::Entry VulkanDescriptorSet::get(uint32_t descriptorIndex) const {
    std::lock_guard lock(mutex);
    if (descriptorIndex >= entries.size()) return {};
    return entries[descriptorIndex];
}

// Framebuffer

VulkanFramebuffer::VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc)
    : device(device), depthReadOnly(desc.depthAttachmentReadOnly) {
    // A view of level 0, layer 0; the framebuffer is as large as its smallest attachment.
    auto attachmentView = [&](const VulkanTexture* texture, VkImageAspectFlags aspect) {
        width = width ? std::min(width, texture->desc.width) : texture->desc.width;
        height = height ? std::min(height, texture->desc.height) : texture->desc.height;
        return CreateView(device, texture->vk, texture->desc.format, RenderTextureViewDimension::TEXTURE_2D, 0, 1,
                          0, 1, RenderComponentMapping{}, aspect);
    };
    for (uint32_t i = 0; i < desc.colorAttachmentsCount; ++i) {
        auto* texture = static_cast<const VulkanTexture*>(desc.colorAttachments[i]);
        if (texture) colorViews.push_back(attachmentView(texture, VK_IMAGE_ASPECT_COLOR_BIT));
    }
    if (desc.depthAttachment) {
        depthTexture = static_cast<const VulkanTexture*>(desc.depthAttachment);
        depthView = attachmentView(depthTexture, AspectOf(depthTexture->desc.format));
    }
    bool failed = depthTexture && depthView == VK_NULL_HANDLE;
    for (VkImageView view : colorViews) failed = failed || view == VK_NULL_HANDLE;
    if (failed) width = height = 0;
}

VulkanFramebuffer::~VulkanFramebuffer() {
    for (VkImageView view : colorViews) {
        if (view != VK_NULL_HANDLE) vkDestroyImageView(device->vk, view, nullptr);
    }
    if (depthView != VK_NULL_HANDLE) vkDestroyImageView(device->vk, depthView, nullptr);
}

// Timestamp queries

VulkanQueryPool::VulkanQueryPool(VulkanDevice* device, uint32_t queryCount) : device(device), results(queryCount, 0) {
    VkQueryPoolCreateInfo info = VkStruct<VkQueryPoolCreateInfo>(VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO);
    info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    info.queryCount = queryCount;
    if (vkCreateQueryPool(device->vk, &info, nullptr, &vk) != VK_SUCCESS) vk = VK_NULL_HANDLE;
}

VulkanQueryPool::~VulkanQueryPool() {
    if (vk != VK_NULL_HANDLE) vkDestroyQueryPool(device->vk, vk, nullptr);
}

void VulkanQueryPool::queryResults() {
    // Value and availability per query; a query that was not written keeps
    // its previous result instead of blocking.
    std::vector<uint64_t> raw(results.size() * 2, 0);
    VkResult result = vkGetQueryPoolResults(device->vk, vk, 0, static_cast<uint32_t>(results.size()),
                                            raw.size() * sizeof(uint64_t), raw.data(), 2 * sizeof(uint64_t),
                                            VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
    if (result != VK_SUCCESS && result != VK_NOT_READY) return;
    double period = device->properties.limits.timestampPeriod;
    for (size_t i = 0; i < results.size(); ++i) {
        if (raw[i * 2 + 1] != 0) results[i] = static_cast<uint64_t>(static_cast<double>(raw[i * 2]) * period);
    }
}

// Fences and semaphores

VulkanCommandFence::VulkanCommandFence(VulkanDevice* device) : device(device) {
    VkFenceCreateInfo info = VkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    if (vkCreateFence(device->vk, &info, nullptr, &vk) != VK_SUCCESS) vk = VK_NULL_HANDLE;
}

VulkanCommandFence::~VulkanCommandFence() {
    if (vk != VK_NULL_HANDLE) vkDestroyFence(device->vk, vk, nullptr);
}

VulkanCommandSemaphore::VulkanCommandSemaphore(VulkanDevice* device) : device(device) {
    VkSemaphoreCreateInfo info = VkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    if (vkCreateSemaphore(device->vk, &info, nullptr, &vk) != VK_SUCCESS) vk = VK_NULL_HANDLE;
}

VulkanCommandSemaphore::~VulkanCommandSemaphore() {
    if (vk != VK_NULL_HANDLE) vkDestroySemaphore(device->vk, vk, nullptr);
}

// Memory pool

namespace {

VulkanMemoryAllocator::Options PoolOptions(VulkanDevice* device, const RenderPoolDesc& desc) {
    VulkanMemoryAllocator::Options options;
    if (desc.blockSize) options.blockSize = desc.blockSize;
    options.minBlockCount = desc.minBlockCount;
    options.maxBlockCount = desc.maxBlockCount;
    options.deviceAddress = device->capabilities.bufferDeviceAddress;
    return options;
}

}  // namespace

VulkanPool::VulkanPool(VulkanDevice* device, const RenderPoolDesc& desc)
    : device(device), desc(desc), allocator(device->vk, device->memoryProperties, PoolOptions(device, desc)) {}

std::unique_ptr<RenderBuffer> VulkanPool::createBuffer(const RenderBufferDesc& bufferDesc, Error* error) {
    RenderBufferDesc pooled = bufferDesc;
    pooled.heapType = desc.heapType;
    return device->makeBuffer(&allocator, pooled);
}

std::unique_ptr<RenderTexture> VulkanPool::createTexture(const RenderTextureDesc& textureDesc, Error* error) {
    return device->makeTexture(&allocator, textureDesc);
}

}  // namespace plume
