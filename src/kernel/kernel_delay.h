// Delays, stalls and yields of guest threads.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// KeDelayExecutionThread: when `alertable` (a byte argument) is set returns
// kStatusUserApc at once without sleeping; otherwise sleeps for `interval`
// (kernel_timeout.h: relative, absolute, null for no limit) and returns
// kStatusSuccess. A zero interval yields. Any guest thread.
uint32_t KeDelayExecutionThread(uint32_t waitMode, bool alertable, const int64_t* interval);

// KeStallExecutionProcessor, the signature translated code calls it by:
// sleeps the calling thread for at least `microseconds` (nothing when not
// positive).
void KeStallExecutionProcessor(const int64_t& microseconds);

// Guest entries at their import slots.
void __imp__KeStallExecutionProcessor(X86Context& ctx, uint8_t* base); // 0x429C48 (u32 microseconds)
void NtYieldExecutionEntry(X86Context& ctx, uint8_t* base);            // 0x429B6C (no arguments, eax unchanged)
