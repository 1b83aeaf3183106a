/*
 * Checks calls in both directions between host code and translated guest code. GuestStdcall and
 * GuestCdecl wrap the small host functions at the top, taking arguments from the guest stack and
 * leaving results in eax, or edx and eax; some of those functions note their arguments in the
 * gSeen variables for the tests to compare. In the other direction, CallGuestFunction and
 * CallGuestAddress push host arguments and run TranslatedStdcall3, which records its entry state
 * in gObserved.
 */
#include <gtest/gtest.h>

#include <utility>

#include "guest_test_fixture.h"
#include "runtime/guest_call.h"

namespace {

using GuestCall = GuestMemoryTest;

uint32_t gSeen[4];
const void* gSeenPtr;
uint64_t gSeen64;

void Zero() {
    gSeen[0] = 100;
}
uint32_t One(uint32_t a) {
    return a + 1;
}
uint32_t Two(uint32_t a, uint32_t b) {
    return a * b;
}
uint32_t Three(uint32_t a, uint32_t b, uint32_t c) {
    gSeen[0] = a, gSeen[1] = b, gSeen[2] = c;
    return a + b + c;
}
uint32_t TakesPointer(const uint32_t* p) {
    gSeenPtr = p;
    // The all-ones result tells a null pointer apart from a pointer to a zero word.
    return p ? *p : 0xFFFFFFFF;
}
uint64_t Wide(uint64_t v, uint32_t after) {
    gSeen64 = v;
    gSeen[0] = after;
    return v + after;
}
uint8_t* ReturnsPointer(uint8_t* p) {
    return p ? p + 8 : nullptr;
}
int32_t Negative(int16_t v) {
    return v;
}
uint32_t TakesBool(bool b) {
    return b ? 1 : 0;
}

} // namespace

TEST_F(GuestCall, StdcallAndCdeclStackAdjustment) {
    struct Case {
        GuestFunction* fn;
        unsigned words;
        bool stdcall;
        uint32_t eax;
    } cases[] = {
        {&GuestStdcall<&Zero>, 0, true, 0},
        {&GuestCdecl<&Zero>, 0, false, 0},
        {&GuestStdcall<&One>, 1, true, 8},
        {&GuestCdecl<&One>, 1, false, 8},
        {&GuestStdcall<&Two>, 2, true, 7 * 9},
        {&GuestCdecl<&Two>, 2, false, 7 * 9},
        {&GuestStdcall<&Three>, 3, true, 7 + 9 + 11},
        {&GuestCdecl<&Three>, 3, false, 7 + 9 + 11},
    };
    for (const auto& c : cases) {
        // Three words are pushed for every row, even where the function takes fewer; the surplus
        // must not be popped.
        PushCall({7, 9, 11});
        ctx.eax = 0;
        uint32_t entry = ctx.esp;
        c.fn(ctx, base);
        // Both conventions drop the 4-byte return address, but only stdcall drops the arguments:
        // for Two that is 4 + 4 * 2 = 12 bytes, against 4 for cdecl.
        EXPECT_EQ(ctx.esp, entry + (c.stdcall ? 4 + 4 * c.words : 4)) << c.words << " " << c.stdcall;
        EXPECT_EQ(ctx.eax, c.eax);
    }
    // The caller's words stay where they were.
    EXPECT_EQ(gSeen[0], 7u);
    EXPECT_EQ(gSeen[2], 11u);
}

TEST_F(GuestCall, NullPointerArgumentStaysNull) {
    // Guest address 0 has to arrive as nullptr, not as base + 0, which would be a non-null host
    // pointer.
    PushCall({0});
    GuestStdcall<&TakesPointer>(ctx, base);
    EXPECT_EQ(gSeenPtr, nullptr);
    EXPECT_EQ(ctx.eax, 0xFFFFFFFFu);

    GuestStore<uint32_t>(base, 0x00E00000, 1234);
    PushCall({0x00E00000});
    GuestStdcall<&TakesPointer>(ctx, base);
    EXPECT_EQ(gSeenPtr, base + 0x00E00000);
    EXPECT_EQ(ctx.eax, 1234u);
}

TEST_F(GuestCall, PointerResultsBecomeGuestAddresses) {
    PushCall({0x00E00000});
    GuestStdcall<&ReturnsPointer>(ctx, base);
    EXPECT_EQ(ctx.eax, 0x00E00008u);
    PushCall({0});
    GuestStdcall<&ReturnsPointer>(ctx, base);
    EXPECT_EQ(ctx.eax, 0u);
}

TEST_F(GuestCall, WideValuesUseTwoWordsAndEdx) {
    // A 64-bit argument lies low word first. The sum changes only the low half, 0x89ABCDEF + 5 =
    // 0x89ABCDF4, so edx keeps 0x01234567.
    PushCall({0x89ABCDEF, 0x01234567, 5});
    uint32_t entry = ctx.esp;
    GuestStdcall<&Wide>(ctx, base);
    EXPECT_EQ(gSeen64, 0x0123456789ABCDEFull);
    EXPECT_EQ(gSeen[0], 5u);
    EXPECT_EQ(ctx.eax, 0x89ABCDF4u);
    EXPECT_EQ(ctx.edx, 0x01234567u);
    EXPECT_EQ(ctx.esp, entry + 4 + 12);
}

TEST_F(GuestCall, NarrowSignedArgumentsAreTruncatedThenExtended) {
    // The low 16 bits, 0xFFFF, are -1 as int16_t, and -1 widened to 32 bits fills eax; the 0x1234
    // above them must not leak in.
    PushCall({0x1234FFFF});
    GuestStdcall<&Negative>(ctx, base);
    EXPECT_EQ(ctx.eax, 0xFFFFFFFFu);
}

TEST_F(GuestCall, BoolArgumentsAreTheLowByteOfTheirWord) {
    // 0x00000100 is a non-zero word with a zero low byte, so it must read as false; testing the
    // whole word would give true.
    const std::pair<uint32_t, uint32_t> cases[] = {{0x00000000, 0}, {0x00000001, 1}, {0x000000FF, 1},
                                                   {0x00000100, 0}, {0xFFFFFF00, 0}, {0x12345601, 1}};
    for (auto [word, expected] : cases) {
        PushCall({word});
        GuestStdcall<&TakesBool>(ctx, base);
        EXPECT_EQ(ctx.eax, expected) << std::hex << word;
    }
}

namespace {
struct Observed {
    uint32_t esp, ecx, ebp, fs, ret, arg0, arg1, arg2;
} gObserved;

// A stand-in for a translated stdcall function of three arguments.
void TranslatedStdcall3(X86Context& ctx, uint8_t* base) {
    // The snapshot is taken before eax and esp change, so it shows the state at entry.
    gObserved = {ctx.esp,
                 ctx.ecx,
                 ctx.ebp,
                 ctx.fsBase,
                 GuestLoad<uint32_t>(base, ctx.esp),
                 GuestArg(ctx, base, 0),
                 GuestArg(ctx, base, 1),
                 GuestArg(ctx, base, 2)};
    ctx.eax = 77;
    GuestReturnStdcall(ctx, 3);
}
} // namespace

TEST_F(GuestCall, HostCallOnFreshContext) {
    ctx.esp = 0x00F00000;
    ctx.ebp = 0x00F00100;
    ctx.fsBase = 0x00D00000;
    GuestStore<uint32_t>(base, 0x00F00000 - 16, 0x5A5A5A5A); // the return slot keeps its bytes
    X86Context after {};
    // Three arguments and the return slot take 3 * 4 + 4 = 16 bytes, hence the entry esp of
    // 0x00F00000 - 16. The callee works on a separate context, whose final state is copied to
    // after.
    uint32_t r = CallGuestFunction(ctx, base, &TranslatedStdcall3, {1, 2, 3}, 0x00C00000, &after);
    EXPECT_EQ(r, 77u);
    EXPECT_EQ(gObserved.esp, 0x00F00000u - 16);
    EXPECT_EQ(gObserved.ret, 0x5A5A5A5Au);
    EXPECT_EQ(gObserved.arg0, 1u);
    EXPECT_EQ(gObserved.arg1, 2u);
    EXPECT_EQ(gObserved.arg2, 3u);
    EXPECT_EQ(gObserved.ecx, 0x00C00000u);
    EXPECT_EQ(gObserved.ebp, 0x00F00100u);
    EXPECT_EQ(gObserved.fs, 0x00D00000u);
    EXPECT_EQ(after.esp, 0x00F00000u); // stdcall removed slot and arguments
    EXPECT_EQ(after.mxcsr, kFreshMxcsr);
    EXPECT_EQ(ctx.esp, 0x00F00000u); // the caller's context is untouched
}

TEST_F(GuestCall, HostCallThroughLookupTable) {
    // The row with address 0 ends the table.
    const GuestFunctionRow table[] = {{0x00012340, &TranslatedStdcall3}, {0, nullptr}};
    FillGuestLookupTable(table);
    ctx.esp = 0x00F00000;
    EXPECT_EQ(CallGuestAddress(ctx, base, 0x00012340, {4, 5, 6}), 77u);
    EXPECT_EQ(gObserved.arg2, 6u);
    EXPECT_EQ(FindGuestFunction(0x00012344), nullptr);
    EXPECT_EQ(FindGuestFunction(0xFFFFFFF0), nullptr);
    // An address without a table entry yields 0 instead of a call.
    EXPECT_EQ(CallGuestAddress(ctx, base, 0x00012350, {}), 0u);
}

TEST(X86ContextTest, FreshContext) {
    X86Context c = MakeFreshContext();
    EXPECT_EQ(c.mxcsr, 0x1F80u);
    EXPECT_EQ(c.x87Control, 0x37F);
    EXPECT_EQ(c.x87Top, 0);
    // Tag 3 is the x87 encoding of an empty register.
    for (uint8_t tag : c.x87Tags) EXPECT_EQ(tag, 3);
    EXPECT_EQ(c.eflagsControl, 0u);
    EXPECT_EQ(c.hostThreadBlock, 0u);
    for (uint8_t b : c.unused40) EXPECT_EQ(b, 0);
    for (uint8_t b : c.hostOnly136) EXPECT_EQ(b, 0);
}
