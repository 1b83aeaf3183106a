// The demo's game sound objects (written with --game-sound), through the
// game's own sound routines that the host replaces or hooks:
// - a looped static 1,050 Hz tone on a game sound object, set to game volume
//   100 through 0x25FD60 and held a second, then made positional and
//   stepped through 0x25FEC0 to 30, 100, 230, 399 and 400 units from the
//   point it is heard from, each held a second (every frame repeats the
//   distance, also while the rest plays); each level is logged as
//   "Game sound: level <mB> mB at game volume 100" or
//   "Game sound: distance <d> units, level <mB> mB, status 0x<bits>";
// - after the steps, for a second: a looped static 1,470 Hz tone on the
//   game's sound channel 21, panned
//   hard left through 0x25B280 and started through the demo's channel start
//   0x25F120 with the pan switch on ("Game sound: channel 21 started");
// - and a player object created through 0x8E690 (idle-music argument 3),
//   ended at the demo's end through 0x8E9A0, with the music update 0x25A960
//   every frame: the demo's 0x25A720 plays a looped 2,450 Hz tone streamed by
//   the game's second music player (so it is music), its 0x25A790 stops it
//   ("Game sound: idle music 3 on" / "... off").
// The demo's own five buffers are muted (-10000 mB) meanwhile, so these are
// heard alone: their loops and the ring's refills leave a floor at every
// frequency that lies above the quietest steps. The tones' frequencies are
// whole divisions of 22,050 Hz with a whole number of periods in their half
// second, so their loops join without a click.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// The tones, for the tests that listen to them.
namespace demo {
constexpr double kGameSoundTone = 1050.0;
constexpr double kPannedChannelTone = 1470.0;
constexpr double kIdleMusicTone = 2450.0;
constexpr uint32_t kIdleMusicArgument = 3;
constexpr uint32_t kGameSoundStepFrames = 60;
constexpr float kGameSoundDistances[] = {30.0f, 100.0f, 230.0f, 399.0f, 400.0f};
} // namespace demo

// Makes the buffers and starts the tone, the channel and the player object.
// Game-loop thread, once, after StartDemoSound.
void StartDemoGameSound(X86Context& ctx, uint8_t* base);

// The music update and the tone's distance step. Once per frame.
void StepDemoGameSound(X86Context& ctx, uint8_t* base);

// Whether the last distance, and then the channel and the idle music, have
// been held their second each.
bool DemoGameSoundDone(const uint8_t* base);

// Ends the player object (its idle music stops) and releases the buffers.
void StopDemoGameSound(X86Context& ctx, uint8_t* base);
