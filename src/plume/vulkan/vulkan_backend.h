// Vulkan implementation of the rendering interface kit. Internal to the back
// end: nothing outside src/plume/vulkan includes this header (except the
// kit's own tests and benchmark).
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <vulkan/vulkan.h>

#include "plume/render_interface.h"
#include "plume/vulkan/vulkan_calls.h"
#include "plume/vulkan/vulkan_memory_allocator.h"
#include "plume/vulkan/vulkan_result.h"

namespace plume {

class VulkanDevice;
class VulkanInterface;

// Format and state translations (vulkan_format.cpp). A value outside its enum
// gives the Vulkan enum's *_MAX_ENUM (VK_FORMAT_UNDEFINED for formats); the
// create calls refuse such values where descriptions enter the kit.
VkFormat ToVk(RenderFormat format);
VkImageLayout ToVk(RenderTextureLayout layout, RenderFormat format);
VkImageType ToVk(RenderTextureDimension dimension);
VkImageViewType ToVk(RenderTextureViewDimension dimension);
VkFilter ToVk(RenderFilter filter);
VkSamplerMipmapMode ToVk(RenderMipmapMode mode);
VkSamplerAddressMode ToVk(RenderTextureAddressMode mode);
VkBorderColor ToVk(RenderBorderColor color);
VkCompareOp ToVk(RenderComparisonFunction function);
VkPrimitiveTopology ToVk(RenderPrimitiveTopology topology);
VkCullModeFlags ToVk(RenderCullMode mode);
VkBlendFactor ToVk(RenderBlend blend);
// Whether the factor reads the pixel shader's second output (dual-source blending).
bool IsDualSourceBlend(RenderBlend blend);
VkBlendOp ToVk(RenderBlendOperation op);
VkStencilOp ToVk(RenderStencilOp op);
VkComponentSwizzle ToVk(RenderSwizzle swizzle);
VkVertexInputRate ToVk(RenderInputSlotClassification classification);
VkDescriptorType ToVk(RenderRootDescriptorType type);
// A sample count (1, 2, 4 ... 64) as Vulkan's bit; *_MAX_ENUM for another count.
VkSampleCountFlagBits ToVkSamples(uint32_t count);
VkShaderStageFlags ToVkStages(RenderShaderStageFlags stages);
VkImageAspectFlags AspectOf(RenderFormat format);
VkPresentModeKHR ToVk(RenderPresentMode mode);

// Whether a translation found the code in its enum; when not, sets
// "<field> <code> is not a known code" (the description came from outside:
// a file, another program version).
template <typename Vk, typename Code>
bool CheckCode(Vk translated, Vk invalid, const char* field, Code code, Error* error) {
    if (translated != invalid) return true;
    Error::SetFmt(error, "{} {} is not a known code", field, static_cast<uint32_t>(code));
    return false;
}

// Sampling states. Mesa's software driver compiles a fragment-shader variant
// per state of the textures and samplers a draw reads, inside the pipeline
// the draw uses, and keys every variant after a pipeline's first by the
// shader as the first variant's compilation left it: a later start, which
// loads the first variant from the driver's disk cache instead of compiling
// it, keys the second one differently and compiles it again, on every start.
// On that driver (VulkanDeviceInfo::samplingStatePipelines) a pipeline
// therefore gets a Vulkan pipeline of its own for each sampling state its
// draws use: each holds one variant, keyed alike on every start.
//
// The state of a texture view as the driver tells views apart: format,
// dimension, whether it reaches only level 0, whether each side of the
// texture is a power of two, and the component mapping (packed, not hashed).
uint32_t TextureSamplingKey(const RenderTextureDesc& texture, RenderFormat viewFormat,
                            RenderTextureViewDimension dimension, uint32_t lastLevel,
                            const RenderComponentMapping& mapping);
// The state of a sampler: a hash of its whole description.
uint32_t SamplerSamplingKey(const RenderSamplerDesc& desc);

// Every object below is made by its static `create`, which makes and checks
// every Vulkan handle first and constructs the object only around finished
// handles; it returns null with the reason in `error` (which may be null)
// without writing to the log. The kit's entry points (RenderDevice::create*
// and the like) write the one log line of a failure (see vulkan_result.h).

class VulkanBuffer final : public RenderBuffer {
public:
    // A buffer with memory from `allocator` (the device's or a pool's).
    static std::unique_ptr<VulkanBuffer> create(VulkanDevice* device, VulkanMemoryAllocator* allocator,
                                                const RenderBufferDesc& desc, Error* error);
    // Takes a buffer with its memory bound.
    VulkanBuffer(VulkanDevice* device, VulkanMemoryAllocator* allocator, const RenderBufferDesc& desc, VkBuffer vk,
                 const VulkanAllocation& allocation, uint64_t deviceAddress);
    ~VulkanBuffer() override;
    VulkanBuffer(const VulkanBuffer&) = delete;
    VulkanBuffer& operator=(const VulkanBuffer&) = delete;
    // The default heap stays GPU-only through the kit even where the memory
    // happens to be CPU-visible, so callers behave the same on every device.
    void* map() override { return desc.heapType == RenderHeapType::DEFAULT ? nullptr : allocation.mapped; }
    void unmap() override {}
    uint64_t getDeviceAddress() const override { return deviceAddress; }
    const RenderBufferDesc& getDesc() const override { return desc; }

    VulkanDevice* device;
    VulkanMemoryAllocator* allocator;
    RenderBufferDesc desc;
    VkBuffer vk;
    VulkanAllocation allocation;
    uint64_t deviceAddress;
};

class VulkanTexture;

class VulkanTextureView final : public RenderTextureView {
public:
    // A view of some of the texture's levels and layers; refused when the
    // description does not fit the texture.
    static std::unique_ptr<VulkanTextureView> create(const VulkanTexture* texture, const RenderTextureViewDesc& desc,
                                                     Error* error);
    VulkanTextureView(VulkanDevice* device, const RenderTextureViewDesc& desc, VkImageView vk, uint32_t samplingKey);
    ~VulkanTextureView() override;
    VulkanTextureView(const VulkanTextureView&) = delete;
    VulkanTextureView& operator=(const VulkanTextureView&) = delete;
    const RenderTextureViewDesc& getDesc() const override { return desc; }

    VulkanDevice* device;
    RenderTextureViewDesc desc;
    VkImageView vk;
    uint32_t samplingKey; // TextureSamplingKey
};

class VulkanTexture final : public RenderTexture {
public:
    // A texture with memory of its own from `allocator`, and its default view.
    static std::unique_ptr<VulkanTexture> create(VulkanDevice* device, VulkanMemoryAllocator* allocator,
                                                 const RenderTextureDesc& desc, Error* error);
    // A swap-chain image (owned by the swap chain) with a default view of its own.
    static std::unique_ptr<VulkanTexture> wrap(VulkanDevice* device, VkImage image, const RenderTextureDesc& desc,
                                               Error* error);
    // Takes the image and its default view; the image (and `allocation`) is
    // owned when `allocator` is not null.
    VulkanTexture(VulkanDevice* device, VulkanMemoryAllocator* allocator, const RenderTextureDesc& desc, VkImage vk,
                  const VulkanAllocation& allocation, VkImageView defaultView,
                  RenderTextureViewDimension defaultViewDimension);
    ~VulkanTexture() override;
    VulkanTexture(const VulkanTexture&) = delete;
    VulkanTexture& operator=(const VulkanTexture&) = delete;
    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc,
                                                         Error* error) const override;
    const RenderTextureDesc& getDesc() const override { return desc; }

    VulkanDevice* device;
    VulkanMemoryAllocator* allocator; // null for a swap-chain image
    RenderTextureDesc desc;
    VkImage vk;
    VulkanAllocation allocation;
    VkImageView defaultView;
    RenderTextureViewDimension defaultViewDimension;
    uint32_t defaultViewSamplingKey; // TextureSamplingKey of the default view
    // Layout after the barriers recorded so far (recording order).
    mutable RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
};

class VulkanSampler final : public RenderSampler {
public:
    static std::unique_ptr<VulkanSampler> create(VulkanDevice* device, const RenderSamplerDesc& desc, Error* error);
    VulkanSampler(VulkanDevice* device, const RenderSamplerDesc& desc, VkSampler vk);
    ~VulkanSampler() override;
    VulkanSampler(const VulkanSampler&) = delete;
    VulkanSampler& operator=(const VulkanSampler&) = delete;
    const RenderSamplerDesc& getDesc() const override { return desc; }

    VulkanDevice* device;
    RenderSamplerDesc desc;
    VkSampler vk;
    uint32_t samplingKey; // SamplerSamplingKey
};

class VulkanShader final : public RenderShader {
public:
    // A shader module from SPIR-V words (`size` bytes).
    static std::unique_ptr<VulkanShader> create(VulkanDevice* device, const void* data, uint64_t size,
                                                const char* entryPointName, Error* error);
    // `code` is kept only where pipelines are made again per sampling state.
    VulkanShader(VulkanDevice* device, std::string entryPointName, VkShaderModule vk,
                 std::shared_ptr<const std::vector<uint32_t>> code);
    ~VulkanShader() override;
    VulkanShader(const VulkanShader&) = delete;
    VulkanShader& operator=(const VulkanShader&) = delete;
    RenderShaderFormat getFormat() const override { return RenderShaderFormat::SPIRV; }
    void setName(const std::string& name) override;

    VulkanDevice* device;
    std::string entryPointName;
    VkShaderModule vk;
    std::shared_ptr<const std::vector<uint32_t>> code; // SPIR-V words, or null
};

// Push-constant bytes a pipeline layout may hold (Vulkan's guaranteed
// minimum); a command list keeps a copy of them to read descriptor indices.
constexpr uint32_t kMaxPushConstantBytes = 128;
constexpr uint32_t kMaxPushConstantWords = kMaxPushConstantBytes / 4;
// Descriptor sets a command list can have bound (setGraphicsDescriptorSet).
constexpr uint32_t kMaxDescriptorSets = 8;
// Root descriptors a layout may have: one per constant-buffer binding.
constexpr uint32_t kMaxRootDescriptors = kMaxConstantBufferBindings;
// Bindings of the per-draw push descriptor set; masks of them are 32-bit.
constexpr uint32_t kMaxPushBindings = kMaxConstantBufferBindings + kMaxTextureBindings + kMaxSamplerBindings;
static_assert(kMaxPushBindings <= 32);

// One binding of the per-draw push descriptor set.
struct VulkanPushBinding {
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    uint32_t binding = 0;
    bool fromRootDescriptor = false;
    uint32_t rootDescriptorIndex = 0;
    RenderIndexedDescriptor indexed;
};

// What a pipeline layout binds per draw, worked out from its description
// before any Vulkan object is made. Bit i of every mask is pushBindings[i]:
// what each input of a draw feeds, so that a change resolves only the
// bindings that read it.
struct VulkanLayoutBindings {
    std::vector<VkPushConstantRange> pushConstantRanges;
    std::vector<VulkanPushBinding> pushBindings; // at most kMaxPushBindings
    uint32_t usedSetMask = 0;                    // descriptor sets the indexed bindings read
    uint32_t allBindings = 0;
    uint32_t pushWordBindings[kMaxPushConstantWords] = {}; // bindings whose index lies (partly) in the word
    uint32_t indexWords = 0;                               // push-constant words holding an index (bit per word)
    uint32_t rootBindings[kMaxRootDescriptors] = {};       // bindings of the root descriptor or indexed by it
    uint32_t setBindings[kMaxDescriptorSets] = {};         // bindings indexing the set

    // Bindings whose index lies in push-constant bytes [offset, offset + size).
    uint32_t bindingsReadingPushBytes(uint32_t offset, uint32_t size) const {
        const uint32_t first = offset / 4;
        const uint32_t end = std::min((offset + size + 3) / 4, kMaxPushConstantWords);
        if (first >= end) return 0;
        const uint32_t count = end - first;
        const uint32_t words = (count >= 32 ? ~0u : (1u << count) - 1) << first;
        if (!(indexWords & words)) return 0; // the common push: data, no index
        uint32_t mask = 0;
        for (uint32_t word = first; word < end; ++word) mask |= pushWordBindings[word];
        return mask;
    }
};

class VulkanPipelineLayout final : public RenderPipelineLayout, public VulkanLayoutBindings {
public:
    static std::unique_ptr<VulkanPipelineLayout> create(VulkanDevice* device, const RenderPipelineLayoutDesc& desc,
                                                        Error* error);
    // Takes the layout and its push-descriptor set layout (null without bindings).
    VulkanPipelineLayout(VulkanDevice* device, VulkanLayoutBindings bindings, VkDescriptorSetLayout pushSetLayout,
                         VkPipelineLayout vk);
    ~VulkanPipelineLayout() override;
    VulkanPipelineLayout(const VulkanPipelineLayout&) = delete;
    VulkanPipelineLayout& operator=(const VulkanPipelineLayout&) = delete;

    VulkanDevice* device;
    VkDescriptorSetLayout pushSetLayout;
    VkPipelineLayout vk;
};

// Everything a graphics pipeline was made from, to make it again
// (vulkan_pipeline.cpp).
struct VulkanPipelineBlueprint;

class VulkanPipeline final : public RenderPipeline {
public:
    static std::unique_ptr<VulkanPipeline> create(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc,
                                                  Error* error);
    // Takes the pipeline; with a blueprint (on a device whose pipelines are
    // made per sampling state) it makes copies of it per sampling state.
    VulkanPipeline(VulkanDevice* device, VkPipeline vk, std::unique_ptr<VulkanPipelineBlueprint> blueprint);
    ~VulkanPipeline() override;
    VulkanPipeline(const VulkanPipeline&) = delete;
    VulkanPipeline& operator=(const VulkanPipeline&) = delete;

    // Whether draws pick the pipeline by their sampling state (forSamplingState).
    bool perSamplingState() const { return blueprint != nullptr; }
    // The per-draw bindings (bit per Vulkan binding number of the push set)
    // whose textures or samplers the pipeline's shaders read.
    uint32_t sampledBindings() const;
    // The Vulkan pipeline for draws in the sampling state `signature`: the
    // pipeline itself for the first state drawn, a copy made with `layout`
    // for each other. Falls back to the pipeline itself (logged once) when a
    // copy cannot be made. Any thread.
    VkPipeline forSamplingState(uint64_t signature, VkPipelineLayout layout) const;

    VulkanDevice* device;
    VkPipeline vk;

private:
    std::unique_ptr<VulkanPipelineBlueprint> blueprint;
    mutable std::mutex copiesMutex;
    mutable std::vector<std::pair<uint64_t, VkPipeline>> copies; // [0] is {first state, vk}
    mutable bool copyFailed = false;
};

// CPU table of descriptors; command lists take the entries their draws name.
// Holds no Vulkan object of its own. Entries may change from any thread while
// lists are recorded; command lists read them without a lock (each texture
// entry carries a sequence number that is odd while it is being rewritten, so
// a reader retries instead of taking half an old and half a new entry; a
// sampler is one word) and see that the table changed by its version.
class VulkanDescriptorSet final : public RenderDescriptorSet {
public:
    struct Entry {
        VkImageView view = VK_NULL_HANDLE;
        VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
        RenderTextureViewDimension dimension = RenderTextureViewDimension::UNKNOWN;
        VkSampler sampler = VK_NULL_HANDLE;
        uint32_t viewSamplingKey = 0;    // TextureSamplingKey of the view
        uint32_t samplerSamplingKey = 0; // SamplerSamplingKey of the sampler
    };

    explicit VulkanDescriptorSet(const RenderDescriptorSetDesc& desc);
    void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout layout,
                    const RenderTextureView* view) override;
    void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) override;
    // Copy of an entry (an empty one past the end). Any thread, no lock.
    Entry get(uint32_t descriptorIndex) const;
    // The texture part of an entry (empty past the end); any thread, no lock.
    void getTexture(uint32_t descriptorIndex, VkImageView* view, VkImageLayout* layout,
                    RenderTextureViewDimension* dimension, uint32_t* samplingKey = nullptr) const;
    // The sampler of an entry (null past the end) and, when asked, its
    // sampling key (read apart from the handle: a key of a sampler set at the
    // same moment only picks a copy of the pipeline that behaves alike); any
    // thread, no lock.
    VkSampler getSampler(uint32_t descriptorIndex, uint32_t* samplingKey = nullptr) const;

    // Incremented after every change of an entry.
    std::atomic<uint64_t> version {1};

private:
    struct Slot {
        std::atomic<uint32_t> sequence {0}; // odd while the texture part is rewritten
        std::atomic<uint32_t> layout {VK_IMAGE_LAYOUT_UNDEFINED};
        std::atomic<uint32_t> dimension {static_cast<uint32_t>(RenderTextureViewDimension::UNKNOWN)};
        std::atomic<VkImageView> view {VK_NULL_HANDLE};
        std::atomic<uint32_t> viewSamplingKey {0};
        std::atomic<VkSampler> sampler {VK_NULL_HANDLE};
        std::atomic<uint32_t> samplerSamplingKey {0};
    };

    std::mutex textureWriters; // one writer of texture parts at a time
    std::unique_ptr<Slot[]> slots;
    uint32_t slotCount = 0;
};

class VulkanFramebuffer final : public RenderFramebuffer {
public:
    // Views of level 0, layer 0 of each attachment; as large as the smallest.
    static std::unique_ptr<VulkanFramebuffer> create(VulkanDevice* device, const RenderFramebufferDesc& desc,
                                                     Error* error);
    // Takes the attachment views.
    VulkanFramebuffer(VulkanDevice* device, std::vector<VkImageView> colorViews, const VulkanTexture* depthTexture,
                      VkImageView depthView, bool depthReadOnly, uint32_t width, uint32_t height);
    ~VulkanFramebuffer() override;
    VulkanFramebuffer(const VulkanFramebuffer&) = delete;
    VulkanFramebuffer& operator=(const VulkanFramebuffer&) = delete;
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }

    VulkanDevice* device;
    std::vector<VkImageView> colorViews;
    const VulkanTexture* depthTexture;
    VkImageView depthView;
    bool depthReadOnly;
    uint32_t width;
    uint32_t height;
};

class VulkanQueryPool final : public RenderQueryPool {
public:
    // A pool of `queryCount` timestamp queries.
    static std::unique_ptr<VulkanQueryPool> create(VulkanDevice* device, uint32_t queryCount, Error* error);
    VulkanQueryPool(VulkanDevice* device, VkQueryPool vk, uint32_t queryCount);
    ~VulkanQueryPool() override;
    VulkanQueryPool(const VulkanQueryPool&) = delete;
    VulkanQueryPool& operator=(const VulkanQueryPool&) = delete;
    bool queryResults(Error* error) override;
    const uint64_t* getResults() const override { return results.data(); }
    uint32_t getCount() const override { return static_cast<uint32_t>(results.size()); }

    VulkanDevice* device;
    VkQueryPool vk;
    std::vector<uint64_t> results;
};

class VulkanCommandFence final : public RenderCommandFence {
public:
    static std::unique_ptr<VulkanCommandFence> create(VulkanDevice* device, Error* error);
    VulkanCommandFence(VulkanDevice* device, VkFence vk);
    ~VulkanCommandFence() override;
    VulkanCommandFence(const VulkanCommandFence&) = delete;
    VulkanCommandFence& operator=(const VulkanCommandFence&) = delete;

    VulkanDevice* device;
    VkFence vk;
    std::atomic<bool> submitted {false};
};

class VulkanCommandSemaphore final : public RenderCommandSemaphore {
public:
    static std::unique_ptr<VulkanCommandSemaphore> create(VulkanDevice* device, Error* error);
    VulkanCommandSemaphore(VulkanDevice* device, VkSemaphore vk);
    ~VulkanCommandSemaphore() override;
    VulkanCommandSemaphore(const VulkanCommandSemaphore&) = delete;
    VulkanCommandSemaphore& operator=(const VulkanCommandSemaphore&) = delete;

    VulkanDevice* device;
    VkSemaphore vk;
};

// A memory pool: an allocator of its own. Device memory is taken when the
// first buffer or texture needs it.
class VulkanPool final : public RenderPool {
public:
    static std::unique_ptr<VulkanPool> create(VulkanDevice* device, const RenderPoolDesc& desc, Error* error);
    VulkanPool(VulkanDevice* device, const RenderPoolDesc& desc);
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc, Error* error) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc, Error* error) override;

    VulkanDevice* device;
    RenderPoolDesc desc;
    VulkanMemoryAllocator allocator;
};

class VulkanCommandList final : public RenderCommandList {
public:
    // A command buffer from a command pool of its own.
    static std::unique_ptr<VulkanCommandList> create(VulkanDevice* device, Error* error);
    VulkanCommandList(VulkanDevice* device, VkCommandPool pool, VkCommandBuffer vk);
    ~VulkanCommandList() override;
    VulkanCommandList(const VulkanCommandList&) = delete;
    VulkanCommandList& operator=(const VulkanCommandList&) = delete;
    bool begin(Error* error) override;
    bool end(Error* error) override;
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
    VkCommandPool pool;
    VkCommandBuffer vk;

private:
    void beginRendering();
    void endRendering();
    // Makes the write records of the layout's bindings (once per layout).
    void prepareWrites();
    // Resolves the bindings whose inputs changed and pushes those whose
    // descriptor differs from what was pushed. No lock, no allocation.
    void flushDescriptors();
    uint32_t resolveIndex(const RenderIndexedDescriptor& indexed) const;
    // The descriptor binding `i` of the layout names now; true when it differs
    // from the one last pushed (or none was).
    bool resolveBinding(uint32_t i);
    // Binds the pipeline set last, in the copy for the draw's sampling state
    // on a device that makes pipelines per sampling state (see
    // TextureSamplingKey).
    void bindPipelineForDraw();
    void clearAttachments(const VkClearAttachment& attachment, const RenderRect* rects, uint32_t count);

    const VulkanPipelineLayout* layout = nullptr;
    const VulkanFramebuffer* framebuffer = nullptr;
    bool renderingActive = false;
    uint32_t dirtyBindings = 0;  // bindings whose inputs changed since they were resolved
    uint32_t pushedBindings = 0; // bindings pushed for the current layout
    uint64_t seenEpoch = 0;
    uint8_t pushConstants[kMaxPushConstantBytes] = {};
    VulkanDescriptorSet* sets[kMaxDescriptorSets] = {};
    uint64_t setVersions[kMaxDescriptorSets] = {};
    RenderBufferReference rootDescriptors[kMaxRootDescriptors];
    // What each binding was last pushed with, and its write record pointing there.
    VkDescriptorImageInfo imageInfos[kMaxPushBindings] = {};
    VkDescriptorBufferInfo bufferInfos[kMaxPushBindings] = {};
    VkWriteDescriptorSet writes[kMaxPushBindings] = {};
    // Sampling key of the texture or sampler each binding was last resolved
    // to, and which of them changed since the draw's pipeline was picked.
    uint32_t samplingKeys[kMaxPushBindings] = {};
    uint32_t changedSamplingKeys = 0;
    const VulkanPipeline* pipeline = nullptr; // set last
    VkPipeline boundPipeline = VK_NULL_HANDLE;
    bool pipelineChanged = false;
};

class VulkanSwapChain;

class VulkanCommandQueue final : public RenderCommandQueue {
public:
    // Every kit queue, whatever its type, submits to the device's one VkQueue.
    // Holds no Vulkan object of its own.
    explicit VulkanCommandQueue(VulkanDevice* device) : device(device) {}
    std::unique_ptr<RenderCommandList> createCommandList(Error* error) override;
    std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc, Error* error) override;
    bool executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                             RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                             RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount,
                             RenderCommandFence* signalFence, Error* error) override;
    bool waitForCommandFence(RenderCommandFence* fence, Error* error) override;
    bool waitIdle(Error* error) override;

    VulkanDevice* device;
};

class VulkanSwapChain final : public RenderSwapChain {
public:
    // A surface for the window and, when the window has an area, its images.
    static std::unique_ptr<VulkanSwapChain> create(VulkanDevice* device, const RenderSwapChainDesc& desc, Error* error);
    // Takes the window's surface, which shows `format` in the present modes listed.
    VulkanSwapChain(VulkanDevice* device, const RenderSwapChainDesc& desc, VkSurfaceKHR surface, VkFormat format,
                    std::vector<RenderPresentMode> supportedModes);
    ~VulkanSwapChain() override;
    VulkanSwapChain(const VulkanSwapChain&) = delete;
    VulkanSwapChain& operator=(const VulkanSwapChain&) = delete;
    bool present(uint32_t textureIndex, RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                 Error* error) override;
    bool wait(Error* error) override;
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

private:
    enum class Rebuilt { kDone, kNoArea, kTooLarge, kFailed };
    // Makes the images anew for the window's size; kNoArea (with the reason in
    // `error`) while the window has none, kTooLarge while the surface insists
    // on a size past the device's limits (images, framebuffers, viewports).
    Rebuilt rebuild(Error* error);
    // The result of an acquire or present that is not VK_SUCCESS: the images
    // are out of date (logged as information) or the call failed (logged as an
    // error). Sets `error` when the call returns false.
    void noteResult(const char* call, VkResult result, bool returnsFalse, Error* error);

    VulkanDevice* device;
    RenderSwapChainDesc desc;
    VkSurfaceKHR surface;
    VkSwapchainKHR swapChain = VK_NULL_HANDLE;
    VkFormat format;
    std::vector<std::unique_ptr<VulkanTexture>> textures;
    std::vector<RenderPresentMode> supportedModes;
    RenderPresentMode wantedMode = RenderPresentMode::FIFO;
    RenderPresentMode currentMode = RenderPresentMode::FIFO;
    bool vsync = true;
    bool outOfDate = false;
    bool tooLargeTold = false; // the oversized window was logged; cleared by a rebuild
    uint32_t width = 0;
    uint32_t height = 0;
    // The window's drawable size when the images were made.
    int builtDrawableWidth = 0;
    int builtDrawableHeight = 0;
};

// What the back end knows of a physical device before its VkDevice exists.
struct VulkanDeviceInfo {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties properties {};
    uint32_t maxPushDescriptors = 0; // descriptors one push-descriptor set may hold
    VkDeviceSize maxBufferSize = 0;
    VkPhysicalDeviceMemoryProperties memoryProperties {};
    VkPhysicalDeviceFeatures enabledFeatures {};
    uint32_t queueFamily = 0;
    bool swapChainExtension = false;
    // Mesa's software driver: pipelines are made per sampling state (see
    // TextureSamplingKey).
    bool samplingStatePipelines = false;
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
};

class VulkanDevice final : public RenderDevice, public VulkanDeviceInfo {
public:
    // The device with its queue, pipeline cache, allocator and the blank
    // resources draws fall back to.
    static std::unique_ptr<VulkanDevice> create(VulkanInterface* owner, VkPhysicalDevice physicalDevice, Error* error);
    // Takes the device, its queue and pipeline cache.
    VulkanDevice(VulkanInterface* owner, const VulkanDeviceInfo& info, VkDevice vk, VkQueue queue,
                 VkPipelineCache pipelineCache, PFN_vkCmdPushDescriptorSetKHR cmdPushDescriptorSet);
    ~VulkanDevice() override;
    VulkanDevice(const VulkanDevice&) = delete;
    VulkanDevice& operator=(const VulkanDevice&) = delete;

    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type, Error* error) override;
    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc,
                                                             Error* error) override;
    std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                               RenderShaderFormat format, Error* error) override;
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc, Error* error) override;
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc,
                                                           Error* error) override;
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc,
                                                               Error* error) override;
    std::unique_ptr<RenderCommandFence> createCommandFence(Error* error) override;
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore(Error* error) override;
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc, Error* error) override;
    std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount, Error* error) override;
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc, Error* error) override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc, Error* error) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc, Error* error) override;
    const RenderDeviceCapabilities& getCapabilities() const override { return capabilities; }
    const RenderDeviceDescription& getDescription() const override { return description; }
    bool waitIdle(Error* error) override;

    // Creates a buffer or texture in the given allocator, logging a failure
    // once (the entry point of RenderDevice and RenderPool).
    std::unique_ptr<RenderBuffer> makeBuffer(VulkanMemoryAllocator* allocator, const RenderBufferDesc& desc,
                                             Error* error);
    std::unique_ptr<RenderTexture> makeTexture(VulkanMemoryAllocator* allocator, const RenderTextureDesc& desc,
                                               Error* error);
    // Memory properties wanted for a heap type: {required, preferred}. False
    // (with the reason in `error`) for an unknown heap type or one the device
    // does not offer.
    bool heapProperties(RenderHeapType heap, VkMemoryPropertyFlags* required, VkMemoryPropertyFlags* preferred,
                        Error* error) const;
    // Names a Vulkan object in debugging tools; a failure is logged.
    void setObjectName(VkObjectType type, uint64_t handle, const std::string& name);
    // Waits, under the queue lock, until the device's one VkQueue has no work
    // left. False, with the reason in `error`, when the wait failed.
    bool waitQueueIdle(Error* error);
    // Blank texture view of a dimension, in shader-read layout.
    VkImageView blankView(RenderTextureViewDimension dimension) const;
    // Called when a view or sampler is destroyed: command lists then push their
    // descriptors again instead of trusting a handle that may be reused.
    void noteDestroyed() { destroyEpoch.fetch_add(1, std::memory_order_relaxed); }

    VulkanInterface* owner;
    VkDevice vk;
    VkQueue queue;
    std::mutex queueMutex; // every queue of the device submits to the one VkQueue
    VkPipelineCache pipelineCache;
    std::unique_ptr<VulkanMemoryAllocator> allocator;
    PFN_vkCmdPushDescriptorSetKHR cmdPushDescriptorSet;
    std::atomic<uint64_t> destroyEpoch {1};

    std::unique_ptr<VulkanTexture> blankTextures[6]; // indexed by RenderTextureViewDimension
    std::unique_ptr<VulkanSampler> blankSampler;
    std::unique_ptr<VulkanBuffer> blankBuffer;

private:
    // Makes the blank textures, sampler and buffer and clears them to zero.
    bool createBlankResources(Error* error);
    bool clearBlankResources(Error* error);
};

// Receives the validation layer's messages for an interface; made before the
// instance so that messages about creating the instance reach it too.
class VulkanDebugReporter {
public:
    explicit VulkanDebugReporter(RenderDebugCallback callback) : callback(std::move(callback)) {}
    // Hands a message to the callback, or logs warnings and errors without one. Any thread.
    void report(RenderDebugSeverity severity, const char* message) const;

private:
    RenderDebugCallback callback;
};

class VulkanInterface final : public RenderInterface {
public:
    // An instance (with the validation layer when asked and installed) and its
    // usable devices, best first; refused when no device is usable.
    static std::unique_ptr<VulkanInterface> create(const RenderInterfaceDesc& desc, Error* error);
    // Takes the instance, its debug messenger and object-naming entry point
    // (both null without the debug-utils extension) and the usable devices.
    VulkanInterface(std::unique_ptr<VulkanDebugReporter> reporter, VkInstance instance,
                    VkDebugUtilsMessengerEXT messenger, PFN_vkSetDebugUtilsObjectNameEXT setDebugName,
                    std::vector<VkPhysicalDevice> physicalDevices, std::vector<std::string> deviceNames);
    ~VulkanInterface() override;
    VulkanInterface(const VulkanInterface&) = delete;
    VulkanInterface& operator=(const VulkanInterface&) = delete;
    std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName, Error* error) override;
    const std::vector<std::string>& getDeviceNames() const override { return deviceNames; }

    std::unique_ptr<VulkanDebugReporter> reporter;
    VkInstance instance;
    VkDebugUtilsMessengerEXT messenger;
    PFN_vkSetDebugUtilsObjectNameEXT setDebugName;
    std::vector<VkPhysicalDevice> physicalDevices; // usable, best first
    std::vector<std::string> deviceNames;
};

} // namespace plume
