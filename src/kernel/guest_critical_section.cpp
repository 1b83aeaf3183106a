/*
 * Implements a recursive lock whose state lives in a guest record. Entering swaps the caller's
 * identity into the owner word or sleeps on that word until it changes; leaving clears the word
 * and wakes a sleeper. The recursion count is a plain integer, so it may be changed only while the
 * caller holds the owner word. The entries at the end take their arguments from the guest stack
 * and pass them to these functions.
 */
#include "kernel/guest_critical_section.h"

#include <atomic>

#include "os/os.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kHostThreadIdentityMask = 0x00FFFFFF; // Linux thread ids stay below 2^22

std::atomic_ref<uint32_t> Owner(GuestCriticalSection* section) {
    return std::atomic_ref<uint32_t>(section->owningThread);
}

} // namespace

uint32_t GuestThreadIdentity(const X86Context& ctx) {
    if (ctx.fsBase) return ctx.fsBase;
    return kGuestGpuApertureBegin | (os::CurrentThreadId() & kHostThreadIdentityMask);
}

void InitializeGuestCriticalSection(GuestCriticalSection* section) {
    section->header[1] = 0;
    section->lockCount = -1;
    section->recursionCount = 0;
    Owner(section).store(0);
}

void EnterGuestCriticalSection(GuestCriticalSection* section, uint32_t identity) {
    for (;;) {
        uint32_t seen = 0;
        // On failure the exchange stores the current owner in seen; if that is the caller, this is
        // a nested enter and must not wait.
        if (Owner(section).compare_exchange_strong(seen, identity) || seen == identity) break;
        // A wake does not hand over the section, so the loop competes for it again.
        os::WaitOnAddress(&section->owningThread, &seen, sizeof seen, os::kInfinite);
    }
    section->recursionCount += 1;
}

void LeaveGuestCriticalSection(GuestCriticalSection* section) {
    // Two enters need two leaves: 2 to 1 returns here, 1 to 0 goes on. The count is 0 before the
    // owner word is cleared, so the next owner starts from 0.
    if (--section->recursionCount != 0) return;
    Owner(section).exchange(0);
    os::WakeByAddressSingleAfterExchange(&section->owningThread);
}

void RtlInitializeCriticalSectionEntry(X86Context& ctx, uint8_t* base) {
    GuestStdcall<&InitializeGuestCriticalSection>(ctx, base);
}

void RtlEnterCriticalSectionEntry(X86Context& ctx, uint8_t* base) {
    EnterGuestCriticalSection(GuestArgPtr<GuestCriticalSection>(ctx, base, 0), GuestThreadIdentity(ctx));
    GuestReturnStdcall(ctx, 1);
}

void RtlLeaveCriticalSectionEntry(X86Context& ctx, uint8_t* base) {
    GuestStdcall<&LeaveGuestCriticalSection>(ctx, base);
}

TW_GUEST_FUNCTION(0x00429AF4, RtlInitializeCriticalSectionEntry)
TW_GUEST_FUNCTION(0x00429AE4, RtlEnterCriticalSectionEntry)
TW_GUEST_FUNCTION(0x00429AE0, RtlLeaveCriticalSectionEntry)
