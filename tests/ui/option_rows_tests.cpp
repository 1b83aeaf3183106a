// The option rows frame by frame in the options menu on the UI clock, with
// the game's frame time set by the test: each kind's steps, the hold repeat
// on game time, the coarse steps, editing begun, confirmed, cancelled and
// reset with the calls each makes, disabled rows; the scrolling of texts too
// wide for their column and the cut with "..."; the System and Audio
// categories, the sound test's track list built from guest data laid out as
// the game keeps it (and from hostile data), its requests and its leaving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/process_state.h"
#include "locale/locale.h"
#include "options_menu_frames.h"
#include "support/scoped_setting.h"
#include "ui/option_categories.h"
#include "ui/option_rows.h"

namespace {

using namespace options_menu_test;
using OptionsMenu::State;

// Counts exact matches among the cues recorded since gCues was last cleared. OnRows and Edit both
// clear it, so a count taken after Edit leaves out the sounds of opening the menu and of beginning
// the edit.
int Count(const std::string& name) {
    return static_cast<int>(std::count(gCues.begin(), gCues.end(), name));
}

// The calls an edit's end makes, counted.
int gVideoCalls = 0;
int gVoiceCalls = 0;

// A setting's three callbacks replaced by counters for one scope.
template <typename T>
class CountedCallbacks {
public:
    // The setting's own callbacks are copied before they are overwritten. The replacements capture
    // this, so the object has to stay where it was built for as long as the setting can be
    // stepped. Without withEditEnd the edit-end callback is left empty, which matters to the rows:
    // a switch or a volume then reports its steps through ChangedCallback.
    explicit CountedCallbacks(ConfigDef<T>& def, bool withEditEnd = false)
        : def_(def), changed_(def.ChangedCallback), begin_(def.EditBeginCallback), end_(def.EditEndCallback) {
        def.ChangedCallback = [this](ConfigDef<T>*) { ++changed; };
        def.EditBeginCallback = [this](ConfigDef<T>*) { ++begun; };
        def.EditEndCallback = nullptr;
        if (withEditEnd) def.EditEndCallback = [this](ConfigDef<T>*) { ++ended; };
    }
    // Puts back all three callbacks, the edit-end one included, even when it was only emptied.
    // Otherwise later tests would call into a destroyed counter.
    ~CountedCallbacks() {
        def_.ChangedCallback = changed_;
        def_.EditBeginCallback = begin_;
        def_.EditEndCallback = end_;
    }
    int changed = 0, begun = 0, ended = 0;

private:
    ConfigDef<T>& def_;
    typename ConfigDef<T>::Callback changed_, begin_, end_;
};

// Drives one option row, or a whole category, through real menu input. A test picks its rows with
// OnRows, begins editing with Edit, sends buttons with Step, then reads the setting, State, gCues
// and the call counters.
class OptionRowsTest : public OptionsMenuFrames {
protected:
    void SetUp() override {
        OptionsMenuFrames::SetUp();
        gVideoCalls = gVoiceCalls = 0;
        // The calls made when an edit ends are replaced by counters, so a test can tell a change
        // that reaches the video or voice side from one that stays in the setting.
        SetOptionRowCallsForTesting(
            {[](const IConfigDef*) { ++gVideoCalls; }, [](X86Context*, const IConfigDef*) { ++gVoiceCalls; }});
        SetMediaQuerySupportForTesting(true);
        GuestFrameDeltaTime = 1.0 / 60;
        SoundTestRequest = kSoundTestNothing;
    }
    // The substitutes and the frame time are taken back before the base fixture is torn down, the
    // reverse of SetUp, so nothing set here carries over into another test.
    void TearDown() override {
        SetOptionRowCallsForTesting({});
        SetMediaQuerySupportForTesting(std::nullopt);
        GuestFrameDeltaTime = 0;
        SoundTestRequest = kSoundTestNothing;
        OptionsMenuFrames::TearDown();
    }

    // The menu from the title (or the pause menu) with `rows` as its list,
    // the focus on the rows and the cursor on `row`.
    void OnRows(const OptionCategoryRows& rows, int row = 0, bool isPause = false) {
        // The rows are kept because ValueShown calls them directly, so it needs a test that passed
        // rows here. With null rows no list is put in place and the menu shows its own first
        // category, System, where row 0 is Language and row 1 VoiceLanguage.
        rows_ = rows;
        if (rows) SetOptionRowsForTesting(rows);
        OpenIdle(isPause);
        Steps(5); // the panel all the way in: the rows are drawn
        Step(kRecordAccept);
        ASSERT_EQ(State.MenuFocus, kFocusRows);
        // The cursor is moved by real presses with an idle step between them, and the assertion
        // after the loop stops a test that would otherwise act on the wrong row.
        for (int i = 0; i < row; ++i) {
            Step(kRecordDown);
            Step();
        }
        ASSERT_EQ(State.RowCursor, row);
        gCues.clear();
    }
    // One row of a float setting as the Audio category draws its volumes.
    static OptionCategoryRows FloatRow(ConfigDef<float>& def, float minimum = 0, float maximum = 1) {
        // The lambda holds a reference to the setting, so it suits the global Config definitions
        // and not a temporary. It returns 1 for the single row it draws at index 0.
        return [&def, minimum, maximum](X86Context* c, ImVec2 origin, ImVec2 panelMax, const std::string&) {
            DrawConfigOption(c, 0, def, origin, panelMax, minimum, maximum);
            return 1;
        };
    }
    static OptionCategoryRows IntRow(ConfigDef<int>& def, int minimum, int maximum, bool slider) {
        return [&def, minimum, maximum, slider](X86Context* c, ImVec2 origin, ImVec2 panelMax, const std::string&) {
            // The row is drawn enabled, with no text for a disabled state. The last argument
            // decides whether holding a direction repeats the step.
            DrawConfigOption(c, 0, def, true, nullptr, origin, panelMax, minimum, maximum, slider);
            return 1;
        };
    }
    template <typename T>
    static OptionCategoryRows SwitchOrEnumRow(ConfigDef<T>& def, bool enabled = true,
                                              const std::string* disabled = nullptr) {
        // The pointer to the disabled text is captured, not the text itself, so the caller's
        // string must live as long as the rows are drawn.
        return [&def, enabled, disabled](X86Context* c, ImVec2 origin, ImVec2 panelMax, const std::string&) {
            DrawConfigOption(c, 0, def, enabled, disabled, origin, panelMax);
            return 1;
        };
    }
    // Takes the menu away between the cases of a table (as its closing
    // would leave it: the focus on the strip, the track list closed).
    static void Hide() {
        // Sets the state directly instead of playing the closing, so that the next OnRows or
        // OnAudio in the same test can open the menu anew. Without the focus back on the strip,
        // the Accept that enters the rows would act on something else.
        OptionsMenuVisible = false;
        State.MenuFocus = kFocusStrip;
        State.SoundTestOpen = false;
    }
    // Accept on the selected row: editing begins.
    void Edit() {
        // Needs the focus on the rows and an enabled row under the cursor; a disabled one refuses
        // and the assertion fails. The cue of the Accept is dropped, so the cues that follow
        // belong to the edit alone.
        Step(kRecordAccept);
        ASSERT_EQ(State.MenuFocus, kFocusEdit);
        gCues.clear();
    }
    // The value text the row shows, through the preview's copy of it: the
    // rows drawn in a frame of their own with `def` previewed (no direction
    // held, so nothing steps).
    std::string ValueShown(IConfigDef* def) {
        // With a direction still held, drawing the row an additional time could step the very
        // value that is being read.
        State.LeftHeld = State.RightHeld = false;
        // Emptied first so that a row which writes no preview text yields an empty string and not
        // the text of an earlier call.
        State.PreviewValueText.clear();
        Frame(kDt, [&] {
            // The preview definition is set only around this one draw, so that no later frame
            // takes the row for a preview.
            State.PreviewDefinition = def;
            rows_(nullptr, ImVec2(400, 200), ImVec2(900, 600), "");
            State.PreviewDefinition = nullptr;
        });
        return State.PreviewValueText;
    }

    OptionCategoryRows rows_;
};

// ---------------------------------------------------------------- switches

TEST_F(OptionRowsTest, ASwitchTogglesOnLeftAndRightAlikeWithACueAndOneChangeEach) {
    ScopedSetting value(Config::Subtitles, true);
    // No edit-end callback here, so each toggle is expected to run ChangedCallback at once.
    CountedCallbacks<bool> calls(Config::Subtitles);
    OnRows(SwitchOrEnumRow(Config::Subtitles));
    Edit();
    EXPECT_EQ(calls.begun, 1);
    EXPECT_EQ(State.EditedDefinition, &Config::Subtitles);
    struct Press {
        uint32_t button;
        bool after;
    };
    // From true, Left gives false, Right gives true and Right again gives false. The second Right
    // shows that a direction flips the value and does not stand for On or Off.
    for (Press p : {Press {kRecordLeft, false}, Press {kRecordRight, true}, Press {kRecordRight, false}}) {
        Step(p.button);
        Step();
        EXPECT_EQ(Config::Subtitles.Value, p.after);
    }
    EXPECT_EQ(Count("cursor"), 3);
    EXPECT_EQ(calls.changed, 3);
    // Three toggles from true leave the switch at false, hence the text for Off.
    EXPECT_EQ(ValueShown(&Config::Subtitles), Localise("Common_Off"));
}

TEST_F(OptionRowsTest, WithAnEditEndCallbackAStepRunsNoChangeCallbackAndConfirmRunsTheEditEnd) {
    ScopedSetting value(Config::Hints, true);
    // Passing true installs an edit-end counter. That moves the work of a switch from each step to
    // the confirm: ChangedCallback stays at 0 throughout and the edit end runs once.
    CountedCallbacks<bool> calls(Config::Hints, true);
    OnRows(SwitchOrEnumRow(Config::Hints));
    Edit();
    Step(kRecordRight);
    EXPECT_FALSE(Config::Hints.Value);
    EXPECT_EQ(calls.changed, 0);
    Step(kRecordAccept);
    EXPECT_EQ(State.MenuFocus, kFocusRows);
    EXPECT_EQ(calls.ended, 1);
    EXPECT_EQ(calls.changed, 0);
    // The value went from true to false within this edit, so the confirm makes both outside calls.
    // An edit that ends on its starting value makes neither.
    EXPECT_EQ(gVideoCalls, 1);
    EXPECT_EQ(gVoiceCalls, 1);
    EXPECT_EQ(gCues, (std::vector<std::string> {"cursor", "decide"}));
}

// ---------------------------------------------------------------- enumerations

TEST_F(OptionRowsTest, AnEnumWrapsAtBothEndsRunsItsChangeCallbackEveryStepAndDescribesTheNewValue) {
    ScopedSetting value(Config::AspectRatio, EAspectRatio(5));
    CountedCallbacks<EAspectRatio> calls(Config::AspectRatio, true);
    OnRows(SwitchOrEnumRow(Config::AspectRatio));
    Edit();
    struct Case {
        uint32_t button;
        uint32_t from, to;
    };
    // The entries run from 0 to 5: Right from 5 wraps to 0, Left from 0 wraps to 5, and Left from
    // 5 is a plain step to 4.
    for (Case c : {Case {kRecordRight, 5, 0}, Case {kRecordLeft, 0, 5}, Case {kRecordLeft, 5, 4}}) {
        Config::AspectRatio.SetValue(EAspectRatio(c.from));
        Step(c.button);
        EXPECT_EQ(uint32_t(Config::AspectRatio.Value), c.to) << c.from;
        // Checked before the idle step, so the description has to change in the same frame as the
        // value and not one frame later.
        EXPECT_EQ(State.DescriptionText, Config::AspectRatio.GetValueDisplayDescription(ELanguage::English)) << c.to;
        Step();
    }
    // Guards the comparison in the loop: two empty texts would be equal and prove nothing.
    EXPECT_FALSE(Config::AspectRatio.GetValueDisplayDescription(ELanguage::English).empty());
    EXPECT_EQ(Count("cursor"), 3);
    // An enumeration differs from a switch here: it reports each step through ChangedCallback even
    // though an edit-end callback is installed.
    EXPECT_EQ(calls.changed, 3) << "even with an edit-end callback";
}

TEST_F(OptionRowsTest, AnEditedValueMissingFromTheNamesStepsToTheFirstOrTheLastEntry) {
    ScopedSetting value(Config::AspectRatio, EAspectRatio(0));
    OnRows(SwitchOrEnumRow(Config::AspectRatio));
    Edit();
    for (auto [button, expected] : {std::pair {kRecordRight, 0u}, std::pair {kRecordLeft, 5u}}) {
        // 99 is not among the named values, as a setting could hold after an odd configuration.
        // Right then goes to the first entry, 0, and Left to the last, 5, instead of counting on
        // from 99.
        Config::AspectRatio.SetValue(EAspectRatio(99));
        Step();
        EXPECT_EQ(uint32_t(Config::AspectRatio.Value), 99u) << "no press, no move";
        Step(button);
        EXPECT_EQ(uint32_t(Config::AspectRatio.Value), expected);
        Step();
    }
}

// ---------------------------------------------------------------- fractions

TEST_F(OptionRowsTest, AHeldVolumeStepsOnThePressWaitsHalfASecondThenSixtyStepsPerGameSecond) {
    ScopedSetting value(Config::MasterVolume, 0.5f);
    CountedCallbacks<float> calls(Config::MasterVolume);
    OnRows(FloatRow(Config::MasterVolume));
    Edit();
    // Taken before the press is processed, so the half second below is measured from the start of
    // the press frame.
    const double pressed = Clock();
    Step(kRecordRight);
    EXPECT_FLOAT_EQ(Config::MasterVolume.Value, 0.51f);
    EXPECT_EQ(Count("cursor"), 1);
    // Held: nothing more until half a second after the press.
    std::vector<double> cueTimes;
    int still = 0;
    // The small tolerance absorbs the rounding error of summed frame times; without it one
    // additional frame could slip in and already see the first repeat.
    while (Clock() - pressed < 0.5 - 1e-9) {
        Step(0, kRecordRight);
        EXPECT_FLOAT_EQ(Config::MasterVolume.Value, 0.51f) << Clock() - pressed;
        ++still;
    }
    // Half a second is 30 frames of 1/60 s and the press itself used one, leaving about 29. The
    // check makes sure that the loop above really ran.
    EXPECT_GE(still, 28);
    // Then one step per 1/60 s of game time: here a UI frame of 1/60 s and a
    // game frame of 1/30 s, so two steps per UI frame.
    GuestFrameDeltaTime = 1.0 / 30;
    // Counted from here so that the cue of the first press is not mixed with those of the repeat.
    const size_t cuesBefore = gCues.size();
    // A negative time means that no repeat cue has been heard yet, so the first one has no gap to
    // be measured against.
    double lastCue = -1;
    for (int i = 0; i < 10; ++i) {
        const float before = Config::MasterVolume.Value;
        const size_t cues = gCues.size();
        Step(0, kRecordRight);
        // Two steps of 0.01 in each UI frame. Ten such frames take the volume from 0.51 to 0.71,
        // each compared with the value just before it, so rounding does not add up.
        EXPECT_NEAR(Config::MasterVolume.Value - before, 0.02f, 1e-5f) << i;
        if (gCues.size() > cues) {
            if (lastCue >= 0) {
                EXPECT_GT(Clock() - lastCue, 0.05 - 1e-9) << "a cue at most every 0.05 s";
            }
            lastCue = Clock();
        }
    }
    // Ten frames last about 0.17 s. With a cue at most every 0.05 s, that leaves room for two to
    // four cues although twenty steps are made.
    EXPECT_GE(gCues.size() - cuesBefore, 2u);
    EXPECT_LE(gCues.size() - cuesBefore, 4u);
    // On to the top: 1.00 holds, silently, and reads 100%.
    for (int i = 0; i < 30; ++i) Step(0, kRecordRight);
    // 30 frames would add 0.6 to a volume of about 0.71, so the repeat must be stopped by the
    // limit. The comparison is exact: the clamp gives 1.0 itself and not a sum close to it.
    EXPECT_EQ(Config::MasterVolume.Value, 1.0f);
    const size_t atTop = gCues.size();
    for (int i = 0; i < 10; ++i) Step(0, kRecordRight);
    EXPECT_EQ(Config::MasterVolume.Value, 1.0f);
    EXPECT_EQ(gCues.size(), atTop) << "no cue at the limit";
    EXPECT_EQ(ValueShown(&Config::MasterVolume), "100%");
    // The way from 0.50 to 1.00 takes about 50 steps, far more than the few cues played: the cue
    // is throttled, the callback is not.
    EXPECT_GT(calls.changed, 20) << "every step runs the change callback";
}

TEST_F(OptionRowsTest, CoarseStepsMoveByATenthRoundedAndClampedWithoutAChangeCallback) {
    CountedCallbacks<float> calls(Config::MusicVolume);
    ScopedSetting value(Config::MusicVolume, 0.55f);
    OnRows(FloatRow(Config::MusicVolume));
    Edit();
    struct Case {
        uint32_t button;
        float from, to;
    };
    // A coarse step adds or takes 0.1, rounds to hundredths and clamps. 0.95 would give 1.05 and
    // stops at 1.0, 0.05 would give -0.05 and stops at 0, and 0.123 gives 0.223, which becomes
    // 0.22.
    const Case cases[] = {
        {kRecordRightTrigger, 0.55f, 0.65f}, {kRecordBlack, 0.95f, 1.0f},   {kRecordLeftTrigger, 0.55f, 0.45f},
        {kRecordWhite, 0.05f, 0.0f},         {kRecordBlack, 0.123f, 0.22f},
    };
    for (const Case& c : cases) {
        Config::MusicVolume.SetValue(c.from);
        gCues.clear();
        Step(c.button);
        // Compared exactly, so the result must be the float nearest to the two-digit value, with
        // no leftover from the addition.
        EXPECT_EQ(Config::MusicVolume.Value, c.to) << c.from << " " << c.button;
        EXPECT_EQ(gCues, std::vector<std::string> {"cursor"});
    }
    // No edit-end callback is installed either, so unlike the fine steps the coarse ones leave the
    // setting without any report while it is edited.
    EXPECT_EQ(calls.changed, 0);
}

TEST_F(OptionRowsTest, ANanFromTheFileShowsAndStepsFromTheDefault) {
    ScopedSetting value(Config::EffectsVolume, std::numeric_limits<float>::quiet_NaN());
    OnRows(FloatRow(Config::EffectsVolume));
    // Read before any editing: the row already shows the default of 1.0 in place of the NaN, and
    // the Left below steps from there to 0.99.
    EXPECT_EQ(ValueShown(&Config::EffectsVolume), "100%");
    Edit();
    Step(kRecordLeft);
    EXPECT_FLOAT_EQ(Config::EffectsVolume.Value, 0.99f);
}

TEST_F(OptionRowsTest, AnEndlessOrHugeFrameTimeStopsAtTheLimitAndTheFrameEnds) {
    for (double frameTime : {std::numeric_limits<double>::infinity(), 1e30}) {
        SCOPED_TRACE(frameTime);
        // Built anew in each round, so both frame times start from 0.5.
        ScopedSetting value(Config::VoicesVolume, 0.5f);
        OnRows(FloatRow(Config::VoicesVolume));
        Edit();
        Step(kRecordLeft);
        // Set only after the press, which has already taken its single step from 0.50 to 0.49.
        // What happens to the value afterwards comes from the repeat alone.
        GuestFrameDeltaTime = frameTime;
        // 40 frames of the UI clock last beyond the half-second wait, so the repeat really meets
        // the extreme frame time. The loop also has to finish, which it would not if the steps
        // were counted off one by one without a limit.
        for (int i = 0; i < 40; ++i) Step(0, kRecordLeft);
        const float expected = std::isfinite(frameTime) ? 0.0f : 0.49f;
        EXPECT_FLOAT_EQ(Config::VoicesVolume.Value, expected) << "inf adds nothing; 1e30 runs to the limit";
        // An ordinary frame time is restored before the cancel, so that leaving the row does not
        // run under the extreme one.
        GuestFrameDeltaTime = 1.0 / 60;
        Step(kRecordCancel);
        Hide();
    }
}

// ---------------------------------------------------------------- whole numbers

TEST_F(OptionRowsTest, AWholeNumberRowRepeatsOnlyWithItsSliderAndShowsMaxAtTheTop) {
    ScopedSetting value(Config::FPS, 60);
    for (bool slider : {false, true}) {
        SCOPED_TRACE(slider);
        Config::FPS.SetValue(60);
        OnRows(IntRow(Config::FPS, 15, 62, slider));
        Edit();
        Step(kRecordRight);
        // 60 frames are one second. Without the slider only the press counts, 60 to 61. With it
        // the repeat starts after half a second, reaches 62 and is held there by the maximum.
        for (int i = 0; i < 60; ++i) Step(0, kRecordRight);
        EXPECT_EQ(Config::FPS.Value, slider ? 62 : 61) << "held a second";
        EXPECT_EQ(ValueShown(&Config::FPS), slider ? Localise("Options_Value_Max") : "61");
        Step(kRecordCancel);
        // Cancel brings back the value from before the press, whichever of the two ways it was
        // changed.
        EXPECT_EQ(Config::FPS.Value, 60);
        Hide();
    }
}

// ---------------------------------------------------------------- confirm, cancel, Reset

TEST_F(OptionRowsTest, ConfirmOrCancelOfAnUnchangedValueOnlyPlaysItsCue) {
    ScopedSetting value(Config::Subtitles, true);
    CountedCallbacks<bool> calls(Config::Subtitles, true);
    OnRows(SwitchOrEnumRow(Config::Subtitles));
    // Right and Left toggle the switch twice, so it ends on its starting value. What counts is the
    // comparison with the start of the edit and not whether anything was pressed.
    for (uint32_t end : {kRecordAccept, kRecordCancel}) {
        Edit();
        Step(kRecordRight);
        Step();
        Step(kRecordLeft);
        Step();
        EXPECT_TRUE(Config::Subtitles.Value);
        gCues.clear();
        Step(end);
        EXPECT_EQ(State.MenuFocus, kFocusRows);
        EXPECT_EQ(gCues, std::vector<std::string> {end == kRecordAccept ? "decide" : "cancel"});
    }
    EXPECT_EQ(gVideoCalls, 0);
    EXPECT_EQ(gVoiceCalls, 0);
    EXPECT_EQ(calls.ended, 0);
    EXPECT_EQ(calls.changed, 0) << "an edit-end callback takes the steps' place";
    // One begin for each of the two edits, even though neither of them changed anything.
    EXPECT_EQ(calls.begun, 2);
}

TEST_F(OptionRowsTest, CancelRestoresTheValueFromTheEditsStartWithItsCalls) {
    ScopedSetting value(Config::CutsceneVolume, 0.5f);
    CountedCallbacks<float> calls(Config::CutsceneVolume, true);
    OnRows(FloatRow(Config::CutsceneVolume));
    Edit();
    Step(kRecordBlack);
    EXPECT_FLOAT_EQ(Config::CutsceneVolume.Value, 0.6f);
    Step(kRecordCancel);
    // The exact comparison holds because the value kept from the start of the edit is put back;
    // taking 0.1 off again might miss it by a rounding error.
    EXPECT_EQ(Config::CutsceneVolume.Value, 0.5f);
    EXPECT_EQ(gVideoCalls, 1);
    EXPECT_EQ(gVoiceCalls, 0) << "cancel never switches the voices";
    // This one change report comes from the cancel: the coarse step before it reports nothing.
    EXPECT_EQ(calls.changed, 1);
    EXPECT_EQ(calls.ended, 1);
    EXPECT_EQ(State.MenuFocus, kFocusRows);
}

TEST_F(OptionRowsTest, ResetIsNotOfferedForTheLanguagesOrTheWindowSize) {
    struct Case {
        OptionCategoryRows rows;
        IConfigDef* def;
        bool offered;
    };
    const Case cases[] = {
        {SwitchOrEnumRow(Config::Language), &Config::Language, false},
        {SwitchOrEnumRow(Config::VoiceLanguage), &Config::VoiceLanguage, false},
        {IntRow(Config::WindowSize, -1, 10, false), &Config::WindowSize, false},
        {SwitchOrEnumRow(Config::AspectRatio), &Config::AspectRatio, true},
        {FloatRow(Config::MasterVolume), &Config::MasterVolume, true},
    };
    // Keeps the window size's own callbacks from running while its row is edited and cancelled.
    CountedCallbacks<int> windowSize(Config::WindowSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.def->GetName()));
        OnRows(c.rows);
        EXPECT_FALSE(State.ShowResetButton);
        Edit();
        // The offer is checked one frame after editing began, and after the cancel below one frame
        // later again, because it follows the state in which the row was last drawn.
        Step();
        EXPECT_EQ(State.ShowResetButton, c.offered);
        Step(kRecordCancel);
        Step();
        EXPECT_FALSE(State.ShowResetButton);
        Hide();
    }
}

TEST_F(OptionRowsTest, ResetAtTheDefaultOnlyPlaysCancelElsewhereItSetsTheDefaultAndEditingGoesOn) {
    ScopedSetting value(Config::MusicVolume, 1.0f);
    CountedCallbacks<float> calls(Config::MusicVolume, true);
    OnRows(FloatRow(Config::MusicVolume));
    Edit();
    Step();
    Step(kRecordReset);
    EXPECT_EQ(gCues, std::vector<std::string> {"cancel"});
    // The three counts are summed because each of them has to be 0: Reset at the default value
    // makes no call at all.
    EXPECT_EQ(calls.changed + calls.ended + gVideoCalls, 0);
    // Moves the value off the default behind the menu's back, so the same button now has something
    // to do. It sets 1.0, makes each call once and leaves the focus in the edit.
    Config::MusicVolume.SetValue(0.3f);
    Step(kRecordReset);
    EXPECT_EQ(Config::MusicVolume.Value, 1.0f);
    EXPECT_EQ(calls.changed, 1);
    EXPECT_EQ(calls.ended, 1);
    EXPECT_EQ(gVideoCalls, 1);
    EXPECT_EQ(State.MenuFocus, kFocusEdit);
}

TEST_F(OptionRowsTest, ADisabledRowRefusesWithCannotDecideAndShowsItsValueTranslucent) {
    // The rows keep a pointer to this string, so it has to outlive every frame of the test.
    const std::string why = "not now";
    OnRows(SwitchOrEnumRow(Config::Subtitles, false, &why));
    Step(kRecordAccept);
    EXPECT_EQ(gCues, std::vector<std::string> {"cannot_decide"});
    EXPECT_EQ(State.MenuFocus, kFocusRows);
    EXPECT_EQ(State.DescriptionText, why);
    int translucent = 0, opaqueWhite = 0;
    // The sum counts glyph items by colour: the name is drawn in full white and the value in white
    // at about half opacity, 127 of 255.
    for (const overlay_test::ListItem& item : Items()) {
        translucent += item.colour == IM_COL32(255, 255, 255, 127);
        opaqueWhite += item.colour == IM_COL32(255, 255, 255, 255);
    }
    EXPECT_GT(translucent, 0) << "the value";
    EXPECT_GT(opaqueWhite, 0) << "the name";
}

// ---------------------------------------------------------------- texts too wide

class RowTextTest : public OptionRowsTest {
protected:
    // A frame that draws only `draw`, its background list's vertices after it.
    std::vector<ImDrawVert> DrawnAlone(const std::function<void()>& draw) {
        // The vertices are copied out because the list belongs to ImGui and is filled anew in the
        // next frame.
        Frame(kDt, draw);
        const ImDrawList& list = *ImGui::GetBackgroundDrawList();
        return std::vector<ImDrawVert>(list.VtxBuffer.begin(), list.VtxBuffer.end());
    }
    static bool Same(const std::vector<ImDrawVert>& a, const std::vector<ImDrawVert>& b) {
        // Compares position, texture coordinate and colour of each vertex byte for byte, so text
        // shifted by any amount counts as different. The size check comes first and keeps memcmp
        // inside both buffers. Two empty lists are equal too.
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(ImDrawVert)) == 0;
    }
};

TEST_F(RowTextTest, TheMarqueeWaitsItsDelayScrollsAtItsSpeedWrapsAtItsPeriodAndRestarts) {
    struct Case {
        const char* what;
        float period, speed;
        double delay, after;
        float expected;
    };
    // The offset is the time after the delay times the speed, wrapped at the period. 0.5 s at 80
    // gives 40; 1.5 s at 80 gives 120, which a period of 100 wraps to 20. A period or a speed of
    // zero keeps the text still.
    const Case cases[] = {
        {"before the delay", 300, 80, 1.0, 0.5, 0},
        {"half a second into scrolling", 300, 80, 1.0, 1.5, 40},
        {"wrapped", 100, 80, 0.5, 2.0, 20},
        {"no period", 0, 80, 0, 3, 0},
        {"no speed", 300, 0, 0, 3, 0},
    };
    for (const Case& c : cases) {
        float offset = -1;
        const double start = Clock();
        // The first call only starts the marquee. The text differs from case to case under the
        // same id, so no case inherits the time of the one before.
        Frame(kDt, [&] { GetMarqueeOffset(7, c.what, c.period, c.speed, c.delay); });
        const double first = Clock();
        while (Clock() - first < c.after - 1e-9)
            Frame(kDt, [&] { offset = GetMarqueeOffset(7, c.what, c.period, c.speed, c.delay); });
        // One frame at 80 units a second moves the text by about 1.3, so a tolerance of 0.5 still
        // notices a result that is a frame off.
        EXPECT_NEAR(offset, c.expected, 0.5f) << c.what << " " << Clock() - start;
    }
    // A frame without the call, another text or another id starts it again.
    float offset = 0;
    // 100 frames are a little over 1.6 s, about 130 units without a delay, well past the 100 asked
    // for and still short of the period.
    for (int i = 0; i < 100; ++i) Frame(kDt, [&] { offset = GetMarqueeOffset(1, "text", 500, 80, 0); });
    EXPECT_GT(offset, 100);
    Frame(kDt, [] {});
    Frame(kDt, [&] { offset = GetMarqueeOffset(1, "text", 500, 80, 0); });
    EXPECT_EQ(offset, 0) << "a frame was missed";
    // Two callers alternating in every frame restart each other.
    float a = 0, b = 0;
    // Both calls share the id 1, but each sees the other's text as the last one used, so each
    // starts again at 0 in every frame.
    for (int i = 0; i < 100; ++i)
        Frame(kDt, [&] {
            a = GetMarqueeOffset(1, "name", 500, 80, 0);
            b = GetMarqueeOffset(1, "value", 500, 80, 0);
        });
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
}

TEST_F(RowTextTest, AWideNameScrollsOnlyWhileSelectedAndNotEditedAndWithAWideValueNeitherMoves) {
    ScopedSetting language(Config::Language, ELanguage::German);
    ScopedSetting ratio(Config::AspectRatio, EAspectRatio::Ratio16x9);
    OpenIdle();
    const float s = UiScale;
    // A narrow panel: the name has room for 30 design units.
    const float panelRight = 400 + 10 * s;
    // Draws the row directly, without the menu around it, so the vertices compared are those of
    // this row alone.
    auto draw = [&] {
        DrawConfigOption(nullptr, 0, Config::AspectRatio, true, nullptr, ImVec2(400, 200), ImVec2(panelRight, 600));
    };
    struct Case {
        const char* what;
        int32_t focus;
        int32_t cursor;
        bool moves;
    };
    const Case cases[] = {
        {"selected", kFocusRows, 0, true},
        {"not selected", kFocusRows, 1, false},
        {"edited: cut instead", kFocusEdit, 0, false},
    };
    // Row 0 is the one drawn, so a cursor on 1 makes it unselected. Focus and cursor are set
    // directly, which leaves everything else about the frames the same.
    for (const Case& c : cases) {
        State.MenuFocus = c.focus;
        State.RowCursor = c.cursor;
        const std::vector<ImDrawVert> first = DrawnAlone(draw);
        std::vector<ImDrawVert> later;
        // With the first frame this makes 55 frames, about 0.9 s, just short of the one-second
        // delay.
        for (int i = 0; i < 54; ++i) later = DrawnAlone(draw);
        EXPECT_TRUE(Same(first, later)) << c.what << ": a name stands still for its first second";
        // 36 more frames reach about 1.5 s, half a second into the scrolling, so a name that may
        // move has visibly moved.
        for (int i = 0; i < 36; ++i) later = DrawnAlone(draw);
        EXPECT_EQ(!Same(first, later), c.moves) << c.what;
    }
    // With the value wider than its column as well (a large font), the two
    // scrolling texts restart each other: nothing moves.
    State.MenuFocus = kFocusRows;
    State.RowCursor = 0;
    const float savedFontSize = UiFontSize;
    // This global size has to be restored at the end of the test. The checks in between are
    // EXPECTs, which do not return early, so the restoring line is reached.
    UiFontSize = 120;
    const std::string label = Config::AspectRatio.GetValueDisplayName(ELanguage::German);
    // Checks the premise: if the value fitted its column, only the name would scroll and the
    // comparison below would test something else.
    EXPECT_GT(OptionsMenu::Art.Font->CalcTextSizeA(UiFontSize - 5.33f * s, FLT_MAX, 0, label.c_str()).x, 105 * s)
        << "the value must be too wide for this case";
    const std::vector<ImDrawVert> first = DrawnAlone(draw);
    std::vector<ImDrawVert> later;
    // Two seconds, twice the delay. A marquee left undisturbed would have moved by then.
    for (int i = 0; i < 120; ++i) later = DrawnAlone(draw);
    EXPECT_TRUE(Same(first, later));
    UiFontSize = savedFontSize;
}

TEST_F(RowTextTest, TruncationKeepsWholeCharactersAndEndsInAnEllipsis) {
    ImFont* font = OptionsMenu::Art.Font;
    const float size = 18;
    auto width = [&](const std::string& t) { return font->CalcTextSizeA(size, FLT_MAX, 0, t.c_str()).x; };
    const std::string dots = "...";
    struct Case {
        std::string text;
        float maxWidth;
    };
    // Six characters of three bytes each in UTF-8, so a cut at an arbitrary byte would most likely
    // split one. The mixed text below has characters of one, two and four bytes.
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE8\xA8\xAD\xE5\xAE\x9A";
    const std::string mixed = "Caf\xC3\xA9 \xF0\x9D\x84\x9E Road";
    // The widths are derived from the font, so the cases stay at their edges with any atlas: one
    // unit too narrow for the whole text, room for just one character and the dots, room for the
    // dots only, and no room at all.
    const Case cases[] = {
        {"Short", 200},
        {"A rather long option name", 100},
        {japanese, width(japanese) - 1},
        {japanese, width(dots) + width("\xE6\x97\xA5") + 1},
        {mixed, width("Caf") + width(dots) + 1},
        {"Wide", width(dots) + 1},
        {"Wide", 0},
    };
    for (const Case& c : cases) {
        const std::string out = TruncateWithEllipsis(font, size, c.text, c.maxWidth);
        if (width(c.text) <= c.maxWidth) {
            EXPECT_EQ(out, c.text);
            continue;
        }
        // Has to hold before the substr calls below: with fewer than three bytes, size() - 3 would
        // wrap to a huge number.
        ASSERT_GE(out.size(), 3u) << c.text;
        EXPECT_EQ(out.substr(out.size() - 3), dots) << c.text;
        const std::string kept = out.substr(0, out.size() - 3);
        EXPECT_EQ(c.text.compare(0, kept.size(), kept), 0) << c.text;
        // Never part of a character: what follows the kept part starts one.
        if (kept.size() < c.text.size()) {
            // In UTF-8 a byte of the form 10xxxxxx continues a character. If the first byte left
            // out is of another form, the cut lies between two characters.
            EXPECT_NE(uint8_t(c.text[kept.size()]) & 0xC0, 0x80) << c.text;
        }
        // When nothing is kept, the dots are returned even where they are wider than the column,
        // as with a width of 0, so the width is checked only if some text remains.
        if (!kept.empty()) {
            EXPECT_LE(width(out), c.maxWidth + 0.01f) << c.text;
        }
    }
    EXPECT_EQ(TruncateWithEllipsis(font, size, "Wide", width(dots) + 1), dots) << "not even one character fits";
    EXPECT_EQ(TruncateWithEllipsis(font, size, japanese, width(dots) + width("\xE6\x97\xA5") + 1),
              "\xE6\x97\xA5" + dots);
    // The next character after Caf takes two bytes and does not fit into the one remaining unit,
    // so both bytes have to go.
    EXPECT_EQ(TruncateWithEllipsis(font, size, mixed, width("Caf") + width(dots) + 1), "Caf" + dots);
}

// ---------------------------------------------------------------- System

TEST_F(OptionRowsTest, SystemHasSevenRowsAndFromThePauseMenuTheLanguagesRefuse) {
    for (bool isPause : {false, true}) {
        SCOPED_TRACE(isPause);
        // With null rows the real System category is drawn, so the row count and the refusals come
        // from the menu itself.
        OnRows(nullptr, 0, isPause);
        EXPECT_EQ(State.RowCount, 7);
        for (int row : {0, 1}) {
            // The cursor is placed directly, so no cursor sound mixes with the cue of the Accept.
            State.RowCursor = row;
            Step(kRecordAccept);
            if (isPause) {
                EXPECT_EQ(gCues, std::vector<std::string> {"cannot_decide"}) << row;
                EXPECT_EQ(State.MenuFocus, kFocusRows);
                EXPECT_EQ(State.DescriptionText, Localise("Options_Desc_NotAvailable"));
            } else {
                EXPECT_EQ(State.MenuFocus, kFocusEdit) << row;
                // Leaves the edit without a step, so the language stays as it was and the next row
                // can be tried.
                Step(kRecordCancel);
            }
            gCues.clear();
        }
        // The other five rows can be edited from the title and from the pause menu alike, so the
        // loop makes no difference between them.
        for (int row = 2; row < 7; ++row) {
            State.RowCursor = row;
            Step(kRecordAccept);
            EXPECT_EQ(State.MenuFocus, kFocusEdit) << row;
            Step(kRecordCancel);
        }
        Hide();
    }
}

TEST_F(OptionRowsTest, LanguageWrapsBetweenItalianAndEnglishAndEveryTextFollowsAtOnceUntilCancelled) {
    ScopedSetting language(Config::Language, ELanguage::Italian);
    OnRows(nullptr);
    Edit();
    // Italian is the last language and English the first, so Right wraps forward and the following
    // Left wraps back.
    Step(kRecordRight);
    EXPECT_EQ(Config::Language.Value, ELanguage::English);
    Step();
    Step(kRecordLeft);
    EXPECT_EQ(Config::Language.Value, ELanguage::Italian);
    Step();
    const std::string italian = Localise("Options_Desc_NotAvailable");
    // To Japanese: texts are looked up in it from the step on.
    Config::Language.SetValue(ELanguage::French);
    // The order around here is Japanese, German, French: two steps to the left lead from French to
    // Japanese.
    Step(kRecordLeft);
    EXPECT_EQ(Config::Language.Value, ELanguage::German);
    Step();
    Step(kRecordLeft);
    EXPECT_EQ(Config::Language.Value, ELanguage::Japanese);
    EXPECT_EQ(Localise("Options_Desc_NotAvailable"), Localise("Options_Desc_NotAvailable", ELanguage::Japanese));
    // Makes sure that the two languages really have different texts, without which the line above
    // could pass with the language unchanged.
    EXPECT_NE(Localise("Options_Desc_NotAvailable"), italian);
    // The description was written by rows drawn before the step took effect, so it needs one more
    // frame to follow the language.
    Step();
    EXPECT_EQ(State.DescriptionText, Config::Language.GetDisplayDescription(ELanguage::Japanese))
        << "the rows drawn after the step speak Japanese";
    // Cancel goes back to the value at the edit's start: Italian.
    Step(kRecordCancel);
    // The French set in the middle of the edit does not count as its start; Cancel returns to what
    // was stored when editing began.
    EXPECT_EQ(Config::Language.Value, ELanguage::Italian);
    EXPECT_EQ(Localise("Options_Desc_NotAvailable"), italian);
    Step();
    EXPECT_EQ(State.DescriptionText, Config::Language.GetDisplayDescription(ELanguage::Italian));
}

TEST_F(OptionRowsTest, LanguageBackAtItsOpeningValueAsksForNoRestart) {
    ScopedSetting language(Config::Language, ELanguage::English);
    OnRows(nullptr);
    Edit();
    // The language leaves English and comes back before the confirm, so at closing it equals the
    // value the menu was opened with.
    Step(kRecordRight);
    Step();
    Step(kRecordLeft);
    Step(kRecordAccept);
    EXPECT_EQ(Config::Language.Value, ELanguage::English);
    Step(kRecordCancel);
    EXPECT_EQ(State.MenuFocus, kFocusStrip);
    Step(kRecordCancel);
    // The second Cancel on the strip leads straight to Closing, with no question in between.
    EXPECT_EQ(State.MenuState, OptionsMenuState::Closing);
}

TEST_F(OptionRowsTest, VoiceLanguageSwitchesTheGameOnlyWhenConfirmedChanged) {
    ScopedSetting voice(Config::VoiceLanguage, EVoiceLanguage::English);
    OnRows(nullptr, 1);
    struct Case {
        const char* what;
        int steps;
        uint32_t end;
        int calls;
    };
    // The order matters: the first two cases end on English, so the third begins there and its
    // single step ends on Japanese. Two steps come back to the start, because the list wraps after
    // two voices.
    const Case cases[] = {
        {"stepped and cancelled", 1, kRecordCancel, 0},
        {"stepped back to the start and confirmed", 2, kRecordAccept, 0},
        {"stepped once and confirmed", 1, kRecordAccept, 1},
    };
    for (const Case& c : cases) {
        gVoiceCalls = 0;
        Edit();
        for (int i = 0; i < c.steps; ++i) {
            Step(kRecordRight);
            Step();
        }
        Step(c.end);
        EXPECT_EQ(gVoiceCalls, c.calls) << c.what;
        EXPECT_EQ(State.MenuFocus, kFocusRows);
    }
    EXPECT_EQ(Config::VoiceLanguage.Value, EVoiceLanguage::Japanese);
}

// ---------------------------------------------------------------- Audio

class AudioRowsTest : public OptionRowsTest {
protected:
    // Audio is two presses down the strip from System. The rows are the menu's own and rows_ stays
    // unset, so ValueShown cannot be used after this.
    void OnAudio(bool isPause = false) {
        OpenIdle(isPause);
        Steps(5);
        Step(kRecordDown);
        Step();
        Step(kRecordDown);
        ASSERT_EQ(State.OptionsCategory, kCategoryAudio);
        Step(kRecordAccept);
        ASSERT_EQ(State.MenuFocus, kFocusRows);
        gCues.clear();
    }
};

TEST_F(AudioRowsTest, NineRowsTheSoundTestRefusedFromThePauseMenu) {
    for (bool isPause : {false, true}) {
        SCOPED_TRACE(isPause);
        OnAudio(isPause);
        EXPECT_EQ(State.RowCount, 9);
        // Up from the first row wraps to the last, row 8, which is the sound test.
        Step(kRecordUp);
        ASSERT_EQ(State.RowCursor, 8);
        // One frame more, so that the newly selected row has been drawn and has set its
        // description.
        Step();
        EXPECT_EQ(State.DescriptionText, Localise(isPause ? "Options_Desc_NotAvailable" : "Options_Desc_SoundTest"));
        gCues.clear();
        Step(kRecordAccept);
        EXPECT_EQ(gCues, std::vector<std::string> {isPause ? "cannot_decide" : "decide"});
        EXPECT_EQ(State.SoundTestOpen, !isPause);
        // Grey from the pause menu, yellow when selected from the title.
        const ImU32 expected = isPause ? IM_COL32(127, 127, 127, 255) : IM_COL32(255, 255, 98, 255);
        if (isPause) {
            int grey = 0;
            for (const overlay_test::ListItem& item : Items()) grey += item.colour == expected;
            EXPECT_GT(grey, 0);
        }
        Hide();
    }
}

TEST_F(AudioRowsTest, MusicAttenuationIsEnabledExactlyWhereTheSystemCanTell) {
    for (bool supported : {true, false}) {
        SCOPED_TRACE(supported);
        // Overrides the support that SetUp switched on, before the rows are drawn for the first
        // time in this round.
        SetMediaQuerySupportForTesting(supported);
        OnAudio();
        // Five presses lead from row 0 to row 5, the music attenuation.
        for (int i = 0; i < 5; ++i) {
            Step(kRecordDown);
            Step();
        }
        ASSERT_EQ(State.RowCursor, 5);
        gCues.clear();
        Step(kRecordAccept);
        EXPECT_EQ(State.MenuFocus, supported ? kFocusEdit : kFocusRows);
        EXPECT_EQ(gCues, std::vector<std::string> {supported ? "decide" : "cannot_decide"});
        if (!supported) {
            EXPECT_EQ(State.DescriptionText, Localise("Options_Desc_OSNotSupported"));
        }
        Hide();
    }
}

// The game's sound-test data, laid out as the game keeps it.
constexpr uint32_t kRecordWord = 0x00549640, kTextWord = 0x0054BA14, kNameTable = 0x004EB278;
// kChainB lies within the first 0x4000 bytes of kChainA, so clearing that much at kChainA clears
// both links of the chain. The other areas are far enough apart not to touch.
constexpr uint32_t kRecord = 0x00200000, kChainA = 0x00210000, kChainB = 0x00210100, kTable = 0x00220000;
constexpr uint32_t kTexts = 0x00230000, kNames = 0x00240000;
// A table whose first entry would run past the guest block's end.
constexpr uint32_t kTopTable = 0xFFFFFFF0;

// Builds the game's sound-test data in guest memory piece by piece. The helpers are public, and
// Guest is made so, because the hostile cases call them through a TrackListTest reference, where
// protected members could not be reached.
class TrackListTest : public AudioRowsTest {
public:
    // The layout helpers, for the table of hostile cases.
    using OptionsMenuFrames::Guest;
    // The next free places for titles and file names, and the number of title entries written so
    // far. They only grow, so a test that clears the memory must reset them as well.
    uint32_t nextText_ = kTexts, nextName_ = kNames, entries_ = 0;

    void Unlock(uint32_t track) {
        // Two mask words hold 32 tracks each: track 40 is bit 8 of the second word, at 0x1718. The
        // bit is added to what is there, so calls can be combined; tracks above 63 do not fit this
        // layout.
        const uint32_t word = kRecord + 0x1714 + (track < 32 ? 0 : 4);
        GuestStore<uint32_t>(Guest(), word, GuestLoad<uint32_t>(Guest(), word) | 1u << (track % 32));
    }
    void Title(uint32_t id, std::u16string_view text) {
        // The table begins with a 4-byte count, followed by entries of 20 bytes: the first at
        // kTable + 4, the second at kTable + 24. Each starts with the address of its text and then
        // its id. The ids used in the tests are 6100100 plus 1000 times the track, so track 17 has
        // 6117100.
        const uint32_t entry = kTable + 4 + 20 * entries_++;
        GuestStore<uint32_t>(Guest(), entry, nextText_);
        GuestStore<uint32_t>(Guest(), entry + 4, id);
        // Written unit by unit as UTF-16, so a character beyond the basic plane takes two units.
        // The zero after the loop ends the text.
        for (char16_t unit : text) GuestStore<uint16_t>(Guest(), nextText_, unit), nextText_ += 2;
        GuestStore<uint16_t>(Guest(), nextText_, 0);
        nextText_ += 2;
        // The count is rewritten with each entry, so the table is complete after any call.
        GuestStore<int32_t>(Guest(), kTable, int32_t(entries_));
    }
    void FileName(uint32_t track, const std::string& name) {
        // One address per track, 4 bytes each. A track for which this is not called keeps the
        // address 0 and so has no file name.
        GuestStore<uint32_t>(Guest(), kNameTable + 4 * track, nextName_);
        std::memcpy(Guest() + nextName_, name.c_str(), name.size() + 1);
        nextName_ += uint32_t(name.size()) + 1;
    }
    void LayOut() {
        // Only the pointers are laid out: the record, and the chain from the text word over
        // kChainA and kChainB to the table at offset 0x5C. Tracks, titles and file names come from
        // the other helpers.
        GuestStore<uint32_t>(Guest(), kRecordWord, kRecord);
        GuestStore<uint32_t>(Guest(), kTextWord, kChainA);
        GuestStore<uint32_t>(Guest(), kChainA, kChainB);
        GuestStore<uint32_t>(Guest(), kChainB + 0x5C, kTable);
    }
    // Opens the list from the Audio rows.
    void OpenList() {
        // The data must be laid out before this, because the list is built when the sound test
        // opens.
        OnAudio();
        Step(kRecordUp);
        Step(kRecordAccept);
        ASSERT_TRUE(State.SoundTestOpen);
        gCues.clear();
    }
};

TEST_F(TrackListTest, TracksOfBothMaskWordsNamedByTheirTitlesOrTheirFileNames) {
    LayOut();
    // 31 and 32 are the last bit of the first mask word and the first bit of the second, where a
    // wrong split would show.
    for (uint32_t t : {0u, 3u, 17u, 31u, 32u, 54u}) Unlock(t);
    Title(6100100, u"Opening Theme");
    Title(6117100, u"Star \U0001D11E Road");
    // Only control characters: once they are dropped nothing is left, so the track falls back to
    // its file name, caves_311.
    Title(6131100, u"\x01\x0A\x1F");
    // An empty title is passed over and the next entry for the same track is tried. That one gives
    // Harbour once its control character is dropped, and the entry after it no longer counts.
    Title(6132100, u"");
    Title(6132100, u"Har\u0007bour");
    Title(6132100, u"Second entry");
    Title(6100100, u"Later entry");
    FileName(0, "opening_523.xma");
    // The file name is cut at the first dot and not at the last, giving forest. A name without a
    // dot, as for track 54, is used whole.
    FileName(3, "forest.music.xma");
    FileName(17, "star.xma");
    FileName(31, "caves_311.xma");
    FileName(32, "harbour.xma");
    FileName(54, "ending_1175");
    OpenList();
    EXPECT_EQ(State.SoundTestTracks, (std::vector<int32_t> {0, 3, 17, 31, 32, 54}));
    EXPECT_EQ(State.SoundTestTrackNames,
              (std::vector<std::string> {"Opening Theme", "forest", "Star \xF0\x9D\x84\x9E Road", "caves_311",
                                         "Harbour", "ending_1175"}));
    EXPECT_EQ(State.RowCursor, 0);
    // The row to return to is remembered because the cursor is now used for the tracks.
    EXPECT_EQ(State.SoundTestReturnRow, 8);
    Step();
    EXPECT_EQ(State.RowCount, 6);
    EXPECT_EQ(State.DescriptionText, Localise("Options_Desc_SoundTest_Track"));
}

TEST_F(TrackListTest, HostileGameDataListsWhatCanBeReachedAndNamesTheRestByFileOrNothing) {
    struct Case {
        const char* what;
        std::function<void(TrackListTest&)> layOut;
        std::vector<int32_t> tracks;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"no game record", [](TrackListTest&) {}, {}, {}},
        {"a record whose mask wraps into page 0",
         [](TrackListTest& t) {
             t.LayOut();
             // 0xFFFFF000 + 0x1714 exceeds 32 bits and wraps to 0x714. No mask can be read there,
             // so the list is empty.
             GuestStore<uint32_t>(t.Guest(), kRecordWord, 0xFFFFF000);
         },
         {},
         {}},
        {"the text chain leads into page 0",
         [](TrackListTest& t) {
             t.LayOut();
             t.Unlock(1);
             t.FileName(1, "one.xma");
             // The first link is reachable, but the address it holds is not, so no titles are
             // found. The track itself comes from the record and is still listed under its file
             // name.
             GuestStore<uint32_t>(t.Guest(), kChainA, 0x10);
         },
         {1},
         {"one"}},
        {"a negative count",
         [](TrackListTest& t) {
             t.LayOut();
             t.Unlock(2);
             t.Title(6102100, u"Two");
             t.FileName(2, "two.xma");
             // Overwrites the count after a valid title was written. A negative count means no
             // entries, so the title is not used although it is there.
             GuestStore<int32_t>(t.Guest(), kTable, -5);
         },
         {2},
         {"two"}},
        {"a table at the top of the guest block with a huge count",
         [](TrackListTest& t) {
             t.LayOut();
             t.Unlock(2);
             t.FileName(2, "two.xma");
             // The count itself can still be read, but the first entry would start at 0xFFFFFFF4
             // and needs 20 bytes, more than are left. The huge count must not make the search run
             // on.
             GuestStore<uint32_t>(t.Guest(), kChainB + 0x5C, kTopTable);
             GuestStore<int32_t>(t.Guest(), kTopTable, 0x7FFFFFFF);
         },
         {2},
         {"two"}},
        {"texts past the block's end and in page 0",
         [](TrackListTest& t) {
             t.LayOut();
             t.Unlock(5);
             t.Title(6105100, u"x");
             t.Title(6105100, u"y");
             // Spoils the text addresses of both entries: at the first a two-byte unit would run
             // past the end of the block, the second lies in page 0. Both are skipped and the file
             // name is used.
             GuestStore<uint32_t>(t.Guest(), kTable + 4, 0xFFFFFFFF);
             GuestStore<uint32_t>(t.Guest(), kTable + 24, 0x20);
             t.FileName(5, "five.xma");
         },
         {5},
         {"five"}},
        {"names unreachable, absent or without an end",
         [](TrackListTest& t) {
             t.LayOut();
             for (uint32_t track : {6u, 7u, 8u}) t.Unlock(track);
             // Three tracks, three outcomes: track 6 has an unreachable address and track 7 none,
             // so both have empty names yet stay in the list. The 300 characters of track 8 are
             // cut to 256.
             GuestStore<uint32_t>(t.Guest(), kNameTable + 4 * 6, 0x10);
             t.FileName(8, std::string(300, 'n'));
         },
         {6, 7, 8},
         {"", "", std::string(256, 'n')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one guest memory, so each starts from zeroes and sees nothing of the
        // case before.
        std::memset(Guest() + kGuestPageZeroSize, 0, kGuestBytes - kGuestPageZeroSize);
        for (uint32_t area : {kRecord, kChainA, kTable, kTexts, kNames}) std::memset(Guest() + area, 0, 0x4000);
        nextText_ = kTexts, nextName_ = kNames, entries_ = 0;
        c.layOut(*this);
        OpenList();
        EXPECT_EQ(State.SoundTestTracks, c.tracks);
        EXPECT_EQ(State.SoundTestTrackNames, c.names);
        Step();
        EXPECT_EQ(State.RowCount, int(c.tracks.size()));
        Hide();
        // The top of the block lies outside the five areas cleared above, so the huge count is
        // removed by hand.
        GuestStore<int32_t>(Guest(), kTopTable, 0);
    }
}

TEST_F(TrackListTest, AcceptedTracksAreRequestedTheLabelMovesAndLeavingStopsOnlyAfterPlaying) {
    LayOut();
    // None of these tracks has a title or a file name; playing works by track number and needs
    // neither.
    for (uint32_t t : {4u, 9u, 40u}) Unlock(t);
    OpenList();
    // Leaving without playing asks for nothing.
    Step(kRecordCancel);
    EXPECT_FALSE(State.SoundTestOpen);
    EXPECT_EQ(State.RowCursor, 8);
    // Nothing was played, so there is nothing to stop, and no stop is requested.
    EXPECT_EQ(SoundTestRequest.load(), kSoundTestNothing);
    EXPECT_EQ(gCues, std::vector<std::string> {"cancel"});
    // The cursor is back on row 8, so a single Accept opens the list again.
    Step(kRecordAccept);
    ASSERT_TRUE(State.SoundTestOpen);
    gCues.clear();
    Step(kRecordAccept);
    // The request carries the track's number and not its row: row 0 is track 4 here, and row 2
    // below is track 40.
    EXPECT_EQ(SoundTestRequest.load(), 4);
    EXPECT_EQ(State.SoundTestPlayingTrack, 4);
    EXPECT_TRUE(gCues.empty()) << "no interface sound";
    Step(kRecordDown);
    Step();
    Step(kRecordDown);
    Step(kRecordAccept);
    EXPECT_EQ(SoundTestRequest.load(), 40) << "the later request replaces the one not taken";
    EXPECT_EQ(State.SoundTestPlayingTrack, 40);
    Step(kRecordCancel);
    // The stop takes the place of the request for track 40, which had not been taken yet.
    EXPECT_EQ(SoundTestRequest.load(), kSoundTestStop);
    EXPECT_FALSE(State.SoundTestOpen);
    // -1 stands for no track playing, so the label is gone when the list is opened again.
    EXPECT_EQ(State.SoundTestPlayingTrack, -1);
    EXPECT_EQ(State.RowCursor, 8);
}

} // namespace
