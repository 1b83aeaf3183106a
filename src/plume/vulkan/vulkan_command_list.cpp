// Command recording. Rendering is begun lazily at the first draw or clear
// after setFramebuffer and ended before anything that may not run inside it.
// Descriptors are pushed per draw from the bound descriptor tables.
#include <algorithm>
#include <bit>
#include <cstring>

#include "base/log.h"
#include "plume/vulkan/vulkan_backend.h"

namespace plume {

namespace {

// Records into one Vulkan command buffer while keeping its own copy of the bound state. Most
// setters for descriptors, layout and pipeline only store a value and mark the bindings it touches
// in dirtyBindings. A draw then runs beginRendering, flushDescriptors and bindPipelineForDraw in
// that order, since the choice of pipeline can depend on sampling keys gathered while descriptors
// are resolved. Bit i of the binding masks stands for entry i of the layout's pushBindings, and
// the same i indexes writes, bufferInfos, imageInfos and samplingKeys. Each texture carries its
// current layout, which barriers changes and the copies read. Recording starts with begin, which
// clears the stored state, and finishes with end.
constexpr const char* kSource = "VulkanCommandList";

// Drops const because barriers writes the tracked layout back into the texture. The cast is
// unchecked, so the object must come from this back end; a null pointer stays null, which the
// callers test for.
VulkanTexture* Texture(const RenderTexture* texture) {
    return const_cast<VulkanTexture*>(static_cast<const VulkanTexture*>(texture));
}

// Unchecked like Texture above: null passes through, and resolveIndex, resolveBinding and
// setVertexBuffers rely on that to detect an empty reference.
const VulkanBuffer* Buffer(const RenderBuffer* buffer) {
    return static_cast<const VulkanBuffer*>(buffer);
}

// Names a single array layer of a single mip level, so a copy that uses it never spans several
// layers.
VkImageSubresourceLayers Layers(const VulkanTexture* texture, uint32_t mipLevel, uint32_t arrayIndex) {
    return {AspectOf(texture->desc.format), mipLevel, arrayIndex, 1};
}

// Each level halves the size, rounding down, but never drops below one texel: 10 at level 2 gives
// 2, and 5 at level 3 gives 1 rather than 0.
uint32_t MipExtent(uint32_t size, uint32_t level) {
    return std::max(size >> level, 1u);
}

} // namespace

// Makes a pool that serves this list alone, then its one primary command buffer. On failure it
// returns null and leaves nothing behind; on success the list owns the pool.
std::unique_ptr<VulkanCommandList> VulkanCommandList::create(VulkanDevice* device, Error* error) {
    VkCommandPoolCreateInfo poolInfo = VkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    // Without this flag the buffer could not be reset on its own, which begin does with
    // vkResetCommandBuffer.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = device->queueFamily;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkResult result = vkCreateCommandPool(device->vk, &poolInfo, nullptr, &pool);
    if (!VkOk(result, "vkCreateCommandPool", error)) return nullptr;
    // Covers the failing return below: if the allocation fails, the pool is destroyed on the way
    // out. Dismissed once the handles are ready to pass to the list.
    Undo destroyPool([&] { vkDestroyCommandPool(device->vk, pool, nullptr); });
    VkCommandBufferAllocateInfo info =
        VkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    info.commandPool = pool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    result = vkAllocateCommandBuffers(device->vk, &info, &commands);
    if (!VkOk(result, "vkAllocateCommandBuffers", error)) return nullptr;
    destroyPool.dismiss();
    return std::make_unique<VulkanCommandList>(device, pool, commands);
}

VulkanCommandList::VulkanCommandList(VulkanDevice* device, VkCommandPool pool, VkCommandBuffer vk)
    : device(device), pool(pool), vk(vk) {
}

// Destroying the pool frees the command buffer with it, so vk needs no call of its own. The GPU
// must have finished with the buffer by then.
VulkanCommandList::~VulkanCommandList() {
    vkDestroyCommandPool(device->vk, pool, nullptr);
}

// Starts a fresh recording. A command buffer inherits no bindings from its previous recording, so
// the stored state must be forgotten too, or a later draw would skip a bind or push it still
// needs. The buffer must not be pending on the GPU when it is reset.
bool VulkanCommandList::begin(Error* error) {
    layout = nullptr;
    framebuffer = nullptr;
    // Cleared without vkCmdEndRendering, because the reset below throws away any rendering that
    // was left open.
    renderingActive = false;
    dirtyBindings = 0;
    pushedBindings = 0;
    std::fill(std::begin(sets), std::end(sets), nullptr);
    std::fill(std::begin(rootDescriptors), std::end(rootDescriptors), RenderBufferReference());
    // Descriptor indices read from push constants are therefore 0 until something is pushed.
    std::memset(pushConstants, 0, sizeof(pushConstants));
    pipeline = nullptr;
    // A null handle makes the next bindPipelineForDraw bind, even when the same pipeline is set
    // again.
    boundPipeline = VK_NULL_HANDLE;
    pipelineChanged = false;
    VkResult result = vkResetCommandBuffer(vk, 0);
    if (result != VK_SUCCESS) return ReportVkFailure(kSource, "vkResetCommandBuffer", result, error);
    VkCommandBufferBeginInfo info = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    // Each recording is submitted at most once; begin must run again before the next submission.
    info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    result = vkBeginCommandBuffer(vk, &info);
    if (result != VK_SUCCESS) return ReportVkFailure(kSource, "vkBeginCommandBuffer", result, error);
    return true;
}

// Closes any open rendering first, as Vulkan does not allow a command buffer to end inside it.
bool VulkanCommandList::end(Error* error) {
    endRendering();
    VkResult result = vkEndCommandBuffer(vk);
    if (result != VK_SUCCESS) return ReportVkFailure(kSource, "vkEndCommandBuffer", result, error);
    return true;
}

// Opens dynamic rendering on the current framebuffer and does nothing if it is already open or no
// framebuffer is set. It records no barrier, so the attachments must already be in the layouts
// named here.
void VulkanCommandList::beginRendering() {
    if (renderingActive || !framebuffer) return;
    VkRenderingAttachmentInfo colors[kMaxRenderTargets] {};
    uint32_t colorCount = std::min<uint32_t>(static_cast<uint32_t>(framebuffer->colorViews.size()), kMaxRenderTargets);
    for (uint32_t i = 0; i < colorCount; ++i) {
        colors[i].sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        colors[i].imageView = framebuffer->colorViews[i];
        colors[i].imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // Loading and storing keep the contents when a copy or barrier splits the rendering and a
        // later draw opens it again. Clears are recorded separately by clearAttachments.
        colors[i].loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        colors[i].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    }
    // Declared outside the branch below because info may point to it until vkCmdBeginRendering has
    // read it.
    VkRenderingAttachmentInfo depth = VkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    VkRenderingInfo info = VkStruct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    info.renderArea = {{0, 0}, {framebuffer->width, framebuffer->height}};
    info.layerCount = 1;
    info.colorAttachmentCount = colorCount;
    info.pColorAttachments = colors;
    if (framebuffer->depthTexture) {
        depth.imageView = framebuffer->depthView;
        // A read-only depth buffer can also be sampled while it is attached, which needs the
        // read-only layout.
        depth.imageLayout = framebuffer->depthReadOnly ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                                       : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        depth.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        info.pDepthAttachment = &depth;
        // Depth and stencil share one view and one layout, so the same record serves both. Formats
        // without stencil leave the pointer null, meaning no stencil attachment.
        if (RenderFormatHasStencil(framebuffer->depthTexture->desc.format)) info.pStencilAttachment = &depth;
    }
    vkCmdBeginRendering(vk, &info);
    renderingActive = true;
}

// Can be called at any time, as it does nothing when no rendering is open. The framebuffer stays
// set, so the next draw or clear opens the rendering again.
void VulkanCommandList::endRendering() {
    if (!renderingActive) return;
    vkCmdEndRendering(vk);
    renderingActive = false;
}

// Gathers the buffer and texture barriers into one vkCmdPipelineBarrier call. Null entries are
// skipped, and the stages argument is ignored.
void VulkanCommandList::barriers(RenderBarrierStages, const RenderBufferBarrier* bufferBarriers,
                                 uint32_t bufferBarriersCount, const RenderTextureBarrier* textureBarriers,
                                 uint32_t textureBarriersCount) {
    endRendering();
    // The kit's barriers name only the state after them, so every barrier
    // waits for all earlier work; the software rasteriser gains nothing from
    // finer stage masks.
    std::vector<VkBufferMemoryBarrier> bufferList;
    std::vector<VkImageMemoryBarrier> imageList;
    for (uint32_t i = 0; i < bufferBarriersCount; ++i) {
        if (!bufferBarriers[i].buffer) continue;
        VkBufferMemoryBarrier barrier = VkStruct<VkBufferMemoryBarrier>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER);
        // Only earlier writes need to be made visible; for earlier reads, waiting for the stages
        // to finish is enough.
        barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.buffer = Buffer(bufferBarriers[i].buffer)->vk;
        // The offset is left at zero by VkStruct, so this covers the whole buffer.
        barrier.size = VK_WHOLE_SIZE;
        bufferList.push_back(barrier);
    }
    for (uint32_t i = 0; i < textureBarriersCount; ++i) {
        VulkanTexture* texture = Texture(textureBarriers[i].texture);
        if (!texture) continue;
        RenderTextureLayout wanted = textureBarriers[i].layout;
        if (texture->layout == wanted) continue;
        VkImageLayout newLayout = ToVk(wanted, texture->desc.format);
        if (newLayout == VK_IMAGE_LAYOUT_UNDEFINED || newLayout == VK_IMAGE_LAYOUT_MAX_ENUM) {
            // Nothing can move to the undefined layout; the texture keeps the one it has.
            LogError(kSource, "A barrier cannot move a texture to layout {}", static_cast<uint32_t>(wanted));
            continue;
        }
        imageList.push_back(WholeImageBarrier(
            texture->vk, AspectOf(texture->desc.format), ToVk(texture->layout, texture->desc.format), newLayout,
            VK_ACCESS_MEMORY_WRITE_BIT, VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT));
        // The tracked layout changes when the barrier is recorded, not when the GPU runs it. Lists
        // that touch the same texture must therefore be submitted in the order they were recorded,
        // or the old layout named in a barrier will not match the real one.
        texture->layout = wanted;
    }
    // An empty call would only cost a full pipeline wait, because the stage masks cover all
    // commands.
    if (bufferList.empty() && imageList.empty()) return;
    vkCmdPipelineBarrier(vk, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr,
                         static_cast<uint32_t>(bufferList.size()), bufferList.data(),
                         static_cast<uint32_t>(imageList.size()), imageList.data());
}

// Finds which entry of a descriptor set a binding refers to, using values known at recording time.
// A source that cannot be read gives index 0. The mask applies to every source: a word 0x30000005
// with mask 0xFFFFF gives entry 5.
uint32_t VulkanCommandList::resolveIndex(const RenderIndexedDescriptor& indexed) const {
    uint32_t index = 0;
    switch (indexed.source) {
    case RenderDescriptorIndexSource::PUSH_CONSTANT:
        // The offset counts from the start of the whole push constant block, the same way
        // setGraphicsPushConstants stores the bytes.
        if (indexed.offset + sizeof(uint32_t) <= sizeof(pushConstants)) {
            std::memcpy(&index, pushConstants + indexed.offset, sizeof(index));
        }
        break;
    case RenderDescriptorIndexSource::ROOT_DESCRIPTOR: {
        const RenderBufferReference& root = rootDescriptors[indexed.rootDescriptorIndex];
        auto* buffer = Buffer(root.ref);
        // The CPU reads the word through the mapping, so it must be written before the draw is
        // recorded. All four bytes must lie inside the buffer: with root offset 256, index offset
        // 8 and a size of 264, the end would be 268, so the index stays 0.
        if (buffer && buffer->allocation.mapped &&
            root.offset + indexed.offset + sizeof(uint32_t) <= buffer->desc.size) {
            std::memcpy(&index, static_cast<const uint8_t*>(buffer->allocation.mapped) + root.offset + indexed.offset,
                        sizeof(index));
        }
        break;
    }
    case RenderDescriptorIndexSource::FIXED: index = indexed.fixedIndex; break;
    }
    return index & indexed.indexMask;
}

// Fills one write record per binding when the layout changes. The records point into bufferInfos
// and imageInfos, so resolveBinding can later change just those entries and the records stay
// valid. This holds only while the list stays at the same address.
void VulkanCommandList::prepareWrites() {
    for (uint32_t i = 0; i < layout->pushBindings.size(); ++i) {
        const VulkanPushBinding& binding = layout->pushBindings[i];
        VkWriteDescriptorSet& write = writes[i];
        // dstSet stays null, as push descriptors ignore it.
        write = VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        write.dstBinding = binding.binding;
        write.descriptorCount = 1;
        write.descriptorType = binding.type;
        if (binding.fromRootDescriptor) {
            write.pBufferInfo = &bufferInfos[i];
        } else {
            write.pImageInfo = &imageInfos[i];
        }
    }
}

// Works out what binding i should hold now, stores it in bufferInfos or imageInfos, and returns
// whether it has to be pushed. Anything missing or unusable is replaced by one of the device's
// blank resources, so the binding always gets a descriptor.
bool VulkanCommandList::resolveBinding(uint32_t i) {
    const VulkanPushBinding& binding = layout->pushBindings[i];
    // The stored entry may be left over from an earlier recording or layout. It is a valid
    // comparison only if this binding was pushed under the current one.
    const bool pushed = pushedBindings & (1u << i);
    if (binding.fromRootDescriptor) {
        const RenderBufferReference& root = rootDescriptors[binding.rootDescriptorIndex];
        auto* buffer = Buffer(root.ref);
        VkDescriptorBufferInfo info {device->blankBuffer->vk, 0, VK_WHOLE_SIZE};
        // An offset at or past the end would leave no bytes to bind, so the blank buffer stays in
        // place. A 100-byte buffer at offset 40 gets a range of 60.
        if (buffer && root.offset < buffer->desc.size) {
            uint64_t range = buffer->desc.size - root.offset;
            if (binding.type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER) {
                // Vulkan rejects a uniform buffer range above this device limit, even when the
                // buffer itself is larger.
                range = std::min<uint64_t>(range, device->properties.limits.maxUniformBufferRange);
            }
            info = {buffer->vk, root.offset, range};
        }
        VkDescriptorBufferInfo& current = bufferInfos[i];
        if (pushed && current.buffer == info.buffer && current.offset == info.offset && current.range == info.range) {
            return false;
        }
        current = info;
        return true;
    }
    const RenderIndexedDescriptor& indexed = binding.indexed;
    const VulkanDescriptorSet* set = sets[indexed.set];
    VkDescriptorImageInfo info {};
    uint32_t samplingKey = 0;
    if (binding.type == VK_DESCRIPTOR_TYPE_SAMPLER) {
        VkSampler sampler = set ? set->getSampler(resolveIndex(indexed), &samplingKey) : VK_NULL_HANDLE;
        if (sampler == VK_NULL_HANDLE) {
            sampler = device->blankSampler->vk;
            // The blank sampler brings its own key, so the pipeline is chosen for the sampler that
            // is really bound.
            samplingKey = device->blankSampler->samplingKey;
        }
        info.sampler = sampler;
    } else {
        VkImageView view = VK_NULL_HANDLE;
        VkImageLayout imageLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        RenderTextureViewDimension dimension = RenderTextureViewDimension::UNKNOWN;
        if (set) set->getTexture(resolveIndex(indexed), &view, &imageLayout, &dimension, &samplingKey);
        // The view must have the dimension the shader declares, as Vulkan does not allow, say, a
        // cube view where a 2D one is expected. A mismatch is treated like an empty entry.
        if (view != VK_NULL_HANDLE && dimension == indexed.viewDimension && imageLayout != VK_IMAGE_LAYOUT_UNDEFINED) {
            info.imageView = view;
            info.imageLayout = imageLayout;
        } else {
            info.imageView = device->blankView(indexed.viewDimension);
            info.imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
            samplingKey = device->blankTextures[static_cast<uint32_t>(indexed.viewDimension)]->defaultViewSamplingKey;
        }
    }
    VkDescriptorImageInfo& current = imageInfos[i];
    if (pushed && current.sampler == info.sampler && current.imageView == info.imageView &&
        current.imageLayout == info.imageLayout) {
        return false;
    }
    current = info;
    // Tracked apart from the descriptor itself: a new view with the same key needs a push but no
    // new choice of pipeline. bindPipelineForDraw consumes these bits.
    if (samplingKeys[i] != samplingKey) {
        samplingKeys[i] = samplingKey;
        changedSamplingKeys |= 1u << i;
    }
    return true;
}

// Pushes the bindings whose contents differ from what the command buffer already holds. It first
// widens the dirty set for destroyed objects and modified descriptor sets, then resolves just the
// dirty bindings and pushes those that really changed.
void VulkanCommandList::flushDescriptors() {
    if (!layout || !layout->allBindings) return;
    // A destroyed view or sampler may come back under the same handle: then
    // everything is pushed again rather than trusted.
    const uint64_t epoch = device->destroyEpoch.load(std::memory_order_relaxed);
    if (epoch != seenEpoch) {
        seenEpoch = epoch;
        dirtyBindings = layout->allBindings;
        // With no binding counted as pushed, resolveBinding skips its comparison of handles and
        // reports each one as changed.
        pushedBindings = 0;
    }
    // Visits the set bits from lowest to highest, clearing one each time: 0b1010 gives set 1, then
    // 0b1000 gives set 3.
    for (uint32_t used = layout->usedSetMask; used; used &= used - 1) {
        const auto set = static_cast<uint32_t>(std::countr_zero(used));
        if (!sets[set]) continue;
        const uint64_t version = sets[set]->version.load(std::memory_order_acquire);
        if (version == setVersions[set]) continue;
        // Stored before the bindings are resolved, so if the version moves on after this load, the
        // next draw sees a difference and resolves them again.
        setVersions[set] = version;
        dirtyBindings |= layout->setBindings[set];
    }
    uint32_t dirty = dirtyBindings & layout->allBindings;
    if (!dirty) return;
    // Cleared before resolving because the loop below handles each of these bits; later setters
    // start marking from an empty mask.
    dirtyBindings = 0;
    uint32_t changed = 0;
    for (; dirty; dirty &= dirty - 1) {
        const auto i = static_cast<uint32_t>(std::countr_zero(dirty));
        if (resolveBinding(i)) changed |= 1u << i;
    }
    if (!changed) return;
    pushedBindings |= changed;
    // Push descriptors keep what earlier pushes gave the other bindings, so
    // only the changed ones are written, from the records made for the layout.
    if (changed == layout->allBindings) {
        // The records are already in pushBindings order, so the whole array can be passed without
        // copying.
        device->cmdPushDescriptorSet(vk, VK_PIPELINE_BIND_POINT_GRAPHICS, layout->vk, 0,
                                     static_cast<uint32_t>(layout->pushBindings.size()), writes);
        return;
    }
    VkWriteDescriptorSet batch[kMaxPushBindings];
    uint32_t count = 0;
    // Packs the chosen records together: for 0b101, writes[0] and writes[2] become batch[0] and
    // batch[1]. The copies still point at the list's own buffer and image records.
    for (; changed; changed &= changed - 1) batch[count++] = writes[std::countr_zero(changed)];
    device->cmdPushDescriptorSet(vk, VK_PIPELINE_BIND_POINT_GRAPHICS, layout->vk, 0, count, batch);
}

// Binds the pipeline the coming draw needs, unless it is bound already. Pipelines that depend on
// sampling state are picked by a signature of the sampling keys, so flushDescriptors must have run
// first to bring those keys up to date.
void VulkanCommandList::bindPipelineForDraw() {
    if (!pipeline) return;
    VkPipeline wanted = pipeline->vk;
    if (pipeline->perSamplingState() && layout) {
        const uint32_t sampled = pipeline->sampledBindings();
        // The signature is worked out again only when the pipeline or a
        // sampling key of the bindings changed.
        bool keysChanged = false;
        for (uint32_t bits = changedSamplingKeys; bits; bits &= bits - 1) {
            const auto i = static_cast<uint32_t>(std::countr_zero(bits));
            // The bits can outlive the layout they were set under, hence the range check. Keys of
            // bindings the pipeline does not sample are ignored.
            if (i < layout->pushBindings.size() && (sampled & (1u << layout->pushBindings[i].binding))) {
                keysChanged = true;
            }
        }
        changedSamplingKeys = 0;
        // Same pipeline and same relevant keys, so the variant bound for the last draw still fits.
        if (!pipelineChanged && !keysChanged && boundPipeline != VK_NULL_HANDLE) return;
        uint64_t signature = 14695981039346656037ull; // FNV-1a over the read bindings' keys
        for (uint32_t i = 0; i < layout->pushBindings.size(); ++i) {
            const VulkanPushBinding& binding = layout->pushBindings[i];
            if (binding.fromRootDescriptor || !(sampled & (1u << binding.binding))) continue;
            // The binding number is mixed in with its key, so the same key on another binding
            // gives a different signature. Each step takes a whole 32-bit word rather than a
            // single byte.
            for (uint32_t word : {binding.binding, samplingKeys[i]}) {
                signature = (signature ^ word) * 1099511628211ull;
            }
        }
        wanted = pipeline->forSamplingState(signature, layout->vk);
    }
    // Cleared even if the bind below is skipped, because the choice has now been made for this
    // pipeline and layout.
    pipelineChanged = false;
    if (wanted == boundPipeline) return;
    vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_GRAPHICS, wanted);
    boundPipeline = wanted;
}

// The three preparing calls must stay in this order: resolving descriptors updates the sampling
// keys that picking the pipeline reads. Each of them does little when nothing changed since the
// last draw.
void VulkanCommandList::drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount,
                                      uint32_t startVertexLocation, uint32_t startInstanceLocation) {
    beginRendering();
    flushDescriptors();
    bindPipelineForDraw();
    vkCmdDraw(vk, vertexCountPerInstance, instanceCount, startVertexLocation, startInstanceLocation);
}

// Prepared exactly like drawInstanced; the indices come from the buffer last given to
// setIndexBuffer.
void VulkanCommandList::drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                             uint32_t startIndexLocation, int32_t baseVertexLocation,
                                             uint32_t startInstanceLocation) {
    beginRendering();
    flushDescriptors();
    bindPipelineForDraw();
    vkCmdDrawIndexed(vk, indexCountPerInstance, instanceCount, startIndexLocation, baseVertexLocation,
                     startInstanceLocation);
}

void VulkanCommandList::setPipeline(const RenderPipeline* newPipeline) {
    // Bound at the next draw, which knows the sampling state.
    pipeline = static_cast<const VulkanPipeline*>(newPipeline);
    pipelineChanged = true;
}

// Bound sets and root descriptors survive the change, so marking every binding of the new layout
// dirty is enough to resolve them again at the next draw. A null layout clears the dirty mask and
// stops descriptor pushes until another is set.
void VulkanCommandList::setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    auto* newLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
    // Setting the same layout again keeps the pushed descriptors valid and avoids pushing them all
    // anew.
    if (newLayout == layout) return;
    layout = newLayout;
    // A different layout invalidates what was pushed for the old one (and
    // the sampling state the bound pipeline was picked for).
    pushedBindings = 0;
    pipelineChanged = true;
    dirtyBindings = layout ? layout->allBindings : 0;
    if (layout) prepareWrites();
}

// Records the push at once, unlike descriptors, and is ignored when no layout is set or the range
// does not exist. The offset is relative to the range.
void VulkanCommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset,
                                                 uint32_t size) {
    if (!layout || rangeIndex >= layout->pushConstantRanges.size()) return;
    const VkPushConstantRange& range = layout->pushConstantRanges[rangeIndex];
    // A size of 0 means the rest of the range: offset 16 in a 64-byte range gives 48. Taking the
    // smaller value keeps the subtraction from wrapping when the offset is past the end, and the
    // next check then rejects it.
    if (size == 0) size = range.size - std::min(offset, range.size);
    if (offset + size > range.size) return;
    // From here on the position counts from the start of the whole block: offset 16 in a range
    // that starts at 128 becomes 144.
    uint32_t start = range.offset + offset;
    vkCmdPushConstants(vk, layout->vk, range.stageFlags, start, size, data);
    // Draws read only the words that hold descriptor indices: only a push
    // that writes one needs keeping, and it dirties only its bindings.
    if (const uint32_t reading = layout->bindingsReadingPushBytes(start, size)) {
        std::memcpy(pushConstants + start, data, size);
        dirtyBindings |= reading;
    }
}

// Keeps only the pointer, so the set must stay alive until the draws that use it are recorded. A
// null set makes its bindings fall back to blank resources.
void VulkanCommandList::setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    if (setIndex >= kMaxDescriptorSets) return;
    sets[setIndex] = static_cast<VulkanDescriptorSet*>(descriptorSet);
    setVersions[setIndex] = 0;
    if (layout) dirtyBindings |= layout->setBindings[setIndex];
}

// Takes effect at the next draw. An empty reference is allowed, and bindings that read it directly
// get the blank buffer.
void VulkanCommandList::setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) {
    if (rootDescriptorIndex >= kMaxRootDescriptors) return;
    rootDescriptors[rootDescriptorIndex] = bufferReference;
    if (layout) dirtyBindings |= layout->rootBindings[rootDescriptorIndex];
}

// Recorded at once; views beyond the 32nd are dropped.
void VulkanCommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                         const RenderInputSlot*) {
    // Strides are part of the pipeline on this back end.
    VkBuffer buffers[32];
    VkDeviceSize offsets[32];
    viewCount = std::min(viewCount, 32u);
    for (uint32_t i = 0; i < viewCount; ++i) {
        auto* buffer = Buffer(views[i].buffer.ref);
        // Vulkan accepts a null vertex buffer only with an extra device feature, so an empty slot
        // gets the blank buffer, read from offset 0.
        buffers[i] = buffer ? buffer->vk : device->blankBuffer->vk;
        offsets[i] = buffer ? views[i].buffer.offset : 0;
    }
    if (viewCount) vkCmdBindVertexBuffers(vk, startSlot, viewCount, buffers, offsets);
}

void VulkanCommandList::setIndexBuffer(const RenderIndexBufferView* view) {
    if (!view || !view->buffer.ref) return; // Vulkan keeps the last binding; draws without indices ignore it
    // Any format other than R32_UINT is read as 16-bit indices.
    VkIndexType indexType = view->format == RenderFormat::R32_UINT ? VK_INDEX_TYPE_UINT32 : VK_INDEX_TYPE_UINT16;
    vkCmdBindIndexBuffer(vk, Buffer(view->buffer.ref)->vk, view->buffer.offset, indexType);
}

// Replaces viewports from index 0 on, at most 16 of them. A count of 0 records nothing, as Vulkan
// requires at least one.
void VulkanCommandList::setViewports(const RenderViewport* viewports, uint32_t count) {
    VkViewport list[16];
    count = std::min(count, 16u);
    for (uint32_t i = 0; i < count; ++i) {
        list[i] = {viewports[i].x,      viewports[i].y,        viewports[i].width,
                   viewports[i].height, viewports[i].minDepth, viewports[i].maxDepth};
    }
    if (count) vkCmdSetViewport(vk, 0, count, list);
}

// Turns edges into an offset and a size, which Vulkan wants non-negative. A rectangle from -10 to
// 50 becomes offset 0 and width 50.
void VulkanCommandList::setScissors(const RenderRect* scissorRects, uint32_t count) {
    VkRect2D list[16];
    count = std::min(count, 16u);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t left = std::max(scissorRects[i].left, 0);
        int32_t top = std::max(scissorRects[i].top, 0);
        // Never left of the left edge, so an inverted rectangle ends up empty: left 80 and right
        // 20 give width 0 instead of a huge unsigned value.
        int32_t right = std::max(scissorRects[i].right, left);
        int32_t bottom = std::max(scissorRects[i].bottom, top);
        list[i] = {{left, top}, {static_cast<uint32_t>(right - left), static_cast<uint32_t>(bottom - top)}};
    }
    if (count) vkCmdSetScissor(vk, 0, count, list);
}

// Ends rendering on the old target but does not open the new one, so barriers can still be
// recorded before the first draw. Setting the current target again while rendering is open changes
// nothing and avoids a needless split.
void VulkanCommandList::setFramebuffer(const RenderFramebuffer* newFramebuffer) {
    auto* target = static_cast<const VulkanFramebuffer*>(newFramebuffer);
    if (target == framebuffer && renderingActive) return;
    endRendering();
    framebuffer = target;
}

void VulkanCommandList::setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) {
    // Without the device feature, Vulkan allows only a clamp of 0.
    if (!device->enabledFeatures.depthBiasClamp) depthBiasClamp = 0.0f;
    vkCmdSetDepthBias(vk, depthBias, depthBiasClamp, slopeScaledDepthBias);
}

// Clears inside the open rendering, as vkCmdClearAttachments requires, and only on the first
// layer. No rectangles means the whole framebuffer, but a list whose rectangles all turn out empty
// clears nothing.
void VulkanCommandList::clearAttachments(const VkClearAttachment& attachment, const RenderRect* rects, uint32_t count) {
    if (!framebuffer) return;
    beginRendering();
    std::vector<VkClearRect> clearRects;
    if (count == 0) {
        clearRects.push_back({{{0, 0}, {framebuffer->width, framebuffer->height}}, 0, 1});
    }
    for (uint32_t i = 0; i < count; ++i) {
        int32_t left = std::clamp<int32_t>(rects[i].left, 0, static_cast<int32_t>(framebuffer->width));
        int32_t top = std::clamp<int32_t>(rects[i].top, 0, static_cast<int32_t>(framebuffer->height));
        // The lower bound is the left edge already clamped to the width, so the bounds are never
        // reversed. In a framebuffer 100 wide, 120 to 200 becomes 100 to 100 and is skipped below,
        // as Vulkan forbids empty clear rectangles.
        int32_t right = std::clamp<int32_t>(rects[i].right, left, static_cast<int32_t>(framebuffer->width));
        int32_t bottom = std::clamp<int32_t>(rects[i].bottom, top, static_cast<int32_t>(framebuffer->height));
        if (right == left || bottom == top) continue;
        clearRects.push_back(
            {{{left, top}, {static_cast<uint32_t>(right - left), static_cast<uint32_t>(bottom - top)}}, 0, 1});
    }
    if (!clearRects.empty()) {
        vkCmdClearAttachments(vk, 1, &attachment, static_cast<uint32_t>(clearRects.size()), clearRects.data());
    }
}

// The index is the position in the framebuffer's colour views; one past the end is ignored.
void VulkanCommandList::clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect* clearRects,
                                   uint32_t clearRectsCount) {
    if (!framebuffer || attachmentIndex >= framebuffer->colorViews.size()) return;
    VkClearAttachment attachment {};
    attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    attachment.colorAttachment = attachmentIndex;
    attachment.clearValue.color = {{color.r, color.g, color.b, color.a}};
    clearAttachments(attachment, clearRects, clearRectsCount);
}

void VulkanCommandList::clearDepthStencil(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                                          const RenderRect* clearRects, uint32_t clearRectsCount) {
    if (!framebuffer || !framebuffer->depthTexture) return;
    VkClearAttachment attachment {};
    if (clearDepth) attachment.aspectMask |= VK_IMAGE_ASPECT_DEPTH_BIT;
    // Asking for stencil on a format that has none is dropped rather than passed on. If no aspect
    // remains, nothing is recorded and no rendering is opened.
    if (clearStencil && RenderFormatHasStencil(framebuffer->depthTexture->desc.format)) {
        attachment.aspectMask |= VK_IMAGE_ASPECT_STENCIL_BIT;
    }
    if (!attachment.aspectMask) return;
    attachment.clearValue.depthStencil = {depthValue, stencilValue};
    clearAttachments(attachment, clearRects, clearRectsCount);
}

void VulkanCommandList::copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer,
                                         uint64_t size) {
    // Checked before endRendering, so a copy with nothing to do does not split the rendering.
    // Vulkan does not allow a region of size 0.
    if (!dstBuffer.ref || !srcBuffer.ref || size == 0) return;
    endRendering();
    VkBufferCopy region {srcBuffer.offset, dstBuffer.offset, size};
    vkCmdCopyBuffer(vk, Buffer(srcBuffer.ref)->vk, Buffer(dstBuffer.ref)->vk, 1, &region);
}

// Picks the Vulkan copy from the kinds of the two locations: buffer to image, image to buffer or
// image to image. Two buffer footprints match no branch and copy nothing. No barrier is recorded
// here, so barriers must already have moved each texture to a layout that allows the copy.
void VulkanCommandList::copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                          const RenderTextureCopyLocation& srcLocation, uint32_t dstX, uint32_t dstY,
                                          uint32_t dstZ, const RenderBox* srcBox) {
    using Type = RenderTextureCopyLocation::Type;
    endRendering();
    // Describes the copy between a buffer footprint and one mip level, whichever side is the
    // source. The footprint gives the memory layout and the size; imageOffset is where the copy
    // touches the image.
    auto bufferImageCopy = [&](const RenderTextureCopyLocation& footprintLocation, const VulkanTexture* texture,
                               uint32_t mipLevel, uint32_t arrayIndex, VkOffset3D imageOffset) {
        const RenderTextureFootprint& fp = footprintLocation.footprint;
        bool block = RenderFormatIsBlockCompressed(texture->desc.format);
        VkBufferImageCopy region {};
        region.bufferOffset = fp.offset;
        region.bufferRowLength = fp.rowWidth;
        // Block formats store whole rows of 4x4 blocks, so the height is rounded up to a multiple
        // of 4: 5 becomes 8.
        region.bufferImageHeight = block ? (fp.height + 3) / 4 * 4 : fp.height;
        region.imageSubresource = Layers(texture, mipLevel, arrayIndex);
        region.imageOffset = imageOffset;
        region.imageExtent = {fp.width, fp.height, std::max(fp.depth, 1u)};
        // srcBox always refers to the source. Comparing addresses tells whether this footprint is
        // the source; when it is the destination, the box belongs to the image and is handled by
        // the caller below.
        if (srcBox && footprintLocation.type == Type::PLACED_FOOTPRINT && &footprintLocation == &srcLocation) {
            // A box inside the source footprint: move the buffer offset to it.
            uint32_t elementSize = RenderFormatElementSize(fp.format);
            uint32_t blockSize = block ? 4 : 1;
            // Pitches count elements, which are blocks in block formats. With a row width of 256
            // and 16-byte blocks, a row takes 256 / 4 * 16 = 1024 bytes, so a box at left 4, top 8
            // starts 2 * 1024 + 16 = 2064 bytes in.
            uint64_t rowPitch = static_cast<uint64_t>(fp.rowWidth) / blockSize * elementSize;
            uint64_t slicePitch = rowPitch * (region.bufferImageHeight / blockSize);
            region.bufferOffset += static_cast<uint64_t>(srcBox->front) * slicePitch +
                                   static_cast<uint64_t>(srcBox->top) / blockSize * rowPitch +
                                   static_cast<uint64_t>(srcBox->left) / blockSize * elementSize;
            region.imageExtent = {static_cast<uint32_t>(srcBox->right - srcBox->left),
                                  static_cast<uint32_t>(srcBox->bottom - srcBox->top),
                                  static_cast<uint32_t>(srcBox->back - srcBox->front)};
        }
        // Never past the mip level (a 1x1 level of a block format is copied as its block).
        region.imageExtent.width =
            std::min(region.imageExtent.width, MipExtent(texture->desc.width, mipLevel) - imageOffset.x);
        region.imageExtent.height =
            std::min(region.imageExtent.height, MipExtent(texture->desc.height, mipLevel) - imageOffset.y);
        region.imageExtent.depth =
            std::min(region.imageExtent.depth, MipExtent(texture->desc.depth, mipLevel) - imageOffset.z);
        return region;
    };

    if (dstLocation.type == Type::SUBRESOURCE && srcLocation.type == Type::PLACED_FOOTPRINT) {
        const VulkanTexture* texture = Texture(dstLocation.texture);
        VkOffset3D offset {static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), static_cast<int32_t>(dstZ)};
        VkBufferImageCopy region =
            bufferImageCopy(srcLocation, texture, dstLocation.mipLevel, dstLocation.arrayIndex, offset);
        vkCmdCopyBufferToImage(vk, Buffer(srcLocation.buffer)->vk, texture->vk,
                               ToVk(texture->layout, texture->desc.format), 1, &region);
    } else if (dstLocation.type == Type::PLACED_FOOTPRINT && srcLocation.type == Type::SUBRESOURCE) {
        const VulkanTexture* texture = Texture(srcLocation.texture);
        // Here the box lies in the image, so its corner becomes the image offset, and the data
        // lands at the start of the destination footprint.
        VkOffset3D offset {srcBox ? srcBox->left : 0, srcBox ? srcBox->top : 0, srcBox ? srcBox->front : 0};
        VkBufferImageCopy region =
            bufferImageCopy(dstLocation, texture, srcLocation.mipLevel, srcLocation.arrayIndex, offset);
        if (srcBox) {
            // Replaces the footprint's size with the box's own, so the box must lie within the mip
            // level.
            region.imageExtent = {static_cast<uint32_t>(srcBox->right - srcBox->left),
                                  static_cast<uint32_t>(srcBox->bottom - srcBox->top),
                                  static_cast<uint32_t>(srcBox->back - srcBox->front)};
        }
        vkCmdCopyImageToBuffer(vk, texture->vk, ToVk(texture->layout, texture->desc.format),
                               Buffer(dstLocation.buffer)->vk, 1, &region);
    } else if (dstLocation.type == Type::SUBRESOURCE && srcLocation.type == Type::SUBRESOURCE) {
        const VulkanTexture* dst = Texture(dstLocation.texture);
        const VulkanTexture* src = Texture(srcLocation.texture);
        VkImageCopy region {};
        region.srcSubresource = Layers(src, srcLocation.mipLevel, srcLocation.arrayIndex);
        region.dstSubresource = Layers(dst, dstLocation.mipLevel, dstLocation.arrayIndex);
        region.dstOffset = {static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), static_cast<int32_t>(dstZ)};
        if (srcBox) {
            region.srcOffset = {srcBox->left, srcBox->top, srcBox->front};
            region.extent = {static_cast<uint32_t>(srcBox->right - srcBox->left),
                             static_cast<uint32_t>(srcBox->bottom - srcBox->top),
                             static_cast<uint32_t>(srcBox->back - srcBox->front)};
        } else {
            // Without a box the whole source level is copied, and the destination level must have
            // room for it at the given offset.
            region.extent = {MipExtent(src->desc.width, srcLocation.mipLevel),
                             MipExtent(src->desc.height, srcLocation.mipLevel),
                             MipExtent(src->desc.depth, srcLocation.mipLevel)};
        }
        vkCmdCopyImage(vk, src->vk, ToVk(src->layout, src->desc.format), dst->vk, ToVk(dst->layout, dst->desc.format),
                       1, &region);
    }
}

void VulkanCommandList::copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) {
    if (!dstBuffer || !srcBuffer) return;
    endRendering();
    // The smaller of the two sizes, so neither buffer is overrun: 256 bytes into a 100-byte buffer
    // copies 100.
    VkBufferCopy region {0, 0, std::min(dstBuffer->getDesc().size, srcBuffer->getDesc().size)};
    vkCmdCopyBuffer(vk, Buffer(srcBuffer)->vk, Buffer(dstBuffer)->vk, 1, &region);
}

// Lets the driver drop the contents without changing the tracked layout, so later barriers and
// copies carry on as before. A texture still in the UNKNOWN layout is skipped, as it has no layout
// to return to.
void VulkanCommandList::discardTexture(const RenderTexture* texture) {
    VulkanTexture* target = Texture(texture);
    if (!target || target->layout == RenderTextureLayout::UNKNOWN) return;
    endRendering();
    // Moving from the undefined layout tells the driver the old contents may go.
    VkImageMemoryBarrier barrier = WholeImageBarrier(
        target->vk, AspectOf(target->desc.format), VK_IMAGE_LAYOUT_UNDEFINED, ToVk(target->layout, target->desc.format),
        0, VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT);
    vkCmdPipelineBarrier(vk, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
}

// Ends rendering first, because Vulkan allows query resets only outside it. A query must be reset
// before a timestamp is written to it again.
void VulkanCommandList::resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex,
                                       uint32_t queryCount) {
    endRendering();
    vkCmdResetQueryPool(vk, static_cast<const VulkanQueryPool*>(queryPool)->vk, queryFirstIndex, queryCount);
}

// Allowed inside rendering, so it leaves it open. The bottom-of-pipe stage makes the time count
// from when all earlier commands have finished.
void VulkanCommandList::writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) {
    vkCmdWriteTimestamp(vk, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, static_cast<const VulkanQueryPool*>(queryPool)->vk,
                        queryIndex);
}

} // namespace plume
