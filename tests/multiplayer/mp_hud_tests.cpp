// The HUD for three and four players on a headless UI library (the program's
// font atlas, a 640x480 display) over laid-out guest data: its gate and
// fade, the digit quads exactly (positions, half-texel UV inset, corner
// colours, index order), the timer's texts, the gauges' pieces and fill,
// the wide panel drawn in exactly one frame per request, the shared
// counters, and the player panels from the viewport records and from the
// fallback layout. The texture slots hold stand-in records (the draw list
// only carries their addresses); an empty slot skips its pieces.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "gpu/guest_resource.h"
#include "mp_world.h"
#include "multiplayer/extended_multiplayer_hud.h"
#include "multiplayer/mp_stats.h"
#include "multiplayer/mp_viewports.h"
#include "res/ui_images.h"
#include "runtime/guest_call.h"
#include "ui/ui_component_frames.h"

namespace {

using namespace mp_test;
using Kind = SlotSpec::Kind;
namespace hud = ExtendedMultiplayerHud;

constexpr uint32_t kModeRecord = 0x00E58000;
constexpr uint32_t kHudDisplayByte = 0x0054DE78, kFade = 0x005394B8, kTimer = 0x0054DDC4, kPanelFill = 0x005595EC;

// One textured quad of the background list: its texture and its four
// vertices as written, and the six indices relative to the first.
struct Quad {
    ImTextureID texture;
    ImDrawVert v[4];
    int order[6];
    ImVec2 Min() const { return v[0].pos; }
    ImVec2 Max() const { return v[2].pos; }
};

class MpHudTest : public UiComponentFrames {
protected:
    static void SetUpTestSuite() {
        UiComponentFrames::SetUpTestSuite();
        SetUpGuestHeaps();
    }

    void SetUp() override {
        UiComponentFrames::SetUp();
        SetDisplay(640, 480);
        savedCount_ = MpPlayerCount;
        savedSwitch_ = Config::ExtendedMultiplayer.Value;
        Config::ExtendedMultiplayer.SetValue(true);
        MpPlayerCount = 4;
        for (int i = 0; i < hud::kTextureSlots; ++i) hud::Textures[i].reset(&textures_[i]);
        patch_test::Zero(0x00E10000, 0x60000);
        patch_test::Zero(split_screen::kViewportRecords, 5 * split_screen::kViewportRecordSize);
        for (uint32_t address :
             {kMpSlotListBegin, kMpSlotListEnd, kMpGameStateWord, kFade, kTimer, kPanelFill, 0x0054DDCCu, 0x0054DDD0u})
            SetWord(address, 0);
        GuestStore<uint8_t>(GuestMemoryBase, 0x0054DE7A, 0);
        GuestStore<uint8_t>(GuestMemoryBase, kHudDisplayByte, 1);
        SetWord(kMpModeRecordWord, kModeRecord);
        SetWord(kModeRecord + 8, 3);
        MpHudCounters[0] = MpHudCounters[1] = {};
        MpHudPanelRequest = false;
    }
    void TearDown() override {
        for (auto& texture : hud::Textures) (void)texture.release();
        MpPlayerCount = savedCount_;
        Config::ExtendedMultiplayer.SetValue(savedSwitch_);
        SetWord(kMpModeRecordWord, 0);
        UiComponentFrames::TearDown();
    }

    void DrawFrame() {
        Frame(1.0f / 60, [] { hud::Draw(); });
    }

    ImTextureID Slot(int slot) { return &textures_[slot - 1]; }

    // The textured quads of the background list (rectangle fills and
    // outlines are not textured with a slot's texture).
    std::vector<Quad> Quads(int slot = 0) {
        std::vector<Quad> out;
        const ImDrawList& list = Background();
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback) continue;
            bool ours = false;
            for (int s = 1; s <= hud::kTextureSlots; ++s) ours = ours || cmd.TextureId == Slot(s);
            if (!ours || (slot && cmd.TextureId != Slot(slot))) continue;
            for (unsigned q = 0; q + 6 <= cmd.ElemCount; q += 6) {
                Quad quad {cmd.TextureId, {}, {}};
                unsigned first = 0xFFFFFFFF;
                for (unsigned k = 0; k < 6; ++k)
                    first = std::min(first, unsigned(list.IdxBuffer[cmd.IdxOffset + q + k]) + cmd.VtxOffset);
                for (unsigned k = 0; k < 6; ++k)
                    quad.order[k] = int(list.IdxBuffer[cmd.IdxOffset + q + k] + cmd.VtxOffset - first);
                for (unsigned k = 0; k < 4; ++k) quad.v[k] = list.VtxBuffer[first + k];
                out.push_back(quad);
            }
        }
        return out;
    }

    // The text the digit quads spell, read back from their texture
    // coordinates, one string per run of quads on one line (same top).
    std::vector<std::string> DigitTexts() {
        std::vector<std::string> texts;
        ImVec2 next(-1e30f, -1e30f); // where the next glyph of the same text would start
        for (const Quad& q : Quads(4)) {
            const int column = int(std::floor(q.v[0].uv.x * 64 / 16)), row = int(std::floor(q.v[0].uv.y * 64 / 18));
            const int g = row * 4 + column;
            const char c = g == 10 ? ':' : g == 11 ? '/' : char('0' + g);
            if (q.v[0].pos.y != next.y || std::fabs(q.v[0].pos.x - next.x) > 0.01f) texts.emplace_back();
            next = ImVec2(q.v[1].pos.x, q.v[0].pos.y);
            texts.back() += c;
        }
        return texts;
    }

    // The bounding box of the vertices of colour `colour` (none: empty).
    ImVec4 BoxOfColour(ImU32 colour) {
        ImVec4 box(1e30f, 1e30f, -1e30f, -1e30f);
        for (const ImDrawVert& v : Background().VtxBuffer) {
            if (v.col != colour) continue;
            box = ImVec4(std::min(box.x, v.pos.x), std::min(box.y, v.pos.y), std::max(box.z, v.pos.x),
                         std::max(box.w, v.pos.y));
        }
        return box;
    }

    GuestTexture textures_[hud::kTextureSlots] {};
    uint32_t savedCount_ = 2;
    bool savedSwitch_ = false;
};

// 4 players on 640x480: h = min(480/960, 640/1280) * 1.25, m = 0.9 h.
constexpr float kH4 = 0.625f, kM4 = 0.9f * 0.625f;

TEST_F(MpHudTest, GateAndFade) {
    struct Case {
        const char* name;
        bool on;
        uint32_t players;
        uint8_t display;
        bool modeRecord;
        int32_t mode;
        float fade;
        bool drawn;
        int alpha;
    };
    const Case cases[] = {
        {"playing", true, 4, 1, true, 3, 0, true, 255},
        {"three players, mode 9", true, 3, 1, true, 9, 0, true, 255},
        {"fade 0.25: 75 %", true, 4, 1, true, 2, 0.25f, true, 191},
        {"negative fade counts as 0", true, 4, 1, true, 7, -3, true, 255},
        {"fade above 1", true, 4, 1, true, 3, 1.01f, false, 0},
        {"fade 1", true, 4, 1, true, 3, 1.0f, false, 0},
        {"code off", false, 4, 1, true, 3, 0, false, 0},
        {"two players", true, 2, 1, true, 3, 0, false, 0},
        {"HUD hidden", true, 4, 0, true, 3, 0, false, 0},
        {"no mode record", true, 4, 1, false, 3, 0, false, 0},
        {"mode 4", true, 4, 1, true, 4, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config::ExtendedMultiplayer.SetValue(c.on);
        MpPlayerCount = c.players;
        GuestStore<uint8_t>(GuestMemoryBase, kHudDisplayByte, c.display);
        SetWord(kMpModeRecordWord, c.modeRecord ? kModeRecord : 0);
        SetWord(kModeRecord + 8, uint32_t(c.mode));
        SetFloat(kFade, c.fade);
        DrawFrame();
        const std::vector<Quad> digits = Quads(4);
        if (!c.drawn) {
            EXPECT_EQ(Background().VtxBuffer.Size, 0);
            continue;
        }
        ASSERT_EQ(DigitTexts(), std::vector<std::string> {"00:00:00"});
        EXPECT_EQ(int(digits[0].v[0].col >> IM_COL32_A_SHIFT), c.alpha);
    }
}

TEST_F(MpHudTest, DigitQuadsExactly) {
    Frame(1.0f / 60, [] { hud::DrawDigits(ImGui::GetBackgroundDrawList(), 100, 50, 2, "7:/x3", 0.5f); });
    const std::vector<Quad> quads = Quads(4);
    ASSERT_EQ(quads.size(), 4u); // 'x' takes its width but draws nothing
    const int glyphs[4] = {7, 10, 11, 3};
    const float lefts[4] = {100 - 16 * 2 * 5 / 2.0f, 52, 84, 148};
    const ImU32 white = IM_COL32(255, 255, 255, 127), grey = IM_COL32(128, 128, 128, 127);
    for (size_t i = 0; i < quads.size(); ++i) {
        SCOPED_TRACE(i);
        const Quad& q = quads[i];
        const float x = i == 0 ? lefts[0] : lefts[0] + 32 * (i < 3 ? float(i) : 4.0f);
        const float u0 = ((glyphs[i] % 4) * 16 + 0.5f) / 64, u1 = ((glyphs[i] % 4) * 16 + 15.5f) / 64;
        const float v0 = ((glyphs[i] / 4) * 18 + 0.5f) / 64, v1 = ((glyphs[i] / 4) * 18 + 17.5f) / 64;
        const ImVec2 pos[4] = {{x, 50}, {x + 32, 50}, {x + 32, 86}, {x, 86}};
        const ImVec2 uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
        const ImU32 col[4] = {white, grey, white, grey};
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(q.v[k].pos.x, pos[k].x) << k;
            EXPECT_FLOAT_EQ(q.v[k].pos.y, pos[k].y) << k;
            EXPECT_FLOAT_EQ(q.v[k].uv.x, uv[k].x) << k;
            EXPECT_FLOAT_EQ(q.v[k].uv.y, uv[k].y) << k;
            EXPECT_EQ(q.v[k].col, col[k]) << k;
        }
        EXPECT_EQ(std::vector<int>(q.order, q.order + 6), (std::vector<int> {0, 1, 3, 1, 2, 3}));
    }
    // Without the font nothing is drawn.
    (void)hud::Textures[3].release();
    Frame(1.0f / 60, [] { hud::DrawDigits(ImGui::GetBackgroundDrawList(), 100, 50, 2, "123", 1); });
    EXPECT_TRUE(Quads().empty());
}

TEST_F(MpHudTest, TimerTexts) {
    struct Case {
        float seconds;
        const char* text;
    };
    const Case cases[] = {{6000, "99:59:99"}, {1e30f, "99:59:99"},  {59.999f, "00:59:99"},
                          {-5, "00:00:00"},   {754.5f, "12:34:50"}, {5999.99f, "99:59:99"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetFloat(kTimer, c.seconds);
        DrawFrame();
        ASSERT_FALSE(DigitTexts().empty());
        EXPECT_EQ(DigitTexts()[0], c.text);
        // Centred at x 320, top 20 h, scale h.
        const std::vector<Quad> q = Quads(4);
        EXPECT_FLOAT_EQ(q[0].v[0].pos.x, 320 - 16 * kH4 * 8 / 2);
        EXPECT_FLOAT_EQ(q[0].v[0].pos.y, 20 * kH4);
    }
    // The alternate timer while its gate is open.
    SetFloat(kTimer, 1);
    SetFloat(0x0054DDCC, 1);
    SetFloat(0x0054DDD0, 61);
    GuestStore<uint8_t>(GuestMemoryBase, 0x0054DE7A, 1);
    DrawFrame();
    EXPECT_EQ(DigitTexts()[0], "01:01:00");
}

TEST_F(MpHudTest, GaugesFillFromTheGameStateRecord) {
    SetWord(kMpGameStateWord, kGameState);
    const float gy = 20 * kH4 + (18 * kH4 - 21 * kM4) / 2;
    const float leftX = 320 - 74 * kH4 - 188.5f * kM4, rightX = 320 + 74 * kH4;
    struct Case {
        const char* name;
        int32_t value1, max1, value2, max2;
        float fill1, fill2; // -1: no fill piece
    };
    const Case cases[] = {
        {"halves", 5, 10, 1, 4, 0.5f, 0.25f},
        {"maximum 0: empty", 5, 0, 3, 0, -1, -1},
        {"over the maximum: full", 50, 10, 9, 4, 1, 1},
        {"negative: empty", -5, 10, 0, 4, -1, -1},
    };
    const ImU32 rightFill = 0xFFC69500, leftFill = 0xFF0000FF;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetWord(kGameState + 1804, uint32_t(c.value1));
        SetWord(kGameState + 1808, uint32_t(c.max1));
        SetWord(kGameState + 1816, uint32_t(c.value2));
        SetWord(kGameState + 1820, uint32_t(c.max2));
        DrawFrame();
        std::vector<Quad> fills;
        for (const Quad& q : Quads(5))
            if (q.v[0].col == rightFill || q.v[0].col == leftFill) fills.push_back(q);
        ASSERT_EQ(fills.size(), size_t(c.fill1 >= 0) + size_t(c.fill2 >= 0));
        for (const Quad& q : fills) {
            EXPECT_FLOAT_EQ(q.v[0].uv.x, 1.0f / 256);
            EXPECT_FLOAT_EQ(q.v[0].uv.y, 47.0f / 256);
            EXPECT_FLOAT_EQ(q.v[2].uv.x, 165.0f / 256);
            EXPECT_FLOAT_EQ(q.Min().y, gy + 4 * kM4);
            EXPECT_FLOAT_EQ(q.Max().y, gy + 17 * kM4);
            if (q.v[0].col == rightFill) {
                EXPECT_FLOAT_EQ(q.Min().x, rightX + 22 * kM4);
                EXPECT_FLOAT_EQ(q.Max().x, rightX + (22 + 156.5f * c.fill1) * kM4);
            } else {
                EXPECT_FLOAT_EQ(q.Min().x, leftX + (164.5f - 155 * c.fill2) * kM4);
                EXPECT_FLOAT_EQ(q.Max().x, leftX + 164.5f * kM4);
            }
        }
        // Each gauge: three bar segments, its end cap, its emblem (and the fill).
        EXPECT_EQ(Quads(5).size(), 10 + fills.size());
        // The two backgrounds in shade 80.
        const ImVec4 shade = BoxOfColour(IM_COL32(0, 0, 0, 80));
        EXPECT_FLOAT_EQ(shade.x, leftX + 5.5f * kM4);
        EXPECT_FLOAT_EQ(shade.z, rightX + 182 * kM4);
        EXPECT_FLOAT_EQ(shade.y, gy + 1.4f * kM4);
    }
}

TEST_F(MpHudTest, PanelIsDrawnInExactlyOneFramePerRequest) {
    SetFloat(kPanelFill, 0.5f);
    MpHudPanelRequest = true;
    DrawFrame();
    const float gy = 20 * kH4 + (18 * kH4 - 21 * kM4) / 2;
    const float x0 = 320 - 149.5f * kM4, c = gy + 50 * kM4 + 6 * kH4;
    const std::vector<Quad> pieces = Quads(7);
    ASSERT_EQ(pieces.size(), 6u);
    struct Piece {
        float x0, y0, x1, y1, u0, v0, u1, v1;
    };
    const Piece expected[6] = {{10, 0, 123, 33, 31, 45, 255, 109},    {123, 0, 251, 20, 1, 3, 255, 41},
                               {250, 0, 288, 33, 159, 113, 233, 177}, {9, 4, 279 * 0.5f + 9, 14, 1, 197, 255, 215},
                               {0, 0, 10, 33, 11, 45, 29, 109},       {288, 0, 299, 33, 235, 113, 255, 177}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const Piece& e = expected[i];
        EXPECT_FLOAT_EQ(pieces[i].Min().x, x0 + e.x0 * kM4);
        EXPECT_FLOAT_EQ(pieces[i].Min().y, c + e.y0 * kM4);
        EXPECT_FLOAT_EQ(pieces[i].Max().x, x0 + e.x1 * kM4);
        EXPECT_FLOAT_EQ(pieces[i].Max().y, c + e.y1 * kM4);
        EXPECT_FLOAT_EQ(pieces[i].v[0].uv.x, e.u0 / 256);
        EXPECT_FLOAT_EQ(pieces[i].v[0].uv.y, e.v0 / 256);
        EXPECT_FLOAT_EQ(pieces[i].v[2].uv.x, e.u1 / 256);
        EXPECT_FLOAT_EQ(pieces[i].v[2].uv.y, e.v1 / 256);
    }
    const ImVec4 shade = BoxOfColour(IM_COL32(0, 0, 0, 150));
    EXPECT_FLOAT_EQ(shade.x, x0 + 9 * kM4);
    EXPECT_FLOAT_EQ(shade.w, c + 14 * kM4);
    EXPECT_FALSE(MpHudPanelRequest);
    DrawFrame();
    EXPECT_TRUE(Quads(7).empty()) << "a request is drawn once";
    // Fill 0: no fill piece; an empty slot: only the shade.
    MpHudPanelRequest = true;
    SetFloat(kPanelFill, -1);
    DrawFrame();
    EXPECT_EQ(Quads(7).size(), 5u);
    (void)hud::Textures[6].release();
    MpHudPanelRequest = true;
    DrawFrame();
    EXPECT_TRUE(Quads(7).empty());
    EXPECT_LT(BoxOfColour(IM_COL32(0, 0, 0, 150)).x, 1e30f);
}

TEST_F(MpHudTest, SharedCountersShowClampedValuesOnce) {
    struct Case {
        const char* name;
        uint32_t value, maximum;
        const char* text;
    };
    const Case cases[] = {{"plain", 3, 12, "3/12"},
                          {"negative values show 0", uint32_t(-4), uint32_t(-1), "0/0"},
                          {"above 999 shows 999", 1500, 100000, "999/999"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(MpRecordHudCounter(1, c.value, c.maximum));
        DrawFrame();
        const std::vector<std::string> texts = DigitTexts();
        ASSERT_EQ(texts.size(), 2u); // the timer and the counter
        EXPECT_EQ(texts[1], c.text);
        // Record 1: the box from x on, the text 35 h after x.
        const float a = 28 * kH4 + 74 * kH4 + 188.5f * kM4;
        const std::vector<Quad> emblem = Quads(6);
        ASSERT_EQ(emblem.size(), 1u);
        const float box = 30 * kH4, e = 0.8f * box, ew = 0.8074074f * e;
        EXPECT_FLOAT_EQ(emblem[0].Min().x, 320 + a + (box - ew) / 2);
        EXPECT_FLOAT_EQ(emblem[0].Min().y, 20 * kH4 + 9 * kH4 - 15 * kH4 + (box - e) / 2);
        EXPECT_EQ(emblem[0].v[0].col, IM_COL32(51, 140, 255, 255));
        const std::vector<Quad> digits = Quads(4);
        EXPECT_FLOAT_EQ(digits[8].v[0].pos.x, 320 + a + 35 * kH4);
        // The box's fill (its anti-aliased edge lies half a pixel inside).
        const ImVec4 grey = BoxOfColour(IM_COL32(0x6E, 0x6E, 0x6E, 255));
        EXPECT_NEAR(grey.x, 320 + a + 0.5f, 0.01f);
        EXPECT_NEAR(grey.z, 320 + a + box - 0.5f, 0.01f);
        DrawFrame();
        EXPECT_EQ(DigitTexts().size(), 1u) << "a counter record is drawn in one frame only";
    }
    // Record 0: box left of its x, red tint. Other records are ignored.
    MpRecordHudCounter(0, 1, 2);
    MpRecordHudCounter(2, 5, 5);
    MpRecordHudCounter(0xFFFFFFFF, 5, 5);
    DrawFrame();
    EXPECT_EQ(DigitTexts(), (std::vector<std::string> {"00:00:00", "1/2"}));
    const std::vector<Quad> red = Quads(6);
    ASSERT_EQ(red.size(), 1u);
    EXPECT_EQ(red[0].v[0].col, IM_COL32(242, 38, 38, 255));
    // Two players: the game draws its own.
    MpPlayerCount = 2;
    EXPECT_FALSE(MpRecordHudCounter(0, 1, 2));
}

// Player panels: quadrants from the viewport records, thirds from the
// fallback, failed stat queries skipped.
TEST_F(MpHudTest, PlayerPanels) {
    // Live players of indices 0 to 2 (none of index 3), with character
    // values 5, 2 and 9.
    constexpr uint32_t kEntries = 0x00E10000, kObjects = 0x00E20000, kRecords = 0x00E30000;
    const uint32_t characters[3] = {5, 2, 9};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t object = kObjects + 0x400 * i, holder = kEntries + 0x100 + 4 * i;
        const uint32_t record = kRecords + 0x100 * i, second = record + 0x80;
        SetWord(kEntries + 8 * i, holder);
        SetWord(holder, object);
        SetWord(object + kMpPlayerIndex, i);
        SetWord(object + kMpPlayerCharacter, record);
        SetWord(record, 0x0044B5A4);
        SetWord(record + 52, second);
        SetWord(second, 0x00470000);
        SetWord(second + 24, characters[i]);
    }
    SetWord(kMpSlotListBegin, kEntries);
    SetWord(kMpSlotListEnd, kEntries + 24);
    // The extra block exists once the game asked for player 3's record.
    X86Context ctx = patch_test::ThreadContext(0);
    patch_test::Call(&MpPlayerStatRecord, ctx, {2}, kMpStatTable);
    const uint32_t block = ctx.eax;
    ASSERT_NE(block, 0u);
    SetWord(block + kMpStatCounterA, 1);
    SetWord(block + kMpStatCounterB, 1234);
    SetWord(kMpStatTable + kMpStatRecordsOffset + kMpStatCounterA, 7);

    // Viewport records: 640x480 split into quadrants, the display 640x480.
    const int32_t rects[5][4] = {
        {0, 0, 640, 480}, {0, 0, 320, 240}, {320, 0, 320, 240}, {0, 240, 320, 240}, {320, 240, 320, 240}};
    for (uint32_t n = 0; n < 5; ++n)
        for (uint32_t f = 0; f < 4; ++f)
            GuestStore<int32_t>(GuestMemoryBase, split_screen::ViewportRecord(n) + 4 * f, rects[n][f]);
    DrawFrame();
    // Player 4 has no live object: three panels. Player 1 and 3 have
    // character values 5 and 9 (column 0 of the six, and the other icon).
    const std::vector<Quad> icons = Quads(1);
    ASSERT_EQ(icons.size(), 3u);
    const float l = 0.5f;
    struct Panel {
        float x, y;
    };
    const Panel panels[3] = {{0, 0}, {320, 0}, {0, 240}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Quad& icon = icons[size_t(i)];
        const float r = panels[i].y + 240 - 38 * l, s = r - 29 * l;
        EXPECT_FLOAT_EQ(icon.Min().x, panels[i].x + 20 * l);
        EXPECT_FLOAT_EQ(icon.Min().y, s);
        EXPECT_FLOAT_EQ(icon.Max().x, panels[i].x + 56 * l);
        EXPECT_FLOAT_EQ(icon.Max().y, s + 36 * l);
    }
    EXPECT_EQ(DigitTexts(), (std::vector<std::string> {"00:00:00", "007", "000", "000", "000", "001", "999"}));
    const std::vector<Quad> six = Quads(3);
    ASSERT_EQ(six.size(), 2u); // players 1 and 2 (values 5 and 2)
    EXPECT_FLOAT_EQ(six[0].v[0].uv.x, 0.0f);
    EXPECT_FLOAT_EQ(six[0].v[2].uv.x, 1.0f / 6);
    EXPECT_FLOAT_EQ(six[1].v[0].uv.x, 2.0f / 6);
    EXPECT_FLOAT_EQ(six[0].Min().x, 320 - 56 * l);
    const std::vector<Quad> other = Quads(2);
    ASSERT_EQ(other.size(), 1u); // player 3, value 9
    EXPECT_FLOAT_EQ(other[0].Min().x, 320 - 56 * l);
    EXPECT_FLOAT_EQ(other[0].Min().y, 480 - 38 * l - 29 * l);

    // No viewport records: three players in thirds, L = min(1, 213.3/640) * 1.5.
    patch_test::Zero(split_screen::kViewportRecords, 5 * split_screen::kViewportRecordSize);
    MpPlayerCount = 3;
    DrawFrame();
    const std::vector<Quad> thirds = Quads(1);
    ASSERT_EQ(thirds.size(), 3u);
    const float pw = 640.0f / 3, l3 = std::min(480.0f / 480, pw / 640) * 1.5f;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(thirds[size_t(i)].Min().x, pw * float(i) + 20 * l3);
        EXPECT_FLOAT_EQ(thirds[size_t(i)].Min().y, 480 - 38 * l3 - 29 * l3);
    }
    // A failed image: counter A's icon missing, the digits still drawn.
    (void)hud::Textures[0].release();
    DrawFrame();
    EXPECT_TRUE(Quads(1).empty());
    EXPECT_EQ(DigitTexts().size(), 7u);
}

} // namespace

namespace {

// The seven images as the build drew them: their sizes, and opaque texels
// where the HUD cuts its pieces from them (transparent ones where a piece
// must let the game show through).
TEST(MpHudArt, ImagesHaveTheSizesAndPiecesTheLayoutCutsFrom) {
    struct Image {
        const EmbeddedBlob* blob;
        int width, height;
    };
    const Image images[7] = {{&MpCounterIconImage, 40, 40},     {&MpCharacterIconImage, 40, 40},
                             {&MpCharacterIconsImage, 252, 42}, {&MpDigitFontImage, 64, 64},
                             {&MpGaugeImage, 128, 128},         {&MpCounterEmblemImage, 64, 128},
                             {&MpGaugePanelImage, 128, 128}};
    std::vector<RgbaImage> decoded;
    for (const Image& image : images) {
        Error error;
        std::optional<RgbaImage> rgba = DecodeEmbeddedImage(*image.blob, &error);
        ASSERT_TRUE(rgba) << error.Message();
        EXPECT_EQ(rgba->width, image.width);
        EXPECT_EQ(rgba->height, image.height);
        decoded.push_back(std::move(*rgba));
    }
    const auto alpha = [&](int slot, int x, int y) {
        const RgbaImage& image = decoded[size_t(slot - 1)];
        return image.pixels[(size_t(y) * image.width + x) * 4 + 3];
    };
    EXPECT_EQ(alpha(1, 20, 20), 255); // the coin's centre
    EXPECT_EQ(alpha(1, 0, 0), 0);     // its corner
    // Every digit cell holds ink, and nothing crosses into the cell below.
    for (int g = 0; g < 12; ++g) {
        int ink = 0;
        for (int y = 18 * (g / 4); y < 18 * (g / 4) + 18; ++y)
            for (int x = 16 * (g % 4); x < 16 * (g % 4) + 16; ++x) ink += alpha(4, x, y) > 128 ? 1 : 0;
        EXPECT_GT(ink, 8) << g;
    }
    for (int x = 0; x < 64; ++x) EXPECT_EQ(alpha(4, x, 54), 0) << x;
    EXPECT_EQ(alpha(5, 40, 29), 255);  // the fill band (UV 1,47 - 165,71)
    EXPECT_EQ(alpha(5, 20, 11), 0);    // the bar segment's clear middle
    EXPECT_EQ(alpha(5, 20, 2), 255);   // its frame
    EXPECT_EQ(alpha(7, 60, 102), 255); // the wide panel's fill band (UV 1,197 - 255,215)
    EXPECT_EQ(alpha(7, 60, 40), 255);  // its left body
}

} // namespace
