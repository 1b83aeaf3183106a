// The wizard's loop pass by pass, without a display: SDL's real event queue
// fed with SDL_PushEvent, a dialog of the test's own, the frame pacer on a
// clock of the test's own, and each pass's UI frame built on a headless UI
// library with a UI clock the test steps. The workers are the real ones on
// the build's demo game.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "audio/frontend_audio.h"
#include "base/folders.h"
#include "base/process_exit.h"
#include "gpu/frame_pacer.h"
#include "install/file_dialog.h"
#include "locale/locale.h"
#include "support/file_text.h"
#include "support/guest_heaps.h"
#include "support/temp_dir.h"
#include "window/game_window.h"
#include "window/sdl_event_listener.h"
#include "wizard_test_support.h"

namespace fs = std::filesystem;

namespace {

using namespace wizard_test;

// The test's clocks: the pacer's nanoseconds and the UI frame's step.
int64_t gPacerNow = 0;
float gFrameSeconds = 1.0f / 60;
int64_t FakePacerClock() {
    return gPacerNow;
}
void FakePacerSleep(int, int64_t deadline) {
    gPacerNow = std::max(gPacerNow, deadline);
}

void HeadlessPresent() {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = gFrameSeconds;
    ImGui::NewFrame();
    ResetImGuiEffectBlocks();
    InstallerWizard::Draw(nullptr);
    Fader::Draw();
    ImGui::Render();
}

// The dialog's answer for the next browse.
FileDialogResult gDialogAnswer;
int gDialogRuns = 0;
FileDialogResult FakeDialog() {
    ++gDialogRuns;
    return gDialogAnswer;
}

// A listener behind every listener of the program: what it sees, the
// program's own listeners and the window's quit handling would see too.
class LastListener final : public SDLEventListener {
public:
    bool OnSDLEvent(SDL_Event* event) override {
        if (event->type == SDL_QUIT) ++quits;
        return false;
    }
    int quits = 0;
};
LastListener gLastListener;

[[noreturn]] void ExitReached() {
    std::fputs("ShutdownAndExit was reached from a test\n", stderr);
    std::abort();
}

class WizardLoopTest : public WizardFrameTest {
protected:
    static void SetUpTestSuite() {
        SetUpGuestHeaps();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        // The window's watch offers every event to the listeners and ends
        // the program on a quit that reaches it.
        GameWindow::InstallEventWatch();
        SetExitSaveSteps([] { ExitReached(); });
    }

    void SetUp() override {
        WizardFrameTest::SetUp();
        savedUserFolder = UserFolder;
        UserFolder = dir.path() / "user";
        fs::create_directories(UserFolder);
        SetFramePacerHooks(&FakePacerClock, &FakePacerSleep);
        SetWizardPresentForTesting(&HeadlessPresent);
        SetFileDialogForTesting(&FakeDialog);
        gDialogRuns = 0;
        gFrameSeconds = 1.0f / 60;
        GameWindow::WindowFocused = true;
        Config::AllowBackgroundInput.Value = false;
        gLastListener.quits = 0;
        WizardEnter(dir.path());
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    void TearDown() override {
        if (Wizard().running) {
            Wizard().running = false;
            WizardExit();
        }
        SetFileDialogForTesting(nullptr);
        SetWizardPresentForTesting(nullptr);
        SetFramePacerHooks(nullptr, nullptr);
        UserFolder = savedUserFolder;
        WizardFrameTest::TearDown();
    }

    // Passes until the panel is open (the first second is black).
    void PassUntilOpen() {
        for (int i = 0; i < 200 && (Clock() < 1.0 || Wizard().openFactor < 1.0f); ++i) WizardPass();
        WizardPass();
        ASSERT_GE(Wizard().openFactor, 1.0f);
    }

    // Goes to `page` and passes until its buttons are registered.
    void ShowPage(WizardPage page) {
        Wizard().page = page;
        PassUntilOpen();
        WizardPass();
    }

    // Passes until `done` holds, the real workers taking their time.
    template <typename Condition>
    void PassUntil(Condition done, const char* what) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!done() && Wizard().running && std::chrono::steady_clock::now() < deadline) WizardPass();
        ASSERT_TRUE(done()) << what;
    }

    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    static void PushDrop(const fs::path& path) {
        SDL_Event e {};
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(path.c_str());
        Push(e);
    }
    static void PushQuit() {
        SDL_Event e {};
        e.type = SDL_QUIT;
        Push(e);
    }
    static void PushKey(SDL_Scancode code, bool repeat = false) {
        SDL_Event e {};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = code;
        Push(e);
    }
    static void PushPadButton(uint8_t button) {
        SDL_Event e {};
        e.type = SDL_CONTROLLERBUTTONDOWN;
        e.cbutton.button = button;
        e.cbutton.state = SDL_PRESSED;
        Push(e);
    }
    static void PushStick(uint8_t axis, float value) {
        SDL_Event e {};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = axis;
        e.caxis.value = static_cast<int16_t>(std::lround(value * 32767.0f));
        Push(e);
    }

    static int32_t Focus() { return WizardFocus().focusedButton; }

    TempDir dir;
    fs::path savedUserFolder;
};

const fs::path& DemoGame() {
    static const fs::path folder = fs::path(TW_TEST_BINARY_DIR) / "demo" / "game";
    return folder;
}

TEST_F(WizardLoopTest, DropsOnTheSourcePageAreCheckedBeforeTheyAreTaken) {
    const fs::path drops = dir.path() / "drops";
    fs::create_directories(drops / "with");
    std::ofstream(drops / "with" / "default.xbe") << "x";
    fs::create_directories(drops / "without");
    fs::create_directories(drops / "folder.iso");
    for (const char* name : {"game.iso", "GAME2.ISO", "default.Xbe", "notes.txt"}) std::ofstream(drops / name) << "x";
    struct Case {
        fs::path dropped;
        bool taken;
        fs::path source; // when taken
    };
    const Case cases[] = {
        {drops / "with", true, drops / "with" / "default.xbe"},
        {drops / "without", false, {}},
        {drops / "game.iso", true, drops / "game.iso"},
        {drops / "GAME2.ISO", true, drops / "GAME2.ISO"},
        {drops / "default.Xbe", true, drops / "default.Xbe"},
        {drops / "gone.iso", false, {}},
        {drops / "notes.txt", false, {}},
        {drops / "folder.iso", false, {}}, // a folder, and no default.xbe in it
    };
    ShowPage(kPageSelectGame);
    for (const Case& c : cases) {
        Wizard().sourcePath = "earlier.iso";
        Wizard().selectError.clear();
        Wizard().dropTime = -1;
        Cues().clear();
        PushDrop(c.dropped);
        WizardPass();
        SCOPED_TRACE(c.dropped.string());
        EXPECT_EQ(Wizard().sourcePath, c.taken ? c.source.string() : "earlier.iso");
        EXPECT_EQ(Cues(), std::vector<std::string>({c.taken ? "decide" : "cannot_decide"}));
        EXPECT_EQ(Wizard().selectError, c.taken ? "" : Localise("Installer_Message_InvalidFileSelected"));
        EXPECT_EQ(Wizard().dropTime >= 0, c.taken);
    }
}

TEST_F(WizardLoopTest, DropsElsewhereDuringTheQuitOrWhileACheckRunsAreIgnoredSilently) {
    const fs::path image = dir.path() / "game.iso";
    std::ofstream(image) << "x";
    ShowPage(kPageIntroduction);
    PushDrop(image);
    WizardPass();
    EXPECT_TRUE(Wizard().sourcePath.empty());

    ShowPage(kPageSelectGame);
    Wizard().sourceCheckDone = false;
    Wizard().sourceCheckThread = std::make_unique<std::thread>([] {});
    PushDrop(image);
    WizardPass();
    EXPECT_TRUE(Wizard().sourcePath.empty());
    Wizard().sourceCheckThread->join();
    Wizard().sourceCheckThread.reset();

    QuitWizard();
    PushDrop(image);
    WizardPass();
    EXPECT_TRUE(Wizard().sourcePath.empty());
    EXPECT_TRUE(Cues().empty());
}

TEST_F(WizardLoopTest, TheCloseRequestIsIgnoredDuringTheInstallationAndNeverReachesTheExit) {
    ShowPage(kPageInstalling);
    PushQuit();
    for (int i = 0; i < 5; ++i) WizardPass();
    EXPECT_TRUE(Wizard().running);
    EXPECT_FALSE(Wizard().quitRequested);
    EXPECT_FALSE(Wizard().closing);
    // Taken before the pipeline cache's listener and the window's own quit.
    EXPECT_EQ(gLastListener.quits, 0);
}

TEST_F(WizardLoopTest, AFirstCloseFadesOutAndASecondEndsAtOnce) {
    ShowPage(kPageIntroduction);
    PushQuit();
    WizardPass();
    EXPECT_TRUE(Wizard().quitRequested);
    EXPECT_TRUE(Wizard().closing);
    EXPECT_TRUE(Wizard().running);
    PushQuit();
    WizardPass();
    EXPECT_FALSE(Wizard().running);
    EXPECT_FALSE(WizardExit());
    EXPECT_EQ(gLastListener.quits, 0);
}

// Music that still plays (restarted at full volume, so the test does not
// depend on how long the frames take against the real second of its fade).
void KeepMusicPlaying() {
    ShutdownFrontendAudio();
    LoadFrontendMusic();
    PlayFrontendMusic();
    ASSERT_TRUE(IsFrontendMusicPlaying()) << "the front-end music needs SDL's dummy or disk audio";
}

TEST_F(WizardLoopTest, AQuitEndsAfterTheFadeAndItsDelayEvenWhileTheMusicStillPlays) {
    ShowPage(kPageIntroduction);
    PushQuit();
    WizardPass();
    const double start = Clock();
    KeepMusicPlaying();
    gFrameSeconds = 0.05f;
    PassUntil([] { return !Wizard().running; }, "the quit's end");
    // 1 s of fade and 0.75 s after it, on the UI clock (the fade started in
    // the pass that took the close request, before its frame).
    EXPECT_GE(Clock() - start, 1.7);
    EXPECT_LE(Clock() - start, 1.75 + 0.1);
    EXPECT_TRUE(IsFrontendMusicPlaying());
    EXPECT_FALSE(WizardExit());
}

TEST_F(WizardLoopTest, ThePlayButtonEndsTheWizardOnlyOnceTheMusicHasStopped) {
    ShowPage(kPageInstallSucceeded);
    ASSERT_EQ(Focus(), 1); // play, after quit
    PushKey(SDL_SCANCODE_RETURN);
    WizardPass();
    ASSERT_TRUE(Wizard().closing);
    EXPECT_FALSE(Wizard().quitRequested);
    KeepMusicPlaying();
    // The panel closes, the background fades: five seconds of frames.
    gFrameSeconds = 0.05f;
    for (int i = 0; i < 100; ++i) WizardPass();
    EXPECT_LE(Wizard().openFactor, 0.0f);
    EXPECT_TRUE(Wizard().running);
    FadeOutFrontendMusic();
    PassUntil([] { return !Wizard().running; }, "the end of the play route");
    EXPECT_FALSE(IsFrontendMusicPlaying());
    EXPECT_TRUE(WizardExit());
}

TEST_F(WizardLoopTest, TheStickMovesOnceAsItCrossesTheThresholdFromInside) {
    ShowPage(kPageIntroduction); // back (0) below next (1, the default)
    struct Case {
        std::vector<float> readings;
        int32_t focus;
    };
    const Case cases[] = {
        {{0.3f, 0.6f}, 0},             // crosses from inside: one move down
        {{0.3f, 0.6f, 0.9f, 0.9f}, 0}, // held further: no repeat
        {{0.0f, 0.9f}, 1},             // jumps from the centre: nothing
        {{-0.3f, 0.9f}, 1},            // from the other side: nothing
        {{-0.3f, -0.6f}, 1},           // crosses upwards: nothing above next
    };
    for (const Case& c : cases) {
        WizardFocus().focusedButton = 1;
        WizardFocus().stickMemory[1] = 0.0f;
        for (float v : c.readings) PushStick(SDL_CONTROLLER_AXIS_LEFTY, v);
        WizardPass();
        EXPECT_EQ(Focus(), c.focus) << ::testing::PrintToString(c.readings);
        EXPECT_NEAR(WizardFocus().stickMemory[1], c.readings.back(), 1e-4);
    }
    // Other axes are not the stick that moves the focus.
    WizardFocus().focusedButton = 1;
    PushStick(SDL_CONTROLLER_AXIS_RIGHTY, 0.3f);
    PushStick(SDL_CONTROLLER_AXIS_RIGHTY, 0.6f);
    WizardPass();
    EXPECT_EQ(Focus(), 1);
}

TEST_F(WizardLoopTest, HeldArrowsRepeatAndAHeldReturnDoesNot) {
    ShowPage(kPageIntroduction);
    ASSERT_EQ(Focus(), 1);
    PushKey(SDL_SCANCODE_DOWN);
    WizardPass();
    EXPECT_EQ(Focus(), 0);
    PushKey(SDL_SCANCODE_UP, true);
    WizardPass();
    EXPECT_EQ(Focus(), 1);
    // A repeated Return accepts nothing; a fresh one takes next.
    PushKey(SDL_SCANCODE_RETURN, true);
    WizardPass();
    EXPECT_EQ(Wizard().page, kPageIntroduction);
    PushKey(SDL_SCANCODE_KP_ENTER);
    WizardPass();
    EXPECT_EQ(Wizard().page, kPageSelectGame);
    // Escape goes back (not while it repeats).
    PassUntilOpen();
    PushKey(SDL_SCANCODE_ESCAPE, true);
    WizardPass();
    EXPECT_EQ(Wizard().page, kPageSelectGame);
    PushKey(SDL_SCANCODE_ESCAPE);
    WizardPass();
    EXPECT_EQ(Wizard().page, kPageIntroduction);
}

TEST_F(WizardLoopTest, GamepadButtonsAcceptGoBackAndMove) {
    ShowPage(kPageIntroduction);
    PushPadButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    WizardPass();
    EXPECT_EQ(Focus(), 0);
    PushPadButton(SDL_CONTROLLER_BUTTON_DPAD_UP);
    WizardPass();
    EXPECT_EQ(Focus(), 1);
    PushPadButton(SDL_CONTROLLER_BUTTON_A);
    WizardPass();
    EXPECT_EQ(Wizard().page, kPageSelectGame);
    PassUntilOpen();
    PushPadButton(SDL_CONTROLLER_BUTTON_B);
    WizardPass();
    EXPECT_EQ(Wizard().page, kPageIntroduction);
}

TEST_F(WizardLoopTest, WithoutFocusOrBackgroundInputPadsAndKeysAreIgnoredButDropsAndClosesAreNot) {
    const fs::path image = dir.path() / "game.iso";
    std::ofstream(image) << "x";
    ShowPage(kPageSelectGame);
    const int32_t focus = Focus();
    GameWindow::WindowFocused = false;
    PushKey(SDL_SCANCODE_RIGHT);
    PushKey(SDL_SCANCODE_ESCAPE);
    PushPadButton(SDL_CONTROLLER_BUTTON_B);
    PushPadButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    WizardPass();
    EXPECT_EQ(Focus(), focus);
    EXPECT_EQ(Wizard().page, kPageSelectGame);
    EXPECT_FALSE(WizardFocus().backRequested);
    PushDrop(image);
    WizardPass();
    EXPECT_EQ(Wizard().sourcePath, image.string());

    // With background input allowed the keys count again.
    Config::AllowBackgroundInput.Value = true;
    PushKey(SDL_SCANCODE_ESCAPE);
    WizardPass();
    EXPECT_EQ(Wizard().page, kPageIntroduction);
    Config::AllowBackgroundInput.Value = false;
    PushQuit();
    WizardPass();
    EXPECT_TRUE(Wizard().quitRequested);
}

TEST_F(WizardLoopTest, TheBrowseDialogsAnswerFillsThePathOrTheMessage) {
    ShowPage(kPageSelectGame);
    struct Case {
        FileDialogResult answer;
        std::string path, error;
        bool refocus;
    };
    const Case cases[] = {
        {{FileDialogResult::Outcome::Chosen, "/discs/game.iso", ""}, "/discs/game.iso", "", true},
        {{FileDialogResult::Outcome::Cancelled, "", ""}, "kept.iso", "old message", false},
        {{FileDialogResult::Outcome::Failed, "", "zenity: cannot open display"},
         "kept.iso",
         "zenity: cannot open display",
         false},
    };
    for (const Case& c : cases) {
        Wizard().sourcePath = "kept.iso";
        Wizard().selectError = "old message";
        WizardFocus().resetFocusPending = false;
        gDialogAnswer = c.answer;
        gDialogRuns = 0;
        Wizard().browseRequested = true;
        WizardPass();
        EXPECT_EQ(gDialogRuns, 1);
        EXPECT_FALSE(Wizard().browseRequested);
        EXPECT_EQ(Wizard().sourcePath, c.path);
        EXPECT_EQ(Wizard().selectError, c.path == "kept.iso" ? c.error : "");
        if (c.refocus) {
            EXPECT_EQ(Focus(), WizardFocus().defaultButton);
        }
    }
    // The browse button asks for the dialog in the next pass.
    Wizard().sourcePath.clear();
    gDialogAnswer = {};
    gDialogRuns = 0;
    WizardPass();
    WizardFocus().focusedButton = 0; // browse, the default without a source
    PushKey(SDL_SCANCODE_RETURN);
    WizardPass();
    EXPECT_TRUE(Wizard().browseRequested);
    WizardPass();
    EXPECT_EQ(gDialogRuns, 1);
}

// The whole flow on the real workers: a language, the demo game as the
// source, its check, the installation, the quit; every thread joined and
// the chosen language kept in config.toml.
TEST_F(WizardLoopTest, TheFlowInstallsTheDemoGameJoinsItsThreadsAndKeepsTheLanguage) {
    PassUntilOpen();
    WizardPass();
    ASSERT_EQ(Focus(), 2); // English, selected while nothing is chosen
    PushKey(SDL_SCANCODE_RIGHT);
    PushKey(SDL_SCANCODE_RETURN);
    WizardPass();
    EXPECT_EQ(Wizard().selectedLanguage, 5);
    EXPECT_EQ(Config::Language.Value, ELanguage::Japanese);

    Wizard().page = kPageSelectGame;
    Wizard().sourcePath = (DemoGame() / "default.xbe").string();
    PassUntilOpen();
    WizardPass();
    PushKey(SDL_SCANCODE_RETURN); // next, the default with a source
    WizardPass();
    ASSERT_NE(Wizard().sourceCheckThread, nullptr);
    PassUntil([] { return Wizard().page == kPageCheckSpace; }, "the source check");
    EXPECT_GT(Wizard().requiredBytes, 0u);
    EXPECT_GT(Wizard().availableBytes, 0u);
    EXPECT_EQ(Wizard().sourceCheckThread, nullptr);

    PassUntilOpen();
    WizardPass();
    PushKey(SDL_SCANCODE_RETURN); // install
    WizardPass();
    ASSERT_EQ(Wizard().page, kPageInstalling);
    PassUntil([] { return Wizard().page == kPageInstallSucceeded; }, "the installation");
    EXPECT_TRUE(fs::exists(dir.path() / "game" / "default.xbe"));
    EXPECT_FLOAT_EQ(Wizard().shownProgress, 1.0f);

    PushQuit();
    gFrameSeconds = 0.05f;
    PassUntil([] { return !Wizard().running; }, "the quit");
    EXPECT_FALSE(WizardExit());
    EXPECT_EQ(Wizard().installerThread, nullptr);
    EXPECT_TRUE(Wizard().sourcePath.empty());
    EXPECT_EQ(Wizard().page, kPageSelectLanguage);
    const std::string config = ReadFileText(UserFolder / "config.toml");
    EXPECT_NE(config.find("Language = \"Japanese\""), std::string::npos) << config;
}

} // namespace
