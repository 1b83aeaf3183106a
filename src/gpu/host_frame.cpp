// The render thread's frame operations on the device: the idle wait, the
// swap-chain check with rebuild and acquisition, and the frame begin.
#include <cmath>
#include <mutex>

#include <SDL.h>

#include "base/log.h"
#include "config/config.h"
#include "gpu/guest_resource.h"
#include "gpu/host_device.h"
#include "gpu/profiler_timer.h"
#include "gpu/render_targets.h"
#include "gpu/render_thread_state.h"
#include "gpu/texture_descriptor_free_list.h"
#include "os/os.h"
#include "window/game_window.h"
#include "window/render_size_flags.h"

namespace {

using namespace plume;

// Brightness within 0.001 of 0.5 counts as neutral: 0.5005 still lets a frame draw straight into
// the swap chain image, while 0.51 sends it through the intermediate texture.
constexpr float kNeutralBrightness = 0.5f;
constexpr float kBrightnessTolerance = 0.001f;

void ReadGameWindowClientSize(int* width, int* height) {
    *width = *height = 0;
    // With no window the size stays 0x0, which RebuildSwapChain takes for a window without area.
    if (GameWindow::SdlWindow) SDL_GetWindowSizeInPixels(GameWindow::SdlWindow, width, height);
}

// Never null, because SetClientSizeReader puts the window reader back when given null;
// RebuildSwapChain therefore calls it unchecked.
ClientSizeReader gClientSizeReader = &ReadGameWindowClientSize;

void ClearAllFramebufferCaches(GraphicsDevice& gpu) {
    std::lock_guard lock(ResourceMapLock);
    ClearFramebufferCache(gpu.backBuffer);
    for (GuestSurface* surface : SurfaceSet) ClearFramebufferCache(surface);
    for (GuestTexture* texture : RenderTargetTextureSet) {
        for (GuestSurface** s = texture->surfaces.begin; s != texture->surfaces.end; ++s) ClearFramebufferCache(*s);
    }
}

// The swap chain made anew for the window's size; true when it has images.
bool RebuildSwapChain(GraphicsDevice& gpu) {
    // The GPU must be done with the old images and their framebuffers before either is dropped, so
    // the wait comes first and the resize last.
    WaitForGpuIdle();
    ClearAllFramebufferCaches(gpu);
    ForgetSwapChainFramebuffers();
    RenderSwapChain& swapChain = *gpu.swapChain;
    // Off Vulkan the resize result is returned as it is, and failures are not counted in
    // failedRebuilds.
    if (!gpu.vulkan) return swapChain.resize();

    int clientWidth = 0, clientHeight = 0;
    gClientSizeReader(&clientWidth, &clientHeight);
    gpu.graphicsQueue->waitIdle();
    Error error;
    if (!swapChain.resize(&error)) {
        // A minimised window has no area: that is a state, not a failed try.
        if (clientWidth > 0 && clientHeight > 0) ++gpu.failedRebuilds;
        return false;
    }
    // The count runs across calls. After three failures with a visible window, the next success
    // logs 3 once and starts again from zero; a first-try success logs nothing.
    if (gpu.failedRebuilds) {
        LogWarning("Vulkan_RebuildSwapChain", "Swap chain rebuilt after {} failed tries: {}x{} {}, {} images",
                   gpu.failedRebuilds, swapChain.getWidth(), swapChain.getHeight(),
                   RenderPresentModeName(swapChain.getPresentMode()), swapChain.getTextureCount());
        gpu.failedRebuilds = 0;
    }
    return true;
}

// Makes the intermediate colour texture anew at `size` when its size differs.
void FitIntermediateTexture(GraphicsDevice& gpu, RenderSize size) {
    if (gpu.intermediateTexture && gpu.intermediateWidth == size.width && gpu.intermediateHeight == size.height) {
        return;
    }
    // Index 0 means no slot has been taken yet. The slot is taken once and kept, so every later
    // texture of another size appears under the same descriptor index.
    if (gpu.intermediateDescriptorIndex == 0) gpu.intermediateDescriptorIndex = AllocateTextureDescriptor();
    // Assigning the new texture below destroys the old one, so the GPU must be idle and the cached
    // framebuffers that refer to it gone before that.
    WaitForGpuIdle();
    ForgetFramebuffersOf(gpu.intermediateTexture.get());
    ClearFramebufferCache(gpu.backBuffer);
    Error error;
    gpu.intermediateTexture = gpu.device->createTexture(
        RenderTextureDesc::ColorTarget(size.width, size.height, RenderFormat::B8G8R8A8_UNORM), &error);
    if (!gpu.intermediateTexture) {
        LogError("BeginFrameCommandList", "The {}x{} intermediate texture could not be made: {}", size.width,
                 size.height, error.Message());
        // The old texture is already gone here, so the slot is emptied too. With the pointer null,
        // the test at the top fails and the next call tries again.
        gpu.intermediateWidth = gpu.intermediateHeight = 0;
        gpu.textureSet->setTexture(gpu.intermediateDescriptorIndex, nullptr, RenderTextureLayout::SHADER_READ);
        return;
    }
    DiscardTextureContents(gpu.intermediateTexture.get(), true);
    gpu.textureSet->setTexture(gpu.intermediateDescriptorIndex, gpu.intermediateTexture.get(),
                               RenderTextureLayout::SHADER_READ);
    gpu.intermediateWidth = size.width;
    gpu.intermediateHeight = size.height;
}

// Chooses the back buffer's texture for a frame on a valid swap chain.
void ChooseBackBufferTexture(GraphicsDevice& gpu, bool allowResize) {
    std::lock_guard lock(ResourceMapLock);
    const RenderSize size = GetRenderSize();
    bool resized = false;
    // The flag is taken only when a resize is allowed; otherwise the && stops before the exchange
    // and the request stays set for a later frame.
    if (allowResize && ResolutionChangedFlag.exchange(0)) {
        // Earlier frames may still draw into the targets about to be replaced, so each pending
        // frame fence is waited for and its mark cleared.
        for (uint32_t slot = 0; slot < kFrameSlotCount; ++slot) {
            if (!gpu.frameFencePending[slot]) continue;
            gpu.graphicsQueue->waitForCommandFence(gpu.frameFences[slot].get());
            gpu.frameFencePending[slot] = 0;
        }
        RebuildRenderTargets();
        resized = true;
    }
    GuestImage& backBuffer = gpu.backBuffer->image;
    const RenderSwapChain& swapChain = *gpu.swapChain;
    // Drawing straight into the swap chain needs equal sizes and neutral brightness. A 1280x720
    // render size on a 1920x1080 swap chain goes through the intermediate texture, as does the
    // frame that has just rebuilt its targets.
    const bool direct = swapChain.getWidth() == size.width && swapChain.getHeight() == size.height && !resized &&
                        std::fabs(Config::FiniteValue(Config::Brightness) - kNeutralBrightness) <= kBrightnessTolerance;
    if (direct) {
        backBuffer.texture = gpu.swapChain->getTexture(gpu.acquiredImage);
    } else {
        FitIntermediateTexture(gpu, size);
        backBuffer.texture = gpu.intermediateTexture.get();
    }
    backBuffer.width = size.width;
    backBuffer.height = size.height;
}

} // namespace

void ApplyVsync(GraphicsDevice& gpu) {
    const bool vsync = Config::VSync.ReadValue();
    gpu.swapChain->setVsyncEnabled(vsync);
    if (gpu.vulkan && vsync && gpu.swapChain->isPresentModeSupported(RenderPresentMode::MAILBOX)) {
        gpu.swapChain->setPresentMode(RenderPresentMode::MAILBOX);
    }
}

void SetClientSizeReader(ClientSizeReader reader) {
    gClientSizeReader = reader ? reader : &ReadGameWindowClientSize;
}

// Waits in two steps: first for the pending frame fences, then for an empty list submitted behind
// everything else on the graphics queue. The second step borrows slot 0's command list and fence,
// so the caller must not have that list open for recording.
void WaitForGpuIdle() {
    GraphicsDevice& gpu = *HostDevice;
    RenderThreadActivityScope waiting(RenderThreadActivity::GpuIdleWait);
    // The profiler reads the count from the UI-frame thread.
    std::atomic_ref<uint32_t>(gpu.gpuIdleWaits).fetch_add(1, std::memory_order_relaxed);
    for (uint32_t slot = 0; slot < kFrameSlotCount; ++slot) {
        if (!gpu.frameFencePending[slot]) continue;
        gpu.graphicsQueue->waitForCommandFence(gpu.frameFences[slot].get());
        gpu.frameFencePending[slot] = 0;
    }
    RenderCommandList* list = gpu.frameCommandLists[0].get();
    Error error;
    // The chain stops at the first step that fails, so a list that could not be begun or ended is
    // never submitted. The failure is only logged; callers carry on without being told.
    if (!list->begin(&error) || !list->end(&error) ||
        !gpu.graphicsQueue->executeCommandLists(list, gpu.frameFences[0].get(), &error) ||
        !gpu.graphicsQueue->waitForCommandFence(gpu.frameFences[0].get(), &error)) {
        LogError("WaitForGpuIdle", "The GPU could not be waited for: {}", error.Message());
    }
}

// Runs before BeginFrameCommandList, which relies on the validity and image index left here. When
// a rebuild is due but not allowed, SwapChainResizePending records it, and a swap chain that is
// still valid goes on to acquire an image.
void RefreshSwapChain(bool allowRebuild) {
    GraphicsDevice& gpu = *HostDevice;
    ApplyVsync(gpu);
    bool rebuild;
    if (gpu.swapChainValid) {
        const bool needed = gpu.swapChain->needsResize();
        SwapChainResizePending.exchange(needed && !allowRebuild);
        rebuild = needed && allowRebuild;
    } else {
        SwapChainResizePending.exchange(!allowRebuild);
        rebuild = allowRebuild;
    }
    if (rebuild) {
        const bool rebuilt = RebuildSwapChain(gpu);
        gpu.swapChainValid = rebuilt;
        RenderSizeRefitFlag.store(rebuilt);
    }
    if (gpu.swapChainValid) {
        ProfilerTimer& timer = GetProfilerTimer(ProfilerRow::SwapChainAcquire);
        timer.Start();
        RenderThreadActivityScope acquiring(RenderThreadActivity::AcquiringImage);
        // A failed acquisition marks the swap chain invalid: this frame then draws into the
        // placeholder, and the next call that allows it rebuilds.
        gpu.swapChainValid =
            gpu.swapChain->acquireTexture(gpu.acquireSemaphores[gpu.frameSlot].get(), &gpu.acquiredImage);
        timer.Stop();
    }
    if (RenderSizeRefitFlag.load()) FitBackBufferToAspect();
    const RenderSize size = GetRenderSize();
    gpu.backBuffer->image.width = size.width;
    gpu.backBuffer->image.height = size.height;
}

void BeginFrameCommandList(bool allowResize) {
    GraphicsDevice& gpu = *HostDevice;
    ResetFrameBeginState();
    // This must come before the list is begun: fitting the intermediate texture may call
    // WaitForGpuIdle, which begins and ends slot 0's list itself.
    if (gpu.swapChainValid) {
        ChooseBackBufferTexture(gpu, allowResize);
    } else {
        gpu.backBuffer->image.texture = gpu.backBufferPlaceholder.get();
    }
    // The texture may differ from the last frame's, so the layout tracked for that one no longer
    // holds.
    gpu.backBuffer->image.serial = 0;
    gpu.backBuffer->image.layout = RenderTextureLayout::UNKNOWN;

    RenderCommandList* list = gpu.frameCommandLists[gpu.frameSlot].get();
    RenderQueryPool* timestamps = gpu.timestampPools[gpu.frameSlot].get();
    Error error;
    if (!list->begin(&error)) {
        LogError("BeginFrameCommandList", "The frame's command list could not be begun: {}", error.Message());
    }
    // Queries must be reset before they are written again, so both of the slot's timestamps are
    // cleared ahead of the first write.
    list->resetQueryPool(timestamps, 0, 2);
    list->writeTimestamp(timestamps, 0);
    // RestoreGameBindings in imgui_draw.cpp binds this layout and these sets again after the UI is
    // drawn; a change here must be made there too.
    list->setGraphicsPipelineLayout(gpu.pipelineLayout.get());
    list->setGraphicsDescriptorSet(gpu.textureSet.get(), 0);
    list->setGraphicsDescriptorSet(gpu.textureSet.get(), 1);
    list->setGraphicsDescriptorSet(gpu.textureSet.get(), 2);
    list->setGraphicsDescriptorSet(gpu.samplerSet.get(), 3);

    CommandListOpen.exchange(1);
    // The gate's value changes before the wake, or a woken thread could read the old value and go
    // back to sleep.
    RenderReadyGate.exchange(1);
    os::WakeByAddressAll(&RenderReadyGate);
}
