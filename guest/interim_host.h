// Host services the demo needs before their own subsystems exist. Each is
// replaced as that work lands; the demo's call sites stay as they are.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// Where the translated start-up routine hands the main thread to the host
// event loop (MainThreadEventLoop, once the main-thread loop exists). Until
// then the main thread only idles here while the game loop runs; the process
// ends through ShutdownAndExit. Never returns.
[[noreturn]] void EnterHostEventLoop(X86Context& ctx, uint8_t* base);
