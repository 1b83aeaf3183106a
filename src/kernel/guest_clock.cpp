/*
 * Derives the guest's microseconds, time-stamp ticks and millisecond count from the host's
 * monotonic clock. The first two measure from GuestTimeBase through ElapsedNs and a conversion;
 * the millisecond count reads the host clock directly, so its values cannot be compared with
 * theirs.
 */
#include "kernel/guest_clock.h"

#include "os/os.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kNsPerMicrosecond = 1'000;
constexpr int64_t kNsPerMillisecond = 1'000'000;
constexpr uint64_t kMicrosecondsPerSecond = 1'000'000;

int64_t ElapsedNs() {
    return os::MonotonicNs() - GuestTimeBase;
}

} // namespace

int64_t InitGuestTimeBase() {
    return os::MonotonicNs();
}

// Set during dynamic initialisation: a static initialiser that runs earlier would read 0 here.
const int64_t GuestTimeBase = InitGuestTimeBase();

uint64_t GuestMicrosecondsFromNs(int64_t elapsedNs) {
    return uint64_t(elapsedNs / kNsPerSecond) * kMicrosecondsPerSecond +
           uint64_t(elapsedNs % kNsPerSecond) / kNsPerMicrosecond;
}

uint64_t GuestTicksFromNs(int64_t elapsedNs) {
    // At 1.5 s this gives 733,333,333 + 366,666,666 = 1,099,999,999, the fraction cut off.
    // Multiplying unsplit nanoseconds by the rate would overflow 64 bits after about 25 seconds.
    return uint64_t(elapsedNs / kNsPerSecond) * kGuestTicksPerSecond +
           uint64_t(elapsedNs % kNsPerSecond) * kGuestTicksPerSecond / uint64_t(kNsPerSecond);
}

uint64_t GuestMicrosecondsNow() {
    return GuestMicrosecondsFromNs(ElapsedNs());
}
uint64_t GuestTicksNow() {
    return GuestTicksFromNs(ElapsedNs());
}
uint32_t GuestTickCountNow() {
    return static_cast<uint32_t>(os::MonotonicNs() / kNsPerMillisecond);
}

void GuestMicroseconds(X86Context& ctx, uint8_t*) {
    SetGuestResult64(ctx, GuestMicrosecondsNow());
    GuestReturnCdecl(ctx);
}

void ReadGuestTimeStamp(X86Context& ctx, uint8_t*) {
    SetGuestResult64(ctx, GuestTicksNow());
    GuestReturnCdecl(ctx);
}

void XapiQueryPerformanceCounter(X86Context& ctx, uint8_t* base) {
    // A null pointer skips the store, yet the call still reports 1.
    if (uint32_t out = GuestArg(ctx, base, 0)) GuestStore<uint64_t>(base, out, GuestTicksNow());
    SetGuestResult(ctx, 1);
    GuestReturnStdcall(ctx, 1);
}

void XapiGetTickCount(X86Context& ctx, uint8_t*) {
    SetGuestResult(ctx, GuestTickCountNow());
    GuestReturnCdecl(ctx);
}

TW_GUEST_FUNCTION(0x000116B0, GuestMicroseconds)
TW_GUEST_FUNCTION(0x003D7000, ReadGuestTimeStamp)
TW_GUEST_FUNCTION(0x002AAF10, XapiQueryPerformanceCounter)
TW_GUEST_FUNCTION(0x00388458, XapiGetTickCount)
