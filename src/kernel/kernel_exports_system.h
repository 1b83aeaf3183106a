// Kernel exports and library routines about the console itself: its
// non-volatile settings, its language and its system time.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// The type word of every non-volatile setting answer: a 32-bit number.
constexpr uint32_t kSettingTypeNumber = 4;

// Answers a query for non-volatile setting `index`: writes the type (4)
// through `type` when not null, then for the known indices (9, 0x104,
// 0x1000, 0x2002) the u32 value and 4 through `resultLength` (when not
// null) and returns 0; index 0x11 succeeds without writing a value. An
// unknown index, or a value size below 4, logs "Unhandled index 0x{:X}"
// (warning, "ExQueryNonVolatileSetting") and returns 0xC0000034. Called
// directly by translated code; any thread.
uint32_t ExQueryNonVolatileSetting(uint32_t index, uint32_t* type, void* value, uint32_t valueSize,
                                   uint32_t* resultLength);

// Guest entries.
void __imp__ExQueryNonVolatileSetting(X86Context& ctx, uint8_t* base); // stdcall, 5 words
// stdcall (u64 out): the host system time (os::SystemTime100ns); eax unchanged.
void KeQuerySystemTime(X86Context& ctx, uint8_t* base);
void XapiGetLanguage(X86Context& ctx, uint8_t* base); // () -> the Language setting (1-6)
