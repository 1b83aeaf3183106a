// Declares a host function as the implementation of a guest code address.
//
//   TW_GUEST_FUNCTION(0x00123456, MyReplacement);
//
// placed at namespace scope in any source file under src/ or guest/, defines
// an entry `tw_guest_fn_0x00123456` of the guest-call shape that calls
// `MyReplacement(ctx, base)`. At build time tools/gen_guest_function_table.py
// gathers every declaration into the ascending, zero-terminated
// GuestFunctionTable. Write each address once, as 0x followed by eight hex
// digits; a second declaration of the same address fails the build.
#pragma once

#include "runtime/x86_context.h"

#define TW_GUEST_FUNCTION(address, function)                                         \
    extern "C" void tw_guest_fn_##address(X86Context& ctx, uint8_t* base);          \
    extern "C" void tw_guest_fn_##address(X86Context& ctx, uint8_t* base) {         \
        function(ctx, base);                                                         \
    }
