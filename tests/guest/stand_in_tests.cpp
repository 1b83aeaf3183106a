#include <gtest/gtest.h>

#include <algorithm>

#include "guest/demo_layout.h"
#include "guest/demo_timing.h"
#include "guest/guest_call_site.h"
#include "guest/stand_in.h"
#include "patches/fixed_rate_updates.h"
#include "patches/frame_rate.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"
#include "runtime/xbe_loader.h"
#include "support/scoped_setting.h"
#include "xbe_writer.h"

namespace {

constexpr uint32_t kStackTop = 0x00F00000; // a test stack in otherwise unused guest memory

uint8_t* Guest() {
    static bool reserved = [] {
        if (!ReserveGuestMemory()) return false;
        GuestHeap::Init();
        return true;
    }();
    return reserved ? GuestMemoryBase : nullptr;
}

X86Context ContextWithArgs(uint8_t* base, std::initializer_list<uint32_t> args, uint32_t ecx = 0) {
    X86Context ctx = MakeFreshContext();
    ctx.esp = kStackTop;
    uint32_t a = kStackTop + 4;
    for (uint32_t v : args) {
        GuestStore<uint32_t>(base, a, v);
        a += 4;
    }
    ctx.ecx = ecx;
    return ctx;
}

TEST(StandIns, TableIsAscendingAndEveryRowHasItsFunction) {
    auto routines = StandInRoutines();
    ASSERT_FALSE(routines.empty());
    for (size_t i = 1; i < routines.size(); ++i) EXPECT_LT(routines[i - 1].address, routines[i].address);
    for (const StandInRoutine& r : routines) {
        EXPECT_EQ(FindStandInRoutine(r.address), &r);
        // A stdcall stand-in removes its words itself and the record keeps
        // eight; a cdecl row's count only documents the routine (its caller
        // removes them: the voice archive open takes 17).
        if (r.convention == GuestConvention::Stdcall) EXPECT_LE(r.argumentWords, 8);
    }
    EXPECT_EQ(FindStandInRoutine(0x00057630), nullptr); // the demo's own routine
}

TEST(StandIns, StdcallRemovesItsArgumentsAndLeavesItsResult) {
    uint8_t* base = Guest();
    ASSERT_NE(base, nullptr);
    ResetStandIns();
    // The interface cue start: this-call, three stdcall arguments, returns the cue object.
    X86Context ctx = ContextWithArgs(base, {0xE003, 0, 0}, demo::kSoundSystemObject);
    sub_0x0025BF20(ctx, base);
    EXPECT_EQ(ctx.esp, kStackTop + 16);
    EXPECT_EQ(ctx.eax, demo::kCueObject);
    EXPECT_EQ(StandInCallCount(0x0025BF20), 1u);
    auto call = LastStandInCall(0x0025BF20);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->ecx, demo::kSoundSystemObject);
    EXPECT_EQ(call->args[0], 0xE003u);

    // Surface creation: four arguments, 20 bytes, no object by default.
    ctx = ContextWithArgs(base, {1, 2, 3, 4});
    ctx.eax = 77;
    sub_0x003DA0A0(ctx, base);
    EXPECT_EQ(ctx.esp, kStackTop + 20);
    EXPECT_EQ(ctx.eax, 0u);
}

TEST(StandIns, CdeclLeavesArgumentsAndEaxWhenItHasNoResult) {
    uint8_t* base = Guest();
    ASSERT_NE(base, nullptr);
    X86Context ctx = ContextWithArgs(base, {9, 8});
    ctx.eax = 1234;
    sub_0x00055BE0(ctx, base); // voice-language set-up
    EXPECT_EQ(ctx.esp, kStackTop + 4);
    EXPECT_EQ(ctx.eax, 1234u);
}

TEST(StandIns, ScriptedResultAndReset) {
    uint8_t* base = Guest();
    ASSERT_NE(base, nullptr);
    ResetStandIns();
    ScriptStandIn(0x003DA010, [](X86Context& ctx, uint8_t* b) {
        GuestStore<uint32_t>(b, 0x00F10000, GuestArg(ctx, b, 1)); // scripts may use guest memory
        return 0x00F10000u;
    });
    X86Context ctx = ContextWithArgs(base, {0x12, 0x400, 0, 0});
    sub_0x003DA010(ctx, base);
    EXPECT_EQ(ctx.eax, 0x00F10000u);
    EXPECT_EQ(GuestLoad<uint32_t>(base, 0x00F10000), 0x400u);
    EXPECT_EQ(ctx.esp, kStackTop + 20);

    ResetStandIns();
    EXPECT_EQ(StandInCallCount(0x003DA010), 0u);
    EXPECT_FALSE(LastStandInCall(0x003DA010));
    ctx = ContextWithArgs(base, {0x12, 0x400, 0, 0});
    sub_0x003DA010(ctx, base);
    EXPECT_EQ(ctx.eax, 0u); // back to the default: no object
}

TEST(StandIns, ArgumentsNearTheTopOfGuestMemoryAreNotReadPastIt) {
    uint8_t* base = Guest();
    ASSERT_NE(base, nullptr);
    X86Context ctx = MakeFreshContext();
    ctx.esp = 0xFFFFFFF0;
    GuestStore<uint32_t>(base, 0xFFFFFFF4, 5);
    sub_0x003D0680(ctx, base);
    EXPECT_EQ(LastStandInCall(0x003D0680)->args[0], 5u);
    EXPECT_EQ(ctx.esp, 0xFFFFFFF8u);
}

void ReplacementCounter(X86Context& ctx, uint8_t*) {
    ctx.eax = 0x5151;
    GuestReturnCdecl(ctx);
}

TEST(GuestCallSite, CallsWhatTheLookupTableHoldsAndBalancesTheStack) {
    uint8_t* base = Guest();
    ASSERT_NE(base, nullptr);
    const GuestFunctionRow table[] = {
        {0x0025BF20, &sub_0x0025BF20}, {0x00300000, &ReplacementCounter}, {0x003DA0A0, &sub_0x003DA0A0}, {0, nullptr}};
    FillGuestLookupTable(table);
    X86Context ctx = MakeFreshContext();
    ctx.esp = kStackTop;
    EXPECT_EQ(CallGuestFromGuest(ctx, base, 0x003DA0A0, {1, 2, 3, 4}, GuestConvention::Stdcall), 0u);
    EXPECT_EQ(ctx.esp, kStackTop);
    EXPECT_EQ(LastStandInCall(0x003DA0A0)->args[3], 4u);
    EXPECT_EQ(CallGuestFromGuest(ctx, base, 0x00300000, {1, 2}, GuestConvention::Cdecl), 0x5151u);
    EXPECT_EQ(ctx.esp, kStackTop);
}

// The demo's frame routine, on its own image with the program's routine
// table: its frame set-up stores the game's own rate (30), which the FPS
// setting (60) overrides; its pacing, on a fake clock, waits for each 1/60 s
// boundary and writes the frame time; its walker moves 2 units a 60 Hz frame.
int64_t gFakeNow = 0;
int64_t FakeNow() {
    return gFakeNow;
}
void FakeSleepUntil(int64_t deadline) {
    gFakeNow = std::max(gFakeNow, deadline);
}

TEST(DemoGame, FrameRoutinePacesItsFramesAndMovesItsWalker) {
    uint8_t* base = Guest();
    ASSERT_NE(base, nullptr);
    Error reason;
    ASSERT_EQ(LoadXbe(WriteXbe(MakeDemoXbeSpec({demo::kConfigMagic, 5, 30, 1, 0})), base, &reason),
              demo::kStartupRoutine)
        << reason.Message();
    FillGuestLookupTable(GuestFunctionTable);
    ResetMainLoopPacing();
    ResetFixedRateUpdates();
    MainLoopTimingHooks hooks;
    hooks.now = &FakeNow;
    hooks.sleepUntil = &FakeSleepUntil;
    SetMainLoopTimingHooks(hooks);
    ScopedSetting fps(Config::FPS, 60);
    SetUpDemoTiming(base);
    GuestStore<uint32_t>(base, demo::kMoviePlayerPointer, 0);
    // The game mode word is the boot's: the frame routine leaves it alone.
    GuestStore<int32_t>(base, demo::kGameMode, -1);
    gFakeNow = 1'000'000'000;
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        X86Context ctx = ContextWithArgs(base, {30});
        sub_0x00057630(ctx, base);
        EXPECT_EQ(ctx.esp, kStackTop + 4);
        EXPECT_EQ(GuestLoad<uint32_t>(base, demo::kFrameCounter), frame);
        EXPECT_EQ(gFakeNow, 1'000'000'000 + (frame * 1'000'000'000 + 59) / 60);
        EXPECT_EQ(GuestLoad<float>(base, demo::kFrameTime), float(1.0 / 60));
        EXPECT_EQ(GuestLoad<int32_t>(base, demo::kFrameRateWord), 60);
        EXPECT_FLOAT_EQ(GuestLoad<float>(base, demo::kWalker + 4), 2.0f * frame);
    }
    EXPECT_NEAR(DemoGameSeconds(base), 3.0 / 60, 1e-6);
    EXPECT_EQ(GuestLoad<int32_t>(base, demo::kGameMode), -1);
    SetMainLoopTimingHooks({});
    ResetMainLoopPacing();
}

} // namespace
