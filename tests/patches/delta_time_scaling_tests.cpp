// The delta-time patches on guest memory with the game routines' one-step
// rules (guest/delta_time_routines.cpp): one multi-rate harness with a row per
// per-step rule (1/60 gives the routine's own result bit for bit; 30, 120,
// 144 and 240 frames a second and a stall at 60 give what 60 Hz stepping over
// the same time gives), then the cases each patch must meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/process_state.h"
#include "config/config.h"
#include "game_records.h"
#include "guest/delta_time_routines.h"
#include "patches/delta_time_scaling.h"
#include "patches/game_entries.h"
#include "patches/player_slots.h"
#include "runtime/game_data.h"
#include "runtime/guest_call.h"
#include "runtime/translated_routines.h"
#include "runtime/x87_stack.h"

using namespace patch_test;

namespace {

// Guest memory shared by the rows and cases. These regions lie inside the first 0x2000 bytes of
// the scratch area, which is zeroed before a row or a case begins. A field that a test does not
// write therefore reads as 0, and an object needs only the few words its routine uses. A new
// region has to stay below 0x2000 or be cleared by its own test.
constexpr uint32_t kObject = kScratch;          // the object of a row (0x400 bytes)
constexpr uint32_t kVector = kScratch + 0x800;  // a direction vector
constexpr uint32_t kSecond = kScratch + 0x900;  // a second object
constexpr uint32_t kPointer = kScratch + 0xC00; // pointer words
constexpr uint32_t kKeys = kScratch + 0xD00;    // keys and outputs
// Guest code address of the fake virtual routine. It has to be in the guest lookup table, as
// Harness::SetUp arranges, before a routine calls through a vtable word holding it.
constexpr uint32_t kVirtualRoutine = 0x00013000;

float F(uint32_t address) {
    return GuestLoad<float>(GuestMemoryBase, address);
}
void SetF(uint32_t address, float value) {
    GuestStore<float>(GuestMemoryBase, address, value);
}
uint16_t U16(uint32_t address) {
    return GuestLoad<uint16_t>(GuestMemoryBase, address);
}
void SetU16(uint32_t address, uint16_t value) {
    GuestStore<uint16_t>(GuestMemoryBase, address, value);
}
uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}
void SetVec(uint32_t address, float x, float y, float z) {
    SetF(address, x);
    SetF(address + 4, y);
    SetF(address + 8, z);
}
// Sets the frame time in guest memory. Routines called without a time argument get it from here
// alone, so it has to be written before the call, and it stays in force until the next SetFrame.
void SetFrame(float seconds) {
    SetF(kGuestFrameTimeAddress, seconds);
}

// The body's virtual slot 11 of the physics step: pushes r on the x87 stack.
double gVirtualResult = 1.0;
// Leaves one value on the x87 stack and returns with no argument bytes to pop. The caller has to
// take that value off again, which the physics case checks by comparing the x87 top before and
// after.
void VirtualSlot11(X86Context& ctx, uint8_t*) {
    PushX87(ctx, gVirtualResult);
    GuestReturnStdcall(ctx, 0);
}

// Calls an esi routine (cdecl, no arguments).
void CallEsi(GuestFunction* fn, uint32_t object) {
    // The object goes in through esi, so the register has to be filled before Call runs the
    // routine. A fresh context for each call keeps registers of an earlier call from leaking in.
    X86Context ctx = ThreadContext(0);
    ctx.esi = object;
    Call(fn, ctx, {});
}
// A this-call; returns the context after it.
X86Context CallThis(GuestFunction* fn, uint32_t object, std::initializer_list<uint32_t> args) {
    // The object is passed as Call's separate last argument, apart from the stack arguments. The
    // context is handed back so that a case can read the result register, as the hold tests do
    // with the low byte of eax.
    X86Context ctx = ThreadContext(0);
    Call(fn, ctx, args, object);
    return ctx;
}

// -------------------------------------------------------------- the harness

enum class Rule {
    WholeTicks, // exact at 30, 120 and 240, within one tick at 144 and after a stall
    ClosedForm, // within 1e-4 relative everywhere
};

// One per-step rule as a set of callbacks. setUp runs on zeroed memory with the game constants
// already written, so it may read or override them. `own` is null where there is no separate step
// to compare with; such a row is still checked against its own 60 Hz run. `state` widens floats
// and counters to double, which loses no bits.
struct Row {
    std::string name;
    Rule rule;
    std::function<void()> setUp;
    std::function<void(float)> patched; // one frame through the patch (table entry or inserted call)
    std::function<void(float)> own;     // one frame of the game's own step, without any patch
    std::function<std::vector<double>()> state;
    bool oncePerFrame = false; // the frame counter: at most one count a frame
};

// The unpatched decay step, one multiplication by the factor constant per call. It ignores the
// frame time because the rule being scaled is a rule per frame, not per second.
void DecayOwnStep(float) {
    SetF(kObject + 0x48, F(kObject + 0x48) * F(0x0046A608));
}

// Builds the table anew on each call. The callbacks keep nothing between frames themselves: their
// state is in guest memory, in the patches' accumulators and in gVirtualResult, so a row can be
// run many times as long as Fresh comes first.
std::vector<Row> Rows() {
    std::vector<Row> rows;
    // The counter starts at 1000 so that no pace here takes it through 0, where the wrap rule
    // would apply. The own step is written out as a plain decrement because sub_0x0025E2C0 is
    // already the patched side of this row.
    rows.push_back({"AdvanceObjectFrameByDelta", Rule::WholeTicks, [] { SetU16(kObject + 12, 1000); },
                    [](float) { CallEsi(&sub_0x0025E2C0, kObject); },
                    [](float) { SetU16(kObject + 12, U16(kObject + 12) - 1); },
                    [] { return std::vector<double> {double(U16(kObject + 12))}; }, true});
    rows.push_back({"DecayByDelta", Rule::WholeTicks,
                    [] {
                        SetWord(kObject + delta_time::kDecayStateOffset, delta_time::kDecayState);
                        SetF(kObject + 0x48, 100.0f);
                    },
                    [](float) { CallEsi(&sub_0x001E1730, kObject); }, &DecayOwnStep,
                    [] { return std::vector<double> {F(kObject + 0x48)}; }});
    rows.push_back({"IntegrateDampedMotionByDelta", Rule::ClosedForm,
                    [] {
                        SetVec(kObject + 0x48, 0.0f, 100.0f, 0.0f);
                        SetVec(kObject + 0x54, 2.0f, 3.0f, 1.0f);
                    },
                    [](float) { CallEsi(&sub_0x001B12D0, kObject); },
                    [](float) {
                        // x and z are damped by k, while y is damped by h, one minus its constant,
                        // and then loses g. The result is compared with the patch bit for bit, so
                        // these stay float expressions in this shape; regrouping them could change
                        // the last bit.
                        const float k = F(0x0046806C), h = 1.0f - F(0x0046B380), g = F(0x00468030);
                        SetF(kObject + 0x54, F(kObject + 0x54) * k);
                        SetF(kObject + 0x58, h * F(kObject + 0x58) - g);
                        SetF(kObject + 0x5C, F(kObject + 0x5C) * k);
                        // The position moves by the velocity just damped, not by the one the frame
                        // began with. Swapping the two steps would shift the path by a tick of
                        // damping and gravity.
                        for (uint32_t i = 0; i < 12; i += 4)
                            SetF(kObject + 0x48 + i, F(kObject + 0x48 + i) + F(kObject + 0x54 + i));
                    },
                    [] {
                        return std::vector<double> {F(kObject + 0x48), F(kObject + 0x4C), F(kObject + 0x50),
                                                    F(kObject + 0x54), F(kObject + 0x58), F(kObject + 0x5C)};
                    }});
    rows.push_back({"AccumulateRateByDelta", Rule::WholeTicks,
                    [] {
                        // dt = [[[esi+0x28]+0x60]]: the frame time itself.
                        SetWord(kObject + 0x28, kPointer);
                        // The chain ends at the global frame time: kObject + 0x28 holds kPointer,
                        // kPointer + 0x60 holds kPointer + 0x10, and that word holds the frame
                        // time's address. SetFrame therefore reaches this row without a further
                        // write.
                        SetWord(kPointer + 0x60, kPointer + 0x10);
                        SetWord(kPointer + 0x10, kGuestFrameTimeAddress);
                    },
                    [](float) { CallEsi(&sub_0x0008EB00, kObject); }, nullptr,
                    [] { return std::vector<double> {double(Word(kObject + delta_time::kRateUnitsOffset))}; }});
    rows.push_back({"ScaleVelocityForCall", Rule::ClosedForm, [] { SetVec(kObject + 0x4C, 1.0f, -2.0f, 0.5f); },
                    [](float) { CallThis(&ScaleVelocityForCall, kObject, {}); },
                    [](float) { CallThis(&sub_0x001AD1A0, kObject, {}); },
                    [] {
                        return std::vector<double> {F(kObject + 0x40), F(kObject + 0x44), F(kObject + 0x48)};
                    }});
    rows.push_back({"SmoothFollowByDelta", Rule::ClosedForm,
                    [] {
                        SetVec(kObject + 4, 10.0f, 0.0f, -5.0f);
                        SetF(kObject + 0x154, F(0x00471B4C)); // the share at its most stays there
                        // Height 2.5 is 1 above the follow target, which sits 1.5 over the
                        // object's y of 0. That is inside the limit of 2, so this row measures the
                        // smoothing alone; the limit has its own case with a height of 10.
                        SetVec(kObject + 0x148, 0.0f, 2.5f, 0.0f);
                    },
                    [](float f) { CallThis(&SmoothFollowByDelta, kObject, {Bits(f)}); },
                    [](float f) { CallThis(&sub_0x0024BEC0, kObject, {Bits(f)}); },
                    [] {
                        return std::vector<double> {F(kObject + 0x148), F(kObject + 0x14C), F(kObject + 0x150),
                                                    F(kObject + 0x154)};
                    }});
    // A direction is given as (-sin a, 0, -cos a) for an angle a. Here a = 2 and the angle in the
    // object starts at 0 from the zeroed memory.
    rows.push_back({"SmoothTurnByDelta", Rule::ClosedForm,
                    [] { SetVec(kVector, -std::sin(2.0f), 0.0f, -std::cos(2.0f)); },
                    [](float f) {
                        CallThis(&SmoothTurnByDelta, kObject, {Bits(f), kVector});
                    },
                    [](float f) {
                        CallThis(&sub_0x0024C600, kObject, {Bits(f), kVector});
                    },
                    [] { return std::vector<double> {F(kObject + 0x11C)}; }});
    rows.push_back({"SmoothTurnByDelta variant", Rule::ClosedForm,
                    [] {
                        // The same encoding with angle -0.9, so this turn runs the opposite way
                        // from 0. The variant gets its vector from the object instead of through
                        // an argument.
                        SetF(kObject + 0xF8, -std::sin(-0.9f));
                        SetF(kObject + 0x100, -std::cos(-0.9f));
                    },
                    [](float f) { CallThis(&SmoothTurnByDeltaVariant, kObject, {Bits(f)}); },
                    [](float f) { CallThis(&sub_0x00255780, kObject, {Bits(f)}); },
                    [] { return std::vector<double> {F(kObject + 0x14)}; }});
    // Two routines with the same rule at different addresses. `second` is captured by value
    // because the callbacks outlive the loop; a reference would dangle by the time the row runs.
    for (const bool second : {false, true}) {
        rows.push_back(
            {second ? "ConvertRateByDelta 0x24BA90" : "ConvertRateByDelta 0x24B880", Rule::ClosedForm,
             [] { SetF(kObject + 0x14, 50.0f); },
             [second](float f) {
                 CallThis(second ? &ConvertRateByDelta24BA90 : &ConvertRateByDelta24B880, kObject, {Bits(f * 0.5f)});
             },
             [second](float f) { CallThis(second ? &sub_0x0024BA90 : &sub_0x0024B880, kObject, {Bits(f * 0.5f)}); },
             [] { return std::vector<double> {F(kObject + 0x10)}; }});
    }
    rows.push_back(
        {"SmoothValueByDelta", Rule::ClosedForm,
         [] {
             // Each input lies 0x20 bytes after the value it feeds and differs from the others: 98
             // for 0x58, then 110, 114 and 118. Mixing up two fields would therefore show in the
             // state.
             for (uint32_t v : {0x58u, 0x64u, 0x68u, 0x6Cu}) SetF(kObject + v + 0x20, 10.0f + float(v));
             GuestStore<uint8_t>(GuestMemoryBase, kObject + 0x5E, 1);
             GuestStore<uint8_t>(GuestMemoryBase, kObject + 0x60, 1);
         },
         [](float) { CallThis(&SmoothValueByDelta, kObject, {}); },
         [](float) { CallThis(&sub_0x00243BB0, kObject, {}); },
         [] {
             return std::vector<double> {F(kObject + 0x58), F(kObject + 0x64), F(kObject + 0x68), F(kObject + 0x6C)};
         }});
    // 50 lies between the two run lengths used: the 45-frame comparison catches the counter in the
    // middle of its run with 5 left, and the one-second comparison goes past its end.
    rows.push_back({"CountdownBeforeCall", Rule::WholeTicks, [] { SetWord(kObject + 0x2A4, 50); },
                    [](float) { CallThis(&CountdownBeforeCall, kObject, {}); },
                    [](float) { CallThis(&sub_0x002443F0, kObject, {}); },
                    [] { return std::vector<double> {double(int32_t(Word(kObject + 0x2A4)))}; }});
    // 40 is shorter than both the 45-frame and the one-second run, so both comparisons include the
    // frames after the counter has run out.
    rows.push_back({"SmoothPartVelocities countdown", Rule::WholeTicks, [] { SetWord(kObject + 0x44, 40); },
                    [](float f) { CallThis(&SmoothPartVelocities, kObject, {Bits(f)}); },
                    [](float f) { CallThis(&sub_0x00246120, kObject, {Bits(f)}); },
                    [] { return std::vector<double> {double(int32_t(Word(kObject + 0x44)))}; }});
    rows.push_back({"StepPhysicsByDelta", Rule::ClosedForm,
                    [] {
                        // Fresh writes the game constants before it calls setUp, so this override
                        // holds for the run and is undone when the next row or case writes the
                        // constants again.
                        SetF(0x0046C3B8, 0.02f); // the proportional part of the step all along
                        SetWord(kObject + 4, kSecond);
                        SetWord(kSecond, kSecond + 0x100); // vtable
                        // A vtable entry is 4 bytes, so byte 44 is slot 11. The table sits at
                        // kSecond + 0x100, clear of the part at kSecond + 0x40 and of the limit at
                        // kSecond + 0x80.
                        SetWord(kSecond + 0x100 + 44, kVirtualRoutine);
                        SetWord(kObject + 0x30, kSecond + 0x40);
                        SetWord(kSecond + 0x40 + 0x60, kSecond + 0x80);
                        // The step limit is this value times the virtual routine's result, 100 x
                        // 1. That is far above the angle of 2 to be covered, so the limit stays
                        // out of the way and the smooth part of the rule is what gets compared.
                        SetF(kSecond + 0x80, 100.0f);
                        SetF(kObject + 0x88, 2.0f);
                        // Set again for each run because the variable lives outside guest memory:
                        // zeroing the scratch area does not touch it, and the physics case leaves
                        // 0.1 in it.
                        gVirtualResult = 1.0;
                    },
                    [](float) { CallThis(&StepPhysicsByDelta, kObject, {}); },
                    [](float) { CallThis(&sub_0x000C23B0, kObject, {}); },
                    [] { return std::vector<double> {F(kSecond + 0x40 + 0x14)}; }});
    rows.push_back({"CompoundBlendByDelta", Rule::ClosedForm,
                    [] {
                        SetWord(kPointer, kSecond);
                        SetWord(kSecond + 0x60, kGuestFrameTimeAddress);
                        SetF(kSecond + 0x68, 30.0f);
                    },
                    [](float f) {
                        X86Context ctx = ThreadContext(0);
                        // The argument is 1.5 times the frame time, 0.025 at 60 Hz. It stays far
                        // below the frame's length in ticks at each pace, so the branch that
                        // completes the blend at once is not taken here.
                        Call(&CompoundBlendByDelta, ctx, {kPointer, 0, Bits(f * 1.5f)});
                    },
                    [](float f) {
                        X86Context ctx = ThreadContext(0);
                        Call(&sub_0x0007ED90, ctx, {kPointer, 0, Bits(f * 1.5f)});
                    },
                    [] { return std::vector<double> {F(kSecond + 0x64)}; }});
    rows.push_back({"ScaleHoldCountersByDelta", Rule::WholeTicks, [] {},
                    [](float) {
                        // The game counts the frames the button is held.
                        SetU16(kObject, U16(kObject) + 1);
                        SetWord(kObject + 0x58, 1);
                        // Selector 0 and button mask 1, matching the held word just written. The
                        // tick count is read through HoldCounter, not from guest memory, because
                        // the routine gives the raw counter back unchanged.
                        CallThis(&ScaleHoldCountersByDelta, kObject, {0, 1});
                    },
                    nullptr, [] { return std::vector<double> {double(HoldCounter(0, 0).ticks)}; }});
    return rows;
}

// The guest heaps are set up once for the suite, but the lookup table is filled again before each
// test, so the body's virtual call resolves even if another suite has filled the table with its
// own routines.
struct Harness : testing::Test {
    static void SetUpTestSuite() { SetUpGuestHeaps(); }
    void SetUp() override {
        const GuestFunctionRow table[] = {{kVirtualRoutine, &VirtualSlot11}, {0, nullptr}};
        FillGuestLookupTable(table);
    }
    // The order matters. The accumulators are keyed by guest address and rows reuse the same
    // objects, so an old remainder would carry over without the reset. Zeroing comes before setUp,
    // which fills fields, and the constants are written before it too, because
    // SmoothFollowByDelta's setUp reads one and StepPhysicsByDelta's replaces one.
    static void Fresh(const Row& row) {
        ResetDeltaTimeScaling();
        Zero(kScratch, 0x2000);
        delta_time::WriteGameConstants(GuestMemoryBase);
        row.setUp();
    }
    // The row's state after `frames`, each of the frame time given, through
    // the patch.
    static std::vector<double> Run(const Row& row, const std::vector<float>& frames) {
        Fresh(row);
        for (float f : frames) {
            // Both ways of receiving the frame time are served with the same value: the global for
            // routines without an argument, and f for those that take one.
            SetFrame(f);
            row.patched(f);
        }
        return row.state();
    }
    // The 60 Hz reference after `ticks` steps.
    static std::vector<double> Reference(const Row& row, int ticks) {
        // The clamp to 0 matters because a negative count converted to size_t would ask for an
        // enormous vector. With 0 ticks the result is the state right after setUp.
        return Run(row, std::vector<float>(size_t(std::max(0, ticks)), 1.0f / 60));
    }
};

// Runs 45 frames through the patch, then starts afresh and runs 45 through the game's own step. An
// exact match is required because at 1/60 a frame is one tick, and a patch that scaled by a factor
// merely close to 1 would drift here.
TEST_F(Harness, AtSixtyFramesASecondEveryPatchGivesTheRoutinesOwnResultBitForBit) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        const std::vector<double> patched = Reference(row, 45);
        if (row.name != "ScaleHoldCountersByDelta" && row.name != "AccumulateRateByDelta") {
            EXPECT_EQ(DeltaTimeAccumulatorSizes().decay + DeltaTimeAccumulatorSizes().objectFrame, 0u)
                << "a map was touched at 60 Hz";
        }
        if (row.name == "ScaleHoldCountersByDelta") {
            EXPECT_EQ(patched[0], 45.0) << "ticks are the raw frames";
        }
        // Rows without a separate own step end here, after the checks on the patched run.
        if (!row.own) continue;
        Fresh(row);
        for (int i = 0; i < 45; ++i) {
            SetFrame(1.0f / 60);
            row.own(1.0f / 60);
        }
        const std::vector<double> own = row.state();
        ASSERT_EQ(patched.size(), own.size());
        // Comparing the bits is stricter than ==: it tells 0 from -0 and can match a NaN with an
        // identical one. Widening from float is exact, so equal doubles mean equal floats.
        for (size_t i = 0; i < own.size(); ++i)
            EXPECT_EQ(std::bit_cast<uint64_t>(patched[i]), std::bit_cast<uint64_t>(own[i]))
                << "value " << i << ": " << patched[i] << " against " << own[i];
    }
}

struct Pace {
    std::string name;
    std::vector<float> frames; // one game second
    bool exact;                // whole ticks exactly (else within one tick)
};
std::vector<Pace> Paces() {
    std::vector<Pace> paces;
    // At 30, 120 and 240 a frame is 2, 1/2 or 1/4 tick. At 144 it is 5/12 tick, which a binary
    // float cannot hold exactly, so the sixtieth tick may not have fallen due when the second
    // ends. That is why this pace alone of the four is given a margin of one tick.
    for (int rate : {30, 120, 144, 240})
        paces.push_back(
            {std::to_string(rate) + " fps", std::vector<float>(size_t(rate), 1.0f / float(rate)), rate != 144});
    // The stall pace still adds up to one second: 30 + 20 + 10 = 60 ticks, but in 41 frames.
    // Changing one of the three parts means changing another, or the 60-tick reference no longer
    // fits.
    std::vector<float> stall(30, 1.0f / 60);
    stall.push_back(20.0f / 60); // a frame of 20 ticks
    stall.insert(stall.end(), 10, 1.0f / 60);
    paces.push_back({"60 fps with a stall", stall, false});
    return paces;
}

// Compares each row after one second at each pace with its own patched run at 60 Hz. That run is a
// sound reference for rows with an own step, since the test above ties it to the game's result.
TEST_F(Harness, OverOneSecondAtOtherRatesTheStateIsWhatSixtyHertzSteppingGives) {
    for (const Row& row : Rows()) {
        const std::vector<double> ref = Reference(row, 60);
        // The states one tick short of and one tick past the reference, used as bounds where a
        // pace may end between two ticks.
        const std::vector<double> below = Reference(row, 59);
        const std::vector<double> above = Reference(row, 61);
        for (const Pace& pace : Paces()) {
            SCOPED_TRACE(row.name + " at " + pace.name);
            const std::vector<double> got = Run(row, pace.frames);
            // Above 1.5 ticks a frame the counter cannot keep up, since it moves at most once a
            // frame. At 30 it ends at 970, not at the 940 that sixty ticks would give. Faster
            // paces fall through to the general comparison with 940.
            if (row.oncePerFrame && pace.frames.front() * 60 > 1.5f) {
                // At most one count a frame: at 30 once a frame.
                EXPECT_EQ(got[0], 1000.0 - double(pace.frames.size()));
                continue;
            }
            // This pace has 41 frames, so the counter ends at 959: the frame of 20 ticks takes off
            // one and the other 19 are dropped. The pace's first frame is an ordinary one, so the
            // test above does not catch it.
            if (row.oncePerFrame && pace.name.find("stall") != std::string::npos) {
                EXPECT_EQ(got[0], 1000.0 - double(pace.frames.size())); // the stall counts once
                continue;
            }
            for (size_t i = 0; i < ref.size(); ++i) {
                // The margin is relative for large values and absolute below 1: a reference of 100
                // allows 0.01, while 0.001 still allows 0.0001 and so leaves room for float noise
                // near zero.
                if (row.rule == Rule::ClosedForm) {
                    EXPECT_NEAR(got[i], ref[i], 1e-4 * std::max(1.0, std::fabs(ref[i]))) << "value " << i;
                } else if (pace.exact && row.name != "ScaleHoldCountersByDelta") {
                    // The same whole ticks (a tick undone and redone may
                    // round the last bit of a float).
                    EXPECT_NEAR(got[i], ref[i], 1e-6 * std::max(1.0, std::fabs(ref[i]))) << "value " << i;
                } else {
                    // Within one tick (a new press counts as one tick however
                    // long its frame: the hold is within one tick at 30 too).
                    EXPECT_GE(got[i], std::min(below[i], above[i]) * (1 - 1e-6)) << "value " << i;
                    // min and max are taken because the direction differs by row: a countdown is
                    // lower after 61 ticks than after 59, while a hold count is higher.
                    EXPECT_LE(got[i], std::max(below[i], above[i]) * (1 + 1e-6)) << "value " << i;
                }
            }
        }
    }
}

// ------------------------------------------------------------- the cases

struct DeltaTime : Harness {
    // These cases do not go through Fresh, so the same three steps are done here. Resetting the
    // accumulators matters as much as zeroing memory, since nearly all cases use kObject as their
    // key.
    void SetUp() override {
        Harness::SetUp();
        ResetDeltaTimeScaling();
        Zero(kScratch, 0x2000);
        delta_time::WriteGameConstants(GuestMemoryBase);
    }
};

TEST_F(DeltaTime, TheFrameCounterAdvancesEveryOtherFrameAt120AndOnceAFrameAt30) {
    SetU16(kObject + 12, 100);
    // Half a tick a frame. The first call counts at once, although only half a tick has passed,
    // and after that a count falls on every second frame, hence 1, 0, 1, 0.
    SetFrame(1.0f / 120);
    std::vector<int> counts;
    for (int i = 0; i < 6; ++i) {
        const uint16_t before = U16(kObject + 12);
        CallEsi(&sub_0x0025E2C0, kObject);
        counts.push_back(before - U16(kObject + 12));
    }
    EXPECT_EQ(counts, (std::vector<int> {1, 0, 1, 0, 1, 0}));
    // Two ticks a frame, yet the counter drops by one: the second tick is not made up, neither in
    // the same frame nor later.
    SetFrame(1.0f / 30);
    for (int i = 0; i < 4; ++i) {
        const uint16_t before = U16(kObject + 12);
        CallEsi(&sub_0x0025E2C0, kObject);
        EXPECT_EQ(before - U16(kObject + 12), 1) << "never twice";
    }
    // A counter at 0 that wraps becomes 0 off 60 Hz (the routine then counts
    // a frame and erases the key), and wraps at 60 Hz as the game does.
    SetU16(kObject + 12, 0);
    CallEsi(&sub_0x0025E2C0, kObject);
    EXPECT_EQ(U16(kObject + 12), 0);
    EXPECT_EQ(U16(kObject + delta_time::kFrameIndexOffset), 1);
    // The accumulator accessors give a negative number when an object has no entry, so a value
    // below 0 stands for an erased key. A kept remainder would be 0 or more.
    EXPECT_LT(ObjectFrameAccumulator(kObject), 0.0f) << "erased at 0";
    SetFrame(1.0f / 60);
    CallEsi(&sub_0x0025E2C0, kObject);
    EXPECT_EQ(U16(kObject + 12), 0xFFFF);
}

TEST_F(DeltaTime, DecayAfterAFiveSecondStallApplies128TicksAndKeeps172) {
    SetWord(kObject + delta_time::kDecayStateOffset, delta_time::kDecayState);
    // A factor this close to 1 keeps the value well above the level where decay stops: about 88
    // after the first 128 ticks and 77 after the next. With a strong factor the key would be
    // erased and there would be no remainder to check.
    SetF(0x0046A608, 0.999f);
    SetF(kObject + 0x48, 100.0f);
    SetFrame(5.0f);
    CallEsi(&sub_0x001E1730, kObject);
    float expected = 100.0f;
    // Multiplied in a loop rather than with a power function, so that the expected value gathers
    // the same kind of float rounding as repeated steps.
    for (int i = 0; i < 128; ++i) expected *= 0.999f;
    EXPECT_FLOAT_EQ(F(kObject + 0x48), expected);
    // 5 s x 60 = 300 ticks are due and 128 is the most one frame applies, which leaves 172.
    EXPECT_NEAR(DecayAccumulator(kObject), 172.0f, 1e-3);
    // Then 128 more in the next frame, however short.
    SetFrame(1.0f / 120);
    CallEsi(&sub_0x001E1730, kObject);
    for (int i = 0; i < 128; ++i) expected *= 0.999f;
    EXPECT_NEAR(F(kObject + 0x48), expected, 1e-3);
    // 172 + 0.5 from the short frame - 128 = 44.5. The backlog is worked off over several frames
    // and not dropped.
    EXPECT_NEAR(DecayAccumulator(kObject), 44.5f, 1e-3);
}

TEST_F(DeltaTime, DecayErasesItsKeyOnceTheValueIsSpent) {
    SetWord(kObject + delta_time::kDecayStateOffset, delta_time::kDecayState);
    // Starts so small that a single frame of two ticks uses it up. The key has to go then, or an
    // object that no longer decays would keep its place in the map.
    SetF(kObject + 0x48, 0.00102f);
    SetFrame(1.0f / 30);
    CallEsi(&sub_0x001E1730, kObject);
    EXPECT_LT(DecayAccumulator(kObject), 0.0f);
    EXPECT_EQ(DeltaTimeAccumulatorSizes().decay, 0u);
}

TEST_F(DeltaTime, ACountdownOfOneAt144HoldsUntilAWholeTickThenReachesZero) {
    SetWord(kObject + 0x2A4, 1);
    SetFrame(1.0f / 144);
    std::vector<int32_t> seen;
    for (int i = 0; i < 4; ++i) {
        CallThis(&CountdownBeforeCall, kObject, {});
        seen.push_back(int32_t(Word(kObject + 0x2A4)));
    }
    // A frame at 144 is about 0.417 tick, so the sums run 0.417, 0.833, 1.25 and the third call is
    // the first with a whole tick. Unlike the frame counter, this one does not count on its first
    // call; a counter of 1 would otherwise run out too early.
    EXPECT_EQ(seen, (std::vector<int32_t> {1, 1, 0, 0}));
    EXPECT_LT(CountdownAccumulator(kObject + 0x2A4), 0.0f) << "erased once the counter is out";
}

TEST_F(DeltaTime, MapsAreEmptiedWholeAtTheir4097thObject) {
    SetWord(kObject + 0x28, kPointer);
    SetWord(kPointer + 0x60, kPointer + 0x10);
    SetWord(kPointer + 0x10, kGuestFrameTimeAddress);
    SetFrame(1.0f / 120);
    // 4096 objects 4 bytes apart whose words +0x28 all lead to the chain.
    constexpr uint32_t kObjects = kScratch + 0x10000;
    // An object's +0x28 is ten words further on, so the last one, number 4095, reads word 4105.
    // The 16 extra words cover that; without them the last objects would follow an unwritten
    // pointer.
    for (uint32_t i = 0; i < 4096 + 16; ++i) SetWord(kObjects + 4 * i, kPointer);
    // The patch is called directly, not through Call: it takes the object in esi and gives its
    // units in ecx, with no guest stack frame involved. The same context therefore serves for all
    // the objects.
    X86Context ctx = ThreadContext(0);
    for (uint32_t i = 0; i < 4096; ++i) {
        ctx.esi = kObjects + 4 * i;
        AccumulateRateByDelta(ctx, GuestMemoryBase);
    }
    EXPECT_EQ(DeltaTimeAccumulatorSizes().rate, 4096u);
    ctx.esi = kObject;
    AccumulateRateByDelta(ctx, GuestMemoryBase);
    // The whole map is dropped and then the new object is entered, so the size is 1 and not 4096.
    // The other objects lose at most their remainder of less than one unit.
    EXPECT_EQ(DeltaTimeAccumulatorSizes().rate, 1u);
    EXPECT_NEAR(RateAccumulator(kObject), 0.5f, 1e-6);
}

TEST_F(DeltaTime, AccumulateRateSharesTheUnitsAmongFlaggedPlayers) {
    SetWord(kObject + 0x28, kPointer);
    SetWord(kPointer + 0x60, kPointer + 0x10);
    SetWord(kPointer + 0x10, kPointer + 0x20);
    SetF(kPointer + 0x20, 0.1f); // 6 units at 60 a second
    // The fourth object starts at the same address as kPointer. This works because only the byte
    // at +0xAC is written to a player, clear of the chain words at +0x10, +0x20 and +0x60.
    const uint32_t players[4] = {kSecond, kSecond + 0x100, kSecond + 0x200, kSecond + 0x300};
    // The player count and slots are host globals that other tests share. They are put back by
    // hand at the end, so a check that leaves the test early, such as an ASSERT, must not come
    // between.
    const uint32_t savedCount = MpPlayerCount;
    uint32_t savedSlots[4];
    std::copy(std::begin(PlayerSlotObjects), std::end(PlayerSlotObjects), savedSlots);
    std::copy(std::begin(players), std::end(players), PlayerSlotObjects);
    MpPlayerCount = 4;
    struct Case {
        bool extended;
        uint32_t mode;              // [esi+0x40]: 1 tests bit 2, else bit 3
        std::vector<uint8_t> flags; // the players' bytes +0xAC
        uint32_t expected;          // ecx
    } cases[] = {
        {false, 1, {4, 4, 4, 4}, 6}, // off: n = 1
        {true, 1, {4, 0, 0, 0}, 6},  // one flagged
        {true, 1, {4, 4, 8, 4}, 2},  // three flagged with bit 2
        {true, 0, {8, 8, 8, 0}, 2},  // three flagged with bit 3
        {true, 0, {4, 4, 4, 4}, 6},  // none with bit 3: n = 1
    };
    for (const Case& c : cases) {
        // Cleared for each case so that a fraction of a unit left by the case before cannot raise
        // the 6 that the next one divides.
        ResetDeltaTimeScaling();
        Config::ExtendedMultiplayer.SetValue(c.extended);
        SetWord(kObject + 0x40, c.mode);
        for (int i = 0; i < 4; ++i) GuestStore<uint8_t>(GuestMemoryBase, players[i] + 0xAC, c.flags[i]);
        X86Context ctx = ThreadContext(0);
        ctx.esi = kObject;
        AccumulateRateByDelta(ctx, GuestMemoryBase);
        EXPECT_EQ(ctx.ecx, c.expected) << "extended " << c.extended << ", mode " << c.mode;
    }
    // Only the first MpPlayerCount slots count.
    ResetDeltaTimeScaling();
    MpPlayerCount = 2;
    Config::ExtendedMultiplayer.SetValue(true);
    SetWord(kObject + 0x40, 1);
    // Player 0 is unflagged and the other three are flagged, but with a count of 2 just player 1
    // is seen, so n = 1 and all 6 units stay. Looking at the four slots would give n = 3 and a
    // result of 2.
    for (int i = 0; i < 4; ++i) GuestStore<uint8_t>(GuestMemoryBase, players[i] + 0xAC, i == 0 ? 0 : 4);
    X86Context ctx = ThreadContext(0);
    ctx.esi = kObject;
    AccumulateRateByDelta(ctx, GuestMemoryBase);
    EXPECT_EQ(ctx.ecx, 6u);
    Config::ExtendedMultiplayer.SetValue(false);
    MpPlayerCount = savedCount;
    std::copy(std::begin(savedSlots), std::end(savedSlots), PlayerSlotObjects);
}

TEST_F(DeltaTime, DampedMotionWithADivisorOfZeroKeepsTheGamesStep) {
    // Summing many damped steps in closed form divides by terms such as 1 - k, so both ends are
    // tried. Writing 1 to the first constant gives k = 1 and 0 gives k = 0. The second is
    // subtracted from 1, so the same values give h = 0 and h = 1.
    for (uint32_t constant : {0x0046806Cu, 0x0046B380u}) {
        for (float value : {1.0f, 0.0f}) {
            SCOPED_TRACE(testing::Message() << std::hex << constant << " = " << value);
            delta_time::WriteGameConstants(GuestMemoryBase);
            SetF(constant, value);
            SetVec(kObject + 0x48, 0.0f, 100.0f, 0.0f);
            SetVec(kObject + 0x54, 2.0f, 3.0f, 1.0f);
            SetFrame(1.0f / 30);
            CallEsi(&sub_0x001B12D0, kObject);
            for (uint32_t i = 0; i < 24; i += 4) EXPECT_TRUE(std::isfinite(F(kObject + 0x48 + i)));
            // The game's own single step.
            const float k = F(0x0046806C), h = 1.0f - F(0x0046B380);
            // The frame is two ticks long, but the velocity shows a single step: with k = 1 it
            // stays 2, with k = 0 it becomes 0. The patch gives up scaling for such a frame and
            // lets the routine's result stand.
            EXPECT_FLOAT_EQ(F(kObject + 0x54), 2.0f * k);
            EXPECT_FLOAT_EQ(F(kObject + 0x58), h * 3.0f - F(0x00468030));
        }
    }
}

TEST_F(DeltaTime, DecayWithAFactorOfZeroAndNoTickKeepsTheGamesStep) {
    SetWord(kObject + delta_time::kDecayStateOffset, delta_time::kDecayState);
    SetF(0x0046A608, 0.0f);
    SetF(kObject + 0x48, 5.0f);
    SetFrame(1.0f / 240); // no whole tick: the undo would divide by 0
    CallEsi(&sub_0x001E1730, kObject);
    // 5 x 0 = 0: the routine's own step is left in place, although a quarter of a tick would
    // normally change nothing.
    EXPECT_EQ(F(kObject + 0x48), 0.0f);
}

// A new press is an edge at once; a hold counts ticks; the count stops at
// 0x7000.
TEST_F(DeltaTime, HoldCountersCountTicksCapAndReportANewPressAtOnce) {
    SetFrame(1.0f / 30);
    SetU16(kObject, 1);
    SetWord(kObject + 0x58, 1);
    CallThis(&ScaleHoldCountersByDelta, kObject, {0, 1});
    EXPECT_EQ(HoldCounter(0, 0).ticks, 1);
    EXPECT_EQ(HoldCounter(0, 0).edge, 1);
    EXPECT_EQ(U16(kObject), 1) << "the raw counter is given back";
    SetU16(kObject, 2);
    CallThis(&ScaleHoldCountersByDelta, kObject, {0, 1});
    // The second frame of the hold adds its full two ticks to the one tick of the press: 1 + 2 =
    // 3.
    EXPECT_EQ(HoldCounter(0, 0).ticks, 3);
    // A raw counter that jumped (frames not seen) counts its frames too.
    SetU16(kObject, 5);
    CallThis(&ScaleHoldCountersByDelta, kObject, {0, 1});
    // The raw counter went from 2 to 5, three frames of two ticks each: 3 + 6 = 9. The patch works
    // from the difference of the raw counter, not from the number of its own calls.
    EXPECT_EQ(HoldCounter(0, 0).ticks, 9);
    // Long holds stop at 0x7000.
    SetFrame(4.0f);
    // At 240 ticks a frame, about 120 of these 194 frames are enough to reach 0x7000, so the later
    // ones show that the count stays there and does not wrap.
    for (uint16_t raw = 6; raw < 200; ++raw) {
        SetU16(kObject, raw);
        CallThis(&ScaleHoldCountersByDelta, kObject, {0, 1});
    }
    EXPECT_EQ(HoldCounter(0, 0).ticks, 0x7000);
    // Released: cleared; pressed again: an edge and one tick.
    SetU16(kObject, 0);
    CallThis(&ScaleHoldCountersByDelta, kObject, {0, 1});
    EXPECT_EQ(HoldCounter(0, 0).ticks, 0);
    SetU16(kObject, 1);
    CallThis(&ScaleHoldCountersByDelta, kObject, {0, 1});
    EXPECT_EQ(HoldCounter(0, 0).ticks, 1);
    EXPECT_EQ(HoldCounter(0, 0).edge, 1);
}

TEST_F(DeltaTime, TheHoldRoutineSeesTicksAndFiresAfterHalfASecondAtAnyRate) {
    for (int rate : {30, 60, 120, 144, 240}) {
        ResetDeltaTimeScaling();
        Zero(kObject, 0x200);
        SetFrame(1.0f / float(rate));
        int firedAt = -1;
        // The loop stops at the first frame whose low result byte is set and gives up after one
        // second. If the routine does not fire, firedAt stays -1, which makes the time below
        // negative or near 0 and fails the check.
        for (int frame = 1; frame <= rate && firedAt < 0; ++frame) {
            SetU16(kObject, uint16_t(frame));
            SetWord(kObject + 0x58, 1);
            const X86Context after = CallThis(&ScaleHoldCountersByDelta, kObject, {0, 1});
            if ((after.eax & 0xFF) != 0) firedAt = frame;
        }
        // The first frame is the first tick.
        const double seconds = double(firedAt - 1) / rate + 1.0 / 60;
        // At 60 the hold is to fire on frame 30: 29/60 + 1/60 = 0.5. At 30 the ticks run 1, 3, 5
        // and so pass 30 without landing on it, which is why one tick of margin is allowed.
        EXPECT_NEAR(seconds, 0.5, 1.0 / 60 + 1e-9) << rate << " fps";
    }
}

// The result of the hold routine stands only while the buttons are held or
// one of them had a tick this frame; selectors 6 and 7 name a pad, above 3
// every pad is tried.
TEST_F(DeltaTime, TheHoldResultFollowsTheAlRules) {
    // The tick counts are the same for all pads, so the outcome depends on the selector, the mask
    // and what is held. In "released, no tick" one of two wanted buttons is down and the result
    // falls; in the two group cases the group's button alone is enough to keep it.
    struct Case {
        const char* what;
        uint32_t selector, buttons;
        uint32_t held[4];
        uint32_t selector6, selector7;
        bool edgeThisFrame; // the counter ticked this frame
        bool stands;
    } cases[] = {
        {"held", 0, 1, {1, 0, 0, 0}, 0, 0, false, true},
        {"released, no tick", 0, 1 | 2, {1, 0, 0, 0}, 0, 0, false, false},
        {"group 0x3C0 held", 0, 1 | 0x40, {0x40, 0, 0, 0}, 0, 0, false, true},
        {"group 0x3C0000 held", 0, 1 | 0x40000, {0x40000, 0, 0, 0}, 0, 0, false, true},
        {"a tick edge", 0, 1 | 2, {0, 0, 0, 0}, 0, 0, true, true},
        {"selector 6 names pad 2", 6, 4, {0, 0, 4, 0}, 2, 0, false, true},
        {"selector 7 names pad 1, not held", 7, 4, {0, 0, 4, 0}, 0, 1, false, false},
        {"selector 5 tries every pad", 5, 4, {0, 0, 0, 4}, 0, 0, false, true},
        {"selector 7 names pad 9: every pad, none held", 7, 4, {0, 0, 0, 0}, 0, 9, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetDeltaTimeScaling();
        Zero(kObject, 0x200);
        // The held words of the pads are 40 bytes apart, while the raw counters filled below are
        // 16 bytes apart, eight of 2 bytes to a pad.
        for (uint32_t pad = 0; pad < 4; ++pad) SetWord(kObject + 0x58 + 40 * pad, c.held[pad]);
        SetWord(kObject + 0x194, c.selector6);
        SetWord(kObject + 0x198, c.selector7);
        SetFrame(1.0f / 120);
        // Fills the counters of all four pads alike, so the hold has lasted long enough whichever
        // pad a selector leads to.
        auto setAll = [](uint16_t raw) {
            for (uint32_t pad = 0; pad < 4; ++pad)
                for (uint32_t i = 0; i < 8; ++i) SetU16(kObject + 16 * pad + 2 * i, raw);
        };
        X86Context after;
        if (c.edgeThisFrame) {
            // Raw 58 at s = 0.5 from the press: 1 + 28 ticks, the routine
            // stays quiet; the next frame brings tick 30, an edge.
            setAll(58);
            CallThis(&ScaleHoldCountersByDelta, kObject, {c.selector, c.buttons});
            setAll(59);
            after = CallThis(&ScaleHoldCountersByDelta, kObject, {c.selector, c.buttons});
            // The first call counted 1 for the press and 57 x 0.5 = 28.5 after it, that is 29
            // ticks with half a tick kept. The second frame completes that half: tick 30, and the
            // edge that keeps the result although nothing is held.
            ASSERT_EQ(HoldCounter(0, 0).ticks, 30);
            ASSERT_EQ(HoldCounter(0, 0).edge, 1);
        } else {
            // Raw 70 in one go: 35 ticks, the last frame without a whole one.
            setAll(70);
            after = CallThis(&ScaleHoldCountersByDelta, kObject, {c.selector, c.buttons});
            // 1 + 69 x 0.5 = 35.5, so 35 ticks with half a tick over. The count is past the half
            // second, but with no edge this frame the held words alone decide.
            ASSERT_EQ(HoldCounter(0, 0).ticks, 35);
            ASSERT_EQ(HoldCounter(0, 0).edge, 0);
        }
        EXPECT_EQ((after.eax & 0xFF) != 0, c.stands);
    }
}

TEST_F(DeltaTime, KeysOneTickApartStepAndOthersInterpolate) {
    const uint32_t out = kKeys, a = kKeys + 0x40, b = kKeys + 0x80;
    // Writes a key's time at +4 and six values from +8 on, rising by 1. The second value, first +
    // 1, shows that the routine handles more than the first component.
    auto key = [](uint32_t at, float time, float first) {
        SetF(at + 4, time);
        for (uint32_t i = 0; i < 6; ++i) SetF(at + 8 + 4 * i, first + float(i));
    };
    // In the angle case 3 and -3 are 6 apart, but only 0.283 the short way round, so the middle is
    // about 3.142 and not 0. The second values, 4 and -2, give the plain middle of 1: they are not
    // wrapped. In the cases with one time for both keys, interpolating would divide by zero.
    struct Case {
        GuestFunction* fn;
        float aTime, bTime, aFirst, bFirst, t;
        float expectedFirst, expectedSecond;
    } cases[] = {
        {&SubstepAt60Hz, 1.0f, 1.0f + 1.0f / 60, 0.0f, 10.0f, 1.0f + 0.5f / 60, 0.0f, 1.0f},   // step: A
        {&SubstepAt60Hz, 1.0f, 1.0f + 1.0f / 60, 0.0f, 10.0f, 1.0f + 1.0f / 60, 10.0f, 11.0f}, // step: B
        {&SubstepAt60Hz, 1.0f, 1.1f, 0.0f, 10.0f, 1.05f, 5.0f, 6.0f},                          // interpolated
        {&SubstepAt60Hz, 2.0f, 2.0f, 0.0f, 10.0f, 2.0f, 10.0f, 11.0f},                         // one time: B
        {&SubstepAt60Hz, 2.0f, 2.0f, 0.0f, 10.0f, 1.9f, 0.0f, 1.0f},                           // one time: A
        {&SubstepAt60HzAngle, 1.0f, 1.1f, 3.0f, -3.0f, 1.05f, 3.0f + 0.5f * (6.2831855f - 6.0f), 1.0f},
    };
    for (const Case& c : cases) {
        key(a, c.aTime, c.aFirst);
        key(b, c.bTime, c.bFirst);
        X86Context ctx = ThreadContext(0);
        const uint32_t slot = Call(c.fn, ctx, {out, a, b, Bits(c.t)});
        EXPECT_EQ(ctx.esp, slot + 4) << "cdecl";
        EXPECT_NEAR(F(out + 8), c.expectedFirst, 1e-4);
        EXPECT_NEAR(F(out + 12), c.expectedSecond, 1e-4);
        EXPECT_TRUE(std::isfinite(F(out + 8)));
    }
}

TEST_F(DeltaTime, StepPhysicsCallsTheVirtualSlotAndPopsItsResult) {
    SetWord(kObject + 4, kSecond);
    SetWord(kSecond, kSecond + 0x100);
    SetWord(kSecond + 0x100 + 44, kVirtualRoutine);
    const uint32_t sub = kSecond + 0x40;
    SetWord(kObject + 0x30, sub);
    SetWord(sub + 0x60, kSecond + 0x80);
    SetF(kSecond + 0x80, 0.5f);
    SetF(kObject + 0x88, 1.0f);
    gVirtualResult = 0.1; // the limit x r = 0.05 is the step
    SetFrame(1.0f / 30);
    X86Context ctx = ThreadContext(0);
    const uint16_t top = ctx.x87Top;
    // The last argument gives eax its starting value. The routine answers in the low byte alone,
    // so the upper three bytes must come back as they went in.
    const uint32_t slot = Call(&StepPhysicsByDelta, ctx, {}, kObject, 0xABCDEF00);
    EXPECT_EQ(ctx.esp, slot + 4);
    EXPECT_EQ(ctx.x87Top, top) << "the result was popped";
    EXPECT_NEAR(F(sub + 0x14), 0.05f, 1e-6);
    EXPECT_EQ(ctx.eax, 0xABCDEF00u) << "the low byte: not within a step";
    // Near the target (within s x f) the angle is the target and the byte 1.
    SetF(sub + 0x14, 0.99f);
    ctx = ThreadContext(0);
    Call(&StepPhysicsByDelta, ctx, {}, kObject, 0xABCDEF00);
    EXPECT_EQ(F(sub + 0x14), 1.0f);
    EXPECT_EQ(ctx.eax, 0xABCDEF01u);
    // The variant (direction vector, limit [[this+4]+0x20] x [this+8]) pops 8.
    SetWord(kPointer, kPointer + 0x40);
    // The variant finds the same angle by another path: [kPointer] leads to kPointer + 0x40, whose
    // +0x30 holds `sub`. Its limit is 0.5 x 0.1 = 0.05, equal to the first routine's, so the
    // expected step is the same.
    SetWord(kPointer + 0x40 + 0x30, sub);
    SetWord(kPointer + 4, kSecond);
    SetF(kSecond + 0x20, 0.5f);
    SetF(kPointer + 8, 0.1f);
    SetF(sub + 0x14, 0.0f);
    SetVec(kVector, -std::sin(1.0f), 0.0f, -std::cos(1.0f));
    ctx = ThreadContext(0);
    const uint32_t slot2 = Call(&StepPhysicsByDeltaVariant, ctx, {kVector}, kPointer);
    // 4 bytes for the return address and 4 for the vector argument, which this routine removes
    // itself.
    EXPECT_EQ(ctx.esp, slot2 + 8);
    EXPECT_NEAR(F(sub + 0x14), 0.05f, 1e-6);
}

TEST_F(DeltaTime, SmallerPatchesFollowTheirRules) {
    // ClampCounterStepByDelta: a raised step scaled to ticks, at most 64.
    SetWord(kObject + 0x11C, 2);
    SetWord(kObject + 0x120, 5);
    SetFrame(1.0f / 120);
    CallThis(&ClampCounterStepByDelta, kObject, {});
    // At 120 a tick takes two frames, so the step of 5 becomes 5 / 0.5 = 10. Below, 40 / 0.5 = 80
    // is cut to 64.
    EXPECT_EQ(Word(kObject + 0x11C), 10u);
    SetWord(kObject + 0x120, 40);
    CallThis(&ClampCounterStepByDelta, kObject, {});
    EXPECT_EQ(Word(kObject + 0x11C), 64u);

    // ExtendShortStep: a point a 60 Hz step would reach arrives at 240.
    SetWord(kObject + 0x28, kSecond);
    SetF(kSecond + 0x54, 60.0f); // units a second: one a tick
    SetVec(kObject + 0x38, 0.0f, 0.0f, 0.0f);
    SetVec(kObject + 0x44, 0.6f, 0.0f, 0.0f);
    SetFrame(1.0f / 240);
    // A frame at 240 covers 0.25 unit and a 60 Hz tick covers 1. The point is 0.6 away, out of
    // reach for this frame but within a tick, so the routine puts the object exactly there and
    // sets the word at +0x50.
    CallThis(&ExtendShortStep, kObject, {0, 0, Bits(1.0f / 240)});
    EXPECT_EQ(Word(kObject + 0x50), 1u);
    EXPECT_EQ(F(kObject + 0x38), 0.6f);

    // SnapFrameBetweenKeys: adjacent keys step.
    SetWord(kKeys, 3);
    SetF(kKeys + 4, 10.0f);
    SetWord(kKeys + 8, 4);
    SetF(kKeys + 12, 20.0f);
    // The nearer key wins and the exact middle goes to the later one: 3.4 gives the value of frame
    // 3, 3.5 that of frame 4.
    for (auto [f, expected] : {std::pair {3.4f, 10.0f}, std::pair {3.5f, 20.0f}}) {
        X86Context ctx = ThreadContext(0);
        Call(&SnapFrameBetweenKeys, ctx, {kKeys + 0x20, kKeys, kKeys + 8, Bits(f)});
        EXPECT_EQ(F(kKeys + 0x20), expected) << f;
    }

    // CompoundBlendByDelta: at or above the frame's ticks the blend is whole.
    SetWord(kPointer, kSecond);
    SetWord(kSecond + 0x60, kGuestFrameTimeAddress);
    SetF(kSecond + 0x64, 0.0f);
    SetF(kSecond + 0x68, 8.0f);
    SetFrame(1.0f / 240);
    X86Context ctx = ThreadContext(0);
    // A frame at 240 is 0.25 tick. The amount 0.5 is above that, so the value takes the full 8 at
    // once instead of a fraction of it.
    Call(&CompoundBlendByDelta, ctx, {kPointer, 0, Bits(0.5f)});
    EXPECT_EQ(F(kSecond + 0x64), 8.0f);
}

TEST_F(DeltaTime, RestartedTimersStayAtWholeTicks) {
    // A timer of 0.1 s (6 ticks) run down by the frame time at 144: a restart
    // lands on whole ticks minus the part of the frame already spent.
    const float f = 1.0f / 144;
    SetFrame(f);
    for (auto [fn, offset] : {std::pair {&RoundRenewedTimerA0CD0, 0x10u}, std::pair {&RoundRenewedTimerA1740, 0x10u}}) {
        SetF(kObject + offset, 0.004f);
        SetF(kObject + 0x20, 0.1f);
        CallThis(fn, kObject, {Bits(f)});
        // 0.004 - 0.00694 + 0.1 = 0.09706, about 5.82 ticks, which rounds up to 6, or 0.1 s.
        // Taking off the 0.00294 s by which the frame overran the old timer, and a further
        // 0.000001, gives about 0.09705.
        const float v = 0.004f - f + 0.1f;
        const float c = f / f / 60.0f;
        const float q = std::ceil(v / c) * c;
        EXPECT_NEAR(F(kObject + offset), q - (f - 0.004f) - 0.000001f, 1e-6);
    }
    // 0xA1C10: counted from 2, minus two steps.
    SetF(kObject + 0x14, 0.004f);
    CallThis(&RoundRenewedTimerA1C10, kObject, {Bits(f)});
    EXPECT_NEAR(F(kObject + 0x14), 6.0f / 60 - 2 * f - 0.000001f, 1e-6);
    // 0x268C40: both timers.
    SetF(kObject + 0x58, 0.004f);
    SetF(kObject + 0x60, 0.1f);
    SetF(kObject + 0x54, 0.003f);
    SetF(kObject + 0x5C, 0.1f);
    // Each timer is paired with its own length and rounded by its own overrun: 0.004 was left in
    // one and 0.003 in the other, so their results differ by 0.001.
    CallThis(&RoundRenewedTimer268C40, kObject, {Bits(f)});
    EXPECT_NEAR(F(kObject + 0x58), 6.0f / 60 - (f - 0.004f) - 0.000001f, 1e-6);
    EXPECT_NEAR(F(kObject + 0x54), 6.0f / 60 - (f - 0.003f) - 0.000001f, 1e-6);
    // At 60 Hz nothing is rounded.
    SetFrame(1.0f / 60);
    SetF(kObject + 0x10, 0.004f);
    CallThis(&RoundRenewedTimerA0CD0, kObject, {Bits(1.0f / 60)});
    // Exact equality, in the order subtract then add: a different order could round differently,
    // and at 60 Hz the value must be the one the plain steps give.
    EXPECT_EQ(F(kObject + 0x10), 0.004f - 1.0f / 60 + 0.1f);
}

TEST_F(DeltaTime, PartVelocitiesUseTheCapturedVectorsAndTheScaledRate) {
    const uint32_t part0 = kObject + 0xB8, part1 = kObject + 0xEC;
    SetVec(part0, 1.0f, 2.0f, 3.0f);
    SetVec(part0 + 0x11C, 0.5f, 2.0f, 3.0f); // previous = other point 0
    SetVec(kVector, 0.0f, 1.0f, 0.0f);
    CallThis(&CapturePositionDelta242470, kObject, {0, part0, kVector});
    PartVectors v = PartPairVectors(0);
    EXPECT_FLOAT_EQ(v.stepDelta[0], 0.5f);
    EXPECT_FLOAT_EQ(v.capturedDirection[1], 1.0f);
    EXPECT_FLOAT_EQ(F(part0 + 4), 3.0f) << "the routine moved the part";
    EXPECT_EQ(F(part0 + 0x10), 0.0f) << "and left its velocity";
    // The other capture routine fills the second pair. Unlike the first one it writes the part's
    // velocity, so the two must not be taken as interchangeable.
    CallThis(&CapturePositionDelta242240, kObject, {0, part1, kVector});
    EXPECT_EQ(PartPairVectors(1).stepDelta[0], 0.0f);
    EXPECT_FLOAT_EQ(F(part1 + 0x10), 1.0f) << "0x242240 set the velocity";

    // InterpolatePositionByDelta at 30: the acceleration x 4 and the speed x 2
    // while the routine runs, restored after; the velocity kept.
    SetFrame(1.0f / 30);
    SetVec(part1, 0.0f, 0.0f, 0.0f);
    SetVec(part1 + 0xC, 1.0f, 0.0f, 0.0f);
    CallThis(&InterpolatePositionByDelta, kObject, {Bits(1.0f / 30), part1, kVector});
    // At two ticks a frame the speed factor 1 becomes 2, so x moves by 1 x 2. For y the
    // acceleration gives -0.5 x 4 = -2, and moving by that at speed 2 gives -4.
    EXPECT_FLOAT_EQ(F(part1), 2.0f);      // speed 1 x 2
    EXPECT_FLOAT_EQ(F(part1 + 4), -4.0f); // velocity y -0.5 x 4, moved by speed 2
    EXPECT_FLOAT_EQ(F(part1 + 0x10), 0.0f) << "the velocity written back";
    // Both scaled constants are globals that other code reads, so they have to hold their own
    // values again once the call is over.
    EXPECT_EQ(F(0x0042A18C), 0.5f);
    EXPECT_EQ(F(0x0051CCD4), 1.0f);
    EXPECT_FLOAT_EQ(PartPairVectors(1).offset[1], 0.0f - 1.0f);

    // ScaleAngularRateByDelta inside 0x246120: the rate divided by s and the
    // blend weight compounded.
    SetF(kObject + 0x18, 1.0f); // target angle; current 0
    SetF(kObject + 0x1C0, 1.0f);
    SetF(kObject + 0x1C4, 3.0f);
    SetFrame(1.0f / 30);
    CallThis(&SmoothPartVelocities, kObject, {Bits(1.0f / 30)});
    EXPECT_FLOAT_EQ(F(kObject + 0x138), 1.0f / 2 * 0.2f);
    // The weight of 1/4 is for one tick. A frame of two ticks applies it twice, hence the square
    // and not a plain multiple.
    EXPECT_NEAR(F(kObject + 0x1C8), 0.0625f, 1e-6); // (1/4)^2
    // Both velocities were smoothed off 60 Hz: finite, and at 60 Hz untouched.
    for (uint32_t i = 0; i < 12; i += 4) EXPECT_TRUE(std::isfinite(F(part0 + 0xC + i)));
}

TEST_F(DeltaTime, SmoothFollowTakesTheParentsVelocityAndLimitsTheHeightGap) {
    SetVec(kObject + 4, 0.0f, 0.0f, 0.0f);
    SetF(kObject + 0x154, F(0x00471B4C));
    SetVec(kObject + 0x148, 0.0f, 10.0f, 0.0f); // 8.5 above the target: limited to 2
    SetWord(kObject + 0x7C, kSecond);
    SetWord(kSecond + 0x28, kPointer);
    // The parent moves 60 units a second along x, 2 units in this frame. The follower is carried
    // along by that amount before it is eased back.
    SetVec(kPointer + 0x98, 60.0f, 0.0f, 0.0f);
    SetFrame(1.0f / 30);
    X86Context ctx = ThreadContext(0);
    const uint32_t slot = Call(&SmoothFollowByDelta, ctx, {Bits(1.0f / 30)}, kObject);
    EXPECT_EQ(ctx.esp, slot + 8);
    // The pull is 0.1 x 1/60 x 6 = 0.01 a tick. Two ticks leave 0.99 x 0.99 = 0.9801 of the gap,
    // so x ends at about 1.96.
    const float alpha = 1.0f - std::pow(1.0f - 0.1f * (1.0f / 60) * 6.0f, 2.0f);
    EXPECT_NEAR(F(kObject + 0x148), 2.0f * (1.0f - alpha), 1e-5); // moved by the parent, eased back
    // Easing alone would still leave y near 9.8, so the limit decides: the target height of 1.5
    // plus the largest gap of 2.
    EXPECT_NEAR(F(kObject + 0x14C), 1.5f + 2.0f, 1e-5);
}

} // namespace
