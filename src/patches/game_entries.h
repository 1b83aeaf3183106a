// What the translated game code names directly: host entries with ordinary
// signatures, host state it locks itself, and the host code the translation
// tool compiled into game functions (each called there at the point and with
// the registers stated). The demo game, standing in for the translated code,
// reaches the patches only through these and through GuestFunctionTable.
#pragma once

#include <cstdint>
#include <mutex>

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
