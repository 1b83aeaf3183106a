// The host list over the game's pause menu, drawn headless on the program's
// font atlas: where its rows go (5 items from design y 125, 4 from 135, the
// tall layout 200 and 210), the shrink of a list too wide for its band, the
// colours and the outline, the moves and their cues, and when it hides or
// reads the pad without drawing.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "gpu/aspect_ratio.h"
#include "locale/locale.h"
#include "overlay_test_context.h"
#include "patches/pause_menu.h"
#include "patches/pause_menu_overlay.h"
#include "patches/pause_menu_player.h"
#include "patches/startup_patches.h"
#include "runtime/guest_memory.h"
#include "runtime/x86_context.h"
#include "support/scoped_setting.h"
#include "ui/game_controller_record.h"
#include "ui/game_patch_state.h"

namespace {

using overlay_test::ListItem;

// SetUp clears 0x300 bytes from here, which covers the window holder and record at +0x100 and
// +0x200 as well.
constexpr uint32_t kMenu = 0x00E00000; // a pause-menu object in otherwise unused guest memory
// The window lookup takes two steps: the guest's open-window word holds the holder's address, and
// the holder's first word holds the record's.
constexpr uint32_t kWindowHolder = 0x00E00100, kWindowRecord = 0x00E00200;
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kGrey = IM_COL32(150, 150, 150, 255);
constexpr ImU32 kBlack = IM_COL32(0, 0, 0, 255);
// At this size UiScale is 720 / 480 = 1.5, so size 18 text is 27 pixels high and the 20 unit row
// pitch is 30 pixels.
constexpr float kDisplayW = 1280, kDisplayH = 720;

// The index is the item number used throughout: PauseOverlaySelection and the `ids` of ExpectRows
// both count in this order, 0 for Continue to 4 for Quit, and the numbers do not close up when
// Restart is missing.
const char* const kKeys[] = {"Pause_Menu_Continue", "Pause_Menu_Restart", "Achievements_Name", "Pause_Menu_Options",
                             "Pause_Menu_Quit"};

struct Cue {
    X86Context* context;
    std::string name;
};
// The cue player is a plain function pointer and cannot carry the fixture, so the cues collect in
// a global that SetUp empties for each test.
std::vector<Cue> gCues;
void RecordCue(X86Context* context, const char* name) {
    gCues.push_back({context, name});
}

// One row of the list as drawn: the text's own glyphs (after their outline
// copies), their colour and ink box, and how many outline glyphs came first.
struct Row {
    ImU32 colour = 0;
    // The box starts inside out, so that the first glyph's min and max replace these values.
    float left = 1e30f, top = 1e30f, right = -1e30f;
    size_t glyphs = 0, outlineGlyphs = 0;
};

// Splits the flat glyph list into rows by colour alone. It relies on each row drawing its black
// copies before its text: a black glyph after text ends the row, and the next coloured one starts
// another. Rows without an outline would run together, and black glyphs after the last text are
// not reported.
std::vector<Row> Rows(const std::vector<ListItem>& items) {
    std::vector<Row> rows;
    size_t outline = 0;
    bool inText = false;
    for (const ListItem& item : items) {
        if (item.effect) continue;
        if (item.colour == kBlack) {
            if (inText) inText = false;
            ++outline;
            continue;
        }
        if (!inText) {
            rows.push_back({});
            rows.back().colour = item.colour;
            rows.back().outlineGlyphs = outline;
            // The count starts again here, so that each row reports only the black glyphs drawn
            // since the previous row's text.
            outline = 0;
            inText = true;
        }
        Row& row = rows.back();
        EXPECT_EQ(item.colour, row.colour) << "one colour per row";
        row.left = std::min(row.left, item.min.x);
        row.top = std::min(row.top, item.min.y);
        row.right = std::max(row.right, item.max.x);
        ++row.glyphs;
    }
    return rows;
}

// Puts guest memory and the host's pause state by hand into what the hooks leave during a pause,
// so the overlay can be drawn without running the game's menu. Each test starts from a paused menu
// with Restart available, Continue selected and no button held.
class PauseOverlayTest : public overlay_test::OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        // The reservation is made once and outlives a test, which is why the areas used are
        // cleared below each time.
        if (!GuestMemoryBase) {
            ASSERT_TRUE(ReserveGuestMemory());
        }
        base_ = GuestMemoryBase;
        savedFont_ = PauseOverlayFont;
        PauseOverlayFont = overlay_test::PauseOverlayFont();
        ASSERT_NE(PauseOverlayFont, nullptr);
        // TearDown restores these by index: horizontal factor, vertical factor, UiScale.
        saved_ = {AspectParams::horizontalFactor, AspectParams::verticalFactor, UiScale};
        AspectParams::horizontalFactor = AspectParams::verticalFactor = 1.0f;
        UiScale = kDisplayH / 480.0f;
        // The resets come before the pause state is set up below, so they cannot undo it.
        ResetPauseMenuState();
        ResetPauseOverlayEdges();
        for (uint32_t at = 0; at < 0x300; ++at) GuestStore<uint8_t>(base_, kMenu + at, 0);
        for (uint32_t at = 0; at < 4 * kControllerRecordSize; ++at)
            GuestStore<uint8_t>(base_, kGameControllerRecords + at, 0);
        GuestStore<uint32_t>(base_, kGuestOpenWindowWord, 0);
        GuestStore<uint32_t>(base_, kGuestHudDisplayWord, 1);
        // State 2 at +48 is the paused state in which the list shows, and the byte at +61 says
        // whether Restart is offered. The overlay finds both through the two addresses set next.
        GuestStore<uint32_t>(base_, kMenu + 48, 2);
        GuestStore<uint8_t>(base_, kMenu + 61, 1);
        PauseMenuStateAddress = kMenu + 48;
        PauseRestartFlagAddress = kMenu + 61;
        PauseLastPausedState = 2;
        PauseOverlayActive = true;
        PauseOverlayInput = true;
        PauseSceneOverlay = true;
        PauseSceneTallLayout = false;
        gCues.clear();
        SetPauseOverlayCuePlayer(&RecordCue);
    }
    void TearDown() override {
        SetPauseOverlayCuePlayer(nullptr);
        ResetPauseMenuState();
        ResetPauseOverlayEdges();
        PauseSceneOverlay = PauseSceneTallLayout = false;
        PauseOverlayFont = savedFont_;
        AspectParams::horizontalFactor = saved_[0];
        AspectParams::verticalFactor = saved_[1];
        UiScale = saved_[2];
        OverlayTest::TearDown();
    }

    // One UI frame of the overlay; the rows it drew.
    std::vector<Row> Draw() {
        Frame();
        DrawPauseMenuOverlay(&context_);
        return Rows(Items());
    }
    // Holds `held` (controller record 0) for one frame, newly pressed as given.
    std::vector<Row> DrawWith(uint32_t held, uint16_t pressed = 0, float stickY = 0.0f) {
        // All three fields are written each time, so DrawWith(0) releases everything, while a
        // plain Draw() keeps whatever the pad held before.
        GuestStore<uint32_t>(base_, kGameControllerRecords + kRecordButtonsHeld, held);
        GuestStore<uint16_t>(base_, kGameControllerRecords + kRecordButtonsPressed, pressed);
        GuestStore<float>(base_, kGameControllerRecords + kRecordStickY, stickY);
        return Draw();
    }
    // A tap: pressed in one frame, released in the next.
    void Tap(uint32_t button) {
        // The second frame is needed because a held direction moves only once: without a release,
        // a repeated tap in the same direction would not count as a new press.
        DrawWith(button);
        DrawWith(0);
    }

    // Where ImGui puts a text's ink for a text position: the position is
    // floored, each glyph placed by its own box at size / FontSize.
    static float InkTop(const char* text, float size, float y) {
        // Takes the highest glyph of the whole text, since Rows also keeps the smallest top of a
        // row. Invisible glyphs such as spaces draw nothing and are left out.
        const ImFont* font = PauseOverlayFont;
        float top = 1e30f;
        for (const char* s = text; *s;) {
            unsigned int c = 0;
            s += ImTextCharFromUtf8(&c, s, nullptr);
            const ImFontGlyph* glyph = font->FindGlyph(static_cast<ImWchar>(c));
            if (glyph && glyph->Visible) top = std::min(top, glyph->Y0);
        }
        // Only the position is floored, not the scaled glyph offset: a row at y 187.5 is placed
        // from 187.
        return std::floor(y) + top * size / font->FontSize;
    }
    // The first glyph alone decides the left edge, so the text must begin with a visible
    // character.
    static float InkLeft(const char* text, float size, float x) {
        unsigned int c = 0;
        ImTextCharFromUtf8(&c, text, nullptr);
        return std::floor(x) +
               PauseOverlayFont->FindGlyph(static_cast<ImWchar>(c))->X0 * size / PauseOverlayFont->FontSize;
    }
    static float Width(const char* text, float size) {
        return PauseOverlayFont->CalcTextSizeA(size, FLT_MAX, 0.0f, text).x;
    }

    // The rows of `ids` at `size`, the first at design y `y0`, checked.
    void ExpectRows(const std::vector<Row>& rows, const std::vector<int>& ids, float y0, float size, float move,
                    int selected) {
        // This must stop the helper, because the loop below indexes `rows` by the expected count.
        ASSERT_EQ(rows.size(), ids.size());
        const float vf = AspectParams::verticalFactor;
        for (size_t i = 0; i < ids.size(); ++i) {
            const char* text = Localise(kKeys[ids[i]]).c_str();
            // The design y is scaled about the middle of the 480 unit height, and the pitch by the
            // same factor. For y0 125 and factor 1 the first row is at 187.5 with 30 pixels
            // between rows. With factor 0.8 it is 0.8 x (125 - 240) + 240 = 148, so 222 pixels,
            // with a pitch of 24.
            const float y =
                kDisplayH * (vf * (y0 - 240.0f) + 240.0f) / 480.0f + kDisplayH * vf * 20.0f / 480.0f * i + move;
            const float x = kDisplayW / 2 - Width(text, size) / 2;
            EXPECT_NEAR(rows[i].top, InkTop(text, size, y), 0.01f) << "row " << i;
            EXPECT_NEAR(rows[i].left, InkLeft(text, size, x), 0.01f) << "row " << i;
            EXPECT_EQ(rows[i].colour, ids[i] == selected ? kWhite : kGrey) << "row " << i;
            // The outline: ceil(2 x UiScale) rings of eight black copies.
            EXPECT_EQ(rows[i].outlineGlyphs, 8 * std::ceil(2 * UiScale) * rows[i].glyphs) << "row " << i;
        }
    }

    uint8_t* base_ = nullptr;
    X86Context context_ {};
    ImFont* savedFont_ = nullptr;
    std::array<float, 3> saved_ {};
};

TEST_F(PauseOverlayTest, FiveItemsFromDesignY125InWhiteAndGreyWithABlackOutline) {
    ScopedSetting language(Config::Language, ELanguage::English);
    ExpectRows(Draw(), {0, 1, 2, 3, 4}, 125, 18 * UiScale, 0, 0);
    EXPECT_TRUE(gCues.empty());
}

// Four rows start 10 units lower, half a row, which keeps the list's middle at 165: 125 + 2 x 20 =
// 135 + 1.5 x 20. A selection left on the missing Restart would mark no row at all, so it falls
// back to Continue.
TEST_F(PauseOverlayTest, WithoutRestartFourItemsFromDesignY135AndRestartSnapsToTheFirst) {
    ScopedSetting language(Config::Language, ELanguage::English);
    PauseOverlaySelection = 1;
    GuestStore<uint8_t>(base_, kMenu + 61, 0);
    ExpectRows(Draw(), {0, 2, 3, 4}, 135, 18 * UiScale, 0, 0);
    EXPECT_EQ(PauseOverlaySelection, 0);
}

// Both starts put the middle of the list at 240, the centre of the screen. Options stays selected
// as item 3 although it is the third row once Restart is gone.
TEST_F(PauseOverlayTest, TheTallLayoutStartsAt200Or210) {
    ScopedSetting language(Config::Language, ELanguage::English);
    PauseSceneTallLayout = true;
    PauseOverlaySelection = 3;
    ExpectRows(Draw(), {0, 1, 2, 3, 4}, 200, 18 * UiScale, 0, 3);
    GuestStore<uint8_t>(base_, kMenu + 61, 0);
    ExpectRows(Draw(), {0, 2, 3, 4}, 210, 18 * UiScale, 0, 3);
}

TEST_F(PauseOverlayTest, JapaneseTextIsSize19AndTheRowsFollowTheVerticalFactor) {
    ScopedSetting language(Config::Language, ELanguage::Japanese);
    AspectParams::verticalFactor = 0.8f;
    ExpectRows(Draw(), {0, 1, 2, 3, 4}, 125, 19 * UiScale, 0, 0);
}

TEST_F(PauseOverlayTest, AListWiderThanItsBandShrinksAndMovesDownByHalfTheLoss) {
    ScopedSetting language(Config::Language, ELanguage::English);
    AspectParams::horizontalFactor = 0.2f; // a band of 1280 x 0.2 x 100 / 640 = 40 pixels
    const float base = 18 * UiScale;
    float widest = 0;
    for (const char* key : kKeys) widest = std::max(widest, Width(Localise(key).c_str(), base));
    // Makes sure the list really is too wide, otherwise the shrink would not be tested.
    ASSERT_GT(widest, 40.0f);
    // The widest row sets one size for the whole list. If it were 200 pixels wide at size 27, the
    // size would be 27 x 40 / 200 = 5.4 and the rows would move down by (27 - 5.4) / 2 = 10.8.
    const float size = base * 40.0f / widest;
    ExpectRows(Draw(), {0, 1, 2, 3, 4}, 125, size, (base - size) / 2, 0);
}

TEST_F(PauseOverlayTest, MovesWrapWithACursorCueAndOnlyTheMoveOntoQuitSoundsOtherwise) {
    struct Step {
        uint32_t button;
        int8_t selection;
        std::vector<std::string> cues;
    };
    // The steps build on each other, starting from Continue: each begins where the last one left
    // the selection.
    const Step steps[] = {
        {kRecordUp, 4, {"cursor"}},                                                       // wraps to Quit
        {kRecordDown, 0, {"cursor"}},                                                     // wraps to Continue
        {kRecordDown, 1, {}},                                                             // the game plays its own
        {kRecordDown, 2, {}},         {kRecordDown, 3, {}}, {kRecordDown, 4, {"cursor"}}, // onto Quit
        {kRecordUp, 3, {}},
    };
    for (const Step& step : steps) {
        gCues.clear();
        Tap(step.button);
        EXPECT_EQ(PauseOverlaySelection, step.selection);
        std::vector<std::string> names;
        for (const Cue& cue : gCues) {
            names.push_back(cue.name);
            EXPECT_EQ(cue.context, &context_);
        }
        // The cast prints the selection as a number; an int8_t would come out as a character.
        EXPECT_EQ(names, step.cues) << int(step.selection);
    }
}

TEST_F(PauseOverlayTest, AHeldDirectionMovesOnceAndTheStickCounts) {
    DrawWith(kRecordDown);
    DrawWith(kRecordDown);
    DrawWith(kRecordDown);
    EXPECT_EQ(PauseOverlaySelection, 1);
    DrawWith(0, 0, 0.6f); // still down: the stick took over from the pad
    EXPECT_EQ(PauseOverlaySelection, 1);
    // Only a frame with both pad and stick at rest ends the hold, so the next stick push counts as
    // new.
    DrawWith(0);
    DrawWith(0, 0, 0.6f);
    EXPECT_EQ(PauseOverlaySelection, 2);
    DrawWith(0, 0, 0.4f); // back inside the dead zone: released
    DrawWith(0, 0, 0.6f);
    EXPECT_EQ(PauseOverlaySelection, 3);
    // Straight from down to up without a frame at rest: the opposite direction is a new press of
    // its own.
    DrawWith(0, 0, -0.6f);
    EXPECT_EQ(PauseOverlaySelection, 2);
}

TEST_F(PauseOverlayTest, ConfirmOnAHostItemDecidesAndRequestsItsMenuAndTheGameItemsAreLeftToTheGame) {
    struct Case {
        int8_t selection;
        uint16_t confirm;
        bool options, achievements;
    };
    // Items 2 and 3 belong to the host, the others to the game. Accept and Start both confirm, and
    // each is tried on a host item and on one of the game's.
    const Case cases[] = {
        {3, kRecordAccept, true, false},  {2, kRecordStart, false, true},  {0, kRecordAccept, false, false},
        {1, kRecordAccept, false, false}, {4, kRecordStart, false, false},
    };
    for (const Case& c : cases) {
        // A pending request hid the list and stopped its input.
        PauseOptionsRequested = PauseAchievementsRequested = false;
        PauseOverlayInput = true;
        gCues.clear();
        PauseOverlaySelection = c.selection;
        // A confirm needs the newly pressed bit, so the button is given as both held and pressed.
        DrawWith(c.confirm, c.confirm);
        EXPECT_EQ(PauseOptionsRequested, c.options) << int(c.selection);
        EXPECT_EQ(PauseAchievementsRequested, c.achievements) << int(c.selection);
        EXPECT_EQ(gCues.size(), c.options || c.achievements ? 1u : 0u) << int(c.selection);
        if (!gCues.empty()) EXPECT_EQ(gCues[0].name, "decide");
        DrawWith(0);
    }
}

TEST_F(PauseOverlayTest, WithTheDisplayByteOffTheSelectionMovesButNothingIsDrawn) {
    GuestStore<uint32_t>(base_, kGuestHudDisplayWord, 0x100); // the low byte is what counts
    // With the byte off, input is read whether or not the list scene was met; compare the next
    // test, where the byte is on and the scene was not met.
    for (bool sceneMet : {true, false}) {
        PauseSceneOverlay = sceneMet;
        PauseOverlaySelection = 0;
        DrawWith(kRecordDown);
        EXPECT_TRUE(Items().empty());
        EXPECT_EQ(PauseOverlaySelection, 1);
        // Releases Down, or the second pass would see it as still held and not move.
        DrawWith(0);
    }
}

TEST_F(PauseOverlayTest, TheGamesOwnListOrNoPauseReadsNothingAndDrawsNothing) {
    PauseSceneOverlay = false; // the display byte is set: the game draws its own list
    DrawWith(kRecordDown);
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ(PauseOverlaySelection, 0);
    PauseSceneOverlay = true;
    PauseOverlayActive = false;
    // Releases the Down of the first half, so that the next one is a fresh press that would move
    // the selection if the pad were read.
    DrawWith(0);
    DrawWith(kRecordDown);
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ(PauseOverlaySelection, 0);
}

TEST_F(PauseOverlayTest, ItHidesAndStopsReadingInLaterStatesWhileARequestIsPendingAndUnderAGameWindow) {
    GuestStore<uint32_t>(base_, kGuestOpenWindowWord, kWindowHolder);
    GuestStore<uint32_t>(base_, kWindowHolder, kWindowRecord);
    // A message of -1 at +12 together with 0 at +24 makes a closed window. The list must show with
    // it first, so that the hiding below comes from each change alone.
    GuestStore<int32_t>(base_, kWindowRecord + 12, -1);
    GuestStore<float>(base_, kWindowRecord + 24, 0.0f);
    ASSERT_EQ(DrawWith(0).size(), 5u) << "a closed window";
    const std::vector<std::pair<const char*, std::function<void(bool)>>> hiders = {
        {"state 4", [&](bool on) { GuestStore<uint32_t>(base_, kMenu + 48, on ? 4 : 2); }},
        {"options request", [&](bool on) { PauseOptionsRequested = on; }},
        {"achievements request", [&](bool on) { PauseAchievementsRequested = on; }},
        {"window message", [&](bool on) { GuestStore<int32_t>(base_, kWindowRecord + 12, on ? 0 : -1); }},
        {"window opening", [&](bool on) { GuestStore<float>(base_, kWindowRecord + 24, on ? 0.1f : 0.0f); }},
    };
    for (const auto& [name, set] : hiders) {
        set(true);
        // Raised again for each case, because the overlay itself has to lower it when it hides.
        PauseOverlayInput = true;
        EXPECT_TRUE(DrawWith(kRecordDown).empty()) << name;
        EXPECT_FALSE(PauseOverlayInput) << name;
        EXPECT_EQ(PauseOverlaySelection, 0) << name;
        set(false);
        DrawWith(0);
    }
}

TEST_F(PauseOverlayTest, ANullOrPageZeroStepOfTheWindowLookupIsNoWindow) {
    struct Case {
        uint32_t holderWord, recordWord;
    };
    // In turn: no holder, a holder without a record, then a holder and a record whose addresses
    // are not null but lie in page zero, which must not be followed either.
    const Case cases[] = {{0, 0}, {kWindowHolder, 0}, {0x10, 0}, {kWindowHolder, 0x20}};
    for (const Case& c : cases) {
        GuestStore<uint32_t>(base_, kGuestOpenWindowWord, c.holderWord);
        GuestStore<uint32_t>(base_, kWindowHolder, c.recordWord);
        EXPECT_FALSE(GameWindowOpen(base_)) << std::hex << c.holderWord << " " << c.recordWord;
        EXPECT_EQ(Draw().size(), 5u);
    }
}

TEST_F(PauseOverlayTest, WithoutInputTheListIsDrawnButDoesNotMove) {
    PauseOverlayInput = false;
    PauseOverlaySelection = 2;
    // Item 2 is Achievements, so a confirm that was read would raise its request, and the Down
    // would move the selection.
    const auto rows = DrawWith(kRecordDown, kRecordAccept);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2].colour, kWhite);
    EXPECT_EQ(PauseOverlaySelection, 2);
    EXPECT_FALSE(PauseAchievementsRequested);
}

TEST_F(PauseOverlayTest, ThePausingPortsRecordDrivesTheListWithTheCodeOn) {
    ScopedSetting code(Config::ExtendedMultiplayer, true);
    MpPausingPlayer = 2;
    DrawWith(kRecordDown); // port 0: not the pausing player's
    EXPECT_EQ(PauseOverlaySelection, 0);
    GuestStore<uint32_t>(base_, GameControllerRecordAddress(2) + kRecordButtonsHeld, kRecordDown);
    // Draw() and not DrawWith(), which would write port 0's record again; only port 2's Down can
    // move the list here.
    Draw();
    EXPECT_EQ(PauseOverlaySelection, 1);
}

TEST_F(PauseOverlayTest, WithoutAContextTheCuesGoNowhereByDefault) {
    SetPauseOverlayCuePlayer(nullptr);
    Frame();
    // Written directly because DrawWith passes the fixture's context. Up from Continue wraps to
    // Quit, a move that sounds a cue, so the default player is really reached with a null context.
    GuestStore<uint32_t>(base_, kGameControllerRecords + kRecordButtonsHeld, kRecordUp);
    DrawPauseMenuOverlay(nullptr); // a wrap with no guest thread: no cue, no fault
    EXPECT_EQ(PauseOverlaySelection, 4);
}

} // namespace
