// The main thread's host event loop: after start-up the game's start-up
// routine hands the main thread here for the rest of the process. Each turn
// runs the posted main-thread tasks, pumps the window system (every event is
// handled by the event watches as SDL adds it; SDL's own queue is thrown
// away), keeps the windowed geometry settings and the title up to date, and
// updates input; then it waits up to 8 ms for the next window-system event.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"
#include "window/window_step.h"

// How long a turn waits for the next window-system event.
constexpr int kMainThreadLoopWaitMs = 8;

// One turn's work on the main thread, without the wait: drain the task
// queue, pump and discard SDL's queue, the window step, input::Poll.
void RunMainThreadLoopTurn();

// The loop (guest-call shape: called directly by the game's start-up routine
// after it has started the game-loop thread). Never returns; the process
// ends from inside it (the window's quit event) or from another thread.
// Starts SDL's event subsystem when nothing has yet, and makes sure the
// window's event watch is registered. On a thread other than MainThreadId it
// only waits, turn after turn, and touches neither SDL nor the queue.
[[noreturn]] void MainThreadEventLoop(X86Context& ctx, uint8_t* base);
