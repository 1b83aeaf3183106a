// The pause menu's hooks on guest memory around the demo's own pause-menu
// routines, through the program's real function table (the demo's update
// calls its input routine and its checks by address, so the hooks sit in
// between as they do in the game): the choice of the pause player's pad,
// the button check's extension, the steering of the game's cursor, the host
// results 5 and 6, the Back latch, and the host menus opened from the list
// and handed back once closed.
#include <gtest/gtest.h>

#include <imgui.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "config/config.h"
#include "guest/demo_layout.h"
#include "patches/pause_menu.h"
#include "patches/pause_menu_overlay.h"
#include "patches/pause_menu_player.h"
#include "runtime/guest_memory.h"
#include "support/guest_entry_call.h"
#include "support/guest_heaps.h"
#include "support/scoped_setting.h"
#include "ui/game_controller_record.h"
#include "ui/game_patch_state.h"
#include "ui/options_menu.h"
#include "ui/options_menu_state.h"

namespace {

constexpr uint32_t kStackTop = 0x00F00000;
constexpr uint32_t kMenu = demo::kPauseMenuObject;

// What the installed search saw and what it answers.
struct SearchFake {
    static inline int calls = 0;
    static inline uint32_t first = 99;
    static inline int32_t bits = 0;
    static inline int32_t pressingPort = -1; // -1: nobody
    static bool Search(uint32_t firstPlayer, int32_t buttonBits) {
        ++calls;
        first = firstPlayer;
        bits = buttonBits;
        if (pressingPort < 0) return false;
        MpPausingPlayer = pressingPort;
        return true;
    }
};

// An achievement menu that opens: records the player and raises the flag.
struct AchievementFake {
    static inline std::vector<int32_t> opened;
    static void Open(int32_t player) {
        opened.push_back(player);
        AchievementMenuVisible = true;
    }
};

class PauseMenuTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        SetUpGuestHeaps();
        FillGuestLookupTable(GuestFunctionTable);
    }
    void SetUp() override {
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        base_ = GuestMemoryBase;
        for (uint32_t at = 0; at < 4 * kGuestPadStateRowSize + 8; ++at)
            GuestStore<uint8_t>(base_, kGuestPadStateRows - 8 + at, 0);
        for (uint32_t at = 0; at < demo::kPauseMenuObjectSize; ++at) GuestStore<uint8_t>(base_, kMenu + at, 0);
        for (uint32_t port = 0; port < 4; ++port)
            for (uint32_t at = 0; at < kControllerRecordSize; ++at)
                GuestStore<uint8_t>(base_, GameControllerRecordAddress(port) + at, 0);
        GuestStore<uint8_t>(base_, kMenu + pause_menu::kRestartAvailable, 1);
        GuestStore<uint32_t>(base_, kGuestPausePlayerWord, 0);
        GuestStore<uint32_t>(base_, kGuestHudDisplayWord, 1);
        ResetPauseMenuState();
        PauseSceneOverlay = true; // the demo's list scene was met: the host list is in use
        OptionsMenu::State = {};
        OptionsMenuVisible = false;
        SetMpAnyPlayerPressed(nullptr);
        SetAchievementMenuOpener(nullptr);
        SearchFake::calls = 0;
        SearchFake::first = 99;
        SearchFake::bits = 0;
        SearchFake::pressingPort = -1;
        AchievementFake::opened.clear();
    }
    void TearDown() override {
        SetMpAnyPlayerPressed(nullptr);
        SetAchievementMenuOpener(nullptr);
        ResetPauseMenuState();
        PauseSceneOverlay = false;
        OptionsMenuVisible = false;
        ImGui::DestroyContext();
    }

    void SetButtons(uint32_t pad, uint8_t buttons) {
        GuestStore<uint8_t>(base_, kGuestPadStateRows + kGuestPadStateRowSize * pad + kGuestPadStateButtons, buttons);
    }
    void Press(uint32_t port, uint16_t newly, uint32_t held = 0) {
        GuestStore<uint16_t>(base_, GameControllerRecordAddress(port) + kRecordButtonsPressed, newly);
        GuestStore<uint32_t>(base_, GameControllerRecordAddress(port) + kRecordButtonsHeld, held | newly);
    }
    uint32_t State() const { return GuestLoad<uint32_t>(base_, kMenu + pause_menu::kState); }
    void SetState(uint32_t state) { GuestStore<uint32_t>(base_, kMenu + pause_menu::kState, state); }
    uint32_t Cursor() const { return GuestLoad<uint32_t>(base_, kMenu + pause_menu::kCursor); }
    void SetCursor(uint32_t cursor) { GuestStore<uint32_t>(base_, kMenu + pause_menu::kCursor, cursor); }
    void SetInputActive(bool on) { GuestStore<uint8_t>(base_, kMenu + pause_menu::kInputActive, on ? 1 : 0); }

    // A this-call hook without stack arguments; checks it took only its
    // return address; gives eax.
    uint32_t CallMenuHook(GuestFunction* hook, uint32_t eax = 0xABCDEF00) {
        uint32_t slot = 0;
        const X86Context ctx = CallGuestEntry(hook, {}, kStackTop, kMenu, 0, eax, &slot);
        EXPECT_EQ(ctx.esp, slot + 4);
        return ctx.eax;
    }
    bool Check() {
        const uint32_t eax = CallMenuHook(&ExtendPauseButtonCheck);
        EXPECT_EQ(eax & ~0xFFu, 0xABCDEF00u) << "only the low byte is the result";
        return (eax & 0xFF) != 0;
    }
    uint32_t Input() { return CallMenuHook(&GatePauseMenuInput, 0); }
    void Update() { CallMenuHook(&HandlePauseMenuRequest); }
    // The held-button test as the resume calls it: cdecl (buttons, pad).
    bool HeldTest(uint32_t buttons, uint32_t pad) {
        uint32_t slot = 0;
        const X86Context ctx = CallGuestEntry(&LatchPauseBackPress, {buttons, pad}, kStackTop, 0, 0, 0, &slot);
        EXPECT_EQ(ctx.esp, slot + 4) << "cdecl: the caller removes the arguments";
        return (ctx.eax & 0xFF) != 0;
    }
    // Pauses from idle: the opening state, then paused; the overlay is up.
    void Pause() {
        SetState(1);
        Update();
        ASSERT_EQ(State(), 2u);
        Update();
        ASSERT_TRUE(PauseOverlayActive);
    }

    uint8_t* base_ = nullptr;
};

// ------------------------------------------------------ the pause player

TEST_F(PauseMenuTest, TheNeutralSearchFindsNobodyAndRecordsNothing) {
    EXPECT_FALSE(MpAnyPlayerPressed(0, kAnyPlayerPauseBits));
    EXPECT_EQ(MpPausingPlayer, -1);
}

TEST_F(PauseMenuTest, AnInstalledSearchIsAskedAndNullPutsTheNeutralOneBack) {
    SetMpAnyPlayerPressed(&SearchFake::Search);
    SearchFake::pressingPort = 2;
    EXPECT_TRUE(MpAnyPlayerPressed(1, 0x12));
    EXPECT_EQ(SearchFake::first, 1u);
    EXPECT_EQ(SearchFake::bits, 0x12);
    EXPECT_EQ(MpPausingPlayer, 2);
    SetMpAnyPlayerPressed(nullptr);
    EXPECT_FALSE(MpAnyPlayerPressed(0, 0x12));
    EXPECT_EQ(SearchFake::calls, 1);
}

TEST_F(PauseMenuTest, ThePadIsThePausingPortOnlyWithTheCodeOnAndAPortFrom0To3) {
    GuestStore<uint32_t>(base_, kGuestPausePlayerWord, 1);
    struct Case {
        bool codeOn;
        int32_t pausing;
        uint32_t expected;
    };
    const Case cases[] = {
        {true, 3, 3}, {true, 0, 0}, {true, -1, 1}, {true, 4, 1}, {true, INT32_MIN, 1}, {false, 2, 1},
    };
    for (const Case& c : cases) {
        ScopedSetting code(Config::ExtendedMultiplayer, c.codeOn);
        MpPausingPlayer = c.pausing;
        EXPECT_EQ(SelectPauseMenuPlayer(base_), c.expected) << c.codeOn << " " << c.pausing;
    }
}

TEST_F(PauseMenuTest, ThePlayerOfTheMenuIsThePausingPortElseTheLastPausedStatesPlayer) {
    struct Case {
        bool codeOn;
        int32_t pausing;
        uint8_t lastPaused;
        int32_t expected;
    };
    const Case cases[] = {
        {true, 2, 2, 2}, {true, 3, 3, 3},  {true, -1, 3, 1}, {true, -1, 2, 0},
        {true, 7, 2, 0}, {false, 2, 2, 0}, {false, 2, 3, 1},
    };
    for (const Case& c : cases) {
        ScopedSetting code(Config::ExtendedMultiplayer, c.codeOn);
        MpPausingPlayer = c.pausing;
        PauseLastPausedState = c.lastPaused;
        EXPECT_EQ(PauseMenuPlayer(), c.expected) << c.codeOn << " " << c.pausing << " " << int(c.lastPaused);
    }
}

TEST_F(PauseMenuTest, OpeningThePauseMenuForgetsThePausingPlayer) {
    MpPausingPlayer = 2;
    SetState(1);
    Update();
    EXPECT_EQ(MpPausingPlayer, -1);
    EXPECT_EQ(State(), 2u);
}

// ------------------------------------------------------ the button check

TEST_F(PauseMenuTest, TheButtonCheckAddsTheBackButtonOfThePausePlayersPad) {
    ScopedSetting code(Config::ExtendedMultiplayer, false);
    GuestStore<uint32_t>(base_, kGuestPausePlayerWord, 1);
    struct Case {
        bool inputActive;
        uint8_t pad0, pad1;
        bool expected;
    };
    const Case cases[] = {
        {true, 0, 0, false},
        {true, 0, kPadBackButton, true},   // back on the pause player's pad
        {true, kPadBackButton, 0, false},  // back on another pad
        {true, 0, kPadPauseButton, true},  // the game's own button
        {false, 0, kPadBackButton, false}, // not reading its pad
        {false, 0, kPadPauseButton, false},
    };
    for (const Case& c : cases) {
        SetInputActive(c.inputActive);
        SetButtons(0, c.pad0);
        SetButtons(1, c.pad1);
        EXPECT_EQ(Check(), c.expected) << c.inputActive << " " << int(c.pad0) << " " << int(c.pad1);
    }
}

// MpPausingPlayer -1 with the code on: a signed "below 4" would take port -1
// and read the byte 40 before the first row. The unsigned test takes the
// game's word instead.
TEST_F(PauseMenuTest, ANoPausingPlayerNeverReadsBeforeThePadRows) {
    ScopedSetting code(Config::ExtendedMultiplayer, true);
    SetInputActive(true);
    GuestStore<uint8_t>(base_, kGuestPadStateRows + kGuestPadStateButtons - kGuestPadStateRowSize, kPadBackButton);
    EXPECT_FALSE(Check());
    GuestStore<uint8_t>(base_, kGuestPadStateRows + kGuestPadStateButtons - kGuestPadStateRowSize, 0);
    GuestStore<uint32_t>(base_, kGuestPausePlayerWord, 7); // a wild word reads nothing either
    SetButtons(3, kPadBackButton);
    EXPECT_FALSE(Check());
}

TEST_F(PauseMenuTest, WithTheCodeOnTheButtonCheckAsksForAnyPlayersPressAndRecordsThePort) {
    ScopedSetting code(Config::ExtendedMultiplayer, true);
    SetMpAnyPlayerPressed(&SearchFake::Search);
    SetInputActive(true);
    EXPECT_FALSE(Check());
    EXPECT_EQ(SearchFake::calls, 1);
    EXPECT_EQ(SearchFake::first, 0u);
    EXPECT_EQ(SearchFake::bits, 0x12);

    SearchFake::pressingPort = 3;
    EXPECT_TRUE(Check());
    EXPECT_EQ(MpPausingPlayer, 3);
    // From now on the pausing port's own pad answers, without a search.
    SetButtons(3, kPadBackButton);
    const int before = SearchFake::calls;
    EXPECT_TRUE(Check());
    EXPECT_EQ(SearchFake::calls, before);
}

TEST_F(PauseMenuTest, WithTheCodeOffNobodyElseIsAsked) {
    ScopedSetting code(Config::ExtendedMultiplayer, false);
    SetMpAnyPlayerPressed(&SearchFake::Search);
    SearchFake::pressingPort = 2;
    SetInputActive(true);
    EXPECT_FALSE(Check());
    EXPECT_EQ(SearchFake::calls, 0);
}

// ------------------------------------------------------ the input routine

TEST_F(PauseMenuTest, TheGameCursorFollowsTheHostSelectionAndHostItemsAnswer5Or6) {
    struct Case {
        int8_t selection;
        uint32_t cursorBefore;
        uint32_t cursorSeen; // where the game's routine found its cursor
        uint32_t result;
    };
    const Case cases[] = {
        {0, 2, 0, 1}, // Continue: the game continues
        {1, 0, 1, 3}, // Restart
        {4, 0, 2, 4}, // Quit
        {2, 0, 1, 5}, // Achievements: the cursor leaves Continue; the game's restart answer becomes 5
        {3, 0, 1, 6}, // Options
        {3, 2, 2, 6}, // a host item leaves a cursor off Continue where it is
    };
    for (const Case& c : cases) {
        SetState(2);
        SetInputActive(true);
        SetCursor(c.cursorBefore);
        PauseOverlaySelection = c.selection;
        Press(0, kRecordAccept);
        EXPECT_EQ(Input(), c.result) << int(c.selection);
        EXPECT_EQ(Cursor(), c.cursorSeen) << int(c.selection);
        EXPECT_TRUE(PauseOverlayInput);
    }
}

TEST_F(PauseMenuTest, TheGameCursorIsSteeredBackAfterTheGameMovedIt) {
    SetState(2);
    SetInputActive(true);
    PauseOverlaySelection = 4;
    // Up and confirm in one frame: the game moves its cursor to Restart and
    // answers for it; the host's Quit stands.
    Press(0, kRecordUp | kRecordAccept);
    EXPECT_EQ(Input(), 3u);
    EXPECT_EQ(Cursor(), 2u);
}

TEST_F(PauseMenuTest, TheInputAnswersNothingWithoutReadingWhileItsPadIsOffOrAHostItemIsPending) {
    SetState(2);
    PauseOverlaySelection = 4;
    SetCursor(0);
    Press(0, kRecordAccept);
    SetButtons(0, kPadBackButton);
    SetInputActive(false);
    EXPECT_EQ(Input(), 0u);
    EXPECT_FALSE(PauseOverlayInput);
    EXPECT_EQ(Cursor(), 0u) << "not steered";
    EXPECT_FALSE(PauseBackPressed) << "the game's routine did not run";
    EXPECT_FALSE(PauseClosedByBack);

    SetInputActive(true);
    for (bool* request : {&PauseOptionsRequested, &PauseAchievementsRequested}) {
        *request = true;
        EXPECT_EQ(Input(), 0u);
        EXPECT_EQ(Cursor(), 0u);
        EXPECT_FALSE(PauseClosedByBack);
        *request = false;
    }
}

TEST_F(PauseMenuTest, BackContinuesAndIsLatchedUntilReleased) {
    SetState(2);
    SetInputActive(true);
    SetButtons(0, kPadBackButton);
    EXPECT_EQ(Input(), 1u);
    EXPECT_TRUE(PauseBackPressed);
    EXPECT_TRUE(PauseClosedByBack);

    // The resume asks whether confirm is held: not, but Back still is.
    EXPECT_TRUE(HeldTest(kRecordAccept, 0));
    EXPECT_TRUE(HeldTest(kRecordAccept, 0));
    SetButtons(0, 0);
    EXPECT_FALSE(HeldTest(kRecordAccept, 0));
    EXPECT_FALSE(PauseClosedByBack);
    // Once released, a new Back press does not hold the game's test.
    SetButtons(0, kPadBackButton);
    EXPECT_FALSE(HeldTest(kRecordAccept, 0));
}

TEST_F(PauseMenuTest, TheLatchLeavesTheGamesOwnAnswerAlone) {
    PauseClosedByBack = true;
    SetButtons(0, 0);
    Press(0, 0, kRecordAccept); // confirm held: the game's own test holds
    EXPECT_TRUE(HeldTest(kRecordAccept, 0));
    EXPECT_TRUE(PauseClosedByBack) << "untouched while the game's test answers";
}

TEST_F(PauseMenuTest, BackOnAnAnsweringFrameIsTheGamesAnswer) {
    SetState(2);
    SetInputActive(true);
    PauseOverlaySelection = 4;
    SetButtons(0, kPadBackButton);
    Press(0, kRecordAccept);
    EXPECT_EQ(Input(), 4u);
    EXPECT_FALSE(PauseClosedByBack);
}

TEST_F(PauseMenuTest, WithoutTheHostListTheGamesMenuRunsUnsteeredAndBackStillContinues) {
    PauseSceneOverlay = false; // HUD byte set: the game draws its own list
    SetState(2);
    SetInputActive(true);
    SetCursor(0);
    PauseOverlaySelection = 4;
    Press(0, kRecordDown);
    EXPECT_EQ(Input(), 0u);
    EXPECT_EQ(Cursor(), 1u) << "the game's own move";
    EXPECT_FALSE(PauseOverlayInput);
    SetButtons(0, kPadBackButton);
    Press(0, 0);
    EXPECT_EQ(Input(), 1u);
    EXPECT_TRUE(PauseClosedByBack);
}

// ------------------------------------------------------ the update and host menus

TEST_F(PauseMenuTest, TheOverlayIsUpOnlyWhileTheMenuShowsItsListUnsuspended) {
    SetState(1);
    PauseOverlaySelection = 3;
    Update();
    EXPECT_FALSE(PauseOverlayActive) << "the state read was the opening one";
    EXPECT_EQ(PauseOverlaySelection, 0) << "a new pause starts on Continue";
    EXPECT_EQ(PauseMenuStateAddress, kMenu + 48);
    EXPECT_EQ(PauseRestartFlagAddress, kMenu + 61);
    Update();
    EXPECT_TRUE(PauseOverlayActive);
    EXPECT_EQ(PauseLastPausedState, 2);
    GuestStore<uint8_t>(base_, kMenu + pause_menu::kSuspended, 1);
    Update();
    EXPECT_FALSE(PauseOverlayActive);
    GuestStore<uint8_t>(base_, kMenu + pause_menu::kSuspended, 0);
    SetState(9);
    PauseOverlayInput = true;
    Update();
    EXPECT_FALSE(PauseOverlayActive);
    EXPECT_FALSE(PauseOverlayInput);
}

TEST_F(PauseMenuTest, ConfirmedOptionsOpenTheOptionsMenuAndThePausedStateReturnsWhenItCloses) {
    Pause();
    PauseOverlaySelection = 3;
    PauseOptionsRequested = true;
    Update();
    EXPECT_TRUE(OptionsMenuVisible);
    EXPECT_TRUE(OptionsMenu::State.OpenedFromPause);
    EXPECT_EQ(OptionsMenu::State.MenuPlayer, 0);
    EXPECT_EQ(PauseHostMenu, kPauseHostMenuOptions);
    EXPECT_FALSE(PauseOverlayActive);

    // While it is open the game's menu runs but reads nothing.
    SetInputActive(true);
    Press(0, kRecordAccept);
    Update();
    EXPECT_EQ(State(), 2u);
    EXPECT_EQ(PauseHostMenu, kPauseHostMenuOptions);
    EXPECT_TRUE(PauseOptionsRequested);

    // The game's state moved on meanwhile (7: a phase the demo leaves as it
    // is); once the menu has gone the paused state comes back, and with the
    // next update the list.
    SetState(7);
    Update();
    EXPECT_EQ(State(), 7u);
    OptionsMenuVisible = false;
    Press(0, 0);
    Update();
    EXPECT_EQ(PauseHostMenu, kPauseHostMenuNone);
    EXPECT_FALSE(PauseOptionsRequested);
    EXPECT_EQ(State(), 2u);
    Update();
    EXPECT_TRUE(PauseOverlayActive);
}

TEST_F(PauseMenuTest, TheOpeningRunReturnsWithoutRunningTheGameRoutine) {
    Pause();
    SetState(4); // the game's routine would pass on to 2
    PauseOverlaySelection = 2;
    PauseAchievementsRequested = true;
    SetAchievementMenuOpener(&AchievementFake::Open);
    Update();
    ASSERT_EQ(AchievementFake::opened.size(), 1u);
    EXPECT_EQ(AchievementFake::opened[0], 0);
    EXPECT_EQ(State(), 4u) << "the game's routine did not run";
    EXPECT_EQ(PauseHostMenu, kPauseHostMenuAchievements);
}

TEST_F(PauseMenuTest, WithTheNeutralAchievementMenuTheItemComesBackAtOnce) {
    Pause();
    PauseOverlaySelection = 2;
    PauseAchievementsRequested = true;
    Update();
    EXPECT_EQ(PauseHostMenu, kPauseHostMenuAchievements);
    Update();
    EXPECT_EQ(PauseHostMenu, kPauseHostMenuNone);
    EXPECT_FALSE(PauseAchievementsRequested);
    EXPECT_TRUE(PauseOverlayActive);
}

TEST_F(PauseMenuTest, AchievementsWhileTheirMenuIsOpenWaitUntilItCloses) {
    Pause();
    SetAchievementMenuOpener(&AchievementFake::Open);
    AchievementMenuVisible = true; // opened by someone else
    PauseOverlaySelection = 2;
    PauseAchievementsRequested = true;
    Update();
    EXPECT_TRUE(AchievementFake::opened.empty());
    EXPECT_EQ(PauseHostMenu, kPauseHostMenuNone);
    AchievementMenuVisible = false;
    Update();
    ASSERT_EQ(AchievementFake::opened.size(), 1u);
    EXPECT_EQ(PauseHostMenu, kPauseHostMenuAchievements);
    Update();
    EXPECT_EQ(PauseHostMenu, kPauseHostMenuAchievements) << "its menu is open";
    AchievementMenuVisible = false;
    Update();
    EXPECT_EQ(PauseHostMenu, kPauseHostMenuNone);
    EXPECT_EQ(State(), 2u);
}

TEST_F(PauseMenuTest, AHostMenuOpensForThePausingPlayer) {
    ScopedSetting code(Config::ExtendedMultiplayer, true);
    SetAchievementMenuOpener(&AchievementFake::Open);
    Pause();
    MpPausingPlayer = 3; // found by the multiplayer search after the opening
    PauseOverlaySelection = 2;
    PauseAchievementsRequested = true;
    Update();
    ASSERT_EQ(AchievementFake::opened.size(), 1u);
    EXPECT_EQ(AchievementFake::opened[0], 3);
    AchievementMenuVisible = false;
    Update();

    // The second player's pause state without a pausing port: player 1.
    SetState(3);
    Update();
    MpPausingPlayer = -1;
    PauseOverlaySelection = 3;
    PauseOptionsRequested = true;
    Update();
    EXPECT_EQ(OptionsMenu::State.MenuPlayer, 1);
}

} // namespace
