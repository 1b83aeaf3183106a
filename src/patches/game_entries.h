// What the translated game code names directly: host entries with ordinary
// signatures, host state it locks itself, and the host code the translation
// tool compiled into game functions (each called there at the point and with
// the registers stated). The demo game, standing in for the translated code,
// reaches the patches only through these and through GuestFunctionTable.
#pragma once

#include <cstdint>
#include <mutex>

#include "patches/game_menu_flags.h"
#include "patches/game_message_mirror.h"
#include "patches/pause_menu_player.h"
#include "patches/title_screen.h"
#include "patches/ui_scene_flags.h"
#include "patches/ui_scene_registry.h"
#include "runtime/x86_context.h"

// The UI scene patches that translated code names directly: the flag lookups
// compiled into the game's cast loop 0x38B550 (LookupSceneFlags into
// CastDrawFlags and CastInstanceDrawFlags), DrawUiQuadScaled called by the
// cast draws 0x2B2A60 and 0x2B2C60 in place of the immediate quad draw,
// TransformUiQuad called by the game's text routine, and TrackCsdProjectPath
// compiled into 0x29FF30 (ui_scene_flags.h, ui_scene_registry.h). The
// aspect parameters' UpdateAspectRatioParams, which the game's main routine
// and display-mode routines call after FitBackBufferToAspect, is the render
// core's (gpu/aspect_ratio.h, gpu/render_targets.h).

// The one process-wide mutex around the game's object-list link and unlink.
// Every translated function into which the link (0x21C70) or the unlink
// (0x21A30) was compiled locks it with its ordinary lock operation, runs the
// game routine and unlocks it, exactly as LinkGuestObjectLocked and
// UnlinkGuestObjectLocked do. Not recursive.
extern std::mutex GuestObjectListMutex;

// The calling host thread's value in the thread-value map, 0 when it has
// none (takes the map's mutex). Called by the translated functions into which
// GetThreadValueHook was compiled; they read the slot themselves and use this
// value when both are non-zero.
uint32_t GetThreadValue();

// The event-playback top-up that runs after the game's dequeue routine
// (0x23C410) returns, compiled into the game function 0x237460 at that call:
// when playback has entries left and the pending queue is empty, the next
// batch (up to 64) goes into it. Registers are left as the dequeue left them.
// Game-loop thread.
void TopUpEventPlaybackQueue(X86Context& ctx, uint8_t* base);

// ------------------------------------------------ frame rate, fixed rates

// Called by the game's frame set-up (0x57270) right after it stored its own
// rate in 0x54DD80: the player's frame-rate target into the rate word and the
// tick cap (patches/frame_rate.h). Game-loop thread.
void UpdateFrameRateTarget(X86Context& ctx, uint8_t* base);

// Compiled into 0x260670 (object in esi), before the routine's own
// decrement: the object's byte +8 follows real time, 8 per 60 Hz tick, at
// most 4 ticks per call (patches/fixed_rate_updates.h). Game-loop thread.
void UpdateTimedObjectState(X86Context& ctx, uint8_t* base);
// Compiled into 0x260B40 (twice): whether the object's per-tick step runs in
// this game frame. Game-loop thread.
bool GateObjectStepPerTick(uint32_t object, bool everyFrame);
// Compiled into 0x72730 (object in esi): true when the object's velocity was
// rebuilt from its recent sample, false for the game's own step. Game-loop
// thread.
bool ApplyObjectSample(X86Context& ctx, uint8_t* base);

// ----------------------------------------------------------- cutscene rate

// Compiled into the cutscene start 0x2290E0, after the game stored the frame
// interval in the cutscene object and set it to 2, before it sets the tick
// cap to 60: both cutscene accumulators to 0, CutsceneActive set, this
// thread's CutsceneKeyJump cleared, and at CutsceneFramerate Unlocked the
// interval 0x54DD40 set to 1 (patches/cutscene_rate.h). Game threads.
void StartCutsceneTiming(uint8_t* base);

// Compiled into the cutscene routine 0x228740 at its frame-counter step:
// whether the counter ([esi+0x48]) advances by one in this call. Original:
// always (the game's own step). Unlocked: CutsceneFrameAccumulator +=
// min(1, elapsed 0x541FAC) x rate 0x448150; below 1 the counter stays, else
// the accumulator becomes min(1, accumulator - 1) and the counter advances,
// so at most once a call. Game-loop thread.
bool AdvanceCutsceneCounter(const uint8_t* base);

// Compiled into 0x22A540: whether its two calls of 0x36C600 are skipped
// (at Unlocked). Any game thread.
bool SkipCutsceneSyncCalls();

// Compiled into 0x22B840: the step it passes on the stack to the routine it
// calls: min(1, elapsed 0x541FAC) at Unlocked, else `gameStep`, the game's
// own. Any game thread.
float CutsceneLogicStep(const uint8_t* base, float gameStep);

// Compiled into 0x22BBE0 (the object in esi owns `keyList`): the frame passed
// to the key evaluation. f = the current cutscene frame 0x54D498; at Unlocked
// this thread's CutsceneKeyJump = FindCutsceneKeyAtFrame(keyList, f), and on
// a cut f is truncated to a whole frame. Any game thread.
float CutsceneKeyEvaluationFrame(const uint8_t* base, uint32_t keyList);

// Compiled into the track evaluation 0x22A240 for its frame argument: the
// frame truncated to a whole frame while this thread's CutsceneKeyJump is set
// at Unlocked, else unchanged. Any game thread.
float CutsceneTrackFrame(float frame);

// The key test compiled into 0x1127B0, 0x8D360, 0xA7C60, 0xD2890 and
// 0x103D60 for their own key list and frame argument (and run by
// FireCutsceneKeysAcrossFrames): `frame` truncated to a whole frame when
// FindCutsceneKeyAtFrame holds at frame - 1, frame or frame + 1 (tested in
// that order), else unchanged. Any setting; any game thread.
float SnapFrameToCutsceneCut(uint32_t keyList, float frame);

// ------------------------------------------------------ player tick slots

// Greater than 0 while a deferred call of the player movement routine 0x84E50
// is replayed with the collected start position; read by code inside 0x84E50
// (patches/player_tick_slots.h). Game-loop thread.
extern int32_t PlayerReplayDepth;

// ------------------------------------------------------ delta-time scaling
// Host calls compiled into game routines at a fixed point of their body, each
// reading the routine's registers (patches/delta_time_scaling.h). Game-loop
// thread; they change only guest memory unless stated.

// 0x25E2C0, right after the routine decremented the u16 counter at [esi+12]:
// off 60 Hz the decrement is undone until half a tick has gathered, at most
// one count a frame; a counter that wrapped to 0xFFFF becomes 0.
void AdvanceObjectFrameByDelta(X86Context& ctx, uint8_t* base);
// 0x25E2C0, where the counter reached 0: the object's accumulator goes.
void ForgetObjectFrameAccumulator(X86Context& ctx, uint8_t* base);
// 0x1E1730 (state 4), right before [esi+0x48] is multiplied by the guest
// factor 0x46A608: the value is brought to the frame's whole ticks (at most
// 128 a frame), so with the routine's multiply the frame applies k^ticks.
void DecayByDelta(X86Context& ctx, uint8_t* base);
// 0x1B12D0, right before its one motion step of the object in esi: velocity
// and position set so that the step completes s steps of drag and gravity.
void IntegrateDampedMotionByDelta(X86Context& ctx, uint8_t* base);
// 0x246120's body (object in edi): the angular rate local at [esp] and the
// blend weight [esp+8] (against [esp+12]) for the frame's length.
void ScaleAngularRateByDelta(X86Context& ctx, uint8_t* base);
// 0x8EB00 (object in esi): the whole units of the object's rate due this
// frame into ecx, the fraction kept.
void AccumulateRateByDelta(X86Context& ctx, uint8_t* base);

// ------------------------------------------------------ gameplay codes

// Compiled into the translated functions of 0x26D760 and 0x273310 (one call
// site each): with VacuumGivePointsOnFireSuck, a burning enemy (ebp) whose
// state chain reaches the fire type, with a non-zero word at edi + 12, has
// 0x5C4D0 called with (edi + 12, 27), the arguments removed after it
// (patches/gameplay_codes.h). Game-loop thread.
void ApplyVacuumPointsCode(X86Context* ctx, uint8_t* base);

// Compiled into 0x7A800 (headingOffset 24) and 0x7BBD0 (headingOffset 28),
// with objectWordAddress = esi, the guest address of the word that holds the
// player object: for a recorded, tilted player whose heading (+20) differs
// from the f32 at esp + headingOffset by a finite non-zero angle, the
// position turns by that angle about the player's own up axis and the stack
// f32 takes the heading. Otherwise nothing. Game-loop thread.
void TurnTiltedPlayer(X86Context* ctx, uint8_t* base, uint32_t objectWordAddress, uint32_t headingOffset);

// SetTargetingObjectFromArgument (patches/gameplay_codes.h) is also
// compiled into one translated call site of 0x7FB30, in place of the call.

// ------------------------------------------------- alternative gameplay
// (patches/alt_gameplay.h; each does nothing while OstrelMod is off)

// Compiled into 0x25A850 with the stage number in eax: the stage's music
// file words.
void SwapAltGameplayAudioFiles(X86Context* ctx, uint8_t* base);
// Compiled into 0x153B40 after a game call: true when that call's non-zero
// result is to be ignored for the object in esi (at most once per 0.1 s of
// stage time per object); eax is that result.
bool AltGameplayCooldown(X86Context* ctx, uint8_t* base);
// Compiled into 0x99D40 (object in esi, state in edi): the held 0x1008
// override of the alternative mode.
void AltGameplayButtonOverride(X86Context* ctx, uint8_t* base);
// Compiled into 0x91990 for each controller record it reads (guest address
// `record`): a newly pressed low byte of exactly 0x20 on one of the four
// records flips that pad's AltModeToggle.
void ToggleAltModeOnPress(uint8_t* base, uint32_t record);
// The alternative mode of each pad, false at start; 0x93B90 reads it
// through code compiled into it. Game-loop thread.
extern bool AltModeToggle[4];
// --------------------------------------------------------------- pause menu
// Compiled into the game's pause routines (patches/pause_menu_player.h):
// ResetPausingPlayer in 0x5AEE0's opening state (1); SelectPauseMenuPlayer in
// place of the game's pause-player word in 0x5AEE0's state 2 and in 0x5A240.

// ------------------------------------------------------------- game fixes

// Set by the code compiled into the game routine 0x59430: the next call of
// 0x1E5A0 returns at once (patches/game_fixes.h, SkipOnceFlag). Game-loop
// thread.
extern bool SkipNextCallFlag;

// Compiled into 0x277680 (the segment's owner in esi): in state 5 or 6 (+76)
// the segment between the points addressed at esp+8 and esp+12 is widened
// sideways in the buffer addressed at [esp] (9 or 22 units), and those two
// stack words then address the widened points. Game threads.
void WidenSegmentForState(X86Context* ctx, uint8_t* base);

// Compiled into 0x71CD0 (the mover in esi, its object at [esi+4]): the
// object's velocity (+28) = the mover's speed (+100) along the object's
// movement since its previous position (+4 against +208), or along the
// mover's direction (+52) when that movement is shorter than 0.0001 or longer
// than 2 x speed x |f32 at esp+88|. Game threads.
void VelocityFromMovement(X86Context* ctx, uint8_t* base);

// Called by the 16 translated call sites that set a model's motion: reads the
// requested motion id (u16) at the guest address `motionSlot`, writes the id
// to play on `model` there (the same motion made for the model's skeleton,
// or for the main skeleton, when one fits; else the requested id) and returns
// the requested id (patches/motion_safety.h). A model of 0 leaves the slot
// alone. Game threads.
uint16_t SelectMotionIfSkeletonFits(uint8_t* base, uint32_t model, uint32_t motionSlot);

// 0x369BB0's wrapper, also compiled into its 30 translated call sites in
// place of the call: while this thread's ModelChangeFlag is set (0x9C420 is
// changing a model), the first stack argument becomes the main skeleton's id
// when that skeleton exists and differs; then the routine. Game threads.
void UseMainSkeletonWhileChanging(X86Context& ctx, uint8_t* base);

// ------------------------------------------------------------ stage fixes
// (patches/stage_fixes.h)

// Compiled into the player movement step 0x84E50 before its contact test
// (the object slot in esi; the step's frame at esp): for a fast object with
// no hit, four segment tests 0.05 to the sides of its step; a hit within
// reach facing the motion (or the step's own hit) becomes ContactHit, and
// the hit distance at esp+20 is kept at most speed x [0x429F74]. Game-loop
// thread.
void ProbeSideWalls(X86Context* ctx, uint8_t* base);

// Compiled into 0x84E50 where it decides whether a contact stays (eax's low
// byte the game's own contact): true when the side probe's hit is kept for
// the object this step (at most 0.0125 s in a row, again once 0.025 s have
// passed after a contact ended), with its normal written into the step's
// frame. Game-loop thread.
bool DebounceContactState(X86Context* ctx, uint8_t* base);

// Compiled into 0x1700E0 (the stage in eax): the stage object named
// kFixedStageObjectName of the broken kind 35 is set on its floor and made
// kind 34. Game-loop thread.
void FixNamedStageObject(X86Context* ctx, uint8_t* base);
// ------------------------------------------------- menus, messages, title
//
// Compiled into the game's message text routine 0x2A6020: it calls
// LookupGameMessageKey (game_message_mirror.h) with the current message's id
// and, on a row, sets MessageTextSkipped (game_menu_flags.h) and leaves at
// once; the routine's wrapper gives the caller its registers back.
// At every call site of the prompt routine 0x2A5B60 the translated code tests
// ConfirmationSkip (game_menu_flags.h) itself and, while it is set, skips the
// call and takes the answer 2 as the replacement gives it.
// At every call site of the title's input query 0x17ED0 the translated code
// tests TitleInputBlocked (title_screen.h) and, while it holds, skips the
// call and takes false.

// ------------------------------------------------------------ game sound

// Compiled into the game functions 0x20DA10 and 0x20E2E0 where they would
// play their one-shot sound: the object in esi goes into
// PlayedOnceSoundObjects, and only when it was not there yet is the sound
// 0x773B played for it through 0x25BFD0 (a call in place, the sound id its
// one argument). True when it played (patches/game_sound.h). Game threads.
bool PlayOneShotSoundOnce(X86Context& ctx, uint8_t* base);

// Compiled into 0x3313C0 right after it asked the sound of the object in esi
// to start: false when the object's buffer plays (its retry count goes) or
// after 16 unsuccessful checks, true to ask again on the next pass (the
// caller acknowledges the start only on false). Under the StartRetryCounts
// mutex. Game threads.
bool RetrySoundStartUntilPlaying(X86Context& ctx, uint8_t* base);

// Compiled into the player creation 0x8E690 with the argument the game
// passes on (the u32 at ebx + 16): IdleMusicArgument becomes it (7 under
// OstrelMod on stage 710), IdleMusicApplied the setting, and with the setting
// on 0x25A720 is called with it (patches/game_music.h). Game-loop thread.
void StartIdleMusicForPlayer(X86Context& ctx, uint8_t* base, uint32_t gameArgument);

// Compiled into 0x8E9A0 (the player object goes): IdleMusicArgument becomes
// -1; music the host switched on is switched off through 0x25A790 with the
// argument it started with. Game-loop thread.
void StopIdleMusicForPlayer(X86Context& ctx, uint8_t* base);
