/*
 * Fills and compares counted-string records that lie in guest memory. Each routine takes its words
 * from the guest stack through GuestArg, tests the record addresses for 0 before touching the
 * fields at the counted_string offsets, and ends by removing its own argument words. No state is
 * kept between calls.
 */
#include "kernel/kernel_exports_strings.h"

#include <algorithm>
#include <cstring>

#include "kernel/guest_string.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/ntstatus.h"

namespace {

constexpr uint32_t kLongestCountedLength = 0xFFFE; // leaves room for the maximum (length + 1)

} // namespace

void RtlInitAnsiString(X86Context& ctx, uint8_t* base) {
    using namespace counted_string;
    if (uint32_t record = GuestArg(ctx, base, 0)) {
        uint32_t source = GuestArg(ctx, base, 1);
        // The cut comes before the narrowing to u16: an uncut 0xFFFF would store a maximum of 0,
        // while 0xFFFE stores 0xFFFF.
        uint32_t length = source ? std::min(BoundedGuestStringLength(base, source), kLongestCountedLength) : 0;
        GuestStore<uint16_t>(base, record + kLength, static_cast<uint16_t>(length));
        GuestStore<uint16_t>(base, record + kMaximumLength, static_cast<uint16_t>(length + 1));
        // The record points at the source itself, not at a copy, so it holds only while the source
        // stays in place.
        GuestStore<uint32_t>(base, record + kBuffer, source);
    }
    GuestReturnStdcall(ctx, 2);
}

void RtlEqualString(X86Context& ctx, uint8_t* base) {
    using namespace counted_string;
    uint32_t a = GuestArg(ctx, base, 0), b = GuestArg(ctx, base, 1);
    bool caseless = GuestArg(ctx, base, 2) != 0;
    bool equal = false;
    if (a && b) {
        uint16_t length = GuestLoad<uint16_t>(base, a + kLength);
        if (length == GuestLoad<uint16_t>(base, b + kLength)) {
            const char* x = GuestToHost<const char>(base, GuestLoad<uint32_t>(base, a + kBuffer));
            const char* y = GuestToHost<const char>(base, GuestLoad<uint32_t>(base, b + kBuffer));
            // Two empty strings match before their buffers are looked at; with a length, a null x
            // or y leaves the result at 0.
            if (length == 0) {
                equal = true;
            } else if (x && y) {
                equal = caseless ? EqualsIgnoringAsciiCase({x, length}, {y, length}) : std::memcmp(x, y, length) == 0;
            }
        }
    } else {
        // With a record address of 0, only two zeros are equal.
        equal = a == b;
    }
    SetGuestResult(ctx, equal ? 1 : 0);
    GuestReturnStdcall(ctx, 3);
}

void NtQuerySymbolicLinkObject(X86Context& ctx, uint8_t* base) {
    using namespace counted_string;
    uint32_t target = GuestArg(ctx, base, 1);
    uint32_t status = kStatusBufferTooSmall;
    // The room asked for includes the terminator: 28 characters and the terminator take 58 bytes,
    // while the length stored below is 56.
    if (target && GuestLoad<uint16_t>(base, target + kMaximumLength) >= kSymbolicLinkTargetBytes) {
        if (uint32_t buffer = GuestLoad<uint32_t>(base, target + kBuffer)) {
            std::memcpy(base + buffer, kSymbolicLinkTarget, kSymbolicLinkTargetBytes);
            GuestStore<uint16_t>(base, target + kLength, kSymbolicLinkTargetBytes - sizeof(char16_t));
            status = kStatusSuccess;
        }
    }
    if (uint32_t lengthOut = GuestArg(ctx, base, 2)) GuestStore<uint32_t>(base, lengthOut, kSymbolicLinkTargetBytes);
    SetGuestResult(ctx, status);
    GuestReturnStdcall(ctx, 3);
}

TW_GUEST_FUNCTION(0x00429B28, RtlInitAnsiString)
TW_GUEST_FUNCTION(0x00429C1C, RtlEqualString)
TW_GUEST_FUNCTION(0x00429BC0, NtQuerySymbolicLinkObject)
