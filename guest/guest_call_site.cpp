#include "guest/guest_call_site.h"

#include <cstdlib>
#include <iterator>

#include "base/log.h"
#include "runtime/guest_call.h"

uint32_t CallGuestFromGuest(X86Context& ctx, uint8_t* base, uint32_t address, std::initializer_list<uint32_t> args,
                            GuestConvention convention) {
    GuestFunction* fn = FindGuestFunction(address);
    if (!fn) {
        LogError("Demo", "No guest function at 0x{:08X}", address);
        std::abort();
    }
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) {
        ctx.esp -= 4;
        GuestStore<uint32_t>(base, ctx.esp, *it);
    }
    ctx.esp -= 4; // return slot
    fn(ctx, base);
    if (convention == GuestConvention::Cdecl) ctx.esp += 4 * static_cast<uint32_t>(args.size());
    return ctx.eax;
}
