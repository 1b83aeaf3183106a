// The demo's scripted gamepad (the writer's --scripted-pad): a virtual SDL
// gamepad that the demo attaches, presses A on, pushes the left stick up on
// and detaches, each step a main-thread task (SDL's virtual devices belong to
// the process's SDL, and every SDL gamepad call is the main thread's). Each
// step waits until the previous one shows in port 1's reads. The device's
// rumble and light callbacks log what reaches it.
#pragma once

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
