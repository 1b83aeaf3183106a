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

// Thread creation behind import slot 0x429B74 (PsCreateSystemThreadEx) until
// the kernel's own export is built: it is listed as translated code, so the
// export's host entry takes the slot's row as soon as it exists. It starts a
// real guest thread (StartGuestThread: thread block, TLS, stack, handle) with
// start context 1 as the entry and start context 2 as its argument, the TLS
// size as given and the stack size the export uses (at least 0x3000, doubled,
// rounded up to 4096 bytes), suspended when asked, and writes the handle's
// guest address through the handle pointer. eax 0, or 0xC0000002 for an entry
// without code and 0xC000009A when the thread cannot be made (handle 0).
void InterimCreateSystemThread(X86Context& ctx, uint8_t* base);
