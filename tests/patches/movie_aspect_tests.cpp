// The texel fix of scaled UI quads: the pixel offset becomes a shift of the
// texture coordinates, corrected for the UI squeeze; through the hook, the
// game routine gets the changed arguments.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "config/config.h"
#include "game_records.h"
#include "gpu/aspect_ratio.h"
#include "gpu/movie_frame_size.h"
#include "guest/stand_in.h"
#include "patches/boot_options.h"
#include "patches/movie_aspect.h"
#include "patches/thread_safety.h"

using namespace patch_test;

namespace {

// The squeeze factors are statics that outlive a test, so each test saves both on entry and puts
// them back afterwards, even when an expectation failed. The scripted guest routines are reset on
// both sides too, so no script or call count carries over between tests.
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
    // The two axes interleave: x uses elements 0, 2, 4 and 6, y uses 1, 3, 5 and 7. A shift
    // applied to the wrong axis therefore shows up in an element that should have stayed as it
    // was.
    struct Case {
        const char* what;
        float hf, vf;
        float in[8];  // offset x, offset y, width, height, uA, vA, uB, vB
        float out[8]; // NaN: expect NaN
    };
    // At 4:3 an offset of 2 over a width of 64 gives 2 / 64 = 0.03125, taken from both u values
    // while x becomes 0. With a factor of 0.75 only 1.375 of the 2 pixels count. The vertical row
    // spans half the texture (0.5 to 1), so its 1.375 / 32 is halved as well. An axis of size 0
    // stays as it came, since the size is the divisor; a NaN width is not equal to 0, so it goes
    // through the division and both u values become NaN.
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
            // NaN compares unequal even to itself, so a float comparison could not accept an
            // expected NaN; those elements are tested with isnan instead.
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
    // The script runs in place of the game routine and reads what the hook passed on. On entry the
    // return address lies at esp, so argument i is at esp + 4 + 4 * i; uB (i = 6), for example, is
    // at esp + 28.
    ScriptStandIn(0x003258A0, [&](X86Context& ctx, uint8_t* base) {
        for (int i = 0; i < 8; ++i) seen[i] = GuestLoad<float>(base, ctx.esp + 4 + 4 * i);
        return 0u;
    });
    X86Context ctx = ThreadContext(0);
    uint32_t words[8];
    // Guest arguments are raw 32-bit words. The bit pattern has to be kept: 2.0f must arrive as
    // 0x40000000, where a numeric conversion would pass the integer 2.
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

// ------------------------------------------------------------ the movie

constexpr uint32_t kMovie = kScratch + 0x400;
// Camera and raster lie inside the 0x1000 scratch bytes that SetUp zeroes, so a pointer field no
// test has written reads as null.
constexpr uint32_t kCamera = kScratch + 0x600;
constexpr uint32_t kRaster = kScratch + 0x700;
// The order matters: the expected us and vs arrays in the fitting test are indexed the same way.
constexpr uint32_t kCorners[4] = {movie_aspect::kCornerTopLeft, movie_aspect::kCornerTopRight,
                                  movie_aspect::kCornerBottomLeft, movie_aspect::kCornerBottomRight};
// Lies outside the 0 to 1 range of the expected texture coordinates, so a corner the hook did not
// write cannot pass for a written one.
constexpr float kUntouched = -7.0f;

// The hook takes its input from host settings and from two guest pointer words, and it leaves a
// published frame size behind. All the inputs are saved and restored, and the size goes back to 0
// x 0, so that other tests do not see a movie.
class MovieFit : public testing::Test {
protected:
    static void SetUpTestSuite() { SetUpGuestHeaps(); }
    void SetUp() override {
        ResetStandIns();
        Zero(kScratch, 0x1000);
        savedAspect_ = AspectParams::aspectRatio;
        savedMode_ = Config::FMVAspectRatio.Value;
        savedPlayer_ = Word(kMoviePlayerPointer);
        savedCamera_ = Word(kCurrentCameraWord);
    }
    void TearDown() override {
        AspectParams::aspectRatio = savedAspect_;
        Config::FMVAspectRatio.Value = savedMode_;
        SetWord(kMoviePlayerPointer, savedPlayer_);
        SetWord(kCurrentCameraWord, savedCamera_);
        PublishMovieFrameSize(0, 0);
        ResetStandIns();
    }
    float savedAspect_ = 0;
    EFMVAspectRatio savedMode_ {};
    uint32_t savedPlayer_ = 0, savedCamera_ = 0;
};

// The members stand in the order of the routine's four arguments: the position as signed integers,
// then the two scales as floats.
struct Placement {
    int32_t x, y;
    float sx, sy;
};

// Draws the movie through the hook; the placement the game routine got.
Placement DrawMovie(Placement in) {
    Placement seen {};
    ScriptStandIn(0x00024CF0, [&](X86Context& ctx, uint8_t* base) {
        seen = {GuestLoad<int32_t>(base, ctx.esp + 4), GuestLoad<int32_t>(base, ctx.esp + 8),
                GuestLoad<float>(base, ctx.esp + 12), GuestLoad<float>(base, ctx.esp + 16)};
        return 0u;
    });
    X86Context ctx = ThreadContext(0);
    const uint32_t entry =
        Call(&ApplyMovieAspectRatio, ctx,
             {uint32_t(in.x), uint32_t(in.y), std::bit_cast<uint32_t>(in.sx), std::bit_cast<uint32_t>(in.sy)});
    EXPECT_EQ(ctx.esp, entry + 4);
    EXPECT_EQ(StandInCallCount(0x00024CF0), 1u);
    // The script refers to the local variable seen, so it is removed before this function returns.
    // The reset also lets the call count start from zero, which the check for exactly one call
    // needs when a test draws several times.
    ScriptStandIn(0x00024CF0, nullptr);
    ResetStandIns();
    return seen;
}

TEST_F(MovieFit, TheMovieIsFittedAsTheSettingAsks) {
    using enum EFMVAspectRatio;
    constexpr float kU = 0.625f, kV = 0.9375f; // 640 x 480 in 1024 x 512
    struct Case {
        const char* what;
        EFMVAspectRatio mode;
        int32_t rw, rh;
        Placement in, out;
        float u0, v0, u1, v1;
    };
    // Fit at 16:9 scales x by (4/3) / (16/9) = 0.75, which makes 1440 of 1920 pixels and leaves a
    // border of 480 / 2 = 240. Crop keeps the full quad and trims the texture: 0.75 of the height
    // stays visible, so 0.125 goes at the top and at the bottom. At 5:4 the movie is the wider
    // one: 1.25 / (4/3) = 0.9375 stays, 0.03125 goes at each side. A placement other than 0, 0, 1,
    // 1 passes unchanged, with the whole picture as texture area.
    const Case cases[] = {
        {"fit at 4:3", Fit, 640, 480, {0, 0, 1, 1}, {0, 0, 1, 1}, 0, 0, kU, kV},
        {"stretch at 4:3", Stretched, 640, 480, {0, 0, 1, 1}, {0, 0, 1, 1}, 0, 0, kU, kV},
        {"crop at 4:3", Fill, 640, 480, {0, 0, 1, 1}, {0, 0, 1, 1}, 0, 0, kU, kV},
        {"fit at 16:9", Fit, 1920, 1080, {0, 0, 1, 1}, {240, 0, 0.75f, 1}, 0, 0, kU, kV},
        {"stretch at 16:9", Stretched, 1920, 1080, {0, 0, 1, 1}, {0, 0, 1, 1}, 0, 0, kU, kV},
        {"crop at 16:9", Fill, 1920, 1080, {0, 0, 1, 1}, {0, 0, 1, 1}, 0, 0.125f * kV, kU, kV - 0.125f * kV},
        {"crop at 5:4", Fill, 1000, 800, {0, 0, 1, 1}, {0, 0, 1, 1}, 0.03125f * kU, 0, kU - 0.03125f * kU, kV},
        {"custom placement, fit", Fit, 1920, 1080, {10, 0, 1, 1}, {10, 0, 1, 1}, 0, 0, kU, kV},
        {"custom placement, crop", Fill, 1920, 1080, {0, 0, 0.5f, 1}, {0, 0, 0.5f, 1}, 0, 0, kU, kV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Config::FMVAspectRatio.Value = c.mode;
        AspectParams::aspectRatio = float(c.rw) / float(c.rh);
        SetWord(kMoviePlayerPointer, kMovie);
        SetWord(kMovie + movie_aspect::kFrameWidth, 640);
        SetWord(kMovie + movie_aspect::kFrameHeight, 480);
        // Refilled for each case, since coordinates left by the previous case could otherwise
        // satisfy this one.
        for (uint32_t corner : kCorners) {
            GuestStore<float>(GuestMemoryBase, kMovie + corner, kUntouched);
            GuestStore<float>(GuestMemoryBase, kMovie + corner + 4, kUntouched);
        }
        // The target size is reached through two pointers: the current camera word leads to the
        // camera, and the camera to its raster.
        SetWord(kCurrentCameraWord, kCamera);
        SetWord(kCamera + movie_aspect::kCameraRaster, kRaster);
        SetWord(kRaster + movie_aspect::kRasterWidth, uint32_t(c.rw));
        SetWord(kRaster + movie_aspect::kRasterHeight, uint32_t(c.rh));
        const Placement p = DrawMovie(c.in);
        EXPECT_EQ(p.x, c.out.x);
        EXPECT_EQ(p.y, c.out.y);
        EXPECT_FLOAT_EQ(p.sx, c.out.sx);
        EXPECT_FLOAT_EQ(p.sy, c.out.sy);
        // In corner order u alternates between left and right, while v holds the top value for two
        // corners and then the bottom one.
        const float us[4] = {c.u0, c.u1, c.u0, c.u1}, vs[4] = {c.v0, c.v0, c.v1, c.v1};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(GuestLoad<float>(GuestMemoryBase, kMovie + kCorners[i]), us[i]) << i;
            EXPECT_FLOAT_EQ(GuestLoad<float>(GuestMemoryBase, kMovie + kCorners[i] + 4), vs[i]) << i;
        }
        EXPECT_EQ(MovieFrameWidth.load(), 640u);
        EXPECT_EQ(MovieFrameHeight.load(), 480u);
    }
}

// Without a camera raster, with a size past 2^31 or without a player: the
// size is still published (0 x 0 without a player), nothing else changes.
TEST_F(MovieFit, WithoutRasterOrWithAHugeSizeOnlyTheSizeIsPublished) {
    // With these settings and a usable 1920 x 1080 raster the hook would move x to 240 and scale
    // by 0.75, so an unchanged placement shows that it left the movie alone.
    Config::FMVAspectRatio.Value = EFMVAspectRatio::Fit;
    AspectParams::aspectRatio = 16.0f / 9.0f;
    struct Case {
        const char* what;
        uint32_t player, camera, width;
        uint32_t publishedWidth;
    };
    // 0x80000001 is negative when read as a signed integer; it must still be published as the same
    // unsigned value.
    const Case cases[] = {{"no camera", kMovie, 0, 640, 640},
                          {"camera without raster", kMovie, kCamera, 640, 640},
                          {"width past 2^31", kMovie, kCamera + 0x10, 0x80000001u, 0x80000001u},
                          {"no player", 0, kCamera + 0x10, 640, 0}};
    // Only the camera at kCamera + 0x10 gets a raster. The one at kCamera keeps the null pointer
    // from SetUp and serves the case without a raster.
    SetWord(kCamera + 0x10 + movie_aspect::kCameraRaster, kRaster);
    SetWord(kRaster + movie_aspect::kRasterWidth, 1920);
    SetWord(kRaster + movie_aspect::kRasterHeight, 1080);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetWord(kMoviePlayerPointer, c.player);
        SetWord(kMovie + movie_aspect::kFrameWidth, c.width);
        SetWord(kMovie + movie_aspect::kFrameHeight, 480);
        GuestStore<float>(GuestMemoryBase, kMovie + movie_aspect::kCornerTopRight, kUntouched);
        SetWord(kCurrentCameraWord, c.camera);
        // A size no case expects, so that the 0 x 0 of the case without a player must come from
        // the draw itself.
        PublishMovieFrameSize(1, 1);
        const Placement p = DrawMovie({0, 0, 1, 1});
        EXPECT_EQ(p.x, 0);
        EXPECT_FLOAT_EQ(p.sx, 1.0f);
        EXPECT_FLOAT_EQ(GuestLoad<float>(GuestMemoryBase, kMovie + movie_aspect::kCornerTopRight), kUntouched);
        EXPECT_EQ(MovieFrameWidth.load(), c.publishedWidth);
        EXPECT_EQ(MovieFrameHeight.load(), c.player ? 480u : 0u);
    }
}

} // namespace
