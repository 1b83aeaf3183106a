// The title screen's prompts and the front end's small hooks, through the
// program's real function table on guest memory with the demo's title
// screen: the 4-second wait for Back, the timer frozen under a message
// window, the re-prompt 0.25 s after No, Yes fading into the exit, the
// update prompt raised once and never over a quit prompt, the title's input
// query blocked while a prompt is up, hints finished at once with Hints off,
// and the fixed bytes of the game image.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "base/process_state.h"
#include "base/update_check_state.h"
#include "config/config.h"
#include "guest/demo_layout.h"
#include "guest/stand_in.h"
#include "locale/locale.h"
#include "patches/game_entries.h"
#include "patches/startup_patches.h"
#include "patches/title_screen.h"
#include "runtime/guest_memory.h"
#include "support/guest_entry_call.h"
#include "ui/fader.h"
#include "ui/game_controller_record.h"
#include "ui/message_window.h"

namespace {

using namespace title_screen;

// Calls made through the hooks start from this address and use the words below it. The hint test
// puts a return address exactly here and its one argument 4 bytes above.
constexpr uint32_t kStackTop = 0x00F00000;
constexpr uint32_t kHint = 0x00E92000;
// Used as an address alone. The hint test checks that it arrives in ecx of the finish routine, and
// stores nothing there.
constexpr uint32_t kHintTargetObject = 0x00E92200;

// Raised by the exit action that SetUp installs, so a test can see that the program would have
// ended while the test process goes on.
int gExits = 0;

// Puts the window into the state of one that has closed. Tests also call it after Answer, which
// leaves Visible set and so would keep the title's timer standing still. A Result of -1 means no
// answer yet.
void ResetWindow() {
    MessageWindowState& w = MessageWindow::State;
    w.Visible.store(false);
    w.Active = w.Closing = false;
    w.Result = -1;
    w.Text.clear();
}

// The prompts keep their state in globals that outlive a test, so SetUp gives each of them a start
// value. A test then plays the title one Frame at a time and answers a prompt between two frames
// with Answer.
class TitleScreenTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Guest memory is reserved once per process, and another suite may have done it already.
        if (!GuestMemoryBase) {
            ASSERT_TRUE(ReserveGuestMemory());
        }
        FillGuestLookupTable(GuestFunctionTable);
    }
    void SetUp() override {
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        base_ = GuestMemoryBase;
        // The hint test compares absolute call counts, so the counts have to start from zero here.
        ResetStandIns();
        ResetWindow();
        Fader::IsFading = false;
        Fader::EndCallback = {};
        TitleTimer = 0;
        // UpdatePromptDone must be cleared too: the update prompt comes once a run, and a test
        // that raised it would keep it from the next one.
        QuitPromptPending = UpdatePromptShowing = UpdatePromptDone = false;
        TitleExitPending = false;
        QuitPromptResult = UpdatePromptResult = -1;
        UpdateCheckDone = false;
        UpdateCheckResult = kUpdateCheckNoResult;
        gExits = 0;
        SetTitleExitAction([] { ++gExits; });
        savedDelta_ = GuestFrameDeltaTime.load();
        // One Frame counts as one second unless a test sets another step.
        GuestFrameDeltaTime = 1.0;
        savedHints_ = Config::Hints.Value;
        GuestStore<uint32_t>(base_, demo::kTitleScreenRuns, 0);
        GuestStore<uint32_t>(base_, demo::kTitleStartPressed, 0);
        SetPressed(0);
    }
    // Gives back the frame step and the Hints setting saved in SetUp, and drops a fade callback
    // that a test answering Yes has left behind.
    void TearDown() override {
        SetTitleExitAction(nullptr);
        ResetWindow();
        Fader::IsFading = false;
        Fader::EndCallback = {};
        UpdateCheckDone = false;
        UpdateCheckResult = kUpdateCheckNoResult;
        GuestFrameDeltaTime = savedDelta_;
        Config::Hints.Value = savedHints_;
        ResetStandIns();
        ImGui::DestroyContext();
    }

    // Replaces the whole word of pressed buttons in the record of controller 0, so bits from an
    // earlier press do not linger.
    static void SetPressed(uint32_t bits) {
        GuestStore<uint32_t>(GuestMemoryBase, GameControllerRecordAddress(0) + kRecordButtonsPressed, bits);
    }

    // One title-screen update through the hook; true when the game's update
    // ran. Checks that the call took only its return address off the stack.
    bool Frame(uint32_t pressed = 0) {
        SetPressed(pressed);
        // The demo's update counts its runs in guest memory. Reading the count before the call
        // lets Frame tell whether this call got through to it.
        const uint32_t runs = GuestLoad<uint32_t>(base_, demo::kTitleScreenRuns);
        uint32_t slot = 0;
        // The hook is found by its guest address, not by its C++ name, so a wrong entry in the
        // function table fails these tests as well.
        const X86Context ctx =
            CallGuestEntry(FindGuestFunction(0x00292CF0), {}, kStackTop, demo::kTitleScreenObject, 0, 0, &slot);
        EXPECT_EQ(ctx.esp, slot + 4);
        // A press lasts for a single frame. Left set, it would reach code that a test calls after
        // Frame.
        SetPressed(0);
        return GuestLoad<uint32_t>(base_, demo::kTitleScreenRuns) != runs;
    }

    // What the message window does when the player chooses `button`.
    static void Answer(int button) {
        MessageWindowState& w = MessageWindow::State;
        // Answering needs a window that is waiting. A failure here leaves Answer but not the test
        // that called it.
        ASSERT_TRUE(w.Active);
        w.Result = button;
        w.Active = false;
        // Visible stays true, as for a window still playing its closing animation, until the test
        // calls ResetWindow.
        w.Closing = true;
    }

    uint8_t* base_ = nullptr;
    double savedDelta_ = 0;
    bool savedHints_ = true;
};

TEST_F(TitleScreenTest, BackDuringTheFirstFourSecondsDoesNothing) {
    // With steps of one second the timer reads 1, 2 and 3 in this loop, all short of 4.
    for (int second = 1; second <= 3; ++second) {
        EXPECT_TRUE(Frame(kRecordCancel)) << second;
        EXPECT_FALSE(QuitPromptPending) << second;
        EXPECT_FALSE(MessageWindow::State.Visible.load());
    }
    // The step is added before the button is looked at: 3 + 1 gives 4, and exactly 4 is enough.
    EXPECT_FALSE(Frame(kRecordCancel)) << "4 s: the prompt replaces the title's update";
    EXPECT_TRUE(QuitPromptPending);
    EXPECT_TRUE(MessageWindow::State.Visible.load());
    EXPECT_EQ(MessageWindow::State.Text, Localise("Title_Message_Quit"));
    EXPECT_EQ(MessageWindow::State.Buttons, (std::vector<std::string> {Localise("Common_Yes"), Localise("Common_No")}));
    EXPECT_EQ(MessageWindow::State.Selection, 0);
    // The index of No in the button list above, so backing out of the window answers No and does
    // not quit.
    EXPECT_EQ(MessageWindow::State.CancelResult, 1);
    EXPECT_FALSE(MessageWindow::State.Embedded);
    EXPECT_FALSE(MessageWindow::State.CallerHandlesInput);
    // Other buttons never raise it.
    ResetWindow();
    // No answer was taken, so the pending flag is cleared by hand. The timer is past 4 by now,
    // which leaves the choice of buttons as the reason that nothing comes up.
    QuitPromptPending = false;
    EXPECT_TRUE(Frame(kRecordAccept | kRecordStart | kRecordClose));
    EXPECT_FALSE(QuitPromptPending);
}

// The steps are exact in binary, which allows plain equality on the timer.
TEST_F(TitleScreenTest, TheTimerStandsStillWhileAMessageWindowShowsAndSumsInDouble) {
    GuestFrameDeltaTime = 0.5;
    Frame();
    EXPECT_EQ(TitleTimer, 0.5f);
    MessageWindow::State.Visible.store(true); // a window of someone else
    // Ten frames of 0.5 would add 5 seconds if the timer ran on under the window.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(TitleTimer, 0.5f);
    MessageWindow::State.Visible.store(false);
    // The sum is taken in double and then stored as float: a step just above
    // half the float spacing at 4 (2^-21) moves the timer up, where a float
    // sum would round the step to the half first and the tie to 4.
    TitleTimer = 4.0f;
    // 2^-50 is the last bit a double holds next to 4, so the double sum is exact and lies just
    // above the half. A float near 2^-22 has no bits below 2^-45 and would lose that part.
    GuestFrameDeltaTime = std::ldexp(1.0, -22) + std::ldexp(1.0, -50);
    Frame();
    EXPECT_EQ(TitleTimer, 4.0f + std::ldexp(1.0f, -21));
}

TEST_F(TitleScreenTest, NoSetsTheTimerTo375SoBackRaisesItAgainAQuarterSecondLater) {
    TitleTimer = 4.0f;
    // With a step of 0 the timer shows what the hook itself writes, so 3.75 can be checked
    // exactly.
    GuestFrameDeltaTime = 0;
    EXPECT_FALSE(Frame(kRecordCancel));
    Answer(1);
    EXPECT_FALSE(Frame()) << "the answer is taken instead of the title's update";
    EXPECT_FALSE(QuitPromptPending);
    EXPECT_EQ(QuitPromptResult, -1);
    EXPECT_EQ(TitleTimer, 3.75f);
    EXPECT_FALSE(Fader::IsFading);
    EXPECT_FALSE(TitleExitPending.load());
    // The timer does not move while the window is visible, so it has to be gone before the quarter
    // second can pass.
    ResetWindow(); // the window has closed
    GuestFrameDeltaTime = 0.125;
    EXPECT_TRUE(Frame(kRecordCancel)) << "3.875 s";
    EXPECT_FALSE(QuitPromptPending);
    EXPECT_FALSE(Frame(kRecordCancel)) << "4 s";
    EXPECT_TRUE(QuitPromptPending);
}

TEST_F(TitleScreenTest, YesFadesOutAndEndsTheProgramAfterTheFade) {
    // Past the 4 seconds, so Back raises the prompt on the first frame.
    TitleTimer = 5;
    Frame(kRecordCancel);
    Answer(0);
    Frame();
    EXPECT_TRUE(TitleExitPending.load());
    EXPECT_TRUE(Fader::IsFading);
    EXPECT_FALSE(Fader::IsFadeIn);
    EXPECT_EQ(Fader::Duration, 1.0f);
    EXPECT_EQ(Fader::EndCallbackDelay, 0.75f);
    ASSERT_TRUE(Fader::EndCallback);
    EXPECT_EQ(gExits, 0) << "only after the fade";
    // Nothing runs the fader in this test, so the test calls the callback in its place.
    Fader::EndCallback();
    EXPECT_EQ(gExits, 1);
    // While the exit is pending Back raises nothing.
    ResetWindow();
    // The timer is well past 4 here, so it is not the wait that holds Back off. The title's own
    // update still runs during the fade.
    EXPECT_TRUE(Frame(kRecordCancel));
    EXPECT_FALSE(QuitPromptPending);
}

// The prompt needs both a finished check and a newer release. The first row has the result without
// the finished flag, the other three the flag with another result.
TEST_F(TitleScreenTest, TheUpdatePromptComesOnceForANewerReleaseAndNeverOverAQuitPrompt) {
    // Not done, or done without a newer release: nothing.
    for (auto [done, result] : {std::pair {false, kUpdateCheckNewerRelease},
                                {true, kUpdateCheckUpToDate},
                                {true, kUpdateCheckFailed},
                                {true, kUpdateCheckNoResult}}) {
        UpdateCheckDone = done;
        UpdateCheckResult = result;
        EXPECT_TRUE(Frame());
        EXPECT_FALSE(UpdatePromptShowing);
    }
    // A quit prompt is up when the check finishes: it waits for it.
    UpdateCheckDone = false;
    TitleTimer = 4;
    // Time stands still from here on, which keeps the timer at the values set by hand or by an
    // answer.
    GuestFrameDeltaTime = 0;
    Frame(kRecordCancel);
    UpdateCheckDone = true;
    UpdateCheckResult = kUpdateCheckNewerRelease;
    Frame();
    EXPECT_FALSE(UpdatePromptShowing);
    Answer(1);
    // This frame takes the answer to the quit prompt. The update prompt that was waiting is looked
    // for on the next frame, once the window is closed.
    Frame(); // No
    ResetWindow();
    EXPECT_FALSE(Frame());
    EXPECT_TRUE(UpdatePromptShowing);
    EXPECT_EQ(MessageWindow::State.Text, Localise("Title_Message_UpdateAvailable"));
    // Back does not raise the quit prompt over it.
    TitleTimer = 10;
    Frame(kRecordCancel);
    EXPECT_FALSE(QuitPromptPending);
    Answer(1);
    Frame();
    EXPECT_FALSE(UpdatePromptShowing);
    EXPECT_EQ(TitleTimer, 0.0f) << "No on the update prompt starts the title's wait again";
    ResetWindow();
    // The check still reports a newer release, so it is the record of the prompt having come that
    // keeps it away.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Frame()) << "once a run";
    EXPECT_FALSE(UpdatePromptShowing);
}

TEST_F(TitleScreenTest, YesOnTheUpdatePromptFadesIntoTheReleasePageAndTheExit) {
    UpdateCheckDone = true;
    UpdateCheckResult = kUpdateCheckNewerRelease;
    Frame();
    Answer(0);
    Frame();
    // Yes here goes through the same pending exit, fade and exit action as Yes on the quit prompt.
    EXPECT_TRUE(TitleExitPending.load());
    EXPECT_TRUE(Fader::IsFading);
    ASSERT_TRUE(Fader::EndCallback);
    Fader::EndCallback();
    EXPECT_EQ(gExits, 1);
}

// The title's input query, called directly and from the demo's update with
// the test compiled in.
TEST_F(TitleScreenTest, TheInputQueryAnswersFalseWhileAPromptIsUp) {
    struct Case {
        bool quitPending;
        int quitResult;
        bool updateShowing;
        bool blocked;
    };
    // An answer of 0, Yes, blocks the input even when the prompt is no longer pending, while 1,
    // No, sets it free. An update prompt blocks whatever the quit prompt's state is.
    const Case cases[] = {
        {false, -1, false, false}, {true, -1, false, true}, {false, 0, false, true},
        {false, 1, false, false},  {false, -1, true, true},
    };
    for (const Case& c : cases) {
        QuitPromptPending = c.quitPending;
        QuitPromptResult = c.quitResult;
        UpdatePromptShowing = c.updateShowing;
        EXPECT_EQ(TitleInputBlocked(), c.blocked);
        // Start is down in each case, so a false answer comes from the prompt and not from an idle
        // controller.
        SetPressed(kRecordStart);
        // Calls add up over the cases, so each one looks at the difference.
        const uint64_t calls = StandInCallCount(demo::kTitleInputQuery);
        uint32_t slot = 0;
        // eax goes in as 0xABCDEF01. Its low byte is already 1, so a blocked query has to write
        // the 0 itself, and the upper three bytes show any wider write.
        const X86Context ctx = CallGuestEntry(FindGuestFunction(0x00017ED0), {}, kStackTop, 0, 0, 0xABCDEF01, &slot);
        EXPECT_EQ(ctx.esp, slot + 4);
        EXPECT_EQ(ctx.eax & 0xFF, c.blocked ? 0u : 1u);
        EXPECT_EQ(ctx.eax & ~0xFFu, 0xABCDEF00u) << "only al is the answer";
        EXPECT_EQ(StandInCallCount(demo::kTitleInputQuery) - calls, c.blocked ? 0u : 1u) << "the game asked";
    }
}

TEST_F(TitleScreenTest, TheTitleMenuRoutineNeverRuns) {
    uint32_t slot = 0;
    // The test sets up no object at 0x1234. The entry gives eax back as it came and takes its
    // return address, as a routine that returns at once does.
    const X86Context ctx = CallGuestEntry(FindGuestFunction(0x0028F200), {}, kStackTop, 0x1234, 0, 0x55, &slot);
    EXPECT_EQ(ctx.esp, slot + 4);
    EXPECT_EQ(ctx.eax, 0x55u);
}

TEST_F(TitleScreenTest, WithHintsOffAHintFinishesAtOnceAndItsFinishRunsOnce) {
    // Holds copies of the register record as each finish began, so the checks below see the values
    // at entry.
    std::vector<X86Context> finishes;
    ScriptStandIn(title_screen::kHintFinishRoutine, [&](X86Context& ctx, uint8_t*) -> uint32_t {
        finishes.push_back(ctx);
        return 0;
    });
    // Writes state, flags and target afresh, so no call depends on what the one before left in the
    // hint. Returns the flags after the call.
    auto callHint = [&](uint32_t state, uint32_t flags, uint32_t target) {
        GuestStore<uint32_t>(base_, kHint + kHintState, state);
        GuestStore<uint32_t>(base_, kHint + kHintFlags, flags);
        GuestStore<uint32_t>(base_, kHint + kHintTarget, target);
        X86Context ctx = ContextWithStackArgs(base_, kStackTop, {0x77});
        ctx.ecx = kHint;
        // A recognisable value that the finish routine should find in its own ebx.
        ctx.ebx = 0xB0B0B0B0;
        FindGuestFunction(0x001A1E60)(ctx, base_);
        EXPECT_EQ(ctx.esp, kStackTop + 8) << "return address and the argument";
        return GuestLoad<uint32_t>(base_, kHint + kHintFlags);
    };
    // Hints on, or a hint in state 2: the game's routine.
    Config::Hints.Value = true;
    EXPECT_EQ(callHint(0, 0x1, kHintTargetObject), 0x1u);
    Config::Hints.Value = false;
    // Hints are off here, but state 2 still goes to the game's routine, and the flags stay as they
    // were.
    EXPECT_EQ(callHint(2, 0x1, kHintTargetObject), 0x1u);
    EXPECT_EQ(StandInCallCount(0x001A1E60), 2u);
    EXPECT_TRUE(finishes.empty());
    // Off: finished on the target once, flag 0x1 cleared, 0x4 set.
    EXPECT_EQ(callHint(1, 0x1 | 0x10, kHintTargetObject), 0x4u | 0x10);
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_EQ(finishes[0].ecx, kHintTargetObject);
    EXPECT_EQ(finishes[0].esp, kStackTop - 4) << "a return slot below the caller's stack";
    EXPECT_EQ(finishes[0].ebx, 0xB0B0B0B0u) << "on a copy of the caller's registers";
    // 0x4 marks a hint as finished. With it set, 0x1 is still cleared but the target is not
    // finished a second time.
    EXPECT_EQ(callHint(1, 0x4 | 0x1, kHintTargetObject), 0x4u) << "finished already";
    EXPECT_EQ(callHint(0, 0, 0), 0x4u) << "no target";
    EXPECT_EQ(finishes.size(), 1u);
    EXPECT_EQ(StandInCallCount(0x001A1E60), 2u) << "the game's routine did not run";
}

TEST_F(TitleScreenTest, TheStartBytesChangeAndNothingElseInTheImage) {
    constexpr uint32_t kImageStart = 0x00010000, kImageEnd = 0x00582550;
    std::vector<uint8_t> before(kImageEnd - kImageStart);
    // Neighbouring bytes of this pattern differ and 256 bytes in a row hold every value once, so a
    // stray write is very likely to show.
    for (size_t i = 0; i < before.size(); ++i) before[i] = uint8_t(i * 7 + 3);
    std::memcpy(base_ + kImageStart, before.data(), before.size());
    PatchGuestDataAtStart();
    std::map<uint32_t, uint8_t> expected {{0x45823B, 'K'}, {0x4529A9, 'K'}, {0x455928, 'c'}, {0x455929, 's'},
                                          {0x45592A, 'd'}, {0x473555, 'X'}, {0x479971, 'p'}};
    for (uint32_t at :
         {0x477318, 0x477334, 0x477350, 0x4773D0, 0x4773B0, 0x478000, 0x4774BC, 0x4774D0, 0x477554, 0x4775A0,
          0x47805C, 0x477670, 0x477654, 0x477620, 0x47763C, 0x478168, 0x464ACC, 0x454C7C, 0x478504, 0x45696C,
          0x47818C, 0x4781A4, 0x4781BC, 0x4781D4, 0x4781EC, 0x478204, 0x47821C, 0x478234, 0x47824C, 0x478260,
          0x47827C, 0x478294, 0x45461C, 0x454EC0, 0x455244, 0x4554BC, 0x456F60, 0x46EF9C, 0x470940, 0x477478,
          0x4788C8, 0x4788EC, 0x47892C, 0x478944, 0x478984, 0x47899C, 0x478A28})
        expected[at] = 'c';
    // The map keeps one entry per address, so an address typed twice would make it smaller than
    // 54.
    EXPECT_EQ(expected.size(), 2u + 47 + 3 + 2);
    size_t changed = 0;
    for (uint32_t at = kImageStart; at < kImageEnd; ++at) {
        const uint8_t now = base_[at];
        const auto it = expected.find(at);
        // Bytes in the map must hold their new value. All others must still match the pattern.
        if (it != expected.end()) {
            EXPECT_EQ(now, it->second) << std::hex << at;
        } else if (now != before[at - kImageStart]) {
            ADD_FAILURE() << "changed at " << std::hex << at;
        }
        changed += now != before[at - kImageStart];
    }
    // A lower bound and not 54, because a new byte that happens to equal the pattern at its place
    // counts as unchanged.
    EXPECT_GT(changed, 40u);
}

} // namespace
