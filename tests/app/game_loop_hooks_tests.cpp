// The game-loop hooks: the frame-rate target and the frame-time snap, the
// per-frame hook around the demo's frame routine, the voice language.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/game_loop_hooks.h"
#include "base/process_state.h"
#include "config/config.h"
#include "gpu/profiler_timer.h"
#include "guest/demo_layout.h"
#include "guest/stand_in.h"
#include "patches/frame_rate.h"
#include "runtime/guest_function.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "runtime/guest_test_fixture.h"
#include "window/game_window.h"

TEST(FramePacing, TargetAndSnapTable) {
    struct Case {
        int refresh, fps;
        bool vsync;
        int target, cap;
        float measured, result;
    } cases[] = {
        // 60 fps on a 144 Hz display: within 10 us of 1/60 snaps, 0.0168 does not.
        {144, 60, false, 60, 241, 0.016671f, float(1.0 / 60)},
        {144, 60, false, 60, 241, 0.0168f, 0.0168f},
        {144, 60, false, 60, 241, 0.016657f, float(1.0 / 60)},
        // 1000 fps without VSync: 241 is the cap itself, unlimited: even a
        // time within 10 us of 1/241 stays.
        {144, 1000, false, 241, 241, float(1.0 / 241) + 0.000001f, float(1.0 / 241) + 0.000001f},
        // With VSync the display's rate limits.
        {144, 1000, true, 144, 241, 0.006947f, float(1.0 / 144)},
        // No display mode: refresh 0, cap 241; VSync cannot lower the target.
        {0, 1000, true, 241, 241, 0.00415f, 0.00415f},
        {0, 60, true, 60, 241, 0.01666f, float(1.0 / 60)},
        // Below 15 fps nothing snaps; 15 itself does.
        {60, 10, false, 10, 241, 0.1f, 0.1f},
        {60, 15, false, 15, 241, 0.066670f, float(1.0 / 15)},
        // A hand-edited FPS of 0 or less counts as the lowest option, 15.
        {60, 0, false, 15, 241, 0.066670f, float(1.0 / 15)},
        {60, -3, true, 15, 241, 0.066670f, float(1.0 / 15)},
        // Above 240 Hz the cap follows the display.
        {300, 1000, false, 301, 301, 0.0033f, 0.0033f},
        {300, 250, false, 250, 301, 0.004003f, float(1.0 / 250)},
        {300, 1000, true, 300, 301, 0.003336f, float(1.0 / 300)},
    };
    for (const Case& c : cases) {
        FrameRateTarget rate = ComputeFrameRateTarget(c.refresh, c.fps, c.vsync);
        EXPECT_EQ(rate.target, c.target) << c.refresh << " Hz, " << c.fps << " fps, vsync " << c.vsync;
        EXPECT_EQ(rate.cap, c.cap) << c.refresh << " Hz";
        EXPECT_EQ(SnapFrameTime(c.measured, rate), c.result) << c.measured << " at " << c.target << " fps";
    }
}

// The pacing's clock for the demo's frame routine: a sleep jumps to the
// deadline.
int64_t gFakeNow = 0;
int64_t FakeNow() {
    return gFakeNow;
}
void FakeSleepUntil(int64_t deadline) {
    gFakeNow = std::max(gFakeNow, deadline);
}

// Guest memory with the heaps (the demo's frame routine takes scratch
// memory from the regular heap) and the program's routine table (it calls its
// frame set-up and pacing through it), the pacing on a fake clock.
class GameLoopHooks : public GuestMemoryTest {
protected:
    static void SetUpTestSuite() {
        GuestMemoryTest::SetUpTestSuite();
        GuestHeap::Init();
        FillGuestLookupTable(GuestFunctionTable);
    }
    void SetUp() override {
        GuestMemoryTest::SetUp();
        ResetStandIns();
        ResetMainLoopPacing();
        MainLoopTimingHooks hooks;
        hooks.now = &FakeNow;
        hooks.sleepUntil = &FakeSleepUntil;
        SetMainLoopTimingHooks(hooks);
        GuestStore<int32_t>(base, demo::kFrameIntervalWord, 1);
        GuestStore<uint32_t>(base, demo::kMoviePlayerPointer, 0);
    }
    void TearDown() override {
        SetMainLoopTimingHooks({});
        ResetMainLoopPacing();
    }
};

TEST_F(GameLoopHooks, PaceGuestFrameSnapsPublishesAndRunsTheFrameRoutine) {
    Config::FPS.Value = 60;
    Config::VSync.Value = false;
    GuestStore<float>(base, kGuestFrameTimeAddress, 0.016671f);
    GuestStore<uint32_t>(base, kGuestGameModeAddress, 7);
    GuestStore<uint32_t>(base, demo::kFrameCounter, 0);
    ProfilerEnabled = true;
    GetProfilerTimer(ProfilerRow::DrawRecording).Add(1.25);
    GetProfilerTimer(ProfilerRow::DrawRecording).Add(1.25);
    GetProfilerTimer(ProfilerRow::StateFlush).Add(0.5);
    const double totalBefore = GuestFrameTimeTotal;

    PushCall({30}); // the demo routine's argument: its frame rate
    const uint32_t returnSlot = ctx.esp;
    PaceGuestFrame(ctx, base);

    // The values the frame ran with: the snapped period, the mode at its start.
    EXPECT_EQ(GuestFrameDeltaTime, double(float(1.0 / 60)));
    EXPECT_EQ(GuestFrameTimeTotal, totalBefore + double(float(1.0 / 60)));
    EXPECT_EQ(GuestFrameGameMode, 7);
    // The demo's frame routine ran with the same context (it counts the
    // frame, stores its own rate, which the FPS setting overrides, lets the
    // pacing write the next frame time, and pops its return slot).
    EXPECT_EQ(GuestLoad<uint32_t>(base, demo::kFrameCounter), 1u);
    EXPECT_EQ(GuestLoad<int32_t>(base, demo::kFrameRateWord), 60);
    EXPECT_EQ(GuestLoad<float>(base, kGuestFrameTimeAddress), float(1.0 / 60));
    EXPECT_EQ(ctx.esp, returnSlot + 4);
    // The frame was timed, and the two per-frame totals published.
    ProfilerTimer& gameThread = GetProfilerTimer(ProfilerRow::GameThread);
    EXPECT_EQ(gameThread.active, 1);
    EXPECT_EQ(gameThread.running, 0);
    EXPECT_GT(gameThread.value.load(), 0.0);
    EXPECT_EQ(GetProfilerTimer(ProfilerRow::DrawRecording).value, 2.5);
    EXPECT_EQ(GetProfilerTimer(ProfilerRow::DrawRecording).accumulatorMs, 0.0);
    EXPECT_EQ(GetProfilerTimer(ProfilerRow::StateFlush).value, 0.5);

    // The next frame: 0.0168 s is not the period and runs as measured.
    GuestStore<float>(base, kGuestFrameTimeAddress, 0.0168f);
    PushCall({30});
    PaceGuestFrame(ctx, base);
    EXPECT_EQ(GuestFrameDeltaTime, double(0.0168f));
    EXPECT_EQ(GuestFrameTimeTotal, totalBefore + double(float(1.0 / 60)) + double(0.0168f));
    EXPECT_EQ(GetProfilerTimer(ProfilerRow::DrawRecording).value, 0.0);
    ProfilerEnabled = false;
}

TEST_F(GameLoopHooks, TotalsAreNotCollectedWhileTheProfilerIsOff) {
    ProfilerEnabled = false;
    GetProfilerTimer(ProfilerRow::StateFlush).Add(3.0);
    EXPECT_EQ(GetProfilerTimer(ProfilerRow::StateFlush).accumulatorMs, 0.0);
}

TEST_F(GameLoopHooks, TheDisplaysRefreshRateSetsTheTarget) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    EXPECT_EQ(GameWindowRefreshRate(), 0); // no game window yet
    GameWindow::SdlWindow = window;
    GameWindow::RefreshDisplaySnapshot(); // what the window's main thread publishes
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0);
    EXPECT_EQ(GameWindowRefreshRate(), std::max(mode.refresh_rate, 0));
    GameWindow::SdlWindow = nullptr;
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(GameLoopHooks, VoiceLanguageIsWrittenAfterTheGamesOwnSetUp) {
    for (auto [language, word] : {std::pair {EVoiceLanguage::Japanese, 0u}, std::pair {EVoiceLanguage::English, 1u}}) {
        Config::VoiceLanguage.Value = language;
        GuestStore<uint32_t>(base, kGuestVoiceLanguageAddress, 0xAAAAAAAA);
        // The game's routine writes its own choice first; the hook's value wins.
        ScriptStandIn(0x00055BE0, [](X86Context&, uint8_t* b) {
            GuestStore<uint32_t>(b, kGuestVoiceLanguageAddress, 0x55);
            return 0u;
        });
        uint64_t calls = StandInCallCount(0x00055BE0);
        PushCall({});
        const uint32_t returnSlot = ctx.esp;
        ApplyVoiceLanguageHook(ctx, base);
        EXPECT_EQ(StandInCallCount(0x00055BE0), calls + 1);
        EXPECT_EQ(GuestLoad<uint32_t>(base, kGuestVoiceLanguageAddress), word);
        EXPECT_EQ(ctx.esp, returnSlot + 4);
    }
}
