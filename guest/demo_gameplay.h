// The demo's gameplay (the writer's --gameplay): a player on pad 0 (its
// controller link names game controller record 0) that is also the game's
// current player object at 0x54963C with a control and a blast gauge, both
// drained by the demo's 0x98570 and drawn as two bars at the top right, run
// through the game's gauge routine 0x98670 every frame; a jump through
// 0x977D0 every kJumpInterval frames that logs "Jump N: jump" (kind 8) or
// "Jump N: dash" (kind 6); and at start the three tuning values the
// alternative gameplay changes, and the music name its stage 614 selects
// through the demo's 0x25A850, logged. Controller record 0 is filled from
// port 1 every frame (guest/demo_controllers.h). The game-loop thread.
#pragma once

#include <cstdint>

#include "guest/demo_layout.h"
#include "input/xbox_input.h"
#include "runtime/x86_context.h"

namespace demo {

// The gauges' maximum and what one drain takes.
constexpr int32_t kGaugeMaximum = 240;
constexpr int32_t kGaugeDrain = 2;
constexpr uint32_t kJumpInterval = 20;
// The bars (pixels of the 640x480 back buffer): the control gauge's on top,
// the blast gauge's below; a dark track, the fill from the left in its
// colour over value / maximum of the width.
constexpr uint32_t kGaugeBarLeft = 440, kGaugeBarRight = 620, kGaugeBarHeight = 16;
constexpr uint32_t kControlBarTop = 16, kBlastBarTop = 40;
constexpr uint32_t kGaugeTrackColour = 0xFF202020;
constexpr uint32_t kControlBarColour = 0xFFF0E020, kBlastBarColour = 0xFFE020F0;
// The stage whose music the demo logs.
constexpr int32_t kLoggedStage = 614;

} // namespace demo

// Sets the player, its gauges and links up, writes the game's music names,
// and logs the tuning values and the stage's music name.
void StartDemoGameplay(X86Context& ctx, uint8_t* base);
// One frame: controller record 0 from `port1`, the gauge routine, and every
// kJumpInterval frames a jump.
void StepDemoGameplay(X86Context& ctx, uint8_t* base, const XboxInputState& port1);
// Draws the two gauge bars when the gameplay was started (inside the
// frame, before it is presented).
void DrawDemoGameplay(X86Context& ctx, uint8_t* base);
