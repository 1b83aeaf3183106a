/*
 * Wraps three guest routines in host work, registered against their guest addresses at the end.
 * The frame hook corrects the frame time in guest memory before anything reads it, so the game's
 * routine and the host's atomic copies work from one value. The other two differ in order: the
 * main hook acts before the game's routine, the voice hook after it.
 */
#include "app/game_loop_hooks.h"

#include <algorithm>
#include <cmath>

#include "base/folders.h"
#include "base/process_state.h"
#include "config/config.h"
#include "gpu/profiler_timer.h"
#include "multiplayer/extended_multiplayer.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"
#include "window/game_window.h"

namespace {

constexpr int kLowestSnappedFrameRate = 15;
constexpr double kFrameTimeSnapWindow = 0.00001; // seconds

} // namespace

float SnapFrameTime(float frameTime, const FrameRateTarget& rate) {
    // Also keeps a zero target away from the division below.
    if (rate.target < kLowestSnappedFrameRate || rate.target >= rate.cap) return frameTime;
    const double period = 1.0 / rate.target;
    // With a target of 60 the period is 0.0166667 s: 0.016672 is about 5 microseconds off and
    // snaps, while 0.0167 is about 33 off and passes unchanged.
    if (std::fabs(static_cast<double>(frameTime) - period) < kFrameTimeSnapWindow) return static_cast<float>(period);
    return frameTime;
}

void PaceGuestFrame(X86Context& ctx, uint8_t* base) {
    const FrameRateTarget rate =
        ComputeFrameRateTarget(GameWindowRefreshRate(), Config::FPS.ReadValue(), Config::VSync.ReadValue());
    const float measured = GuestLoad<float>(base, kGuestFrameTimeAddress);
    const float snapped = SnapFrameTime(measured, rate);
    if (snapped != measured) GuestStore<float>(base, kGuestFrameTimeAddress, snapped);

    const double delta = GuestLoad<float>(base, kGuestFrameTimeAddress);
    GuestFrameDeltaTime.store(delta, std::memory_order_relaxed);
    // A separate load and store, not one atomic addition, so the total stays right only while a
    // single thread adds to it.
    GuestFrameTimeTotal.store(GuestFrameTimeTotal.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    GuestFrameGameMode.store(GuestLoad<int32_t>(base, kGuestGameModeAddress), std::memory_order_relaxed);

    ProfilerTimer& gameThread = GetProfilerTimer(ProfilerRow::GameThread);
    gameThread.Start();
    UpdateExtendedMultiplayer(ctx, base);
    sub_0x00057630(ctx, base);
    gameThread.Stop();
    GetProfilerTimer(ProfilerRow::DrawRecording).PublishTotal();
    GetProfilerTimer(ProfilerRow::StateFlush).PublishTotal();
}

void GameMainHook(X86Context& ctx, uint8_t* base) {
    GameStarted.store(true);
    WriteExecutablePathToRegistry();
    sub_0x00011AD0(ctx, base);
}

void ApplyVoiceLanguageHook(X86Context& ctx, uint8_t* base) {
    sub_0x00055BE0(ctx, base);
    // Written last so that the setting replaces whatever the game's set-up left there.
    GuestStore<uint32_t>(base, kGuestVoiceLanguageAddress, static_cast<uint32_t>(Config::VoiceLanguage.ReadValue()));
}

TW_GUEST_FUNCTION(0x00057630, PaceGuestFrame)
TW_GUEST_FUNCTION(0x00011AD0, GameMainHook)
TW_GUEST_FUNCTION(0x00055BE0, ApplyVoiceLanguageHook)
