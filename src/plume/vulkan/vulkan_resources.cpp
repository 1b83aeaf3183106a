// Buffers, textures, views, samplers, shaders, descriptor tables,
// framebuffers, queries, fences, semaphores and memory pools.
#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>

#include "base/log.h"
#include "plume/vulkan/vulkan_backend.h"

namespace plume {

namespace {

// Every SPIR-V module starts with this word, and its header is five words.
constexpr uint32_t kSpirvMagic = 0x07230203u;
constexpr uint64_t kSpirvHeaderBytes = 5 * sizeof(uint32_t);

// Typeless formats are created as their typed relatives and may be viewed as
// other formats of the family.
bool IsTypeless(RenderFormat format) {
    // Rests on the text of the format's name, as in "R8G8B8A8_TYPELESS". A changed spelling in
    // RenderFormatName would therefore change which images are created with a mutable format and
    // which views MakeTextureView accepts.
    return std::string_view(RenderFormatName(format)).ends_with("TYPELESS");
}

// The family a format belongs to: its name up to the first underscore
// ("R8G8B8A8", "BC1", "D32"). Members of a family have the same texel layout,
// so a typeless texture can be viewed as any of them.
std::string_view Family(RenderFormat format) {
    std::string_view name = RenderFormatName(format);
    // For a name without an underscore find returns npos, and substr then yields the whole name.
    return name.substr(0, name.find('_'));
}

// Aspect a shader reads: depth only for depth-stencil formats.
VkImageAspectFlags SampledAspect(RenderFormat format) {
    // Vulkan lets a view that is sampled name depth or stencil but not both, so a combined format
    // has to be narrowed to one of them.
    return RenderFormatIsDepth(format) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

// Stops at the first unknown swizzle code and leaves its message in error. It has to run before
// CreateView, which translates the four codes again without looking at the results.
bool CheckMapping(const RenderComponentMapping& mapping, Error* error) {
    for (RenderSwizzle swizzle : {mapping.r, mapping.g, mapping.b, mapping.a}) {
        if (!CheckCode(ToVk(swizzle), VK_COMPONENT_SWIZZLE_MAX_ENUM, "component swizzle", swizzle, error)) {
            return false;
        }
    }
    return true;
}

// A view of an image; the mapping's codes must have been checked.
bool CreateView(VulkanDevice* device, VkImage image, RenderFormat format, VkImageViewType type,
                const VkImageSubresourceRange& range, const RenderComponentMapping& mapping, VkImageView* view,
                Error* error) {
    VkImageViewCreateInfo info = VkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    info.image = image;
    info.viewType = type;
    info.format = ToVk(format);
    info.components = {ToVk(mapping.r), ToVk(mapping.g), ToVk(mapping.b), ToVk(mapping.a)};
    info.subresourceRange = range;
    VkResult result = vkCreateImageView(device->vk, &info, nullptr, view);
    if (!VkOk(result, "vkCreateImageView", error)) return false;
    return true;
}

// The view a texture gets by default: all of it, in the dimension its shape suggests.
RenderTextureViewDimension DefaultViewDimension(const RenderTextureDesc& desc, VkImageType type, bool cube) {
    if (type == VK_IMAGE_TYPE_3D) return RenderTextureViewDimension::TEXTURE_3D;
    if (type == VK_IMAGE_TYPE_1D) return RenderTextureViewDimension::TEXTURE_1D;
    // Only a cube with exactly 6 layers gets a cube view. One with 12 layers falls through to the
    // next test and is seen as a 2D array of 12, because there is no cube array among the views
    // used here.
    if (cube && desc.arraySize == 6) return RenderTextureViewDimension::TEXTURE_CUBE;
    if (desc.arraySize > 1) return RenderTextureViewDimension::TEXTURE_2D_ARRAY;
    return RenderTextureViewDimension::TEXTURE_2D;
}

} // namespace

// Packs what is known of a view into 27 bits: format in bits 0 to 7, dimension in 8 to 10, a flag
// for "ends at level 0" in 11, power-of-two flags for width, height and depth in 12 to 14, and
// four swizzles of 3 bits from bit 15. Views that agree in all of these share a key, even when
// they belong to different textures.
uint32_t TextureSamplingKey(const RenderTextureDesc& texture, RenderFormat viewFormat,
                            RenderTextureViewDimension dimension, uint32_t lastLevel,
                            const RenderComponentMapping& mapping) {
    // A side of 0 is treated as 1, which counts as a power of two. A texture of 256x100x1 sets
    // bits 12 and 14 and leaves bit 13 clear, adding 0x5000 to the key.
    auto powerOfTwo = [](uint32_t side) { return std::has_single_bit(std::max(side, 1u)) ? 1u : 0u; };
    auto swizzle = [](RenderSwizzle s) { return static_cast<uint32_t>(s) & 7u; };
    static_assert(static_cast<uint32_t>(RenderFormat::COUNT) <= 256, "a format fits 8 bits");
    // The masks keep each value inside its own field, so a code that is too large cannot spill
    // into the next one. lastLevel counts from the texture's level 0, not from the view's first
    // level, so a view of level 2 alone leaves bit 11 clear.
    return (static_cast<uint32_t>(viewFormat) & 0xFFu) | (static_cast<uint32_t>(dimension) & 7u) << 8 |
           (lastLevel == 0 ? 1u : 0u) << 11 | powerOfTwo(texture.width) << 12 | powerOfTwo(texture.height) << 13 |
           powerOfTwo(texture.depth) << 14 | swizzle(mapping.r) << 15 | swizzle(mapping.g) << 18 |
           swizzle(mapping.b) << 21 | swizzle(mapping.a) << 24;
}

uint32_t SamplerSamplingKey(const RenderSamplerDesc& desc) {
    // FNV-1a over the description, which is hashed as its 60 bytes everywhere.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&desc);
    uint32_t hash = 2166136261u;
    // The unsigned product wraps modulo 2^32, as the hash intends. The key compares bytes and not
    // meanings: 0.0 and -0.0 in a float field give different keys, though they compare equal.
    for (size_t i = 0; i < sizeof desc; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// Buffer

namespace {

// Checks the description, creates the buffer, binds memory from the given allocator and hands all
// of it to a VulkanBuffer. Each failure returns null with a message in error, and
// VulkanBuffer::create then puts the size in front of that message.
std::unique_ptr<VulkanBuffer> MakeBuffer(VulkanDevice* device, VulkanMemoryAllocator* allocator,
                                         const RenderBufferDesc& desc, Error* error) {
    if (desc.size == 0) {
        Error::Set(error, "a buffer needs a size");
        return nullptr;
    }
    VkMemoryPropertyFlags required, preferred;
    // Turns the heap type into the memory properties the allocation must have and those it would
    // like, and refuses a heap type that it cannot turn into them.
    if (!device->heapProperties(desc.heapType, &required, &preferred, error)) return nullptr;
    if (desc.size > device->maxBufferSize) {
        Error::SetFmt(error, "larger than the device's largest buffer of {} bytes", device->maxBufferSize);
        return nullptr;
    }

    VkBufferCreateInfo info = VkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = desc.size;
    // Both copy directions are always enabled, so a buffer can be copied from or to whatever its
    // flags say. The flags below only add further uses.
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (desc.flags & RenderBufferFlag::VERTEX) info.usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (desc.flags & RenderBufferFlag::INDEX) info.usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (desc.flags & RenderBufferFlag::CONSTANT) info.usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    if (desc.flags & (RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS)) {
        info.usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    }
    if (desc.flags & RenderBufferFlag::FORMATTED) info.usage |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT;
    if (desc.flags & RenderBufferFlag::INDIRECT) info.usage |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    // Asking for an address on a device without the feature is not an error: the buffer is created
    // without the usage bit and its deviceAddress stays 0. Code that uses the address has to allow
    // for that.
    bool addressable = (desc.flags & RenderBufferFlag::DEVICE_ADDRESSABLE) && device->capabilities.bufferDeviceAddress;
    if (addressable) info.usage |= VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkResult result = vkCreateBuffer(device->vk, &info, nullptr, &buffer);
    if (!VkOk(result, "vkCreateBuffer", error)) return nullptr;
    // Undoes the creation on the early returns that follow. It is declared only after
    // vkCreateBuffer succeeded, so it holds a real handle whenever it runs.
    Undo destroyBuffer([&] { vkDestroyBuffer(device->vk, buffer, nullptr); });

    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(device->vk, buffer, &requirements);
    // Passed to the guard below by reference and filled by allocate. The guard comes after the
    // call, so a failed allocation is not handed back to the allocator.
    VulkanAllocation allocation;
    if (!allocator->allocate(requirements, required, preferred, true, &allocation, error)) return nullptr;
    Undo freeMemory([&] { allocator->free(allocation); });
    result = vkBindBufferMemory(device->vk, buffer, allocation.memory, allocation.offset);
    if (!VkOk(result, "vkBindBufferMemory", error)) return nullptr;
    uint64_t deviceAddress = 0;
    // Vulkan requires the buffer to be bound to memory before its address is queried, so this has
    // to stay after vkBindBufferMemory.
    if (addressable) {
        VkBufferDeviceAddressInfo addressInfo =
            VkStruct<VkBufferDeviceAddressInfo>(VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO);
        addressInfo.buffer = buffer;
        deviceAddress = vkGetBufferDeviceAddress(device->vk, &addressInfo);
    }
    // From here the VulkanBuffer owns the handle and the allocation. Without both dismissals the
    // guards would release them on return, and its destructor would release them a second time.
    destroyBuffer.dismiss();
    freeMemory.dismiss();
    return std::make_unique<VulkanBuffer>(device, allocator, desc, buffer, allocation, deviceAddress);
}

} // namespace

std::unique_ptr<VulkanBuffer> VulkanBuffer::create(VulkanDevice* device, VulkanMemoryAllocator* allocator,
                                                   const RenderBufferDesc& desc, Error* error) {
    auto buffer = MakeBuffer(device, allocator, desc, error);
    if (!buffer && error) Error::AddPrefix(error, fmt::format("Buffer of {} bytes: ", desc.size));
    return buffer;
}

VulkanBuffer::VulkanBuffer(VulkanDevice* device, VulkanMemoryAllocator* allocator, const RenderBufferDesc& desc,
                           VkBuffer vk, const VulkanAllocation& allocation, uint64_t deviceAddress)
    : device(device), allocator(allocator), desc(desc), vk(vk), allocation(allocation), deviceAddress(deviceAddress) {
}

// The buffer goes before its memory, so the allocator cannot give the range to another resource
// while this one is still bound to it. The allocator is used here, so it must outlive the buffer.
VulkanBuffer::~VulkanBuffer() {
    vkDestroyBuffer(device->vk, vk, nullptr);
    allocator->free(allocation);
}

// Texture

namespace {

// The description with every count at least 1, as the texture records it.
RenderTextureDesc Normalised(const RenderTextureDesc& desc) {
    // Works on a copy, so the caller's description keeps its zeros. A description of 64x0x0 with 0
    // levels and 0 layers becomes 64x1x1 with one level and one layer, and the rest of the code
    // need not treat zero specially.
    RenderTextureDesc d = desc;
    d.width = std::max(d.width, 1u);
    d.height = std::max(d.height, 1u);
    d.depth = std::max(d.depth, 1u);
    d.mipLevels = std::max(d.mipLevels, 1u);
    d.arraySize = std::max(d.arraySize, 1u);
    d.multisampling.sampleCount = std::max(d.multisampling.sampleCount, 1u);
    return d;
}

// Bytes of all levels and layers of an image, counted generously (every level
// at least one texel or block), so that it is never below what the device
// counts against its resource-size limit.
uint64_t EstimatedBytes(const VkImageCreateInfo& info, RenderFormat format) {
    // Block-compressed formats store blocks of 4x4 texels, so their sides are counted in blocks,
    // rounded up: a width of 10 gives (10 + 3) / 4 = 3 blocks. RenderFormatElementSize is then
    // taken as the bytes of one block.
    uint32_t block = RenderFormatIsBlockCompressed(format) ? 4 : 1;
    uint64_t bytes = 0;
    // An 8x8 compressed image with 16-byte blocks and 4 levels has 4, 1, 1 and 1 blocks, which is
    // 112 bytes. The shifts need fewer than 32 bits, and CheckImage ensures this by limiting the
    // level count before it calls here.
    for (uint32_t level = 0; level < info.mipLevels; ++level) {
        uint64_t width = (std::max(info.extent.width >> level, 1u) + block - 1) / block;
        uint64_t height = (std::max(info.extent.height >> level, 1u) + block - 1) / block;
        uint64_t depth = std::max(info.extent.depth >> level, 1u);
        bytes += width * height * depth * RenderFormatElementSize(format);
    }
    // The Vulkan sample bits have the value of the count they stand for, such as 4 for
    // VK_SAMPLE_COUNT_4_BIT, so the cast gives the number of samples.
    return bytes * info.arrayLayers * static_cast<uint32_t>(info.samples);
}

// Checks the image against what the format allows with this usage, so that
// the kit refuses it instead of handing Vulkan an invalid image.
bool CheckImage(VulkanDevice* device, const VkImageCreateInfo& info, RenderFormat format, Error* error) {
    VkImageFormatProperties limits;
    // The limits depend on the exact combination of format, type, tiling, usage and flags. info
    // must therefore be complete in these fields before CheckImage is called; a usage bit added
    // later would go unchecked.
    VkResult result = vkGetPhysicalDeviceImageFormatProperties(device->physicalDevice, info.format, info.imageType,
                                                               info.tiling, info.usage, info.flags, &limits);
    if (result != VK_SUCCESS) {
        SetVkError(error, "vkGetPhysicalDeviceImageFormatProperties", result);
        Error::AddPrefix(error, "the format cannot be used with these flags: ");
        return false;
    }
    const VkExtent3D& e = info.extent;
    if (e.width > limits.maxExtent.width || e.height > limits.maxExtent.height || e.depth > limits.maxExtent.depth) {
        Error::SetFmt(error, "larger than the {}x{}x{} the device allows for this format", limits.maxExtent.width,
                      limits.maxExtent.height, limits.maxExtent.depth);
        return false;
    }
    // A full chain halves the longest side down to 1. For 256x64 the longest side is 256, whose
    // bit width is 9, so levels 0 to 8 exist and a tenth is refused even if the device reports a
    // higher limit.
    uint32_t fullChain = static_cast<uint32_t>(std::bit_width(std::max({e.width, e.height, e.depth})));
    if (info.mipLevels > std::min(limits.maxMipLevels, fullChain)) {
        Error::SetFmt(error, "{} mip levels are more than the {} its size allows", info.mipLevels,
                      std::min(limits.maxMipLevels, fullChain));
        return false;
    }
    if (info.arrayLayers > limits.maxArrayLayers) {
        Error::SetFmt(error, "{} layers are more than the device's {}", info.arrayLayers, limits.maxArrayLayers);
        return false;
    }
    // sampleCounts is a mask of the supported counts and info.samples is one bit of it, so a
    // single AND answers the question.
    if (!(limits.sampleCounts & info.samples)) {
        Error::SetFmt(error, "the format cannot be used with {} samples", static_cast<uint32_t>(info.samples));
        return false;
    }
    // Comes last on purpose: with extent, levels and layers already within limits, the shifts in
    // EstimatedBytes are valid.
    uint64_t bytes = EstimatedBytes(info, format);
    if (bytes > limits.maxResourceSize) {
        Error::SetFmt(error, "{} bytes are more than the {} the device allows for one texture", bytes,
                      limits.maxResourceSize);
        return false;
    }
    return true;
}

// Expects a description that went through Normalised, so every count is at least 1. It fills the
// create info, has CheckImage compare it with the device's limits, then creates the image, binds
// memory and builds the default view. The guards release what exists if a later step fails.
std::unique_ptr<VulkanTexture> MakeTexture(VulkanDevice* device, VulkanMemoryAllocator* allocator,
                                           const RenderTextureDesc& d, Error* error) {
    VkImageCreateInfo info = VkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    info.imageType = ToVk(d.dimension);
    // ToVk yields the MAX_ENUM value for a code it does not know, and CheckCode turns that into an
    // error naming the code. Unknown formats come back as VK_FORMAT_UNDEFINED instead and have
    // their own test below.
    if (!CheckCode(info.imageType, VK_IMAGE_TYPE_MAX_ENUM, "texture dimension", d.dimension, error)) return nullptr;
    info.format = ToVk(d.format);
    if (info.format == VK_FORMAT_UNDEFINED) {
        Error::SetFmt(error, "unknown render format {}", static_cast<uint32_t>(d.format));
        return nullptr;
    }
    info.samples = ToVkSamples(d.multisampling.sampleCount);
    if (!CheckCode(info.samples, VK_SAMPLE_COUNT_FLAG_BITS_MAX_ENUM, "sample count", d.multisampling.sampleCount,
                   error)) {
        return nullptr;
    }
    // Vulkan requires a height of 1 for 1D images and a depth of 1 for all but 3D ones. Values the
    // dimension has no use for are dropped here rather than refused, while the recorded
    // description keeps them.
    info.extent = {d.width, info.imageType == VK_IMAGE_TYPE_1D ? 1u : d.height,
                   info.imageType == VK_IMAGE_TYPE_3D ? d.depth : 1u};
    info.mipLevels = d.mipLevels;
    // Vulkan has no arrays of 3D images, so the layer count of a 3D texture is ignored.
    // MakeTextureView applies the same rule when it checks the layers of a view.
    info.arrayLayers = info.imageType == VK_IMAGE_TYPE_3D ? 1u : d.arraySize;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // Every texture can be sampled and copied both ways whatever its flags say. The default view
    // made below needs the sampled usage.
    info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (d.flags & RenderTextureFlag::RENDER_TARGET) info.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (d.flags & RenderTextureFlag::DEPTH_TARGET) info.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    if (d.flags & (RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS)) {
        info.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    }
    bool cube = d.flags & RenderTextureFlag::CUBE;
    if (cube) {
        // Vulkan demands these conditions for the cube flag. More than 6 layers are accepted, so
        // one texture can hold several cubes, and a view then picks one by its first layer.
        if (info.imageType != VK_IMAGE_TYPE_2D || d.width != d.height || info.arrayLayers < 6) {
            Error::Set(error, "a cube texture needs square 2D faces and at least 6 layers");
            return nullptr;
        }
        info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    }
    // Vulkan allows several samples only for 2D images with one level that are not cube
    // compatible. Layers are not restricted here.
    if (info.samples != VK_SAMPLE_COUNT_1_BIT && (info.imageType != VK_IMAGE_TYPE_2D || cube || d.mipLevels != 1)) {
        Error::Set(error, "a multisampled texture must be 2D with one mip level and not a cube");
        return nullptr;
    }
    // Without this flag Vulkan accepts only views in the image's own format, and the views in
    // other formats of the family that MakeTextureView allows would be invalid.
    if (IsTypeless(d.format)) info.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (!CheckImage(device, info, d.format, error)) return nullptr;

    VkImage image = VK_NULL_HANDLE;
    VkResult result = vkCreateImage(device->vk, &info, nullptr, &image);
    if (!VkOk(result, "vkCreateImage", error)) return nullptr;
    Undo destroyImage([&] { vkDestroyImage(device->vk, image, nullptr); });
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(device->vk, image, &requirements);
    VulkanAllocation allocation;
    // No property is demanded, and device-local memory is only a preference, so an image is not
    // refused merely because that memory is unavailable.
    if (!allocator->allocate(requirements, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, false, &allocation, error)) {
        return nullptr;
    }
    Undo freeMemory([&] { allocator->free(allocation); });
    result = vkBindImageMemory(device->vk, image, allocation.memory, allocation.offset);
    if (!VkOk(result, "vkBindImageMemory", error)) return nullptr;
    RenderTextureViewDimension viewDimension = DefaultViewDimension(d, info.imageType, cube);
    VkImageView view = VK_NULL_HANDLE;
    // Covers every level and layer. The default RenderComponentMapping is used here and again in
    // the VulkanTexture constructor for the sampling key, and the two must stay the same for the
    // key to describe this view.
    if (!CreateView(device, image, d.format, ToVk(viewDimension),
                    {SampledAspect(d.format), 0, info.mipLevels, 0, info.arrayLayers}, RenderComponentMapping {}, &view,
                    error)) {
        return nullptr;
    }
    // The image and its memory now pass to the VulkanTexture, whose destructor releases them
    // together with the view.
    destroyImage.dismiss();
    freeMemory.dismiss();
    return std::make_unique<VulkanTexture>(device, allocator, d, image, allocation, view, viewDimension);
}

std::string Describe(const RenderTextureDesc& d) {
    return fmt::format("Texture {}x{}x{} {} ({} levels, {} layers): ", d.width, d.height, d.depth,
                       RenderFormatName(d.format), d.mipLevels, d.arraySize);
}

} // namespace

std::unique_ptr<VulkanTexture> VulkanTexture::create(VulkanDevice* device, VulkanMemoryAllocator* allocator,
                                                     const RenderTextureDesc& desc, Error* error) {
    // Also used for the error prefix, so a message shows the counts that were really tried, not
    // the zeros the caller may have passed.
    RenderTextureDesc normalised = Normalised(desc);
    auto texture = MakeTexture(device, allocator, normalised, error);
    if (!texture && error) Error::AddPrefix(error, Describe(normalised));
    return texture;
}

// Wraps an image that belongs to the swap chain. The null allocator passed on marks it as not
// owned, so the destructor destroys the view and leaves the image alone. desc is stored as given,
// without Normalised, and only level 0 of layer 0 is viewed.
std::unique_ptr<VulkanTexture> VulkanTexture::wrap(VulkanDevice* device, VkImage image, const RenderTextureDesc& desc,
                                                   Error* error) {
    VkImageView view = VK_NULL_HANDLE;
    if (!CreateView(device, image, desc.format, VK_IMAGE_VIEW_TYPE_2D, {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1},
                    RenderComponentMapping {}, &view, error)) {
        Error::AddPrefix(error, "Swap-chain image: ");
        return nullptr;
    }
    return std::make_unique<VulkanTexture>(device, nullptr, desc, image, VulkanAllocation {}, view,
                                           RenderTextureViewDimension::TEXTURE_2D);
}

// Takes ownership of the view, and of the image and allocation when allocator is not null. The
// key's last level is raised to at least 1 before 1 is subtracted, because wrap may pass a
// description with 0 levels, and 0 - 1 would wrap to a huge level and clear the "ends at level 0"
// flag.
VulkanTexture::VulkanTexture(VulkanDevice* device, VulkanMemoryAllocator* allocator, const RenderTextureDesc& desc,
                             VkImage vk, const VulkanAllocation& allocation, VkImageView defaultView,
                             RenderTextureViewDimension defaultViewDimension)
    : device(device), allocator(allocator), desc(desc), vk(vk), allocation(allocation), defaultView(defaultView),
      defaultViewDimension(defaultViewDimension),
      defaultViewSamplingKey(TextureSamplingKey(desc, desc.format, defaultViewDimension,
                                                std::max(desc.mipLevels, 1u) - 1, RenderComponentMapping {})) {
}

// The view goes first, since it refers to the image. Textures, texture views and samplers are the
// objects whose handles a descriptor table stores, and each of them calls noteDestroyed once its
// handle is gone.
VulkanTexture::~VulkanTexture() {
    vkDestroyImageView(device->vk, defaultView, nullptr);
    device->noteDestroyed();
    // Null for an image from wrap, which must not be destroyed here.
    if (allocator) {
        vkDestroyImage(device->vk, vk, nullptr);
        allocator->free(allocation);
    }
}

std::unique_ptr<RenderTextureView> VulkanTexture::createTextureView(const RenderTextureViewDesc& viewDesc,
                                                                    Error* error) const {
    return Reported("VulkanTextureView", error,
                    [&](Error* failure) { return VulkanTextureView::create(this, viewDesc, failure); });
}

namespace {

// Whether a view of this type can be made of a texture of that dimension.
bool ViewFits(RenderTextureDimension texture, VkImageViewType view) {
    // A 1D or 3D texture accepts one kind of view each. A 2D texture accepts a single layer, an
    // array or a cube; the cube also needs the CUBE flag, which the caller tests.
    VkImageType type = ToVk(texture);
    if (type == VK_IMAGE_TYPE_1D) return view == VK_IMAGE_VIEW_TYPE_1D;
    if (type == VK_IMAGE_TYPE_3D) return view == VK_IMAGE_VIEW_TYPE_3D;
    return view == VK_IMAGE_VIEW_TYPE_2D || view == VK_IMAGE_VIEW_TYPE_2D_ARRAY || view == VK_IMAGE_VIEW_TYPE_CUBE;
}

// Takes the description by value because it fills in a missing format. The VulkanTextureView
// therefore records the resolved format, but mipLevels and arraySize stay as the caller wrote
// them, so a stored 0 still means "the rest" and not an empty view.
std::unique_ptr<VulkanTextureView> MakeTextureView(const VulkanTexture* texture, RenderTextureViewDesc desc,
                                                   Error* error) {
    const RenderTextureDesc& t = texture->desc;
    if (desc.format == RenderFormat::UNKNOWN) desc.format = t.format;
    if (ToVk(desc.format) == VK_FORMAT_UNDEFINED) {
        Error::SetFmt(error, "unknown render format {}", static_cast<uint32_t>(desc.format));
        return nullptr;
    }
    // Another format is accepted only for a typeless texture and only within its family:
    // R8G8B8A8_TYPELESS can be viewed as another R8G8B8A8 format, but not as an R32 one. A typed
    // texture can be viewed in its own format alone, as its image lacks the mutable flag.
    if (desc.format != t.format && !(IsTypeless(t.format) && Family(desc.format) == Family(t.format))) {
        Error::SetFmt(error, "format {} cannot view a texture of format {}", RenderFormatName(desc.format),
                      RenderFormatName(t.format));
        return nullptr;
    }
    VkImageViewType type = ToVk(desc.dimension);
    if (!CheckCode(type, VK_IMAGE_VIEW_TYPE_MAX_ENUM, "view dimension", desc.dimension, error)) return nullptr;
    if (!ViewFits(t.dimension, type) || (type == VK_IMAGE_VIEW_TYPE_CUBE && !(t.flags & RenderTextureFlag::CUBE))) {
        Error::SetFmt(error, "a view of dimension {} does not fit the texture", static_cast<uint32_t>(desc.dimension));
        return nullptr;
    }
    if (!CheckMapping(desc.componentMapping, error)) return nullptr;
    // Matches MakeTexture, which gives a 3D image one layer whatever its description says. A 3D
    // view must therefore ask for layer 0 and a size of 1.
    uint32_t layers = t.dimension == RenderTextureDimension::TEXTURE_3D ? 1 : t.arraySize;
    // Zero levels means all from mipSlice on: slice 2 of 5 levels gives 3. The min keeps the
    // unsigned subtraction from wrapping, so slice 7 of 5 gives 0, which the next test refuses.
    uint32_t mipLevels = desc.mipLevels == 0 ? t.mipLevels - std::min(desc.mipSlice, t.mipLevels) : desc.mipLevels;
    // A cube view always spans six layers and ignores the requested size. With arrayIndex 6 in a
    // texture of 12 layers it shows layers 6 to 11, the second cube.
    uint32_t arraySize = type == VK_IMAGE_VIEW_TYPE_CUBE ? 6 : desc.arraySize;
    bool arrayView = type == VK_IMAGE_VIEW_TYPE_2D_ARRAY || type == VK_IMAGE_VIEW_TYPE_CUBE;
    if (mipLevels == 0 || desc.mipSlice + mipLevels > t.mipLevels) {
        Error::SetFmt(error, "mip levels {}+{} are not in the texture's {}", desc.mipSlice, mipLevels, t.mipLevels);
        return nullptr;
    }
    // Only array and cube views may span several layers. A size of 0 is an error here, unlike 0
    // mip levels, except for cubes, whose size was just set to 6.
    if (arraySize == 0 || desc.arrayIndex + arraySize > layers || (!arrayView && arraySize != 1)) {
        Error::SetFmt(error, "layers {}+{} are not in the texture's {} or not in a view of this dimension",
                      desc.arrayIndex, arraySize, layers);
        return nullptr;
    }
    VkImageView view = VK_NULL_HANDLE;
    // The aspect comes from the texture's format, not the view's, because a view can only name an
    // aspect that its image has.
    if (!CreateView(texture->device, texture->vk, desc.format, type,
                    {SampledAspect(t.format), desc.mipSlice, mipLevels, desc.arrayIndex, arraySize},
                    desc.componentMapping, &view, error)) {
        return nullptr;
    }
    // The last level is counted in the texture: slice 2 with 3 levels gives 4. mipLevels is at
    // least 1 by now, so the subtraction cannot go below mipSlice.
    const uint32_t key =
        TextureSamplingKey(t, desc.format, desc.dimension, desc.mipSlice + mipLevels - 1, desc.componentMapping);
    return std::make_unique<VulkanTextureView>(texture->device, desc, view, key);
}

} // namespace

std::unique_ptr<VulkanTextureView> VulkanTextureView::create(const VulkanTexture* texture,
                                                             const RenderTextureViewDesc& desc, Error* error) {
    auto view = MakeTextureView(texture, desc, error);
    if (!view && error) Error::AddPrefix(error, "Texture view: ");
    return view;
}

VulkanTextureView::VulkanTextureView(VulkanDevice* device, const RenderTextureViewDesc& desc, VkImageView vk,
                                     uint32_t samplingKey)
    : device(device), desc(desc), vk(vk), samplingKey(samplingKey) {
}

VulkanTextureView::~VulkanTextureView() {
    vkDestroyImageView(device->vk, vk, nullptr);
    device->noteDestroyed();
}

// Sampler

std::unique_ptr<VulkanSampler> VulkanSampler::create(VulkanDevice* device, const RenderSamplerDesc& desc,
                                                     Error* error) {
    VkSamplerCreateInfo info = VkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    info.magFilter = ToVk(desc.magFilter);
    info.minFilter = ToVk(desc.minFilter);
    info.mipmapMode = ToVk(desc.mipmapMode);
    info.addressModeU = ToVk(desc.addressU);
    info.addressModeV = ToVk(desc.addressV);
    info.addressModeW = ToVk(desc.addressW);
    info.compareOp = ToVk(desc.comparisonFunction);
    info.borderColor = ToVk(desc.borderColor);
    // The fields are translated first and tested together. The chain stops at the first unknown
    // code, so error names that one, and nothing has been created yet that would need undoing.
    bool known =
        CheckCode(info.magFilter, VK_FILTER_MAX_ENUM, "magnification filter", desc.magFilter, error) &&
        CheckCode(info.minFilter, VK_FILTER_MAX_ENUM, "minification filter", desc.minFilter, error) &&
        CheckCode(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_MAX_ENUM, "mip filter", desc.mipmapMode, error) &&
        CheckCode(info.addressModeU, VK_SAMPLER_ADDRESS_MODE_MAX_ENUM, "address mode U", desc.addressU, error) &&
        CheckCode(info.addressModeV, VK_SAMPLER_ADDRESS_MODE_MAX_ENUM, "address mode V", desc.addressV, error) &&
        CheckCode(info.addressModeW, VK_SAMPLER_ADDRESS_MODE_MAX_ENUM, "address mode W", desc.addressW, error) &&
        CheckCode(info.compareOp, VK_COMPARE_OP_MAX_ENUM, "comparison function", desc.comparisonFunction, error) &&
        CheckCode(info.borderColor, VK_BORDER_COLOR_MAX_ENUM, "border colour", desc.borderColor, error);
    if (!known) {
        Error::AddPrefix(error, "Sampler: ");
        return nullptr;
    }
    // NaN needs its own test because every comparison with it is false, so it would pass the range
    // check. Equal bounds are accepted and pin the sampler to one level.
    if (std::isnan(desc.minLOD) || std::isnan(desc.maxLOD) || desc.maxLOD < desc.minLOD) {
        Error::SetFmt(error, "Sampler: the level-of-detail range {}..{} is empty", desc.minLOD, desc.maxLOD);
        return nullptr;
    }
    // Biases beyond the device's range are clamped, as Direct3D does.
    float maxBias = device->properties.limits.maxSamplerLodBias;
    // NaN becomes no bias at all, since std::clamp would hand it back unchanged.
    info.mipLodBias = std::isnan(desc.mipLODBias) ? 0.0f : std::clamp(desc.mipLODBias, -maxBias, maxBias);
    // Vulkan allows anisotropy only if the feature was enabled on the device. Without it the
    // request is dropped and the sampler is still created.
    info.anisotropyEnable = desc.anisotropyEnabled && device->enabledFeatures.samplerAnisotropy;
    // Vulkan wants at least 1 when anisotropy is on, so a request of 0 becomes 1.0 and one above
    // the device's limit becomes that limit.
    info.maxAnisotropy =
        std::clamp(static_cast<float>(desc.maxAnisotropy), 1.0f, device->properties.limits.maxSamplerAnisotropy);
    info.compareEnable = desc.comparisonEnabled != 0;
    info.minLod = desc.minLOD;
    info.maxLod = desc.maxLOD;
    VkSampler sampler = VK_NULL_HANDLE;
    VkResult result = vkCreateSampler(device->vk, &info, nullptr, &sampler);
    if (!VkOk(result, "vkCreateSampler", error)) return nullptr;
    return std::make_unique<VulkanSampler>(device, desc, sampler);
}

// The key is taken from the description as given, before any clamping. Two samplers whose biases
// are both cut to the device's limit thus behave alike but have different keys.
VulkanSampler::VulkanSampler(VulkanDevice* device, const RenderSamplerDesc& desc, VkSampler vk)
    : device(device), desc(desc), vk(vk), samplingKey(SamplerSamplingKey(desc)) {
}

VulkanSampler::~VulkanSampler() {
    vkDestroySampler(device->vk, vk, nullptr);
    device->noteDestroyed();
}

// Shader

std::unique_ptr<VulkanShader> VulkanShader::create(VulkanDevice* device, const void* data, uint64_t size,
                                                   const char* entryPointName, Error* error) {
    // The size test comes before the first word is read, so a null or short input is never
    // dereferenced. 22 bytes fail because they are not whole words, 16 because the header alone
    // takes 20.
    if (!data || size < kSpirvHeaderBytes || size % sizeof(uint32_t) != 0) {
        Error::SetFmt(error, "Shader: {} bytes are not a SPIR-V module (a header and whole words)", size);
        return nullptr;
    }
    auto* words = static_cast<const uint32_t*>(data);
    // The word is compared in the host's byte order. A module stored the other way round starts
    // with 0x03022307 when read here and is refused.
    if (words[0] != kSpirvMagic) {
        Error::SetFmt(error, "Shader: the code is not SPIR-V (first word 0x{:08X})", words[0]);
        return nullptr;
    }
    VkShaderModuleCreateInfo info = VkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    info.codeSize = size;
    info.pCode = words;
    VkShaderModule module = VK_NULL_HANDLE;
    VkResult result = vkCreateShaderModule(device->vk, &info, nullptr, &module);
    if (result != VK_SUCCESS) {
        SetVkError(error, "vkCreateShaderModule", result);
        Error::AddPrefix(error, "Shader: ");
        return nullptr;
    }
    // Vulkan does not need the words after vkCreateShaderModule, so a copy is kept only when
    // samplingStatePipelines is set. Otherwise code stays null, and whoever reads it must test for
    // that. Shared ownership lets another holder keep the words after the shader is gone.
    std::shared_ptr<const std::vector<uint32_t>> code;
    if (device->samplingStatePipelines) {
        code = std::make_shared<const std::vector<uint32_t>>(words, words + size / sizeof(uint32_t));
    }
    // A null entry point name stands for "main".
    return std::make_unique<VulkanShader>(device, entryPointName ? entryPointName : "main", module, std::move(code));
}

VulkanShader::VulkanShader(VulkanDevice* device, std::string entryPointName, VkShaderModule vk,
                           std::shared_ptr<const std::vector<uint32_t>> code)
    : device(device), entryPointName(std::move(entryPointName)), vk(vk), code(std::move(code)) {
}

VulkanShader::~VulkanShader() {
    vkDestroyShaderModule(device->vk, vk, nullptr);
}

void VulkanShader::setName(const std::string& name) {
    // Vulkan's debug naming identifies objects by a 64-bit number and a type, hence the cast of
    // the handle.
    device->setObjectName(VK_OBJECT_TYPE_SHADER_MODULE, reinterpret_cast<uint64_t>(vk), name);
}

// Descriptor table

VulkanDescriptorSet::VulkanDescriptorSet(const RenderDescriptorSetDesc& desc) {
    // The ranges are laid end to end, so a descriptorIndex is a position in the whole table:
    // ranges of 3 and 2 descriptors give 5 slots, and index 3 is the first of the second range.
    // The slot count is fixed from here on.
    for (uint32_t i = 0; i < desc.descriptorRangesCount; ++i) slotCount += desc.descriptorRanges[i].count;
    slots = std::make_unique<Slot[]>(slotCount);
}

// Stores plain handles and keys, not ownership, so the table does not keep the texture or view
// alive. A null texture, or a layout that is not known, writes an empty entry and so clears what
// the slot held. Without a view the texture's default view is used.
void VulkanDescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout layout,
                                     const RenderTextureView* view) {
    Entry entry;
    if (texture) {
        auto* vulkanTexture = static_cast<const VulkanTexture*>(texture);
        // The format matters as well as the layout, so it is always taken from the texture, even
        // when a separate view is given.
        VkImageLayout vkLayout = ToVk(layout, vulkanTexture->desc.format);
        if (vkLayout == VK_IMAGE_LAYOUT_MAX_ENUM) {
            // An entry read in an unknown layout would be invalid; draws see the blank texture instead.
            LogError("VulkanDescriptorSet", "Texture layout {} is not a known code", static_cast<uint32_t>(layout));
        } else if (view) {
            auto* vulkanView = static_cast<const VulkanTextureView*>(view);
            entry = {vulkanView->vk, vkLayout, vulkanView->desc.dimension, VK_NULL_HANDLE, vulkanView->samplingKey};
        } else {
            entry = {vulkanTexture->defaultView, vkLayout, vulkanTexture->defaultViewDimension, VK_NULL_HANDLE,
                     vulkanTexture->defaultViewSamplingKey};
        }
    }
    // An index beyond the table is ignored, which matches getTexture returning an empty entry for
    // it.
    if (descriptorIndex >= slotCount) return;
    Slot& slot = slots[descriptorIndex];
    {
        // Odd while rewritten; the release stores keep the three fields
        // after the odd mark and before the even one, as readers see them.
        std::lock_guard lock(textureWriters);
        // A relaxed load is enough because writers exclude each other through textureWriters, one
        // lock for all slots of the table. The sequence goes for example from 4 to 5 while the
        // fields change and to 6 when they are complete.
        const uint32_t sequence = slot.sequence.load(std::memory_order_relaxed);
        slot.sequence.store(sequence + 1, std::memory_order_relaxed);
        slot.view.store(entry.view, std::memory_order_release);
        slot.viewSamplingKey.store(entry.viewSamplingKey, std::memory_order_release);
        slot.layout.store(entry.layout, std::memory_order_release);
        slot.dimension.store(static_cast<uint32_t>(entry.dimension), std::memory_order_release);
        slot.sequence.store(sequence + 2, std::memory_order_release);
    }
    // Raised after the slot is complete. Whoever loads the new version with acquire also sees the
    // new fields, so an unchanged number can serve as a sign that nothing was finished since.
    version.fetch_add(1, std::memory_order_release);
}

// Works without the lock and the sequence that guard the texture fields, so it can run beside
// setTexture on the same slot. A null sampler stores a null handle and key 0, and an index beyond
// the table changes nothing.
void VulkanDescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) {
    if (descriptorIndex >= slotCount) return;
    auto* vulkanSampler = static_cast<const VulkanSampler*>(sampler);
    slots[descriptorIndex].samplerSamplingKey.store(vulkanSampler ? vulkanSampler->samplingKey : 0,
                                                    std::memory_order_release);
    slots[descriptorIndex].sampler.store(vulkanSampler ? vulkanSampler->vk : VK_NULL_HANDLE, std::memory_order_release);
    version.fetch_add(1, std::memory_order_release);
}

// Reads the texture part of a slot without a lock and repeats until it has a matching set.
// samplingKey may be null, but the other three outputs must not be: they are written on every
// attempt and are meaningful only once the method returns.
void VulkanDescriptorSet::getTexture(uint32_t descriptorIndex, VkImageView* view, VkImageLayout* layout,
                                     RenderTextureViewDimension* dimension, uint32_t* samplingKey) const {
    if (descriptorIndex >= slotCount) {
        *view = VK_NULL_HANDLE;
        *layout = VK_IMAGE_LAYOUT_UNDEFINED;
        *dimension = RenderTextureViewDimension::UNKNOWN;
        if (samplingKey) *samplingKey = 0;
        return;
    }
    const Slot& slot = slots[descriptorIndex];
    for (;;) {
        // The acquire loads keep the second look at the sequence after the
        // fields; an unchanged even sequence means no writer touched them.
        const uint32_t before = slot.sequence.load(std::memory_order_acquire);
        *view = slot.view.load(std::memory_order_acquire);
        *layout = static_cast<VkImageLayout>(slot.layout.load(std::memory_order_acquire));
        *dimension = static_cast<RenderTextureViewDimension>(slot.dimension.load(std::memory_order_acquire));
        const uint32_t key = slot.viewSamplingKey.load(std::memory_order_acquire);
        // A reader that began at 4 and now finds 5 or 6 has perhaps mixed old and new fields, so
        // it starts again. One that began at 5 met a writer at work and repeats even if the number
        // is still 5.
        if (!(before & 1) && slot.sequence.load(std::memory_order_relaxed) == before) {
            if (samplingKey) *samplingKey = key;
            return;
        }
    }
}

VkSampler VulkanDescriptorSet::getSampler(uint32_t descriptorIndex, uint32_t* samplingKey) const {
    if (descriptorIndex >= slotCount) {
        if (samplingKey) *samplingKey = 0;
        return VK_NULL_HANDLE;
    }
    if (samplingKey) *samplingKey = slots[descriptorIndex].samplerSamplingKey.load(std::memory_order_acquire);
    return slots[descriptorIndex].sampler.load(std::memory_order_acquire);
}

// Joins both parts of a slot for callers that want one value. The sequence covers only the texture
// part; the sampler is read after it in a separate step.
VulkanDescriptorSet::Entry VulkanDescriptorSet::get(uint32_t descriptorIndex) const {
    Entry entry;
    getTexture(descriptorIndex, &entry.view, &entry.layout, &entry.dimension, &entry.viewSamplingKey);
    entry.sampler = getSampler(descriptorIndex, &entry.samplerSamplingKey);
    return entry;
}

// Framebuffer

namespace {

// An attachment must be a 2D texture made for that use.
bool CheckAttachment(const VulkanTexture* texture, RenderTextureFlags flag, const char* what, Error* error) {
    // The flag is tested because a Vulkan attachment view needs an image created with the matching
    // usage, which MakeTexture adds only for that flag.
    if (ToVk(texture->desc.dimension) == VK_IMAGE_TYPE_2D && (texture->desc.flags & flag)) return true;
    Error::SetFmt(error, "Framebuffer: the {} attachment is not a 2D texture made as a {} target", what, what);
    return false;
}

} // namespace

std::unique_ptr<VulkanFramebuffer> VulkanFramebuffer::create(VulkanDevice* device, const RenderFramebufferDesc& desc,
                                                             Error* error) {
    // Counts the entries as passed, so null ones use up the limit too, although they are skipped
    // below.
    if (desc.colorAttachmentsCount > kMaxRenderTargets) {
        Error::SetFmt(error, "Framebuffer: {} colour attachments are more than {}", desc.colorAttachmentsCount,
                      kMaxRenderTargets);
        return nullptr;
    }
    std::vector<const VulkanTexture*> colors;
    for (uint32_t i = 0; i < desc.colorAttachmentsCount; ++i) {
        auto* texture = static_cast<const VulkanTexture*>(desc.colorAttachments[i]);
        // Null entries are left out and the later ones move up: {A, null, B} gives two views, with
        // B at position 1.
        if (!texture) continue;
        if (!CheckAttachment(texture, RenderTextureFlag::RENDER_TARGET, "colour", error)) return nullptr;
        colors.push_back(texture);
    }
    auto* depthTexture = static_cast<const VulkanTexture*>(desc.depthAttachment);
    if (depthTexture && !CheckAttachment(depthTexture, RenderTextureFlag::DEPTH_TARGET, "depth", error)) {
        return nullptr;
    }
    if (colors.empty() && !depthTexture) {
        Error::Set(error, "Framebuffer: no attachment");
        return nullptr;
    }

    // Views of level 0, layer 0; the framebuffer is as large as its smallest attachment.
    std::vector<VkImageView> colorViews;
    VkImageView depthView = VK_NULL_HANDLE;
    // Captures by reference, so it sees the views added later and can be set up before the first
    // one exists. A failure at the third attachment destroys the first two.
    Undo destroyViews([&] {
        for (VkImageView view : colorViews) vkDestroyImageView(device->vk, view, nullptr);
        if (depthView != VK_NULL_HANDLE) vkDestroyImageView(device->vk, depthView, nullptr);
    });
    uint32_t width = 0, height = 0;
    auto attachmentView = [&](const VulkanTexture* texture, VkImageAspectFlags aspect, VkImageView* view) {
        // Zero means that no attachment was seen yet, since textures from VulkanTexture::create
        // have sides of at least 1. The sides shrink independently: 1920x1080 and 1280x1440
        // together give 1280x1080, so the result need not be the size of either attachment.
        width = width ? std::min(width, texture->desc.width) : texture->desc.width;
        height = height ? std::min(height, texture->desc.height) : texture->desc.height;
        return CreateView(device, texture->vk, texture->desc.format, VK_IMAGE_VIEW_TYPE_2D, {aspect, 0, 1, 0, 1},
                          RenderComponentMapping {}, view, error);
    };
    for (const VulkanTexture* texture : colors) {
        VkImageView view = VK_NULL_HANDLE;
        if (!attachmentView(texture, VK_IMAGE_ASPECT_COLOR_BIT, &view)) {
            Error::AddPrefix(error, "Framebuffer: ");
            return nullptr;
        }
        colorViews.push_back(view);
    }
    // Uses AspectOf and not SampledAspect, which narrows a format to the part a shader reads,
    // whereas this view is an attachment.
    if (depthTexture && !attachmentView(depthTexture, AspectOf(depthTexture->desc.format), &depthView)) {
        Error::AddPrefix(error, "Framebuffer: ");
        return nullptr;
    }
    // Has to come before the views are handed over. The guard would otherwise still destroy
    // depthView on return, and the framebuffer would hold a dead handle.
    destroyViews.dismiss();
    return std::make_unique<VulkanFramebuffer>(device, std::move(colorViews), depthTexture, depthView,
                                               desc.depthAttachmentReadOnly, width, height);
}

VulkanFramebuffer::VulkanFramebuffer(VulkanDevice* device, std::vector<VkImageView> colorViews,
                                     const VulkanTexture* depthTexture, VkImageView depthView, bool depthReadOnly,
                                     uint32_t width, uint32_t height)
    : device(device), colorViews(std::move(colorViews)), depthTexture(depthTexture), depthView(depthView),
      depthReadOnly(depthReadOnly), width(width), height(height) {
}

// Destroys just the views made in create. The textures are not owned, and depthTexture is a plain
// pointer, so the depth texture must outlive any use of it through the framebuffer.
VulkanFramebuffer::~VulkanFramebuffer() {
    for (VkImageView view : colorViews) vkDestroyImageView(device->vk, view, nullptr);
    if (depthView != VK_NULL_HANDLE) vkDestroyImageView(device->vk, depthView, nullptr);
}

// Timestamp queries

std::unique_ptr<VulkanQueryPool> VulkanQueryPool::create(VulkanDevice* device, uint32_t queryCount, Error* error) {
    // Vulkan does not allow an empty query pool, and with none allowed here results always has at
    // least one entry for queryResults to pass on.
    if (queryCount == 0) {
        Error::Set(error, "Query pool: no queries");
        return nullptr;
    }
    if (!device->capabilities.timestampQueries) {
        Error::Set(error, "Query pool: the device has no timestamp queries");
        return nullptr;
    }
    VkQueryPoolCreateInfo info = VkStruct<VkQueryPoolCreateInfo>(VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO);
    info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    info.queryCount = queryCount;
    VkQueryPool pool = VK_NULL_HANDLE;
    VkResult result = vkCreateQueryPool(device->vk, &info, nullptr, &pool);
    if (!VkOk(result, "vkCreateQueryPool", error)) return nullptr;
    return std::make_unique<VulkanQueryPool>(device, pool, queryCount);
}

// All results start at 0, so a query that has never been written reads as 0 and not as an error.
VulkanQueryPool::VulkanQueryPool(VulkanDevice* device, VkQueryPool vk, uint32_t queryCount)
    : device(device), vk(vk), results(queryCount, 0) {
}

VulkanQueryPool::~VulkanQueryPool() {
    vkDestroyQueryPool(device->vk, vk, nullptr);
}

bool VulkanQueryPool::queryResults(Error* error) {
    // Value and availability per query; a query that was not written keeps
    // its previous result instead of blocking (VK_NOT_READY is that case).
    std::vector<uint64_t> raw(results.size() * 2, 0);
    VkResult result = vkGetQueryPoolResults(device->vk, vk, 0, static_cast<uint32_t>(results.size()),
                                            raw.size() * sizeof(uint64_t), raw.data(), 2 * sizeof(uint64_t),
                                            VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
    if (result != VK_SUCCESS && result != VK_NOT_READY) {
        return ReportVkFailure("VulkanQueryPool", "vkGetQueryPoolResults", result, error);
    }
    // The device counts in ticks and timestampPeriod is the nanoseconds per tick, so results hold
    // nanoseconds: 1000 ticks at a period of 40 become 40000. The fraction is cut off by the cast.
    double period = device->properties.limits.timestampPeriod;
    for (size_t i = 0; i < results.size(); ++i) {
        if (raw[i * 2 + 1] != 0) results[i] = static_cast<uint64_t>(static_cast<double>(raw[i * 2]) * period);
    }
    return true;
}

// Fences and semaphores

std::unique_ptr<VulkanCommandFence> VulkanCommandFence::create(VulkanDevice* device, Error* error) {
    // No signalled flag is set, so the fence starts unsignalled.
    // VulkanCommandQueue::waitForCommandFence relies on its submitted flag to tell such a fence
    // from one that is in flight.
    VkFenceCreateInfo info = VkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    VkFence fence = VK_NULL_HANDLE;
    VkResult result = vkCreateFence(device->vk, &info, nullptr, &fence);
    if (!VkOk(result, "vkCreateFence", error)) return nullptr;
    return std::make_unique<VulkanCommandFence>(device, fence);
}

VulkanCommandFence::VulkanCommandFence(VulkanDevice* device, VkFence vk) : device(device), vk(vk) {
}

// Vulkan forbids destroying a fence while a submission that uses it is pending, so the owner has
// to wait for it first.
VulkanCommandFence::~VulkanCommandFence() {
    vkDestroyFence(device->vk, vk, nullptr);
}

std::unique_ptr<VulkanCommandSemaphore> VulkanCommandSemaphore::create(VulkanDevice* device, Error* error) {
    VkSemaphoreCreateInfo info = VkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    VkSemaphore semaphore = VK_NULL_HANDLE;
    VkResult result = vkCreateSemaphore(device->vk, &info, nullptr, &semaphore);
    if (!VkOk(result, "vkCreateSemaphore", error)) return nullptr;
    return std::make_unique<VulkanCommandSemaphore>(device, semaphore);
}

VulkanCommandSemaphore::VulkanCommandSemaphore(VulkanDevice* device, VkSemaphore vk) : device(device), vk(vk) {
}

// As with fences, submissions that wait on or signal this semaphore must have finished before it
// is destroyed.
VulkanCommandSemaphore::~VulkanCommandSemaphore() {
    vkDestroySemaphore(device->vk, vk, nullptr);
}

// Memory pool

namespace {

VulkanMemoryAllocator::Options PoolOptions(VulkanDevice* device, const RenderPoolDesc& desc) {
    VulkanMemoryAllocator::Options options;
    // A block size of 0 keeps the default of the allocator's options. The two block counts are
    // passed on as they are, zero included.
    if (desc.blockSize) options.blockSize = desc.blockSize;
    options.minBlockCount = desc.minBlockCount;
    options.maxBlockCount = desc.maxBlockCount;
    // Vulkan wants memory behind addressable buffers to be allocated with a special flag. A pool
    // allocates blocks that many buffers share, so this is decided for the whole pool by what the
    // device can do, not buffer by buffer.
    options.deviceAddress = device->capabilities.bufferDeviceAddress;
    return options;
}

} // namespace

std::unique_ptr<VulkanPool> VulkanPool::create(VulkanDevice* device, const RenderPoolDesc& desc, Error* error) {
    // Asked for only to refuse an unknown heap type when the pool is made rather than at its first
    // buffer. The values are dropped, and MakeBuffer looks them up again for each buffer.
    VkMemoryPropertyFlags required, preferred;
    if (!device->heapProperties(desc.heapType, &required, &preferred, error)) {
        Error::AddPrefix(error, "Memory pool: ");
        return nullptr;
    }
    return std::make_unique<VulkanPool>(device, desc);
}

// The allocator is a member of the pool, and buffers and textures made from it return their memory
// through it when destroyed. The pool must therefore outlive all of them.
VulkanPool::VulkanPool(VulkanDevice* device, const RenderPoolDesc& desc)
    : device(device), desc(desc), allocator(device->vk, device->memoryProperties, PoolOptions(device, desc)) {
}

std::unique_ptr<RenderBuffer> VulkanPool::createBuffer(const RenderBufferDesc& bufferDesc, Error* error) {
    RenderBufferDesc pooled = bufferDesc;
    // The pool's heap type replaces the one in the description without an error, so everything a
    // pool hands out as a buffer lives in the same kind of heap. The caller's description is left
    // untouched.
    pooled.heapType = desc.heapType;
    return device->makeBuffer(&allocator, pooled, error);
}

// Unlike for buffers, the pool's heap type is not passed on, because a texture description is
// handed over as it is. What the pool contributes here is its allocator, with its block settings.
std::unique_ptr<RenderTexture> VulkanPool::createTexture(const RenderTextureDesc& textureDesc, Error* error) {
    return device->makeTexture(&allocator, textureDesc, error);
}

} // namespace plume
