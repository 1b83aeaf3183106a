// A call of a game function from translated code, for the demo's routines.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "guest/stand_in.h"

// Calls the function at guest `address` the way a translated call site does:
// pushes `args` (the last first) on the calling context's stack, leaves the
// return slot, and calls what GuestLookupTable holds for the address (a host
// replacement when one is declared, else the translated function) on the same
// context. After a cdecl callee the caller removes the arguments. Returns eax.
// An address without a function is a fault of the demo: it is logged and the
// process aborts, as translated code would crash there.
uint32_t CallGuestFromGuest(X86Context& ctx, uint8_t* base, uint32_t address, std::initializer_list<uint32_t> args,
                            GuestConvention convention);
