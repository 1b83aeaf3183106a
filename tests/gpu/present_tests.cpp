// Video::Present without a device (the UI frame on a headless UI context):
// the commands it queues are taken by a
// stand-in render thread that completes frames when told. The wait decision
// for every reason, one frame in flight otherwise, the resets of the next
// frame's staging memory and upload pool, the frame period, the 60 Hz pacing
// of present mode 0, and the report of a render thread that stopped.
#include <gtest/gtest.h>

#include <set>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <imgui.h>

#include "config/config.h"
#include "gpu/aspect_ratio.h"
#include "gpu/buffer_upload.h"
#include "gpu/frame_pacer.h"
#include "gpu/host_device.h"
#include "gpu/present.h"
#include "gpu/profiler_timer.h"
#include "gpu/render_command_queue.h"
#include "gpu/render_targets.h"
#include "gpu/render_thread_state.h"
#include "gpu/staging_memory.h"
#include "os/os.h"
#include "support/log_capture.h"
#include "ui/imgui_platform.h"
#include "window/render_size_flags.h"

namespace {

// Takes every queued command; completes each Present while `complete` is
// set (or as soon as it is set again), waking the waiters.
class StandInRenderThread {
public:
    StandInRenderThread() : thread_([this] { Run(); }) {}
    ~StandInRenderThread() {
        stop_ = true;
        complete = true;
        thread_.join();
    }

    std::atomic<bool> complete {true};
    std::vector<uint8_t> WaitBytes() {
        std::lock_guard lock(mutex_);
        return waits_;
    }
    // The wait bytes once at least `count` presents arrived (up to 10 s).
    std::vector<uint8_t> WaitBytesOf(size_t count) {
        for (int i = 0; i < 10'000 && WaitBytes().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return WaitBytes();
    }

private:
    void Run() {
        RenderCommand commands[kRenderCommandDequeueMax];
        uint32_t owed = 0;
        for (;;) {
            const uint32_t n = DequeueRenderCommandsTimed(commands, 1000);
            // Ends only with the queue drained and every frame completed.
            if (stop_ && n == 0 && owed == 0) return;
            for (uint32_t i = 0; i < n; ++i) {
                if (commands[i].type != RenderCommandType::Present) continue;
                std::lock_guard lock(mutex_);
                waits_.push_back(commands[i].present.wait);
                ++owed;
            }
            while (owed && complete) {
                --owed;
                TheFrameCounters.completed.fetch_add(1);
                os::WakeByAddressAll(&TheFrameCounters.completed);
            }
        }
    }

    std::atomic<bool> stop_ {false};
    std::mutex mutex_;
    std::vector<uint8_t> waits_;
    std::thread thread_;
};

class VideoPresentTest : public testing::Test {
protected:
    void SetUp() override {
        // The UI frame each present builds: the UI library headless on its own font.
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.Fonts->AddFontDefault();
        unsigned char* texels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&texels, &width, &height);
        ImGuiPlatformInit();
        savedVsync = Config::VSync.Value;
        Config::VSync.Value = false;
        ResolutionChangedFlag = 0;
        SwapChainResizePending = 0;
        PresentWaitRequest = 0;
        GetProfilerTimer(ProfilerRow::FrameFence).value = 0.0;
        SetCurrentPresentMode(1);
        // Counters in step, as the render thread leaves them between frames.
        TheFrameCounters.completed = TheFrameCounters.submitted.load();
    }
    void TearDown() override {
        Config::VSync.Value = savedVsync;
        ResolutionChangedFlag = 0;
        SwapChainResizePending = 0;
        PresentWaitRequest = 0;
        GetProfilerTimer(ProfilerRow::FrameFence).value = 0.0;
        SetCurrentPresentMode(1);
        SetStalledFrameReportForTesting(0);
        ImGuiPlatformShutdown();
        ImGui::DestroyContext();
    }
    bool savedVsync = true;
    X86Context context {};
};

} // namespace

TEST_F(VideoPresentTest, TheWaitDecisionTable) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool nullContext;
        bool waits;
    };
    const Case cases[] = {
        {"nothing asks for a wait", [] {}, false, false},
        {"a null context (the installer's loop)", [] {}, true, true},
        {"VSync", [] { Config::VSync.Value = true; }, false, true},
        {"a queued texture upload", [] { PresentWaitRequest = 1; }, false, true},
        {"a pending swap-chain rebuild", [] { SwapChainResizePending = 1; }, false, true},
        {"a slow frame fence", [] { GetProfilerTimer(ProfilerRow::FrameFence).value = 0.25; }, false, true},
        {"a frame fence of exactly 0.1 ms", [] { GetProfilerTimer(ProfilerRow::FrameFence).value = 0.1; }, false,
         false},
        {"present mode 0", [] { SetCurrentPresentMode(0); }, false, true},
        {"a resolution change (which also takes the upload request)",
         [] {
             ResolutionChangedFlag = 1;
             PresentWaitRequest = 1;
         },
         false, true},
    };
    StandInRenderThread renderThread;
    size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        Video::Present(c.nullContext ? nullptr : &context);
        const std::vector<uint8_t> waits = renderThread.WaitBytesOf(before + 1);
        ASSERT_EQ(waits.size(), before + 1);
        EXPECT_EQ(waits.back(), c.waits ? 1 : 0);
        EXPECT_EQ(PresentWaitRequest.load(), 0) << "every present consumes the upload request";
        if (c.waits) {
            EXPECT_EQ(TheFrameCounters.completed.load(), TheFrameCounters.submitted.load());
        }
        // Back to neutral for the next row.
        Config::VSync.Value = false;
        ResolutionChangedFlag = 0;
        SwapChainResizePending = 0;
        GetProfilerTimer(ProfilerRow::FrameFence).value = 0.0;
        SetCurrentPresentMode(1);
        Video::Present(&context); // settles the frame in flight, if any
        before += 2;
        renderThread.WaitBytesOf(before);
    }
}

TEST_F(VideoPresentTest, WithoutAReasonOneFrameStaysInFlight) {
    StandInRenderThread renderThread;
    renderThread.complete = false;
    const uint32_t before = TheFrameCounters.submitted.load();
    Video::Present(&context); // returns with its frame queued, not completed
    EXPECT_EQ(TheFrameCounters.submitted.load(), before + 1);
    EXPECT_EQ(TheFrameCounters.completed.load(), before);

    // The next present waits for that frame before it queues its own.
    std::atomic<bool> returned {false};
    std::thread second([&] {
        X86Context own {};
        Video::Present(&own);
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned.load());
    EXPECT_EQ(TheFrameCounters.submitted.load(), before + 1);
    renderThread.complete = true;
    second.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(TheFrameCounters.submitted.load(), before + 2);
    EXPECT_EQ(renderThread.WaitBytesOf(2), (std::vector<uint8_t> {0, 0}));
}

TEST_F(VideoPresentTest, EachPresentResetsTheNextFramesStagingAndUploadPool) {
    StandInRenderThread renderThread;
    for (int i = 0; i < 4; ++i) {
        const uint32_t next = TheFrameCounters.submitted.load() + 1;
        StagingAllocatorFor(next).Allocate(4096); // left over from frame next - 3
        ASSERT_GT(StagingAllocatorFor(next).Offset(), 0u);
        Video::Present(nullptr);
        EXPECT_EQ(StagingAllocatorFor(next).Offset(), 0u);
        EXPECT_EQ(StagingFrame(), next);
        EXPECT_EQ(BufferUploadFrame(), next);
        EXPECT_EQ(TheFrameCounters.submitted.load(), next);
    }
}

TEST_F(VideoPresentTest, TheFramePeriodIsTheTimeBetweenTwoPresents) {
    StandInRenderThread renderThread;
    Video::Present(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Video::Present(nullptr);
    const double period = PresentFramePeriodMs.load();
    EXPECT_GE(period, 19.0);
    EXPECT_LT(period, 2000.0);
}

TEST_F(VideoPresentTest, PresentModeZeroPacesTheThreadAtSixtyHertz) {
    StandInRenderThread renderThread;
    std::thread([&] {
        SetCurrentPresentMode(0);
        X86Context own {};
        // The pacer's deadlines count from its first wait, inside the first
        // Present: timed from before it, a delay after it cannot shorten
        // what is measured.
        const int64_t start = NowNs();
        Video::Present(&own);
        for (int i = 0; i < 6; ++i) Video::Present(&own);
        const int64_t elapsed = NowNs() - start;
        EXPECT_GE(elapsed, 6 * 16'666'667LL - 1'000'000);
    }).join();
    const std::vector<uint8_t> waits = renderThread.WaitBytesOf(7);
    EXPECT_EQ(waits, std::vector<uint8_t>(7, 1));
}

TEST_F(VideoPresentTest, AStoppedRenderThreadIsToldOnceAndTheWaitGoesOn) {
    SetStalledFrameReportForTesting(200'000'000);
    StandInRenderThread renderThread;
    renderThread.complete = false;
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2600));
        renderThread.complete = true;
    });
    const uint32_t before = TheFrameCounters.submitted.load();
    // The stand-in stands still where a real render thread would block.
    CurrentRenderThreadActivity = RenderThreadActivity::PipelineBuild;
    const std::string log = CaptureLog([&] { Video::Present(nullptr); });
    CurrentRenderThreadActivity = RenderThreadActivity::WaitingForCommands;
    release.join();
    EXPECT_EQ(TheFrameCounters.completed.load(), before + 1); // it did wait to the end
    const std::string line = "[Video::Present] The render thread has completed no frame for ";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << "told once: " << log;
    EXPECT_NE(log.find("(completed " + std::to_string(before) + ", submitted " + std::to_string(before + 1) +
                       ", waiting for " + std::to_string(before + 1) +
                       "); still waiting; the render thread is in a pipeline build\n"),
              std::string::npos)
        << log;
}

// Every step the stall report can name has words of its own.
TEST(RenderThreadActivityText, EachActivityIsNamedAndNoTwoAlike) {
    std::set<std::string> texts;
    for (uint32_t i = 0; i < static_cast<uint32_t>(RenderThreadActivity::Count); ++i) {
        const std::string text = RenderThreadActivityText(static_cast<RenderThreadActivity>(i));
        EXPECT_NE(text, "an unknown step") << i;
        EXPECT_TRUE(texts.insert(text).second) << text;
    }
    EXPECT_EQ(texts.count("the present"), 1u);
    EXPECT_EQ(texts.count("a frame fence"), 1u);
    EXPECT_EQ(texts.count("a pipeline build"), 1u);
}

TEST_F(VideoPresentTest, AWaitedFrameWithANewRenderSizeLeavesItsAspectValues) {
    StandInRenderThread renderThread;
    const RenderSize saved = GetRenderSize();
    PublishRenderSize({1920, 1200}); // raises ResolutionChangedFlag: the present waits
    UiScale = AspectParams::insetScale = AspectParams::horizontalFactor = -1;
    Video::Present(&context);
    EXPECT_FLOAT_EQ(UiScale, 2.5f);
    EXPECT_NEAR(AspectParams::horizontalFactor, 0.8333333f, 1e-6);
    EXPECT_NEAR(AspectParams::insetScale, 0.9f, 1e-6);
    EXPECT_NEAR(AspectParams::insetOffsetY, 90.0f, 1e-3);
    // A waited frame of the same size leaves the values alone.
    UiScale = -1;
    ResolutionChangedFlag = 1;
    Video::Present(&context);
    EXPECT_FLOAT_EQ(UiScale, -1.0f);
    PublishRenderSize(saved);
    UpdateAspectRatioParams();
}
