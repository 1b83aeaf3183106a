// Guest calls for the kernel tests laid out as translated code leaves them
// (on top of the kernel objects' fixture: guest memory and the heaps), with
// scratch memory for strings and records.
#pragma once

#include <cstring>
#include <string_view>

#include "kernel_test_support.h"

class KernelCallTest : public KernelTest {
protected:
    // Scratch guest memory for strings and records: inside the image window,
    // clear of the test stack and of GuestLookupTable's entries.
    static constexpr uint32_t kScratch = 0x00400000;

    // Lays out a call with `words` as its argument words.
    void PushCall(std::initializer_list<uint32_t> words) {
        KernelTest::PushCall(words);
        entryEsp = ctx.esp;
    }
    // esp after the call, relative to esp on entry (4 for cdecl, 4 + 4n for stdcall).
    uint32_t Popped() const { return ctx.esp - entryEsp; }

    // Calls `entry` with `args` laid out on the test stack; eax.
    uint32_t Call(GuestFunction* entry, std::initializer_list<uint32_t> args) {
        PushCall(args);
        entry(ctx, base);
        return ctx.eax;
    }
    // The same, checking that the entry removed the return slot and every
    // argument word (stdcall), or only the return slot (cdecl).
    uint32_t CallStdcall(GuestFunction* entry, std::initializer_list<uint32_t> args) {
        const uint32_t eax = Call(entry, args);
        EXPECT_EQ(Popped(), 4 + 4 * static_cast<uint32_t>(args.size()));
        return eax;
    }
    uint32_t CallCdecl(GuestFunction* entry, std::initializer_list<uint32_t> args) {
        const uint32_t eax = Call(entry, args);
        EXPECT_EQ(Popped(), 4u);
        return eax;
    }

    // Copies `bytes` (and a terminating 0) to guest `address`; returns the address.
    uint32_t PutString(uint32_t address, std::string_view bytes) {
        std::memcpy(base + address, bytes.data(), bytes.size());
        base[address + bytes.size()] = 0;
        return address;
    }
    const char* HostString(uint32_t address) const { return reinterpret_cast<const char*>(base + address); }

    uint32_t entryEsp = 0;
};
