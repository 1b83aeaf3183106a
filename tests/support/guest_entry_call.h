// Calling a guest entry as a translated call site does, for tests of hooks
// and entries: a fresh context whose stack holds the arguments above the
// return slot.
#pragma once

#include <cstdint>
#include <initializer_list>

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
