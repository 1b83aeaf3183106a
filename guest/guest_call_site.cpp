/*
 * Resolves the address on each call and hands the function to CallGuestInPlace, so the callee runs
 * on the caller's own context and stack.
 */
#include "guest/guest_call_site.h"

#include <cstdlib>

#include "base/log.h"
#include "runtime/guest_call.h"

uint32_t CallGuestFromGuest(X86Context& ctx, uint8_t* base, uint32_t address, std::initializer_list<uint32_t> args,
                            GuestConvention convention) {
    GuestFunction* fn = FindGuestFunction(address);
    if (!fn) {
        LogError("Demo", "No guest function at 0x{:08X}", address);
        std::abort();
    }
    return CallGuestInPlace(ctx, base, fn, args, convention);
}
