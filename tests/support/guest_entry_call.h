// Calling guest entries as a translated call site does, for tests of hooks
// and entries.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/x86_context.h"

// A fresh context with esp at `stackTop` (the return slot) and `args` in the
// words above it, first argument first; ecx and eax as given.
inline X86Context ContextWithStackArgs(uint8_t* base, uint32_t stackTop, std::initializer_list<uint32_t> args,
                                       uint32_t ecx = 0, uint32_t eax = 0) {
    X86Context ctx = MakeFreshContext();
    ctx.esp = stackTop;
    uint32_t at = stackTop + 4;
    for (uint32_t value : args) {
        GuestStore<uint32_t>(base, at, value);
        at += 4;
    }
    ctx.ecx = ecx;
    ctx.eax = eax;
    return ctx;
}

// Runs `entry` on guest memory with the arguments pushed right to left below
// `stackTop` and the return slot below them, ecx and edx as given, eax a
// marker; returns the context it left. *returnSlot (when given) receives esp
// at the call: the entry's stack effect is ctx.esp - *returnSlot.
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
