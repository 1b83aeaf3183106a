#include "guest/demo_scenes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "guest/demo_layout.h"
#include "guest/demo_scripted_pad.h"
#include "guest/demo_sound.h"
#include "guest/demo_timing.h"
#include "guest/demo_ui_scenes.h"
#include "guest/guest_call_site.h"
#include "patches/game_entries.h"
#include "runtime/game_data.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"
#include "runtime/x87_stack.h"

namespace {

constexpr GuestConvention kCdecl = GuestConvention::Cdecl;
constexpr GuestConvention kStdcall = GuestConvention::Stdcall;

// The game's routines the scenes call (the demo's own or stand-ins; the
// host's hooks sit on most of them).
constexpr uint32_t kCutsceneStart = 0x002290E0;           // this-call on the cutscene object
constexpr uint32_t kCutsceneRoutine = 0x00228740;         // the object in esi; eax 1 while it runs
constexpr uint32_t kCutsceneDestroy = 0x002293E0;         // this-call (flags)
constexpr uint32_t kCutsceneLogicDriver = 0x0022B840;     // the object in esi
constexpr uint32_t kCutsceneLogicStep = 0x002280D0;       // this-call (f32 seconds)
constexpr uint32_t kCutsceneSync = 0x0022A540;            // cdecl
constexpr uint32_t kCutsceneSyncPart = 0x0036C600;        // cdecl
constexpr uint32_t kCutsceneKeyEvaluation = 0x0022BBE0;   // the object in esi
constexpr uint32_t kCutsceneTrackEvaluation = 0x0022A240; // cdecl (track, f32 frame)
constexpr uint32_t kKeyInterpolation = 0x00379D20;        // cdecl (key A, key B, f32 frame); x87 result
constexpr uint32_t kSoundStart = 0x0025CBB0;              // this-call on a named sound object
constexpr uint32_t kTweenStep = 0x00316BC0;               // this-call (f32 steps); eax 0 when ended
constexpr uint32_t kPlayerCreate = 0x0008E690;            // stdcall (index, character, 0, kind switch)
constexpr uint32_t kPlayerCreateEnd = 0x0008E9A0;         // this-call on the player object
constexpr uint32_t kPlayerSetUp = 0x00096AD0;             // this-call on the player object
constexpr uint32_t kPlayerDestroy = 0x00096B50;           // this-call on the player object
constexpr uint32_t kPlayerSlotActivate = 0x0006D700;      // this-call on the controller
constexpr uint32_t kPlayerMovement = 0x00084E50;          // cdecl (address of the player pointer)

// The cutscene object and its track.
constexpr uint32_t kLogicStateOffset = 0x28;
constexpr uint32_t kCounterOffset = 0x48;
constexpr uint32_t kKeyListOffset = 0x50;
constexpr uint32_t kSavedIntervalOffset = 0x54;
constexpr uint32_t kTrackOffset = 0x58;
constexpr uint32_t kMusicStartedOffset = 0x5C;
constexpr uint32_t kTrackKeysOffset = 0, kTrackCountOffset = 4, kTrackValueOffset = 8;
constexpr uint32_t kTrackKeySize = 20; // frame, in slope, out slope, value, kind
constexpr uint32_t kKeyValueOffset = 12, kKeyKindOffset = 16;
constexpr uint32_t kKeyKindValue = 0; // kind 1: an event key, which carries no value
constexpr uint32_t kLastCutsceneFrame = demo::kCutsceneKeyCount - 1;
constexpr uint32_t kLastFrameBeforeCut = 30;
constexpr float kCutsceneRate = 30.0f;
constexpr uint32_t kCutsceneTickCap = 60;
constexpr uint32_t kEndedTickCap = 3;
constexpr uint32_t kCutKind = 0x100, kCutChannel = 2;
constexpr uint32_t kSoundNameOffset = 0x50;
constexpr char kMusicName[] = "cutscene_music";
constexpr double kMusicTone = 1900.0; // apart from every other tone of the demo
// The quad that follows the track's value: its left edge at 40 + 3.5 x value
// back-buffer pixels, 24 pixels from the top, 32 pixels a side.
constexpr float kQuadLeft = 40.0f, kQuadUnitsPerValue = 3.5f, kQuadTop = 24.0f, kQuadSide = 32.0f;
constexpr uint32_t kScreenVertexBytes = 28;

// The fade.
constexpr float kFadeStart = 0.02f;
constexpr int32_t kFadeRate = 1 << 19; // a sixteenth of a doubling per step
constexpr float kFadeSteps = 90.0f;

// The players.
constexpr uint32_t kControllerPlayerOffset = 4;
constexpr uint32_t kControllerStateOffset = 0x5C;
constexpr uint32_t kArmSlot = 2, kMoving = 1;
constexpr uint32_t kPlayerFrameTimeOffset = 0x60;
constexpr uint32_t kPlayerPositionOffset = 4;
constexpr uint32_t kPlayerPreviousOffset = 0xD0;
constexpr uint32_t kPlayerStepOffset = 0xE0;
constexpr uint32_t kPlayerSeenPreviousOffset = 0xF0; // the previous position the last run started from
constexpr uint32_t kPlayerRunsOffset = 0x100;
constexpr uint32_t kPlayerReplaysOffset = 0x104;
constexpr double kCreationHold = 0.5;
constexpr uint32_t kMovingSecondsShown = 4; // the scenes are done once this many were logged
constexpr double kScenesBegin = 1.0;        // game seconds before the scenes begin

uint32_t Player(uint32_t index) {
    return demo::kPlayerObjects + index * demo::kPlayerObjectSize;
}
uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}
uint32_t Word(const uint8_t* base, uint32_t address) {
    return GuestLoad<uint32_t>(base, address);
}
float Float(const uint8_t* base, uint32_t address) {
    return GuestLoad<float>(base, address);
}
void Count(uint8_t* base, uint32_t address) {
    GuestStore<uint32_t>(base, address, Word(base, address) + 1);
}

uint32_t CallThis(X86Context& ctx, uint8_t* base, uint32_t routine, uint32_t self,
                  std::initializer_list<uint32_t> args) {
    const uint32_t ecx = ctx.ecx;
    ctx.ecx = self;
    const uint32_t result = CallGuestFromGuest(ctx, base, routine, args, kStdcall);
    ctx.ecx = ecx;
    return result;
}
uint32_t CallWithEsi(X86Context& ctx, uint8_t* base, uint32_t routine, uint32_t object) {
    const uint32_t esi = ctx.esi;
    ctx.esi = object;
    const uint32_t result = CallGuestFromGuest(ctx, base, routine, {}, kCdecl);
    ctx.esi = esi;
    return result;
}

enum class CutscenePhase { NotStarted, Playing, Fading, Over };
enum class PlayerPhase { WaitingForPad, Creating, Moving };

// The scenes' progress: the game-loop thread's.
struct SceneState {
    bool scriptedPad = false;
    CutscenePhase cutscene = CutscenePhase::NotStarted;
    uint32_t cutsceneFrames = 0;
    uint32_t fadeFrames = 0;
    PlayerPhase players = PlayerPhase::WaitingForPad;
    double creationStart = 0.0;
    uint32_t nextSecond = 1;
    uint32_t runsBefore = 0, replaysBefore = 0, framesBefore = 0, frames = 0;
    uint32_t movingSeconds = 0; // whole seconds logged while the player moved
    bool begun = false;
    double movingSince = -1.0; // game time the movement began, -1 before
};
SceneState State;

// ---------------------------------------------------------------- cutscene

float TrackValue(uint32_t frame) {
    return frame <= kLastFrameBeforeCut ? 2.0f * frame : 100.0f + 2.0f * (frame - (kLastFrameBeforeCut + 1));
}

void LayOutCutscene(uint8_t* base) {
    std::memset(base + demo::kCutsceneObject, 0, 0x60);
    GuestStore<uint32_t>(base, demo::kCutsceneObject + kLogicStateOffset, 2);
    GuestStore<uint32_t>(base, demo::kCutsceneObject + kKeyListOffset, demo::kCutsceneKeyList);
    GuestStore<uint32_t>(base, demo::kCutsceneObject + kTrackOffset, demo::kCutsceneTrack);
    std::memset(base + demo::kCutsceneKeyList, 0, 0x14);
    GuestStore<uint32_t>(base, demo::kCutsceneKeyList + 0x0C, 1);
    GuestStore<uint32_t>(base, demo::kCutsceneKeyList + 0x10, demo::kCutsceneKeyEntry);
    const uint32_t e = demo::kCutsceneKeyEntry;
    std::memset(base + e, 0, 40);
    GuestStore<uint32_t>(base, e, kCutKind);
    GuestStore<uint32_t>(base, e + 4, kCutChannel);
    GuestStore<float>(base, e + 0x14, 0.0f);
    GuestStore<float>(base, e + 0x18, float(kLastCutsceneFrame));
    GuestStore<uint32_t>(base, e + 0x1C, demo::kCutsceneKeyCount);
    GuestStore<uint32_t>(base, e + 0x20, 8);
    GuestStore<uint32_t>(base, e + 0x24, demo::kCutsceneCutKeys);
    GuestStore<uint32_t>(base, demo::kCutsceneTrack + kTrackKeysOffset, demo::kCutsceneTrackKeys);
    GuestStore<uint32_t>(base, demo::kCutsceneTrack + kTrackCountOffset, demo::kCutsceneKeyCount);
    GuestStore<float>(base, demo::kCutsceneTrack + kTrackValueOffset, 0.0f);
    for (uint32_t k = 0; k < demo::kCutsceneKeyCount; ++k) {
        GuestStore<float>(base, demo::kCutsceneCutKeys + 8 * k, float(k));
        GuestStore<float>(base, demo::kCutsceneCutKeys + 8 * k + 4, TrackValue(k));
        const uint32_t key = demo::kCutsceneTrackKeys + kTrackKeySize * k;
        GuestStore<float>(base, key, float(k));
        GuestStore<float>(base, key + 4, 2.0f); // the ramps' slope on both sides
        GuestStore<float>(base, key + 8, 2.0f);
        GuestStore<float>(base, key + kKeyValueOffset, TrackValue(k));
        GuestStore<uint32_t>(base, key + kKeyKindOffset, kKeyKindValue);
    }
    std::memset(base + demo::kCutsceneSoundObject, 0, 0x70);
    std::memcpy(base + demo::kCutsceneSoundObject + kSoundNameOffset, kMusicName, sizeof kMusicName);
    GuestStore<float>(base, demo::kCutsceneRate, kCutsceneRate);
    GuestStore<float>(base, demo::kCutsceneFrame, 0.0f);
}

// The second music player's records, chained down to the tone's handle, its
// stream named as the sound the cutscene started.
void StartCutsceneMusic(X86Context& ctx, uint8_t* base) {
    const uint32_t handle = MakeDemoToneBuffer(ctx, base, kMusicTone);
    if (!handle) return;
    ChainDemoMusicPlayer(base,
                         {demo::kSecondMusicPlayerWord, demo::kCutsceneMusicPlayer, demo::kCutsceneMusicStream,
                          demo::kCutsceneMusicTrack, demo::kCutsceneMusicVoice, demo::kCutsceneMusicName},
                         kMusicName, handle);
    PlayDemoToneBuffer(ctx, base);
    LogInfo("Demo", "Cutscene: music \"{}\" playing", kMusicName);
}

void StopCutsceneMusic(X86Context& ctx, uint8_t* base) {
    if (!Word(base, demo::kSecondMusicPlayerWord)) return;
    ReleaseDemoToneBuffer(ctx, base);
    GuestStore<uint32_t>(base, demo::kSecondMusicPlayerWord, 0);
    LogInfo("Demo", "Cutscene: music stopped");
}

void StepCutscene(X86Context& ctx, uint8_t* base) {
    const uint32_t o = demo::kCutsceneObject;
    if (State.cutscene == CutscenePhase::NotStarted) {
        CallThis(ctx, base, kCutsceneStart, o, {});
        State.cutscene = CutscenePhase::Playing;
        LogInfo("Demo", "Cutscene: started");
    }
    const uint32_t running = CallWithEsi(ctx, base, kCutsceneRoutine, o);
    ++State.cutsceneFrames;
    LogInfo("Demo", "Cutscene frame {}: interval {}, frame time {:.9g}, counter {}, frame {:.4f}, value {:.4f}",
            State.cutsceneFrames, GuestLoad<int32_t>(base, demo::kFrameIntervalWord), Float(base, demo::kTimeExtras),
            Word(base, o + kCounterOffset), Float(base, demo::kCutsceneFrame),
            Float(base, demo::kCutsceneTrack + kTrackValueOffset));
    if (running) return;
    StopCutsceneMusic(ctx, base);
    CallThis(ctx, base, kCutsceneDestroy, o, {0}); // the object is the demo's own: not freed
    LogInfo("Demo", "Cutscene: ended after {} frames, interval {}", State.cutsceneFrames,
            GuestLoad<int32_t>(base, demo::kFrameIntervalWord));
    State.cutscene = CutscenePhase::Fading;
}

// -------------------------------------------------------------------- fade

void LayOutFade(uint8_t* base) {
    const uint32_t t = demo::kFadeTween;
    std::memset(base + t, 0, 0x30);
    GuestStore<uint32_t>(base, t + 0x04, demo::kFadeOwner);
    GuestStore<uint32_t>(base, t + 0x14, demo::kFadeSignal);
    GuestStore<uint32_t>(base, t + 0x18, demo::kFadeLevel);
    GuestStore<float>(base, t + 0x20, kFadeSteps);
    GuestStore<int32_t>(base, t + 0x24, kFadeRate);
    GuestStore<uint32_t>(base, demo::kFadeOwner, 0x00010000); // byte +2: the done bit is wanted
    GuestStore<uint32_t>(base, demo::kFadeSignal, 0);
    GuestStore<float>(base, demo::kFadeLevel, kFadeStart);
}

void StepFade(X86Context& ctx, uint8_t* base) {
    const float steps = 60.0f * GuestLoad<float>(base, kGuestFrameTimeAddress);
    const uint32_t running = CallThis(ctx, base, kTweenStep, demo::kFadeTween, {Bits(steps)});
    ++State.fadeFrames;
    const uint32_t signal = Word(base, demo::kFadeSignal);
    if (signal & 1) {
        LogInfo("Demo", "Fade: done bit set at fade frame {}, level {:.6f} (bits 0x{:08X})", State.fadeFrames,
                Float(base, demo::kFadeLevel), Word(base, demo::kFadeLevel));
        GuestStore<uint32_t>(base, demo::kFadeSignal, signal & ~1u); // taken
    }
    if (running) return;
    LogInfo("Demo", "Fade: the tween ended at fade frame {}, level {:.6f} (bits 0x{:08X})", State.fadeFrames,
            Float(base, demo::kFadeLevel), Word(base, demo::kFadeLevel));
    State.cutscene = CutscenePhase::Over;
}

// ----------------------------------------------------------------- players

void LayOutPlayers(uint8_t* base) {
    std::memset(base + demo::kPlayerController, 0, 0x60);
    std::memset(base + demo::kPlayerObjects, 0, 2 * demo::kPlayerObjectSize);
    for (uint32_t p = 0; p < 2; ++p) {
        GuestStore<uint32_t>(base, Player(p) + kPlayerFrameTimeOffset, kGuestFrameTimeAddress);
        GuestStore<float>(base, Player(p) + kPlayerStepOffset, 1.0f); // a unit a step along x
    }
    GuestStore<uint32_t>(base, demo::kPlayerPointer, Player(0));
}

void CreateFirstPlayer(X86Context& ctx, uint8_t* base) {
    CallGuestFromGuest(ctx, base, kPlayerCreate, {0, 1, 0, 0}, kStdcall);
    State.creationStart = DemoGameSeconds(base);
    State.players = PlayerPhase::Creating;
    LogInfo("Demo", "Players: creating player 1");
}

// The first player's creation ends; it is recorded and its tick slot armed.
// Then a second player comes and goes at once.
void EndCreation(X86Context& ctx, uint8_t* base) {
    CallThis(ctx, base, kPlayerCreateEnd, Player(0), {});
    CallThis(ctx, base, kPlayerSetUp, Player(0), {});
    LogInfo("Demo", "Players: the creation ended after {:.3f} s", DemoGameSeconds(base) - State.creationStart);
    CallGuestFromGuest(ctx, base, kPlayerCreate, {1, 2, 0, 1}, kStdcall);
    CallThis(ctx, base, kPlayerCreateEnd, Player(1), {});
    CallThis(ctx, base, kPlayerSetUp, Player(1), {});
    CallThis(ctx, base, kPlayerDestroy, Player(1), {});
    GuestStore<uint32_t>(base, demo::kPlayerController + kControllerPlayerOffset, Player(0));
    GuestStore<uint32_t>(base, demo::kPlayerController + kControllerStateOffset, kArmSlot);
    if (State.scriptedPad) KeepScriptedPadAttached(false);
    State.players = PlayerPhase::Moving;
    State.movingSince = DemoGameSeconds(base);
}

// The movement of one frame: the slot armed again after a run, then the
// movement routine.
void MovePlayer(X86Context& ctx, uint8_t* base) {
    const uint32_t stateWord = demo::kPlayerController + kControllerStateOffset;
    if (Word(base, stateWord) == kArmSlot) {
        CallThis(ctx, base, kPlayerSlotActivate, demo::kPlayerController, {});
        GuestStore<uint32_t>(base, stateWord, kMoving);
    }
    if (CallGuestFromGuest(ctx, base, kPlayerMovement, {demo::kPlayerPointer}, kCdecl) != 0)
        GuestStore<uint32_t>(base, stateWord, kArmSlot);
}

void StepPlayers(X86Context& ctx, uint8_t* base) {
    switch (State.players) {
    case PlayerPhase::WaitingForPad:
        if (!State.scriptedPad || ScriptedPadOpened() || ScriptedPadDone()) CreateFirstPlayer(ctx, base);
        break;
    case PlayerPhase::Creating:
        if (DemoGameSeconds(base) - State.creationStart >= kCreationHold) EndCreation(ctx, base);
        break;
    case PlayerPhase::Moving: MovePlayer(ctx, base); break;
    }
}

// At each whole second of game time: the movement's runs in that second,
// when the player moved all through it.
void LogSecond(const uint8_t* base) {
    ++State.frames;
    if (DemoGameSeconds(base) < State.nextSecond) return;
    const uint32_t runs = Word(base, Player(0) + kPlayerRunsOffset);
    const uint32_t replays = Word(base, Player(0) + kPlayerReplaysOffset);
    const bool wholeSecond = State.movingSince >= 0.0 && State.movingSince <= State.nextSecond - 1.0;
    if (wholeSecond) {
        LogInfo("Demo", "Scenes second {}: movement runs {} (replayed {}), frames {}", State.nextSecond,
                runs - State.runsBefore, replays - State.replaysBefore, State.frames - State.framesBefore);
        ++State.movingSeconds;
    }
    State.runsBefore = runs;
    State.replaysBefore = replays;
    State.framesBefore = State.frames;
    ++State.nextSecond;
}

} // namespace

void SetUpDemoScenes(uint8_t* base, bool scriptedPad) {
    State = SceneState {};
    State.scriptedPad = scriptedPad;
    LayOutCutscene(base);
    LayOutFade(base);
    LayOutPlayers(base);
    if (scriptedPad) KeepScriptedPadAttached(true);
}

void StepDemoScenes(X86Context& ctx, uint8_t* base) {
    // The scenes begin after a second of game time (the first frames build
    // the pictures' pipelines).
    if (!State.begun && DemoGameSeconds(base) < kScenesBegin) {
        LogSecond(base);
        return;
    }
    State.begun = true;
    switch (State.cutscene) {
    case CutscenePhase::NotStarted:
    case CutscenePhase::Playing: StepCutscene(ctx, base); break;
    case CutscenePhase::Fading: StepFade(ctx, base); break;
    case CutscenePhase::Over: break;
    }
    StepPlayers(ctx, base);
    LogSecond(base);
}

void DrawDemoScenes(X86Context& ctx, uint8_t* base) {
    if (State.cutscene != CutscenePhase::Playing) return;
    const float left = kQuadLeft + kQuadUnitsPerValue * Float(base, demo::kCutsceneTrack + kTrackValueOffset);
    const float x[4] = {left, left + kQuadSide, left + kQuadSide, left};
    const float y[4] = {kQuadTop, kQuadTop, kQuadTop + kQuadSide, kQuadTop + kQuadSide};
    std::memset(base + demo::kCutsceneQuad, 0, 4 * kScreenVertexBytes);
    for (uint32_t v = 0; v < 4; ++v) {
        const uint32_t vertex = demo::kCutsceneQuad + kScreenVertexBytes * v;
        GuestStore<float>(base, vertex, x[v]);
        GuestStore<float>(base, vertex + 4, y[v]);
        GuestStore<float>(base, vertex + 12, 1.0f);
        GuestStore<uint32_t>(base, vertex + 16, demo::kCutsceneQuadColour);
    }
    DrawDemoScreenQuads(ctx, base, {demo::kCutsceneQuad});
}

bool DemoScenesDone() {
    return State.cutscene == CutscenePhase::Over && State.movingSeconds >= kMovingSecondsShown;
}

void StopDemoScenes(X86Context& ctx, uint8_t* base) {
    StopCutsceneMusic(ctx, base);
    LogInfo("Demo", "Scenes: {} cutscene frames, {} fade frames, {} movement runs", State.cutsceneFrames,
            State.fadeFrames, Word(base, Player(0) + kPlayerRunsOffset));
}

// --------------------------------------------------------- game routines

// The cutscene start (this-call): keeps the frame interval in the object and
// sets it to 2; the host's timing is compiled in; then the tick cap.
void sub_0x002290E0(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    GuestStore<int32_t>(base, o + kSavedIntervalOffset, GuestLoad<int32_t>(base, demo::kFrameIntervalWord));
    GuestStore<int32_t>(base, demo::kFrameIntervalWord, 2);
    StartCutsceneTiming(base);
    GuestStore<uint32_t>(base, demo::kTickCapWord, kCutsceneTickCap);
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x002290E0, sub_0x002290E0)

// The cutscene routine (the object in esi): on its first call it names its
// music through the sound start and plays it; then the frame counter (the
// host's clock compiled in), the logic, the sync and the keys. eax 1 while
// the cutscene runs, 0 once its counter reached the last frame.
void sub_0x00228740(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.esi;
    if (Word(base, o + kMusicStartedOffset) == 0) {
        GuestStore<uint32_t>(base, o + kMusicStartedOffset, 1);
        CallThis(ctx, base, kSoundStart, demo::kCutsceneSoundObject, {});
        StartCutsceneMusic(ctx, base);
    }
    if (AdvanceCutsceneCounter(base)) Count(base, o + kCounterOffset);
    CallWithEsi(ctx, base, kCutsceneLogicDriver, o);
    CallGuestFromGuest(ctx, base, kCutsceneSync, {}, kCdecl);
    CallWithEsi(ctx, base, kCutsceneKeyEvaluation, o);
    ctx.eax = Word(base, o + kCounterOffset) < kLastCutsceneFrame ? 1 : 0;
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x00228740, sub_0x00228740)

// The logic driver (the object in esi): the step (the frame time, or what
// the host's code compiled in makes of it) goes to the logic routine and
// advances the cutscene frame at the cutscene rate, by at most a frame.
void sub_0x0022B840(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.esi;
    const float step = CutsceneLogicStep(base, GuestLoad<float>(base, kGuestFrameTimeAddress));
    CallThis(ctx, base, kCutsceneLogicStep, o, {Bits(step)});
    // At most one cutscene frame a call, as the counter.
    GuestStore<float>(base, demo::kCutsceneFrame,
                      Float(base, demo::kCutsceneFrame) + std::min(1.0f, step * Float(base, demo::kCutsceneRate)));
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0022B840, sub_0x0022B840)

// The sync: its two calls of 0x36C600 (skipped where the host says so).
void sub_0x0022A540(X86Context& ctx, uint8_t* base) {
    if (!SkipCutsceneSyncCalls()) {
        CallGuestFromGuest(ctx, base, kCutsceneSyncPart, {}, kCdecl);
        CallGuestFromGuest(ctx, base, kCutsceneSyncPart, {}, kCdecl);
    }
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0022A540, sub_0x0022A540)

// The key evaluation (the object in esi): its track at the frame the host's
// code compiled in gives.
void sub_0x0022BBE0(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.esi;
    const float frame = CutsceneKeyEvaluationFrame(base, Word(base, o + kKeyListOffset));
    CallGuestFromGuest(ctx, base, kCutsceneTrackEvaluation, {Word(base, o + kTrackOffset), Bits(frame)}, kCdecl);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0022BBE0, sub_0x0022BBE0)

// The track evaluation (cdecl: track, f32 frame): the keys around the frame
// through the key routine; its x87 result becomes the track's value.
void sub_0x0022A240(X86Context& ctx, uint8_t* base) {
    const uint32_t track = GuestArg(ctx, base, 0);
    const float frame = CutsceneTrackFrame(std::bit_cast<float>(GuestArg(ctx, base, 1)));
    const uint32_t keys = Word(base, track + kTrackKeysOffset);
    const uint32_t count = Word(base, track + kTrackCountOffset);
    uint32_t i = 0;
    while (i + 1 < count && Float(base, keys + kTrackKeySize * (i + 1)) <= frame) ++i;
    const uint32_t j = i + 1 < count ? i + 1 : i;
    CallGuestFromGuest(ctx, base, kKeyInterpolation, {keys + kTrackKeySize * i, keys + kTrackKeySize * j, Bits(frame)},
                       kCdecl);
    GuestStore<float>(base, track + kTrackValueOffset, static_cast<float>(PopX87(ctx)));
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0022A240, sub_0x0022A240)

// The key routine (cdecl: key A, key B, f32 frame): the value a cutscene key
// holds until the next one (B's from B's frame on), on the x87 stack; an
// event key carries no value and leaves nothing there.
void sub_0x00379D20(X86Context& ctx, uint8_t* base) {
    const uint32_t a = GuestArg(ctx, base, 0), b = GuestArg(ctx, base, 1);
    const float frame = std::bit_cast<float>(GuestArg(ctx, base, 2));
    const uint32_t key = frame >= Float(base, b) ? b : a;
    if (Word(base, key + kKeyKindOffset) == kKeyKindValue) PushX87(ctx, Float(base, key + kKeyValueOffset));
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x00379D20, sub_0x00379D20)

// The cutscene destructor's body (this-call): the saved frame interval back,
// the tick cap of the game outside cutscenes.
void sub_0x00229250(X86Context& ctx, uint8_t* base) {
    GuestStore<int32_t>(base, demo::kFrameIntervalWord, GuestLoad<int32_t>(base, ctx.ecx + kSavedIntervalOffset));
    GuestStore<uint32_t>(base, demo::kTickCapWord, kEndedTickCap);
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x00229250, sub_0x00229250)

// The player movement (cdecl: address of the player pointer): one step along
// the player's step vector from where it stands; the previous position is
// what it stood on before (the one it found is kept at +0xF0). Counts its
// runs, and the replayed ones. eax 1.
void sub_0x00084E50(X86Context& ctx, uint8_t* base) {
    const uint32_t pointer = GuestArg(ctx, base, 0);
    const uint32_t o = pointer ? Word(base, pointer) : 0;
    if (o) {
        for (uint32_t i = 0; i < 3; ++i) {
            const float x = Float(base, o + kPlayerPositionOffset + 4 * i);
            GuestStore<float>(base, o + kPlayerSeenPreviousOffset + 4 * i,
                              Float(base, o + kPlayerPreviousOffset + 4 * i));
            GuestStore<float>(base, o + kPlayerPreviousOffset + 4 * i, x);
            GuestStore<float>(base, o + kPlayerPositionOffset + 4 * i, x + Float(base, o + kPlayerStepOffset + 4 * i));
        }
        Count(base, o + kPlayerRunsOffset);
        if (PlayerReplayDepth > 0) Count(base, o + kPlayerReplaysOffset);
    }
    ctx.eax = 1;
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x00084E50, sub_0x00084E50)
