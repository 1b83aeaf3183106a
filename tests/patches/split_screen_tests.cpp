// The split screen's services and the 2D drawing that uses them: the current
// viewport's factor, the HUD quad moved into a player's viewport and then
// squeezed, and sprites shrunk for the viewport and kept in shape about
// their centres; on guest memory with the game's viewport records laid out
// as the game's set-up writes them.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "base/process_state.h"
#include "config/config.h"
#include "game_records.h"
#include "gpu/aspect_ratio.h"
#include "guest/stand_in.h"
#include "patches/split_screen.h"
#include "patches/ui_text_scaling.h"
#include "support/scoped_setting.h"

using namespace patch_test;
using namespace split_screen;

namespace {

constexpr uint32_t kIndexWord = kScratch + 0x10;   // edi points here
constexpr uint32_t kPlayerIndex = kScratch + 0x20; // ... and this word to here
constexpr uint32_t kSprite = kScratch + 0x100;
constexpr uint32_t kCentre = kScratch + 0x200;

float F(uint32_t address) {
    return GuestLoad<float>(GuestMemoryBase, address);
}
void SetF(uint32_t address, float value) {
    GuestStore<float>(GuestMemoryBase, address, value);
}
void SetI(uint32_t address, int32_t value) {
    GuestStore<int32_t>(GuestMemoryBase, address, value);
}
void LayQuad(uint32_t quad, float left, float top, float right, float bottom) {
    const float xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
    for (uint32_t i = 0; i < 4; ++i) {
        SetF(quad + 28 * i, xs[i]);
        SetF(quad + 28 * i + 4, ys[i]);
    }
}
struct Box {
    float left, top, right, bottom;
};
Box QuadBox(uint32_t quad) {
    return {F(quad), F(quad + 4), F(quad + 28), F(quad + 2 * 28 + 4)};
}
void SetRecord(uint32_t n, const int32_t view[4], const int32_t hud[4], float factorB) {
    for (uint32_t i = 0; i < 4; ++i) {
        SetI(ViewportRecord(n) + 4 * i, view[i]);
        SetI(ViewportRecord(n) + kHudX + 4 * i, hud[i]);
    }
    SetF(ViewportRecord(n) + kFactorA, factorB);
    SetF(ViewportRecord(n) + kFactorB, factorB);
}
// Four players on a 640x480 screen and HUD layout: quadrants, factors 0.75.
void LayFourPlayers() {
    const int32_t full[4] = {0, 0, 640, 480};
    SetRecord(0, full, full, 0.75f);
    for (uint32_t p = 0; p < 4; ++p) {
        const int32_t rect[4] = {int32_t(320 * (p % 2)), int32_t(240 * (p / 2)), 320, 240};
        SetRecord(p + 1, rect, rect, 0.75f);
    }
}

class SplitScreen : public testing::Test {
protected:
    static void SetUpTestSuite() { SetUpGuestHeaps(); }
    void SetUp() override {
        ResetStandIns();
        Zero(kScratch, 0x1000);
        Zero(kViewportRecords, kViewportRecordSize * kViewportRecordCount);
        Zero(kHudQuad, 4 * kHudQuadStride);
        saved_[0] = AspectParams::aspectRatio;
        saved_[1] = AspectParams::horizontalFactor;
        saved_[2] = AspectParams::verticalFactor;
        savedPlayers_ = MpPlayerCount;
        savedViewport_ = Word(kCurrentViewport);
        AspectParams::aspectRatio = 4.0f / 3.0f;
        AspectParams::horizontalFactor = AspectParams::verticalFactor = 1.0f;
        MpPlayerCount = 4;
        LayFourPlayers();
        SetWord(kIndexWord, kPlayerIndex);
    }
    void TearDown() override {
        AspectParams::aspectRatio = saved_[0];
        AspectParams::horizontalFactor = saved_[1];
        AspectParams::verticalFactor = saved_[2];
        MpPlayerCount = savedPlayers_;
        SetWord(kCurrentViewport, savedViewport_);
        ResetStandIns();
    }
    X86Context ContextFor(uint32_t playerIndex) {
        X86Context ctx = ThreadContext(0);
        SetWord(kPlayerIndex, playerIndex);
        ctx.edi = kIndexWord;
        return ctx;
    }
    float saved_[3] = {};
    uint32_t savedPlayers_ = 2, savedViewport_ = 0;
};

TEST_F(SplitScreen, TheViewportFactorFollowsTheCurrentViewportsHeightAndAspect) {
    struct Case {
        const char* what;
        bool extended;
        uint32_t players, viewport;
        int32_t height; // of the current viewport's record
        float factorB;  // of the current viewport's record
        float expected;
    };
    const Case cases[] = {
        {"half height, same aspect: 0.5 / 1.25", true, 4, 2, 240, 0.75f, 0.4f},
        {"switch off", false, 4, 2, 240, 0.75f, 1.0f},
        {"two players", true, 2, 2, 240, 0.75f, 1.0f},
        {"no player's view (0)", true, 4, 0, 240, 0.75f, 1.0f},
        {"no player's view (5)", true, 4, 5, 240, 0.75f, 1.0f},
        {"height 0", true, 4, 3, 0, 0.75f, 1.0f},
        {"factor B 0", true, 4, 3, 240, 0.0f, 1.0f},
        {"never above 1", true, 3, 1, 480, 0.25f, 1.0f},
        {"three players' thirds: full height, aspect 1 against 0.75", true, 3, 3, 480, 1.0f, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedSetting extended(Config::ExtendedMultiplayer, c.extended);
        MpPlayerCount = c.players;
        SetWord(kCurrentViewport, c.viewport);
        if (c.viewport >= 1 && c.viewport <= 4) {
            SetI(ViewportRecord(c.viewport) + kViewportHeight, c.height);
            SetF(ViewportRecord(c.viewport) + kFactorB, c.factorB);
        }
        EXPECT_FLOAT_EQ(MpViewportFactor(GuestMemoryBase), c.expected);
        LayFourPlayers();
    }
}

TEST_F(SplitScreen, TheHudQuadMovesIntoThePlayersViewport) {
    ScopedSetting extended(Config::ExtendedMultiplayer, true);
    // Player index 2: record 3, the bottom-left quadrant (0, 240, 320 x 240)
    // of a 480-high layout: k = 0.5 about x 160; the line 372 below the
    // viewport's top lands 186 below it, so y = 240 + 0.5 (y - 240).
    LayQuad(kHudQuad, 100, 372, 200, 412);
    X86Context ctx = ContextFor(2);
    EXPECT_TRUE(MpScaleHudForViewport(ctx, GuestMemoryBase));
    const Box moved = QuadBox(kHudQuad);
    EXPECT_FLOAT_EQ(moved.left, 130.0f);
    EXPECT_FLOAT_EQ(moved.right, 180.0f);
    EXPECT_FLOAT_EQ(moved.top, 306.0f);
    EXPECT_FLOAT_EQ(moved.bottom, 326.0f);
}

TEST_F(SplitScreen, TheHudQuadStaysWithoutAnExtendedSplitScreenOrAPlayer) {
    struct Case {
        const char* what;
        bool extended;
        uint32_t players;
        uint32_t indexAddress; // the word edi points at
        uint32_t index;
        int32_t hudHeight; // of the player's record
        bool result;
    };
    const Case cases[] = {
        {"switch off", false, 4, kPlayerIndex, 0, 240, false},
        {"two players", true, 2, kPlayerIndex, 0, 240, false},
        {"no index record", true, 4, 0, 0, 240, false},
        {"index 4", true, 4, kPlayerIndex, 4, 240, false},
        {"as tall as the layout: true, nothing moves", true, 4, kPlayerIndex, 3, 480, true},
        {"height 0: true, nothing moves", true, 4, kPlayerIndex, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedSetting extended(Config::ExtendedMultiplayer, c.extended);
        MpPlayerCount = c.players;
        LayFourPlayers();
        if (c.index <= 3) SetI(ViewportRecord(c.index + 1) + kHudHeight, c.hudHeight);
        LayQuad(kHudQuad, 100, 372, 200, 412);
        X86Context ctx = ContextFor(c.index);
        SetWord(kIndexWord, c.indexAddress);
        EXPECT_EQ(MpScaleHudForViewport(ctx, GuestMemoryBase), c.result);
        const Box box = QuadBox(kHudQuad);
        EXPECT_FLOAT_EQ(box.left, 100.0f);
        EXPECT_FLOAT_EQ(box.right, 200.0f);
        EXPECT_FLOAT_EQ(box.top, 372.0f);
        EXPECT_FLOAT_EQ(box.bottom, 412.0f);
    }
}

// At 16:9 (x 0.75) and a squeeze of 0.5 on y: with two players the quad is
// squeezed about the screen's horizontal centre and its bottom edge; moved
// into a player's viewport it shrinks about its own centre.
TEST_F(SplitScreen, TheSplitScreenQuadIsSqueezedAfterItsMove) {
    AspectParams::aspectRatio = 16.0f / 9.0f;
    AspectParams::horizontalFactor = 0.75f;
    AspectParams::verticalFactor = 0.5f;
    {
        ScopedSetting extended(Config::ExtendedMultiplayer, false);
        LayQuad(kHudQuad, 100, 380, 200, 420);
        X86Context ctx = ContextFor(1);
        TransformSplitScreenQuad(ctx, GuestMemoryBase);
        const Box box = QuadBox(kHudQuad);
        EXPECT_FLOAT_EQ(box.left, 320.0f + 0.75f * (100.0f - 320.0f));
        EXPECT_FLOAT_EQ(box.right, 320.0f + 0.75f * (200.0f - 320.0f));
        EXPECT_FLOAT_EQ(box.top, 480.0f + 0.5f * (380.0f - 480.0f));
        EXPECT_FLOAT_EQ(box.bottom, 480.0f + 0.5f * (420.0f - 480.0f));
    }
    {
        ScopedSetting extended(Config::ExtendedMultiplayer, true);
        // Index 1: the top-right quadrant; moved to x 290..340 (centre 315)
        // and y 186..206 (centre 196), then halved in height about 196 and
        // 0.75 as wide about 315.
        LayQuad(kHudQuad, 100, 372, 200, 412);
        X86Context ctx = ContextFor(1);
        TransformSplitScreenQuad(ctx, GuestMemoryBase);
        const Box box = QuadBox(kHudQuad);
        EXPECT_FLOAT_EQ(box.left, 315.0f - 18.75f);
        EXPECT_FLOAT_EQ(box.right, 315.0f + 18.75f);
        EXPECT_FLOAT_EQ(box.top, 191.0f);
        EXPECT_FLOAT_EQ(box.bottom, 201.0f);
    }
}

struct SpriteSeen {
    float size = 0;
    Box box {};
};

// Draws a 40x40 sprite quad about (100, 100) through the hook with size 10;
// the game routine records the size it was given and lays the quad.
SpriteSeen DrawSprite(uint32_t quad, uint32_t centre) {
    SpriteSeen seen;
    ScriptStandIn(0x00268FD0, [&](X86Context& ctx, uint8_t* base) {
        seen.size = GuestLoad<float>(base, ctx.esp + 12);
        LayQuad(kSprite, 80, 80, 120, 120);
        return 0u;
    });
    SetF(kCentre, 100.0f);
    SetF(kCentre + 4, 100.0f);
    X86Context ctx = ThreadContext(0);
    const uint32_t entry = Call(&ScaleSpriteAroundCentre, ctx, {quad, centre, std::bit_cast<uint32_t>(10.0f)});
    EXPECT_EQ(ctx.esp, entry + 4); // cdecl
    EXPECT_EQ(StandInCallCount(0x00268FD0), 1u);
    ResetStandIns();
    seen.box = QuadBox(kSprite);
    return seen;
}

TEST_F(SplitScreen, SpritesShrinkForTheViewportAndKeepTheirShape) {
    struct Case {
        const char* what;
        bool extended;
        uint32_t viewport;
        float hf, vf;
        uint32_t quad, centre;
        float size;
        Box box;
    };
    const Case cases[] = {
        {"four players, half height: 0.4; 16:9 keeps the shape",
         true,
         2,
         0.75f,
         1.0f,
         kSprite,
         kCentre,
         4.0f,
         {85, 80, 115, 120}},
        {"two players' screen, 5:4", false, 2, 1.0f, 0.9375f, kSprite, kCentre, 10.0f, {80, 81.25f, 120, 118.75f}},
        {"4:3: as laid", false, 0, 1.0f, 1.0f, kSprite, kCentre, 10.0f, {80, 80, 120, 120}},
        {"no centre", true, 2, 0.75f, 1.0f, kSprite, 0, 4.0f, {80, 80, 120, 120}},
        {"no quad", false, 0, 0.75f, 1.0f, 0, kCentre, 10.0f, {80, 80, 120, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedSetting extended(Config::ExtendedMultiplayer, c.extended);
        SetWord(kCurrentViewport, c.viewport);
        AspectParams::horizontalFactor = c.hf;
        AspectParams::verticalFactor = c.vf;
        const SpriteSeen seen = DrawSprite(c.quad, c.centre);
        EXPECT_FLOAT_EQ(seen.size, c.size);
        EXPECT_FLOAT_EQ(seen.box.left, c.box.left);
        EXPECT_FLOAT_EQ(seen.box.top, c.box.top);
        EXPECT_FLOAT_EQ(seen.box.right, c.box.right);
        EXPECT_FLOAT_EQ(seen.box.bottom, c.box.bottom);
    }
}

} // namespace
