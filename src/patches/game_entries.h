// What the translated game code names directly: host entries with ordinary
// signatures, host state it locks itself, and the host code the translation
// tool compiled into game functions (each called there at the point and with
// the registers stated). The demo game, standing in for the translated code,
// reaches the patches only through these and through GuestFunctionTable.
#pragma once

#include <cstdint>
#include <mutex>

#include "runtime/x86_context.h"

// The one process-wide mutex around the game's object-list link and unlink.
// Every translated function into which the link (0x21C70) or the unlink
// (0x21A30) was compiled locks it with its ordinary lock operation, runs the
// game routine and unlocks it, exactly as LinkGuestObjectLocked and
// UnlinkGuestObjectLocked do. Not recursive.
extern std::mutex GuestObjectListMutex;

// The calling host thread's value in the thread-value map, 0 when it has
// none (takes the map's mutex). Called by the translated functions into which
// GetThreadValueHook was compiled; they read the slot themselves and use this
// value when both are non-zero.
uint32_t GetThreadValue();

// The event-playback top-up that runs after the game's dequeue routine
// (0x23C410) returns, compiled into the game function 0x237460 at that call:
// when playback has entries left and the pending queue is empty, the next
// batch (up to 64) goes into it. Registers are left as the dequeue left them.
// Game-loop thread.
void TopUpEventPlaybackQueue(X86Context& ctx, uint8_t* base);
