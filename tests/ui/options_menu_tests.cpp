// The options menu frame by frame on the UI clock: the opening from the title
// menu and from the pause menu, the input read from the game's controller
// record, MoveSelection's moves and repeats, the focus and category changes,
// the restart prompt with its restart, the silent close from the pause menu,
// the handshakes with the title menu, the HUD shown again, and the fade
// towards a preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "locale/locale.h"
#include "options_menu_frames.h"
#include "support/log_capture.h"
#include "support/scoped_setting.h"

namespace {

using namespace options_menu_test;
using OptionsMenu::State;

constexpr uint32_t kOptionsStateWord = 0x00100000; // the title menu's options state word (test layout)
constexpr uint32_t kTitleWord = 0x00100020;        // the title menu object's word at +32

// The count is cast to int so that the checks can compare it with plain literals without mixing
// signed and unsigned values.
int Count(const std::vector<std::string>& cues, const std::string& name) {
    return static_cast<int>(std::count(cues.begin(), cues.end(), name));
}

// A file that is missing or can't be opened gives an empty string, so a search in the result then
// fails its check instead of raising an error.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Adds nothing to the frame helpers' fixture. It gives these tests a suite name of their own, and
// RestartPromptTest builds on it.
class OptionsMenuTest : public OptionsMenuFrames {};

TEST_F(OptionsMenuTest, FromTheTitleItSlidesInWithoutZoomInputFromAFifthRowsFromAQuarterSecond) {
    double rowsFirstDrawn = -1;
    // The hook stands in for the rows' drawing. It notes the clock at its first call only, with -1
    // meaning that it has not been called yet, and reports an empty list.
    SetOptionRowsForTesting([&](X86Context*, ImVec2, ImVec2, const std::string&) {
        if (rowsFirstDrawn < 0) rowsFirstDrawn = Clock();
        return 0;
    });
    const double opened = Clock();
    OptionsMenu::Open(false, 0);
    EXPECT_TRUE(OptionsMenuVisible);
    EXPECT_EQ(State.MenuState, OptionsMenuState::Intro) << "no zoom from the title";
    EXPECT_TRUE(ButtonGuide::IsVisible);
    EXPECT_TRUE(ButtonGuide::UseCentreAnchors);
    EXPECT_EQ(ButtonGuide::LeftAnchorX, -229.5f);
    EXPECT_EQ(ButtonGuide::RightAnchorX, 201.5f);
    EXPECT_EQ(ButtonGuide::RowY, 404.5f);
    ASSERT_EQ(ButtonGuide::Buttons.size(), 3u);
    EXPECT_EQ(ButtonGuide::Buttons[0].Key, "Common_Exit");
    EXPECT_EQ(ButtonGuide::Buttons[1].Key, "Common_Reset");
    EXPECT_EQ(ButtonGuide::Buttons[2].Key, "Common_Select");
    // The pointer itself is compared, not the flag's value: the entry must point at State's own
    // flag, so that a later change of the flag is seen through it.
    EXPECT_EQ(ButtonGuide::Buttons[0].Visibility, &State.ShowExitSelectButtons);
    EXPECT_EQ(ButtonGuide::Buttons[1].Visibility, &State.ShowResetButton);

    // Accept held down from the start: taken in the first frame with input.
    double focused = -1, idle = -1;
    // Ends at the frame in which the rows take the focus, or after 30 frames (half a second). In
    // that second case focused stays -1 and the check against idle fails.
    for (int i = 0; i < 30 && focused < 0; ++i) {
        Step(kRecordAccept);
        if (idle < 0 && State.MenuState == OptionsMenuState::Idle) idle = Clock();
        if (State.MenuFocus == kFocusRows) focused = Clock();
    }
    ASSERT_GT(idle, 0);
    EXPECT_NEAR(idle - opened, 0.2, kDt + 1e-6) << "the category strip shows from 80 % of the slide";
    // The check above would also accept a frame too early. This one rules that out, so Idle may
    // come late by one frame at most but not before 0.2 s, which is 80 % of the 0.25 s slide.
    EXPECT_GE(idle - opened, 0.2 - 1e-6);
    EXPECT_NEAR(focused - idle, kDt, 1e-6) << "the frame that becomes Idle has no input step";
    EXPECT_EQ(Count(gCues, "decide"), 1);
    EXPECT_EQ(State.OptionsCategory, kCategorySystem);
    EXPECT_TRUE(State.ShowExitSelectButtons);
    // The focus changes at about 0.217 s, before the rows may be drawn at 0.25 s. Ten more frames
    // carry the clock past that point, so the hook has been called when its time is checked.
    Steps(10);
    ASSERT_GT(rowsFirstDrawn, 0);
    EXPECT_GE(rowsFirstDrawn - opened, 0.25 - 1e-6) << "rows once the panel is fully in";
    EXPECT_LT(rowsFirstDrawn - opened, 0.25 + kDt + 1e-6);
}

TEST_F(OptionsMenuTest, FromThePauseMenuTheBackgroundGrowsFromAFifthAtAlphaZeroToTheWholeDisplayInAThirdSecond) {
    // Both addresses are filled in before the opening, since otherwise the zeros checked below
    // would prove nothing.
    TitleMenuOwner = kOptionsStateWord;
    TitleMenuField = kTitleWord;
    // Opened inside the first frame, so that frame is drawn at the zoom's start.
    double opened = 0;
    struct Seen {
        double t;
        ImVec2 min, max;
        int alpha;
    };
    std::vector<Seen> seen;
    for (int i = 0; i < 25; ++i) {
        Frame(kDt, [&] {
            if (i == 0) {
                opened = Clock();
                OptionsMenu::Open(true, 1);
            }
            OptionsMenu::Draw(nullptr);
        });
        const auto quads = QuadsOf(OptionsMenu::Art.Background);
        // At the zoom's start the background is transparent: nothing is drawn.
        if (i == 0) {
            EXPECT_TRUE(quads.empty());
        }
        // Frames without a background quad are left out, so seen[0] belongs to the frame after the
        // opening and seen[i] lies i + 1 frames after it.
        if (quads.empty()) continue;
        seen.push_back({Clock() - opened, quads[0].min, quads[0].max, int(quads[0].colour >> 24)});
    }
    EXPECT_EQ(TitleMenuOwner, 0u) << "the pause menu forgets the title's addresses";
    EXPECT_EQ(TitleMenuField, 0u);
    // The zoom takes 20 frames, so 21 entries are needed for the last one to lie past its end. 25
    // frames less the transparent first one give up to 24.
    ASSERT_GE(seen.size(), 21u);
    // The next frame: a twentieth of the way from a fifth of the display,
    // centred.
    EXPECT_NEAR(seen[0].t, kDt, 1e-6);
    // 0.2 + 0.04 = 0.24 of the display, which is 307.2 by 172.8 pixels.
    EXPECT_NEAR(seen[0].max.x - seen[0].min.x, (0.2f + 0.8f / 20) * 1280, 1);
    EXPECT_NEAR(seen[0].max.y - seen[0].min.y, (0.2f + 0.8f / 20) * 720, 1);
    EXPECT_NEAR((seen[0].min.x + seen[0].max.x) / 2, 640, 0.5f);
    EXPECT_NEAR((seen[0].min.y + seen[0].max.y) / 2, 360, 0.5f);
    // Integer division: 12.75 is cut to 12, as the expected alpha in the loop below is cut by its
    // int conversion.
    EXPECT_EQ(seen[0].alpha, 255 / 20);
    // Half-way (10 frames): 0.2 + 0.8 x 0.5 of the size, alpha half.
    for (const Seen& s : seen) {
        // The share of the zoom that has passed, held at 1 after 20 frames. At t = 10/60 s it is
        // 0.5, which gives a width of 0.6 x 1280 = 768 and an alpha of 127.
        const double a = std::clamp(s.t * 60 / 20, 0.0, 1.0);
        EXPECT_NEAR(s.max.x - s.min.x, (0.2 + 0.8 * a) * 1280, 1.5) << s.t;
        EXPECT_NEAR(s.alpha, int(a * 255), 1) << s.t;
    }
    // From a third of a second on: the whole display, opaque, and the intro.
    const Seen& last = seen.back();
    EXPECT_GE(last.t, 1.0 / 3);
    EXPECT_EQ(last.min.x, 0);
    EXPECT_EQ(last.max.x, 1280);
    EXPECT_EQ(last.alpha, 255);
    EXPECT_EQ(State.MenuState, OptionsMenuState::Intro);
    EXPECT_EQ(State.MenuPlayer, 1);
}

TEST_F(OptionsMenuTest, ADirectionHeldWhileOpeningPressesInTheFirstIdleFrameOnly) {
    // The player index counts from zero, so 2 is the third controller, and the last argument of
    // Step below must name the same one.
    OptionsMenu::Open(false, 2);
    int firstMove = -1;
    for (int i = 0; i < 30; ++i) {
        // Player 3's record holds down; player 1's holds up, and is not read.
        const uint32_t up = GameControllerRecordAddress(0);
        // Stored directly because Step is given player index 2 here. If this record were read, up
        // would wrap from System to the far end of the strip and not reach Input next.
        GuestStore<uint32_t>(Guest(), up + kRecordButtonsHeld, kRecordUp);
        Step(0, kRecordDown, 0, 0, 2);
        if (firstMove < 0 && State.OptionsCategory == kCategoryInput) firstMove = i;
        // Until the move to Input is seen, an Idle frame must still show System, so a move to some
        // other category first would fail here.
        if (State.MenuState == OptionsMenuState::Idle && firstMove < 0) {
            EXPECT_EQ(State.OptionsCategory, kCategorySystem);
        }
    }
    ASSERT_GE(firstMove, 0) << "the held direction counts as a press";
    // The press falls at about 0.217 s and the first repeat more than 0.3 s later, just after the
    // 30 frames (0.5 s) have ended. A longer loop would count a second cue.
    EXPECT_EQ(Count(gCues, "cursor"), 1) << "and then waits for the repeat";
    EXPECT_EQ(State.OptionsCategory, kCategoryInput);
}

// MoveSelection on its own: the frame's flags set by hand.
struct MoveCase {
    const char* name;
    int32_t start, count;
    bool upPressed, downPressed;
    int32_t expected;
    // Serves as the expected number of cues and of callback calls, which go together. A single
    // entry wraps onto itself: the index stays 0, yet there is one cue and one call.
    int cues;
};

TEST_F(OptionsMenuTest, MoveSelectionWrapsPrefersUpAndLeavesAnEmptyListAlone) {
    // clang-format off
    const MoveCase cases[] = {
        {"up from 0 wraps to the last", 0, 4, true, false, 3, 1},
        {"down from the last wraps to 0", 3, 4, false, true, 0, 1},
        {"down", 1, 4, false, true, 2, 1},
        {"up", 2, 4, true, false, 1, 1},
        {"up and down at once: up", 2, 4, true, true, 1, 1},
        {"no press", 2, 4, false, false, 2, 0},
        {"an empty list: no move, no cue", 0, 0, false, true, 0, 0},
        {"an empty list, up", 0, 0, true, false, 0, 0},
        {"one entry", 0, 1, false, true, 0, 1},
    };
    // clang-format on
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        gCues.clear();
        // Clears whatever the case before left in State, such as its press flags, so that each
        // case starts alike and the order of the table does not matter.
        State = {};
        State.UpPressed = c.upPressed;
        State.DownPressed = c.downPressed;
        int32_t index = c.start;
        int moves = 0;
        bool lastDown = false;
        Frame(kDt, [&] {
            OptionsMenu::MoveSelection(nullptr, &index, c.count, [&](bool down) {
                ++moves;
                lastDown = down;
            });
        });
        EXPECT_EQ(index, c.expected);
        EXPECT_EQ(static_cast<int>(gCues.size()), c.cues);
        EXPECT_EQ(moves, c.cues);
        if (moves) {
            // The callback gets true for down and false for up. With both flags set up wins, so
            // the up flag alone decides the expected value.
            EXPECT_EQ(lastDown, !c.upPressed);
        }
    }
}

TEST_F(OptionsMenuTest, AHeldDirectionMovesAtThePressThenAfterAThirdSecondThenEverySixthAndAHalf) {
    OpenIdle();
    // The clock moves on by one frame before the first Step reads the press, so the press is timed
    // one frame from now and moves[0] comes out as 0.
    const double pressed = Clock() + kDt;
    std::vector<double> moves;
    int32_t last = State.OptionsCategory;
    for (int i = 0; i < 80; ++i) {
        Step(0, kRecordDown);
        // A move is recognised by the changed category. That works because a step on a strip of
        // four, wrapping or not, always lands on a different one.
        if (State.OptionsCategory != last) moves.push_back(Clock() - pressed);
        last = State.OptionsCategory;
    }
    ASSERT_GE(moves.size(), 5u);
    EXPECT_NEAR(moves[0], 0, 1e-6);
    EXPECT_GT(moves[1], 0.3);
    EXPECT_LE(moves[1], 0.3 + kDt + 1e-6);
    for (size_t i = 2; i < moves.size(); ++i) {
        // 1/6.5 s is about 0.154 s. Nine frames (0.15 s) are too short, so the repeats come ten
        // frames apart (0.167 s), within the one frame allowed on the next line.
        EXPECT_GE(moves[i] - moves[i - 1], 1 / 6.5 - 1e-6) << i;
        EXPECT_LE(moves[i] - moves[i - 1], 1 / 6.5 + kDt + 1e-6) << i;
    }
    // 80 frames: the press, the move after 0.3 s and one every 1/6.5 s after.
    EXPECT_EQ(moves.size(), 1u + 1u + size_t((80 * kDt - 0.3 - kDt) / (1 / 6.5)));
    // Released, then pressed again: at once.
    Step();
    const int32_t before = State.OptionsCategory;
    Step(0, kRecordUp);
    // Adding 3 modulo 4 is one step up with the wrap, without going negative: 2 becomes 1 and 0
    // becomes 3.
    EXPECT_EQ(State.OptionsCategory, (before + 3) % 4);
}

TEST_F(OptionsMenuTest, ACategoryChangeResetsTheRowsAndARowMovePulsesItsArrow) {
    OpenIdle();
    // The row state is filled with values unlike the cleared ones, so that the reset made by the
    // category change can be told from a state that was empty all along.
    State.RowCursor = 3;
    State.EditedDefinition = &Config::Hints;
    State.ShowResetButton = true;
    State.ScrollArrows = {1, 2, 0.5f, 0.5f};
    std::string log = CaptureLog([&] { Step(0, 0, 0, 0.9f); }); // the stick down
    EXPECT_EQ(State.OptionsCategory, kCategoryInput);
    EXPECT_NE(log.find("[OptionsMenu] Category Input\n"), std::string::npos) << log;
    EXPECT_EQ(State.RowCursor, 0);
    EXPECT_EQ(State.EditedDefinition, nullptr);
    EXPECT_FALSE(State.ShowResetButton);
    EXPECT_EQ(State.ScrollArrows.upTime, 0);
    EXPECT_EQ(State.ScrollArrows.upAlpha, 0);

    // Into the rows (A) of a list of nine: down pulses the down arrow, up the up one.
    SetOptionRowsForTesting([](X86Context*, ImVec2, ImVec2, const std::string&) { return 9; });
    // A frame without input lets go of the stick and draws the list of nine once before Accept
    // moves the focus. The row moves depend on that count, as an empty list allows none.
    Steps(1);
    log = CaptureLog([&] { Step(kRecordAccept); });
    EXPECT_NE(log.find("[OptionsMenu] Focus rows\n"), std::string::npos) << log;
    ASSERT_EQ(State.MenuFocus, kFocusRows);
    Step(0, kRecordDown);
    EXPECT_EQ(State.RowCursor, 1);
    // An exact match is possible because the clock stands still between frames: the time stored
    // during the step is the one read here.
    EXPECT_EQ(State.ScrollArrows.downTime, Clock());
    // A neutral frame keeps the down and up presses apart, so each is a press of its own and
    // neither is a repeat.
    Step();
    Step(0, kRecordUp);
    EXPECT_EQ(State.RowCursor, 0);
    EXPECT_EQ(State.ScrollArrows.upTime, Clock());
    EXPECT_EQ(State.OptionsCategory, kCategoryInput) << "the strip does not move while the rows have the focus";
    // Back returns to the strip.
    log = CaptureLog([&] { Step(kRecordCancel); });
    EXPECT_EQ(State.MenuFocus, kFocusStrip);
    EXPECT_NE(log.find("[OptionsMenu] Focus strip\n"), std::string::npos) << log;
    EXPECT_TRUE(OptionsMenuVisible) << "the first Back only leaves the rows";
}

TEST_F(OptionsMenuTest, BackInTheRowsClosesTheSoundTestListFirst) {
    OpenIdle();
    Step(kRecordAccept);
    ASSERT_EQ(State.MenuFocus, kFocusRows);
    // The list is opened by setting its state by hand, with track 4 playing and row 3 as the place
    // to return to, instead of going through the row that opens it.
    State.SoundTestOpen = true;
    State.SoundTestPlaying = true;
    State.SoundTestPlayingTrack = 4;
    State.SoundTestReturnRow = 3;
    State.SoundTestTracks = {4, 7};
    // Cleared first, so that the -2 found below can only have been put there by this Back.
    SoundTestRequest = 0;
    gCues.clear();
    Step(kRecordCancel);
    EXPECT_FALSE(State.SoundTestOpen);
    EXPECT_FALSE(State.SoundTestPlaying);
    EXPECT_EQ(State.SoundTestPlayingTrack, -1);
    EXPECT_EQ(SoundTestRequest.load(), -2) << "the playing track is asked to stop";
    // The cursor comes from SoundTestReturnRow, not from its position inside the list.
    EXPECT_EQ(State.RowCursor, 3);
    EXPECT_EQ(State.MenuFocus, kFocusRows) << "only the list closes";
    EXPECT_EQ(Count(gCues, "cancel"), 1);
    // Two Backs in neighbouring frames count as two presses. The first was used up by the list, so
    // only this one leaves the rows.
    Step(kRecordCancel);
    EXPECT_EQ(State.MenuFocus, kFocusStrip);
}

TEST_F(OptionsMenuTest, TheBindingPageStripMovesOverItsPagesAndBackReturnsToTheInputRow) {
    OpenIdle();
    State.BindingPagesOpen = true;
    State.BindingPage = 0;
    State.BindingReturnRow = 6;
    State.RowCursor = 2;
    for (bool extended : {false, true}) {
        SCOPED_TRACE(extended);
        // Changed inside the loop so that the length of the strip has to follow the setting while
        // the pages are open: three pages without it, five with it, so up from page 0 gives 2 or
        // 4.
        ScopedSetting codes(Config::ExtendedMultiplayer, extended);
        State.BindingPage = 0;
        Step(0, kRecordUp);
        EXPECT_EQ(State.BindingPage, extended ? 4 : 2) << "up from the keyboard wraps to the last gamepad";
        EXPECT_EQ(State.RowCursor, 0);
        // The direction must be released between the passes, or the second up would count as held
        // on and wait for the repeat delay instead of moving at once.
        Step();
    }
    Step(kRecordCancel);
    // Back leaves the pages for the rows, not for the category strip, and puts the cursor on the
    // row kept in BindingReturnRow.
    EXPECT_FALSE(State.BindingPagesOpen);
    EXPECT_EQ(State.MenuFocus, kFocusRows);
    EXPECT_EQ(State.RowCursor, 6);
}

class RestartPromptTest : public OptionsMenuTest {
protected:
    // Steps until the message window takes input (its panel is open).
    void WaitForPrompt() {
        // An ASSERT in here ends only this helper, not the test that called it. The window is
        // given at most 40 frames to open, and one more frame is run at the end, so that the next
        // Step's input finds it ready.
        Step(); // the menu asks
        for (int i = 0; i < 40 && MessageWindow::State.OpenFactor < 1; ++i) Step();
        ASSERT_TRUE(MessageWindow::State.Visible);
        ASSERT_EQ(MessageWindow::State.OpenFactor, 1.0f);
        Step();
    }
};

TEST_F(RestartPromptTest, AChangedLanguageAsksForTheRestartUntilItIsChangedBack) {
    OpenIdle();
    // Set after the opening on purpose: the opening takes the snapshot that settings are compared
    // with, so a language set before it would not count as changed.
    ScopedSetting language(Config::Language, ELanguage::Japanese);
    Step(kRecordCancel);
    EXPECT_EQ(State.MenuState, OptionsMenuState::RestartPrompt);
    EXPECT_TRUE(OptionsMenuVisible);
    WaitForPrompt();
    EXPECT_EQ(MessageWindow::State.Text, Localise("Options_Message_Restart"));
    ASSERT_EQ(MessageWindow::State.Buttons.size(), 1u);
    EXPECT_EQ(MessageWindow::State.Buttons[0], Localise("Common_Ok"));
    EXPECT_EQ(MessageWindow::State.PadIndex, 0);

    // Cancelled: back to the strip, the change kept.
    Step(kRecordCancel);
    // The window's answer reaches the menu some frames after the press, so a few frames pass
    // before the state is checked.
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(State.MenuState, OptionsMenuState::Idle);
    EXPECT_EQ(State.MenuFocus, kFocusStrip);
    // -1 means that no answer is waiting. A leftover answer would otherwise be taken for the reply
    // to the next prompt.
    EXPECT_EQ(State.RestartPromptResult, -1);
    EXPECT_EQ(Config::Language.Value, ELanguage::Japanese);
    // The window must have closed before the next Back, so that this press goes to the menu and
    // not to the window.
    for (int i = 0; i < 30; ++i) Step(); // the window closes

    // Back again: the prompt again.
    Step(kRecordCancel);
    EXPECT_EQ(State.MenuState, OptionsMenuState::RestartPrompt);
    WaitForPrompt();
    Step(kRecordCancel);
    for (int i = 0; i < 30; ++i) Step();
    ASSERT_EQ(State.MenuState, OptionsMenuState::Idle);

    // Changed back: Back closes.
    Config::Language.SetValue(ELanguage::English);
    Step(kRecordCancel);
    EXPECT_EQ(State.MenuState, OptionsMenuState::Closing);
    EXPECT_TRUE(gRestarts.empty());
}

TEST_F(RestartPromptTest, AcceptingSavesFadesToBlackAndRestartsWithQuickBoot) {
    OpenIdle();
    ScopedSetting language(Config::Language, ELanguage::German);
    Step(kRecordClose); // Y: cancel and close
    ASSERT_EQ(State.MenuState, OptionsMenuState::RestartPrompt);
    WaitForPrompt();
    // Removed so that the language found below must come from the save made by this Accept and not
    // from a file written earlier.
    std::filesystem::remove(UserPath() / "config.toml");
    Step(kRecordAccept); // the window takes the choice after the menu has drawn
    // The menu sees the choice one frame after the window has taken it, so the effects can't be
    // checked before this second step.
    Step();
    EXPECT_TRUE(State.RestartPending);
    EXPECT_NE(ReadFile(UserPath() / "config.toml").find("Language = \"German\""), std::string::npos)
        << "saved before the fade";
    EXPECT_TRUE(Fader::IsFading);
    EXPECT_FALSE(Fader::IsFadeIn);
    EXPECT_EQ(Fader::Duration, 1.0f);
    EXPECT_EQ(Fader::EndCallbackDelay, 0.75f);
    const double accepted = Clock();
    // Drawn, without input, until the fader's callback restarts.
    while (gRestarts.empty() && Clock() - accepted < 3) {
        // Back is pressed in every frame of the wait, and the state must not react: once the
        // restart is pending the menu is drawn but takes no input.
        Step(kRecordCancel);
        EXPECT_EQ(State.MenuState, OptionsMenuState::RestartPrompt);
    }
    ASSERT_EQ(gRestarts.size(), 1u);
    EXPECT_EQ(gRestarts[0], std::vector<std::string> {"--quickboot"});
    // One second of fade plus 0.75 s of callback delay. The clock is read only after whole frames,
    // hence the two frames of tolerance.
    EXPECT_NEAR(Clock() - accepted, 1.75, 2 * kDt);
}

TEST_F(OptionsMenuTest, FromThePauseMenuARestartSettingClosesSilentlyAndZoomsOut) {
    OpenIdle(true, 0);
    // This setting would bring up the prompt from the title menu. Opened from the pause menu, the
    // same Back saves and closes without asking, so the restart list and the message window are
    // checked to be untouched below.
    ScopedSetting icons(Config::ControllerIcons, EControllerIcons::Gamecube);
    std::string log = CaptureLog([&] { Step(kRecordCancel); });
    EXPECT_EQ(State.MenuState, OptionsMenuState::Closing);
    EXPECT_NE(log.find("Saving configuration..."), std::string::npos) << log;
    EXPECT_FALSE(ButtonGuide::IsVisible) << "the guide goes at once";
    EXPECT_NE(ReadFile(UserPath() / "config.toml").find("ControllerIcons = \"Gamecube\""), std::string::npos);
    int frames = 0;
    // The limit of 100 frames turns a menu that doesn't close into a failed check instead of an
    // endless loop.
    while (OptionsMenuVisible && frames < 100) {
        Step();
        ++frames;
    }
    EXPECT_FALSE(OptionsMenuVisible);
    // 34 frames of closing, then 20 of zoom.
    EXPECT_NEAR(frames, 34 + 20, 2);
    EXPECT_TRUE(gRestarts.empty());
    EXPECT_FALSE(MessageWindow::State.Visible);
}

TEST_F(OptionsMenuTest, BackFromTheTitleWritesFiveAtOnceAndClearsTheTitleWordWhenTheMenuHasGone) {
    // The starting values 1 and 7 only have to differ from the 5 and the 0 that the close writes.
    GuestStore<uint32_t>(Guest(), kOptionsStateWord, 1);
    GuestStore<uint32_t>(Guest(), kTitleWord, 7);
    // Recorded before the opening, which from the title has to keep it: the close needs this
    // address to clear the word at the very end.
    TitleMenuField = kTitleWord;
    OpenIdle();
    TitleMenuOwner = kOptionsStateWord;
    TitleOptionsOpened = true;
    Step(kRecordCancel);
    EXPECT_EQ(GuestLoad<uint32_t>(Guest(), kOptionsStateWord), 5u);
    EXPECT_EQ(TitleMenuOwner, 0u);
    EXPECT_FALSE(TitleOptionsOpened);
    EXPECT_EQ(GuestLoad<uint32_t>(Guest(), kTitleWord), 7u);
    // Starts at 1 because the Back frame above is counted too, which makes the total 34 + 1.
    int frames = 1;
    while (OptionsMenuVisible && frames < 100) {
        // The word has to keep its 7 in every frame in which the menu is still visible. Only the 5
        // in the options state word is written at once.
        EXPECT_EQ(GuestLoad<uint32_t>(Guest(), kTitleWord), 7u) << frames;
        Step();
        ++frames;
    }
    EXPECT_EQ(frames, 34 + 1) << "the menu goes 34 frames after Back, without a zoom";
    EXPECT_EQ(GuestLoad<uint32_t>(Guest(), kTitleWord), 0u);
    EXPECT_EQ(TitleMenuField, 0u);
}

TEST_F(OptionsMenuTest, FromThePauseMenuBothTitleAddressesAreForgottenAndNothingIsWritten) {
    GuestStore<uint32_t>(Guest(), kOptionsStateWord, 1);
    GuestStore<uint32_t>(Guest(), kTitleWord, 7);
    TitleMenuOwner = kOptionsStateWord;
    TitleMenuField = kTitleWord;
    OpenIdle(true, 0);
    EXPECT_EQ(TitleMenuOwner, 0u);
    EXPECT_EQ(TitleMenuField, 0u);
    // Recorded again by the title hooks meanwhile: the close forgets them too.
    TitleMenuOwner = kOptionsStateWord;
    TitleMenuField = kTitleWord;
    Step(kRecordCancel);
    while (OptionsMenuVisible) Step();
    // Both words keep their starting values, so the addresses are dropped without anything being
    // stored through them.
    EXPECT_EQ(GuestLoad<uint32_t>(Guest(), kOptionsStateWord), 1u);
    EXPECT_EQ(GuestLoad<uint32_t>(Guest(), kTitleWord), 7u);
    EXPECT_EQ(TitleMenuOwner, 0u);
    EXPECT_EQ(TitleMenuField, 0u);
}

TEST_F(OptionsMenuTest, ClosingShowsTheHudThatAPreviewHid) {
    OpenIdle(true, 0);
    // Has more than 16 bits on purpose: the display word is 16 bits wide, so only the lower four
    // hex digits, 0x2345, may arrive there.
    SavedHudDisplayWord = 0x12345;
    HudHiddenByHost = true;
    // The three values are set by hand as a preview would leave them, so the close has something
    // to restore without an edit being played through.
    State.HudHiddenForPreview = true;
    Step(kRecordCancel);
    EXPECT_EQ(GuestLoad<uint16_t>(Guest(), kGuestHudDisplayWord), 0x2345);
    EXPECT_EQ(GuestLoad<uint8_t>(Guest(), kGuestHudShownByte), 1);
    EXPECT_FALSE(HudHiddenByHost);
    EXPECT_FALSE(State.HudHiddenForPreview);
}

TEST_F(OptionsMenuTest, EditingBrightnessFromThePauseMenuFadesTheMenuToThePreviewAndBack) {
    ScopedSetting brightness(Config::Brightness, 0.25f);
    OpenIdle(true, 0);
    Step(kRecordAccept);
    for (int i = 0; i < 5; ++i) Step();
    // The edit is entered by setting the focus and the definition directly, which makes the test
    // independent of the row on which brightness stands.
    State.MenuFocus = kFocusEdit;
    State.EditedDefinition = &Config::Brightness;
    State.PreviewValueText = "25%";
    std::vector<float> fades;
    for (int i = 0; i < 26; ++i) {
        Step();
        fades.push_back(State.PreviewFade);
    }
    // Each frame adds 1/24, so fades[i] is (i + 1) / 24 until it reaches 1: fades[11] is 12/24 =
    // 0.5.
    EXPECT_NEAR(fades[0], 1.0f / 24, 1e-4f);
    EXPECT_NEAR(fades[11], 12.0f / 24, 1e-4f);
    EXPECT_NEAR(fades[23], 1.0f, 1e-5f) << "24 frames";
    // Exact here, while the frame before allows for the rounding of 24 added steps: by now the
    // value is held at 1.
    EXPECT_EQ(fades[24], 1.0f);
    EXPECT_EQ(State.PreviewDefinition, &Config::Brightness);
    EXPECT_NEAR(State.PreviewGaugeValue, 0.25f, 1e-6f) << "the gauge starts at the value";
    EXPECT_EQ(ButtonGuide::Opacity, 0.0f);
    // The menu is gone: no background, no panel; the preview box is drawn.
    EXPECT_TRUE(QuadsOf(OptionsMenu::Art.Background).empty());
    // Passes if the panel isn't drawn at all as well as if it is drawn with alpha 0. For the
    // gauge, which has to be there, the list is first checked not to be empty.
    for (const auto& q : QuadsOf(OptionsMenu::Art.Panel)) EXPECT_EQ(q.colour >> 24, 0u);
    EXPECT_FALSE(QuadsOf(OptionsMenu::Art.Gauge).empty());
    for (const auto& q : QuadsOf(OptionsMenu::Art.Gauge)) EXPECT_EQ(q.colour >> 24, 255u);

    // Half-way back: the menu's layers at l = 1 - smooth(0.5) = 0.5.
    State.MenuFocus = kFocusRows;
    for (int i = 0; i < 12; ++i) Step();
    EXPECT_NEAR(State.PreviewFade, 0.5f, 1e-4f);
    EXPECT_NEAR(ButtonGuide::Opacity, 0.5f, 1e-3f);
    const auto background = QuadsOf(OptionsMenu::Art.Background);
    ASSERT_EQ(background.size(), 1u);
    // 0.2 + 0.8 x 0.5 = 0.6 of the width, or 768 pixels: on the way to and from a preview the
    // background zooms over the same range as in the opening.
    EXPECT_NEAR(background[0].max.x - background[0].min.x, (0.2f + 0.8f * 0.5f) * 1280, 1);
    EXPECT_NEAR(int(background[0].colour >> 24), 127, 1);
    const auto panel = QuadsOf(OptionsMenu::Art.Panel);
    ASSERT_EQ(panel.size(), 1u);
    EXPECT_NEAR(int(panel[0].colour >> 24), 127, 1);
    for (int i = 0; i < 12; ++i) Step();
    EXPECT_EQ(State.PreviewFade, 0.0f);
    // The previewed definition is let go once the fade is back at 0, although the focus left the
    // edit 24 frames earlier.
    EXPECT_EQ(State.PreviewDefinition, nullptr);
    EXPECT_EQ(ButtonGuide::Opacity, 1.0f);
}

TEST_F(OptionsMenuTest, FromTheTitleTheSameEditNeverFades) {
    OpenIdle();
    Step(kRecordAccept);
    State.MenuFocus = kFocusEdit;
    State.EditedDefinition = &Config::Brightness;
    // 30 frames are more than the 24 a full fade takes, so even a slow start of the fade would
    // show.
    for (int i = 0; i < 30; ++i) Step();
    EXPECT_EQ(State.PreviewFade, 0.0f);
    EXPECT_EQ(State.PreviewDefinition, nullptr);
    EXPECT_EQ(ButtonGuide::Opacity, 1.0f);
}

TEST_F(OptionsMenuTest, TheBannerFlickersInAndOutAndSitsAtTheDisplaysLeftEdge) {
    SetDisplay(1920, 720); // wider than 16:9: the UI band starts at x 320
    OptionsMenu::Open(false, 0);
    const double opened = Clock();
    std::vector<std::pair<double, int>> alphas;
    for (int i = 0; i < 25; ++i) {
        Step();
        const auto banner = QuadsOf(OptionsMenu::Art.Banner);
        // Times are kept in frames since the opening, and a frame without a banner quad counts as
        // alpha 0, since a transparent quad isn't drawn.
        alphas.push_back({(Clock() - opened) * 60, banner.empty() ? 0 : int(banner[0].colour >> 24)});
        if (banner.empty()) continue;
        EXPECT_EQ(banner[0].min.x, 0) << "at the display's edge, not the band's";
        EXPECT_NEAR(banner[0].min.y, 10 * 1.5f, 1e-3f);
        EXPECT_NEAR(banner[0].max.x, 136.5f * 1.5f, 1e-3f);
        EXPECT_NEAR(banner[0].uvMax.x, 0.287109375f, 1e-6f);
    }
    // Keys (0, 0), (6, 93), (12, 38), (18, 152).
    auto expected = [](double f) {
        if (f < 6) return 93 * f / 6;
        if (f < 12) return 93 + (38 - 93) * (f - 6) / 6;
        if (f < 18) return 38 + (152 - 38) * (f - 12) / 6;
        return 152.0;
    };
    for (auto [f, a] : alphas) EXPECT_NEAR(a, int(expected(f)), 1) << f;
    // Closing: 120 for a quarter second, then down to 0 by 19 frames later.
    Step(kRecordCancel);
    const double closed = Clock();
    for (int i = 0; i < 33; ++i) {
        Step();
        // Frames since the end of the quarter-second hold, so f is negative while the alpha still
        // stands at 120.
        const double f = (Clock() - closed - 0.25) * 60;
        const auto banner = QuadsOf(OptionsMenu::Art.Banner);
        const int a = banner.empty() ? 0 : int(banner[0].colour >> 24);
        if (f < 0) {
            EXPECT_EQ(a, 120) << f;
        }
        if (f >= 19) {
            EXPECT_EQ(a, 0) << f;
        }
        // A narrow window instead of f == 7, because the time is a sum of frame lengths and need
        // not give a whole number. It picks out the single frame at 7.
        if (f > 6.9 && f < 7.1) {
            EXPECT_NEAR(a, 39, 1);
        }
    }
}

TEST_F(OptionsMenuTest, ThePanelSlidesInFromTheRightToFortyFivePerCentOfTheBand) {
    SetDisplay(1920, 720); // x0 320, innerW 1280
    OptionsMenu::Open(false, 0);
    std::vector<float> lefts;
    for (int i = 0; i < 16; ++i) {
        Step();
        const auto panel = QuadsOf(OptionsMenu::Art.Panel);
        ASSERT_EQ(panel.size(), 1u);
        lefts.push_back(panel[0].min.x);
        EXPECT_NEAR(panel[0].min.y, 136 * 1.5f, 1e-3f);
        EXPECT_NEAR(panel[0].max.y, 136 * 1.5f + 720, 1e-3f) << "it runs below the display's bottom";
        // 704 + 320 = 1024 pixels. With the left edge at rest at 896, the right edge is at 1920,
        // so the panel covers the strip beyond the band as well.
        EXPECT_NEAR(panel[0].max.x - panel[0].min.x, 0.55f * 1280 + 320, 1e-2f) << "and reaches its right edge";
        EXPECT_NEAR(panel[0].uvMin.y, 0.482421875f, 1e-6f);
    }
    // The slide takes 15 frames, so the first one covers a fifteenth of the way from 1920 to 896:
    // about 1851.7.
    EXPECT_NEAR(lefts[0], 1920 + (1.0f / 15) * (320 + 0.45f * 1280 - 1920), 1);
    EXPECT_NEAR(lefts.back(), 320 + 0.45f * 1280, 1e-2f);
}

TEST_F(OptionsMenuTest, TheVersionShowsOnlyFromTheTitleMenu) {
    // Finds the version by its place, counting plain quads in the bottom right corner of the 1280
    // x 720 display. Anything else drawn in that corner would be counted too.
    auto versionQuads = [] {
        int n = 0;
        for (const auto& item : Items())
            if (!item.effect && item.min.y > 690 && item.min.x > 1180) ++n;
        return n;
    };
    OpenIdle(false, 0);
    EXPECT_GT(versionQuads(), 3);
    Step(kRecordCancel);
    while (OptionsMenuVisible) Step();
    OpenIdle(true, 0);
    EXPECT_EQ(versionQuads(), 0);
}

TEST_F(OptionsMenuTest, AMissingImageIsSkippedAndTheRestIsDrawn) {
    OptionsMenu::Art.Background.reset();
    OptionsMenu::Art.Banner.reset();
    OpenIdle();
    // Nothing reaches the renderer without its texture: no quad over the
    // whole display, none at the banner's place.
    for (const auto& item : Items()) {
        if (item.effect) continue;
        // With the image gone there is no texture to look the quads up by, so they are recognised
        // by the exact place the background or the banner would take.
        EXPECT_FALSE(item.min.x == 0 && item.min.y == 0 && item.max.x == 1280 && item.max.y == 720);
        EXPECT_FALSE(item.min.x == 0 && item.max.x == 136.5f * 1.5f);
    }
    EXPECT_EQ(QuadsOf(OptionsMenu::Art.Panel).size(), 1u);
    EXPECT_EQ(QuadsOf(OptionsMenu::Art.CategoryIcons).size(), 4u);
}

// The F8 key's listener reads OptionsMenuVisible on the main thread while the
// menu opens and closes on the game thread (written for ThreadSanitizer too).
TEST_F(OptionsMenuTest, AnotherThreadSeesTheMenuComeAndGo) {
    std::atomic<bool> stop {false};
    std::atomic<int> open {0}, closed {0};
    // The listener keeps reading the flag and counts what it saw, open or closed. A relaxed read
    // is enough because it uses no other data of the menu along with the flag.
    std::thread listener([&] {
        while (!stop.load()) (OptionsMenuVisible.load(std::memory_order_relaxed) ? open : closed)++;
    });
    auto waitUntil = [](const std::atomic<int>& count, int above) {
        while (count.load() <= above) std::this_thread::yield();
    };
    // Waits until the listener has run and seen the menu closed, so that the opening can't be over
    // before the thread has started.
    waitUntil(closed, 0);
    OpenIdle();
    waitUntil(open, 0);
    Step(kRecordCancel);
    while (OptionsMenuVisible) Step();
    // closed already holds the reads from before the opening, so its present value is taken as the
    // mark and one more closed read is awaited.
    waitUntil(closed, closed.load());
    // Must come before the join, as the listener's loop ends only on this flag.
    stop = true;
    listener.join();
    EXPECT_GT(open.load(), 0);
    EXPECT_GT(closed.load(), 0);
}

TEST_F(OptionsMenuTest, OpeningLogsItsStateChangesAndTakesEverySnapshot) {
    // Set before the opening, the other way round from the restart tests: the new snapshots take
    // in the French value, so no definition may count as changed afterwards.
    ScopedSetting language(Config::Language, ELanguage::French);
    std::string log = CaptureLog([&] { OpenIdle(); });
    EXPECT_NE(log.find("[OptionsMenu] Opened from the title menu by player 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[OptionsMenu] State Intro\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[OptionsMenu] State Idle\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[OptionsMenu] Category System\n"), std::string::npos) << log;
    for (IConfigDef* def : ConfigDefinitions) EXPECT_FALSE(def->ChangedSinceSnapshot()) << def->GetName();
    // 18 layout units at 1.5 pixels each on the 720-line display, so 27 pixels.
    EXPECT_EQ(UiFontSize, 18 * 1.5f);
}

} // namespace
