/*
 * Derives the render size from the swap chain, scales guest target sizes by it and rebuilds the
 * host textures behind them. FitBackBufferToAspect crops the swap-chain size and hands it to
 * PublishRenderSize, which stores it and raises the change flag. RebuildRenderTargets then walks
 * both record sets, and RecreateRenderTargetTexture asks ScaleRenderTarget for the new host size
 * before making, clearing and registering a texture. ResourceMapLock ties these steps together, so
 * a rebuild reads a width and height that belong to the same published size.
 */
#include "gpu/render_targets.h"

#include <algorithm>

#include "base/log.h"
#include "config/config.h"
#include "gpu/draw_state.h"
#include "gpu/host_device.h"
#include "gpu/host_device_capabilities.h"
#include "window/render_size_flags.h"

// It has to be recursive: RebuildRenderTargets holds it while GetRenderSize and
// ForgetFramebuffersOf lock it again on the same thread.
std::recursive_mutex ResourceMapLock;
absl::flat_hash_set<GuestTexture*> RenderTargetTextureSet;
absl::flat_hash_set<GuestSurface*> SurfaceSet;
absl::flat_hash_map<const plume::RenderTexture*, absl::flat_hash_set<GuestSurface*>> AttachmentUsers;

namespace {

// Target ratios of AspectRatio 1-5 (4:3, 16:9, 16:10, 5:4, 21:9).
struct AspectRatioFraction {
    uint32_t numerator, denominator;
};
// clang-format off
constexpr AspectRatioFraction kAspectRatios[] = {{4, 3}, {16, 9}, {16, 10}, {5, 4}, {21, 9}};
// clang-format on

// The cleared contents of a rebuilt target.
constexpr plume::RenderColor kRebuiltColour {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kRebuiltDepth = 1.0f;

RenderSize gRenderSize;

// For example, a guest side of 320 on a 640 screen at render width 1920 and scale 1.0 gives 0.5 *
// 1920 = 960.
uint32_t ScaleSide(uint32_t guest, uint32_t guestScreen, uint32_t render, float scale) {
    float value = scale * (static_cast<float>(guest) / static_cast<float>(guestScreen) * static_cast<float>(render));
    if (!(value >= 1.0f)) return 1; // 0, negative and NaN all give 1
    // Converting a float beyond the range of uint32_t is undefined. The literal rounds to 2^32 as
    // a float, so the largest value that gets past this line is 4294967040, which still fits.
    if (value >= 4294967295.0f) return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

} // namespace

RenderSize GetRenderSize() {
    std::lock_guard lock(ResourceMapLock);
    return gRenderSize;
}

void PublishRenderSize(RenderSize size) {
    std::lock_guard lock(ResourceMapLock);
    // Publishing the current size again must not raise the flag, because DrawPrimitive and
    // DrawPrimitiveUP skip their draws while it is set.
    if (size.width == gRenderSize.width && size.height == gRenderSize.height) return;
    gRenderSize = size;
    ResolutionChangedFlag.exchange(1);
}

RenderSize ScaleRenderTargetSize(uint32_t guestWidth, uint32_t guestHeight, RenderSize renderSize, float scale) {
    return {ScaleSide(guestWidth, kGuestScreenWidth, renderSize.width, scale),
            ScaleSide(guestHeight, kGuestScreenHeight, renderSize.height, scale)};
}

RenderSize ScaleRenderTarget(uint32_t guestWidth, uint32_t guestHeight) {
    RenderSize size =
        ScaleRenderTargetSize(guestWidth, guestHeight, GetRenderSize(), Config::FiniteValue(Config::ResolutionScale));
    // A scaled target past the largest image the device makes could never be
    // created: it is made at the largest instead.
    if (const uint32_t largest = HostDeviceCapabilities.maxTextureSize) {
        // The sides are limited separately, so the shape can change: with a largest side of 16384,
        // 20000x8000 becomes 16384x8000. A limit of 0 skips this step.
        size.width = std::min(size.width, largest);
        size.height = std::min(size.height, largest);
    }
    return size;
}

// Shrinks one side and keeps the other. At 4:3, 1920x1080 is too wide and becomes 1080 * 4 / 3 =
// 1440 by 1080; at 16:9, 1280x1024 is too tall and becomes 1280 by 1280 * 9 / 16 = 720.
RenderSize FitSizeToAspect(uint32_t width, uint32_t height, uint32_t aspectRatio) {
    // A negative setting arrives here as a huge unsigned number and so also keeps the size.
    if (aspectRatio < 1 || aspectRatio > std::size(kAspectRatios) || width == 0 || height == 0) return {width, height};
    const AspectRatioFraction& ratio = kAspectRatios[aspectRatio - 1];
    float target = static_cast<float>(ratio.numerator) / static_cast<float>(ratio.denominator);
    if (static_cast<float>(width) / static_cast<float>(height) > target) {
        // The product is formed in 64 bits so that a large side cannot overflow before the
        // division, which truncates.
        width = static_cast<uint32_t>(uint64_t(height) * ratio.numerator / ratio.denominator);
    } else {
        height = static_cast<uint32_t>(uint64_t(width) * ratio.denominator / ratio.numerator);
    }
    return {width, height};
}

void FitBackBufferToAspect() {
    if (!HostDevice || !HostDevice->swapChain) return;
    RenderSize fitted = FitSizeToAspect(HostDevice->swapChain->getWidth(), HostDevice->swapChain->getHeight(),
                                        static_cast<uint32_t>(Config::AspectRatio.ReadValue()));
    // A minimised window has no swap-chain area: the targets keep their size
    // rather than collapse to 1x1.
    if (fitted.width == 0 || fitted.height == 0) return;
    PublishRenderSize(fitted);
}

void ClearFramebufferCache(GuestSurface* surface) {
    surface->Framebuffers().clear();
}

// The caches are keyed by the colour texture's address. This has to run before that texture is
// freed, or a later texture at the same address could be matched with an old framebuffer.
void ForgetFramebuffersOf(const plume::RenderTexture* texture) {
    std::lock_guard lock(ResourceMapLock);
    auto users = AttachmentUsers.find(texture);
    if (users == AttachmentUsers.end()) return;
    for (GuestSurface* surface : users->second) surface->Framebuffers().erase(reinterpret_cast<uint64_t>(texture));
    AttachmentUsers.erase(users);
}

namespace {

// Discards the new texture, clears it through a framebuffer of its own and
// leaves it in shader-read layout, on the initialisation queue.
void ClearNewTarget(GraphicsDevice& gpu, const plume::RenderTexture* texture, bool colour) {
    plume::RenderFramebufferDesc desc;
    if (colour) {
        desc.colorAttachments = &texture;
        desc.colorAttachmentsCount = 1;
    } else {
        desc.depthAttachment = texture;
    }
    // Declared before the lock and kept until the function returns, so the framebuffer outlives
    // the fence wait below and the GPU is done with it when it is destroyed.
    std::unique_ptr<plume::RenderFramebuffer> framebuffer = gpu.device->createFramebuffer(desc);
    // Held through the fence wait, because the command list and fence are shared and must not be
    // reused while this submission runs.
    std::lock_guard lock(gpu.initQueueLock);
    plume::RenderCommandList* list = gpu.initCommandList.get();
    if (!list->begin()) return;
    using plume::RenderTextureLayout;
    // The writable layout comes first, since the discard and the clear both treat the texture as
    // an attachment.
    list->barriers(plume::RenderBarrierStage::GRAPHICS,
                   {texture, colour ? RenderTextureLayout::COLOR_WRITE : RenderTextureLayout::DEPTH_WRITE});
    list->discardTexture(texture);
    if (framebuffer) {
        list->setFramebuffer(framebuffer.get());
        if (colour) {
            list->clearColor(0, kRebuiltColour);
        } else {
            list->clearDepth(true, kRebuiltDepth);
        }
        list->setFramebuffer(nullptr);
    }
    list->barriers(plume::RenderBarrierStage::GRAPHICS, {texture, RenderTextureLayout::SHADER_READ});
    if (list->end() && gpu.initQueue->executeCommandLists(list, gpu.initFence.get())) {
        gpu.initQueue->waitForCommandFence(gpu.initFence.get());
    }
}

} // namespace

void RecreateRenderTargetTexture(GuestImage& record, bool colour) {
    GraphicsDevice& gpu = *HostDevice;
    // Both calls look things up by the old texture pointer, so they must precede its replacement
    // below.
    ForgetTextureLayout(record.texture);
    ForgetFramebuffersOf(record.texture);
    delete record.view;
    record.view = nullptr;

    RenderSize size = ScaleRenderTarget(record.guestWidth, record.guestHeight);
    plume::RenderTextureDesc desc = colour
                                        ? plume::RenderTextureDesc::ColorTarget(size.width, size.height, record.format)
                                        : plume::RenderTextureDesc::DepthTarget(size.width, size.height, record.format);
    Error error;
    std::unique_ptr<plume::RenderTexture> texture = gpu.device->createTexture(desc, &error);
    // The old texture goes only after the creation attempt, but it goes even when that failed:
    // release() then yields null and the record is left empty.
    delete record.ownedTexture;
    record.ownedTexture = texture.release();
    record.texture = record.ownedTexture;
    record.serial = NextTextureSerial();
    record.layout = plume::RenderTextureLayout::SHADER_READ;
    if (!record.texture) {
        LogError("RecreateRenderTargetTexture", "The {}x{} render target could not be made anew: {}", size.width,
                 size.height, error.Message());
        // Clears the slot so that it no longer refers to the texture deleted above.
        gpu.textureSet->setTexture(record.descriptorIndex, nullptr, plume::RenderTextureLayout::SHADER_READ);
        return;
    }
    ClearNewTarget(gpu, record.texture, colour);
    record.width = size.width;
    record.height = size.height;
    if (!colour) {
        plume::RenderTextureViewDesc viewDesc;
        viewDesc.format = record.format;
        record.view = record.texture->createTextureView(viewDesc).release();
    }
    // For a colour target record.view is still null here; only a depth target was given a view.
    gpu.textureSet->setTexture(record.descriptorIndex, record.texture, plume::RenderTextureLayout::SHADER_READ,
                               record.view);
}

void RebuildRenderTargets() {
    std::lock_guard lock(ResourceMapLock);
    for (GuestTexture* texture : RenderTargetTextureSet) {
        delete texture->auxiliaryTexture;
        texture->auxiliaryTexture = nullptr;
        // The surfaces of a texture borrow its image, so their framebuffers and pointers are
        // dropped before the texture is deleted.
        for (GuestSurface** s = texture->surfaces.begin; s != texture->surfaces.end; ++s) {
            ClearFramebufferCache(*s);
            (*s)->image.texture = nullptr;
        }
        RecreateRenderTargetTexture(texture->image, texture->renderTarget != 0);
        for (GuestSurface** s = texture->surfaces.begin; s != texture->surfaces.end; ++s) {
            GuestImage& surface = (*s)->image;
            // Copies the parent's new image back. If creation failed, the surfaces receive the
            // same null texture.
            surface.texture = texture->image.texture;
            surface.serial = texture->image.serial;
            surface.width = texture->image.width;
            surface.height = texture->image.height;
            surface.layout = texture->image.layout;
        }
    }
    for (GuestSurface* surface : SurfaceSet) {
        ClearFramebufferCache(surface);
        // Surfaces carry no usage flag here, so the format decides: D32_FLOAT is rebuilt as depth,
        // anything else as colour.
        RecreateRenderTargetTexture(surface->image, surface->image.format != plume::RenderFormat::D32_FLOAT);
    }
}

// Only forgets the pointers; the records themselves are not deleted.
void ResetRenderTargetState() {
    std::lock_guard lock(ResourceMapLock);
    RenderTargetTextureSet.clear();
    SurfaceSet.clear();
    AttachmentUsers.clear();
    gRenderSize = {};
}
