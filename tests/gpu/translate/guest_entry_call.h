// Running a host entry of the guest-call shape as a translated call site
// reaches it: the arguments pushed below a stack top, the return slot left
// (not written), eax, ecx and edx as given.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"

struct GuestEntryCall {
    X86Context context;  // after the entry
    uint32_t returnSlot; // esp as the entry was called
    // How far the entry moved esp from the return slot.
    uint32_t Popped() const { return context.esp - returnSlot; }
};

inline GuestEntryCall CallGuestEntry(GuestFunction* entry, const std::vector<uint32_t>& args, uint32_t stackTop,
                                     uint32_t eax, uint32_t ecx = 0, uint32_t edx = 0) {
    X86Context ctx {};
    ctx.esp = stackTop;
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        ctx.esp -= 4;
        GuestStore<uint32_t>(GuestMemoryBase, ctx.esp, *it);
    }
    ctx.esp -= 4;
    const uint32_t returnSlot = ctx.esp;
    ctx.ecx = ecx;
    ctx.edx = edx;
    ctx.eax = eax;
    entry(ctx, GuestMemoryBase);
    return {ctx, returnSlot};
}
