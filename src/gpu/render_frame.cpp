// The render thread's frame on the device, from its begin to its present:
// the idle wait, the swap-chain check with rebuild and acquisition, and the
// frame begin (the back buffer's texture, the command list and its tables);
// at Present the frame's end (post pass into the swap-chain image with the
// brightness curve, timestamps, submission and present), the switch to the
// other frame slot and its fence wait, the releases of that slot and the
// next frame's begin with the deferred commands replayed; then the
// completed-frame count and its waiters. Render thread only.
#include <cmath>
#include <cstring>
#include <mutex>

#include <SDL.h>

#include "base/log.h"
#include "config/config.h"
#include "gpu/device_pipelines.h"
#include "gpu/draw_state.h"
#include "gpu/guest_resource.h"
#include "gpu/host_device.h"
#include "gpu/host_device_capabilities.h"
#include "gpu/profiler_timer.h"
#include "gpu/render_command_handlers.h"
#include "gpu/render_targets.h"
#include "gpu/render_thread.h"
#include "gpu/render_thread_state.h"
#include "gpu/texture_descriptor_free_list.h"
#include "os/os.h"
#include "window/game_window.h"
#include "window/render_size_flags.h"

using namespace plume;

namespace {
constexpr double kNsPerMs = 1'000'000.0;
// Alignment asked for the post pass's constants, which are bound by address as a root descriptor.
constexpr uint32_t kPostPassBlockAlignment = 256;
constexpr uint32_t kFullScreenVertices = 6;
// The brightness curve: g = 1 + (Brightness - 0.5) x 1.2, exponent 1 / g,
// 10 below g = 0.1 and 0.25 above g = 4.
constexpr float kNeutralBrightness = 0.5f;
constexpr float kBrightnessTolerance = 0.001f; // the neutral value draws straight into the image
constexpr float kBrightnessGain = 1.2f;
constexpr float kLowestGamma = 0.1f;
constexpr float kHighestGamma = 4.0f;
// Both exponents equal 1 / g at their limits (1 / 0.1 = 10 and 1 / 4 = 0.25), so the curve has no
// jump where the clamp starts. Change a limit and its exponent together.
constexpr float kExponentAtLowest = 10.0f;
constexpr float kExponentAtHighest = 0.25f;

// Without a window the size stays 0x0, which RebuildSwapChain treats like a minimised window.
void ReadGameWindowClientSize(int* width, int* height) {
    *width = *height = 0;
    if (GameWindow::SdlWindow) SDL_GetWindowSizeInPixels(GameWindow::SdlWindow, width, height);
}

// Never null: SetClientSizeReader puts the default back when it is given null.
ClientSizeReader gClientSizeReader = &ReadGameWindowClientSize;

// Holds ResourceMapLock for the whole walk over the two sets. Surfaces that belong to a
// render-target texture are reached through that texture's own list.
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
    // The order matters: the GPU must be done with the framebuffers before they are dropped, and
    // they must be gone before resize replaces the images they refer to.
    WaitForGpuIdle();
    ClearAllFramebufferCaches(gpu);
    ForgetSwapChainFramebuffers();
    RenderSwapChain& swapChain = *gpu.swapChain;
    if (!gpu.vulkan) return swapChain.resize();

    int clientWidth = 0, clientHeight = 0;
    // The size only decides whether a failure counts as a failed try; resize itself is not given
    // it.
    gClientSizeReader(&clientWidth, &clientHeight);
    // The fences waited for above cover submitted command lists, not presents, so the queue itself
    // is drained as well.
    gpu.graphicsQueue->waitIdle();
    Error error;
    if (!swapChain.resize(&error)) {
        // A minimised window has no area: that is a state, not a failed try.
        if (clientWidth > 0 && clientHeight > 0) ++gpu.failedRebuilds;
        return false;
    }
    // Logs once per recovery: three failed tries and then a success give one line with the number
    // 3, and the count starts again from zero.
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
    // Index 0 stands for "none allocated yet". The index is kept when the texture is made anew, so
    // only the descriptor's content changes.
    if (gpu.intermediateDescriptorIndex == 0) gpu.intermediateDescriptorIndex = AllocateTextureDescriptor();
    // An earlier frame may still be using the old texture, and the assignment below destroys it.
    // So the GPU is waited for and the framebuffers that name the texture are dropped first.
    WaitForGpuIdle();
    ForgetFramebuffersOf(gpu.intermediateTexture.get());
    ClearFramebufferCache(gpu.backBuffer);
    Error error;
    gpu.intermediateTexture = gpu.device->createTexture(
        RenderTextureDesc::ColorTarget(size.width, size.height, RenderFormat::B8G8R8A8_UNORM), &error);
    if (!gpu.intermediateTexture) {
        LogError("BeginFrameCommandList", "The {}x{} intermediate texture could not be made: {}", size.width,
                 size.height, error.Message());
        gpu.intermediateWidth = gpu.intermediateHeight = 0;
        // The old texture is already gone, so the descriptor must stop pointing at it. With the
        // pointer null, the check at the top fails next time and the creation is tried again.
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
    // Held to the end of the function, including the GPU waits and the rebuild of the render
    // targets.
    std::lock_guard lock(ResourceMapLock);
    const RenderSize size = GetRenderSize();
    bool resized = false;
    // The flag is only taken when resizing is allowed; otherwise the short circuit leaves it set
    // for a later frame.
    if (allowResize && ResolutionChangedFlag.exchange(0)) {
        // Submitted frames may still use the render targets about to be replaced. Clearing the
        // pending mark means WaitForSlot later returns at once for that slot and publishes no GPU
        // time for it.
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
    // Drawing straight into the swap-chain image needs equal sizes, no rebuild of the targets in
    // this call and a brightness near neutral. At equal sizes 0.5005 is within the tolerance and
    // goes direct, while 0.52 needs the intermediate texture and the post pass.
    const bool direct = swapChain.getWidth() == size.width && swapChain.getHeight() == size.height && !resized &&
                        std::fabs(Config::Brightness.ReadValue() - kNeutralBrightness) <= kBrightnessTolerance;
    if (direct) {
        backBuffer.texture = gpu.swapChain->getTexture(gpu.acquiredImage);
    } else {
        FitIntermediateTexture(gpu, size);
        backBuffer.texture = gpu.intermediateTexture.get();
    }
    backBuffer.width = size.width;
    backBuffer.height = size.height;
}

// The frame's counters and totals into what the profiler reads.
void PublishStatistics(RenderThreadState& state) {
    const RenderCounters& c = state.counters;
    LastFrameRenderCounters.commands.exchange(c.commands);
    LastFrameRenderCounters.stateChanges.exchange(c.stateChanges);
    LastFrameRenderCounters.drawCalls.exchange(c.drawCalls);
    LastFrameRenderCounters.fastPipelineHits.exchange(c.fastPipelineHits);
    LastFrameRenderCounters.pipelineLookups.exchange(c.pipelineLookups);
    // Cleared right after publishing, so the next frame counts from zero.
    state.counters = {};
    for (ProfilerRow row : {ProfilerRow::OtherCommands, ProfilerRow::DrawHandlers, ProfilerRow::DrawCallsApi,
                            ProfilerRow::PerDrawFlush, ProfilerRow::PsoWork, ProfilerRow::QueueWaitAll,
                            ProfilerRow::QueueWaitIdle, ProfilerRow::BeginCommandListWork}) {
        GetProfilerTimer(row).PublishTotal();
    }
    // HandlePresent starts this timer again as its last step, so the work of presenting and
    // beginning a frame is not part of the row.
    GetProfilerTimer(ProfilerRow::RenderThreadWork).Stop();
}

// Makes the framebuffer on the image's first use and keeps it. The key is the image's address, so
// an entry must not outlive its image: a new image at the same address would find the old
// framebuffer.
const RenderFramebuffer* SwapChainFramebuffer(const RenderTexture* image) {
    std::unique_ptr<RenderFramebuffer>& framebuffer = RenderState().postPassFramebuffers[image];
    if (!framebuffer) {
        RenderFramebufferDesc desc;
        desc.colorAttachments = &image;
        desc.colorAttachmentsCount = 1;
        framebuffer = HostDevice->device->createFramebuffer(desc);
    }
    return framebuffer.get();
}

// The intermediate texture copied into the swap-chain image's centre
// with the brightness curve.
void RecordPostPass(GraphicsDevice& gpu, RenderCommandList* list) {
    RenderTexture* image = gpu.swapChain->getTexture(gpu.acquiredImage);
    const RenderTextureBarrier before[] = {{gpu.intermediateTexture.get(), RenderTextureLayout::SHADER_READ},
                                           {image, RenderTextureLayout::COLOR_WRITE}};
    list->barriers(RenderBarrierStage::GRAPHICS, before, 2);
    // The barrier went straight onto the list and not through the layout tracking, so the tracked
    // layout is brought into line by hand.
    gpu.backBuffer->image.layout = RenderTextureLayout::SHADER_READ;
    list->setGraphicsPipelineLayout(gpu.pipelineLayout.get());
    list->setPipeline(gpu.postPassPipeline.get());
    list->setGraphicsDescriptorSet(gpu.textureSet.get(), kTexture2DSet);
    const uint32_t width = gpu.swapChain->getWidth(), height = gpu.swapChain->getHeight();
    const RenderSize size = GetRenderSize();
    UploadAllocation block = CurrentUploadPool().Allocate(kPostPassConstantBytes, kPostPassBlockAlignment);
    if (block) {
        // The same exponent goes into the first three words, followed by the texture's descriptor
        // index, the offset and the size. The order is what the post-pass shader reads, so both
        // must change together.
        const float exponent = BrightnessExponent(Config::Brightness.ReadValue());
        uint32_t values[8];
        std::memcpy(&values[0], &exponent, 4);
        std::memcpy(&values[1], &exponent, 4);
        std::memcpy(&values[2], &exponent, 4);
        values[3] = gpu.intermediateDescriptorIndex;
        // Signed, because the render size may exceed the swap chain. A width of 1280 in 1920 gives
        // (1920 - 1280) / 2 = 320; a width of 1920 in 1280 gives -320, stored as its
        // two's-complement bits.
        values[4] = static_cast<uint32_t>((static_cast<int32_t>(width) - static_cast<int32_t>(size.width)) / 2);
        values[5] = static_cast<uint32_t>((static_cast<int32_t>(height) - static_cast<int32_t>(size.height)) / 2);
        values[6] = size.width;
        values[7] = size.height;
        std::memcpy(block.cpu, values, sizeof values);
        list->setGraphicsRootDescriptor(block.reference(), kSharedConstantsRoot);
    }
    list->setFramebuffer(SwapChainFramebuffer(image));
    list->setViewports(RenderViewport {0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f});
    list->setScissors(RenderRect {0, 0, int32_t(width), int32_t(height)});
    list->drawInstanced(kFullScreenVertices, 1, 0, 0);
    // An image has to be in the present layout when it is handed to present; the direct path in
    // EndAndSubmitFrame does the same through the layout tracking.
    list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier {image, RenderTextureLayout::PRESENT});
}

// The frame's end, submission and present.
void EndAndSubmitFrame(GraphicsDevice& gpu) {
    const uint32_t slot = gpu.frameSlot;
    RenderCommandList* list = gpu.frameCommandLists[slot].get();
    // Taken once, because the last line of the function changes swapChainValid while the
    // semaphores must follow the state the frame was recorded in.
    const bool valid = gpu.swapChainValid;
    if (valid) {
        // After a failed creation both pointers are null and compare equal, hence the second test.
        if (gpu.backBuffer->image.texture == gpu.intermediateTexture.get() && gpu.intermediateTexture) {
            RecordPostPass(gpu, list);
        } else {
            // The frame was drawn into the swap-chain image itself, so only its layout has to
            // change. The barrier must be flushed while the list is still open.
            TrackTextureLayout(&gpu.backBuffer->image, kLayoutPresent);
            FlushTextureBarriers();
        }
    }
    // Pairs with timestamp 0 written in BeginFrameCommandList. It comes after the post pass, so
    // the measured GPU time includes that pass.
    list->writeTimestamp(gpu.timestampPools[slot].get(), 1);
    Error error;
    if (!list->end(&error))
        LogError("RenderThread", "The frame's command list could not be ended: {}", error.Message());
    RenderCommandSemaphore* acquire = gpu.acquireSemaphores[slot].get();
    RenderCommandSemaphore* rendered = gpu.renderCompleteSemaphores[slot].get();
    RenderThreadActivityScope submitting(RenderThreadActivity::Submitting);
    // Without a valid swap chain no image was acquired and none will be presented, so there is no
    // semaphore to wait for or to signal. The list is submitted all the same, with its fence.
    const bool submitted = gpu.graphicsQueue->executeCommandLists(&list, 1, valid ? &acquire : nullptr, valid ? 1 : 0,
                                                                  valid ? &rendered : nullptr, valid ? 1 : 0,
                                                                  gpu.frameFences[slot].get(), &error);
    // Only a submitted list signals its fence; marking a failed submission as pending would leave
    // a later wait without an end.
    gpu.frameFencePending[slot] = submitted ? 1 : 0;
    RenderThreadActivityScope presenting(RenderThreadActivity::Presenting);
    // Present waits for the semaphore the submission signals, so it is skipped when the submission
    // failed. Either failure marks the swap chain invalid, and the next RefreshSwapChain that may
    // rebuild does so.
    if (valid) gpu.swapChainValid = submitted && gpu.swapChain->present(gpu.acquiredImage, &rendered, 1);
}

// The new slot's previous work, and its GPU time.
void WaitForSlot(GraphicsDevice& gpu) {
    const uint32_t slot = gpu.frameSlot;
    if (!gpu.frameFencePending[slot]) return;
    ProfilerTimer& fence = GetProfilerTimer(ProfilerRow::FrameFence);
    fence.Start();
    {
        RenderThreadActivityScope waiting(RenderThreadActivity::FenceWait);
        gpu.graphicsQueue->waitForCommandFence(gpu.frameFences[slot].get());
    }
    fence.Stop();
    gpu.frameFencePending[slot] = 0;
    // The timestamps are complete only once the slot's fence has passed, so they are read here and
    // not at submission. A difference of 16,600,000 ns is published as 16.6 ms; an end before its
    // start is published as 0.
    RenderQueryPool* pool = gpu.timestampPools[slot].get();
    if (pool->getCount() >= 2 && pool->queryResults()) {
        const uint64_t* results = pool->getResults();
        const double gpuMs = results[1] >= results[0] ? static_cast<double>(results[1] - results[0]) / kNsPerMs : 0.0;
        GetProfilerTimer(ProfilerRow::GpuFrame).value.exchange(gpuMs);
    }
}

// What the new slot released and owned.
void ReleaseSlot(FrameSlotState& slot) {
    std::vector<GuestResource*> releases;
    // Swapped out first, so a release added to the slot while the loop runs does not disturb the
    // vector being walked.
    releases.swap(slot.releases);
    for (GuestResource* record : releases) ReleaseRecord(record);
    for (RetiredObject& object : slot.owned) object.destroy(object.object);
    slot.owned.clear();
    if (slot.upload) slot.upload->Reset();
}

} // namespace

// RefreshSwapChain calls this every time, so a changed setting takes effect at the next present.
// Mailbox replaces a waiting image with a newer one without tearing; where it is not supported,
// the mode that setVsyncEnabled leaves stays in force.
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

// Waits for the pending frames and then for an empty list of its own. It records into slot 0's
// command list, so it must not run while that list is open; the callers here run between one
// frame's submission and the next frame's begin. A failure is logged and the function returns
// without having waited for everything.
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
    // Slot 0's fence was waited for above, so its list and fence are free to use again. A fence
    // signals after all earlier work on its queue, so this one also covers lists submitted outside
    // the frame slots.
    RenderCommandList* list = gpu.frameCommandLists[0].get();
    Error error;
    if (!list->begin(&error) || !list->end(&error) ||
        !gpu.graphicsQueue->executeCommandLists(list, gpu.frameFences[0].get(), &error) ||
        !gpu.graphicsQueue->waitForCommandFence(gpu.frameFences[0].get(), &error)) {
        LogError("WaitForGpuIdle", "The GPU could not be waited for: {}", error.Message());
    }
}

// Runs after the frame slot has advanced and before BeginFrameCommandList, which needs the
// acquired image. When a rebuild is needed but not allowed, SwapChainResizePending is raised
// instead; otherwise it is cleared.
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
        // Signals the current slot's semaphore, the one EndAndSubmitFrame waits for when it
        // submits this slot. After a failure the frame is drawn into the placeholder and not
        // presented.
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
    if (gpu.swapChainValid) {
        ChooseBackBufferTexture(gpu, allowResize);
    } else {
        // With nothing to present to, the frame's draws still need a target, so they go to the
        // placeholder texture.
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
    // Vulkan requires a query to be reset before it is written again.
    list->resetQueryPool(timestamps, 0, 2);
    list->writeTimestamp(timestamps, 0);
    // A newly begun list inherits no bindings, so the layout and the sets are bound for every
    // frame, the layout first. Sets 0 to 2 are all the one texture set; set 3 holds the samplers.
    list->setGraphicsPipelineLayout(gpu.pipelineLayout.get());
    list->setGraphicsDescriptorSet(gpu.textureSet.get(), 0);
    list->setGraphicsDescriptorSet(gpu.textureSet.get(), 1);
    list->setGraphicsDescriptorSet(gpu.textureSet.get(), 2);
    list->setGraphicsDescriptorSet(gpu.samplerSet.get(), 3);

    CommandListOpen.exchange(1);
    // Stored before the wake, so a thread that wakes and checks the gate again finds it open.
    RenderReadyGate.exchange(1);
    os::WakeByAddressAll(&RenderReadyGate);
}

// Brightness 0.5 gives g = 1 and exponent 1, no change; 1.0 gives g = 1.6 and 0.625, which
// brightens; 0.0 gives g = 0.4 and 2.5, which darkens. The clamps are only reached below -0.25 and
// above 3.0.
float BrightnessExponent(float brightness) {
    const float g = 1.0f + (brightness - kNeutralBrightness) * kBrightnessGain;
    if (g < kLowestGamma) return kExponentAtLowest;
    if (g > kHighestGamma) return kExponentAtHighest;
    return 1.0f / g;
}

// `wait` is handed on as the permission to rebuild the swap chain and to resize the render
// targets. When it is false, both stay pending for a later Present.
void HandlePresent(bool wait) {
    RenderThreadState& state = RenderState();
    GraphicsDevice& gpu = *HostDevice;
    PublishStatistics(state);
    CommandListOpen.exchange(0);
    EndAndSubmitFrame(gpu);
    // Everything from here on works on the new slot. Its fence must be waited for before its image
    // is acquired, its releases run and its command list is begun.
    gpu.frameSlot = (gpu.frameSlot + 1) % kFrameSlotCount;
    WaitForSlot(gpu);
    // The new command list starts without the state set on the last one, so all of it has to be
    // sent again.
    MarkAllDirty(state);
    state.quadUpload = {};
    state.quadUploadIndices = 0;
    // Only FIFO waits here; ApplyVsync picks mailbox where it is supported, and then this is
    // skipped.
    if (gpu.vulkan && gpu.swapChainValid && HostDeviceCapabilities.presentWait && Config::VSync.Value &&
        gpu.swapChain->getPresentMode() == RenderPresentMode::FIFO) {
        ProfilerTimer& presentWait = GetProfilerTimer(ProfilerRow::PresentWait);
        presentWait.Start();
        RenderThreadActivityScope presenting(RenderThreadActivity::Presenting);
        gpu.swapChain->wait();
        presentWait.Stop();
    }
    RefreshSwapChain(wait);

    const int64_t beginStart = os::MonotonicNs();
    ReleaseSlot(state.slots[gpu.frameSlot]);
    BeginFrameCommandList(wait);
    // Swapped out before the replay, so a command that is deferred again lands in the empty vector
    // and waits for the next Present instead of being run in this loop.
    std::vector<RenderCommand> deferred;
    deferred.swap(state.deferred);
    for (const RenderCommand& command : deferred) ExecuteRenderCommand(command);
    GetProfilerTimer(ProfilerRow::BeginCommandListWork).Add(MsSince(beginStart));

    // Counted only after the next frame has begun and the deferred commands have run, so a woken
    // waiter finds both done. The count rises before the wake, so the waiter sees the new value.
    TheFrameCounters.completed.fetch_add(1);
    os::WakeByAddressAll(&TheFrameCounters.completed);
    GetProfilerTimer(ProfilerRow::RenderThreadWork).Start();
}
