// The game's frame rate: the target the player chose (FPS and VSync of
// section Video, capped by the display), the cutscene rate, the main loop's
// wait for the next frame boundary, and the frame time every game routine
// and every delta-time patch reads.
//
// The game-loop thread runs all of it (the options menu's clamp on the thread
// that draws the menu, the same game thread), so the host state has no lock.
#pragma once

#include <cstdint>

#include "patches/cutscene_rate.h"
#include "runtime/x86_context.h"

class IConfigDef;

// --------------------------------------------------------------- game data

constexpr uint32_t kGuestFrameRateWord = 0x0054DD80;     // i32 frames per second
constexpr uint32_t kGuestTickCapWord = 0x0054DD64;       // i32 most 60 Hz-sized catch-up steps per frame
constexpr uint32_t kGuestFrameIntervalWord = 0x0054DD40; // i32 ticks of 1/rate s per frame (2 in cutscenes)
constexpr uint32_t kGuestNoWaitByte = 0x0054DD44;        // u8 non-zero: no wait this tick
constexpr uint32_t kGuestTimingResetByte = 0x004EACDD;   // u8 non-zero: forget the time since the last tick
constexpr uint32_t kGuestYieldByte = 0x0054C770;         // u8 non-zero: give up the time slice
constexpr uint32_t kGuestFrameWaitWord = 0x00541808;     // u32 non-zero: also the thread's frame wait
constexpr uint32_t kGuestForcedFrameTime = 0x00541FB0;   // f32 used instead of the measured time when > 0
constexpr uint32_t kGuestElapsedTime = 0x00541FAC;       // f32 unclamped elapsed seconds
constexpr uint32_t kGuestWholeTicksWord = 0x0054DD3C;    // i32 whole ticks of this frame, at least 1
constexpr uint32_t kGuestTimeFactor1 = 0x0054DD4C;       // f32
constexpr uint32_t kGuestTimeFactor2 = 0x0054DD54;       // f32
constexpr uint32_t kGuestScaledTime1 = 0x0054DD48;       // f32 frame time x factor 1 (and at 0x54DD58)
constexpr uint32_t kGuestScaledTime1Copy = 0x0054DD58;
constexpr uint32_t kGuestScaledTime2 = 0x0054DD50; // f32 frame time x factor 2 (and at 0x54DD5C)
constexpr uint32_t kGuestScaledTime2Copy = 0x0054DD5C;
constexpr uint32_t kGuestFrameCounterWord = 0x0054DDB8; // u32 +1 per tick
constexpr uint32_t kGuestCounterGateByte = 0x005415A0;  // u8 zero: the two counters below advance too
constexpr uint32_t kGuestCounterA = 0x0054DDBC;
constexpr uint32_t kGuestCounterB = 0x0054DDC0;
constexpr uint32_t kGuestStageTimerStopByte = 0x0054DDF8; // u8 zero: the stage timer advances
constexpr uint32_t kGuestStageTimer = 0x0054DDC4;         // f32
constexpr uint32_t kGuestRunningTime = 0x0054DDC8;        // f32
constexpr uint32_t kGuestTimeLimit = 0x0054DDCC;          // f32, > 0 when the stage has one
constexpr uint32_t kGuestRemainingTime = 0x0054DDD0;      // f32
constexpr uint32_t kGuestNoLimitRemaining = 0x0042BD78;   // f32 the remaining time without a limit

// -------------------------------------------------------------- host state

// The cutscene flag (CutsceneActive) is the cutscene patches'
// (patches/cutscene_rate.h), read here.

// Whether the frame limiter is off (the target reached its cap); worked out
// by every UpdateFrameRateTarget, false during an Original-rate cutscene.
extern bool UncappedFrameRate;
// The rate PaceMainLoopTick measured while the limiter is off; 0 until then.
// Kept while the limiter is on and used again once it is off.
extern uint32_t MeasuredFrameRate;

// ----------------------------------------------------------------- entries

// UpdateFrameRateTarget (declared in patches/game_entries.h: translated code
// calls it): outside an Original-rate cutscene, overwrites the rate word and
// the tick cap 0x54DD64 with the player's target (the measured rate when
// unlimited), max(1, ceil(rate / 1000 x 50)) ticks; in an unlocked cutscene
// both words are the rate, at least 30. An FPS of 0 or less counts as 15 and
// is told once. Uses neither the context's registers nor the stack.

// 0x56FC0, the whole replacement of the game's per-frame pacing: waits for
// the next frame boundary at the rate word (or measures the frame when
// unlimited), writes the frame time 0x541FA8 and the elapsed time 0x541FAC,
// then does the game's bookkeeping (ticks, scaled times, counters, stage and
// running times, remaining time). Takes no stack argument: esp + 4; al = the
// byte 0x54DDF8. Game-loop thread.
void PaceMainLoopTick(X86Context& ctx, uint8_t* base);

// The options menu's clamp after it changed an integer setting: for FPS only,
// a negative value becomes 0 and one above the unlimited value L =
// max(refresh, 240) + 1 becomes L. Other definitions are left alone. The
// thread that draws the options menu (the options menu is not part of this
// build yet: nothing calls it but tests).
void ClampFpsOption(const IConfigDef* definition);

// ------------------------------------------------------------------- seams

// The clock, sleep and yield of the main loop's pacing, and the display
// refresh rate it reads; a null member keeps the real one (NowNs,
// EnsureTimerResolution + HybridSleepUntil, os::YieldThread,
// GameWindowRefreshRate). A fake clock's sleep advances the clock to (or
// past) the deadline. The per-object timers of the fixed-rate updates read
// the same clock. Tests and benchmarks only, with no game thread running.
struct MainLoopTimingHooks {
    int64_t (*now)() = nullptr;
    void (*sleepUntil)(int64_t deadline) = nullptr;
    void (*yield)() = nullptr;
    int (*refreshRate)() = nullptr;
};
void SetMainLoopTimingHooks(const MainLoopTimingHooks& hooks);

// The nanosecond clock of the pacing (NowNs unless a hook replaced it). Any
// thread.
int64_t PacingNowNs();

// Forgets the pacing's state (the epoch, the previous tick, the measured
// rate, the limiter flag, the cutscene flag and the told FPS line), as at
// start. Tests only.
void ResetMainLoopPacing();
