// Calling a host entry that replaces a game routine the way a translated call
// site does: the arguments pushed right to left below a stack top in guest
// memory, the return slot below them, ecx and edx as given, eax a marker.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/x86_context.h"

// Runs `entry` on guest memory; returns the context it left. *returnSlot
// (when given) receives esp at the call: the entry's stack effect is
// ctx.esp - *returnSlot.
inline X86Context CallGuestEntry(GuestFunction* entry, const std::vector<uint32_t>& args, uint32_t stackTop,
                                 uint32_t ecx = 0, uint32_t edx = 0, uint32_t eax = 0, uint32_t* returnSlot = nullptr) {
    X86Context ctx {};
    ctx.esp = stackTop;
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        ctx.esp -= 4;
        GuestStore<uint32_t>(GuestMemoryBase, ctx.esp, *it);
    }
    ctx.esp -= 4;
    if (returnSlot) *returnSlot = ctx.esp;
    ctx.ecx = ecx;
    ctx.edx = edx;
    ctx.eax = eax;
    entry(ctx, GuestMemoryBase);
    return ctx;
}
