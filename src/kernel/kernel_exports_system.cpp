/*
 * Answers guest queries for settings, time and language from a small constant table, the host
 * clock and the configuration. The settings query is a plain host function, reached by a direct
 * call or through a guest entry that GuestStdcall adapts to it; the other two work on the guest
 * context themselves.
 */
#include "kernel/kernel_exports_system.h"

#include <cstring>

#include "base/log.h"
#include "config/config.h"
#include "os/os.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/ntstatus.h"

namespace {

constexpr uint32_t kSettingValueSize = 4;
constexpr uint32_t kSettingSucceedsWithoutValue = 0x11;

struct NonVolatileSetting {
    uint32_t index;
    uint32_t value;
};
constexpr NonVolatileSetting kNonVolatileSettings[] = {
    {0x9, 0},
    {0x104, 1},
    {0x1000, 0x409}, // English (United States)
    {0x2002, 0},
};

} // namespace

uint32_t ExQueryNonVolatileSetting(uint32_t index, uint32_t* type, void* value, uint32_t valueSize,
                                   uint32_t* resultLength) {
    if (type) *type = kSettingTypeNumber;
    // Leaves before the table search, so the value size is not checked and neither value nor
    // resultLength is written.
    if (index == kSettingSucceedsWithoutValue) return kStatusSuccess;
    for (const NonVolatileSetting& setting : kNonVolatileSettings) {
        // A known index with a size below 4 is skipped like a foreign one, so 0x104 with size 2
        // ends in the warning and the not-found status.
        if (setting.index != index || valueSize < kSettingValueSize) continue;
        if (value) std::memcpy(value, &setting.value, kSettingValueSize);
        if (resultLength) *resultLength = kSettingValueSize;
        return kStatusSuccess;
    }
    LogWarning("ExQueryNonVolatileSetting", "Unhandled index 0x{:X}", index);
    return kStatusObjectNameNotFound;
}

void __imp__ExQueryNonVolatileSetting(X86Context& ctx, uint8_t* base) {
    GuestStdcall<&ExQueryNonVolatileSetting>(ctx, base);
}

void KeQuerySystemTime(X86Context& ctx, uint8_t* base) {
    if (uint32_t out = GuestArg(ctx, base, 0)) GuestStore<uint64_t>(base, out, os::SystemTime100ns());
    GuestReturnStdcall(ctx, 1);
}

void XapiGetLanguage(X86Context& ctx, uint8_t*) {
    SetGuestResult(ctx, static_cast<uint32_t>(Config::Language.ReadValue()));
    GuestReturnCdecl(ctx);
}

TW_GUEST_FUNCTION(0x00429B18, __imp__ExQueryNonVolatileSetting)
TW_GUEST_FUNCTION(0x002B192A, __imp__ExQueryNonVolatileSetting)
TW_GUEST_FUNCTION(0x00429BB0, KeQuerySystemTime)
TW_GUEST_FUNCTION(0x00388452, KeQuerySystemTime)
TW_GUEST_FUNCTION(0x002ADB04, XapiGetLanguage)
