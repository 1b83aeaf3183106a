// Guest memory, the heaps and guest calls for the kernel tests (on top of
// the runtime tests' fixture), with scratch memory for strings and records.
#pragma once

#include <cstring>
#include <string_view>

#include "runtime/guest_heap.h"
#include "runtime/guest_test_fixture.h"

class KernelCallTest : public GuestMemoryTest {
protected:
    // Scratch guest memory for strings and records: inside the image window,
    // clear of the test stack and of GuestLookupTable's entries.
    static constexpr uint32_t kScratch = 0x00400000;

    static void SetUpTestSuite() {
        GuestMemoryTest::SetUpTestSuite();
        GuestHeap::Init();
    }

    // Lays out a call with `words` as its argument words.
    void PushCall(std::initializer_list<uint32_t> words) {
        GuestMemoryTest::PushCall(words);
        entryEsp = ctx.esp;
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

    uint32_t entryEsp = 0;
};
