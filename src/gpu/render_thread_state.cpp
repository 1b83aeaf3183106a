/*
 * Keeps one heap-allocated render-thread state and resets it at three scopes: whole, at frame
 * begin, or its dirty flags alone. The slot accessors follow HostDevice->frameSlot, so HostDevice
 * must be set first and a result belongs to that slot only. The atomics live outside the state, so
 * a reset leaves them unchanged.
 */
#include "gpu/render_thread_state.h"

#include "gpu/guest_resource.h"
#include "os/os.h"

namespace {

constexpr double kNsPerMs = 1'000'000.0;

} // namespace

FrameCounters TheFrameCounters;
std::atomic<RenderThreadActivity> CurrentRenderThreadActivity {RenderThreadActivity::WaitingForCommands};

const char* RenderThreadActivityText(RenderThreadActivity activity) {
    switch (activity) {
    case RenderThreadActivity::WaitingForCommands: return "the wait for commands";
    case RenderThreadActivity::Recording: return "command recording";
    case RenderThreadActivity::Submitting: return "the frame's submission";
    case RenderThreadActivity::Presenting: return "the present";
    case RenderThreadActivity::AcquiringImage: return "the swap chain's image acquisition";
    case RenderThreadActivity::FenceWait: return "a frame fence";
    case RenderThreadActivity::PipelineBuild: return "a pipeline build";
    case RenderThreadActivity::GpuIdleWait: return "the wait for an idle GPU";
    // Count and values outside the enum both reach the fallback text.
    case RenderThreadActivity::Count: break;
    }
    return "an unknown step";
}
PublishedRenderCounters LastFrameRenderCounters;

RenderThreadState& RenderState() {
    static RenderThreadState* state = new RenderThreadState;
    return *state;
}

void ResetRenderThreadState() {
    RenderThreadState& state = RenderState();
    for (FrameSlotState& slot : state.slots) {
        // RetiredObject has no destructor, so its object must be destroyed here, before the list
        // goes.
        for (RetiredObject& object : slot.owned) object.destroy(object.object);
    }
    state.~RenderThreadState();
    // Rebuilding at the same address keeps the pointer in RenderState valid.
    new (&state) RenderThreadState;
}

void MarkAllDirty(RenderThreadState& state) {
    // Relies on the member defaults meaning dirty; a new flag must default to true.
    state.dirty = DirtyFlags {};
}

FrameSlotState& CurrentFrameSlot() {
    return RenderState().slots[HostDevice->frameSlot];
}

UploadAllocator& CurrentUploadPool() {
    FrameSlotState& slot = CurrentFrameSlot();
    if (!slot.upload) slot.upload = std::make_unique<UploadAllocator>(*HostDevice->device);
    return *slot.upload;
}

void ResetFrameBeginState() {
    RenderThreadState& state = RenderState();
    state.lastPipeline = nullptr;
    state.boundFramebuffer = nullptr;
    GuestSurface* backBuffer = HostDevice->backBuffer;
    state.colorTarget = backBuffer;
    state.pipelineState.colorFormat = plume::RenderFormat::B8G8R8A8_UNORM;
    // Without a back buffer the count falls back to 1.
    state.pipelineState.sampleCount = backBuffer ? backBuffer->sampleCount : 1;
    state.dirty.framebuffer = true;
    state.dirty.pipeline = true;
}

void ForgetSwapChainFramebuffers() {
    // Destroys the framebuffers at once, not through a frame slot, so the GPU must have finished
    // with them.
    RenderState().postPassFramebuffers.clear();
}

double MsSince(int64_t startNs) {
    // For example, 2,500,000 ns gives 2.5.
    return static_cast<double>(os::MonotonicNs() - startNs) / kNsPerMs;
}
