// The demo's controller code: it opens the ports once, reads all four every
// frame through the game's read routine, logs each port's result code and
// every change of what it reads, and asks port 1 to rumble when A goes down.
// The game-loop thread.
#pragma once

#include <cstdint>

#include "input/xbox_input.h"
#include "runtime/x86_context.h"

// Opens the ports (the game's opening routine) and logs the handles it got.
void OpenDemoControllers(X86Context& ctx, uint8_t* base);

// Reads ports 1 to 4 with their handles, logging "Port <n> result <code>
// (packet <p>)" when a port's result changes and "Port <n> packet <p>: ..."
// when what it reads changes; rumbles port 1 when its A goes down. Returns
// what port 1 read.
XboxInputState ReadDemoControllers(X86Context& ctx, uint8_t* base);

// Fills controller record 0 from port 1's reading, as the game does every
// frame: the held and newly pressed bits of every button the host menus read
// (A 0, B 1, left trigger 2, X 3, Y 4, right trigger 5, D-pad up 6, down 7,
// left 8 and right 9, Start 10, White 12, Black 13; an analog button counts
// from 0x20 on) and the left stick (x -1 left .. +1 right, y -1 up .. +1
// down), and pad-state row 0's back bit (0x02) while Back is held.
// `previousHeld` carries the held bits from frame to frame.
void FillDemoControllerRecord(uint8_t* base, const XboxInputState& port1, uint32_t& previousHeld);
