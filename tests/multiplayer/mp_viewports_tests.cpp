// The split-screen viewports on guest memory: the records for four and three
// players at 640x480 (the two-player records the game wrote beforehand), the
// viewport factor and its two users, the HUD quad moved into the drawing
// player's viewport, and the extra players' anchors.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "mp_world.h"
#include "multiplayer/mp_viewports.h"

namespace {

using namespace mp_test;
using namespace split_screen;

// Checks the viewport routines by laying out five records in guest memory, calling a hook or
// query, and reading the same memory back. Record 0 is the whole screen and records 1 to 4 belong
// to the players, so player index n draws with record n + 1. The tests share the record block, the
// mode setting and scratch addresses. Records have to be laid out before the split runs, and the
// HUD test needs the split's output before it can move a quad.
int32_t RecordInt(uint32_t n, uint32_t field) {
    return GuestLoad<int32_t>(GuestMemoryBase, split_screen::ViewportRecord(n) + field);
}
float RecordFloat(uint32_t n, uint32_t field) {
    return GuestLoad<float>(GuestMemoryBase, split_screen::ViewportRecord(n) + field);
}
void SetRecordInt(uint32_t n, uint32_t field, int32_t v) {
    GuestStore<int32_t>(GuestMemoryBase, split_screen::ViewportRecord(n) + field, v);
}
void SetRecordFloat(uint32_t n, uint32_t field, float v) {
    GuestStore<float>(GuestMemoryBase, split_screen::ViewportRecord(n) + field, v);
}
// The first eight words of a record are two rectangles, each as x, y, width, height: the viewport,
// then the HUD rectangle.
std::array<int32_t, 8> Rects(uint32_t n) {
    std::array<int32_t, 8> r {};
    for (uint32_t i = 0; i < 8; ++i) r[i] = RecordInt(n, 4 * i);
    return r;
}

class MpViewportsTest : public MpWorld {
protected:
    // The base set-up leaves the code on with four players, so a test that wants another mode sets
    // it afterwards. Zeroing the five records means that fields GameRecords does not write, such
    // as the factors of records 1 to 4, start at 0 and owe nothing to an earlier test.
    void SetUp() override {
        MpWorld::SetUp();
        patch_test::Zero(split_screen::kViewportRecords, 5 * split_screen::kViewportRecordSize);
    }

    // The records as the game's set-up leaves them at 640x480 with a HUD
    // layout of 640x480: the whole screen, then the first two players in
    // thirds (three or more players with the code on), records 3 and 4 with
    // marker values the hook must keep where it keeps them.
    static void GameRecords() {
        SetWord(kMpHudLayoutWidth, 640);
        SetWord(kMpHudLayoutHeight, 480);
        for (uint32_t i = 0; i < 8; ++i)
            SetRecordInt(0, 4 * i, std::array<int32_t, 8> {0, 0, 640, 480, 0, 0, 640, 480}[i]);
        // The viewport factor multiplies by this value of record 0, so a test of that factor needs
        // it to be nonzero.
        SetRecordFloat(0, kFactorB, 1.3333334f);
        for (uint32_t i = 0; i < 8; ++i) {
            SetRecordInt(1, 4 * i, std::array<int32_t, 8> {0, 0, 213, 480, 0, 0, 213, 480}[i]);
            SetRecordInt(2, 4 * i, std::array<int32_t, 8> {213, 0, 213, 480, 213, 0, 213, 480}[i]);
            // 77 and 88 match no coordinate of a 640x480 split, so a word the hook leaves alone
            // stands out, and the two values tell records 3 and 4 apart.
            SetRecordInt(3, 4 * i, 77);
            SetRecordInt(4, 4 * i, 88);
        }
    }
};

TEST_F(MpViewportsTest, FourPlayersGetQuadrants) {
    GameRecords();
    X86Context ctx = patch_test::ThreadContext(0);
    // Records 1 and 2 hold thirds at this point, so the hook has to overwrite them as well as fill
    // in 3 and 4. Half of 640x480 gives 320x240 for each quadrant.
    MpSplitViewports(ctx, GuestMemoryBase);
    using R = std::array<int32_t, 8>;
    EXPECT_EQ(Rects(1), (R {0, 0, 320, 240, 0, 0, 320, 240}));
    EXPECT_EQ(Rects(2), (R {320, 0, 320, 240, 320, 0, 320, 240}));
    EXPECT_EQ(Rects(3), (R {0, 240, 320, 240, 0, 240, 320, 240}));
    EXPECT_EQ(Rects(4), (R {320, 240, 320, 240, 320, 240, 320, 240}));
    for (uint32_t n = 1; n <= 4; ++n) {
        EXPECT_EQ(RecordFloat(n, kFactorA), 0.75f);
        EXPECT_EQ(RecordFloat(n, kFactorB), 0.75f);
    }
    // The hook writes these numbers itself: the field was zeroed in SetUp and GameRecords does not
    // set it.
    EXPECT_EQ(RecordInt(2, kMpViewportNumber), 2);
    EXPECT_EQ(RecordInt(3, kMpViewportNumber), 3);
}

TEST_F(MpViewportsTest, ThreePlayersGetThirdsWithTheRemainderAndARecordBelowTheScreen) {
    GameRecords();
    // Replaces the count of 4 from the base set-up; TearDown puts the saved count back.
    MpPlayerCount = 3;
    X86Context ctx = patch_test::ThreadContext(0);
    MpSplitViewports(ctx, GuestMemoryBase);
    using R = std::array<int32_t, 8>;
    // The game's first two thirds stay; the third takes the remainder.
    EXPECT_EQ(Rects(1), (R {0, 0, 213, 480, 0, 0, 213, 480}));
    EXPECT_EQ(Rects(2), (R {213, 0, 213, 480, 213, 0, 213, 480}));
    // 640 / 3 rounds down to 213, so the third column starts at 2 x 213 = 426 and is 640 - 426 =
    // 214 wide. With 213 the last pixel column would belong to no player.
    EXPECT_EQ(Rects(3), (R {426, 77, 214, 480, 426, 0, 214, 480}));  // y as the game wrote it
    EXPECT_EQ(Rects(4), (R {88, 480, 213, 480, 88, 480, 213, 480})); // x and HUD x as the game wrote them
    for (uint32_t n : {3u, 4u}) {
        EXPECT_EQ(RecordFloat(n, kFactorA), 0.5f);
        EXPECT_EQ(RecordFloat(n, kFactorB), 1.0f);
    }
}

TEST_F(MpViewportsTest, TwoPlayersOrTheCodeOffLeaveTheRecords) {
    for (auto [on, players] : {std::pair {true, 2u}, {false, 4u}}) {
        GameRecords();
        SetMode(on, players);
        // Taken after GameRecords and compared as raw bytes, so a change to a factor or a viewport
        // number would show too, not just one to the rectangles.
        const std::vector<uint8_t> before(GuestMemoryBase + split_screen::kViewportRecords,
                                          GuestMemoryBase + split_screen::kViewportRecords +
                                              5 * split_screen::kViewportRecordSize);
        X86Context ctx = patch_test::ThreadContext(0);
        MpSplitViewports(ctx, GuestMemoryBase);
        EXPECT_EQ(std::vector<uint8_t>(GuestMemoryBase + split_screen::kViewportRecords,
                                       GuestMemoryBase + split_screen::kViewportRecords +
                                           5 * split_screen::kViewportRecordSize),
                  before);
    }
}

TEST_F(MpViewportsTest, ViewportFactorScalesBothUsers) {
    struct Case {
        const char* name;
        bool on;
        uint32_t viewport;
        int32_t height;
        float factorB;
        float s;
    };
    // Record 0: height 480, factor B 1.3333334; s = min(1, (hv / 480) * b0 / (1.25 bv)).
    const Case cases[] = {
        {"quadrant", true, 3, 240, 0.75f, 240.0f / 480.0f * 1.3333334f / (1.25f * 0.75f)},
        {"clamped to 1", true, 1, 480, 0.75f, 1.0f},
        {"height 0", true, 2, 0, 0.75f, 1.0f},
        {"factor B 0", true, 2, 240, 0.0f, 1.0f},
        {"negative factor B", true, 2, 240, -1.0f, 1.0f},
        {"no player view", true, 0, 240, 0.75f, 1.0f},
        {"viewport 5", true, 5, 240, 0.75f, 1.0f},
        {"code off", false, 3, 240, 0.75f, 1.0f},
    };
    // The quadrant row gives 0.5 x 1.3333334 / 0.9375, about 0.711. At full height the same
    // formula gives about 1.422, which is cut to 1. A height of 0 would scale everything to
    // nothing and a factor B of 0 would divide by zero, so those rows expect 1, which changes
    // nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRecords();
        SetMode(c.on, 4);
        SetWord(split_screen::kCurrentViewport, c.viewport);
        // The same values go into records 1 to 4, so in the rows for viewport 0, viewport 5 and
        // the code off, the result of 1 comes from the number or the switch and not from a
        // record's contents.
        for (uint32_t n = 1; n <= 4; ++n) {
            SetRecordInt(n, kViewportHeight, c.height);
            SetRecordFloat(n, kFactorB, c.factorB);
        }
        EXPECT_FLOAT_EQ(MpViewportFactor(GuestMemoryBase), c.s);
        EXPECT_LE(MpViewportFactor(GuestMemoryBase), 1.0f);
        X86Context ctx = patch_test::ThreadContext(0);
        ctx.esi = 0x00E58000;
        // The first hook scales two floats in place at esi + 56 and esi + 60, the second one float
        // on the guest stack at esp + 40. The negative input shows that the sign is kept.
        SetFloat(ctx.esi + 56, 2.0f);
        SetFloat(ctx.esi + 60, -3.0f);
        SetFloat(ctx.esp + 40, 5.0f);
        MpScaleProjectionForViewport(ctx, GuestMemoryBase);
        MpScaleValueForViewport(ctx, GuestMemoryBase);
        EXPECT_FLOAT_EQ(Float(ctx.esi + 56), 2.0f * c.s);
        EXPECT_FLOAT_EQ(Float(ctx.esi + 60), -3.0f * c.s);
        EXPECT_FLOAT_EQ(Float(ctx.esp + 40), 5.0f * c.s);
    }
}

TEST_F(MpViewportsTest, HudQuadsMoveIntoTheDrawingPlayersViewport) {
    GameRecords();
    X86Context split = patch_test::ThreadContext(0);
    // Run once, with four players on, so record 4 holds the bottom right quadrant for the cases
    // below, including those that later change the mode.
    MpSplitViewports(split, GuestMemoryBase);
    constexpr uint32_t kIndexWord = 0x00E58000, kIndexPointer = 0x00E58010;
    const float quad[4][2] = {{100, 400}, {200, 400}, {200, 440}, {100, 440}};
    // Laid afresh for each case, because a case that moves the quad overwrites its corners in
    // place.
    auto layQuad = [&] {
        for (uint32_t k = 0; k < 4; ++k) {
            SetFloat(split_screen::kHudQuad + split_screen::kHudQuadStride * k, quad[k][0]);
            SetFloat(split_screen::kHudQuad + split_screen::kHudQuadStride * k + 4, quad[k][1]);
        }
    };
    struct Case {
        const char* name;
        bool on;
        uint32_t players;
        uint32_t pointer; // what [edi] holds: the index word's address, or an absent one
        uint32_t index;
        int32_t fullHudHeight;
        bool result;
        bool moves;
    };
    // The scale is the player's HUD height over record 0's: 240 / 480 = 0.5 in the first row and
    // 240 / 240 = 1 in the second, which succeeds yet leaves the corners where they were. Index 4
    // would need a sixth record. A four-byte read at 0xFFFFFFFE would run over the end of the
    // 32-bit address space.
    const Case cases[] = {
        {"player 4 in its quadrant", true, 4, kIndexWord, 3, 480, true, true},
        {"as tall as the full layout: true, nothing moves", true, 4, kIndexWord, 3, 240, true, false},
        {"index 4", true, 4, kIndexWord, 4, 480, false, false},
        {"no index word", true, 4, 0, 0, 480, false, false},
        {"index word in page 0", true, 4, 0x30, 0, 480, false, false},
        {"index word past the block", true, 4, 0xFFFFFFFE, 0, 480, false, false},
        {"two players", true, 2, kIndexWord, 0, 480, false, false},
        {"code off", false, 4, kIndexWord, 0, 480, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMode(c.on, c.players);
        SetRecordInt(0, kHudHeight, c.fullHudHeight);
        layQuad();
        SetWord(kIndexWord, c.index);
        SetWord(kIndexPointer, c.pointer);
        X86Context ctx = patch_test::ThreadContext(0);
        // The hook finds the player in two steps: edi points to a word that holds the address of
        // the index word.
        ctx.edi = kIndexPointer;
        EXPECT_EQ(MpScaleHudForViewport(ctx, GuestMemoryBase), c.result);
        // Player 4's HUD rectangle: x 320, y 240, 320 x 240; k = 0.5 about
        // x 480 and the line 372 below its top.
        for (uint32_t k = 0; k < 4; ++k) {
            const float x = Float(split_screen::kHudQuad + split_screen::kHudQuadStride * k);
            const float y = Float(split_screen::kHudQuad + split_screen::kHudQuadStride * k + 4);
            if (c.moves) {
                // Corner (100, 400) becomes x = 480 - 190 = 290 and y = 426 - 106 = 320.
                EXPECT_FLOAT_EQ(x, 480.0f + 0.5f * (quad[k][0] - 480.0f)) << k;
                EXPECT_FLOAT_EQ(y, (0.5f * 372.0f + 240.0f) + 0.5f * (quad[k][1] - (240.0f + 372.0f))) << k;
            } else {
                EXPECT_EQ(x, quad[k][0]) << k;
                EXPECT_EQ(y, quad[k][1]) << k;
            }
        }
    }
}

TEST_F(MpViewportsTest, ExtraPlayerAnchors) {
    SetWord(kMpGameStateWord, kGameState);
    SetVec(kGameState + 12, 10, 20, 30); // respawn record 0
    SetVec(kPosition, 1, 2, 3);
    struct Case {
        const char* name;
        uint32_t index;
        uint32_t respawn;
        uint32_t stage;
        float ox, oy, oz; // respawn record 32 minus record 0
        bool anchored;
        float x, y, z;
    };
    // Without a special case the anchor is the base plus (index - 1) times the offset: index 2
    // with (3, 4, 0) turns (1, 2, 3) into (4, 6, 3), and index 3 with the fallback (0, 30, 0)
    // gives y = 2 + 60 = 62. Stage 501 ignores the offset and adds 20 to z instead. An offset of
    // exactly 200 is still used.
    const Case cases[] = {
        {"player 2 keeps its base", 1, 0, 100, 5, 0, 0, false, 0, 0, 0},
        {"a respawn runs", 2, 1, 100, 5, 0, 0, false, 0, 0, 0},
        {"stage 501, player 3 above respawn record 0", 2, 0, 501, 5, 0, 0, true, 10, 20, 50},
        {"stage 501, player 4 above its base", 3, 0, 501, 5, 0, 0, true, 1, 2, 23},
        {"offset 0: (0, 30, 0)", 3, 0, 100, 0, 0, 0, true, 1, 62, 3},
        {"offset over 200: (0, 30, 0)", 2, 0, 100, 201, 0, 0, true, 1, 32, 3},
        {"offset 200 kept", 3, 0, 100, 0, 200, 0, true, 1, 402, 3},
        {"offset along the respawn line", 2, 0, 100, 3, 4, 0, true, 4, 6, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetWord(kGameState, c.respawn);
        SetWord(kMpStageWord, c.stage);
        // Record 32 lies at 12 + 28 x 32 = 908. Adding record 0's position makes the difference
        // between the two equal the case's offset.
        SetVec(kGameState + 908, 10 + c.ox, 20 + c.oy, 30 + c.oz);
        const uint32_t anchor = MpExtraPlayerAnchor(c.index, kPosition);
        if (!c.anchored) {
            // The caller gets its own address back, not a copy of the position.
            EXPECT_EQ(anchor, kPosition);
            continue;
        }
        // The anchor is written to a shared block that the next anchored call reuses, so its
        // floats have to be read before then.
        EXPECT_EQ(anchor, MpAnchorScratch());
        EXPECT_NE(anchor, 0u);
        EXPECT_FLOAT_EQ(Float(anchor), c.x);
        EXPECT_FLOAT_EQ(Float(anchor + 4), c.y);
        EXPECT_FLOAT_EQ(Float(anchor + 8), c.z);
    }
    // One scratch block for the whole run; no game-state record: the base.
    const uint32_t scratch = MpAnchorScratch();
    // The last case left a state in which index 3 is anchored, so getting the base back here is
    // due to the missing record alone.
    SetWord(kMpGameStateWord, 0);
    EXPECT_EQ(MpExtraPlayerAnchor(3, kPosition), kPosition);
    SetWord(kMpGameStateWord, kGameState);
    EXPECT_EQ(MpExtraPlayerAnchor(3, kPosition), scratch);
}

} // namespace
