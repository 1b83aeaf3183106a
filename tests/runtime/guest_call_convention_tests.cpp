// How host code calls game code: on the calling context at the same point,
// through GuestLookupTable (also as a tail call and for an x87 result), on a
// fresh context at a given stack position and on a copied context; the x87
// stack moves; 32-bit address arithmetic.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "guest_test_fixture.h"
#include "runtime/guest_call.h"
#include "runtime/x87_stack.h"
#include "support/log_capture.h"

namespace {

// What a callee saw.
struct Seen {
    uint32_t esp = 0, ecx = 0, esi = 0, ebp = 0, fs = 0, eax = 0, ebx = 0, edx = 0, edi = 0;
    uint32_t args[3] = {};
    uint32_t mxcsr = 0;
    uint16_t x87Control = 0;
    uint8_t tags[8] = {};
    float xmm0 = 0;
} gSeen;

void Record(const X86Context& ctx, const uint8_t* base) {
    gSeen.esp = ctx.esp, gSeen.ecx = ctx.ecx, gSeen.esi = ctx.esi, gSeen.ebp = ctx.ebp, gSeen.fs = ctx.fsBase;
    gSeen.eax = ctx.eax, gSeen.ebx = ctx.ebx, gSeen.edx = ctx.edx, gSeen.edi = ctx.edi;
    for (unsigned i = 0; i < 3; ++i) gSeen.args[i] = GuestLoad<uint32_t>(base, ctx.esp + 4 + 4 * i);
    gSeen.mxcsr = ctx.mxcsr;
    gSeen.x87Control = ctx.x87Control;
    std::memcpy(gSeen.tags, ctx.x87Tags, 8);
    gSeen.xmm0 = ctx.xmm[0].f32[0];
}

// Callees of the three conventions: cdecl with two arguments (removes only
// the return slot), stdcall with two (removes both), a member function with
// one (this in ecx; removes its argument).
void CdeclCallee(X86Context& ctx, uint8_t* base) {
    Record(ctx, base);
    ctx.eax = gSeen.args[0] + gSeen.args[1];
    ctx.esi = 0xDEAD; // callees may change registers
    GuestReturnCdecl(ctx);
}
void StdcallCallee(X86Context& ctx, uint8_t* base) {
    Record(ctx, base);
    ctx.eax = gSeen.args[0] * gSeen.args[1];
    GuestReturnStdcall(ctx, 2);
}
void ThiscallCallee(X86Context& ctx, uint8_t* base) {
    Record(ctx, base);
    ctx.eax = ctx.ecx + gSeen.args[0];
    GuestReturnStdcall(ctx, 1);
}
// A game function with a floating-point result: pushes it on the x87 stack.
void FloatCallee(X86Context& ctx, uint8_t* base) {
    Record(ctx, base);
    PushX87(ctx, 2.5);
    GuestReturnCdecl(ctx);
}
// One that forgets to leave its result.
void NoFloatCallee(X86Context& ctx, uint8_t*) {
    GuestReturnCdecl(ctx);
}

constexpr uint32_t kCdeclAddress = 0x00012000;
constexpr uint32_t kStdcallAddress = 0x00012010;
constexpr uint32_t kThiscallAddress = 0x00012020;
constexpr uint32_t kFloatAddress = 0x00012030;
constexpr uint32_t kNoFloatAddress = 0x00012040;
constexpr uint32_t kMissingAddress = 0x00012050;

struct Convention {
    const char* name;
    GuestFunction* fn;
    uint32_t address;
    GuestConvention callee;
    uint32_t ecx;
    std::initializer_list<uint32_t> args;
    uint32_t eax;
};
const Convention kConventions[] = {
    {"cdecl", &CdeclCallee, kCdeclAddress, GuestConvention::Cdecl, 0, {3, 4}, 7},
    {"stdcall", &StdcallCallee, kStdcallAddress, GuestConvention::Stdcall, 0, {3, 4}, 12},
    {"thiscall", &ThiscallCallee, kThiscallAddress, GuestConvention::Stdcall, 0x100, {5}, 0x105},
};

class GuestCallConventions : public GuestMemoryTest {
protected:
    void SetUp() override {
        GuestMemoryTest::SetUp();
        const GuestFunctionRow table[] = {{kCdeclAddress, &CdeclCallee},       {kStdcallAddress, &StdcallCallee},
                                          {kThiscallAddress, &ThiscallCallee}, {kFloatAddress, &FloatCallee},
                                          {kNoFloatAddress, &NoFloatCallee},   {0, nullptr}};
        FillGuestLookupTable(table);
        gSeen = {};
        ctx.ebp = 0x00F00200;
        ctx.fsBase = 0x00D00000;
        ctx.ebx = 0x0B0B;
        ctx.esi = 0x5151;
        ctx.edi = 0xD1D1;
        ctx.edx = 0xEDED;
        ctx.mxcsr = 0x1FC0;
        ctx.xmm[0].f32[0] = 1.25f;
    }
};

// On the calling context, called directly or through the lookup table: the
// callee gets the arguments above its return slot and the caller's
// registers; afterwards esp is where it was, whoever removed the arguments.
TEST_F(GuestCallConventions, InPlaceCallsLeaveEspWhereItWasForEveryConvention) {
    for (const Convention& c : kConventions) {
        for (bool byAddress : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byAddress ? " by address" : " direct"));
            ctx.ecx = c.ecx;
            ctx.esi = 0x5151;
            const uint32_t eax = byAddress ? CallGuestAddressInPlace(ctx, base, c.address, c.args, c.callee)
                                           : CallGuestInPlace(ctx, base, c.fn, c.args, c.callee);
            EXPECT_EQ(eax, c.eax);
            EXPECT_EQ(ctx.eax, c.eax);
            EXPECT_EQ(ctx.esp, kStackTop);
            EXPECT_EQ(gSeen.esp, kStackTop - 4 * static_cast<uint32_t>(c.args.size()) - 4);
            EXPECT_EQ(gSeen.args[0], *c.args.begin());
            EXPECT_EQ(gSeen.ecx, c.ecx);
            EXPECT_EQ(gSeen.ebx, 0x0B0Bu);
            EXPECT_EQ(gSeen.fs, 0x00D00000u);
        }
    }
    // What the callee changed stays changed: it ran on this very context.
    ctx.esi = 0x5151;
    CallGuestInPlace(ctx, base, &CdeclCallee, {1, 2}, GuestConvention::Cdecl);
    EXPECT_EQ(ctx.esi, 0xDEADu);
}

// A tail call hands the callee the hook's own return slot and arguments: the
// stack effect is the callee's, as if the game had called it.
TEST_F(GuestCallConventions, TailCallsTakeTheCalleesStackEffect) {
    for (const Convention& c : kConventions) {
        SCOPED_TRACE(c.name);
        PushCall(c.args);
        const uint32_t entry = ctx.esp;
        ctx.ecx = c.ecx;
        TailCallGuestAddress(ctx, base, c.address);
        EXPECT_EQ(ctx.eax, c.eax);
        EXPECT_EQ(gSeen.esp, entry);
        EXPECT_EQ(gSeen.args[0], *c.args.begin());
        const uint32_t popped = c.callee == GuestConvention::Cdecl ? 4 : 4 + 4 * uint32_t(c.args.size());
        EXPECT_EQ(ctx.esp, entry + popped);
    }
}

// A fresh context at a stack position of the hook's choosing: every register
// 0 but ebp, esp and the thread block; fresh MXCSR, x87 control and tags; the
// caller's context untouched.
TEST_F(GuestCallConventions, FreshContextsStartAtTheGivenStackWithOnlyTheThreadsRegisters) {
    ctx.x87Tags[0] = kX87TagValid;
    const X86Context before = ctx;
    const uint32_t stackTop = kStackTop - 8;
    for (const Convention& c : kConventions) {
        SCOPED_TRACE(c.name);
        X86Context after {};
        const uint32_t eax = CallGuestFunctionAt(ctx, base, stackTop, c.fn, c.args, c.ecx, &after);
        EXPECT_EQ(eax, c.eax);
        EXPECT_EQ(gSeen.esp, stackTop - 4 * uint32_t(c.args.size()) - 4);
        EXPECT_EQ(gSeen.args[0], *c.args.begin());
        EXPECT_EQ(gSeen.ecx, c.ecx);
        EXPECT_EQ(gSeen.ebx, 0u);
        EXPECT_EQ(gSeen.edx, 0u);
        EXPECT_EQ(gSeen.edi, 0u);
        EXPECT_EQ(gSeen.ebp, 0x00F00200u);
        EXPECT_EQ(gSeen.fs, 0x00D00000u);
        EXPECT_EQ(gSeen.mxcsr, kFreshMxcsr);
        EXPECT_EQ(gSeen.x87Control, kFreshX87Control);
        for (uint8_t tag : gSeen.tags) EXPECT_EQ(tag, kX87TagEmpty);
        EXPECT_EQ(gSeen.xmm0, 0.0f);
        // The callee's own convention decides where its esp ends.
        const uint32_t popped = c.callee == GuestConvention::Cdecl ? 0 : 4 * uint32_t(c.args.size());
        EXPECT_EQ(after.esp, stackTop - 4 * uint32_t(c.args.size()) + popped);
    }
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);
}

// A copied context: the whole record, ecx the object, one argument at esp - 4
// and the callee's esp at caller esp - 8; the caller's record is intact.
TEST_F(GuestCallConventions, CopiedContextsCarryTheWholeRecordAndLeaveTheCallersIntact) {
    GuestStore<uint32_t>(base, kStackTop, 0x12345678); // the caller's own return slot
    ctx.x87Tags[3] = kX87TagValid;
    const X86Context before = ctx;
    for (const Convention& c : {kConventions[0], kConventions[2]}) {
        SCOPED_TRACE(c.name);
        const uint32_t eax = CallGuestOnCopiedContext(ctx, base, c.fn, 0x100, 5);
        EXPECT_EQ(gSeen.esp, kStackTop - 8);
        EXPECT_EQ(gSeen.args[0], 5u);
        EXPECT_EQ(gSeen.ecx, 0x100u);
        EXPECT_EQ(gSeen.esi, 0x5151u);
        EXPECT_EQ(gSeen.edx, 0xEDEDu);
        EXPECT_EQ(gSeen.mxcsr, 0x1FC0u);
        EXPECT_EQ(gSeen.xmm0, 1.25f);
        EXPECT_EQ(gSeen.tags[3], kX87TagValid);
        // The cdecl callee adds its second word: the caller's return slot.
        EXPECT_EQ(eax, c.fn == &CdeclCallee ? 5u + 0x12345678u : 0x105u);
        EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);
        EXPECT_EQ(GuestLoad<uint32_t>(base, kStackTop), 0x12345678u);
    }
}

// An address without a host function is said, and the call is taken as one
// that returned 0 with its convention: the stack stays balanced.
TEST_F(GuestCallConventions, AMissingFunctionIsLoggedAndTheStackStaysBalanced) {
    std::string log = CaptureLog([&] {
        ctx.eax = 99;
        EXPECT_EQ(CallGuestAddressInPlace(ctx, base, kMissingAddress, {1, 2}, GuestConvention::Stdcall), 0u);
        EXPECT_EQ(ctx.esp, kStackTop);
        PushCall({1});
        const uint32_t entry = ctx.esp;
        ctx.eax = 99;
        TailCallGuestAddress(ctx, base, kMissingAddress);
        EXPECT_EQ(ctx.eax, 0u);
        EXPECT_EQ(ctx.esp, entry + 4);
    });
    EXPECT_NE(log.find("[CallGuestAddressInPlace] no host function for guest address 0x00012050\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[TailCallGuestAddress] no host function for guest address 0x00012050\n"), std::string::npos)
        << log;
}

// A floating-point result is popped off the guest x87 stack; an empty stack
// gives the indefinite NaN with the invalid and stack-fault bits.
TEST_F(GuestCallConventions, FloatResultsArePoppedOffTheX87Stack) {
    EXPECT_EQ(CallGuestAddressForX87Result(ctx, base, kFloatAddress, {7}, GuestConvention::Cdecl), 2.5);
    EXPECT_EQ(ctx.esp, kStackTop);
    EXPECT_EQ(ctx.x87Top, 0);
    EXPECT_EQ(ctx.x87Tags[7], kX87TagEmpty);
    EXPECT_EQ(ctx.x87Status & (kX87StatusInvalid | kX87StatusStackFault), 0);

    const double empty = CallGuestAddressForX87Result(ctx, base, kNoFloatAddress, {}, GuestConvention::Cdecl);
    EXPECT_TRUE(std::isnan(empty));
    EXPECT_TRUE(std::signbit(empty));
    EXPECT_EQ(ctx.x87Status & (kX87StatusInvalid | kX87StatusStackFault | kX87StatusC1),
              kX87StatusInvalid | kX87StatusStackFault);
    EXPECT_EQ(ctx.esp, kStackTop);
}

TEST(X87Stack, PushAndPopMoveTopTagsAndStatus) {
    X86Context ctx = MakeFreshContext();
    PushX87(ctx, 1.5);
    EXPECT_EQ(ctx.x87Top, 7);
    EXPECT_EQ((ctx.x87Status & kX87StatusTopMask) >> kX87StatusTopShift, 7);
    EXPECT_EQ(ctx.x87Tags[7], kX87TagValid);
    EXPECT_EQ(ctx.st[7], 1.5);
    PushX87(ctx, 0.0);
    EXPECT_EQ(ctx.x87Tags[6], kX87TagZero);
    PushX87(ctx, INFINITY);
    EXPECT_EQ(ctx.x87Tags[5], kX87TagSpecial);
    // A double's subnormal is an ordinary number in the 80-bit registers.
    PushX87(ctx, std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(ctx.x87Tags[4], kX87TagValid);
    EXPECT_EQ(ctx.x87Status & (kX87StatusInvalid | kX87StatusStackFault), 0);

    EXPECT_EQ(PopX87(ctx), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(PopX87(ctx), INFINITY);
    EXPECT_EQ(PopX87(ctx), 0.0);
    EXPECT_EQ(PopX87(ctx), 1.5);
    EXPECT_EQ(ctx.x87Top, 0);
    EXPECT_EQ(ctx.x87Status & kX87StatusTopMask, 0);
    for (uint8_t tag : ctx.x87Tags) EXPECT_EQ(tag, kX87TagEmpty);
    EXPECT_EQ(ctx.x87Status & (kX87StatusInvalid | kX87StatusStackFault), 0);
}

// An empty pop: the indefinite NaN, IE and SF with C1 0, and the stack still
// moves. A push onto a full stack: IE, SF and C1 1, the indefinite value.
TEST(X87Stack, UnderflowAndOverflowGiveTheMaskedResponse) {
    X86Context ctx = MakeFreshContext();
    ctx.x87Status = kX87StatusC1;
    const double popped = PopX87(ctx);
    EXPECT_EQ(std::bit_cast<uint64_t>(popped), std::bit_cast<uint64_t>(X87Indefinite()));
    EXPECT_TRUE(std::isnan(popped));
    EXPECT_EQ(ctx.x87Status & (kX87StatusInvalid | kX87StatusStackFault | kX87StatusC1),
              kX87StatusInvalid | kX87StatusStackFault);
    EXPECT_EQ(ctx.x87Top, 1);

    X86Context full = MakeFreshContext();
    for (int i = 0; i < 8; ++i) PushX87(full, i + 1.0);
    EXPECT_EQ(full.x87Status & kX87StatusStackFault, 0);
    PushX87(full, 42.0);
    EXPECT_EQ(full.x87Status & (kX87StatusInvalid | kX87StatusStackFault | kX87StatusC1),
              kX87StatusInvalid | kX87StatusStackFault | kX87StatusC1);
    EXPECT_TRUE(std::isnan(full.st[full.x87Top]));
}

TEST(GuestAddressArithmetic, WrapsAt4GiB) {
    EXPECT_EQ(GuestOffset(0xFFFFFFF0u, 0x20), 0x10u);
    EXPECT_EQ(GuestOffset(0x00400000u, 0xFFFFFFFCu), 0x003FFFFCu); // a negative offset read from memory
    EXPECT_EQ(GuestOffset(0x00400000u, 0x14), 0x00400014u);
}

} // namespace
