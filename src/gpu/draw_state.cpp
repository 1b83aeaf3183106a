/*
 * Turns the render thread's recorded state into host commands right before a draw. FlushDrawState
 * walks the dirty flags in a fixed order: target layouts and framebuffer, viewport and scissor,
 * pipeline, depth bias, constants, then vertex and index buffers. Layout changes are collected in
 * a map and recorded as one batch, which has to happen before the commands that rely on them.
 * BuildQuadListIndices replaces the index binding and marks it dirty, so it belongs before the
 * flush. The flags are cleared together only at the end, so a flush that gives up leaves the
 * remaining work for the next draw.
 */
#include "gpu/draw_state.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

#include "base/log.h"
#include "gpu/device_pipelines.h"
#include "gpu/guest_resource.h"
#include "gpu/host_device.h"
#include "gpu/host_device_capabilities.h"
#include "gpu/profiler_timer.h"
#include "gpu/render_targets.h"
#include "gpu/render_thread.h"
#include "gpu/render_thread_state.h"
#include "gpu/vertex_declaration_record.h"
#include "os/os.h"

using namespace plume;

namespace {

// Direct3D up to version 9 puts pixel centres at whole coordinates, the host at halves; shifting
// the viewport by half a pixel makes up for the difference.
constexpr float kHalfPixel = 0.5f;
// The pipeline's depth bias while D3DRS_ZBIAS is set on a device whose
// back end bakes bias into the pipeline, and its slope.
constexpr int32_t kBakedDepthBias = 33554;
constexpr float kBakedDepthBiasSlope = 1.0f;
// Constant blocks are placed at multiples of 256 bytes.
constexpr uint32_t kConstantBlockAlignment = 256;
// Where the shared layout's 104 push-constant bytes start.
constexpr uint32_t kSharedPushOffset = 24;
// 26 words: two single indices and six registers of four words. 24 + 104 ends exactly at the
// layout's 128 push-constant bytes.
constexpr uint32_t kSharedPushBytes = 104;
// Barrier stages of the layout flush: graphics and copy.
constexpr RenderBarrierStages kLayoutFlushStages = RenderBarrierStage::GRAPHICS | RenderBarrierStage::COPY;
constexpr uint32_t kIndicesPerQuad = 6;
constexpr uint32_t kVerticesPerQuad = 4;

// What the graphics translation installed (SetDrawPipelineSource).
DrawPipelineSource gPipelineSource;

// Either pointer may be null, so callers test before calling.
DrawPipelineSource CurrentPipelineSource() {
    return {std::atomic_ref(gPipelineSource.fixedFunctionPixelKey).load(),
            std::atomic_ref(gPipelineSource.pipelineOf).load()};
}

// The record that owns the texture a surface shows (its parent for a texture
// level), whose layout field is the texture's. A level surface whose parent
// now holds another texture or serial loses its texture (null result); the
// release of a parent clears its surfaces' parent and texture at once, and
// surfaces without a parent (the back buffer) track their own layout.
GuestImage* LayoutOwner(GuestImage* record) {
    // The kind is tested first because only surface records may be cast; the cast relies on the
    // image lying at the start of GuestSurface.
    const GuestResourceKind kind = record->resource.kind;
    if (kind != GuestResourceKind::ColorSurface && kind != GuestResourceKind::DepthSurface) return record;
    auto* surface = reinterpret_cast<GuestSurface*>(record);
    GuestTexture* parent = surface->parentTexture;
    if (record->ownedTexture || !parent) return record;
    // The serial is compared as well because a new texture can be created at the address of a
    // released one.
    if (parent->image.texture != record->texture || parent->image.serial != record->serial) {
        record->texture = nullptr;
        return nullptr;
    }
    return &parent->image;
}

// The rendered extent of the colour target's parent texture.
void TrackRenderedExtent(GuestSurface* target, const Viewport& viewport) {
    // Keeps the furthest right and bottom edge, in game pixels, that viewports have reached. A
    // parent that now holds another texture is left alone.
    GuestTexture* parent = target->parentTexture;
    if (!parent || parent->image.texture != target->image.texture) return;
    const float w = static_cast<float>(target->image.guestWidth), h = static_cast<float>(target->image.guestHeight);
    // Clamped while still a float, since converting a negative float to unsigned is undefined. On
    // a 640-wide target, x 600 with width 100 reaches 700 and is stored as 640.
    const auto right = static_cast<uint32_t>(std::clamp(viewport.x + viewport.width, 0.0f, w));
    const auto bottom = static_cast<uint32_t>(std::clamp(viewport.y + viewport.height, 0.0f, h));
    // The first draw after a reset replaces the extent, later ones only grow it: 400 followed by
    // 300 stays 400, but with a reset pending it becomes 300.
    if (parent->extentResetPending) {
        parent->renderedRight = right;
        parent->renderedBottom = bottom;
        parent->extentResetPending = 0;
    } else {
        parent->renderedRight = std::max(parent->renderedRight, right);
        parent->renderedBottom = std::max(parent->renderedBottom, bottom);
    }
}

// Worked out together because shader draws carry the game's viewport rectangle in the scissor.
struct ViewportAndScissor {
    RenderViewport viewport;
    RenderRect scissor;
};

// The viewport and scissor of a target of host size W x H and game size w x h.
ViewportAndScissor ComputeViewport(const RenderThreadState& state, const GuestImage& target, bool mainTarget) {
    const float W = static_cast<float>(target.width), H = static_cast<float>(target.height);
    // A target without a game size counts as unscaled, which also keeps the divisions below away
    // from zero.
    const float w = target.guestWidth ? static_cast<float>(target.guestWidth) : W;
    const float h = target.guestHeight ? static_cast<float>(target.guestHeight) : H;
    const float sx = W / w, sy = H / h;
    // The main target moves by half a host pixel, others by half a game pixel. At 1280 host over
    // 640 game pixels sx is 2, so the offsets are 0.5 and 1.0.
    const float xOffset = mainTarget ? kHalfPixel : sx * kHalfPixel;
    const float yOffset = mainTarget ? kHalfPixel : sy * kHalfPixel;
    const Viewport& v = state.viewport;
    ViewportAndScissor out;
    // Fixed-function draws get the game's viewport, scaled and cut at the target's far edge, with
    // the scissor left open. With w 640, x 600 and width 100, 40 game pixels remain, or 80 host
    // pixels at sx 2.
    if (state.drawFixedFunction) {
        out.viewport = {
            sx * v.x + xOffset, sy * v.y + yOffset, sx * std::min(w - v.x, v.width), sy * std::min(h - v.y, v.height),
            v.minDepth,         v.maxDepth};
        out.scissor = {0, 0, static_cast<int32_t>(target.width), static_cast<int32_t>(target.height)};
    } else {
        // Shader draws get a viewport over the whole target and the full depth range; the game's
        // rectangle only limits them through the scissor.
        out.viewport = {xOffset, yOffset, W, H, 0.0f, 1.0f};
        const auto left = static_cast<int32_t>(sx * v.x), top = static_cast<int32_t>(sy * v.y);
        out.scissor = {left, top, left + static_cast<int32_t>(sx * v.width), top + static_cast<int32_t>(sy * v.height)};
    }
    // The API takes depths within 0..1 (the game's are), minimum first, and
    // a scissor that starts inside the target.
    RenderViewport& vp = out.viewport;
    vp.minDepth = std::clamp(vp.minDepth, 0.0f, 1.0f);
    vp.maxDepth = std::clamp(vp.maxDepth, 0.0f, 1.0f);
    if (vp.minDepth > vp.maxDepth) std::swap(vp.minDepth, vp.maxDepth);
    RenderRect& r = out.scissor;
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    // Uses the left edge already raised to 0, so a rectangle wholly off the target becomes empty
    // instead of inverted: -20..-5 ends as 0..0.
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return out;
}

// The bias a back end that bakes it into pipelines gets.
void BakeDepthBias(RenderThreadState& state) {
    // Only whether a bias is set reaches the pipeline, not its size, so changing from one nonzero
    // bias to another needs no new pipeline. Must run before the flush tests the pipeline flag.
    const bool set = state.dynamicDepthBias != 0;
    const int32_t bias = set ? kBakedDepthBias : 0;
    const uint32_t slope = std::bit_cast<uint32_t>(set ? kBakedDepthBiasSlope : 0.0f);
    if (state.pipelineState.depthBias == bias && state.pipelineState.slopeScaledDepthBiasBits == slope) return;
    state.pipelineState.depthBias = bias;
    state.pipelineState.slopeScaledDepthBiasBits = slope;
    state.dirty.pipeline = true;
}

// A constant block copied into the slot's upload pool and bound.
void BindConstantBlock(const void* data, uint32_t bytes, uint32_t rootIndex) {
    // Each bind takes a fresh block, so draws already recorded keep the values they were given
    // when `data` changes later.
    UploadAllocation block = CurrentUploadPool().Allocate(bytes, kConstantBlockAlignment);
    if (!block) return;
    std::memcpy(block.cpu, data, bytes);
    CurrentFrameList()->setGraphicsRootDescriptor(block.reference(), rootIndex);
}

// The 104 bytes the shared layout pushes at byte 24.
void PushSharedConstants(const SharedConstants& shared) {
    using namespace shared_register;
    uint32_t words[kSharedPushBytes / 4];
    // Only stage 0 has its 3D and cube indices pushed; the registers below go out whole, for all
    // four stages.
    words[0] = shared.Stage(kTexture3DIndex, 0);
    words[1] = shared.Stage(kTextureCubeIndex, 0);
    uint32_t* out = words + 2;
    // The order fixes the byte layout the shaders read: the 2D indices land at bytes 32-47, the
    // samplers at 48-63 and the last register at 112-127.
    for (uint32_t reg : {kTexture2DIndex, kSamplerIndex, kHalfTexelOffsets, kClampLimits, kFogRange, kFogAlphaTest}) {
        for (uint32_t c = 0; c < 4; ++c) *out++ = shared.Word(reg, c);
    }
    CurrentFrameList()->setGraphicsPushConstants(0, words, kSharedPushOffset, kSharedPushBytes);
}

void BindConstants(RenderThreadState& state) {
    if (state.dirty.vertexConstants) {
        // The two kinds of draw keep separate register banks, which is why the flush marks this
        // block dirty whenever the kind changes.
        const VertexBank bank = state.drawFixedFunction ? VertexBank::FixedFunction : VertexBank::Programmable;
        BindConstantBlock(state.vertexBanks[static_cast<uint32_t>(bank)].registers.data(), kVertexConstantBytes,
                          kVertexConstantsRoot);
    }
    if (state.dirty.pixelConstants) {
        BindConstantBlock(state.pixelConstants.data(), kPixelConstantBytes, kPixelConstantsRoot);
    }
    if (state.dirty.sharedConstants) {
        BindConstantBlock(state.shared.words.data(), kSharedConstantBytes, kSharedConstantsRoot);
        // Vulkan gets the pushed copy under the same flag as the block, so the two stay in step.
        if (HostDevice->vulkan) PushSharedConstants(state.shared);
    }
}

void BindVertexAndIndexBuffers(RenderThreadState& state) {
    RenderCommandList* list = CurrentFrameList();
    const DirtyFlags& dirty = state.dirty;
    // The dirty streams are tracked as one span, so clean ones inside it are bound again: lowest 1
    // and highest 3 bind streams 1, 2 and 3. The sentinel in lowestStream means none changed.
    if (dirty.lowestStream != kNoDirtyStreamLow && dirty.highestStream >= dirty.lowestStream) {
        const uint32_t first = dirty.lowestStream, count = dirty.highestStream - dirty.lowestStream + 1u;
        RenderVertexBufferView views[kVertexStreamCount];
        RenderInputSlot slots[kVertexStreamCount];
        for (uint32_t i = 0; i < count; ++i) {
            const StreamBinding& binding = state.streams[first + i];
            views[i] = {binding.buffer, binding.size};
            // The slot is copied from the shared table because the stride belongs to the current
            // binding. The local arrays start at 0 while the streams start at `first`.
            slots[i] = VertexStreamInputSlots[first + i];
            slots[i].stride = binding.stride;
        }
        list->setVertexBuffers(first, views, count, slots);
    }
    if (dirty.defaultAttributes) {
        // No buffer: the kit binds its zeroed buffer, read at stride 0.
        const RenderVertexBufferView view {};
        const RenderInputSlot slot {kDefaultAttributeInputSlot, 0, RenderInputSlotClassification::PER_VERTEX_DATA};
        list->setVertexBuffers(kDefaultAttributeInputSlot, &view, 1, &slot);
    }
    if (dirty.indexBuffer) {
        const IndexBinding& binding = state.indexBinding;
        // An empty binding unbinds the index buffer except on Vulkan, where nothing is recorded
        // and the earlier one stays bound.
        if (binding.buffer.ref) {
            const RenderIndexBufferView view {binding.buffer, binding.size, binding.format};
            list->setIndexBuffer(&view);
        } else if (!HostDevice->vulkan) {
            list->setIndexBuffer(nullptr);
        }
    }
}

void ClearDirtyFlags(DirtyFlags& dirty) {
    // The values are positional: ten flags, then the stream bounds at their empty sentinels. A new
    // member of DirtyFlags has to be matched here.
    dirty = {
        false, false, false, false, false, false, false, false, false, false, kNoDirtyStreamLow, kNoDirtyStreamHigh};
}

// The flush's targets: layouts, framebuffer, viewport and scissor.
// False when the draw has no target or no area.
bool FlushTargetsAndViewport(RenderThreadState& state, bool flagChanged) {
    // A target takes part only if the draw can use it: colour needs a write mask, depth needs the
    // depth or stencil test.
    GuestSurface* color = state.pipelineState.colorWriteMask ? state.colorTarget : nullptr;
    GuestSurface* depth =
        (state.pipelineState.depthEnable || state.pipelineState.stencilEnable) ? state.depthTarget : nullptr;
    if (!color && !depth) return false;
    if (color) TrackTextureLayout(&color->image, kLayoutColorTarget);
    if (depth) TrackTextureLayout(&depth->image, kLayoutDepthTarget);
    // The queued layout changes must be recorded before the framebuffer is bound and drawn to.
    FlushTextureBarriers();
    // Without force this does nothing unless dirty.framebuffer is set, so whatever changes the
    // targets, or the write mask and depth switches that choose them above, has to set that flag.
    BindFramebuffer(color, depth, false);

    // The viewport is worked out on the colour target, or on the depth target
    // of a draw without one.
    GuestSurface* reference = state.colorTarget ? state.colorTarget : state.depthTarget;
    // The colour target is tracked and used as reference even when its write mask is zero. One of
    // the two targets exists here, since the test above returned otherwise.
    if (state.colorTarget) TrackRenderedExtent(state.colorTarget, state.viewport);
    // The two kinds of draw derive different rectangles from the same game viewport, so a switch
    // invalidates both.
    if (flagChanged) state.dirty.viewport = state.dirty.scissor = true;
    const ViewportAndScissor vs = ComputeViewport(state, reference->image, reference == HostDevice->backBuffer);
    // Written as a negated comparison so that NaN counts as no area too.
    if (!(vs.viewport.width > 0.0f) || !(vs.viewport.height > 0.0f)) return false;
    RenderCommandList* list = CurrentFrameList();
    if (state.dirty.viewport) list->setViewports(vs.viewport);
    if (state.dirty.scissor) list->setScissors(vs.scissor);
    return true;
}

} // namespace

void SetDrawPipelineSource(const DrawPipelineSource& source) {
    // Atomic stores match the loads in CurrentPipelineSource, so the functions may be installed
    // while the render thread draws. Without pipelineOf, a draw that needs a new pipeline is
    // dropped.
    std::atomic_ref(gPipelineSource.fixedFunctionPixelKey).store(source.fixedFunctionPixelKey);
    std::atomic_ref(gPipelineSource.pipelineOf).store(source.pipelineOf);
}

// Returns false when the draw has to be skipped: no usable target or area, or no pipeline. Flags
// not yet cleared then stay set and are handled by the next draw.
bool FlushDrawState() {
    RenderThreadState& state = RenderState();
    GraphicsDevice& gpu = *HostDevice;
    const int64_t flushStart = os::MonotonicNs();
    const bool flagChanged = !state.anyDraw || state.drawFixedFunction != state.lastDrawFixedFunction;
    state.anyDraw = true;
    state.lastDrawFixedFunction = state.drawFixedFunction;
    if (flagChanged) state.dirty.vertexConstants = true;

    const DrawPipelineSource source = CurrentPipelineSource();
    // Until a source is installed the key stays marked dirty, so it is worked out once one
    // arrives. The pipeline is only looked up again when the key really differs.
    if (state.pipelineState.fixedFunctionPixel && state.fixedFunctionKeyDirty && source.fixedFunctionPixelKey) {
        state.fixedFunctionKeyDirty = false;
        const uint64_t key = source.fixedFunctionPixelKey(state.shared);
        if (key != state.pipelineState.fixedFunctionPixelHash) {
            state.pipelineState.fixedFunctionPixelHash = key;
            state.dirty.pipeline = true;
        }
    }
    if (!FlushTargetsAndViewport(state, flagChanged)) return false;

    const bool bakedBias = HostDeviceCapabilities.dynamicDepthBias && !gpu.vulkan;
    // May set the pipeline flag, so it has to come before the test below.
    if (bakedBias) BakeDepthBias(state);
    RenderCommandList* list = CurrentFrameList();
    if (state.dirty.pipeline) {
        const int64_t psoStart = os::MonotonicNs();
        const RenderPipeline* pipeline = source.pipelineOf ? source.pipelineOf(state) : nullptr;
        GetProfilerTimer(ProfilerRow::PsoWork).Add(MsSince(psoStart));
        // The pipeline flag is still set here, so the next draw asks again.
        if (!pipeline) return false;
        list->setPipeline(pipeline);
        if (bakedBias) {
            // After a pipeline change the flag is worked out anew against lastState: with both
            // biases 0 and no slope nothing is sent, while 100 against 33554 is.
            state.dirty.dynamicDepthBias =
                state.lastState.slopeScaledDepthBiasBits != 0 || state.dynamicDepthBias != state.lastState.depthBias;
        }
    }
    if (HostDeviceCapabilities.dynamicDepthBias && state.dirty.dynamicDepthBias) {
        list->setDepthBias(static_cast<float>(state.dynamicDepthBias), 0.0f, 0.0f);
    }
    BindConstants(state);
    BindVertexAndIndexBuffers(state);
    ClearDirtyFlags(state.dirty);
    GetProfilerTimer(ProfilerRow::PerDrawFlush).Add(MsSince(flushStart));
    return true;
}

void TrackTextureLayout(GuestImage* record, RenderTextureLayout layout) {
    if (!record || !record->texture) return;
    GuestImage* owner = LayoutOwner(record);
    if (!owner) return;
    // The owner's layout decides, so surfaces and textures sharing one host texture agree; the
    // record only mirrors it.
    if (owner->layout == layout) {
        record->layout = layout;
        return;
    }
    // Keyed by texture, so a later request before the flush replaces the earlier one and a single
    // barrier is recorded. The layout counts as changed from here on, although the barrier still
    // waits for FlushTextureBarriers.
    RenderState().barrierMap[record->texture] = layout;
    owner->layout = layout;
    record->layout = layout;
}

void FlushTextureBarriers() {
    RenderThreadState& state = RenderState();
    if (state.barrierMap.empty()) return;
    for (const auto& [texture, layout] : state.barrierMap) state.barrierList.push_back({texture, layout});
    CurrentFrameList()->barriers(kLayoutFlushStages, state.barrierList.data(),
                                 static_cast<uint32_t>(state.barrierList.size()));
    // Both containers live in the render state and are emptied together, so the next batch starts
    // fresh.
    state.barrierMap.clear();
    state.barrierList.clear();
}

void ForgetTextureLayout(const RenderTexture* texture) {
    // Has to happen before a texture with a queued barrier is destroyed, or the next flush would
    // name a dead texture.
    if (texture) RenderState().barrierMap.erase(texture);
}

// Finds or creates the framebuffer for a pair of targets in the cache of the depth surface, or of
// the colour surface when there is no depth, and binds it if it is not bound yet.
void BindFramebuffer(GuestSurface* color, GuestSurface* depth, bool force) {
    RenderThreadState& state = RenderState();
    if (!force && !state.dirty.framebuffer) return;
    RenderCommandList* list = CurrentFrameList();
    if (!color && !depth) {
        if (state.boundFramebuffer) list->setFramebuffer(nullptr);
        state.boundFramebuffer = nullptr;
        // A forced bind may use targets other than the draw's, so it leaves the flag set and the
        // next draw binds its own again.
        state.dirty.framebuffer = force;
        return;
    }
    GuestSurface* owner = depth ? depth : color;
    const RenderTexture* colorTexture = color ? color->image.texture : nullptr;
    // The key is the colour texture's address, or 0 for a depth-only framebuffer.
    const uint64_t key = reinterpret_cast<uint64_t>(colorTexture);
    const uint64_t serial = color ? color->image.serial : depth->image.serial;
    if (colorTexture) {
        // Notes which surface caches a framebuffer on this texture; the lock covers only the
        // shared map.
        std::lock_guard lock(ResourceMapLock);
        AttachmentUsers[colorTexture].insert(owner);
    }
    FramebufferCacheEntry& entry = owner->Framebuffers()[key];
    // A matching key with another serial means the address now belongs to a newer texture, so the
    // framebuffer is rebuilt. A failed creation leaves it null and is tried again at the next
    // bind.
    if (!entry.framebuffer || entry.serial != serial) {
        RenderFramebufferDesc desc;
        desc.colorAttachments = &colorTexture;
        desc.colorAttachmentsCount = colorTexture ? 1 : 0;
        desc.depthAttachment = depth ? depth->image.texture : nullptr;
        Error error;
        entry.key = key;
        entry.framebuffer = HostDevice->device->createFramebuffer(desc, &error);
        entry.serial = serial;
    }
    if (entry.framebuffer.get() != state.boundFramebuffer) {
        list->setFramebuffer(entry.framebuffer.get());
        state.boundFramebuffer = entry.framebuffer.get();
    }
    state.dirty.framebuffer = force;
}

uint32_t BuildQuadListIndices(uint32_t vertexCount) {
    RenderThreadState& state = RenderState();
    // Vertices beyond the last whole quad are ignored: 10 vertices give 2 quads and 12 indices.
    const uint32_t quads = vertexCount / kVerticesPerQuad;
    const uint32_t indexCount = quads * kIndicesPerQuad;
    std::vector<uint16_t>& indices = state.quadIndices;
    // The list only grows, continuing after the quads already built; quad 1 adds 4, 5, 6, 6, 7, 4.
    // Sixteen-bit indices reach vertex 65535, which is 16384 quads.
    for (auto quad = static_cast<uint32_t>(indices.size() / kIndicesPerQuad); quad < quads; ++quad) {
        const auto first = static_cast<uint16_t>(quad * kVerticesPerQuad);
        indices.insert(indices.end(), {first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 2),
                                       uint16_t(first + 3), first});
    }
    // Shorter lists are prefixes of longer ones, so an upload of 60 indices also serves a draw of
    // 12. The saved upload is only usable while its pool memory is, so recycling the pool requires
    // clearing it.
    if (!state.quadUpload || state.quadUploadIndices < indexCount) {
        UploadAllocation upload = CurrentUploadPool().Allocate(indexCount * 2, 2);
        if (!upload) return 0;
        std::memcpy(upload.cpu, indices.data(), size_t(indexCount) * 2);
        state.quadUpload = upload;
        state.quadUploadIndices = indexCount;
    }
    const IndexBinding binding {state.quadUpload.reference(), indexCount * 2, RenderFormat::R16_UINT};
    IndexBinding& current = state.indexBinding;
    // The binding's size follows the index count, so a different count marks it dirty even when
    // the upload is reused.
    if (current.buffer.ref != binding.buffer.ref || current.buffer.offset != binding.buffer.offset ||
        current.size != binding.size || current.format != binding.format) {
        current = binding;
        state.dirty.indexBuffer = true;
    }
    return indexCount;
}

namespace {

// Bytes per element of render formats 0-77.
// clang-format off
constexpr uint8_t kRenderFormatBytes[] = {
    1,                                                  // 0
    16, 16, 16, 16,                                     // 1-4
    12, 12, 12, 12,                                     // 5-8
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8,                       // 9-18
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,           // 19-32
    8,                                                  // 33
    4, 4, 4,                                            // 34-36
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,                 // 37-48
    1, 1, 1, 1, 1,                                      // 49-53
    8, 8, 8,                                            // 54-56
    16, 16, 16, 16, 16, 16,                             // 57-62
    8, 8, 8,                                            // 63-65
    1,                                                  // 66
    16, 16,                                             // 67-68
    1,                                                  // 69
    16, 16,                                             // 70-71
    1,                                                  // 72
    16, 16,                                             // 73-74
    4, 8, 4,                                            // 75-77
};
// clang-format on
static_assert(std::size(kRenderFormatBytes) == static_cast<size_t>(RenderFormat::COUNT));

// The range test below relies on the enum keeping the block formats contiguous between these two.
constexpr auto kFirstBlockFormat = RenderFormat::BC1_TYPELESS;
constexpr auto kLastBlockFormat = RenderFormat::BC7_UNORM_SRGB;

} // namespace

uint32_t RenderFormatByteSize(RenderFormat format) {
    const auto code = static_cast<uint32_t>(format);
    // The enum value is the table index; a value past the end gives 1, so callers never receive 0.
    return code < std::size(kRenderFormatBytes) ? kRenderFormatBytes[code] : 1;
}

bool RenderFormatIsBlockRow(RenderFormat format) {
    return format >= kFirstBlockFormat && format <= kLastBlockFormat;
}
