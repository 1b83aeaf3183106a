// Hooks on the game-loop thread's routines: per-frame pacing and timing, the
// "game started" flag, and the voice language the game reads.
#pragma once

#include <atomic>
#include <cstdint>

#include "gpu/frame_rate_target.h"
#include "runtime/game_data.h"
#include "runtime/x86_context.h"

// Game data the hooks use (and runtime/game_data.h).
constexpr uint32_t kGuestVoiceLanguageAddress = 0x0054DD8C; // u32, 1 English, 0 Japanese

// The frame time the game runs with: when the target is a real limit
// (15 <= target < cap) and `frameTime` lies within 10 microseconds of the
// period 1/target, exactly that period (as f32); otherwise `frameTime`.
float SnapFrameTime(float frameTime, const FrameRateTarget& rate);

// Hooks (guest-call shape; each runs the game routine it replaces with the
// same context, so the stack adjustment is that routine's).
// 0x57630, once per game frame on the game-loop thread: snaps the frame
// time, publishes the frame values (base/process_state.h), times the frame as "Game Thread", runs
// UpdateExtendedMultiplayer and the frame routine, then publishes the
// "Draw Recording" and "State Flush" totals.
void PaceGuestFrame(X86Context& ctx, uint8_t* base);
// 0x11AD0, the game's main routine: sets GameStarted and writes the
// executable path to the registry first.
void GameMainHook(X86Context& ctx, uint8_t* base);
// 0x55BE0: after the game's voice-language set-up, writes the VoiceLanguage
// setting (System) to guest 0x54DD8C.
void ApplyVoiceLanguageHook(X86Context& ctx, uint8_t* base);
