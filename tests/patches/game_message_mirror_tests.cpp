// The mirror of the game's message windows, through the program's real
// function table on guest memory laid out as the game's message records and
// window: which messages the host shows, the button labels (no, one or
// unknown buttons, a record claiming too many), when the host window opens,
// follows the cursor and closes, and where its text and buttons go with and
// without the menu stretch.
#include <gtest/gtest.h>

#include <imgui.h>

#include <set>
#include <string>
#include <vector>

#include "base/process_state.h"
#include "gpu/aspect_ratio.h"
#include "guest/stand_in.h"
#include "locale/locale.h"
#include "locale/unlock_message_keys.h"
#include "patches/cutscene_rate.h"
#include "patches/game_entries.h"
#include "patches/game_message_mirror.h"
#include "patches/world_stretch.h"
#include "runtime/guest_memory.h"
#include "support/guest_entry_call.h"
#include "ui/message_window.h"

namespace {

using namespace game_message;

// The window, its layout, element table and element lie 0x100 apart, so the one 0x400-byte memset
// in SetUp clears all four. Data placed past 0x00E91400 would need its own clearing.
constexpr uint32_t kStackTop = 0x00F00000;
constexpr uint32_t kWindow = 0x00E91000;
constexpr uint32_t kLayout = 0x00E91100;
constexpr uint32_t kElements = 0x00E91200;
constexpr uint32_t kElement = 0x00E91300;

// The host window's state is static and outlives a test, so the fixture calls this before and
// after each one. Fields not named here, such as CancelResult and TextAnchor, keep their last
// value until an update writes them.
void ResetWindow() {
    MessageWindowState& w = MessageWindow::State;
    w.Visible.store(false);
    w.Active = w.Closing = w.CustomLayout = false;
    w.Text.clear();
    w.Buttons.clear();
    w.ButtonAnchors.clear();
    w.Result = -1;
    w.Selection = 0;
}

class GameMessageMirrorTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Guest memory is one reservation for the whole process; another suite may already have
        // made it, so it is reserved only while the base is still null.
        if (!GuestMemoryBase) {
            ASSERT_TRUE(ReserveGuestMemory());
        }
        FillGuestLookupTable(GuestFunctionTable);
    }
    void SetUp() override {
        ImGui::CreateContext();
        // With a null name ImGui neither reads nor writes its settings file, so a run leaves
        // nothing behind on disk.
        ImGui::GetIO().IniFilename = nullptr;
        base_ = GuestMemoryBase;
        ResetStandIns();
        ResetWindow();
        ShownGameMessage = GameMessageResult = -1;
        // The order is ratio, horizontal, vertical; TearDown restores by the same indices, so the
        // two places must change together.
        saved_ = {AspectParams::aspectRatio, AspectParams::horizontalFactor, AspectParams::verticalFactor};
        savedMode_ = GuestFrameGameMode.load();
        savedStretch_ = WorldStretch;
        AspectParams::aspectRatio = 16.0f / 9;
        // 0.75 is (4/3) / (16/9), the share of a 16:9 image's width that a 4:3 picture fills. The
        // expected positions below are computed with it.
        AspectParams::horizontalFactor = 0.75f;
        AspectParams::verticalFactor = 1;
        GuestFrameGameMode = 0; // in play: no menu stretch
        std::memset(base_ + kWindow, 0, 0x400);
        // Records 0..3: Yes/No, Ok, none, an unknown id with a sixth id that
        // is the next record's message id.
        SetRecord(0, 5523, {kButtonYes, kButtonNo});
        SetRecord(1, 6090, {kButtonOk});
        SetRecord(2, 5490, {});
        SetRecord(3, 6069, {kButtonYes, 1234, kButtonNo, kButtonOk, 77});
        // SetRecord has just stored a count of 5, and this raises it without adding an id. A
        // mirror that trusted the count would read on into record 4 and show a sixth label,
        // "5493"; the label test expects five.
        GuestStore<uint32_t>(base_, kRecords + kRecordSize * 3 + kRecordButtonCount, 6); // claims six
        SetRecord(4, 5493, {kButtonYes, kButtonNo});
        SetRecord(5, 4242, {kButtonOk}); // not a host message
        // Placement.
        GuestStore<float>(base_, kWindowX, 0.1f);
        GuestStore<float>(base_, kWindowY, 0.2f);
        GuestStore<float>(base_, kTextX, 0.3f);
        GuestStore<float>(base_, kTextY, 0.05f);
        GuestStore<float>(base_, kScreenScale, 1.0f);
        GuestStore<float>(base_, kButtonTop, 0.9f);
        GuestStore<float>(base_, kCentreScale, 0.5f);
        // There is one row of two floats for each possible button count, 0 to kMaxButtons
        // inclusive: the first button's x and the step to the next. The rows are all alike, so
        // positions here do not depend on which row is picked.
        for (uint32_t n = 0; n <= kMaxButtons; ++n) {
            GuestStore<float>(base_, kButtonRows + 8 * n, 0.2f);
            GuestStore<float>(base_, kButtonRows + 8 * n + 4, 0.4f);
        }
    }
    // Runs after a failed assertion too, so a test that stops halfway through a condition does not
    // leave its exemption or cutscene flag set for the next one. Those flags go to false rather
    // than to a saved value.
    void TearDown() override {
        ResetWindow();
        ShownGameMessage = GameMessageResult = -1;
        AspectParams::aspectRatio = saved_[0];
        AspectParams::horizontalFactor = saved_[1];
        AspectParams::verticalFactor = saved_[2];
        GuestFrameGameMode = savedMode_;
        WorldStretch = savedStretch_;
        AspectExemptA = AspectExemptB = AspectExemptC = false;
        CutsceneActive = false;
        ImGui::DestroyContext();
    }

    // Clears the whole record before filling it, so unused id slots read as zero. More ids than
    // the record has slots for would spill into the next record.
    void SetRecord(uint32_t index, uint32_t id, std::vector<uint32_t> buttons) {
        const uint32_t record = kRecords + kRecordSize * index;
        std::memset(base_ + record, 0, kRecordSize);
        GuestStore<uint32_t>(base_, record, id);
        GuestStore<uint32_t>(base_, record + kRecordButtonCount, uint32_t(buttons.size()));
        for (size_t j = 0; j < buttons.size(); ++j)
            GuestStore<uint32_t>(base_, record + kRecordButtonIds + 4 * uint32_t(j), buttons[j]);
    }

    // One update of the game's window showing message `index` (opening
    // progress `opening`, cursor `cursor`), through the hook.
    void Update(int32_t index, float opening = 1, int32_t cursor = 0) {
        GuestStore<int32_t>(base_, kWindow + kWindowIndex, index);
        GuestStore<float>(base_, kWindow + kWindowOpening, opening);
        GuestStore<int32_t>(base_, kWindow + kWindowCursor, cursor);
        // No platform back end runs here to fill these two, so they are set by hand before each
        // call.
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        ImGui::GetIO().DisplaySize = ImVec2(640, 480);
        uint32_t slot = 0;
        const X86Context ctx = CallGuestEntry(FindGuestFunction(0x002A5DD0), {}, kStackTop, kWindow, 0, 0, &slot);
        // On return esp must be just past the return address: the entry takes no stack arguments,
        // and a hook that popped more or less would unbalance the game's stack.
        EXPECT_EQ(ctx.esp, slot + 4);
    }

    uint8_t* base_ = nullptr;
    std::array<float, 3> saved_ {};
    int32_t savedMode_ = 0;
    WorldStretchState savedStretch_ {};
};

// Seven fixed ids and thirteen unlocks are checked by key. The other rows are covered by the total
// of 27 and by the check that their keys have a text.
TEST_F(GameMessageMirrorTest, TheTableHoldsTheSaveAndPauseMessagesAndTheUnlocksInOrder) {
    EXPECT_EQ(GameMessageTextTable().size(), 27u);
    const std::pair<uint32_t, const char*> fixed[] = {
        {6068, "Title_Message_CreateSave"},
        {6076, "Title_Message_SaveDamaged"},
        {6066, "Title_Message_SaveDamagedNoA"},
        {6091, "Legacy_Options_Message_OverwriteSave"},
        {5520, "Legacy_Options_Message_LoadSaveOK"},
        {5523, "Pause_Message_Quit"},
        {5493, "Pause_Message_Restart"},
    };
    for (auto [id, key] : fixed) {
        const GameMessageTextRow* row = LookupGameMessageKey(id);
        ASSERT_NE(row, nullptr) << id;
        EXPECT_STREQ(row->key, key) << id;
    }
    // The position in this list is the index into kUnlockMessageKeys, so the order matters: 5524
    // is entry 0, 5526 entry 1, and the run from 5550 starts at entry 2.
    const uint32_t unlocks[] = {5524, 5526, 5550, 5551, 5552, 5553, 5554, 5555, 5556, 5557, 5558, 5559, 5560};
    for (size_t i = 0; i < std::size(unlocks); ++i) {
        const GameMessageTextRow* row = LookupGameMessageKey(unlocks[i]);
        ASSERT_NE(row, nullptr) << unlocks[i];
        EXPECT_STREQ(row->key, kUnlockMessageKeys[i]);
    }
    // Mostly neighbours of real ids: 5525 lies in the gap between two unlocks, 5549 and 5561 sit
    // on either side of the run, 6067 between two save messages. A lookup by range instead of by
    // exact id would fail here.
    for (uint32_t id : {0u, 5525u, 5549u, 5561u, 6067u, 4242u}) EXPECT_EQ(LookupGameMessageKey(id), nullptr) << id;
    // Every key has a text of its own.
    for (const GameMessageTextRow& row : GameMessageTextTable()) EXPECT_NE(Localise(row.key), "<missing string>");
}

TEST_F(GameMessageMirrorTest, LabelsFollowTheRecordsButtons) {
    // The selection is the cursor clamped to the button slots, with at least one slot: cursor 7 on
    // two buttons gives 1, cursor -2 gives 0. Cancel is the last button's index, so 1 for Yes/No,
    // 4 for five buttons and 0 when there are none.
    struct Case {
        int32_t index;
        int32_t cursor;
        std::vector<std::string> labels;
        int selection, cancel;
    };
    const Case cases[] = {
        {0, 1, {Localise("Common_Yes"), Localise("Common_No")}, 1, 1},
        {0, 7, {Localise("Common_Yes"), Localise("Common_No")}, 1, 1}, // clamped
        {0, -2, {Localise("Common_Yes"), Localise("Common_No")}, 0, 1},
        {1, 3, {Localise("Common_Ok")}, 0, 0}, // one button: one slot
        {2, 2, {}, 0, 0},                      // none: still one slot
        {3, 4, {Localise("Common_Yes"), "1234", Localise("Common_No"), Localise("Common_Ok"), "77"}, 4, 4},
    };
    for (const Case& c : cases) {
        // The first three cases show the same record. Without this reset the second and third
        // would merely update a window that is already open instead of opening it with their own
        // cursor.
        ResetWindow();
        ShownGameMessage = GameMessageResult = -1;
        Update(c.index, 1, c.cursor);
        EXPECT_TRUE(MessageWindow::State.Visible.load()) << c.index;
        EXPECT_EQ(MessageWindow::State.Buttons, c.labels) << c.index;
        EXPECT_EQ(MessageWindow::State.Selection, c.selection) << c.index << " " << c.cursor;
        EXPECT_EQ(MessageWindow::State.CancelResult, c.cancel) << c.index;
        EXPECT_EQ(MessageWindow::State.ButtonAnchors.size(), c.labels.size());
    }
}

TEST_F(GameMessageMirrorTest, TheHostWindowOpensFullyOpenFollowsTheCursorAndClosesOnEveryChange) {
    Update(0, 0.5f);
    EXPECT_FALSE(MessageWindow::State.Visible.load()) << "the game window is still opening";
    // The message is already tracked while the game's window opens; only the host window waits for
    // the progress to reach 1.
    EXPECT_EQ(ShownGameMessage, 0);
    Update(0, 1, 0);
    MessageWindowState& w = MessageWindow::State;
    ASSERT_TRUE(w.Visible.load());
    EXPECT_EQ(w.Text, Localise("Pause_Message_Quit"));
    EXPECT_TRUE(w.Embedded);
    EXPECT_TRUE(w.CallerHandlesInput) << "the game keeps the input";
    EXPECT_EQ(w.PadIndex, 0);
    EXPECT_TRUE(w.CustomLayout);
    Update(0, 1, 1);
    EXPECT_EQ(w.Selection, 1) << "the game's cursor, every frame";
    EXPECT_TRUE(w.CustomLayout);

    // The game window starts closing: the host window closes.
    Update(0, 0.9f, 1);
    EXPECT_FALSE(w.Visible.load());
    // Another message: the host window shows that one.
    Update(0, 1);
    ASSERT_TRUE(w.Visible.load());
    // The index goes from 0 to 4 with no closing step between, so the change of index alone has to
    // replace the text.
    Update(4, 1);
    EXPECT_EQ(ShownGameMessage, 4);
    EXPECT_EQ(w.Text, Localise("Pause_Message_Restart"));
    // A message the host does not show, and no message: closed, nothing shown.
    Update(5, 1);
    EXPECT_FALSE(w.Visible.load());
    EXPECT_EQ(ShownGameMessage, -1);
    EXPECT_EQ(GameMessageResult, -1);
    // Reopens the window so that the index -1 below has something to close.
    Update(4, 1);
    EXPECT_TRUE(w.Visible.load());
    Update(-1, 1);
    EXPECT_FALSE(w.Visible.load());
    EXPECT_EQ(ShownGameMessage, -1);
}

TEST_F(GameMessageMirrorTest, PositionsAreSqueezedAboutTheCentreOutsideTheMenuStretch) {
    // The layout's first element centres the text: c = 0.5 - 0.3.
    GuestStore<uint32_t>(base_, kWindow + kWindowLayout, kLayout);
    GuestStore<uint32_t>(base_, kLayout + 4, 1);
    GuestStore<uint32_t>(base_, kWindow + kWindowElements, kElements);
    std::memset(base_ + kElements, 0, 0x60);
    // The element is reached through pointers: the window holds the layout and the element table,
    // and the table's word at 4 + 8 x 2 = 0x14 holds the element, whose float at 8 is the 0.3 used
    // above.
    GuestStore<uint32_t>(base_, kElements + 4 + 8 * 2, kElement);
    GuestStore<float>(base_, kElement + 8, 0.3f);
    // ty = 0.2 + 0.5 x 0.2 = 0.3; text (0.4 / (4/3), 1 - 0.35); buttons at
    // x (0.1 + 0.2 + 0.4 j) / (4/3), y 0.9 - 0.3 + 1.
    Update(0);
    const MessageWindowState& w = MessageWindow::State;
    EXPECT_NEAR(w.TextAnchor.x, 0.5f + (0.3f - 0.5f) * 0.75f, 1e-6);
    EXPECT_NEAR(w.TextAnchor.y, 0.65f, 1e-6);
    ASSERT_EQ(w.ButtonAnchors.size(), 2u);
    // Button 0 is at 0.3 / (4/3) = 0.225 before the squeeze and 0.29375 after it; button 1 goes
    // from 0.525 to 0.51875. Both move towards 0.5.
    EXPECT_NEAR(w.ButtonAnchors[0].x, 0.5f + (0.225f - 0.5f) * 0.75f, 1e-6);
    EXPECT_NEAR(w.ButtonAnchors[1].x, 0.5f + (0.525f - 0.5f) * 0.75f, 1e-6);
    EXPECT_NEAR(w.ButtonAnchors[1].y, 1.6f, 1e-6);
    // A narrow image squeezes y instead.
    AspectParams::horizontalFactor = 1;
    AspectParams::verticalFactor = 0.8f;
    Update(0);
    EXPECT_NEAR(w.TextAnchor.x, 0.3f, 1e-6);
    EXPECT_NEAR(w.TextAnchor.y, 0.5f + 0.15f * 0.8f, 1e-6);
    EXPECT_NEAR(w.ButtonAnchors[0].y, 0.5f + 1.1f * 0.8f, 1e-6);
}

TEST_F(GameMessageMirrorTest, InTheMenusTheStretchKeepsThePositionsAndStoresItsDirection) {
    // -1 stands for the menus here, as 0 does for play. The horizontal factor is still 0.75, so an
    // unsqueezed 0.3 shows that the stretch took over.
    GuestFrameGameMode = -1;
    WorldStretch = {false, false, {}, 0};
    Update(0);
    const MessageWindowState& w = MessageWindow::State;
    EXPECT_NEAR(w.TextAnchor.x, 0.3f, 1e-6);
    EXPECT_NEAR(w.ButtonAnchors[0].x, 0.225f, 1e-6);
    EXPECT_TRUE(WorldStretch.horizontal);
    EXPECT_NEAR(WorldStretch.factor, (16.0f / 9) / (4.0f / 3), 1e-6);
    EXPECT_FALSE(WorldStretch.enabled) << "left alone";
    // 5:4: vertical, the inverse factor.
    AspectParams::aspectRatio = 1.25f;
    // The aspect factors stay as they were; the stored stretch follows from aspectRatio alone:
    // 1.3333 / 1.25 = 1.0667.
    Update(0);
    EXPECT_FALSE(WorldStretch.horizontal);
    EXPECT_NEAR(WorldStretch.factor, (4.0f / 3) / 1.25f, 1e-6);

    // Each exemption, a cutscene, no aspect yet: squeezed as in play.
    AspectParams::aspectRatio = 16.0f / 9;
    // Each function sets one condition for true and lifts it for false, so the loop tests them one
    // at a time, starting again from the stretched state.
    const std::function<void(bool)> conditions[] = {
        [](bool on) { AspectExemptA = on; },
        [](bool on) { AspectExemptB = on; },
        [](bool on) { AspectExemptC = on; },
        [](bool on) { CutsceneActive = on; },
        [](bool on) { AspectParams::aspectRatio = on ? 0.0f : 16.0f / 9; },
        [](bool on) { GuestFrameGameMode = on ? 3 : -1; },
    };
    for (size_t i = 0; i < std::size(conditions); ++i) {
        conditions[i](true);
        // Zero is a marker: the stretch would store about 1.333, so a factor still at zero after
        // the update means that nothing was stored.
        WorldStretch.factor = 0;
        Update(0);
        EXPECT_NEAR(w.TextAnchor.x, 0.5f + (0.3f - 0.5f) * 0.75f, 1e-6) << i;
        EXPECT_EQ(WorldStretch.factor, 0) << i;
        conditions[i](false);
    }
}

} // namespace
