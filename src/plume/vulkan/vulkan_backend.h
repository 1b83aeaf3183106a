// Vulkan implementation of the rendering interface kit. Internal to the back
// end: nothing outside src/plume/vulkan includes this header.
#pragma once

#include <atomic>
#include <bitset>
#include <mutex>
#include <vector>

#include <vulkan/vulkan.h>

#include "plume/render_interface.h"
#include "plume/vulkan/vulkan_calls.h"
#include "plume/vulkan/vulkan_memory_allocator.h"

namespace plume {

class VulkanDevice;
class VulkanInterface;

// Format and state translations (vulkan_format.cpp).
VkFormat ToVk(RenderFormat format);
VkImageLayout ToVk(RenderTextureLayout layout, RenderFormat format);
VkFilter ToVk(RenderFilter filter);
VkSamplerMipmapMode ToVk(RenderMipmapMode mode);
VkSamplerAddressMode ToVk(RenderTextureAddressMode mode);
VkBorderColor ToVk(RenderBorderColor color);
VkCompareOp ToVk(RenderComparisonFunction function);
VkPrimitiveTopology ToVk(RenderPrimitiveTopology topology);
VkCullModeFlags ToVk(RenderCullMode mode);
VkBlendFactor ToVk(RenderBlend blend);
VkBlendOp ToVk(RenderBlendOperation op);
VkStencilOp ToVk(RenderStencilOp op);
VkComponentSwizzle ToVk(RenderSwizzle swizzle);
VkShaderStageFlags ToVkStages(RenderShaderStageFlags stages);
VkImageAspectFlags AspectOf(RenderFormat format);
VkPresentModeKHR ToVk(RenderPresentMode mode);

// The object when its Vulkan handle was made, else null.
template <typename T>
std::unique_ptr<T> IfCreated(std::unique_ptr<T> object) {
    if (object->vk == VK_NULL_HANDLE) return nullptr;
    return object;
}

class VulkanBuffer final : public RenderBuffer {
public:
    VulkanBuffer(VulkanDevice* device, VulkanMemoryAllocator* allocator, const RenderBufferDesc& desc);
    ~VulkanBuffer() override;
    // The default heap stays GPU-only through the kit even where the memory
    // happens to be CPU-visible, so callers behave the same on every device.
    void* map() override { return desc.heapType == RenderHeapType::DEFAULT ? nullptr : allocation.mapped; }
    void unmap() override {}
    uint64_t getDeviceAddress() const override { return deviceAddress; }
    const RenderBufferDesc& getDesc() const override { return desc; }

    VulkanDevice* device;
    VulkanMemoryAllocator* allocator;
    RenderBufferDesc desc;
    VkBuffer vk = VK_NULL_HANDLE;
    VulkanAllocation allocation;
    uint64_t deviceAddress = 0;
};

class VulkanTexture;

class VulkanTextureView final : public RenderTextureView {
public:
    VulkanTextureView(const VulkanTexture* texture, const RenderTextureViewDesc& desc);
    ~VulkanTextureView() override;
    const RenderTextureViewDesc& getDesc() const override { return desc; }

    VulkanDevice* device;
    RenderTextureViewDesc desc;
    VkImageView vk = VK_NULL_HANDLE;
};

class VulkanTexture final : public RenderTexture {
public:
    // A texture with memory of its own.
    VulkanTexture(VulkanDevice* device, VulkanMemoryAllocator* allocator, const RenderTextureDesc& desc);
    // A swap-chain image (owned by the swap chain).
    VulkanTexture(VulkanDevice* device, VkImage image, const RenderTextureDesc& desc);
    ~VulkanTexture() override;
    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc, Error* error) const override;
    const RenderTextureDesc& getDesc() const override { return desc; }

    bool createDefaultView();

    VulkanDevice* device;
    VulkanMemoryAllocator* allocator = nullptr;
    RenderTextureDesc desc;
    VkImage vk = VK_NULL_HANDLE;
    VkImageView defaultView = VK_NULL_HANDLE;
    RenderTextureViewDimension defaultViewDimension = RenderTextureViewDimension::TEXTURE_2D;
    VulkanAllocation allocation;
    bool ownsImage = true;
    // Layout after the barriers recorded so far (recording order).
    mutable RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
};

class VulkanSampler final : public RenderSampler {
public:
    VulkanSampler(VulkanDevice* device, const RenderSamplerDesc& desc);
    ~VulkanSampler() override;
    const RenderSamplerDesc& getDesc() const override { return desc; }

    VulkanDevice* device;
    RenderSamplerDesc desc;
    VkSampler vk = VK_NULL_HANDLE;
};

class VulkanShader final : public RenderShader {
public:
    VulkanShader(VulkanDevice* device, const void* data, uint64_t size, const char* entryPointName);
    ~VulkanShader() override;
    RenderShaderFormat getFormat() const override { return RenderShaderFormat::SPIRV; }
    void setName(const std::string& name) override;

    VulkanDevice* device;
    std::string entryPointName;
    VkShaderModule vk = VK_NULL_HANDLE;
};

// Push-constant bytes a pipeline layout may hold (Vulkan's guaranteed
// minimum); a command list keeps a copy of them to read descriptor indices.
constexpr uint32_t kMaxPushConstantBytes = 128;
// Descriptor sets a command list can have bound (setGraphicsDescriptorSet).
constexpr uint32_t kMaxDescriptorSets = 8;

// One binding of the per-draw push descriptor set.
struct VulkanPushBinding {
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    uint32_t binding = 0;
    bool fromRootDescriptor = false;
    uint32_t rootDescriptorIndex = 0;
    RenderIndexedDescriptor indexed;
};

class VulkanPipelineLayout final : public RenderPipelineLayout {
public:
    VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc);
    ~VulkanPipelineLayout() override;

    VulkanDevice* device;
    VkPipelineLayout vk = VK_NULL_HANDLE;
    VkDescriptorSetLayout pushSetLayout = VK_NULL_HANDLE;
    std::vector<VkPushConstantRange> pushConstantRanges;
    std::vector<VulkanPushBinding> pushBindings;
    uint32_t usedSetMask = 0;  // descriptor sets the indexed bindings read
    std::bitset<kMaxPushConstantBytes> indexBytes;  // push-constant bytes that hold descriptor indices

    // Whether push-constant bytes [offset, offset + size) hold a descriptor index.
    bool touchesIndices(uint32_t offset, uint32_t size) const {
        for (uint32_t byte = offset; byte < offset + size && byte < kMaxPushConstantBytes; ++byte) {
            if (indexBytes[byte]) return true;
        }
        return false;
    }
};

class VulkanPipeline final : public RenderPipeline {
public:
    VulkanPipeline(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc);
    ~VulkanPipeline() override;

    VulkanDevice* device;
    VkPipeline vk = VK_NULL_HANDLE;
};

// CPU table of descriptors; command lists take the entries their draws name.
class VulkanDescriptorSet final : public RenderDescriptorSet {
public:
    struct Entry {
        VkImageView view = VK_NULL_HANDLE;
        VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
        RenderTextureViewDimension dimension = RenderTextureViewDimension::UNKNOWN;
        VkSampler sampler = VK_NULL_HANDLE;
    };

    explicit VulkanDescriptorSet(const RenderDescriptorSetDesc& desc);
    void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout layout,
                    const RenderTextureView* view) override;
    void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) override;
    // Copy of an entry (an empty one past the end).
    Entry get(uint32_t descriptorIndex) const;

    mutable std::mutex mutex;
    std::vector<Entry> entries;
    std::atomic<uint64_t> version{1};
};

class VulkanFramebuffer final : public RenderFramebuffer {
public:
    VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc);
    ~VulkanFramebuffer() override;
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }

    VulkanDevice* device;
    std::vector<VkImageView> colorViews;
    const VulkanTexture* depthTexture = nullptr;
    VkImageView depthView = VK_NULL_HANDLE;
    bool depthReadOnly = false;
    uint32_t width = 0;
    uint32_t height = 0;
};

class VulkanQueryPool final : public RenderQueryPool {
public:
    VulkanQueryPool(VulkanDevice* device, uint32_t queryCount);
    ~VulkanQueryPool() override;
    void queryResults() override;
    const uint64_t* getResults() const override { return results.data(); }
    uint32_t getCount() const override { return static_cast<uint32_t>(results.size()); }

    VulkanDevice* device;
    VkQueryPool vk = VK_NULL_HANDLE;
    std::vector<uint64_t> results;
};

class VulkanCommandFence final : public RenderCommandFence {
public:
    explicit VulkanCommandFence(VulkanDevice* device);
    ~VulkanCommandFence() override;

    VulkanDevice* device;
    VkFence vk = VK_NULL_HANDLE;
    std::atomic<bool> submitted{false};
};

class VulkanCommandSemaphore final : public RenderCommandSemaphore {
public:
    explicit VulkanCommandSemaphore(VulkanDevice* device);
    ~VulkanCommandSemaphore() override;

    VulkanDevice* device;
    VkSemaphore vk = VK_NULL_HANDLE;
};

class VulkanPool final : public RenderPool {
public:
    VulkanPool(VulkanDevice* device, const RenderPoolDesc& desc);
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc, Error* error) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc, Error* error) override;

    VulkanDevice* device;
    RenderPoolDesc desc;
    VulkanMemoryAllocator allocator;
};

class VulkanCommandList final : public RenderCommandList {
public:
    explicit VulkanCommandList(VulkanDevice* device);
    ~VulkanCommandList() override;
    void begin() override;
    void end() override;
    void barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                  const RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) override;
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                       uint32_t startInstanceLocation) override;
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                              int32_t baseVertexLocation, uint32_t startInstanceLocation) override;
    void setPipeline(const RenderPipeline* pipeline) override;
    void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) override;
    void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                          const RenderInputSlot* inputSlots) override;
    void setIndexBuffer(const RenderIndexBufferView* view) override;
    void setViewports(const RenderViewport* viewports, uint32_t count) override;
    void setScissors(const RenderRect* scissorRects, uint32_t count) override;
    void setFramebuffer(const RenderFramebuffer* framebuffer) override;
    void setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) override;
    void clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect* clearRects,
                    uint32_t clearRectsCount) override;
    void clearDepthStencil(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                           const RenderRect* clearRects, uint32_t clearRectsCount) override;
    void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) override;
    void copyTextureRegion(const RenderTextureCopyLocation& dstLocation, const RenderTextureCopyLocation& srcLocation,
                           uint32_t dstX, uint32_t dstY, uint32_t dstZ, const RenderBox* srcBox) override;
    void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) override;
    void discardTexture(const RenderTexture* texture) override;
    void resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex, uint32_t queryCount) override;
    void writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) override;

    VulkanDevice* device;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer vk = VK_NULL_HANDLE;

private:
    static constexpr uint32_t kMaxRootDescriptors = kMaxConstantBufferBindings;
    static constexpr uint32_t kMaxPushBindings = kMaxConstantBufferBindings + kMaxTextureBindings + kMaxSamplerBindings;

    void beginRendering();
    void endRendering();
    void flushDescriptors();
    uint32_t resolveIndex(const RenderIndexedDescriptor& indexed) const;
    void clearAttachments(const VkClearAttachment& attachment, const RenderRect* rects, uint32_t count);

    const VulkanPipelineLayout* layout = nullptr;
    const VulkanFramebuffer* framebuffer = nullptr;
    bool renderingActive = false;
    bool descriptorsDirty = true;
    uint64_t seenEpoch = 0;
    uint8_t pushConstants[kMaxPushConstantBytes] = {};
    VulkanDescriptorSet* sets[kMaxDescriptorSets] = {};
    uint64_t setVersions[kMaxDescriptorSets] = {};
    RenderBufferReference rootDescriptors[kMaxRootDescriptors];
    VkDescriptorImageInfo imageInfos[kMaxPushBindings] = {};
    VkDescriptorBufferInfo bufferInfos[kMaxPushBindings] = {};
    bool writesValid = false;  // imageInfos and bufferInfos were pushed for the current layout
};

class VulkanSwapChain;

class VulkanCommandQueue final : public RenderCommandQueue {
public:
    // Every kit queue, whatever its type, submits to the device's one VkQueue.
    explicit VulkanCommandQueue(VulkanDevice* device) : device(device) {}
    std::unique_ptr<RenderCommandList> createCommandList(Error* error) override;
    std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc, Error* error) override;
    void executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                             RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                             RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount,
                             RenderCommandFence* signalFence) override;
    void waitForCommandFence(RenderCommandFence* fence) override;
    void waitIdle() override;

    VulkanDevice* device;
};

class VulkanSwapChain final : public RenderSwapChain {
public:
    VulkanSwapChain(VulkanDevice* device, const RenderSwapChainDesc& desc);
    ~VulkanSwapChain() override;
    bool present(uint32_t textureIndex, RenderCommandSemaphore* const* waitSemaphores,
                 uint32_t waitSemaphoreCount, Error* error) override;
    void wait() override;
    bool resize(Error* error) override;
    bool needsResize() const override;
    void setVsyncEnabled(bool vsyncEnabled) override;
    bool isVsyncEnabled() const override { return vsync; }
    void setPresentMode(RenderPresentMode mode) override;
    RenderPresentMode getPresentMode() const override { return currentMode; }
    bool isPresentModeSupported(RenderPresentMode mode) const override;
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    RenderTexture* getTexture(uint32_t textureIndex) override;
    uint32_t getTextureCount() const override { return static_cast<uint32_t>(textures.size()); }
    bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex, Error* error) override;
    SDL_Window* getWindow() const override { return desc.window; }

    bool valid() const { return surface != VK_NULL_HANDLE; }

private:
    VulkanDevice* device;
    RenderSwapChainDesc desc;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSwapchainKHR swapChain = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    std::vector<std::unique_ptr<VulkanTexture>> textures;
    std::vector<RenderPresentMode> supportedModes;
    RenderPresentMode wantedMode = RenderPresentMode::FIFO;
    RenderPresentMode currentMode = RenderPresentMode::FIFO;
    bool vsync = true;
    bool outOfDate = false;
    uint32_t width = 0;
    uint32_t height = 0;
};

class VulkanDevice final : public RenderDevice {
public:
    VulkanDevice(VulkanInterface* owner, VkPhysicalDevice physicalDevice);
    ~VulkanDevice() override;
    bool valid() const { return vk != VK_NULL_HANDLE; }

    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type, Error* error) override;
    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc, Error* error) override;
    std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                               RenderShaderFormat format, Error* error) override;
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc, Error* error) override;
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc, Error* error) override;
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc, Error* error) override;
    std::unique_ptr<RenderCommandFence> createCommandFence(Error* error) override;
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore(Error* error) override;
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc, Error* error) override;
    std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount, Error* error) override;
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc, Error* error) override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc, Error* error) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc, Error* error) override;
    const RenderDeviceCapabilities& getCapabilities() const override { return capabilities; }
    const RenderDeviceDescription& getDescription() const override { return description; }
    void waitIdle() override;

    // Creates a buffer or texture in the given allocator; null on failure.
    std::unique_ptr<RenderBuffer> makeBuffer(VulkanMemoryAllocator* allocator, const RenderBufferDesc& desc);
    std::unique_ptr<RenderTexture> makeTexture(VulkanMemoryAllocator* allocator, const RenderTextureDesc& desc);
    // Memory properties wanted for a heap type: {required, preferred}.
    void heapProperties(RenderHeapType heap, VkMemoryPropertyFlags* required, VkMemoryPropertyFlags* preferred) const;
    void setObjectName(VkObjectType type, uint64_t handle, const std::string& name);
    // Waits, under the queue lock, until the device's one VkQueue has no work left.
    void waitQueueIdle();
    // Blank texture view of a dimension, in shader-read layout.
    VkImageView blankView(RenderTextureViewDimension dimension) const;
    // Called when a view or sampler is destroyed: command lists then push their
    // descriptors again instead of trusting a handle that may be reused.
    void noteDestroyed() { destroyEpoch.fetch_add(1, std::memory_order_relaxed); }

    VulkanInterface* owner;
    VkPhysicalDevice physicalDevice;
    VkDevice vk = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t queueFamily = 0;
    std::mutex queueMutex;  // every queue of the device submits to the one VkQueue
    VkPhysicalDeviceProperties properties{};
    uint32_t maxPushDescriptors = 0;  // descriptors one push-descriptor set may hold
    VkPhysicalDeviceMemoryProperties memoryProperties{};
    VkPhysicalDeviceFeatures enabledFeatures{};
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
    std::unique_ptr<VulkanMemoryAllocator> allocator;
    PFN_vkCmdPushDescriptorSetKHR cmdPushDescriptorSet = nullptr;
    std::atomic<uint64_t> destroyEpoch{1};

    std::unique_ptr<VulkanTexture> blankTextures[6];  // indexed by RenderTextureViewDimension
    std::unique_ptr<VulkanSampler> blankSampler;
    std::unique_ptr<VulkanBuffer> blankBuffer;

private:
    bool createBlankResources();
    // Destroys what the device made and the device itself (after waiting for it).
    void destroy();
};

class VulkanInterface final : public RenderInterface {
public:
    explicit VulkanInterface(const RenderInterfaceDesc& desc);
    ~VulkanInterface() override;
    bool valid() const { return instance != VK_NULL_HANDLE && !physicalDevices.empty(); }
    std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName, Error* error) override;
    const std::vector<std::string>& getDeviceNames() const override { return deviceNames; }

    void report(RenderDebugSeverity severity, const char* message) const;

    RenderInterfaceDesc desc;
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    PFN_vkSetDebugUtilsObjectNameEXT setDebugName = nullptr;  // null without the debug-utils extension
    std::vector<VkPhysicalDevice> physicalDevices;  // usable, best first
    std::vector<std::string> deviceNames;
};

}  // namespace plume
