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
