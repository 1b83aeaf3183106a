/*
 * Puts the calling guest thread to sleep or yields it, using host sleeps. The guest entries take
 * their arguments from the guest stack, call the plain functions and pop the argument words on
 * return.
 */
#include "kernel/kernel_delay.h"

#include <chrono>
#include <thread>

#include "kernel/kernel_object.h"
#include "kernel/kernel_timeout.h"
#include "os/os.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"

uint32_t KeDelayExecutionThread(uint32_t, bool alertable, const int64_t* interval) {
    if (alertable) return kStatusUserApc;
    const uint32_t ms = GuestTimeoutToMs(interval);
    if (ms == kWaitInfinite) {
        // One sleep is finite, so a wait without limit repeats it; this path does not return.
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    // The product needs 64 bits: 5000 ms is already 5,000,000,000 ns.
    os::SleepForNs(int64_t(ms) * kNsPerMs);
    return kStatusSuccess;
}

void KeStallExecutionProcessor(const int64_t& microseconds) {
    if (microseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

void __imp__KeStallExecutionProcessor(X86Context& ctx, uint8_t* base) {
    const int64_t microseconds = GuestArg(ctx, base, 0);
    KeStallExecutionProcessor(microseconds);
    GuestReturnStdcall(ctx, 1);
}

void NtYieldExecutionEntry(X86Context& ctx, uint8_t*) {
    os::YieldThread();
    GuestReturnStdcall(ctx, 0);
}

// This one has a plain signature, so GuestStdcall wraps it; the two below take the context
// themselves.
TW_GUEST_FUNCTION(0x00429B48, GuestStdcall<&KeDelayExecutionThread>)
TW_GUEST_FUNCTION(0x00429C48, __imp__KeStallExecutionProcessor)
TW_GUEST_FUNCTION(0x00429B6C, NtYieldExecutionEntry)
