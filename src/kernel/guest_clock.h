// The guest clocks: every clock routine of the game runs from one host time
// base (the monotonic clock's reading before main), at fixed rates,
// whatever the host's timer hardware.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// The guest's time-stamp rate: ticks per second of the Xbox processor.
constexpr uint64_t kGuestTicksPerSecond = 733'333'333;

// Host monotonic nanoseconds at the time base, taken by a static
// initialiser before main and never changed.
extern const int64_t GuestTimeBase;

// Reads the host monotonic clock for the time base. Static initialisation only.
int64_t InitGuestTimeBase();

// Conversions of an elapsed time in nanoseconds (>= 0), split at whole
// seconds so the products stay inside 64 bits for any run length.
uint64_t GuestMicrosecondsFromNs(int64_t elapsedNs);
uint64_t GuestTicksFromNs(int64_t elapsedNs);

// Guest clock readings now; any thread, no lock.
uint64_t GuestMicrosecondsNow();
uint64_t GuestTicksNow();
// Milliseconds of the host monotonic clock itself (not relative to the time
// base), cut to 32 bits: wraps after about 49.7 days.
uint32_t GuestTickCountNow();

// Replacements of the game's clock routines (guest-call shape).
void GuestMicroseconds(X86Context& ctx, uint8_t* base);           // () -> u64 us in edx:eax
void ReadGuestTimeStamp(X86Context& ctx, uint8_t* base);          // () -> u64 ticks in edx:eax
void XapiQueryPerformanceCounter(X86Context& ctx, uint8_t* base); // (u64* out) stdcall -> 1
void XapiGetTickCount(X86Context& ctx, uint8_t* base);            // () -> u32 ms
