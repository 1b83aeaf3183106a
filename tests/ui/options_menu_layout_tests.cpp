// The options menu's pieces read from the draw list: the list's scroll rule
// and arrows over lists of 5, 9 and 10 test rows, the category strip (shrink,
// icon cells, the five binding pages), the description box (centred,
// scrolling after its delay, restarted only by another text) and the preview
// box (the gauge's clamps and its follow, the value arrows and their bounce).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "locale/locale.h"
#include "locale/locale_format.h"
#include "options_menu_frames.h"
#include "support/scoped_setting.h"
#include "ui/annotated_text.h"
#include "ui/option_rows.h"
#include "ui/options_menu_boxes.h"

namespace {

using namespace options_menu_test;
using OptionsMenu::State;
using overlay_test::ListItem;

constexpr float kS = 1.5f; // UiScale at 1280x720

class OptionsMenuLayoutTest : public OptionsMenuFrames {
protected:
    void SetUp() override {
        OptionsMenuFrames::SetUp();
        void* memory = ::operator new(sizeof(GuestTexture));
        std::memset(memory, 0, sizeof(GuestTexture));
        ArrowTexture.reset(static_cast<GuestTexture*>(memory));
    }
    void TearDown() override {
        ArrowTexture.reset();
        OptionsMenuFrames::TearDown();
    }

    // A list of `rows` test rows; each places itself by the scroll rule and
    // records the top it worked out.
    void UseRows(int rows) {
        SetOptionRowsForTesting([this, rows](X86Context*, ImVec2 origin, ImVec2, const std::string&) {
            tops_.assign(rows, 0);
            for (int row = 0; row < rows; ++row) {
                ApplyRowScroll();
                tops_[row] = OptionRowTop(origin, row);
                origin_ = origin;
            }
            return rows;
        });
    }

    // Opens from the title, enters the rows, and lets the list settle.
    void OpenRows(int rows) {
        UseRows(rows);
        OpenIdle();
        Steps(4);
        Step(kRecordAccept);
        Steps(2);
        ASSERT_EQ(State.MenuFocus, kFocusRows);
        ASSERT_EQ(State.RowCount, rows);
    }

    // One press of a direction, then its release.
    void Move(uint32_t direction) {
        Step(0, direction);
        Step();
    }

    // The rows inside the five-row window, by where they placed themselves.
    std::vector<int> VisibleRows() const {
        std::vector<int> visible;
        for (size_t row = 0; row < tops_.size(); ++row) {
            const float line = (tops_[row] - origin_.y) / (48 * kS);
            if (line > -0.5f && line < 4.5f) visible.push_back(int(row));
        }
        return visible;
    }

    static std::vector<ListItem> ArrowQuads() {
        std::vector<ListItem> out;
        for (const ListItem& item : Items())
            if (!item.effect && item.texture == static_cast<ImTextureID>(ArrowTexture.get())) out.push_back(item);
        return out;
    }

    std::vector<float> tops_;
    ImVec2 origin_;
};

std::vector<int> Range(int first, int last) {
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(i);
    return v;
}

TEST_F(OptionsMenuLayoutTest, AListOfFiveNeverScrollsAndHasNoArrows) {
    OpenRows(5);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(State.RowScroll, 0) << State.RowCursor;
        EXPECT_EQ(VisibleRows(), Range(0, 4));
        EXPECT_TRUE(ArrowQuads().empty());
        Move(kRecordDown);
    }
}

TEST_F(OptionsMenuLayoutTest, AListOfNineScrollsOneRowAtATimeAndJumpsBackFromItsEnd) {
    OpenRows(9);
    // Cursor 0 to 3: the first row at the top.
    for (int cursor = 0; cursor <= 3; ++cursor) {
        ASSERT_EQ(State.RowCursor, cursor);
        EXPECT_EQ(State.RowScroll, 0);
        Move(kRecordDown);
    }
    EXPECT_EQ(State.RowCursor, 4);
    EXPECT_EQ(State.RowScroll, 1) << "row 4 scrolls by one";
    EXPECT_EQ(VisibleRows(), Range(1, 5));
    for (int i = 0; i < 4; ++i) Move(kRecordDown);
    ASSERT_EQ(State.RowCursor, 8);
    EXPECT_EQ(VisibleRows(), Range(4, 8));
    Steps(30); // the arrows' bounces and fades run out
    EXPECT_EQ(State.ScrollArrows.upAlpha, 1.0f);
    EXPECT_EQ(State.ScrollArrows.downAlpha, 0.0f) << "only the up arrow";
    // The arrows keep their places: 12 s left of the band's right edge, on
    // the text lines of the first and fifth visible rows. A hidden one is
    // transparent and not drawn.
    const float panelTop = 136 * kS, clipTop = panelTop + 15 * kS, clipBottom = panelTop + 255 * kS;
    std::vector<ListItem> arrows = ArrowQuads();
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_NEAR(arrows[0].min.x, 1280 - 12 * kS - 7.5f * kS, 1e-3f);
    EXPECT_NEAR(arrows[0].max.x - arrows[0].min.x, 15 * kS, 1e-3f);
    EXPECT_NEAR(arrows[0].min.y, clipTop + 17 * kS - 7.5f * kS, 1e-3f);

    Move(kRecordDown);
    EXPECT_EQ(State.RowCursor, 0);
    EXPECT_EQ(State.RowScroll, 0) << "straight back to the start";
    EXPECT_EQ(VisibleRows(), Range(0, 4));
    Steps(30);
    EXPECT_EQ(State.ScrollArrows.upAlpha, 0.0f);
    EXPECT_EQ(State.ScrollArrows.downAlpha, 1.0f) << "only the down arrow";
    arrows = ArrowQuads();
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_NEAR(arrows[0].min.x, 1280 - 12 * kS - 7.5f * kS, 1e-3f);
    EXPECT_NEAR(arrows[0].max.y, clipBottom - 48 * kS + 17 * kS + 7.5f * kS, 1e-3f);
}

TEST_F(OptionsMenuLayoutTest, AListOfTenKeepsItsLastRowsInViewUntilTheCursorReachesTheSecondLine) {
    OpenRows(10);
    Move(kRecordUp); // from 0 to the last row
    ASSERT_EQ(State.RowCursor, 9);
    EXPECT_EQ(VisibleRows(), Range(5, 9));
    for (int cursor = 8; cursor >= 6; --cursor) {
        Move(kRecordUp);
        ASSERT_EQ(State.RowCursor, cursor);
        EXPECT_EQ(VisibleRows(), Range(5, 9)) << cursor;
    }
    Move(kRecordUp);
    ASSERT_EQ(State.RowCursor, 5);
    EXPECT_EQ(VisibleRows(), Range(4, 8)) << "the cursor on the second line";
    Steps(20);
    EXPECT_EQ(State.ScrollArrows.upAlpha, 1.0f);
    EXPECT_EQ(State.ScrollArrows.downAlpha, 1.0f);
}

TEST_F(OptionsMenuLayoutTest, TheOpenSoundTestListCountsItsTracks) {
    OpenRows(3);
    State.SoundTestOpen = true;
    State.SoundTestTracks = {1, 2, 3, 4, 5, 6, 7};
    Steps(10);
    EXPECT_EQ(State.RowCount, 7);
    EXPECT_EQ(ArrowQuads().size(), 1u) << "the down arrow: more below";
}

// The strip's icons, in entry order.
std::vector<ListItem> IconQuads() {
    std::vector<ListItem> out;
    for (const ListItem& item : Items())
        if (!item.effect && item.texture == static_cast<ImTextureID>(OptionsMenu::Art.CategoryIcons.get()))
            out.push_back(item);
    return out;
}

void DrawStrip() {
    const float x0 = std::max(0.0f, AspectParams::offsetX);
    DrawCategories(ImVec2(x0, 0), ImVec2(ImGui::GetIO().DisplaySize.x - x0, 0));
}

TEST_F(OptionsMenuLayoutTest, TheStripPlacesFourIconsAndShrinksOverLongCaptionsTogether) {
    State.OptionsCategory = kCategoryAudio;
    Frame(kDt, DrawStrip);
    std::vector<ListItem> icons = IconQuads();
    ASSERT_EQ(icons.size(), 4u);
    for (size_t i = 0; i < icons.size(); ++i) {
        EXPECT_NEAR(icons[i].max.x - icons[i].min.x, 36 * kS, 1e-3f) << "no shrink";
        EXPECT_NEAR(icons[i].min.y, (137.5f + 48 * i) * kS, 1e-3f);
        EXPECT_EQ(icons[i].min.x, icons[0].min.x);
    }

    // Captions far too wide for the room left of the panel: everything
    // shrinks by one factor and keeps its left edge.
    const float size = 200;
    UiFontSize = size;
    Frame(kDt, DrawStrip);
    icons = IconQuads();
    ASSERT_EQ(icons.size(), 4u);
    ImFont* font = OptionsMenu::Art.Font;
    float widest = 0;
    for (const char* key :
         {"Options_Category_System", "Options_Category_Input", "Options_Category_Audio", "Options_Category_Video"})
        widest = std::max(widest, font->CalcTextSizeA(size, FLT_MAX, 0, Localise(key).c_str()).x);
    const float left = 12 * kS, right = 0.45f * 1280 - 12 * kS;
    const float total = widest + 46 * kS;
    ASSERT_GT(total, right - left);
    const float k = (right - left) / total;
    for (size_t i = 0; i < icons.size(); ++i) {
        EXPECT_NEAR(icons[i].max.x - icons[i].min.x, 36 * kS * k, 1e-3f);
        EXPECT_NEAR(icons[i].min.x, left, 1e-3f) << "held at the left limit";
    }
    // Each caption at the shrunk size, starting 10 s k right of its icon:
    // its glyphs centred where the shrunk text's middle falls (the glyph
    // quads carry the distance field's margin and the glyphs' bearings, some
    // pixels at this size).
    const char* keys[] = {"Options_Category_System", "Options_Category_Input", "Options_Category_Audio",
                          "Options_Category_Video"};
    for (int i = 0; i < 4; ++i) {
        float lo = 1e30f, hi = -1e30f;
        for (const ListItem& item : Items()) {
            if (item.effect || item.texture == static_cast<ImTextureID>(OptionsMenu::Art.CategoryIcons.get())) continue;
            const float cy = (item.min.y + item.max.y) / 2;
            if (std::fabs(cy - (icons[i].min.y + icons[i].max.y) / 2) > 24 * kS * k) continue;
            lo = std::min(lo, item.min.x);
            hi = std::max(hi, item.max.x);
        }
        const float w = font->CalcTextSizeA(size * k, FLT_MAX, 0, Localise(keys[i]).c_str()).x;
        EXPECT_NEAR((lo + hi) / 2, icons[i].max.x + 10 * kS * k + w / 2, 8) << i;
        EXPECT_LE(icons[i].max.x + 10 * kS * k + w, right + 1e-3f) << i;
    }
}

TEST_F(OptionsMenuLayoutTest, EachIconShowsItsCellAndTheSelectedOneItsSelectedCell) {
    State.OptionsCategory = kCategoryVideo;
    Frame(kDt, DrawStrip);
    std::vector<ListItem> icons = IconQuads();
    ASSERT_EQ(icons.size(), 4u);
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        const float cellX = r == 3 ? 83.5f : 0.5f;
        EXPECT_FLOAT_EQ(icons[r].uvMin.x, cellX / 165);
        EXPECT_FLOAT_EQ(icons[r].uvMax.x, (cellX + 81) / 165);
        EXPECT_FLOAT_EQ(icons[r].uvMin.y, (0.5f + 83 * r) / 494);
        EXPECT_FLOAT_EQ(icons[r].uvMax.y, (0.5f + 83 * r + 81) / 494);
    }
    // The binding pages with four players: the keyboard (row 5, 78 texels
    // shown) and four gamepads (row 1), the third page selected.
    ScopedSetting codes(Config::ExtendedMultiplayer, true);
    State.BindingPagesOpen = true;
    State.BindingPage = 2;
    Frame(kDt, DrawStrip);
    icons = IconQuads();
    ASSERT_EQ(icons.size(), 5u);
    EXPECT_FLOAT_EQ(icons[0].uvMin.y, (0.5f + 83 * 5) / 494);
    EXPECT_FLOAT_EQ(icons[0].uvMax.y, (0.5f + 83 * 5 + 78) / 494);
    for (int i = 1; i < 5; ++i) {
        EXPECT_FLOAT_EQ(icons[i].uvMin.y, (0.5f + 83) / 494) << i;
        EXPECT_FLOAT_EQ(icons[i].uvMin.x, (i == 2 ? 83.5f : 0.5f) / 165) << i;
        EXPECT_NEAR(icons[i].min.y, (137.5f + 48 * i) * kS, 1e-3f);
    }
    EXPECT_EQ(StripDescription(), FormatLocalised("Options_Desc_Category_Gamepad", 2));
    State.BindingPage = 0;
    EXPECT_EQ(StripDescription(), Localise("Options_Desc_Category_Keyboard"));
}

TEST_F(OptionsMenuLayoutTest, TheSelectedCaptionIsYellowTheOthersWhite) {
    State.OptionsCategory = kCategoryInput;
    Frame(kDt, DrawStrip);
    // Captions are centred on their icon's middle line; sort glyphs by row.
    int yellow[4] = {}, white[4] = {};
    for (const ListItem& item : Items()) {
        if (item.effect || item.texture == static_cast<ImTextureID>(OptionsMenu::Art.CategoryIcons.get())) continue;
        const int row = int(((item.min.y + item.max.y) / 2 / kS - 137.5f) / 48);
        if (row < 0 || row > 3) continue;
        if (item.colour == IM_COL32(255, 255, 98, 255)) ++yellow[row];
        if (item.colour == IM_COL32(255, 255, 255, 255)) ++white[row];
    }
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(yellow[row] > 0, row == kCategoryInput) << row;
        EXPECT_EQ(white[row] > 0, row != kCategoryInput) << row;
    }
}

// The glyph quads' horizontal extent.
std::pair<float, float> TextExtent() {
    float left = 1e30f, right = -1e30f;
    for (const ListItem& item : Items()) {
        if (item.effect) continue;
        left = std::min(left, item.min.x);
        right = std::max(right, item.max.x);
    }
    return {left, right};
}

TEST_F(OptionsMenuLayoutTest, AShortDescriptionIsCentredInTheBox) {
    const std::string text = "Short\ntext";
    Frame(kDt, [&] { DrawOptionDescription(text); });
    // The glyph quads carry the distance field's margin on both sides: their
    // middle is the text's.
    const auto [left, right] = TextExtent();
    const float boxLeft = 0.14453125f * 1280, boxRight = 1280;
    const float fontSize = 18 * kS - 2;
    const float w = OptionsMenu::Art.Font->CalcTextSizeA(fontSize, FLT_MAX, 0, "Short text").x;
    const float x = boxLeft + (boxRight - boxLeft) / 2 - w / 2 + 15 * kS;
    EXPECT_NEAR((left + right) / 2, x + w / 2, 1.5f) << "newlines as blanks, one line";
    EXPECT_NEAR(right - left, w, 14);
    for (const ListItem& item : Items())
        if (!item.effect) {
            EXPECT_GT(item.min.y, 0.07421875f * 720);
            EXPECT_LT(item.max.y, (0.07421875f + 0.09375f) * 720);
        }
}

TEST_F(OptionsMenuLayoutTest, ALongDescriptionWaitsHalfASecondThenScrollsAndOnlyANewTextRestartsIt) {
    // Just too wide for the box (1280 - 185 - 55 s): it scrolls.
    const float fontSize = 18 * kS - 2;
    ImFont* font = OptionsMenu::Art.Font;
    std::string text = "A";
    while (font->CalcTextSizeA(fontSize, FLT_MAX, 0, text.c_str()).x < 1050) text += " description";
    const float w = font->CalcTextSizeA(fontSize, FLT_MAX, 0, text.c_str()).x;
    const float boxLeft = 0.14453125f * 1280;
    // The glyphs of the text's first letter: the leftmost quad left of `limit`.
    auto firstX = [] {
        float x = 1e30f;
        for (const ListItem& item : Items())
            if (!item.effect) x = std::min(x, item.min.x);
        return x;
    };
    auto draw = [&] { Frame(kDt, [&] { DrawOptionDescription(text); }); };
    const double shown = Clock() + kDt;
    draw();
    const float start = firstX();
    EXPECT_NEAR(start, boxLeft + 45 * kS, 8) << "the first glyph, with its margin";
    // Still for half a second.
    for (int i = 0; i < 29; ++i) draw();
    EXPECT_NEAR(firstX(), start, 1e-3f);
    // Then 80 s pixels a second to the left (while the first letter is in
    // the box, which cuts off what passes its left edge).
    for (int i = 0; i < 10; ++i) draw();
    double e = Clock() - shown - 0.5;
    EXPECT_NEAR(firstX(), start - float(e * 80 * kS), 0.5f);
    // Later the second copy comes in, a period (the width and 80 s) behind.
    const double later = shown + 0.5 + (start + w + 80 * kS - 900) / (80 * kS);
    while (Clock() < later) draw();
    e = Clock() - shown - 0.5;
    const float second = start - float(e * 80 * kS) + w + 80 * kS;
    ASSERT_LT(second, 1280);
    bool found = false;
    for (const ListItem& item : Items()) found = found || (!item.effect && std::fabs(item.min.x - second) < 0.5f);
    EXPECT_TRUE(found) << second;
    // Another text restarts the wait.
    const std::string other = text + " more";
    Frame(kDt, [&] { DrawOptionDescription(other); });
    EXPECT_NEAR(firstX(), start, 1e-3f);
}

// The gauge's fill tiles (the band's rows of the gauge image).
std::vector<ListItem> FillTiles() {
    std::vector<ListItem> out;
    for (const ListItem& item : Items())
        if (!item.effect && item.texture == static_cast<ImTextureID>(OptionsMenu::Art.Gauge.get()) &&
            std::fabs(item.uvMin.y - 0.76953125f) < 1e-6f)
            out.push_back(item);
    return out;
}

TEST_F(OptionsMenuLayoutTest, TheGaugeFillsClampedAndFollowsItsValue) {
    const float u = 0.8f * kS;
    const float gaugeLeft = 640 - 128 * u + 10 * u, gaugeRight = 640 + 128 * u - 11 * u;
    struct Case {
        float value;
        float right; // of the last fill tile; gaugeLeft: none
    };
    for (Case c : {Case {1.5f, gaugeRight}, Case {1.0f, gaugeRight}, Case {0.5f, (gaugeLeft + gaugeRight) / 2},
                   Case {-0.3f, gaugeLeft}}) {
        SCOPED_TRACE(c.value);
        ScopedSetting brightness(Config::Brightness, c.value);
        State.PreviewDefinition = &Config::Brightness;
        State.PreviewGaugeValue = c.value;
        State.PreviewValueText = "x";
        Frame(kDt, [] { DrawPreviewBox(); });
        const std::vector<ListItem> tiles = FillTiles();
        if (c.right == gaugeLeft) {
            EXPECT_TRUE(tiles.empty());
            continue;
        }
        ASSERT_FALSE(tiles.empty());
        EXPECT_NEAR(tiles.front().min.x, gaugeLeft, 1e-3f);
        EXPECT_NEAR(tiles.back().max.x, c.right, 1e-2f);
        // Tiles of 128 units; a shorter last one shows its share of the band.
        EXPECT_NEAR(tiles.front().max.x - tiles.front().min.x, std::min(128 * u, c.right - gaugeLeft), 1e-2f);
        const ListItem& last = tiles.back();
        EXPECT_NEAR(last.uvMax.x, (last.max.x - last.min.x) / (128 * u), 1e-5f);
    }
    // Following: a change of the value moves the gauge with a time constant
    // of 1/15 s.
    ScopedSetting brightness(Config::Brightness, 1.0f);
    State.PreviewGaugeValue = 0.5f;
    Frame(kDt, [] { DrawPreviewBox(); });
    const float expected = 0.5f + (1 - std::exp(-15 * kDt)) * 0.5f;
    EXPECT_NEAR(State.PreviewGaugeValue, expected, 1e-6f);
    for (int i = 0; i < 60; ++i) Frame(kDt, [] { DrawPreviewBox(); });
    EXPECT_NEAR(State.PreviewGaugeValue, 1.0f, 1e-5f);
}

TEST_F(OptionsMenuLayoutTest, ThePreviewArrowsShowWhileEditedFromThePauseMenuAndBounceOnAPress) {
    auto valueArrows = [] {
        std::vector<ListItem> out;
        for (const ListItem& item : Items())
            if (!item.effect && item.texture == static_cast<ImTextureID>(OptionsMenu::Art.ValueArrow.get()))
                out.push_back(item);
        return out;
    };
    State.PreviewDefinition = &Config::AspectRatio;
    State.PreviewValueText = "16:9";
    Frame(kDt, [] { DrawPreviewBox(); });
    EXPECT_TRUE(valueArrows().empty()) << "not edited";

    State.OpenedFromPause = true;
    State.MenuFocus = kFocusEdit;
    State.EditedDefinition = &Config::AspectRatio;
    Frame(kDt, [] { DrawPreviewBox(); });
    std::vector<ListItem> arrows = valueArrows();
    ASSERT_EQ(arrows.size(), 2u);
    const float valueSize = 18 * kS - 5.33f * kS;
    const float vw = OptionsMenu::Art.Font->CalcTextSizeA(valueSize, FLT_MAX, 0, "16:9").x;
    const float half = std::max(vw / 2, 80 * kS) + 45 * kS;
    EXPECT_NEAR(arrows[0].min.x, 640 - half + 10 * kS, 1e-3f);
    EXPECT_NEAR(arrows[1].max.x, 640 + half - 10 * kS, 1e-3f);
    EXPECT_NEAR(arrows[0].min.y, 344 * kS - 17 * kS + 5 * kS, 1e-3f);
    EXPECT_NEAR(arrows[0].max.x - arrows[0].min.x, 24 * kS, 1e-3f);
    EXPECT_FLOAT_EQ(arrows[0].uvMax.x, 0.5f);
    EXPECT_FLOAT_EQ(arrows[1].uvMin.x, 0.5f);
    EXPECT_FLOAT_EQ(arrows[1].uvMax.y, 0.5f);

    // A left press: the left arrow jumps out and is back 0.25 s later.
    State.LeftPressed = true;
    State.RepeatStartTime = Clock() + kDt;
    Frame(kDt, [] { DrawPreviewBox(); });
    State.LeftPressed = false;
    const double pressed = Clock();
    float furthest = 0;
    for (int i = 0; i < 20; ++i) {
        Frame(kDt, [] { DrawPreviewBox(); });
        arrows = valueArrows();
        const float t = std::clamp(float((Clock() - pressed) * 60 / 15), 0.0f, 1.0f);
        const float inset = t >= 1 ? 10 * kS : 10 * kS - 9 * kS * std::sin(t * std::numbers::pi_v<float>);
        EXPECT_NEAR(arrows[0].min.x, 640 - half + inset, 1e-2f) << i;
        EXPECT_NEAR(arrows[1].max.x, 640 + half - 10 * kS, 1e-3f) << "the right one stays";
        furthest = std::max(furthest, 10 * kS - inset);
    }
    EXPECT_GT(furthest, 8.5f * kS);
}

TEST_F(OptionsMenuLayoutTest, ThePreviewNamesItsSettingInYellowAboveItsValue) {
    State.PreviewDefinition = &Config::MaxHUDWidth;
    State.PreviewValueText = "120%";
    Frame(kDt, [] { DrawPreviewBox(); });
    int yellow = 0, whiteBelow = 0;
    for (const ListItem& item : Items()) {
        if (item.effect) continue;
        const float y = (item.min.y + item.max.y) / 2;
        if (item.colour == IM_COL32(255, 255, 98, 255)) {
            ++yellow;
            EXPECT_NEAR(y, 344 * kS - 46 * kS, 14 * kS);
        }
        if (item.colour == IM_COL32(255, 255, 255, 255) && std::fabs(y - 344 * kS) < 10 * kS) ++whiteBelow;
    }
    EXPECT_GT(yellow, 3) << "the setting's name";
    EXPECT_EQ(whiteBelow, 4) << "the value's four characters";
}

} // namespace
