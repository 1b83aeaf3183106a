// Kernel exports on the game's counted strings {u16 length, u16 maximum
// length, u32 buffer}, and the symbolic-link query that fills one.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

namespace counted_string {
constexpr uint32_t kLength = 0;        // u16, bytes
constexpr uint32_t kMaximumLength = 2; // u16, bytes
constexpr uint32_t kBuffer = 4;        // u32 guest address
} // namespace counted_string

// The device every symbolic link resolves to, and the bytes it takes as
// UTF-16 with its terminator.
constexpr char16_t kSymbolicLinkTarget[] = u"\\Device\\Harddisk0\\Partition1";
constexpr uint32_t kSymbolicLinkTargetBytes = sizeof kSymbolicLinkTarget; // 58

// Guest entries (stdcall).
// (record, source): length = strlen(source), maximum = length + 1, buffer =
// source; a null source gives 0, 1, 0. A string longer than a u16 can count
// is counted as 65534 bytes.
void RtlInitAnsiString(X86Context& ctx, uint8_t* base);
// (string 1, string 2, case-insensitive) -> 1 when both have the same length
// and bytes (ASCII letters without case when asked), else 0.
void RtlEqualString(X86Context& ctx, uint8_t* base);
// (link, target record, returned length out) -> 0 with the device path
// written when the target holds more than 57 bytes, else 0xC0000023; 58 is
// reported through the length pointer in both cases.
void NtQuerySymbolicLinkObject(X86Context& ctx, uint8_t* base);
