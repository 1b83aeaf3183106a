// Guest memory and guest calls for the kernel tests: a call is laid out on a
// test stack as translated code leaves it for a host entry (a marked return
// slot at esp, the argument words above it).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "runtime/guest_memory.h"

class KernelTest : public testing::Test {
protected:
    static constexpr uint32_t kStackTop = 0x00F00000;
    static constexpr uint32_t kReturnSlotMarker = 0xCAFEF00D;
    // Scratch guest memory for strings and records: inside the image window,
    // clear of the stack and of GuestLookupTable's entries.
    static constexpr uint32_t kScratch = 0x00400000;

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

    // Lays out a call with `words` as its argument words.
    void PushCall(std::initializer_list<uint32_t> words) {
        uint32_t sp = kStackTop - 4 * static_cast<uint32_t>(words.size()) - 4;
        GuestStore<uint32_t>(base, sp, kReturnSlotMarker);
        uint32_t at = sp + 4;
        for (uint32_t w : words) {
            GuestStore<uint32_t>(base, at, w);
            at += 4;
        }
        ctx.esp = sp;
        entryEsp = sp;
    }
    // esp after the call, relative to esp on entry (4 for cdecl, 4 + 4n for stdcall).
    uint32_t Popped() const { return ctx.esp - entryEsp; }

    // Copies `bytes` (and a terminating 0) to guest `address`; returns the address.
    uint32_t PutString(uint32_t address, std::string_view bytes) {
        std::memcpy(base + address, bytes.data(), bytes.size());
        base[address + bytes.size()] = 0;
        return address;
    }
    const char* HostString(uint32_t address) const { return reinterpret_cast<const char*>(base + address); }

    uint8_t* base = nullptr;
    X86Context ctx {};
    uint32_t entryEsp = 0;
};
