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

#include "patches/split_screen.h"
#include "runtime/x86_context.h"

// The viewport records, the current viewport number and the HUD quad are
// the patch-level split-screen services' (patches/split_screen.h), as are
// the viewport factor (MpViewportFactor) and MpScaleHudForViewport, which the
// game patches call. Besides them:
constexpr uint32_t kMpViewportNumber = 40;          // u32 of a record: 2 in record 2, 3 in record 3
constexpr uint32_t kMpHudLayoutWidth = 0x00541A5C;  // u32 W2
constexpr uint32_t kMpHudLayoutHeight = 0x00541A60; // u32 H2

// Called at the end of the game's viewport set-up (0x3CC6B0) once it has
// written all five records: fills the records of the extra players.
// Nothing unless the code is on and MpPlayerCount >= 3.
void MpSplitViewports(X86Context& ctx, uint8_t* base);

// Compiled into the game routine at 0x285930: the f32 at esi+56, then the
// one at esi+60, multiplied by the viewport factor s (MpViewportFactor).
void MpScaleProjectionForViewport(X86Context& ctx, uint8_t* base);

// Compiled into the game routine at 0x288E60: the f32 at esp+40 multiplied
// by s.
void MpScaleValueForViewport(X86Context& ctx, uint8_t* base);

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
