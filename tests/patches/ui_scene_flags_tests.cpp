// The UI scene flags and the 2D quad transform with a recording draw
// routine: the quad the draw sees for each flag, aspect and position, the
// pause-scene values, the slots' precedence, the quad given back in design
// units after every draw, and the scene draw's multiplayer skips and HUD
// word, on registered scene objects and the demo's flag table.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/process_state.h"
#include "config/config.h"
#include "game_records.h"
#include "gpu/aspect_ratio.h"
#include "gpu/render_targets.h"
#include "patches/pause_menu_overlay.h"
#include "patches/ui_scene_data.h"
#include "patches/ui_scene_flags.h"
#include "patches/ui_scene_registry.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "support/scoped_setting.h"
#include "ui/ui_components.h"

namespace {

constexpr uint32_t kQuad = patch_test::kScratch; // four 28-byte vertices
// Within a vertex the tests use x at byte 0, y at byte 4 and the diffuse colour at byte 16, with
// alpha in its top byte.
constexpr uint32_t kStride = 28;

struct Rect {
    float left, top, right, bottom;
};

// What the recording draw routine saw: the four vertices and esp.
struct Drawn {
    std::array<float, 4> x {}, y {};
    uint32_t esp = 0;
};
// Global because the draw routine is a plain function that receives just the register record and
// the memory base.
std::vector<Drawn> gDrawn;
// Reads the quad during the draw, which is the one moment the transformed vertices are in memory:
// they are put back before DrawUiQuadScaled returns.
void RecordingDraw(X86Context& ctx, uint8_t* base) {
    Drawn d;
    for (uint32_t i = 0; i < 4; ++i) {
        d.x[i] = GuestLoad<float>(base, kQuad + kStride * i);
        d.y[i] = GuestLoad<float>(base, kQuad + kStride * i + 4);
    }
    // Taken before the return below, so it still points at the return slot.
    d.esp = ctx.esp;
    gDrawn.push_back(d);
    GuestReturnCdecl(ctx);
}

// The quad as the game lays it out: top left, top right, bottom right,
// bottom left; diffuse alpha `alpha`.
void WriteQuad(const Rect& r, uint8_t alpha = 0xFF) {
    const float x[4] = {r.left, r.right, r.right, r.left}, y[4] = {r.top, r.top, r.bottom, r.bottom};
    for (uint32_t i = 0; i < 4; ++i) {
        GuestStore<float>(GuestMemoryBase, kQuad + kStride * i, x[i]);
        GuestStore<float>(GuestMemoryBase, kQuad + kStride * i + 4, y[i]);
        // An alpha of 0x7B gives the word 0x7B123456.
        GuestStore<uint32_t>(GuestMemoryBase, kQuad + kStride * i + 16, uint32_t(alpha) << 24 | 0x123456);
    }
}
// Takes two opposite corners, vertices 0 and 2, so it describes the quad fully only while its
// sides are upright.
Rect QuadNow() {
    const auto x = [](uint32_t i) { return GuestLoad<float>(GuestMemoryBase, kQuad + kStride * i); };
    const auto y = [](uint32_t i) { return GuestLoad<float>(GuestMemoryBase, kQuad + kStride * i + 4); };
    return {x(0), y(0), x(2), y(2)};
}

// Tests set the three flag slots and the render size, then draw one quad and compare what
// RecordingDraw saw. Those are globals, so SetUp and TearDown both clear the slots and TearDown
// restores the size.
class UiSceneFlagsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        SetUpGuestHeaps();
        FillGuestLookupTable(GuestFunctionTable);
    }
    void SetUp() override {
        saved = GetRenderSize();
        gDrawn.clear();
        // An empty slot is not the same as one holding 0: an empty slot passes the choice on to
        // the next, while 0 is taken as the flags.
        SceneDrawFlags = CastDrawFlags = CastInstanceDrawFlags = std::nullopt;
        PauseSceneOverlay = PauseSceneTallLayout = false;
        OptionsMenuVisible = false;
        // Tests register scenes at fixed guest addresses, so an entry left over from another test
        // would answer for the wrong path.
        ResetSceneRegistry();
    }
    void TearDown() override {
        SceneDrawFlags = CastDrawFlags = CastInstanceDrawFlags = std::nullopt;
        OptionsMenuVisible = false;
        ResetSceneRegistry();
        PublishRenderSize(saved);
        UpdateAspectRatioParams();
    }
    // The size goes first, since the aspect values are worked out from it. In the other order they
    // would belong to the previous size.
    static void RenderAt(uint32_t width, uint32_t height) {
        PublishRenderSize({width, height});
        UpdateAspectRatioParams();
    }
    // One draw of `r` with the scene slot holding `flags`; the quad the
    // routine saw. The quad must be back in design units afterwards.
    Drawn DrawWith(const Rect& r, std::optional<UiSceneFlags> flags) {
        // Fills the scene slot alone. The flags take effect only while the cast and record slots
        // are empty, as they rank before it.
        SceneDrawFlags = flags;
        return DrawQuad(r);
    }
    // Draws with whatever the slots hold and returns the vertices the routine saw, or a quad of
    // zeros if the draw was skipped. Callers that expect a skip look at the size of gDrawn.
    Drawn DrawQuad(const Rect& r) {
        WriteQuad(r);
        X86Context ctx = patch_test::ThreadContext(0);
        const uint32_t esp = ctx.esp;
        // Leaves this draw as the first entry, which the checks below and the callers rely on.
        gDrawn.clear();
        DrawUiQuadScaled(ctx, GuestMemoryBase, &RecordingDraw, GuestMemoryBase + kQuad);
        const Rect after = QuadNow();
        // Compared without tolerance: the old values must come back as saved, not be worked out
        // again from the squeezed ones.
        EXPECT_EQ(after.left, r.left);
        EXPECT_EQ(after.top, r.top);
        EXPECT_EQ(after.right, r.right);
        EXPECT_EQ(after.bottom, r.bottom);
        EXPECT_EQ(ctx.esp, esp) << "the draw's return slot is taken and given back";
        if (gDrawn.empty()) return {};
        EXPECT_EQ(gDrawn[0].esp, esp - 4);
        return gDrawn[0];
    }
    RenderSize saved;
};

} // namespace

// The design space is 640 by 480. Wider screens squeeze x by 4:3 over the aspect: 0.75 at 16:9 and
// 0.5625 at 2560x1080. At 5:4 y is squeezed by 0.9375 instead. The flags choose the point that
// stays put. For the right edge at 16:9, 640 + 0.75 * (600 - 640) = 610; for the vertical centre
// at 5:4, 240 + 0.9375 * (0 - 240) = 15.
TEST_F(UiSceneFlagsTest, TheTransformOfEachFlagAspectAndPosition) {
    struct Case {
        const char* name;
        uint32_t width, height;
        // 0 sets no limit. A limit of 16:9 at 2560x1080 moves the HUD's edges in to 80 and 560, so
        // x 10 at the left edge becomes 80 + 0.5625 * 10 = 85.625.
        float maxHudWidth;
        UiSceneFlags flags;
        // The flags 0x81 and 0x101 pick their fixed point from where the quad lies. At 16:9 with
        // 0x81, x 90 in the left third gives 0.75 * 90 = 67.5, x 490 in the right third 640 - 0.75
        // * 150 = 527.5, and x 310 in the middle 320 - 0.75 * 10 = 312.5.
        Rect in, out;
    };
    // clang-format off
    const Case cases[] = {
        {"right edge (0x9) at 16:9",       1920, 1080, 0, 0x9,     {600, 100, 630, 120}, {610, 100, 632.5f, 120}},
        {"left edge (0x3) at 16:9",        1920, 1080, 0, 0x3,     {10, 100, 40, 120},   {7.5f, 100, 30, 120}},
        {"left edge, HUD width 16:9",      2560, 1080, 1.7777f, 0x3, {10, 0, 40, 20},    {85.625f, 0, 102.5f, 20}},
        {"0x80003 ignores the HUD width",  2560, 1080, 1.7777f, 0x80003, {10, 0, 40, 20}, {5.625f, 0, 22.5f, 20}},
        {"right edge, HUD width 16:9",     2560, 1080, 1.7777f, 0x9, {600, 0, 630, 20},  {537.5f, 0, 554.375f, 20}},
        {"0x81 left third",                1920, 1080, 0, 0x81,    {90, 200, 110, 220},  {67.5f, 200, 82.5f, 220}},
        {"0x81 right third",               1920, 1080, 0, 0x81,    {490, 200, 510, 220}, {527.5f, 200, 542.5f, 220}},
        {"0x81 middle third",              1920, 1080, 0, 0x81,    {310, 200, 330, 220}, {312.5f, 200, 327.5f, 220}},
        {"0x101 top third at 5:4",         1280, 1024, 0, 0x101,   {100, 80, 140, 120},  {100, 75, 140, 112.5f}},
        {"0x101 middle third at 5:4",      1280, 1024, 0, 0x101,   {100, 230, 140, 250}, {100, 230.625f, 140, 249.375f}},
        {"0x101 bottom third at 5:4",      1280, 1024, 0, 0x101,   {100, 400, 140, 440}, {100, 405, 140, 442.5f}},
        {"0x21 vertical centre at 5:4",    1280, 1024, 0, 0x21,    {100, 0, 140, 40},    {100, 15, 140, 52.5f}},
        {"0x41 bottom at 5:4",             1280, 1024, 0, 0x41,    {100, 440, 140, 480}, {100, 442.5f, 140, 480}},
        {"own centre (0x20001)",           1920, 1080, 0, 0x20001, {100, 10, 200, 20},   {112.5f, 10, 187.5f, 20}},
        {"centre (0x5) at 16:9",           1920, 1080, 0, 0x5,     {0, 10, 100, 20},     {80, 10, 155, 20}},
        {"full width left alone",          1920, 1080, 0, 0x25,    {0, 0, 640, 480},     {0, 0, 640, 480}},
        {"full width with 0x200",          1920, 1080, 0, 0x225,   {0, 0, 640, 480},     {80, 0, 560, 480}},
        {"slide-in off screen left alone", 1920, 1080, 0, 0x25,    {-200, 10, -100, 20}, {-200, 10, -100, 20}},
        {"nothing to do at 4:3",           1440, 1080, 0, 0x25,    {10, 10, 40, 20},     {10, 10, 40, 20}},
        {"no transform bit",               1920, 1080, 0, 0x400000 | 0x40000, {10, 10, 40, 20}, {10, 10, 40, 20}},
        {"0x800 at exactly 16:9",          1920, 1080, 0, 0x825,   {0, 10, 100, 20},     {0, 10, 100, 20}},
        {"0x1000 at exactly 16:9",         1920, 1080, 0, 0x1025,  {0, 10, 100, 20},     {0, 10, 100, 20}},
        {"0x800 wider than 16:9",          2560, 1080, 0, 0x825,   {0, 10, 100, 20},     {140, 10, 196.25f, 20}},
        {"0x1000 at 4:3",                  1280, 1024, 0, 0x1021,  {100, 0, 140, 40},    {100, 15, 140, 52.5f}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before RenderAt, so that the aspect values are worked out with this limit in place,
        // and given back at the end of each round.
        ScopedSetting limit(Config::MaxHUDWidth, c.maxHudWidth);
        RenderAt(c.width, c.height);
        const Drawn d = DrawWith(c.in, c.flags);
        // Without a draw the returned vertices are all zero, and the comparisons below would only
        // hide the real failure.
        ASSERT_EQ(gDrawn.size(), 1u);
        EXPECT_NEAR(d.x[0], c.out.left, 1e-3);
        EXPECT_NEAR(d.x[2], c.out.right, 1e-3);
        EXPECT_NEAR(d.y[0], c.out.top, 1e-3);
        EXPECT_NEAR(d.y[2], c.out.bottom, 1e-3);
        // Vertex 3 shares the left side with vertex 0, and vertex 1 the top, so the quad must
        // still be a rectangle.
        EXPECT_EQ(d.x[3], d.x[0]);
        EXPECT_EQ(d.y[1], d.y[0]);
    }
}

TEST_F(UiSceneFlagsTest, AnElementBeyondAnEdgeThatTheSqueezeWouldPullInCollapses) {
    RenderAt(1920, 1080);
    // Centred at x -20, overlapping the left edge: X(0) = 80 > 0. Every
    // vertex becomes the first one transformed.
    const Drawn d = DrawWith({-50, 100, 10, 140}, 0x25);
    for (uint32_t i = 0; i < 4; ++i) {
        // All four x come to 320 - 0.75 * 370 = 42.5. With the four corners on one point the quad
        // covers no area and nothing shows.
        EXPECT_FLOAT_EQ(d.x[i], 320 + 0.75f * (-50 - 320));
        EXPECT_FLOAT_EQ(d.y[i], 100);
    }
    // 0x200 skips the rule.
    const Drawn wide = DrawWith({-50, 100, 10, 140}, 0x225);
    // With 0x200 each corner is transformed on its own: the right side goes from 10 to 320 - 0.75
    // * 310 = 87.5 and the quad keeps its width.
    EXPECT_FLOAT_EQ(wide.x[1], 320 + 0.75f * (10 - 320));
    EXPECT_FLOAT_EQ(wide.y[2], 140);
}

TEST_F(UiSceneFlagsTest, PinnedEdgesKeepTheirXWhileTheRestMoves) {
    RenderAt(1920, 1080);
    // The left side lies on the screen edge, which 0x40000 pins. The right side lies on the
    // centre, where the squeeze moves nothing.
    const Drawn d = DrawWith({0, 10, 320, 20}, 0x40025);
    EXPECT_FLOAT_EQ(d.x[0], 0);   // without 0x40000 it would be 80
    EXPECT_FLOAT_EQ(d.x[1], 320); // the centre stays
    EXPECT_FLOAT_EQ(d.x[3], 0);
    // The same quad without 0x40000, to show that the pin comes from that bit: 320 - 0.75 * 320 =
    // 80.
    const Drawn loose = DrawWith({0, 10, 320, 20}, 0x25);
    EXPECT_FLOAT_EQ(loose.x[0], 80);
}

TEST_F(UiSceneFlagsTest, PauseScenesArePublishedHiddenOrMovedDown) {
    RenderAt(1920, 1080);
    struct Case {
        const char* name;
        UiSceneFlags flags;
        bool menuOpen;
        bool drawn;
        bool overlay, tall;
        float downFirst, downSecond; // added to vertices 1, 3 and 2, 4
    };
    // Flag 0x400, or 0x2000 while the options menu is open, keeps the quad from being drawn;
    // 0x2000 then publishes the overlay, and 0x4000 the tall layout. Otherwise 0x10000 moves the
    // four vertices down by 30, and 0x8000 moves only the second and fourth, by 30 or, with
    // 0x4000, by 15.
    const Case cases[] = {
        {"pause list (0x400)", 0x400, false, false, false, false, 0, 0},
        {"pause list with 0x2000 | 0x4000", 0x6400, false, false, true, true, 0, 0},
        {"0x2000 with the options menu open", 0x12000, true, false, true, false, 0, 0},
        {"0x2000 | 0x10000", 0x12000, false, true, false, false, 30, 30},
        {"0x2000 | 0x8000", 0xA000, false, true, false, false, 0, 30},
        {"0x2000 | 0x4000 | 0x8000", 0xE000, false, true, false, false, 0, 15},
        {"0x2000 | 0x4000 | 0x10000", 0x16000, false, true, false, false, 30, 30},
        {"0x2000 alone", 0x2000, false, true, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so a value published by an earlier one cannot pass for this one's.
        PauseSceneOverlay = PauseSceneTallLayout = false;
        OptionsMenuVisible = c.menuOpen;
        const Drawn d = DrawWith({100, 100, 200, 150}, c.flags);
        EXPECT_EQ(gDrawn.size(), c.drawn ? 1u : 0u);
        EXPECT_EQ(PauseSceneOverlay, c.overlay);
        EXPECT_EQ(PauseSceneTallLayout, c.tall);
        // A hidden quad has no vertices to compare, as DrawQuad returned zeros for it.
        if (!c.drawn) continue;
        EXPECT_FLOAT_EQ(d.y[0], 100 + c.downFirst);
        EXPECT_FLOAT_EQ(d.y[2], 150 + c.downFirst);
        EXPECT_FLOAT_EQ(d.y[1], 100 + c.downSecond);
        EXPECT_FLOAT_EQ(d.y[3], 150 + c.downSecond);
        EXPECT_FLOAT_EQ(d.x[0], 100) << "no transform bit: only moved";
    }
    // Moved and transformed: 30 lower, then squeezed about the centre.
    OptionsMenuVisible = false;
    // 0x12025 joins the move of 0x12000 to the centring of 0x25. At 16:9 y is not squeezed, so 100
    // becomes 130, while x goes to 155.
    const Drawn both = DrawWith({100, 100, 200, 150}, 0x12025);
    EXPECT_FLOAT_EQ(both.y[0], 130);
    EXPECT_FLOAT_EQ(both.x[0], 320 + 0.75f * (100 - 320));
}

TEST_F(UiSceneFlagsTest, TheFirstEngagedSlotGivesTheFlagsAndFlagsZeroOverrideTheScene) {
    RenderAt(1920, 1080);
    const Rect r {10, 10, 40, 20};
    // The three values fix different points, so x 10 tells which slot was used: 87.5 for the
    // centre, 167.5 for the right edge and 7.5 for the left.
    SceneDrawFlags = 0x3;
    CastDrawFlags = 0x9;
    CastInstanceDrawFlags = 0x5;
    EXPECT_FLOAT_EQ(DrawQuad(r).x[0], 320 + 0.75f * (10 - 320)) << "the record's flags first";
    CastInstanceDrawFlags = std::nullopt;
    EXPECT_FLOAT_EQ(DrawQuad(r).x[0], 640 + 0.75f * (10 - 640)) << "then the cast's";
    CastDrawFlags = std::nullopt;
    EXPECT_FLOAT_EQ(DrawQuad(r).x[0], 7.5f) << "then the scene's";
    // The scene slot still holds 0x3 here. If 0 were read as an empty slot, x would come out as
    // 7.5 and not 10.
    CastDrawFlags = 0; // an engaged 0 from the table
    EXPECT_FLOAT_EQ(DrawQuad(r).x[0], 10) << "a cast with flags 0 stays as it is";
}

TEST_F(UiSceneFlagsTest, TheMessageAlphaIsRecordedFromTheFirstVertex) {
    RenderAt(1920, 1080);
    MessageAlphaReference = 0;
    SceneDrawFlags = 0x100025;
    // Written directly because DrawQuad uses an alpha of 0xFF. 0x7B differs both from that and
    // from the 0 stored above, so neither can pass for a recorded value.
    WriteQuad({10, 10, 40, 20}, 0x7B);
    X86Context ctx = patch_test::ThreadContext(0);
    DrawUiQuadScaled(ctx, GuestMemoryBase, &RecordingDraw, GuestMemoryBase + kQuad);
    EXPECT_EQ(MessageAlphaReference, 0x7B);
}

TEST_F(UiSceneFlagsTest, GivenAnchorsAreUsedAsTheyAre) {
    RenderAt(1920, 1080);
    WriteQuad({100, 100, 200, 200});
    UiQuadRestore restore;
    // Each pair gives a coordinate and the place it goes to, for x and then for y. With the
    // squeeze of 0.75, x 100 lands on 50 and x 200 on 50 + 0.75 * 100 = 125, although the flags
    // name no edge or centre.
    TransformUiQuad(GuestMemoryBase + kQuad, 0x1, &restore, {100, 50}, true, {100, 100}, true);
    ASSERT_TRUE(restore.valid);
    EXPECT_FLOAT_EQ(QuadNow().left, 50);
    EXPECT_FLOAT_EQ(QuadNow().right, 125);
    EXPECT_FLOAT_EQ(QuadNow().top, 100);
    // The restore record keeps the x from before the transform, which is what puts the quad back
    // after a draw.
    EXPECT_FLOAT_EQ(restore.x[2], 200);
    UiQuadRestore untouched;
    // Without a quad nothing is saved, and valid stays false, so there is nothing to put back.
    TransformUiQuad(nullptr, 0x1, &untouched, {}, false, {}, false);
    EXPECT_FALSE(untouched.valid);
}

TEST_F(UiSceneFlagsTest, TheTableHoldsEachPathOnceAndLooksUpRegisteredObjects) {
    const auto rows = UiSceneFlagRows();
    // The table has one entry fewer than there are rows, because a path listed a second time does
    // not add an entry.
    EXPECT_EQ(UiSceneFlagTableSize(), rows.size() - 1) << "one path is listed twice";
    RecordScenePathHash(0x00A00000, "csdFiles/DemoHud.xncp/gauge");
    RecordScenePathHash(0x00A00010, "csdFiles/DemoHud.xncp/background");
    RecordScenePathHash(0x00A00020, "csdFiles/DemoHud.xncp/not in the table");
    EXPECT_EQ(LookupSceneFlags(0x00A00000), std::optional<UiSceneFlags>(0x43));
    // A listed path with flags 0 gives an engaged 0. The path that is not in the table and the
    // address that was never registered below both give an empty result.
    EXPECT_EQ(LookupSceneFlags(0x00A00010), std::optional<UiSceneFlags>(0));
    EXPECT_EQ(LookupSceneFlags(0x00A00020), std::nullopt);
    EXPECT_EQ(LookupSceneFlags(0x00A00030), std::nullopt);
}

TEST_F(UiSceneFlagsTest, TheSceneDrawSkipsMultiplayerScenesAndKeepsTheHudWord) {
    // The addresses are 0x100 apart, so the 64 bytes cleared for each scene do not run into the
    // next.
    const uint32_t boss = 0x00A10000, twoPlayer = 0x00A10100, gauge = 0x00A10200;
    RecordScenePathHash(boss, MpBossGaugeScenePath());
    RecordScenePathHash(twoPlayer, MpHiddenScenePaths()[0]);
    RecordScenePathHash(gauge, "csdFiles/DemoHud.xncp/gauge");
    // Zeroed records give the scene draw no layers to walk, so the test sees just its skip
    // decision and the words it sets.
    for (uint32_t scene : {boss, twoPlayer, gauge}) patch_test::Zero(scene, 64); // no layers
    const uint32_t savedPlayers = MpPlayerCount;
    struct Case {
        bool extended;
        uint32_t players;
        uint32_t scene;
        bool skipped, bossGauge;
    };
    // Both scenes are skipped with extended multiplayer on and more than two players: at 3 and 4,
    // not at 2, and not at 4 with the setting off. Skipping the boss gauge also raises
    // MpBossGaugeVisible. Other scenes are drawn at any of these counts.
    const Case cases[] = {
        {true, 4, boss, true, true},   {true, 3, twoPlayer, true, false}, {true, 4, gauge, false, false},
        {true, 2, boss, false, false}, {false, 4, boss, false, false},    {false, 4, twoPlayer, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extended << " " << c.players << " 0x" << std::hex << c.scene);
        ScopedSetting extended(Config::ExtendedMultiplayer, c.extended);
        MpPlayerCount = c.players;
        MpBossGaugeVisible = false;
        // A marker: a scene that is drawn replaces it with its own flags, so finding 0x77
        // afterwards means the scene was skipped before that point.
        SceneDrawFlags = 0x77;
        patch_test::SetWord(kGuestHudDisplayWord, 0);
        // Also a marker. The HUD word in guest memory is 0 in this loop, and a 0 must not
        // overwrite the value kept last.
        SavedHudDisplayWord = 0x55;
        X86Context ctx = patch_test::ThreadContext(0);
        const uint32_t slot = patch_test::Call(LookupGuestFunction(0x0038B5E0), ctx, {c.scene});
        // The routine takes its return address and leaves the scene argument to the caller.
        EXPECT_EQ(ctx.esp, slot + 4);
        EXPECT_EQ(MpBossGaugeVisible, c.bossGauge);
        EXPECT_EQ(SceneDrawFlags == std::optional<UiSceneFlags>(0x77), c.skipped) << "the slot is set when drawn";
        EXPECT_EQ(SavedHudDisplayWord.load(), 0x55u) << "a zero HUD word is not kept";
    }
    MpPlayerCount = savedPlayers;
    // A word other than 0 is kept. The same call puts the gauge's table flags, 0x43, into the
    // scene slot, where they remain after it returns.
    patch_test::SetWord(kGuestHudDisplayWord, 0x10003);
    X86Context ctx = patch_test::ThreadContext(0);
    patch_test::Call(LookupGuestFunction(0x0038B5E0), ctx, {gauge});
    EXPECT_EQ(SavedHudDisplayWord.load(), 0x10003u);
    EXPECT_EQ(SceneDrawFlags, std::optional<UiSceneFlags>(0x43));
    // Guest memory is not reset between tests, so the word goes back to 0 by hand.
    patch_test::SetWord(kGuestHudDisplayWord, 0);
}
