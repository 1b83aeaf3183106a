// One walk over every kernel import slot and every replaced game-library
// routine of the kernel and C-library replacements, through the program's
// real GuestFunctionTable: each row is called with a guest call laid out on
// a test stack, and esp, eax (edx) and the side effect are checked against
// the behaviour each export must have. Data slots must have no row.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/log.h"
#include "config/config.h"
#include "kernel/guest_critical_section.h"
#include "kernel/guest_file.h"
#include "kernel/kernel_event.h"
#include "kernel/kernel_exports_hal.h"
#include "kernel_call_fixture.h"
#include "os/os.h"
#include "runtime/guest_call.h"
#include "runtime/guest_thread.h"
#include "runtime/segregated_heap.h"

namespace {

// The slot range is walked inclusively in steps of four bytes, so the last slot is the exclusive
// end minus one word. The cases below run from 0x429AE0 to 0x429C94, which is 0x1B4 / 4 + 1 = 110
// slots.
constexpr uint32_t kSlotsBegin = kGuestImportSlotsBegin;
constexpr uint32_t kSlotsLast = kGuestImportSlotsEnd - 4;

// Slots that hold data instead of a callable entry. The coverage test demands that each has
// neither a table row nor a case, and it also pins their number, so moving a slot between data and
// function means changing this list and the counts at the end of that test.
constexpr uint32_t kDataSlots[] = {0x429B08, 0x429B3C, 0x429B58, 0x429BA4, 0x429BA8, 0x429BAC,
                                   0x429BB8, 0x429BDC, 0x429BE0, 0x429BE4, 0x429C0C, 0x429C2C};

// AllCases leaves this slot out, because calling it in the walk would end the test process. The
// coverage test adds it to the covered set by hand.
constexpr uint32_t kTerminateSlot = 0x429AFC; // checked in a death test of its own

// Loaded into eax and edx just before each call. No case expects either number as a result, so
// finding the seed afterwards means that the entry did not write the register.
constexpr uint32_t kSeedEax = 0xE0E0E0E0;
constexpr uint32_t kSeedEdx = 0xD0D0D0D0;
// Passed to the exports as guest code pointers. SetUpTestSuite binds both addresses to the host
// functions below, which has to happen before a case hands them to an export.
constexpr uint32_t kThreadRoutine = 0x00200000; // test routines in the lookup table
constexpr uint32_t kSyncRoutine = 0x00200010;

// Scratch layout.
constexpr uint32_t kS = 0x00400000;
// The gaps are part of the layout: the out areas are 64 bytes apart, which leaves room for the
// 32-byte guard fills, and the two records are 64 bytes apart, which holds the 48 bytes that the
// timer case fills. A case that writes more than its gap runs into the next area.
constexpr uint32_t kOut1 = kS + 0x000, kOut2 = kS + 0x040, kOut3 = kS + 0x080, kRecord = kS + 0x100,
                   kRecord2 = kS + 0x140, kText1 = kS + 0x200, kText2 = kS + 0x300, kBuffer = kS + 0x400;

// What one register must hold after the call. The walk tests `unchanged` first, then `any`, and
// compares `value` only when both are false, so a zero `value` in kKeep or kAny has no meaning.
struct Expect {
    bool any = false;       // any value (checked by the case itself)
    bool unchanged = false; // the seed stays
    uint32_t value = 0;
};
// Expects exactly `v`. As the seeds are not zero, even Value(0) proves that the entry wrote the
// register.
Expect Value(uint32_t v) {
    return {false, false, v};
}
// Also the default for edx in Case: an entry that returns 64 bits or clears edx has to say so in
// its case.
const Expect kKeep {false, true, 0};
const Expect kAny {true, false, 0};

// What a case prepares: the argument words, ecx, and values the check needs.
struct Call {
    // In guest order, the first argument first. The check receives the same record, so it can find
    // a handle made by the prepare step in args[0] and release it.
    std::vector<uint32_t> args;
    uint32_t ecx = 0;
    // Values noted before the call, such as a heap's byte count, for the check to compare with the
    // state afterwards. They are 32 bits wide, so wider counts are cut when stored.
    uint32_t saved[4] = {};
};

// One call and its expected outcome. For each address the walk runs `prepare` to fill guest memory
// and supply the arguments, makes the call, compares the popped bytes, eax and edx, and hands the
// final context to `check`. Because one case may serve several addresses, `prepare` must rebuild
// all it needs each time and `check` must release what the run created.
struct Case {
    // Each address here must have a row in GuestFunctionTable; the same case is repeated in full
    // for every one.
    std::vector<uint32_t> addresses;
    std::string what;
    std::function<Call(uint8_t*)> prepare;
    // Bytes by which esp must rise: 4 for the return address, plus 4 per argument under stdcall.
    // Five arguments give 24; a cdecl entry gives 4 however many it takes.
    uint32_t popped;
    Expect eax;
    Expect edx = kKeep;
    // Runs last and may be empty. It sees the registers as the call left them, and it is also the
    // place for clean-up such as closing handles or ending an output capture.
    std::function<void(uint8_t*, const X86Context&, const Call&)> check = nullptr;
};

// Written on the guest thread and read on the test thread, hence atomic. The thread cases clear it
// first and read it only after waiting for the thread, so the value found comes from their own
// run.
std::atomic<uint32_t> gThreadArgument {0};

// Body of the guest threads started below: it leaves its start parameter where the test can see
// it, then returns as a stdcall routine with one argument.
void ThreadRoutine(X86Context& ctx, uint8_t* base) {
    gThreadArgument = GuestArg(ctx, base, 0);
    GuestReturnStdcall(ctx, 1);
}

// Puts a marker in the upper half of the result, so an argument of 0x42 comes back as 0xABCD0042.
// This lets the KeSynchronizeExecution case tell a narrowed result from one passed through whole.
void SyncRoutine(X86Context& ctx, uint8_t* base) {
    SetGuestResult(ctx, 0xABCD0000 | GuestArg(ctx, base, 0));
    GuestReturnStdcall(ctx, 1);
}

// Linear search that stops at the row with address 0, so the table must end with such a row. The
// first match wins; an address without a row gives null, which the coverage test relies on for
// data slots.
const GuestFunctionRow* FindRow(uint32_t address) {
    for (const GuestFunctionRow* row = GuestFunctionTable; row->address != 0; ++row)
        if (row->address == address) return row;
    return nullptr;
}

// Gives every argument its own value, 0x1000, 0x1001 and so on, so that an entry returning an
// argument shows which one it took.
std::vector<uint32_t> Words(unsigned n) {
    std::vector<uint32_t> words(n);
    for (unsigned i = 0; i < n; ++i) words[i] = 0x1000 + i;
    return words;
}

uint64_t Load64(uint8_t* base, uint32_t a) {
    return GuestLoad<uint64_t>(base, a);
}
uint32_t Load32(uint8_t* base, uint32_t a) {
    return GuestLoad<uint32_t>(base, a);
}

// The cases: every function slot of the kernel exports and every replaced
// routine, with the game-library addresses each behaviour also serves.
// clang-format off
std::vector<Case> AllCases() {
    std::vector<Case> cases;
    // Adds a case for an entry whose whole behaviour is a fixed result and a stdcall return. The
    // popped size follows from the word count, for example 4 + 4 * 3 = 16 for three words, and edx
    // must keep its seed.
    auto stub = [&](std::vector<uint32_t> addresses, const char* name, unsigned words, Expect eax) {
        // The inner lambda copies `words`, because it is stored in the case and called long after
        // this helper has returned.
        cases.push_back({std::move(addresses), name, [=](uint8_t*) { return Call {Words(words)}; }, 4 + 4 * words, eax});
    };
    // Fixed shapes.
    stub({0x429B4C, 0x429B7C, 0x429BD4, 0x429C28, 0x429C5C, 0x429C90, 0x14710, 0x29A00, 0xE53B0, 0xF4240,
          0x2B126A, 0x2B17E8, 0x2B9AE0, 0x351DE0, 0x367490, 0x36A8A0, 0x36AB00, 0x36BBE0, 0x37D7FC, 0x37EBE6,
          0x388460, 0x3CED20, 0x3CF4C0, 0x3DA150, 0x40634F, 0x41A46B, 0x41C0D5, 0x41CD65, 0x41D78A, 0x41FF7F},
         "IgnoreNoArgs", 0, kKeep);
    stub({0x429C3C, 0x23DF30, 0x2BE430, 0x335880, 0x344160, 0x3D0F10, 0x3D3240}, "ReturnZeroNoArgs", 0, Value(0));
    stub({0x429BD8, 0x13D180}, "ReturnTwoNoArgs", 0, Value(2));
    stub({0x429B14, 0x429B70, 0x429C68, 0x429C70, 0x254160, 0x2B5D00, 0x3D5F60, 0x41FA98}, "IgnoreStdcall1", 1, kKeep);
    stub({0x429B30, 0x429B5C, 0x429BC8, 0x429C20, 0x429C24, 0x429C7C, 0x429C80, 0x429C88, 0xC2060, 0x2B0CE1,
          0x3D4720, 0x3E4FB4, 0x3E52DC, 0x41FF80},
         "ReturnZeroStdcall1", 1, Value(0));
    stub({0x429B10, 0x429BF4, 0x2AF4B3, 0x3DD8A0}, "ReturnOneStdcall1", 1, Value(1));
    // 0x1000 is the first value that Words produces, so this checks that the argument itself comes
    // back.
    stub({0x429C4C}, "ReturnFirstArgStdcall1", 1, Value(0x1000));
    stub({0x429BCC, 0x429BE8, 0xA9170, 0x2B18A2, 0x3D1320, 0x3D4950}, "IgnoreStdcall2", 2, kKeep);
    stub({0x429B60, 0x429BBC, 0x429C58, 0x2B0C27, 0x314420, 0x3D0F40, 0x3E4148, 0x3E4164, 0x3E4180, 0x3E4916},
         "ReturnZeroStdcall2", 2, Value(0));
    stub({0x429B2C}, "ReturnNotFoundStdcall2", 2, Value(0xC0000034));
    stub({0x429B00, 0x429B98, 0x25A5E0, 0x2AE4FB, 0x2B1930}, "IgnoreStdcall3", 3, kKeep);
    stub({0x429AE8, 0x429BF0, 0x429C04, 0x429C50, 0x429C54, 0x3E5861, 0x41FF85}, "ReturnZeroStdcall3", 3, Value(0));
    stub({0x429C60, 0x50C08, 0x25A650, 0x2B1803}, "IgnoreStdcall4", 4, kKeep);
    stub({0x429AEC, 0x429B20, 0x429B84, 0x429B88, 0x3E35B5}, "ReturnZeroStdcall5", 5, Value(0));
    stub({0x429C64}, "ReturnZeroStdcall6", 6, Value(0));
    stub({0x429B24}, "ReturnMinusOneStdcall6", 6, Value(0xFFFFFFFF));
    stub({0x429B80, 0x3E57BE}, "ReturnZeroStdcall8", 8, Value(0));
    stub({0x429BB4}, "ReturnZeroStdcall9", 9, Value(0));
    stub({0x429B34, 0x429B90, 0x429B94}, "ReturnZeroStdcall10", 10, Value(0));
    // The result is 64 bits wide: the second argument in eax and zero in edx, which therefore
    // needs an expectation of its own. The three arguments differ, so taking the wrong one shows.
    cases.push_back({{0x429AF0}, "ReturnSecondArgStdcall3", [](uint8_t*) { return Call {{1, 0x77, 3}}; }, 16,
                     Value(0x77), Value(0)});
    // This case and the next swap 0 and 5 between the two arguments. An entry that tested the
    // first argument instead of the second would fail both.
    cases.push_back({{0x429AF8}, "SucceedIfSecondArgStdcall2 (set)", [](uint8_t*) { return Call {{0, 5}}; }, 12,
                     Value(0)});
    cases.push_back({{0x429AF8}, "SucceedIfSecondArgStdcall2 (zero)", [](uint8_t*) { return Call {{5, 0}}; }, 12,
                     Value(0xC0000001)});
    cases.push_back({{0x429C08}, "WriteFourStdcall2",
                     [](uint8_t* base) {
                         // Cleared first, so that the 4 found later can only come from the call.
                         GuestStore<uint32_t>(base, kOut1, 0);
                         return Call {{0, kOut1}};
                     },
                     12, Value(0), kKeep, [](uint8_t* base, const X86Context&, const Call&) { EXPECT_EQ(Load32(base, kOut1), 4u); }});
    cases.push_back({{0x429BC4}, "WritePlaceholderQwordStdcall2",
                     [](uint8_t* base) {
                         // All bits are set beforehand to prove that the full eight bytes are
                         // written. A store of only the low half would leave 0xFFFFFFFFCAFEBABE.
                         GuestStore<uint64_t>(base, kOut1, ~0ULL);
                         return Call {{kOut1, 0}};
                     },
                     12, Value(0), kKeep,
                     [](uint8_t* base, const X86Context&, const Call&) { EXPECT_EQ(Load64(base, kOut1), 0xCAFEBABEull); }});
    // Builds a check that `n` bytes from `at` hold `byte` and that the byte after them is still
    // 0xEE. The prepare step must therefore have filled at least n + 1 bytes with 0xEE; the digest
    // cases fill 32 for a digest of 20.
    auto filled = [](uint32_t at, uint8_t byte, uint32_t n) {
        return [=](uint8_t* base, const X86Context&, const Call&) {
            for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(base[at + i], byte) << i;
            EXPECT_EQ(base[at + n], 0xEE); // nothing past the digest
        };
    };
    cases.push_back({{0x429C10, 0x2B1942}, "FillTwentyBytesStdcall5",
                     [](uint8_t* base) {
                         std::memset(base + kOut1, 0xEE, 32);
                         return Call {{1, 2, 3, 4, kOut1}};
                     },
                     24, kKeep, kKeep, filled(kOut1, 0xBB, 20)});
    cases.push_back({{0x429B9C, 0x2B1936}, "XcSHAInit",
                     [](uint8_t* base) {
                         std::memset(base + kOut1, 0xEE, 32);
                         return Call {{kOut1}};
                     },
                     8, kKeep, kKeep, filled(kOut1, 0, 20)});
    // The expected bytes are fixed, so the state passed at kRecord does not matter and the case
    // leaves there whatever earlier cases wrote.
    cases.push_back({{0x429BA0, 0x2B193C}, "XcSHAFinal",
                     [](uint8_t* base) {
                         std::memset(base + kOut1, 0xEE, 32);
                         return Call {{kRecord, kOut1}};
                     },
                     12, kKeep, kKeep, filled(kOut1, 0xAA, 20)});

    // Memory.
    auto mmHeader = [](uint32_t alignment, uint32_t size) {
        // Checks the 16-byte header just below the returned address: the size plus 32 at -16, so
        // 132 for a request of 100, and at -8 the host address of the underlying heap block. A
        // later change to this layout has to be made here too.
        return [=](uint8_t* base, const X86Context& ctx, const Call&) {
            // Has to stop the check on failure, since the lines below read memory at negative
            // offsets from eax.
            ASSERT_NE(ctx.eax, 0u);
            EXPECT_GE(ctx.eax, kGuestPhysicalHeapBegin);
            EXPECT_EQ(ctx.eax % alignment, 0u);
            EXPECT_EQ(Load64(base, ctx.eax - 16), size + 32u);
            uint64_t block = Load64(base, ctx.eax - 8);
            // Together with the next line this bounds the distance from the heap block to the
            // returned address: at least 16 bytes, so the header fits inside the block, and at
            // most one alignment step.
            EXPECT_LE(block + 16, uint64_t(reinterpret_cast<uintptr_t>(base + ctx.eax)));
            EXPECT_GE(block + alignment, uint64_t(reinterpret_cast<uintptr_t>(base + ctx.eax)));
            // Covers the greatest distance allowed above. With alignment 4096 and size 100 the
            // block must hold 4196 bytes, or the end of the caller's memory could lie outside it.
            EXPECT_GE(SegregatedHeapUsableSize(reinterpret_cast<void*>(block)), size + alignment);
        };
    };
    cases.push_back({{0x429B04}, "MmAllocateContiguousMemory", [](uint8_t*) { return Call {{100}}; }, 8, kAny, kKeep,
                     mmHeader(4096, 100)});
    cases.push_back({{0x429C78}, "MmAllocateSystemMemory", [](uint8_t*) { return Call {{100, 4}}; }, 12, kAny, kKeep,
                     mmHeader(4096, 100)});
    // The fourth argument is the alignment. Asking for 64 shows that it is honoured, where the two
    // entries above take no alignment and are checked against 4096.
    cases.push_back({{0x429C14}, "MmAllocateContiguousMemoryEx",
                     [](uint8_t*) { return Call {{100, 0, 0xFFFFFFFF, 64, 4}}; }, 24, kAny, kKeep, mmHeader(64, 100)});
    // Prepares a block for a freeing export. The byte count is saved after the allocation; saved
    // before it, a correct free would only bring the count back to the same number and the strict
    // comparison would fail.
    auto physicalFree = [](uint8_t*) {
        Call call;
        uint8_t* block = static_cast<uint8_t*>(GuestHeap::AllocPhysical(5000));
        call.args = {HostToGuest(block)};
        call.saved[0] = static_cast<uint32_t>(GuestHeap::PhysicalAllocatedBytes());
        return call;
    };
    // Asks only for a drop and not for an exact amount, as the heap may round a block up. The
    // NtClose case uses this check as well, because an event's memory comes from the physical
    // heap.
    auto physicalFreed = [](uint8_t*, const X86Context&, const Call& call) {
        EXPECT_LT(GuestHeap::PhysicalAllocatedBytes(), call.saved[0]);
    };
    cases.push_back({{0x429B0C, 0x2B170D}, "MmFreeContiguousMemory", physicalFree, 8, kKeep, kKeep, physicalFreed});
    cases.push_back({{0x429C34}, "ExFreePool", physicalFree, 8, kKeep, kKeep, physicalFreed});
    // The same export is run a second time with a block from the regular heap. It has to pick the
    // right heap from the pointer alone, and this check watches the regular heap's count.
    cases.push_back({{0x429C34}, "ExFreePool (regular)",
                     [](uint8_t*) {
                         Call call;
                         call.args = {HostToGuest(GuestHeap::Alloc(5000))};
                         call.saved[0] = static_cast<uint32_t>(GuestHeap::RegularAllocatedBytes());
                         return call;
                     },
                     8, kKeep, kKeep,
                     [](uint8_t*, const X86Context&, const Call& call) {
                         EXPECT_LT(GuestHeap::RegularAllocatedBytes(), call.saved[0]);
                     }});
    auto poolBlock = [](uint32_t size) {
        // Pool memory must lie inside the regular heap's guest range, unlike the contiguous
        // allocations above, and the block must be able to hold at least the requested size.
        return [=](uint8_t* base, const X86Context& ctx, const Call&) {
            ASSERT_NE(ctx.eax, 0u);
            EXPECT_LT(ctx.eax, kGuestRegularHeapEnd);
            EXPECT_GE(ctx.eax, kGuestRegularHeapBegin);
            EXPECT_GE(SegregatedHeapUsableSize(base + ctx.eax), size);
        };
    };
    cases.push_back({{0x429BD0}, "ExAllocatePoolWithTag", [](uint8_t*) { return Call {{40, 0x67617420}}; }, 12, kAny,
                     kKeep, poolBlock(40)});
    cases.push_back({{0x429C30}, "ExAllocatePool", [](uint8_t*) { return Call {{40}}; }, 8, kAny, kKeep, poolBlock(40)});
    // The export reports what the heap block can hold, which may exceed the 100 bytes requested.
    // The expected figure is therefore taken from the heap itself before the call, and edx must be
    // cleared.
    cases.push_back({{0x429C18}, "ExQueryPoolBlockSize",
                     [](uint8_t*) {
                         Call call;
                         void* block = GuestHeap::Alloc(100);
                         call.args = {HostToGuest(block)};
                         call.saved[0] = static_cast<uint32_t>(SegregatedHeapUsableSize(block));
                         return call;
                     },
                     8, kAny, Value(0),
                     [](uint8_t*, const X86Context& ctx, const Call& call) {
                         EXPECT_EQ(ctx.eax, call.saved[0]);
                         EXPECT_GE(ctx.eax, 100u);
                     }});
    // The query leaves 16 bytes of the block out of its answer: a block allocated with 116 bytes
    // must be reported as 100.
    cases.push_back({{0x429C84}, "MmQueryAllocationSize",
                     [](uint8_t*) {
                         uint8_t* block = static_cast<uint8_t*>(GuestHeap::AllocPhysical(16 + 100));
                         return Call {{HostToGuest(block)}};
                     },
                     8, Value(100)});

    // Settings, language, time, strings.
    cases.push_back({{0x429B18, 0x2B192A}, "ExQueryNonVolatileSetting",
                     [](uint8_t* base) {
                         // Filled with a pattern, so that an output the call skips or writes only
                         // in part does not pass as the expected small number.
                         for (uint32_t a : {kOut1, kOut2, kOut3}) GuestStore<uint32_t>(base, a, 0xEEEEEEEE);
                         return Call {{0x1000, kOut1, kOut2, 4, kOut3}};
                     },
                     24, Value(0), kKeep,
                     [](uint8_t* base, const X86Context&, const Call&) {
                         EXPECT_EQ(Load32(base, kOut1), 4u);
                         EXPECT_EQ(Load32(base, kOut2), 0x409u);
                         EXPECT_EQ(Load32(base, kOut3), 4u);
                     }});
    // The language is set in the prepare step, after the case list has been built, so the entry
    // has to look at the setting when it is called. German must come back as 3.
    cases.push_back({{0x2ADB04}, "XapiGetLanguage",
                     [](uint8_t*) {
                         Config::Language.Value = ELanguage::German;
                         return Call {};
                     },
                     4, Value(3)});
    cases.push_back({{0x429BB0, 0x388452}, "KeQuerySystemTime",
                     [](uint8_t* base) {
                         GuestStore<uint64_t>(base, kOut1, 0);
                         Call call {{kOut1}};
                         auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch());
                         // Whole seconds taken before the call are the lower bound for the guest's
                         // time. The check allows two seconds more, to cover the time that passes
                         // up to the call and a change of second in between.
                         call.saved[0] = static_cast<uint32_t>(now.count());
                         return call;
                     },
                     8, kKeep, kKeep,
                     [](uint8_t* base, const X86Context&, const Call& call) {
                         // 100-ns units since 1601: back to Unix seconds.
                         uint64_t seconds = (Load64(base, kOut1) - 116444736000000000ULL) / 10000000;
                         EXPECT_GE(seconds, call.saved[0]);
                         EXPECT_LE(seconds, call.saved[0] + 2u);
                     }});
    // Copying six bytes brings the terminator along. The record must then hold length 5 without
    // it, maximum length 6 with it, and the guest address of the text, which is referred to and
    // not copied.
    cases.push_back({{0x429B28}, "RtlInitAnsiString",
                     [](uint8_t* base) {
                         std::memcpy(base + kText1, "hello", 6);
                         return Call {{kRecord, kText1}};
                     },
                     12, kKeep, kKeep,
                     [](uint8_t* base, const X86Context&, const Call&) {
                         EXPECT_EQ(GuestLoad<uint16_t>(base, kRecord), 5);
                         EXPECT_EQ(GuestLoad<uint16_t>(base, kRecord + 2), 6);
                         EXPECT_EQ(Load32(base, kRecord + 4), kText1);
                     }});
    // The two texts differ only in case, and the third argument of 1 asks for that to be ignored.
    // They are stored without a terminator, so the lengths in the records are what ends the
    // comparison.
    cases.push_back({{0x429C1C}, "RtlEqualString",
                     [](uint8_t* base) {
                         std::memcpy(base + kText1, "Device", 6);
                         std::memcpy(base + kText2, "dEVICE", 6);
                         // Both records use the layout that the RtlInitAnsiString case checks:
                         // 16-bit length at 0, 16-bit maximum at 2, guest pointer at 4.
                         for (auto [rec, text] : {std::pair {kRecord, kText1}, std::pair {kRecord2, kText2}}) {
                             GuestStore<uint16_t>(base, rec, 6);
                             GuestStore<uint16_t>(base, rec + 2, 6);
                             GuestStore<uint32_t>(base, rec + 4, text);
                         }
                         return Call {{kRecord, kRecord2, 1}};
                     },
                     16, Value(1)});
    // The target name has 28 UTF-16 units: 56 bytes go into the record's length, while the
    // returned size counts the terminator too and is 58. Both fit the 64 bytes offered as the
    // maximum.
    cases.push_back({{0x429BC0}, "NtQuerySymbolicLinkObject",
                     [](uint8_t* base) {
                         GuestStore<uint16_t>(base, kRecord, 0);
                         GuestStore<uint16_t>(base, kRecord + 2, 64);
                         GuestStore<uint32_t>(base, kRecord + 4, kBuffer);
                         return Call {{0x1234, kRecord, kOut1}};
                     },
                     16, Value(0), kKeep,
                     [](uint8_t* base, const X86Context&, const Call&) {
                         EXPECT_EQ(GuestLoad<uint16_t>(base, kRecord), 56);
                         EXPECT_EQ(Load32(base, kOut1), 58u);
                         EXPECT_EQ(std::memcmp(base + kBuffer, u"\\Device\\Harddisk0\\Partition1", 58), 0);
                     }});

    // Hardware layer.
    cases.push_back({{0x429C38}, "HalGetInterruptVector",
                     [](uint8_t* base) {
                         // Only one byte is prepared and checked, because the second output is a
                         // single byte.
                         base[kOut1] = 0xEE;
                         return Call {{3, kOut1}};
                     },
                     12, Value(51), kKeep, [](uint8_t* base, const X86Context&, const Call&) { EXPECT_EQ(base[kOut1], 24); }});
    // The vector is passed as 48 + 7 and stored as 7, undoing the offset that turns 3 into 51 in
    // the case above. The 0xEE fill proves that the connected byte at offset 16 is actively
    // cleared.
    cases.push_back({{0x429C44}, "KeInitializeInterrupt",
                     [](uint8_t* base) {
                         std::memset(base + kRecord, 0xEE, 24);
                         return Call {{kRecord, 0x11110, 0x2222, 48 + 7, 20, 1, 1}};
                     },
                     32, kKeep, kKeep,
                     [](uint8_t* base, const X86Context&, const Call&) {
                         EXPECT_EQ(Load32(base, kRecord + 0), 0x11110u);
                         EXPECT_EQ(Load32(base, kRecord + 4), 0x2222u);
                         EXPECT_EQ(Load32(base, kRecord + 8), 7u);
                         EXPECT_EQ(Load32(base, kRecord + 12), 20u);
                         EXPECT_EQ(base[kRecord + 16], 0);
                         EXPECT_EQ(Load32(base, kRecord + 20), 1u);
                     }});
    cases.push_back({{0x429C40}, "KeConnectInterrupt",
                     [](uint8_t* base) {
                         // The interrupt tables are shared by the whole process. Entry 9 is
                         // emptied before the call so that what the check finds there is the work
                         // of this connect.
                         InterruptTable[9] = nullptr;
                         InterruptLevelTable[9] = {};
                         std::memset(base + kRecord, 0, 24);
                         // Offset 8 selects the table entry and offset 20 is the mode copied into
                         // the level table. These are the same fields that KeInitializeInterrupt
                         // fills.
                         GuestStore<uint32_t>(base, kRecord + 8, 9);
                         GuestStore<uint32_t>(base, kRecord + 20, 1);
                         return Call {{kRecord}};
                     },
                     8, Value(1), kKeep,
                     [](uint8_t* base, const X86Context&, const Call&) {
                         EXPECT_EQ(base[kRecord + 16], 1);
                         EXPECT_EQ(InterruptTable[9], base + kRecord);
                         EXPECT_EQ(InterruptLevelTable[9].connected, 1);
                         EXPECT_EQ(InterruptLevelTable[9].mode, 1u);
                         // Takes the scratch record out of the table again, as later cases
                         // overwrite that memory.
                         InterruptTable[9] = nullptr;
                         InterruptLevelTable[9] = {};
                     }});
    // Checks the 16-bit type at 0, the byte at 2, and the routine and its context at 12 and 16.
    // With the record full of 0xEE, the zero byte must have been written by the call.
    cases.push_back({{0x429C00}, "KeInitializeDpc",
                     [](uint8_t* base) {
                         std::memset(base + kRecord, 0xEE, 20);
                         return Call {{kRecord, 0x3330, 0x4444}};
                     },
                     16, kKeep, kKeep,
                     [](uint8_t* base, const X86Context&, const Call&) {
                         EXPECT_EQ(GuestLoad<uint16_t>(base, kRecord), 19);
                         EXPECT_EQ(base[kRecord + 2], 0);
                         EXPECT_EQ(Load32(base, kRecord + 12), 0x3330u);
                         EXPECT_EQ(Load32(base, kRecord + 16), 0x4444u);
                     }});
    cases.push_back({{0x429BEC}, "KeInitializeTimerEx",
                     [](uint8_t* base) {
                         std::memset(base + kRecord, 0xEE, 48);
                         return Call {{kRecord, 0xFFFFFF01}}; // only the low byte is the type
                     },
                     12, kKeep, kKeep,
                     [](uint8_t* base, const X86Context&, const Call&) {
                         EXPECT_EQ(base[kRecord], 9);
                         EXPECT_EQ(base[kRecord + 2], 15);
                         EXPECT_EQ(base[kRecord + 3], 0);
                         EXPECT_EQ(Load32(base, kRecord + 4), 0u);
                         // Both links of the list head at offset 8 point back to the head itself,
                         // which is how an empty circular list looks. Zeros here would not be an
                         // empty list.
                         EXPECT_EQ(Load32(base, kRecord + 8), kRecord + 8);
                         EXPECT_EQ(Load32(base, kRecord + 12), kRecord + 8);
                         for (uint32_t i = 16; i < 40; ++i) EXPECT_EQ(base[kRecord + i], 0) << i;
                         // The timer takes 40 bytes. This is the first byte after it, and it must
                         // still carry the fill.
                         EXPECT_EQ(base[kRecord + 40], 0xEE);
                     }});
    // The sixth argument selects the direction by its low byte alone, so 0xFFFFFF00 is a read
    // although the word is not zero. A read clears the eight bytes asked for and nothing beyond.
    cases.push_back({{0x429C6C}, "HalReadWritePCISpace (read)",
                     [](uint8_t* base) {
                         std::memset(base + kBuffer, 0xEE, 16);
                         return Call {{0, 1, 2, kBuffer, 8, 0xFFFFFF00}}; // write byte 0
                     },
                     28, kKeep, kKeep, filled(kBuffer, 0, 8)});
    // The direction flag is now 1, and a write must not touch the caller's buffer: the fill has to
    // survive throughout.
    cases.push_back({{0x429C6C}, "HalReadWritePCISpace (write)",
                     [](uint8_t* base) {
                         std::memset(base + kBuffer, 0xEE, 16);
                         return Call {{0, 1, 2, kBuffer, 8, 1}};
                     },
                     28, kKeep, kKeep, filled(kBuffer, 0xEE, 8)});
    // SyncRoutine gets the third argument, 0x42, and returns 0xABCD0042. The expected 0x42 shows
    // that the export cuts the upper part off instead of handing the routine's eax on.
    cases.push_back({{0x429C8C}, "KeSynchronizeExecution", [](uint8_t*) { return Call {{0, kSyncRoutine, 0x42}}; }, 16,
                     Value(0x42)});
    // The object pointer arrives in ecx, so there are no stack arguments and only the return
    // address is popped. The registers are set to known values first: 0x10 must become 0x14, which
    // keeps the old bit, and the two words holding 7 must be cleared.
    cases.push_back({{0x3D7B81}, "InitGpuRegisterAperture",
                     [](uint8_t* base) {
                         GuestStore<uint32_t>(base, kGuestGpuApertureBegin + 0x1804, 0x10);
                         GuestStore<uint32_t>(base, kGuestGpuApertureBegin + 0x600140, 7);
                         GuestStore<uint32_t>(base, kGuestGpuApertureBegin + 0x9140, 7);
                         Call call;
                         call.ecx = kRecord;
                         return call;
                     },
                     4, Value(1), kKeep,
                     [](uint8_t* base, const X86Context&, const Call&) {
                         EXPECT_EQ(Load32(base, kRecord), 0xFD000000u);
                         EXPECT_EQ(Load32(base, kGuestGpuApertureBegin + 0x1804), 0x14u);
                         EXPECT_EQ(Load32(base, kGuestGpuApertureBegin + 0x600140), 0u);
                         EXPECT_EQ(Load32(base, kGuestGpuApertureBegin + 0x9140), 0u);
                     }});

    // Threads.
    auto newThread = [](bool suspended) {
        // Starts ThreadRoutine with 0x5150, a parameter unlike the 0xBEEF of the create case. The
        // caller owns the returned handle and has to wait for the thread before deleting it.
        GuestThreadParams params;
        params.entry = kThreadRoutine;
        params.startParameter = 0x5150;
        params.createSuspended = suspended;
        return StartGuestThread(params, nullptr);
    };
    cases.push_back({{0x429B74}, "PsCreateSystemThreadEx",
                     [](uint8_t* base) {
                         gThreadArgument = 0;
                         GuestStore<uint32_t>(base, kOut1, 0);
                         // Ten arguments, hence 44 popped bytes. The third is the stack size and
                         // the fourth the TLS size; 0xBEEF is the parameter that must reach the
                         // thread routine.
                         return Call {{kOut1, 0, 0x4000, 0x100, kOut2, kThreadRoutine, 0xBEEF, 0, 0, 0}};
                     },
                     44, Value(0), kKeep,
                     [](uint8_t* base, const X86Context&, const Call&) {
                         uint32_t handle = Load32(base, kOut1);
                         // The handle is used as the guest address of a GuestThreadHandle, so a
                         // bad value must end the check here, before it is dereferenced.
                         ASSERT_GE(handle, kGuestPhysicalHeapBegin);
                         auto* thread = reinterpret_cast<GuestThreadHandle*>(base + handle);
                         // The 0x4000 bytes of stack asked for come out as 0x8000, so the export
                         // does not pass the guest's figure through.
                         EXPECT_EQ(thread->params.stackSize, 0x8000u);
                         EXPECT_EQ(thread->params.tlsSize, 0x100u);
                         // The wait comes before the argument is read and before the handle is
                         // deleted. Without it the thread might not have run yet.
                         EXPECT_EQ(thread->Wait(kWaitInfinite), kStatusSuccess);
                         EXPECT_EQ(gThreadArgument, 0xBEEFu);
                         DeleteKernelObject(thread);
                     }});
    // The thread is created suspended, so it can reach its routine only through the resume that
    // the export performs. If that failed, the unlimited wait in the check would not return.
    cases.push_back({{0x429B68}, "NtResumeThread",
                     [=](uint8_t*) {
                         gThreadArgument = 0;
                         return Call {{HostToGuest(newThread(true)), kOut1}};
                     },
                     12, Value(0), kKeep,
                     [](uint8_t* base, const X86Context&, const Call& call) {
                         auto* thread = reinterpret_cast<GuestThreadHandle*>(base + call.args[0]);
                         EXPECT_EQ(thread->Wait(kWaitInfinite), kStatusSuccess); // it was let start
                         EXPECT_EQ(gThreadArgument, 0x5150u);
                         DeleteKernelObject(thread);
                     }});
    cases.push_back({{0x429B64}, "NtSuspendThread (after a resume)",
                     [=](uint8_t*) {
                         GuestThreadHandle* thread = newThread(false);
                         // Gives the suspend a pending resume to use up. The call is made on the
                         // test thread with the handle of another thread, and the check expects
                         // the count to be back at 0.
                         thread->Resume();
                         return Call {{HostToGuest(thread), kOut1}};
                     },
                     12, Value(0), kKeep,
                     [](uint8_t* base, const X86Context&, const Call& call) {
                         auto* thread = reinterpret_cast<GuestThreadHandle*>(base + call.args[0]);
                         EXPECT_EQ(thread->resumed.load(), 0); // the resume was consumed
                         thread->Wait(kWaitInfinite);
                         DeleteKernelObject(thread);
                     }});
    // Lowering needs no privileges: the calling thread (pseudo-handle) to below normal.
    cases.push_back({{0x429B50}, "KeSetBasePriorityThread", [](uint8_t*) { return Call {{0xFFFFFFFE, 0xFFFFFFFF}}; },
                     12, Value(0xFFFFFFFF), kKeep,
                     [](uint8_t*, const X86Context&, const Call&) { EXPECT_EQ(os::CurrentThreadPriority(), -1); }});
    // The object pointer written out is the handle itself. 0xA0001230 belongs to no object made
    // here, so the export has to copy the value without looking behind it.
    cases.push_back({{0x429B54}, "ObReferenceObjectByHandle",
                     [](uint8_t* base) {
                         GuestStore<uint32_t>(base, kOut1, 0);
                         return Call {{0xA0001230, 0, kOut1}};
                     },
                     16, Value(0), kKeep,
                     [](uint8_t* base, const X86Context&, const Call&) { EXPECT_EQ(Load32(base, kOut1), 0xA0001230u); }});

    // Kernel objects: events, waits, handle close, critical sections, delays.
    auto newEvent = [](uint32_t type, bool signalled) {
        // Creates an event directly through the host function for cases that need one ready.
        // Whoever receives the handle must pass it to NtClose.
        uint32_t handle = 0;
        NtCreateEvent(&handle, 0, type, signalled);
        // A non-fatal check, because the fatal kind returns without a value and cannot be used in
        // a lambda that returns the handle.
        EXPECT_NE(handle, 0u);
        return handle;
    };
    // Event handles are guest addresses, so the state can be read straight from memory. Doing so
    // leaves the event as it is, whereas a wait would consume the signal of a synchronisation
    // event.
    auto signalledByte = [](uint8_t* base, uint32_t event) { return base[event + kEventSignalledOffset]; };
    cases.push_back({{0x429B38}, "NtCreateEvent",
                     [](uint8_t* base) {
                         GuestStore<uint32_t>(base, kOut1, 0);
                         return Call {{kOut1, 0, kNotificationEvent, 0xFFFFFF01}}; // initial state: the low byte
                     },
                     20, Value(0), kKeep,
                     [=](uint8_t* base, const X86Context&, const Call&) {
                         uint32_t event = Load32(base, kOut1);
                         ASSERT_GE(event, kGuestPhysicalHeapBegin);
                         EXPECT_EQ(base[event + kEventManualResetOffset], 1);
                         EXPECT_EQ(signalledByte(base, event), 1);
                         // Closed inside the check, since the handle exists only in guest memory
                         // and not in the call record.
                         NtClose(event);
                     }});
    // The event starts unsignalled and nobody waits on it, so the signal must still be there when
    // the check looks.
    cases.push_back({{0x429B40}, "NtSetEvent",
                     [=](uint8_t*) { return Call {{newEvent(kSynchronizationEvent, false), kOut1}}; }, 12,
                     Value(0), kKeep,
                     [=](uint8_t* base, const X86Context&, const Call& call) {
                         EXPECT_EQ(signalledByte(base, call.args[0]), 1);
                         NtClose(call.args[0]);
                     }});
    // A null timeout pointer means no limit. The event is created signalled so that the call
    // returns at once; unsignalled, it would hold up the whole walk.
    cases.push_back({{0x429B44}, "NtWaitForSingleObjectEx",
                     [=](uint8_t*) { return Call {{newEvent(kNotificationEvent, true), 0, 0, 0}}; }, 20,
                     Value(0), kKeep,
                     [=](uint8_t* base, const X86Context&, const Call& call) {
                         EXPECT_EQ(signalledByte(base, call.args[0]), 1); // a notification event stays set
                         NtClose(call.args[0]);
                     }});
    cases.push_back({{0x429B78}, "NtWaitForSingleObject",
                     [=](uint8_t* base) {
                         // The pointer must be given even for a zero timeout: a null pointer would
                         // wait without limit, and nothing ever sets this event.
                         GuestStore<int64_t>(base, kOut3, 0); // a test, no waiting
                         return Call {{newEvent(kSynchronizationEvent, false), 0, kOut3}};
                     },
                     16, Value(kStatusTimeout), kKeep,
                     [](uint8_t*, const X86Context&, const Call& call) { NtClose(call.args[0]); }});
    // Using a header for the first time binds it to an event: offset 8 receives the marker and
    // offset 12 the guest address of that event. The signal is therefore looked up in the bound
    // event and not in the header.
    cases.push_back({{0x429BF8}, "KeSetEvent",
                     [](uint8_t*) {
                         FreshDispatcherHeader(kRecord, kSynchronizationEvent, 0);
                         return Call {{kRecord, 1, 0}};
                     },
                     16, Value(1), kKeep,
                     [=](uint8_t* base, const X86Context&, const Call&) {
                         EXPECT_EQ(Load32(base, kRecord + 8), kDispatcherBoundMarker);
                         EXPECT_EQ(signalledByte(base, Load32(base, kRecord + 12)), 1);
                     }});
    // The header starts with its signal state at 1, and binding must carry that over to the new
    // event. The wait has no limit, so a lost initial state would show as a hang.
    cases.push_back({{0x429BFC}, "KeWaitForSingleObject",
                     [](uint8_t*) {
                         FreshDispatcherHeader(kRecord2, kSynchronizationEvent, 1);
                         return Call {{kRecord2, 0, 0, 0, 0}};
                     },
                     24, Value(0), kKeep,
                     [=](uint8_t* base, const X86Context&, const Call&) {
                         EXPECT_EQ(signalledByte(base, Load32(base, kRecord2 + 12)), 0); // the signal was consumed
                     }});
    cases.push_back({{0x429B1C}, "NtClose",
                     [=](uint8_t*) {
                         Call call {{newEvent(kNotificationEvent, false)}};
                         // Taken after the event exists, so that closing it must bring the count
                         // below this figure.
                         call.saved[0] = static_cast<uint32_t>(GuestHeap::PhysicalAllocatedBytes());
                         return call;
                     },
                     8, Value(0), kKeep, physicalFreed});
    // The section cases share the record area, and each one initialises it again instead of
    // relying on what the case before left.
    auto section = [](uint8_t* base) { return reinterpret_cast<GuestCriticalSection*>(base + kRecord); };
    // A free section has lock count -1, recursion count 0 and no owner. The fill before the call
    // makes sure that each of these is really written.
    cases.push_back({{0x429AF4}, "RtlInitializeCriticalSection",
                     [](uint8_t* base) {
                         std::memset(base + kRecord, 0xEE, sizeof(GuestCriticalSection));
                         return Call {{kRecord}};
                     },
                     8, kKeep, kKeep,
                     [=](uint8_t* base, const X86Context&, const Call&) {
                         EXPECT_EQ(base[kRecord + 1], 0);
                         EXPECT_EQ(section(base)->lockCount, -1);
                         EXPECT_EQ(section(base)->recursionCount, 0);
                         EXPECT_EQ(section(base)->owningThread, 0u);
                     }});
    // The owner must be the identity derived from the calling context, so the check computes it
    // from the same `ctx` the call used. It then leaves the section so that none stays held in the
    // scratch area.
    cases.push_back({{0x429AE4}, "RtlEnterCriticalSection",
                     [=](uint8_t* base) {
                         InitializeGuestCriticalSection(section(base));
                         return Call {{kRecord}};
                     },
                     8, kKeep, kKeep,
                     [=](uint8_t* base, const X86Context& ctx, const Call&) {
                         EXPECT_EQ(section(base)->owningThread, GuestThreadIdentity(ctx));
                         EXPECT_EQ(section(base)->recursionCount, 1);
                         LeaveGuestCriticalSection(section(base));
                     }});
    // The section is entered under the made-up identity 0x1234, while the call comes from the test
    // context. That works because leaving takes only the section and no identity; a single entry
    // must then leave it free.
    cases.push_back({{0x429AE0}, "RtlLeaveCriticalSection",
                     [=](uint8_t* base) {
                         InitializeGuestCriticalSection(section(base));
                         EnterGuestCriticalSection(section(base), 0x1234);
                         return Call {{kRecord}};
                     },
                     8, kKeep, kKeep,
                     [=](uint8_t* base, const X86Context&, const Call&) {
                         EXPECT_EQ(section(base)->owningThread, 0u);
                         EXPECT_EQ(section(base)->recursionCount, 0);
                     }});
    cases.push_back({{0x429B48}, "KeDelayExecutionThread (alertable)",
                     [](uint8_t* base) {
                         GuestStore<int64_t>(base, kOut3, -10'000'000); // a second: not slept
                         return Call {{0, 0xFFFFFF01, kOut3}};
                     },
                     16, Value(kStatusUserApc)});
    // A negative interval is relative and counted in 100-ns units, so 10,000 units are 1 ms. With
    // the alertable byte at 0 the call sleeps and returns plain success.
    cases.push_back({{0x429B48}, "KeDelayExecutionThread",
                     [](uint8_t* base) {
                         GuestStore<int64_t>(base, kOut3, -10'000); // 1 ms
                         return Call {{0, 0, kOut3}};
                     },
                     16, Value(0)});
    cases.push_back({{0x429C48}, "KeStallExecutionProcessor", [](uint8_t*) { return Call {{1}}; }, 8, kKeep});
    cases.push_back({{0x429B6C}, "NtYieldExecution", [](uint8_t*) { return Call {}; }, 4, kKeep});

    // Files: a flush puts what the stream buffers into the file.
    static const std::filesystem::path flushed =
        std::filesystem::temp_directory_path() / ("tw_flush_" + std::to_string(os::CurrentThreadId()) + ".bin");
    // The size is checked on both sides of the call: 0 after the ten bytes went into the stream,
    // 10 after the flush. The second check runs while the file is still open, so that closing it
    // cannot be what wrote the data.
    cases.push_back({{0x429B8C}, "NtFlushBuffersFile",
                     [](uint8_t*) {
                         std::fstream stream(flushed, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
                         // The stream moves into the kernel object, which from then on owns it;
                         // the write below must go through `file->stream`.
                         FileHandle* file = NewKernelObject<FileHandle>(std::move(stream), flushed, std::filesystem::path());
                         file->stream.write("0123456789", 10); // buffered, not yet in the file
                         EXPECT_EQ(std::filesystem::file_size(flushed), 0u);
                         return Call {{HostToGuest(file), kOut1}};
                     },
                     12, Value(0), kKeep,
                     [](uint8_t*, const X86Context&, const Call& call) {
                         EXPECT_EQ(std::filesystem::file_size(flushed), 10u);
                         // Closed before the file is removed, because Windows does not delete a
                         // file that is still open in this way.
                         NtClose(call.args[0]);
                         std::filesystem::remove(flushed);
                     }});

    // Debugging.
    cases.push_back({{0x429C74, 0x2B1948}, "DbgPrint",
                     [](uint8_t* base) {
                         // Eight characters and the terminator. The %s argument is a guest
                         // address, so the formatter has to translate it before reading the text.
                         std::memcpy(base + kText1, "n=%d %s|", 9);
                         std::memcpy(base + kText2, "x", 2);
                         // Capturing starts here and ends in the check. The two must stay paired,
                         // as googletest allows only one stdout capture at a time.
                         testing::internal::CaptureStdout();
                         return Call {{kText1, 42, kText2}};
                     },
                     4, Value(0), kKeep,
                     [](uint8_t*, const X86Context&, const Call&) {
                         EXPECT_EQ(testing::internal::GetCapturedStdout(), "n=42 x|");
                     }});
    // 0xDEAD is printed in decimal as 57005. The check searches for the message within the output,
    // and the export is expected to return to its caller with eax untouched.
    cases.push_back({{0x429C94}, "KeBugCheck",
                     [](uint8_t*) {
                         testing::internal::CaptureStdout();
                         return Call {{0xDEAD}};
                     },
                     8, kKeep, kKeep,
                     [](uint8_t*, const X86Context&, const Call&) {
                         EXPECT_NE(testing::internal::GetCapturedStdout().find("[KeBugCheck] BugCheckMode 57005\n"),
                                   std::string::npos);
                     }});

    // C library and clocks.
    auto cdecl = [&](std::vector<uint32_t> addresses, const char* name, std::function<Call(uint8_t*)> prepare,
                     Expect eax, std::function<void(uint8_t*, const X86Context&, const Call&)> check = nullptr,
                     Expect edx = kKeep) {
        // The popped size is 4 whatever the arguments, since a cdecl caller removes them itself.
        // `edx` comes last in the helper's parameters because few entries change it.
        cases.push_back({std::move(addresses), name, std::move(prepare), 4, eax, edx, std::move(check)});
    };
    auto text = [](const char* a, const char* b = "") {
        // Writes the two strings to kText1 and kText2 afresh for each address, which matters as
        // several routines edit them in place. Only the pointers are captured, so pass string
        // literals.
        return [=](uint8_t* base) {
            std::strcpy(reinterpret_cast<char*>(base + kText1), a);
            std::strcpy(reinterpret_cast<char*>(base + kText2), b);
            return Call {};
        };
    };
    auto with = [](std::function<Call(uint8_t*)> prepare, std::vector<uint32_t> args) {
        // Combines a memory set-up with an argument list: it runs `prepare`, then replaces the
        // arguments and keeps the rest of the record.
        return [=](uint8_t* base) {
            Call call = prepare(base);
            call.args = args;
            return call;
        };
    };
    auto textIs = [](const char* expected) {
        // Compares the text at kText1 up to its terminator, which catches in-place changes as well
        // as a terminator in the wrong position.
        return [=](uint8_t* base, const X86Context&, const Call&) {
            EXPECT_STREQ(reinterpret_cast<const char*>(base + kText1), expected);
        };
    };
    // The ranges overlap: four bytes move from offset 0 to offset 2. A plain forward byte copy
    // would read its own output and give "abababgh", so the routine must handle overlap as memmove
    // does.
    cdecl({0x37E820, 0x37FDA0}, "GuestMemcpy", with(text("abcdefgh"), {kText1 + 2, kText1, 4}), Value(kText1 + 2),
          textIs("ababcdgh"));
    // Only the low byte of the fill word may be used. Three bytes from offset 1 become 'z', and
    // the letters on both sides stay.
    cdecl({0x380F60}, "GuestMemset", with(text("abcdefgh"), {kText1 + 1, 0x12345600 | 'z', 3}),
          Value(kText1 + 1), textIs("azzzefgh"));
    cdecl({0x37FC10}, "GuestStrcpy", with(text("abc", "xy"), {kText1, kText2}), Value(kText1), textIs("xy"));
    // With a count of 1 only the 'x' is copied and no terminator is added, which is why the old
    // "bc" remains.
    cdecl({0x37F1E0}, "GuestStrncpy", with(text("abc", "xy"), {kText1, kText2, 1}), Value(kText1), textIs("xbc"));
    cdecl({0x37FC20}, "GuestStrcat", with(text("abc", "xy"), {kText1, kText2}), Value(kText1), textIs("abcxy"));
    // Unlike the bounded copy above, this one ends the text itself: one character is appended and
    // a terminator follows it.
    cdecl({0x380720}, "GuestStrncat", with(text("abc", "xy"), {kText1, kText2, 1}), Value(kText1), textIs("abcx"));
    // The letter occurs at offsets 1 and 3. This search must return the guest address of the
    // first, and the reverse search below that of the last.
    cdecl({0x2EC170}, "GuestStrchr", with(text("abcb"), {kText1, 'b'}), Value(kText1 + 1));
    cdecl({0x2EC190}, "GuestStrrchr", with(text("abcb"), {kText1, 'b'}), Value(kText1 + 3));
    cdecl({0x37EB60}, "GuestStrstr", with(text("abcbc", "bc"), {kText1, kText2}), Value(kText1 + 1));
    cdecl({0x3800E0}, "GuestStrcmp", with(text("abc", "abc"), {kText1, kText2}), Value(0));
    // The strings differ only in their third character, which the limit of 2 keeps out of the
    // comparison.
    cdecl({0x37DEC0}, "GuestStrncmp", with(text("abc", "abd"), {kText1, kText2, 2}), Value(0));
    cdecl({0x2EC0C0}, "GuestStricmp", with(text("abc", "ABC"), {kText1, kText2}), Value(0));
    // The length is returned as a 64-bit value, so edx must be 0 and not the seed. The null before
    // it is the empty check.
    cdecl({0x37FD10}, "GuestStrlen", with(text("abcd"), {kText1}), Value(4), nullptr, Value(0));
    cdecl({0x2EC110}, "GuestStrupr", with(text("aB1z"), {kText1}), Value(kText1), textIs("AB1Z"));
    cdecl({0x2EC140}, "GuestStrlwr", with(text("aB1Z"), {kText1}), Value(kText1), textIs("ab1z"));
    // The leading space is skipped, so the token starts at offset 1. The space after it is
    // replaced by a terminator, and the buffer read from its start is then " one".
    cdecl({0x38066D}, "GuestStrtok", with(text(" one two", " "), {kText1, kText2}), Value(kText1 + 1), textIs(" one"));
    // Added directly and not through `cdecl`, because this entry removes its own argument and pops
    // 8 bytes.
    cases.push_back({{0x2AAEDE}, "XapiOutputDebugStringA", with(text("debug\n"), {kText1}), 8, kKeep});
    // For clocks that return 64 bits in edx:eax. The value cannot be foreseen, so the cases accept
    // anything in both registers and this check asks only that the whole is not zero.
    auto positive = [](uint8_t*, const X86Context& ctx, const Call&) {
        EXPECT_GT((uint64_t(ctx.edx) << 32) | ctx.eax, 0u);
    };
    cdecl({0x116B0}, "GuestMicroseconds", [](uint8_t*) { return Call {}; }, kAny, positive, kAny);
    cdecl({0x3D7000}, "ReadGuestTimeStamp", [](uint8_t*) { return Call {}; }, kAny, positive, kAny);
    // The tick count is a 32-bit result, so edx must be left alone, unlike with the two clocks
    // above.
    cdecl({0x388458}, "XapiGetTickCount", [](uint8_t*) { return Call {}; }, kAny, nullptr, kKeep);
    cases.push_back({{0x2AAF10}, "XapiQueryPerformanceCounter",
                     [](uint8_t* base) {
                         GuestStore<uint64_t>(base, kOut1, 0);
                         return Call {{kOut1}};
                     },
                     8, Value(1), kKeep,
                     [](uint8_t* base, const X86Context&, const Call&) { EXPECT_GT(Load64(base, kOut1), 0u); }});
    return cases;
}
// clang-format on

class KernelTableTest : public KernelCallTest {
protected:
    static void SetUpTestSuite() {
        // This function hides the one of the base fixture, so the base set-up has to be called
        // explicitly, and before the lookup table is filled.
        KernelCallTest::SetUpTestSuite();
        FillGuestLookupTable(GuestFunctionTable);
        // The row with address 0 ends the list, as in the real table. These routines enter only
        // the lookup table, so FindRow and the coverage test do not see them.
        const GuestFunctionRow routines[] = {
            {kThreadRoutine, &ThreadRoutine}, {kSyncRoutine, &SyncRoutine}, {0, nullptr}};
        FillGuestLookupTable(routines);
    }
};

// Calls every address of every case through its own table row. A missing row ends the whole test,
// while a wrong register or side effect is recorded and the walk goes on; the trace names the case
// and address concerned.
TEST_F(KernelTableTest, EverySlotAndReplacedRoutineBehaves) {
    ConsoleAttached = true;
    for (const Case& c : AllCases()) {
        for (uint32_t address : c.addresses) {
            SCOPED_TRACE(c.what + " at 0x" + fmt::format("{:08X}", address));
            const GuestFunctionRow* row = FindRow(address);
            ASSERT_NE(row, nullptr) << "no GuestFunctionTable row";
            ASSERT_NE(row->function, nullptr);
            ::Call call = c.prepare(base); // the case record, not the fixture's Call
            // Each call starts from a new context, so no register carries over from the entry
            // before. The seeds must be set after this line, or they would be overwritten.
            ctx = MakeFreshContext();
            PushGuestCall(ctx, base, kStackTop, std::span<const uint32_t>(call.args));
            // Taken once the arguments and return slot are on the stack and before the entry moves
            // esp; the popped size and the return slot check below both depend on it.
            entryEsp = ctx.esp;
            ctx.eax = kSeedEax;
            ctx.edx = kSeedEdx;
            ctx.ecx = call.ecx;
            row->function(ctx, base);
            EXPECT_EQ(Popped(), c.popped);
            EXPECT_EQ(GuestLoad<uint32_t>(base, entryEsp), kTestReturnSlotMarker); // the return slot is left alone
            auto expect = [](const Expect& e, uint32_t actual, uint32_t seed, const char* reg) {
                if (e.unchanged) {
                    EXPECT_EQ(actual, seed) << reg << " must be left alone";
                } else if (!e.any) {
                    EXPECT_EQ(actual, e.value) << reg;
                }
            };
            expect(c.eax, ctx.eax, kSeedEax, "eax");
            expect(c.edx, ctx.edx, kSeedEdx, "edx");
            if (c.check) c.check(base, ctx, call);
        }
    }
}

// Guards the lists in this file against the table: each slot must be either a data slot without a
// row and case, or a function slot with a case. A new export without a case fails here.
TEST_F(KernelTableTest, EveryFunctionSlotIsCoveredAndDataSlotsHaveNoRow) {
    std::set<uint32_t> covered;
    // Keeps only addresses inside the slot range, which drops the replaced library routines such
    // as 0x37E820. The set also merges slots that have two cases, such as 0x429C34.
    for (const Case& c : AllCases())
        for (uint32_t a : c.addresses)
            if (a >= kSlotsBegin && a <= kSlotsLast) covered.insert(a);
    covered.insert(kTerminateSlot);
    const std::set<uint32_t> data(std::begin(kDataSlots), std::end(kDataSlots));
    unsigned functionSlots = 0;
    for (uint32_t slot = kSlotsBegin; slot <= kSlotsLast; slot += 4) {
        if (data.count(slot)) {
            EXPECT_EQ(FindRow(slot), nullptr) << std::hex << "data slot 0x" << slot << " has a row";
            EXPECT_EQ(covered.count(slot), 0u) << std::hex << slot;
        } else {
            EXPECT_EQ(covered.count(slot), 1u) << std::hex << "function slot 0x" << slot << " has no case";
            ++functionSlots;
        }
    }
    // Fixed numbers in addition to the loop: 98 function slots and 12 data slots must make up the
    // full count of 110. They catch a range that has shrunk, which the loop alone would accept.
    EXPECT_EQ(functionSlots, 98u);
    EXPECT_EQ(data.size(), 12u);
    EXPECT_EQ(functionSlots + data.size(), kGuestImportSlotCount);
}

// The call must not return, so it runs in a child process. The test passes only if that child
// dies, and the parent carries on.
TEST_F(KernelTableTest, TerminateOnCallEndsTheProcess) {
    const GuestFunctionRow* row = FindRow(kTerminateSlot);
    ASSERT_NE(row, nullptr);
    PushCall({});
    // This style starts the test program anew for the child instead of continuing from a fork of a
    // process that has had several threads. The child therefore goes through the suite set-up and
    // the lines above again.
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // earlier cases started guest threads
    EXPECT_DEATH(row->function(ctx, base), "");
}

} // namespace
