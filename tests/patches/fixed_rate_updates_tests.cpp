// The fixed-rate object updates on guest memory: the demo's walker (2 units
// per 60 Hz step, its two after-update routines counting their calls) through
// RunUpdateAtFixedRate at 30, 60 and 144 frames per second, long frames,
// staleness and held flags; the tick-rate routines, the real-time byte on a
// fake clock, the per-frame gate, the state hold, the 200 ms stamp chain and
// the sample rebuild.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "base/process_state.h"
#include "game_records.h"
#include "guest/stand_in.h"
#include "patches/fixed_rate_updates.h"
#include "patches/frame_rate.h"
#include "patches/game_entries.h"
#include "runtime/game_data.h"

using namespace patch_test;

namespace {

constexpr uint32_t kObject = kScratch;            // the walker: position +4, sub-object +0x9C
constexpr uint32_t kSub = kScratch + 0x400;       // flags +0x1C
constexpr uint32_t kOther = kScratch + 0x800;     // objects of the other routines
constexpr uint32_t kVector = kScratch + 0xC00;    // a sample's vector
constexpr uint32_t kFlagsWord = kScratch + 0xC20; // a sample's flags
constexpr uint32_t kBody = kScratch + 0xD00;
constexpr uint32_t kPostCalls = kObject + 0x180;
constexpr uint32_t kExtraCalls = kObject + 0x184;
constexpr uint32_t kUpdateCalls = kObject + 0x188;
constexpr uint32_t kSubFlags = kSub + 0x1C;
constexpr float kWalkerStep = 2.0f;

int64_t gNow = 0;
int64_t FakeNow() {
    return gNow;
}

class FixedRateUpdates : public testing::Test {
protected:
    static void SetUpTestSuite() { SetUpGuestHeaps(); }
    void SetUp() override {
        ResetFixedRateUpdates();
        ResetStandIns();
        Zero(kScratch, 0x2000);
        SetWord(kObject + 0x9C, kSub);
        GuestFrameDeltaTime = 0.0;
        GuestFrameTimeTotal = 100.0;
        SetWord(kGuestFrameCounterWord, 0);
        gNow = 0;
        MainLoopTimingHooks hooks;
        hooks.now = &FakeNow;
        SetMainLoopTimingHooks(hooks);
    }
    void TearDown() override { SetMainLoopTimingHooks({}); }

    // A frame of `seconds`: the values PaceGuestFrame publishes and the frame
    // time the pacing wrote, as the game's frame starts.
    static void NewFrame(float seconds) {
        GuestFrameDeltaTime = seconds;
        GuestFrameTimeTotal = GuestFrameTimeTotal + seconds;
        SetFloat(kGuestFrameTimeAddress, seconds);
        SetWord(kGuestFrameCounterWord, Word(kGuestFrameCounterWord) + 1);
    }
    // The object loop for the walker: its update with the frame time as the
    // step, then the two routines it runs right after. Returns the update's
    // stack effect.
    static uint32_t LoopOnWalker(float seconds) {
        X86Context ctx = ThreadContext(0);
        const uint32_t slot = Call(&RunUpdateAtFixedRate, ctx, {Bits(seconds)}, kObject);
        const uint32_t popped = ctx.esp - slot;
        X86Context after = ThreadContext(0);
        Call(&SkipReplayedUpdate, after, {Bits(seconds)}, kObject);
        Call(&SkipReplayedExtraUpdate, after, {Bits(seconds)}, kObject);
        return popped;
    }
    static float X() { return Float(kObject + 4); }
};

TEST_F(FixedRateUpdates, AtThirtyFramesASecondTheUpdateRunsTwiceAndShowsTheSecondStep) {
    for (int frame = 1; frame <= 5; ++frame) {
        NewFrame(1.0f / 30);
        EXPECT_EQ(LoopOnWalker(1.0f / 30), 8u);
        EXPECT_EQ(ReplayedStepCount, 2u);
        EXPECT_EQ(Word(kUpdateCalls), 2u * frame);
        EXPECT_FLOAT_EQ(X(), kWalkerStep * 2 * frame); // no interpolation: the second step's position
    }
    // Post ran inside each step, and the loop's own call was skipped;
    // the extra routine ran between the steps and in the loop.
    EXPECT_EQ(Word(kPostCalls), 10u);
    EXPECT_EQ(Word(kExtraCalls), 10u);
    // The steps' walking flag (bit 1) was collected into the flags word.
    EXPECT_EQ(Word(kSubFlags) & 6, 2u);
}

TEST_F(FixedRateUpdates, At144FramesASecondFiveOfTwelveFramesStepAndTheRestInterpolate) {
    const float f = 1.0f / 144;
    NewFrame(f);
    LoopOnWalker(f); // the record starts: one step at once
    const uint32_t updatesBefore = Word(kUpdateCalls), postBefore = Word(kPostCalls), extraBefore = Word(kExtraCalls);
    int stepped = 0;
    float last = X();
    for (int frame = 0; frame < 12; ++frame) {
        NewFrame(f);
        LoopOnWalker(f);
        const FixedRateState* state = FindFixedRateState(kObject);
        ASSERT_NE(state, nullptr);
        stepped += ReplayedStepCount;
        EXPECT_LE(ReplayedStepCount, 1u);
        EXPECT_LE(state->accumulator, 1.0);
        // Shown: between the last two steps, at the accumulator's fraction.
        const float expected =
            state->previous[0] + (state->current[0] - state->previous[0]) * static_cast<float>(state->accumulator);
        EXPECT_FLOAT_EQ(X(), expected);
        EXPECT_FLOAT_EQ(state->current[0] - state->previous[0], kWalkerStep);
        EXPECT_GT(X(), last); // moves every frame
        last = X();
    }
    EXPECT_EQ(stepped, 5);
    EXPECT_EQ(Word(kUpdateCalls) - updatesBefore, 5u);
    EXPECT_EQ(Word(kPostCalls) - postBefore, 5u);   // only inside the steps
    EXPECT_EQ(Word(kExtraCalls) - extraBefore, 5u); // only the loop's, and not on the frames without a step
}

TEST_F(FixedRateUpdates, AtSixtyFramesASecondTheGameRoutineRunsAlone) {
    for (int frame = 1; frame <= 3; ++frame) {
        NewFrame(1.0f / 60);
        EXPECT_EQ(LoopOnWalker(1.0f / 60), 8u); // the routine's own pop
        EXPECT_EQ(ReplayedObject, 0u);
        EXPECT_FLOAT_EQ(X(), kWalkerStep * frame);
    }
    EXPECT_EQ(FindFixedRateState(kObject), nullptr);
    EXPECT_EQ(Word(kPostCalls), 3u);
    EXPECT_EQ(Word(kExtraCalls), 3u);
}

TEST_F(FixedRateUpdates, WithoutASubObjectOrAStepTheGameRoutineRuns) {
    struct Case {
        uint32_t sub;
        float step, frameTime;
    } cases[] = {{0, 1.0f / 30, 1.0f / 30}, {kSub, 0.0f, 1.0f / 30}, {kSub, 1.0f / 30, 0.0f}};
    for (const Case& c : cases) {
        SetWord(kObject + 0x9C, c.sub);
        SetFloat(kObject + 4, 0.0f);
        NewFrame(c.frameTime);
        LoopOnWalker(c.step);
        EXPECT_EQ(ReplayedObject, 0u);
        EXPECT_FLOAT_EQ(X(), 120.0f * c.step); // the game's own single step
    }
}

TEST_F(FixedRateUpdates, ALongFrameRunsAtMostFourStepsAndKeepsAtMostOneTick) {
    NewFrame(1.0f / 60 * 6);
    LoopOnWalker(0.1f);
    EXPECT_EQ(ReplayedStepCount, 4u);
    EXPECT_EQ(Word(kUpdateCalls), 4u);
    EXPECT_EQ(Word(kExtraCalls), 3u + 1u); // between the steps, and the loop's
    EXPECT_LE(FindFixedRateState(kObject)->accumulator, 1.0);
    EXPECT_FLOAT_EQ(X(), 4 * kWalkerStep);
}

TEST_F(FixedRateUpdates, AnObjectPausedForTenFramesRestartsWhereItIsNow) {
    const float f = 1.0f / 144;
    for (int frame = 0; frame < 6; ++frame) {
        NewFrame(f);
        LoopOnWalker(f);
    }
    for (int frame = 0; frame < 10; ++frame) NewFrame(f); // not updated
    SetFloat(kObject + 4, 500.0f);                        // moved meanwhile
    NewFrame(f);
    LoopOnWalker(f);
    const FixedRateState* state = FindFixedRateState(kObject);
    // Restarted at 500: one step at once (the accumulator starts at a whole
    // tick), from 500, nothing interpolated from the old positions.
    EXPECT_EQ(ReplayedStepCount, 1u);
    EXPECT_FLOAT_EQ(state->previous[0], 500.0f);
    EXPECT_FLOAT_EQ(state->current[0], 500.0f + kWalkerStep);
    EXPECT_GE(X(), 500.0f);
    EXPECT_LE(X(), 500.0f + kWalkerStep);
}

TEST_F(FixedRateUpdates, MovementByOthersIsKeptBetweenSteps) {
    const float f = 1.0f / 144;
    NewFrame(f);
    LoopOnWalker(f);
    NewFrame(f);
    LoopOnWalker(f);
    const float shown = X();
    SetFloat(kObject + 4, shown + 10.0f); // pushed by another object
    NewFrame(f);
    LoopOnWalker(f);
    const FixedRateState* state = FindFixedRateState(kObject);
    EXPECT_FLOAT_EQ(state->shown[0], X());
    EXPECT_GT(X(), shown + 10.0f);
    EXPECT_LT(X(), shown + 10.0f + kWalkerStep);
}

TEST_F(FixedRateUpdates, AHeldFlagsWordIsGivenBackBeforeTheNextStep) {
    const float f = 1.0f / 240;  // a step every fourth frame
    SetWord(kObject + 0x17C, 3); // holdFlag: state 3 and bit 0 set
    SetWord(kSubFlags, 0x101);
    struct Frame {
        uint32_t steps, flags;
        bool held;
    } frames[] = {
        {1, 0x103, false},                    // the first step sets bit 1
        {0, 0x100, true},                     // no step: held back, bits 0-2 cleared
        {0, 0x100, true},                     // still none: held once only
        {0, 0x100, true},  {1, 0x103, false}, // a step: the held word came back first
        {0, 0x100, true},
    };
    for (const Frame& frame : frames) {
        NewFrame(f);
        LoopOnWalker(f);
        EXPECT_EQ(ReplayedStepCount, frame.steps);
        EXPECT_EQ(Word(kSubFlags), frame.flags);
        EXPECT_EQ(FindFixedRateState(kObject)->flagsHeld, frame.held);
    }
    EXPECT_EQ(FindFixedRateState(kObject)->heldFlags, 0x101u);
    // The object goes stale while its word is held: the restart gives it back.
    for (int frame = 0; frame < 5; ++frame) NewFrame(f);
    SetWord(kObject + 0x17C, 0);
    NewFrame(f);
    LoopOnWalker(f);
    EXPECT_EQ(Word(kSubFlags), 0x103u);
}

TEST_F(FixedRateUpdates, TheSecondUpdateUsesItsOwnRoutinesAndOffset) {
    ScriptStandIn(0x002549F0, [](X86Context& ctx, uint8_t* base) {
        GuestStore<float>(base, ctx.ecx + 4, GuestLoad<float>(base, ctx.ecx + 4) + 1.0f);
        return 0u;
    });
    SetWord(kOther + 0xA8, kSub);
    NewFrame(1.0f / 30);
    X86Context ctx = ThreadContext(0);
    const uint32_t slot = Call(&RunUpdateAtFixedRateA8, ctx, {Bits(1.0f / 30)}, kOther);
    EXPECT_EQ(ctx.esp, slot + 8);
    EXPECT_EQ(StandInCallCount(0x002549F0), 2u);
    EXPECT_EQ(StandInCallCount(0x002546B0), 2u);
    EXPECT_EQ(LastStandInCall(0x002549F0)->args[0], Bits(1.0f / 60)); // U / s
    EXPECT_FLOAT_EQ(Float(kOther + 4), 2.0f);
    X86Context after = ThreadContext(0);
    Call(&SkipReplayedUpdate2546B0, after, {0}, kOther);
    EXPECT_EQ(StandInCallCount(0x002546B0), 2u); // skipped
    Call(&SkipReplayedUpdate2546B0, after, {0}, kObject);
    EXPECT_EQ(StandInCallCount(0x002546B0), 3u); // another object: runs
}

TEST_F(FixedRateUpdates, TickRateRoutinesRunOncePerAccumulatedTick) {
    struct Case {
        float frameTime;
        int frames, runs;
    } cases[] = {{1.0f / 60, 6, 6}, {1.0f / 120, 6, 3}, {1.0f / 144, 10, 4}, {1.0f / 30, 6, 6}};
    for (const Case& c : cases) {
        ResetFixedRateUpdates();
        ResetStandIns();
        int runs = 0;
        for (int frame = 0; frame < c.frames; ++frame) {
            NewFrame(c.frameTime);
            X86Context ctx = ThreadContext(0);
            const uint32_t slot = Call(&RunAtTickRate178AD0, ctx, {7}, kOther);
            EXPECT_EQ(ctx.esp, slot + 8);
            runs = static_cast<int>(StandInCallCount(0x00178AD0));
        }
        EXPECT_EQ(runs, c.runs) << c.frameTime;
    }
    // Bit 0 of the object's byte +12 ends its record: the next frame starts
    // from nothing again.
    ResetStandIns();
    GuestStore<uint8_t>(GuestMemoryBase, kOther + 12, 1);
    for (int frame = 0; frame < 3; ++frame) {
        NewFrame(1.0f / 90);
        X86Context ctx = ThreadContext(0);
        Call(&RunAtTickRate178AD0, ctx, {7}, kOther);
    }
    EXPECT_EQ(StandInCallCount(0x00178AD0), 1u); // 0.67, 1.33 (runs, erased), 0.67
}

TEST_F(FixedRateUpdates, TheTimedByteFollowsRealTimeAtMostFourTicksPerCall) {
    constexpr int64_t kTick = 16'666'667;
    struct Case {
        int64_t gap;
        uint8_t before, after;
    } cases[] = {
        {kTick, 100, 100},        // one tick: the routine's own 8 is the whole change
        {2 * kTick, 100, 92},     // two ticks: 8 more
        {1'000'000'000, 100, 76}, // a second counts 4 ticks at most: 32 - 8
        {kTick / 2, 100, 104},    // half a tick: 4 back
        {kTick / 2, 100, 104},    // the fractions add up...
        {1'000'000'000, 2, 0},    // ...and the byte stops at 0 (the record goes)
    };
    X86Context ctx = ThreadContext(0);
    ctx.esi = kOther;
    GuestStore<uint8_t>(GuestMemoryBase, kOther + 8, 100);
    UpdateTimedObjectState(ctx, GuestMemoryBase); // a new object: nothing happens
    EXPECT_EQ(Byte(kOther + 8), 100);
    for (const Case& c : cases) {
        gNow += c.gap;
        GuestStore<uint8_t>(GuestMemoryBase, kOther + 8, c.before);
        UpdateTimedObjectState(ctx, GuestMemoryBase);
        EXPECT_EQ(Byte(kOther + 8), c.after) << c.gap;
    }
    // Erased at 0: the next call starts the object anew.
    gNow += 10 * kTick;
    GuestStore<uint8_t>(GuestMemoryBase, kOther + 8, 50);
    UpdateTimedObjectState(ctx, GuestMemoryBase);
    EXPECT_EQ(Byte(kOther + 8), 50);
}

TEST_F(FixedRateUpdates, TheStepGateOpensAtMostOncePerGameFrame) {
    struct Case {
        float frameTime;
        bool everyFrame;
        int frames, opened;
    } cases[] = {
        {1.0f / 60, false, 6, 6}, {1.0f / 144, false, 10, 4}, {1.0f / 144, true, 12, 12}, {1.0f / 30, false, 6, 6}};
    for (const Case& c : cases) {
        ResetFixedRateUpdates();
        int opened = 0;
        for (int frame = 0; frame < c.frames; ++frame) {
            NewFrame(c.frameTime);
            opened += GateObjectStepPerTick(kOther, c.everyFrame);
            EXPECT_FALSE(GateObjectStepPerTick(kOther, true)) << "twice in one frame";
            EXPECT_FALSE(GateObjectStepPerTick(kOther, false));
        }
        EXPECT_EQ(opened, c.opened) << c.frameTime << " " << c.everyFrame;
    }
}

TEST_F(FixedRateUpdates, AStateChangeWaitsUntilATicksTimeHasPassed) {
    SetWord(kOther + 0x1C, 4);
    X86Context ctx = ThreadContext(0);
    Call(&HoldStateForOneTick, ctx, {Bits(0.007f)}, kOther);
    EXPECT_EQ(Word(kOther + 0x1C), 3u); // held back
    SetWord(kOther + 0x1C, 4);
    Call(&HoldStateForOneTick, ctx, {Bits(0.007f)}, kOther);
    EXPECT_EQ(Word(kOther + 0x1C), 3u); // 0.014: still
    SetWord(kOther + 0x1C, 4);
    Call(&HoldStateForOneTick, ctx, {Bits(0.007f)}, kOther);
    EXPECT_EQ(Word(kOther + 0x1C), 4u); // 0.021: the change happens, the record goes
    EXPECT_EQ(StandInCallCount(0x00075B70), 3u);
    // A new hold starts from nothing; the end of a state forgets it.
    Call(&HoldStateForOneTick, ctx, {Bits(0.01f)}, kOther);
    EXPECT_EQ(Word(kOther + 0x1C), 3u);
    Call(&ForgetHeldState, ctx, {}, kOther);
    EXPECT_EQ(StandInCallCount(0x00075390), 1u);
    SetWord(kOther + 0x1C, 4);
    Call(&HoldStateForOneTick, ctx, {Bits(0.01f)}, kOther);
    EXPECT_EQ(Word(kOther + 0x1C), 3u); // 0.01 again, not 0.02
}

TEST_F(FixedRateUpdates, ARecentlyStampedObjectIsFlaggedForTwoHundredMilliseconds) {
    constexpr uint32_t kKey = 0x4B4B;
    constexpr uint32_t kUpdater = kOther;        // key at +0x28
    constexpr uint32_t kReader = kOther + 0x100; // key at +0x58, value at +0x3E8
    constexpr uint32_t kTarget = kOther + 0x600; // flags at +0x14
    SetWord(kUpdater + 0x28, kKey);
    SetWord(kReader + 0x58, kKey);
    SetWord(kReader + 0x3E8, kTarget);
    // The stamping routine runs inside the update that publishes the key.
    ScriptStandIn(0x0009FA10, [](X86Context& ctx, uint8_t*) {
        X86Context inner = ctx;
        Call(&StampObjectUpdateTime, inner, {});
        return 0u;
    });
    uint32_t flagsSeen = 0;
    ScriptStandIn(0x00374A60, [&](X86Context&, uint8_t*) {
        flagsSeen = Word(kTarget + 0x14);
        SetWord(kTarget + 0x14, flagsSeen | 0x100); // the routine's own change stays
        return 0u;
    });
    ScriptStandIn(0x000995C0, [&](X86Context& ctx, uint8_t*) {
        X86Context inner = ctx;
        Call(&FlagRecentObject, inner, {kTarget});
        return 0u;
    });
    X86Context ctx = ThreadContext(0);
    gNow = 1'000'000'000;
    Call(&PublishStampKey, ctx, {}, kUpdater);
    struct Case {
        int64_t after;
        bool flagged;
    } cases[] = {{0, true}, {199'999'999, true}, {200'000'000, false}};
    for (const Case& c : cases) {
        gNow = 1'000'000'000 + c.after;
        SetWord(kTarget + 0x14, 0x21);
        Call(&RunWithRecentObjectStamp, ctx, {}, kReader);
        EXPECT_EQ(flagsSeen & 8, c.flagged ? 8u : 0u) << c.after;
        EXPECT_EQ(Word(kTarget + 0x14), 0x121u) << "bit 3 given back";
    }
    // Outside the reader, no object is the recent one.
    flagsSeen = 0;
    Call(&FlagRecentObject, ctx, {kTarget});
    EXPECT_EQ(flagsSeen & 8, 0u);
}

TEST_F(FixedRateUpdates, ASampleRebuildsTheVelocityOfAShortStep) {
    constexpr uint32_t kAnimal = kOther; // body pointer at +4; spin words at +0x24, +0x28, +0x2C
    SetWord(kAnimal + 4, kBody);
    SetFloat(kAnimal + 0x24, 1.0f);
    SetFloat(kAnimal + 0x28, 5.0f);
    const float recorded[3] = {600.0f, -300.0f, 150.0f};
    for (int i = 0; i < 3; ++i) SetFloat(kVector + 4 * i, recorded[i]);
    const float current[3] = {10.0f, 20.0f, -30.0f};
    for (int i = 0; i < 3; ++i) SetFloat(kBody + 0x1C + 4 * i, current[i]);
    SetWord(kFlagsWord, 0x14); // & 0x284 = 4
    const float d = 2.0f, step = 0.005f;
    SetFloat(0x004ED6A0, d);
    NewFrame(1.0f / 144);
    X86Context ctx = ThreadContext(0);
    Call(&RecordObjectSample, ctx, {kBody + 4, 0, kVector, 0, kFlagsWord, Bits(step)});
    EXPECT_EQ(StandInCallCount(0x0007EED0), 1u);
    NewFrame(1.0f / 144);
    ctx.esi = kAnimal;
    ASSERT_TRUE(ApplyObjectSample(ctx, GuestMemoryBase));
    const float e = std::exp(-(1.0f / 60 - step) * d);
    float speed2 = 0;
    for (int i = 0; i < 3; ++i) {
        const float v = recorded[i] / d + e * (current[i] - recorded[i] / d);
        EXPECT_FLOAT_EQ(Float(kBody + 0x1C + 4 * i), v);
        speed2 += v * v;
    }
    const float speed = std::sqrt(speed2);
    ASSERT_GT(speed, 30.0f);
    EXPECT_FLOAT_EQ(Float(kAnimal + 0x2C), 1.0f + 4.0f * std::min(1.0f, speed / 750.0f));

    // No rebuild: an old sample, a step of a whole tick, no flag, a damping of 0.
    struct Case {
        int frames;
        float step;
        uint32_t flags;
        float damping;
    } cases[] = {{2, step, 0x14, d}, {0, 1.0f / 60, 0x14, d}, {0, step, 0x84, d}, {0, step, 0x14, 0.0f}};
    for (const Case& c : cases) {
        SetWord(kFlagsWord, c.flags);
        Call(&RecordObjectSample, ctx, {kBody + 4, 0, kVector, 0, kFlagsWord, Bits(c.step)});
        for (int i = 0; i < c.frames; ++i) NewFrame(1.0f / 144);
        SetFloat(0x004ED6A0, c.damping);
        for (int i = 0; i < 3; ++i) SetFloat(kBody + 0x1C + 4 * i, current[i]);
        EXPECT_FALSE(ApplyObjectSample(ctx, GuestMemoryBase)) << c.step << " " << c.damping;
        EXPECT_FLOAT_EQ(Float(kBody + 0x1C), current[0]); // untouched, never infinite
    }
}

} // namespace
