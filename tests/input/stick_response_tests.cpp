// The stick settings' arithmetic: negation, when shaping applies, the dead
// zone and sensitivity, and the settings the formula itself cannot serve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

#include "input/stick_response.h"

namespace {

using input::ShapeStick;
using input::StickValue;

// NaN makes every ordered comparison false, so a NaN setting slips past a plain range test; the
// cases below fix the result it must give.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A 16-bit axis reaches -32768 on one side but only 32767 on the other, so the lowest value is
// held at 32767 instead of wrapping back to itself. Negating it twice therefore gives -32767.
TEST(StickResponse, NegationNeverWraps) {
    EXPECT_EQ(input::NegateAxis(-32768), 32767);
    EXPECT_EQ(input::NegateAxis(32767), -32767);
    EXPECT_EQ(input::NegateAxis(0), 0);
    EXPECT_EQ(input::NegateAxis(-5), 5);
}

// A dead zone of zero or less counts as none, and -0.0f equals 0.0f. NaN has to count as needing
// shaping: a check written as deadZone > 0 would be false for it and fail the seventh case.
TEST(StickResponse, ShapingAppliesUnlessSensitivityOneWithoutDeadZone) {
    struct Case {
        float deadZone, sensitivity;
        bool applies;
    } cases[] = {
        {0.0f, 1.0f, false}, {-0.0f, 1.0f, false}, {-0.5f, 1.0f, false}, {0.1f, 1.0f, true},
        {0.0f, 2.0f, true},  {0.0f, 0.999f, true}, {kNaN, 1.0f, true},   {0.0f, kNaN, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(input::StickShapingApplies(c.deadZone, c.sensitivity), c.applies)
            << c.deadZone << " " << c.sensitivity;
}

// What lies past the dead zone is stretched over the full range: 24575 is 0.75 of 32767, (0.75 -
// 0.5) / (1 - 0.5) is 0.5, and half of 32767 is 16383. Both components are scaled together, so the
// direction stays: {32767, 16384} comes back unchanged, while a dead zone of 0.1 taken from each
// axis alone would bring y down to about 14564.
TEST(StickResponse, DeadZoneAndSensitivity) {
    struct Case {
        const char* what;
        StickValue in;
        float deadZone, sensitivity;
        StickValue out;
    } cases[] = {
        {"centred", {0, 0}, 0.2f, 2.0f, {0, 0}},
        {"inside the dead zone", {3277, 0}, 0.2f, 1.0f, {0, 0}},
        {"just inside the dead zone", {0, 16383}, 0.5f, 1.0f, {0, 0}},
        {"full deflection past a dead zone", {32767, 0}, 0.5f, 1.0f, {32767, 0}},
        {"halfway from a dead zone of 0.5", {0, -24575}, 0.5f, 1.0f, {0, -16383}},
        {"sensitivity 2 is cut at full deflection", {32767, 0}, 0.0f, 2.0f, {32767, 0}},
        {"sensitivity 2 doubles a small stick", {4000, -3000}, 0.0f, 2.0f, {8000, -6000}},
        {"sensitivity 0.5 halves", {-32767, 0}, 0.0f, 0.5f, {-16383, 0}},
        {"a diagonal is cut by its larger component", {32767, 16384}, 0.1f, 1.0f, {32767, 16384}},
        {"a full diagonal stays full", {32767, -32767}, 0.1f, 1.0f, {32767, -32767}},
        // What the formula alone would turn into a division by zero or less,
        // a NaN, or a value past 16 bits.
        {"dead zone 1 on a diagonal", {32767, 32767}, 1.0f, 1.0f, {0, 0}},
        {"dead zone above 1 on a diagonal", {32767, 32767}, 1.2f, 2.0f, {0, 0}},
        {"NaN dead zone", {32767, 0}, kNaN, 1.0f, {0, 0}},
        {"NaN sensitivity", {20000, 20000}, 0.0f, kNaN, {0, 0}},
        {"negative infinite dead zone", {20000, 0}, -kInf, 2.0f, {0, 0}},
        {"negative sensitivity points the other way, within 16 bits", {32767, 0}, 0.0f, -3.0f, {-32767, 0}},
        {"infinite sensitivity is full deflection", {100, -50}, 0.0f, kInf, {32767, -16383}},
        {"negative infinite sensitivity", {0, 100}, 0.0f, -kInf, {0, -32767}},
        {"the largest float sensitivity", {100, 0}, 0.0f, std::numeric_limits<float>::max(), {32767, 0}},
    };
    for (const Case& c : cases) {
        const StickValue out = ShapeStick(c.in, c.deadZone, c.sensitivity);
        // One unit of slack covers rounding, as half of 32767 is 16383.5.
        EXPECT_NEAR(out.x, c.out.x, 1) << c.what;
        EXPECT_NEAR(out.y, c.out.y, 1) << c.what;
        // Zero stays exactly zero: nothing drifts out of a neutral axis.
        if (c.out.x == 0) {
            // The slack above would let 1 or -1 pass for zero, hence the exact check.
            EXPECT_EQ(out.x, 0) << c.what;
        }
        if (c.out.y == 0) {
            EXPECT_EQ(out.y, 0) << c.what;
        }
    }
}

// Over many sticks and settings, including the extremes, the result is
// always inside 16 bits and never turns a component against the sensitivity's
// sign, which a wrap would.
TEST(StickResponse, NoSettingWrapsAStick) {
    // 15 values, each used as dead zone and as sensitivity, with 200 sticks a pair: 45000 sticks
    // in all.
    const float settings[] = {-kInf, -1e30f, -3.0f, -1.0f, -0.25f, 0.0f, 0.2f, 0.5f,
                              0.99f, 1.0f,   1.5f,  3.0f,  1e30f,  kInf, kNaN};
    // The fixed seed repeats the same sticks on each run, so a failure can be reproduced.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> axis(-32768, 32767);
    for (float deadZone : settings) {
        for (float sensitivity : settings) {
            for (int i = 0; i < 200; ++i) {
                const StickValue in {static_cast<int16_t>(axis(random)), static_cast<int16_t>(axis(random))};
                const StickValue out = ShapeStick(in, deadZone, sensitivity);
                const auto check = [&](int16_t a, int16_t b) {
                    // The type already caps b at 32767, so only the lower bound needs a check.
                    EXPECT_GE(b, -32767) << deadZone << " " << sensitivity << " " << in.x << "," << in.y;
                    if (b != 0) {
                        // With a = 100, sensitivity -3 and b = -300, both inner tests are false,
                        // so they agree, and a > 0 is true as well. A zero result has no sign and
                        // is left out.
                        EXPECT_EQ(a > 0, (b > 0) == (sensitivity > 0)) << deadZone << " " << sensitivity;
                    }
                };
                check(in.x, out.x);
                check(in.y, out.y);
            }
        }
    }
}

} // namespace
