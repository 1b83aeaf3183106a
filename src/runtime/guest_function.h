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
//
//   TW_TRANSLATED_FUNCTION(0x00123456, sub_0x00123456);
//
// declares translated game code (the stand-in game in guest/). Its row gives
// way to a TW_GUEST_FUNCTION of the same address, exactly as the translation
// tool lists a host replacement instead of the game function it replaces; the
// translated function itself stays callable by name, so the replacement can
// still run it.
#pragma once

#include "runtime/x86_context.h"

#define TW_GUEST_FUNCTION(address, function)                                                                           \
    extern "C" void tw_guest_fn_##address(X86Context& ctx, uint8_t* base);                                             \
    extern "C" void tw_guest_fn_##address(X86Context& ctx, uint8_t* base) {                                            \
        function(ctx, base);                                                                                           \
    }

#define TW_TRANSLATED_FUNCTION(address, function)                                                                      \
    extern "C" void tw_translated_fn_##address(X86Context& ctx, uint8_t* base);                                        \
    extern "C" void tw_translated_fn_##address(X86Context& ctx, uint8_t* base) {                                       \
        function(ctx, base);                                                                                           \
    }
