// The texel fix of scaled UI quads: the pixel offset becomes a shift of the
// texture coordinates, corrected for the UI squeeze; through the hook, the
// game routine gets the changed arguments.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "game_records.h"
#include "gpu/aspect_ratio.h"
#include "guest/stand_in.h"
#include "patches/movie_aspect.h"

using namespace patch_test;

namespace {

class UiTexelFix : public testing::Test {
protected:
    static void SetUpTestSuite() { SetUpGuestHeaps(); }
    void SetUp() override {
        ResetStandIns();
        savedH_ = AspectParams::horizontalFactor;
        savedV_ = AspectParams::verticalFactor;
    }
    void TearDown() override {
        AspectParams::horizontalFactor = savedH_;
        AspectParams::verticalFactor = savedV_;
        ResetStandIns();
    }
    float savedH_ = 1, savedV_ = 1;
};

TEST_F(UiTexelFix, TheOffsetBecomesATexCoordShift) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float hf, vf;
        float in[8];  // offset x, offset y, width, height, uA, vA, uB, vB
        float out[8]; // NaN: expect NaN
    };
    const Case cases[] = {
        {"4:3", 1, 1, {2, 0, 64, 0, 0, 0, 1, 1}, {0, 0, 64, 0, -0.03125f, 0, 0.96875f, 1}},
        {"16:9 squeeze", 0.75f, 1, {2, 0, 64, 0, 0, 0, 1, 1}, {0, 0, 64, 0, -1.375f / 64, 0, 1 - 1.375f / 64, 1}},
        {"vertical, squeezed",
         1,
         0.75f,
         {0, 2, 0, 32, 0, 0.5f, 1, 1},
         {0, 0, 0, 32, 0, 0.5f - 0.5f * 1.375f / 32, 1, 1 - 0.5f * 1.375f / 32}},
        {"width 0 keeps x", 0.75f, 1, {2, 3, 0, 0, 0.25f, 0, 0.75f, 1}, {2, 3, 0, 0, 0.25f, 0, 0.75f, 1}},
        {"offset 0 unsqueezed", 0.75f, 1, {0, 0, 64, 0, 0, 0, 1, 1}, {0, 0, 64, 0, 0, 0, 1, 1}},
        {"NaN width is not 0", 1, 1, {2, 0, kNaN, 0, 0, 0, 1, 1}, {0, 0, kNaN, 0, kNaN, 0, kNaN, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AspectParams::horizontalFactor = c.hf;
        AspectParams::verticalFactor = c.vf;
        float args[8];
        std::copy(std::begin(c.in), std::end(c.in), args);
        FixUiTexCoordArguments(args);
        for (int i = 0; i < 8; ++i) {
            if (std::isnan(c.out[i])) EXPECT_TRUE(std::isnan(args[i])) << i;
            else EXPECT_FLOAT_EQ(args[i], c.out[i]) << i;
        }
    }
}

TEST_F(UiTexelFix, TheGameRoutineDrawsWithTheShiftedCoordinates) {
    AspectParams::horizontalFactor = 1;
    AspectParams::verticalFactor = 1;
    const float in[8] = {2, 0, 64, 0, 0, 0, 1, 1};
    float seen[8] = {};
    ScriptStandIn(0x003258A0, [&](X86Context& ctx, uint8_t* base) {
        for (int i = 0; i < 8; ++i) seen[i] = GuestLoad<float>(base, ctx.esp + 4 + 4 * i);
        return 0u;
    });
    X86Context ctx = ThreadContext(0);
    uint32_t words[8];
    for (int i = 0; i < 8; ++i) words[i] = std::bit_cast<uint32_t>(in[i]);
    const uint32_t entry = Call(&FixScaledUiTexCoords, ctx,
                                {words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7]});
    EXPECT_EQ(ctx.esp, entry + 4); // cdecl
    EXPECT_EQ(StandInCallCount(0x003258A0), 1u);
    EXPECT_FLOAT_EQ(seen[0], 0.0f);
    EXPECT_FLOAT_EQ(seen[4], -0.03125f);
    EXPECT_FLOAT_EQ(seen[6], 0.96875f);
    EXPECT_FLOAT_EQ(seen[7], 1.0f);
}

} // namespace
