// The demo's pause menu (the writer's --pause-menu): after its frames the
// demo plays on (a play counter moves) until Start is pressed on controller
// record 0, which pauses a pause menu of the demo's own. Its routines sit at
// the game's addresses, so the host's pause hooks wrap them: the update
// (0x5AEE0: states 0 idle, 1 opening, 2 paused, 4 passing through, 5
// restart, 6 quit, 9 resuming), the input routine (0x5AAF0: the cursor over
// Continue, Restart and Quit, results 1 continue, 3 restart, 4 quit), the
// button check (0x5A240) and the held-button test the resume waits on
// (0x2A7F30). The menu reads controller record 0 and pad-state row 0, and its
// list is a UI scene flagged 0x400 | 0x2000 (never drawn by the game: the
// host draws its own list in its place), drawn every frame while paused.
//
// The demo logs "[Demo] Pause state <n>" at every change of the state word,
// "[Demo] Pause result <r>" for every non-zero answer of the input routine,
// "[Demo] Resume held <n> frames" once the resume has waited 30 frames and
// "[Demo] Play resumed after <n> held frames" when it resumes. Restart
// returns to play; Quit ends the phase. The game-loop thread.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// Lays out the menu (restart available, state 0) and creates its list scene.
void StartDemoPauseMenu(X86Context& ctx, uint8_t* base);

// One frame: Start pauses, the update runs while paused and the list scene
// is drawn. True once Quit has been carried out.
bool StepDemoPauseMenu(X86Context& ctx, uint8_t* base);

// Frees the list scene's project.
void StopDemoPauseMenu(X86Context& ctx, uint8_t* base);
