// What the demo's two threads (the game loop and the worker) share, as the
// game's threads do: the object tree (link 0x21C70, unlink 0x21A30 and
// 0x1A960, called through the routine table and compiled in under the
// object-list mutex), the engine's dirty-frame list (frames queued with
// 0x2E1300 inside a camera update, 0x2DCDE0 to 0x2DCDB0, whose begin syncs
// them) and the UI scenes' pointer stack (update 0x2B4440, pop 0x2B3ED0).
// Each routine races without the host's locks; the final check says whether
// the tree, the list and the stack came out whole.
#pragma once

#include "runtime/x86_context.h"

// Lays out the root object, the pools, the frames, the camera's engine
// functions and the UI scenes' stack. The game-loop thread, before the worker
// starts.
void SetUpDemoSharedObjects(X86Context& ctx, uint8_t* base);

// One pass of thread `thread` (0 the game loop, 1 the worker): links one of
// its pool objects and unlinks another, queues its frames inside a camera
// update, and runs a UI-scene update and its pop.
void ExerciseDemoSharedObjects(X86Context& ctx, uint8_t* base, uint32_t thread);

// After the worker has ended: a last camera update syncs what is queued, then
// the object tree, the dirty frames and the UI scenes' stack are checked and
// the results logged ("Object tree check passed: ..."). The game-loop thread.
void CheckDemoSharedObjects(X86Context& ctx, uint8_t* base);
