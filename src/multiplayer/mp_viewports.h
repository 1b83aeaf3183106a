// Split-screen viewports and HUD anchors for three and four players. The
// game lays its split screen out in five 48-byte viewport records (record 0
// the whole screen, record n player n); it knows one and two players. With
// the ExtendedMultiplayer code on and MpPlayerCount >= 3 these hooks give the
// extra players their records (quadrants for four, thirds for three), scale
// two camera values of each player's view for the narrower viewport, pull the
// game's 2D HUD quads into the drawing player's viewport, and place the extra
// players along the line between the game's first two respawn points.
//
// All run on the guest threads of their game routines without locks (the one
// allocation of MpAnchorScratch takes the regular heap's lock).
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// The viewport records (guest).
constexpr uint32_t kMpViewportRecords = 0x004E5D80;
constexpr uint32_t kMpViewportRecordSize = 48;
namespace mp_viewport {
constexpr uint32_t kX = 0, kY = 4, kWidth = 8, kHeight = 12;                // i32 viewport
constexpr uint32_t kHudX = 16, kHudY = 20, kHudWidth = 24, kHudHeight = 28; // i32 HUD rectangle
constexpr uint32_t kFactorA = 32, kFactorB = 36;                            // f32
constexpr uint32_t kNumber = 40;                                            // u32: 2 in record 2, 3 in record 3
} // namespace mp_viewport
constexpr uint32_t MpViewportRecord(uint32_t n) {
    return kMpViewportRecords + kMpViewportRecordSize * n;
}
constexpr uint32_t kMpHudLayoutWidth = 0x00541A5C;  // u32 W2
constexpr uint32_t kMpHudLayoutHeight = 0x00541A60; // u32 H2
constexpr uint32_t kMpCurrentViewport = 0x00541A50; // u32: 1..4 while a player's view is drawn
constexpr uint32_t kMpQuadCorners = 0x00559688;     // four 28-byte points, f32 x, y
constexpr uint32_t kMpQuadCornerStride = 28;
// The HUD line the game's split-screen quads are laid out about, in design
// units below the viewport's top.
constexpr float kMpHudLine = 372.0f;

// Called at the end of the game's viewport set-up (0x3CC6B0) once it has
// written all five records: fills the records of the extra players.
// Nothing unless the code is on and MpPlayerCount >= 3.
void MpSplitViewports(X86Context& ctx, uint8_t* base);

// The viewport factor s of the view being drawn: min(1, (hv / H) * b0 /
// (1.25 * bv)) from the current viewport's height and factor B and record
// 0's; 1 with the code off, fewer than three players, no current player
// view, or a value that is not positive.
float MpViewportFactor(const uint8_t* base);

// Compiled into the game routine at 0x285930: the f32 at esi+56, then the
// one at esi+60, multiplied by s.
void MpScaleProjectionForViewport(X86Context& ctx, uint8_t* base);

// Compiled into the game routine at 0x288E60: the f32 at esp+40 multiplied
// by s.
void MpScaleValueForViewport(X86Context& ctx, uint8_t* base);

// Called by the split-screen quad transform: with [[edi]] the drawing
// player's index (0..3), moves the four corners of the quad being drawn
// into that player's HUD rectangle (scaled by its height over the full HUD
// height, about its horizontal centre and the HUD line) when the rectangle
// is shorter than the full one. True for any index 0..3 in three- and
// four-player mode, even when nothing moved; false otherwise.
bool MpScaleHudForViewport(X86Context& ctx, uint8_t* base);

// The anchor of extra player `playerIndex` (2 or 3) from the three f32 at
// guest `base`: on the stages that start players together 20 above it (for
// player 3 above respawn record 0), else `base` plus (index - 1) times the
// offset from respawn record 0 to record 32 ((0, 30, 0) when that is shorter
// than 1 or longer than 200). Returns the guest address of MpAnchorScratch,
// which holds the anchor until the next call, or `base` unchanged for the
// first two players, without a game-state record, while a respawn runs, or
// when the scratch block cannot be had.
uint32_t MpExtraPlayerAnchor(uint32_t playerIndex, uint32_t base);

// MpAnchorScratch: the guest address of the 12-byte block the anchors are
// written to, 0 before the first anchor.
uint32_t MpAnchorScratch();
