// Guest critical sections: the guest kernel's 28-byte critical-section record
// and its algorithm. Translated code has enter and leave compiled in, so the
// layout and the algorithm are shared with code that cannot change: an owner
// word taken by compare-and-exchange, address waits while it is held, and a
// recursion count that only the owner touches. The lock count stays -1.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

struct GuestCriticalSection {
    uint8_t header[16];     // dispatcher header; only byte 1 is written (by initialisation)
    int32_t lockCount;      // -1 from initialisation on, never changed
    int32_t recursionCount; // enters by the owner not yet left
    uint32_t owningThread;  // the owner's thread identity, 0 when free
};
static_assert(sizeof(GuestCriticalSection) == 28);

// A thread's identity as critical sections record it: the guest address of
// its thread block (fs base). A context without a thread block (host code on
// a host thread) gets a stand-in derived from the host thread id that no
// thread block can have: a value in the GPU register aperture.
uint32_t GuestThreadIdentity(const X86Context& ctx);

// RtlInitializeCriticalSection: free, lock count -1, recursion 0.
void InitializeGuestCriticalSection(GuestCriticalSection* section);

// RtlEnterCriticalSection for the thread `identity`: takes the section when
// it is free or already the caller's, else waits (no host lock held) until
// the owner leaves; then counts the enter. Any thread; `section` may lie in
// guest or host memory.
void EnterGuestCriticalSection(GuestCriticalSection* section, uint32_t identity);

// RtlLeaveCriticalSection: uncounts one enter; the last one frees the section
// and wakes one waiter. Does not check that the caller owns it.
void LeaveGuestCriticalSection(GuestCriticalSection* section);

// Guest entries at their import slots (stdcall, one argument, eax unchanged).
void RtlInitializeCriticalSectionEntry(X86Context& ctx, uint8_t* base); // 0x429AF4
void RtlEnterCriticalSectionEntry(X86Context& ctx, uint8_t* base);      // 0x429AE4
void RtlLeaveCriticalSectionEntry(X86Context& ctx, uint8_t* base);      // 0x429AE0
