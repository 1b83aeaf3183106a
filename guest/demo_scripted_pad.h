// The demo's scripted gamepad (the writer's --scripted-pad): a virtual SDL
// gamepad that the demo attaches, presses A on, pushes the left stick up on
// and detaches, each step a main-thread task (SDL's virtual devices belong to
// the process's SDL, and every SDL gamepad call is the main thread's). Each
// step waits until the previous one shows in port 1's reads. The device's
// rumble and light callbacks log what reaches it.
#pragma once

#include <cstdint>

#include "input/xbox_input.h"

// Asks the main thread to attach the pad. Game-loop thread, once.
void StartScriptedPad();

// Takes the next step once port 1's latest read (`port1`) shows the last
// one. Game-loop thread, once per frame.
void StepScriptedPad(const XboxInputState& port1);

// Whether the pad has been detached and port 1 reads neutral again.
bool ScriptedPadDone();

// Whether the input code has opened the pad (its first press went down).
// Any thread.
bool ScriptedPadOpened();
// While kept, the pad is not detached (the script waits before that step):
// the scenes keep it while a player creation runs, so its light shows the
// creation. Game-loop thread.
void KeepScriptedPadAttached(bool keep);

// Split screen (the writer's --scripted-pads N with --players): one virtual
// pad per port 1 to `count`, attached one after another (each once the input
// code has opened the one before, so pad k lands on port k). Pad k pushes
// its left stick (player 1 right, 2 down, 3 left, 4 up) until its player's
// marker can move no further (DemoMarkerArrived), lets go, and pad 3 then
// presses A once. With `hookPresses` (the per-player hooks' script) pad 3
// does not, pad 1 presses X once and pad 4 Start, then B. The pads stay
// attached. Game-loop thread, once.
void StartScriptedPads(uint32_t count, bool hookPresses);

// Takes the pads' next steps from the ports' latest reads (the demo's port
// records in guest memory) and the markers. Game-loop thread, once per frame.
void StepScriptedPads(const uint8_t* base);

// Whether every pad's script is done.
bool ScriptedPadsDone();
