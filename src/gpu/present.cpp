#include "gpu/present.h"

#include <mutex>
#include <optional>

#include "base/log.h"
#include "config/config.h"
#include "gpu/aspect_ratio.h"
#include "gpu/buffer_upload.h"
#include "gpu/frame_pacer.h"
#include "gpu/host_device.h"
#include "gpu/profiler_timer.h"
#include "gpu/render_command_queue.h"
#include "gpu/render_targets.h"
#include "gpu/render_thread_state.h"
#include "gpu/staging_memory.h"
#include "gpu/ui_hooks.h"
#include "os/os.h"
#include "window/render_size_flags.h"

std::shared_mutex FrameLock;

namespace {

constexpr double kNsPerMs = 1'000'000.0;
// A render thread whose last frame-fence wait took longer than this is
// behind: the present waits for its frame.
constexpr double kSlowFrameFenceMs = 0.1;
// How often a waiting present looks at the clock to tell a stalled render
// thread.
constexpr int64_t kStallCheckNs = 1'000'000'000;

// The last-present record; the presenting thread only.
int64_t gLastPresentNs = 0;
bool gHasLastPresent = false;
// The render size the last waiting present saw.
RenderSize gLastRenderSize {};

std::atomic<int64_t> gStallReportNs {kStalledFrameReportNs};

thread_local uint8_t tPresentMode = 1;
thread_local std::optional<FramePacer> tPresentPacer;

// Waits until the completed-frame count equals `wanted`. Ten seconds without
// progress are told once, with both counters and what the render thread is
// in; the wait goes on.
void WaitForCompletedFrames(uint32_t wanted) {
    uint32_t completed = TheFrameCounters.completed.load();
    int64_t lastProgress = NowNs();
    bool told = false;
    while (completed != wanted) {
        os::WaitOnAddressNs(&TheFrameCounters.completed, &completed, sizeof completed, kStallCheckNs);
        const uint32_t seen = TheFrameCounters.completed.load();
        if (seen != completed) {
            completed = seen;
            lastProgress = NowNs();
            continue;
        }
        const int64_t stalled = NowNs() - lastProgress;
        if (!told && stalled >= gStallReportNs.load(std::memory_order_relaxed)) {
            told = true;
            LogError("Video::Present",
                     "The render thread has completed no frame for {} s (completed {}, submitted {}, waiting for {}); "
                     "still waiting; the render thread is in {}",
                     stalled / 1'000'000'000, completed, TheFrameCounters.submitted.load(), wanted,
                     RenderThreadActivityText(CurrentRenderThreadActivity.load(std::memory_order_relaxed)));
        }
    }
}

// Whether this present waits for the frame it queues.
bool DecideWait(const X86Context* context) {
    if (ResolutionChangedFlag.load()) {
        PresentWaitRequest.exchange(0);
        return true;
    }
    // Every operand is evaluated, as each consumes or reads its own state.
    const bool slowFence = GetProfilerTimer(ProfilerRow::FrameFence).value.load() > kSlowFrameFenceMs;
    const bool vsync = Config::VSync.ReadValue();
    const bool requested = PresentWaitRequest.exchange(0) != 0;
    const bool resizePending = SwapChainResizePending.load() != 0;
    return slowFence || vsync || requested || resizePending || tPresentMode == 0 || context == nullptr;
}

} // namespace

namespace Video {

void Present(X86Context* context) {
    ProfilerTimer& presentTimer = GetProfilerTimer(ProfilerRow::Present);
    presentTimer.Start();
    {
        std::unique_lock lock(FrameLock);
        const int64_t now = NowNs();
        if (gHasLastPresent) PresentFramePeriodMs.exchange(static_cast<double>(now - gLastPresentNs) / kNsPerMs);
        gLastPresentNs = now;
        gHasLastPresent = true;

        const uint32_t frame = TheFrameCounters.submitted.load();
        ProfilerTimer& endWait = GetProfilerTimer(ProfilerRow::FrameEndWait);
        endWait.Start();
        WaitForCompletedFrames(frame);
        endWait.Stop();

        if (const auto buildUiFrame = CurrentUiHooks().buildFrame) buildUiFrame(context);
        const bool wait = DecideWait(context);

        const uint32_t next = frame + 1;
        ResetStagingForFrame(next);
        ResetBufferUploadPoolForFrame(next);
        RenderCommand present = RenderCommand::Of(RenderCommandType::Present);
        present.present.wait = wait ? 1 : 0;
        SubmitRenderCommand(present);
        TheFrameCounters.submitted.store(next);

        if (wait) {
            WaitForCompletedFrames(next);
            const RenderSize size = GetRenderSize();
            if (size.width != gLastRenderSize.width || size.height != gLastRenderSize.height) {
                UpdateAspectRatioParams();
                gLastRenderSize = size;
            }
        }
    }
    if (tPresentMode == 0) {
        if (!tPresentPacer) tPresentPacer.emplace();
        tPresentPacer->period = kPresentModePeriodNs;
        tPresentPacer->Wait(static_cast<int>(PacerMode::Timer));
    }
    presentTimer.Stop();
}

} // namespace Video

uint8_t CurrentPresentMode() {
    return tPresentMode;
}

void SetCurrentPresentMode(uint8_t mode) {
    tPresentMode = mode;
}

void SetStalledFrameReportForTesting(int64_t ns) {
    gStallReportNs.store(ns > 0 ? ns : kStalledFrameReportNs);
}
