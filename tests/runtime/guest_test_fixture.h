// What the guest-memory tests share: the guest memory block, a fresh context
// and guest calls laid out on a test stack as translated code leaves them for
// a host entry (the return slot at esp, marked; the argument words above it).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <span>

#include "runtime/guest_memory.h"

constexpr uint32_t kTestReturnSlotMarker = 0xCAFEF00D;

// Writes the words below `stackTop` and points ctx.esp at the return slot.
inline void PushGuestCall(X86Context& ctx, uint8_t* base, uint32_t stackTop, std::span<const uint32_t> words) {
    uint32_t sp = stackTop - 4 * static_cast<uint32_t>(words.size()) - 4;
    GuestStore<uint32_t>(base, sp, kTestReturnSlotMarker);
    uint32_t at = sp + 4;
    for (uint32_t w : words) {
        GuestStore<uint32_t>(base, at, w);
        at += 4;
    }
    ctx.esp = sp;
}
inline void PushGuestCall(X86Context& ctx, uint8_t* base, uint32_t stackTop, std::initializer_list<uint32_t> words) {
    PushGuestCall(ctx, base, stackTop, std::span<const uint32_t>(words.begin(), words.size()));
}

// A fixture with guest memory reserved (once per process), `base`, and a
// fresh `ctx` whose esp is kStackTop.
class GuestMemoryTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!GuestMemoryBase) {
            ASSERT_TRUE(ReserveGuestMemory());
        }
    }
    void SetUp() override {
        base = GuestMemoryBase;
        ctx = MakeFreshContext();
        ctx.esp = kStackTop;
    }
    void PushCall(std::initializer_list<uint32_t> words) { PushGuestCall(ctx, base, kStackTop, words); }

    static constexpr uint32_t kStackTop = 0x00F00000;
    uint8_t* base = nullptr;
    X86Context ctx {};
};
