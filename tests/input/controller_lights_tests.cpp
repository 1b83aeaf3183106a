// The lights' colours: the table and the brightness scaling.
#include <gtest/gtest.h>

#include <limits>

#include "input/controller_lights.h"

namespace {

using input::ControllerLightFactor;
using input::LightColour;
using input::ScaleLightColour;

// With sync on, ports 1 and 4 get the same colour for state 1, and states 0, 3 and -1 share one
// grey.
TEST(ControllerLights, ColourTable) {
    struct Case {
        bool sync;
        int32_t state;
        uint32_t port;
        LightColour colour;
    } cases[] = {
        {false, 0, 1, {0, 0, 255}},   {false, 1, 2, {255, 0, 0}}, {false, 2, 3, {0, 255, 0}},
        {false, 0, 4, {128, 0, 128}}, {true, 1, 1, {0, 94, 255}}, {true, 1, 4, {0, 94, 255}},
        {true, 2, 3, {237, 0, 0}},    {true, 0, 2, {24, 24, 24}}, {true, 3, 1, {24, 24, 24}},
        {true, -1, 4, {24, 24, 24}},
    };
    // The streamed values name the failing row, since one loop runs them all.
    for (const Case& c : cases)
        EXPECT_EQ(ControllerLightFactor(c.sync, c.state, c.port), c.colour)
            << c.sync << " " << c.state << " " << c.port;
}

TEST(ControllerLights, BrightnessScalesRoundsAndClamps) {
    // The brightness is limited to 0..1 before it multiplies: at 2.0 the green channel would be
    // 188, which still fits a byte, yet 94 is expected. Infinity needs the same order, because
    // infinity times the zero red channel is NaN.
    struct Case {
        float brightness;
        LightColour colour;
    } cases[] = {
        {0.5f, {0, 47, 128}}, // 127.5 rounds away from zero
        {0.25f, {0, 24, 64}}, // 23.5 and 63.75
        {1.0f, {0, 94, 255}},
        {2.0f, {0, 94, 255}},
        {0.0f, {0, 0, 0}},
        {-1.0f, {0, 0, 0}},
        {std::numeric_limits<float>::infinity(), {0, 94, 255}},
        {std::numeric_limits<float>::quiet_NaN(), {0, 0, 0}}, // off, not an unspecified rounding
    };
    for (const Case& c : cases) EXPECT_EQ(ScaleLightColour({0, 94, 255}, c.brightness), c.colour) << c.brightness;
}

} // namespace
