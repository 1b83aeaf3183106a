// The timed value tweens on guest memory: whole steps as the game's rule
// takes them, fractional steps of both bit tweens, the clamp at 1.5, a
// falling value that reaches zero, the rest of a last step, the x86
// conversion and wrapping add, the done signal, and the maps emptied whole.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "game_records.h"
#include "guest/stand_in.h"
#include "patches/value_tweens.h"

using namespace patch_test;

namespace {

constexpr uint32_t kTween = kScratch;
constexpr uint32_t kOwner = kScratch + 0x100;
constexpr uint32_t kSignal = kScratch + 0x104;
constexpr uint32_t kValues = kScratch + 0x110; // one or three floats

// A tween of `duration` steps on kValues with the given per-step rates (bits
// for the bit tweens, float bits for the float tweens); the owner wants the
// done bit.
void MakeTween(float duration, std::vector<uint32_t> rates, bool started = false) {
    Zero(kScratch, 0x200);
    SetWord(kTween + kTweenOwnerOffset, kOwner);
    GuestStore<uint8_t>(GuestMemoryBase, kOwner + kTweenOwnerSignalByte, 1);
    SetWord(kTween + kTweenSignalOffset, kSignal);
    SetWord(kTween + kTweenTargetOffset, kValues);
    SetFloat(kTween + kTweenDurationOffset, duration);
    for (size_t i = 0; i < rates.size(); ++i) SetWord(kTween + kTweenRateOffset + 4 * uint32_t(i), rates[i]);
    GuestStore<uint8_t>(GuestMemoryBase, kTween + kTweenStartedOffset, started ? 1 : 0);
}

struct Stepped {
    uint32_t eax;
    uint32_t popped;
};
Stepped Step(GuestFunction* entry, float d) {
    X86Context ctx = ThreadContext(0);
    const uint32_t slot = Call(entry, ctx, {Bits(d)}, kTween);
    return {ctx.eax, ctx.esp - slot};
}

class ValueTweens : public testing::Test {
protected:
    static void SetUpTestSuite() {
        SetUpGuestHeaps();
        FillGuestLookupTable(GuestFunctionTable);
    }
    void SetUp() override {
        ResetValueTweens();
        ResetStandIns();
    }
};

TEST_F(ValueTweens, TheX86ConversionAndTheWrappingAdd) {
    constexpr int32_t kIndefinite = std::numeric_limits<int32_t>::min();
    struct Case {
        double value;
        int32_t converted;
    };
    const Case cases[] = {
        {1.75, 1},
        {-1.75, -1},
        {2147483647.0, 2147483647},
        {2147483647.9, 2147483647},
        {2147483648.0, kIndefinite},
        {-2147483648.0, kIndefinite}, // in range: its own bits are the indefinite value
        {-2147483648.9, kIndefinite},
        {-2147483649.0, kIndefinite},
        {1e30, kIndefinite},
        {std::numeric_limits<double>::infinity(), kIndefinite},
        {-std::numeric_limits<double>::infinity(), kIndefinite},
        {std::numeric_limits<double>::quiet_NaN(), kIndefinite},
    };
    for (const Case& c : cases) EXPECT_EQ(TruncateToInt32(c.value), c.converted) << c.value;
    SetWord(kValues, 0xFFFFFFF0);
    EXPECT_EQ(AddToFloatBits(GuestMemoryBase, kValues, 0x20), 0x10);
    EXPECT_EQ(Word(kValues), 0x10u);
    SetWord(kValues, 0x7FFFFFFF);
    EXPECT_EQ(AddToFloatBits(GuestMemoryBase, kValues, 1), std::numeric_limits<int32_t>::min());
}

TEST_F(ValueTweens, AtOneStepAFrameTheBitTweenFollowsTheGamesRule) {
    // Start, then one increment per step while the elapsed steps stay within
    // the duration, then the end with the done bit.
    const uint32_t start = Bits(0.25f), rate = 0x00080000;
    MakeTween(3.0f, {rate});
    SetWord(kValues, start);
    const uint32_t expected[] = {start, start + rate, start + 2 * rate, start + 3 * rate, start + 3 * rate};
    const uint32_t eax[] = {1, 1, 1, 1, 0};
    for (int call = 0; call < 5; ++call) {
        const Stepped s = Step(&StepTweenByDelta, 1.0f);
        EXPECT_EQ(s.popped, 8u);
        EXPECT_EQ(s.eax, eax[call]) << call;
        EXPECT_EQ(Word(kValues), expected[call]) << call;
        EXPECT_EQ(Word(kSignal), call == 4 ? 1u : 0u) << call;
    }
    // Two steps at once (a 30 Hz frame): twice the increment.
    MakeTween(10.0f, {rate}, true);
    SetWord(kValues, start);
    Step(&StepTweenByDelta, 2.0f);
    EXPECT_EQ(Word(kValues), start + 2 * rate);
    // The three-value tween alike, each value by its own rate.
    MakeTween(3.0f, {rate, 2 * rate, 0});
    for (int v = 0; v < 3; ++v) SetWord(kValues + 4 * v, start);
    for (int call = 0; call < 5; ++call) EXPECT_EQ(Step(&StepTween3ByDelta, 1.0f).eax, eax[call]) << call;
    EXPECT_EQ(Word(kValues), start + 3 * rate);
    EXPECT_EQ(Word(kValues + 4), start + 6 * rate);
    EXPECT_EQ(Word(kValues + 8), start);
    EXPECT_EQ(Word(kSignal), 1u);
}

TEST_F(ValueTweens, FourStepsOfAQuarterEqualOneForBothKinds) {
    const uint32_t start = Bits(0.25f);
    const int32_t rate = 0x00080001; // odd: its quarters carry a fraction
    MakeTween(100.0f, {uint32_t(rate)}, true);
    SetWord(kValues, start);
    for (int frame = 1; frame <= 8; ++frame) {
        const Stepped s = Step(&StepTweenByDelta, 0.25f);
        EXPECT_EQ(s.eax, 1u);
        EXPECT_EQ(s.popped, 8u);
        // Whole steps only: one at every fourth frame.
        EXPECT_EQ(Word(kValues), start + uint32_t(rate) * uint32_t(frame / 4)) << frame;
    }
    EXPECT_EQ(Float(kTween + kTweenElapsedOffset), 2.0f);
    EXPECT_EQ(TweenAccumulatorCount(), 1u);

    MakeTween(100.0f, {uint32_t(rate), uint32_t(-rate), 4}, true);
    for (int v = 0; v < 3; ++v) SetWord(kValues + 4 * v, start);
    for (int frame = 1; frame <= 8; ++frame) {
        EXPECT_EQ(Step(&StepTween3ByDelta, 0.25f).eax, 1u);
        EXPECT_EQ(Word(kValues), start + uint32_t(std::trunc(frame * 0.25 * rate))) << frame;
    }
    EXPECT_EQ(Word(kValues), start + 2 * uint32_t(rate));
    EXPECT_EQ(Word(kValues + 4), start - 2 * uint32_t(rate));
    EXPECT_EQ(Word(kValues + 8), start + 8);
    EXPECT_EQ(Float(kTween + kTweenElapsedOffset), 2.0f);
    EXPECT_EQ(TweenFractionCount(), 3u); // one per rate field
}

TEST_F(ValueTweens, AValueAboveOnePointFiveIsClampedAndItsRateStops) {
    const uint32_t rate = 0x00400000;
    MakeTween(100.0f, {rate}, true);
    SetFloat(kValues, 1.4f);
    Step(&StepTweenByDelta, 1.0f);
    EXPECT_EQ(Float(kValues), 1.5f);
    EXPECT_EQ(Word(kTween + kTweenRateOffset), 0u);
    EXPECT_EQ(Step(&StepTweenByDelta, 1.0f).eax, 1u); // still running, idle
    EXPECT_EQ(Float(kValues), 1.5f);
    // Fractional steps of the three-value tween and of the single-value work.
    MakeTween(100.0f, {rate, rate, 0}, true);
    SetFloat(kValues, 1.4f);
    SetFloat(kValues + 4, 0.5f);
    Step(&StepTween3ByDelta, 0.5f);
    EXPECT_EQ(Float(kValues), 1.5f);
    EXPECT_EQ(Word(kTween + kTweenRateOffset), 0u);
    EXPECT_EQ(Word(kValues + 4), Bits(0.5f) + rate / 2);
    ResetValueTweens();
    MakeTween(100.0f, {rate}, true);
    SetFloat(kValues, 1.4f);
    TweenFraction(GuestMemoryBase, kTween, kValues, 0.5f);
    EXPECT_EQ(Float(kValues), 1.5f);
    EXPECT_EQ(TweenFractionCount(), 0u);
}

TEST_F(ValueTweens, ANegativeRateEndsAtZero) {
    const int32_t rate = -0x00100000;
    // Single value: the target address goes, then the tween ends.
    MakeTween(100.0f, {uint32_t(rate)}, true);
    SetWord(kValues, 0x00480000);
    EXPECT_EQ(Step(&StepTweenByDelta, 1.0f).eax, 1u);
    EXPECT_EQ(Word(kTween + kTweenTargetOffset), 0u);
    EXPECT_EQ(Word(kTween + kTweenRateOffset), 0u);
    EXPECT_EQ(Word(kValues), 0x00380000u); // the value keeps its last bits
    EXPECT_EQ(Step(&StepTweenByDelta, 1.0f).eax, 0u);
    EXPECT_EQ(Word(kSignal), 1u);
    // Single value, fractional: the same through the carried fraction.
    MakeTween(100.0f, {uint32_t(rate)}, true);
    SetWord(kValues, 0x00480000);
    TweenFraction(GuestMemoryBase, kTween, kValues, 0.5f);
    EXPECT_EQ(Word(kValues), 0x00400000u);
    EXPECT_EQ(Word(kTween + kTweenTargetOffset), kValues);
    TweenFraction(GuestMemoryBase, kTween, kValues, 0.5f);
    EXPECT_EQ(Word(kTween + kTweenTargetOffset), 0u);
    EXPECT_EQ(TweenFractionCount(), 0u);
    // Three values: each that reaches zero becomes 0.0 and stops.
    for (float d : {1.0f, 0.5f}) {
        MakeTween(100.0f, {uint32_t(rate), uint32_t(rate), uint32_t(rate)}, true);
        SetWord(kValues, 0x00480000);
        SetWord(kValues + 4, Bits(1.0f));
        SetWord(kValues + 8, 0x00420000);
        EXPECT_EQ(Step(&StepTween3ByDelta, d).eax, 1u);
        if (d == 0.5f) Step(&StepTween3ByDelta, d);
        EXPECT_EQ(Float(kValues), 0.0f) << d;
        EXPECT_EQ(Word(kTween + kTweenRateOffset), 0u) << d;
        EXPECT_EQ(Float(kValues + 8), 0.0f) << d;
        EXPECT_EQ(Word(kTween + kTweenRateOffset + 8), 0u) << d;
        EXPECT_NE(Word(kTween + kTweenRateOffset + 4), 0u) << d;
        EXPECT_EQ(Word(kTween + kTweenTargetOffset), kValues) << d;
    }
}

TEST_F(ValueTweens, AProductOutOfRangeAddsTheIndefiniteValueAndTheBitsWrap) {
    MakeTween(100.0f, {0x7FFFFFFF}, true);
    SetWord(kValues, Bits(0.5f)); // 0x3F000000 + 0x80000000: a negative float
    Step(&StepTweenByDelta, 2.0f);
    EXPECT_EQ(Word(kValues), 0xBF000000u);
    EXPECT_EQ(Word(kTween + kTweenTargetOffset), 0u); // at or below the zero line
    // The three-value tween alike.
    MakeTween(100.0f, {0x7FFFFFFF, 0, 0}, true);
    SetWord(kValues, Bits(0.5f));
    Step(&StepTween3ByDelta, 2.0f);
    EXPECT_EQ(Float(kValues), 0.0f);
}

TEST_F(ValueTweens, ATweenEndingInsideAFrameGetsTheRestOfItsLastStep) {
    const int32_t rate = 0x00100000;
    // The single-value work with a step of 0.75 where 0.4999 steps were left.
    MakeTween(3.0f, {uint32_t(rate)}, true);
    SetFloat(kTween + kTweenElapsedOffset, 2.5f);
    SetWord(kValues, Bits(0.25f));
    X86Context ctx = ThreadContext(0);
    const uint32_t slot = Call([](X86Context& c, uint8_t* b) { c.eax = TweenStep(c, b); }, ctx, {Bits(0.75f)}, kTween);
    EXPECT_EQ(ctx.esp, slot); // pops nothing
    EXPECT_EQ(ctx.eax, 0u);
    const float m = 3.0f - 0.0001f - 2.5f;
    EXPECT_EQ(Word(kValues), Bits(0.25f) + uint32_t(std::trunc(double(m) * rate)));
    EXPECT_EQ(Word(kSignal), 1u);
    // The three-value tween: every value gets it.
    MakeTween(3.0f, {uint32_t(rate), uint32_t(2 * rate), 0}, true);
    SetFloat(kTween + kTweenElapsedOffset, 2.5f);
    for (int v = 0; v < 3; ++v) SetWord(kValues + 4 * v, Bits(0.25f));
    EXPECT_EQ(Step(&StepTween3ByDelta, 0.75f).eax, 0u);
    EXPECT_EQ(Word(kValues), Bits(0.25f) + uint32_t(std::trunc(double(m) * rate)));
    EXPECT_EQ(Word(kValues + 4), Bits(0.25f) + uint32_t(std::trunc(double(m) * 2 * rate)));
    EXPECT_EQ(Word(kValues + 8), Bits(0.25f));
    EXPECT_EQ(TweenFractionCount(), 0u);
    // Past the end with nothing left: no step at all.
    MakeTween(3.0f, {uint32_t(rate), 0, 0}, true);
    SetFloat(kTween + kTweenElapsedOffset, 3.5f);
    SetWord(kValues, Bits(0.25f));
    EXPECT_EQ(Step(&StepTween3ByDelta, 0.75f).eax, 0u);
    EXPECT_EQ(Word(kValues), Bits(0.25f));
}

TEST_F(ValueTweens, TheFloatTweensGetTheRestOfTheirLastStepAfterTheGameRoutine) {
    struct Case {
        GuestFunction* entry;
        uint32_t routine;
        uint32_t values;
    };
    for (Case c : {Case {&FixPartialStepByDelta, 0x00315220, 1}, Case {&FixPartialStep3ByDelta, 0x00316240, 3}}) {
        // The game's routine ends the tween in this call (eax 0).
        ScriptStandIn(c.routine, [](X86Context&, uint8_t*) { return 0u; });
        MakeTween(3.0f, {Bits(0.5f), Bits(1.0f), Bits(-2.0f)}, true);
        SetFloat(kTween + kTweenElapsedOffset, 2.75f);
        for (int v = 0; v < 3; ++v) SetFloat(kValues + 4 * v, 10.0f);
        const Stepped s = Step(c.entry, 0.5f);
        EXPECT_EQ(s.eax, 0u);
        EXPECT_EQ(s.popped, 8u);
        const float m = 3.0f - 0.0001f - 2.75f;
        const float rates[] = {0.5f, 1.0f, -2.0f};
        for (uint32_t v = 0; v < 3; ++v)
            EXPECT_EQ(Float(kValues + 4 * v), v < c.values ? 10.0f + m * rates[v] : 10.0f) << c.routine << " " << v;
        // Still running, a whole step, or not started: nothing added.
        for (int variant = 0; variant < 3; ++variant) {
            ScriptStandIn(c.routine, [variant](X86Context&, uint8_t*) { return variant == 0 ? 1u : 0u; });
            MakeTween(3.0f, {Bits(0.5f), Bits(1.0f), Bits(-2.0f)}, variant != 2);
            SetFloat(kTween + kTweenElapsedOffset, 2.75f);
            SetFloat(kValues, 10.0f);
            Step(c.entry, variant == 1 ? 1.0f : 0.5f);
            EXPECT_EQ(Float(kValues), 10.0f) << c.routine << " variant " << variant;
        }
        ScriptStandIn(c.routine, {});
    }
}

TEST_F(ValueTweens, AFinishWithoutTheOwnersByteOrASignalWordSetsNoBit) {
    for (int variant = 0; variant < 3; ++variant) {
        MakeTween(0.0f, {0x1000}, true);
        SetFloat(kTween + kTweenElapsedOffset, 1.0f);
        if (variant == 0) GuestStore<uint8_t>(GuestMemoryBase, kOwner + kTweenOwnerSignalByte, 0);
        if (variant == 1) SetWord(kTween + kTweenOwnerOffset, 0);
        if (variant == 2) SetWord(kTween + kTweenSignalOffset, 0);
        EXPECT_EQ(Step(&StepTweenByDelta, 1.0f).eax, 0u);
        EXPECT_EQ(Word(kSignal), 0u) << variant;
    }
    // No target: ended at once, with the done bit.
    MakeTween(5.0f, {0x1000});
    SetWord(kTween + kTweenTargetOffset, 0);
    EXPECT_EQ(Step(&StepTween3ByDelta, 1.0f).eax, 0u);
    EXPECT_EQ(Word(kSignal), 1u);
}

TEST_F(ValueTweens, TheMapsAreEmptiedWholeOnTheir4097thEntry) {
    X86Context ctx = ThreadContext(0);
    for (uint32_t i = 0; i < 4096; ++i) Call(&StepTweenByDelta, ctx, {Bits(0.25f)}, 0x01000000 + 0x40 * i);
    EXPECT_EQ(TweenAccumulatorCount(), 4096u);
    Call(&StepTweenByDelta, ctx, {Bits(0.25f)}, 0x02000000);
    EXPECT_EQ(TweenAccumulatorCount(), 1u);

    const uint32_t values = kScratch + 0x400;
    SetWord(values, 0x1000);
    // A rate field that holds no rate keeps nothing.
    Zero(kScratch + 0x1000, 0x4000);
    TweenFraction3(GuestMemoryBase, values, kScratch + 0x1000, 0.5f);
    EXPECT_EQ(TweenFractionCount(), 0u);
    for (uint32_t i = 0; i < 4096; ++i) {
        const uint32_t rateField = kScratch + 0x1000 + 4 * i;
        SetWord(rateField, 3);
        TweenFraction3(GuestMemoryBase, values, rateField, 0.5f);
    }
    EXPECT_EQ(TweenFractionCount(), 4096u);
    SetWord(kScratch + 0x9000, 3);
    TweenFraction3(GuestMemoryBase, values, kScratch + 0x9000, 0.5f);
    EXPECT_EQ(TweenFractionCount(), 1u);
}

} // namespace
