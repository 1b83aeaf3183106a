// The demo's split screen (the writer's --players N, 2 to 4): N players in
// the game's player list (index, position, controller link, character
// record, id word) and a player manager running N; the game's stat table,
// which is also its game-state record, with its two gauges; the mode record
// (playing) and the HUD display word. Its viewport set-up routine (0x3CC6B0)
// writes the game's two-player records (the first two thirds of the width
// with three or more players and the ExtendedMultiplayer code on), then lets
// MpSplitViewports add the extra players'. Every frame it reads each
// player's port through the player's controller link, moves that player's
// marker with the left stick (4 pixels a frame, inside the viewport), adds 1
// to the player's counter A through the stat-record routine (0x173AF0) when
// A goes down, hands the game's two shared counters to the HUD, and draws
// every viewport with a record on the screen in its player's colour with the
// marker over it. The game-loop thread.
#pragma once

#include <cstdint>

#include "input/xbox_input.h"
#include "runtime/x86_context.h"

namespace demo {

constexpr uint32_t kMaxPlayers = 4;
// The players' colours (0xAARRGGBB) and the marker's.
constexpr uint32_t kPlayerColours[kMaxPlayers] = {0xFF801818, 0xFF186018, 0xFF182880, 0xFF706010};
constexpr uint32_t kMarkerColour = 0xFFFF00FF;
constexpr int32_t kMarkerSide = 24;
constexpr int32_t kMarkerStep = 4; // pixels a frame while the stick is pushed
// The gauges the demo's game-state record holds (value, maximum) and the
// shared counters it hands the HUD (value, maximum).
constexpr int32_t kGauge1[2] = {50, 100}, kGauge2[2] = {25, 100};
constexpr uint32_t kSharedCounters[2][2] = {{3, 10}, {7, 10}};
// Each player's character value.
constexpr uint32_t kCharacterValues[kMaxPlayers] = {1, 2, 3, 4};

// Where player `i`'s marker lies when its offset from the viewport's centre
// is (dx, dy): the left and top pixel. The viewport is (x, y, w, h).
constexpr int32_t MarkerLeft(int32_t x, int32_t w, int32_t dx) {
    return x + w / 2 + dx - kMarkerSide / 2;
}
constexpr int32_t MarkerTop(int32_t y, int32_t h, int32_t dy) {
    return y + h / 2 + dy - kMarkerSide / 2;
}
// How far a marker may move from the centre of a viewport of size `size`.
constexpr int32_t MarkerLimit(int32_t size) {
    return (size - kMarkerSide) / 2;
}

} // namespace demo

// Lays the players and the game's records out for `players` players (2-4)
// and runs the game's viewport set-up. Logs the viewports.
void StartDemoSplitScreen(X86Context& ctx, uint8_t* base, uint32_t players);

// Whether the demo plays split screen.
bool DemoSplitScreenActive(const uint8_t* base);

// One frame: each player's port read (the ports as last read by
// ReadDemoControllers), markers moved, A presses counted, the shared counters
// handed over.
void StepDemoSplitScreen(X86Context& ctx, uint8_t* base);

// Whether player `i`'s marker can move no further in the direction its stick
// pushes (or was pushed last).
bool DemoMarkerArrived(const uint8_t* base, uint32_t i);

// Stops the stage timer (the game's stop byte) so the picture stays the same
// from then on; logs once.
void FreezeDemoSplitScreen(uint8_t* base);

// The players the demo plays (0 without split screen), player `i`'s object
// (0 for none) and its marker's offset from its viewport's centre.
uint32_t DemoPlayerCount(const uint8_t* base);
uint32_t DemoPlayerObject(const uint8_t* base, uint32_t i);
void DemoMarkerOffset(const uint8_t* base, uint32_t i, int32_t* dx, int32_t* dy);

// Draws the viewports and markers (after the frame's clear).
void DrawDemoSplitScreen(X86Context& ctx, uint8_t* base);
