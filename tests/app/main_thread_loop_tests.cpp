// The main-thread event loop: the window step on a real SDL window (dummy
// video driver), the event watch it relies on, and the whole loop in a probe
// process under the dummy driver and under Xvfb.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/main_thread_loop.h"
#include "config/config.h"
#include "support/file_text.h"
#include "support/ordered_lines.h"
#include "support/process_probe.h"
#include "window/game_window.h"
#include "window/render_size_flags.h"
#include "window_event.h"

namespace fs = std::filesystem;

namespace {

// In SDL2 the desktop flag contains the plain fullscreen bit plus one of its own, so a check for
// SDL_WINDOW_FULLSCREEN matches both kinds.
constexpr uint32_t kFullscreen = SDL_WINDOW_FULLSCREEN;
constexpr uint32_t kFullscreenDesktop = SDL_WINDOW_FULLSCREEN_DESKTOP;
constexpr uint32_t kMaximised = SDL_WINDOW_MAXIMIZED;

} // namespace

// Saving needs all conditions at once: no fullscreen bit, not maximised, not spanning and not
// locked. The middle rows each break one condition alone, so a check dropped from the function
// shows up in a row of its own; shown and resizable flags must not count.
TEST(MainThreadLoop, WhenTheWindowGeometryIsSaved) {
    struct Case {
        uint32_t flags;
        bool spanning, locked, saved;
    } cases[] = {
        {0, false, false, true},
        {SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE, false, false, true},
        {kFullscreen, false, false, false},
        {kFullscreenDesktop, false, false, false},
        {kMaximised, false, false, false},
        {0, true, false, false},
        {0, false, true, false},
        {kMaximised | kFullscreen, true, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShouldSaveWindowGeometry(c.flags, c.spanning, c.locked), c.saved)
            << std::hex << c.flags << " " << c.spanning << c.locked;
}

// A real window on SDL's dummy video driver.
class WindowStep : public testing::Test {
protected:
    // One window serves the whole suite. The driver is named before the video subsystem starts
    // because SDL picks its driver at that moment; a later setenv would have no effect.
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("test", 0, 0, 640, 480, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        GameWindow::SdlWindow = window;
        GameWindow::InstallEventWatch();
    }
    static void TearDownTestSuite() {
        // Cleared before the window is destroyed, so nothing that reads the shared pointer finds a
        // dead window.
        GameWindow::SdlWindow = nullptr;
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // The state lives in globals that outlast a test, so each test starts from known values.
    // Leaving fullscreen comes first: events it may raise reach the watch, and the assignments
    // below then overwrite whatever that changed.
    void SetUp() override {
        SDL_SetWindowFullscreen(window, 0);
        GameWindow::SpanningAllDisplays = false;
        GameWindow::WindowGeometryLocked = false;
        GameWindow::WindowResizePending = false;
        ResolutionChangedFlag = 0;
        RenderSizeRefitFlag = 0;
        Config::UseOfficialTitleOnTitleBar.Value = false;
        Config::WindowSize.Value = -1;
        SetCurrent(100, 200, 800, 600);
        // Markers that differ from the current geometry above: settings still at 1, 1, 2, 2 prove
        // that a step copied nothing.
        Config::WindowX.Value = Config::WindowY.Value = 1;
        Config::WindowWidth.Value = Config::WindowHeight.Value = 2;
    }
    // Changes only the tracked values, not the SDL window, which was created at 640x480. A saved
    // 800x600 therefore shows that the step copies from these fields and does not ask SDL.
    static void SetCurrent(int x, int y, int w, int h) {
        GameWindow::CurrentWindowX = x;
        GameWindow::CurrentWindowY = y;
        GameWindow::CurrentWindowWidth = w;
        GameWindow::CurrentWindowHeight = h;
    }
    static void ExpectSaved(int x, int y, int w, int h) {
        EXPECT_EQ(Config::WindowX.Value, x);
        EXPECT_EQ(Config::WindowY.Value, y);
        EXPECT_EQ(Config::WindowWidth.Value, w);
        EXPECT_EQ(Config::WindowHeight.Value, h);
    }
    // The flush drops the queued copy after the watch has seen it, so no event is left over for a
    // later test.
    static void Deliver(uint8_t kind, int data1, int data2) {
        PushWindowEvent(window, kind, data1, data2); // the watch runs at once
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // Static because googletest builds a new fixture object for each test, while the window must
    // survive from one to the next.
    static inline SDL_Window* window = nullptr;
};

TEST_F(WindowStep, CopiesTheWindowedGeometryIntoTheSettings) {
    RunMainThreadWindowStep();
    ExpectSaved(100, 200, 800, 600);
}

// Each obstacle is set alone and undone before the next, so a wrong save points to one cause.
TEST_F(WindowStep, FullscreenSpanningOrALockedGeometryKeepTheWindowedValues) {
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    // Without this check a driver that refused fullscreen would make the next expectation fail for
    // an unrelated reason.
    ASSERT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    RunMainThreadWindowStep();
    ExpectSaved(1, 1, 2, 2);
    SDL_SetWindowFullscreen(window, 0);

    GameWindow::SpanningAllDisplays = true;
    RunMainThreadWindowStep();
    ExpectSaved(1, 1, 2, 2);
    GameWindow::SpanningAllDisplays = false;

    // A display change holds the geometry until the render thread has
    // refitted the render size; the next turn saves again.
    GameWindow::WindowGeometryLocked = true;
    // With no refit reported yet, the turn must leave the lock in place as well as save nothing.
    RunMainThreadWindowStep();
    ExpectSaved(1, 1, 2, 2);
    EXPECT_TRUE(GameWindow::WindowGeometryLocked);
    // Stands in for the render thread's report that the refit is done.
    RenderSizeRefitFlag = 1;
    // This turn releases the lock but still saves nothing; the values 100, 200, 800, 600 arrive
    // only with the turn after it.
    RunMainThreadWindowStep();
    EXPECT_FALSE(GameWindow::WindowGeometryLocked);
    ExpectSaved(1, 1, 2, 2);
    RunMainThreadWindowStep();
    ExpectSaved(100, 200, 800, 600);
}

// The work is split: the watch records the size, drops the chosen mode and sets the title at once,
// while the next turn resets the title, raises the resolution flag, clears the pending one and
// saves.
TEST_F(WindowStep, AResizeShowsTheSizeUntilTheNextTurnResetsTheTitle) {
    Config::WindowSize.Value = 2;
    Deliver(SDL_WINDOWEVENT_RESIZED, 1024, 768);
    EXPECT_TRUE(GameWindow::WindowResizePending);
    EXPECT_EQ(GameWindow::CurrentWindowWidth, 1024);
    EXPECT_EQ(GameWindow::CurrentWindowHeight, 768);
    EXPECT_EQ(Config::WindowSize.Value, -1); // no longer a listed mode
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Tarnwick - [1024x768]");

    RunMainThreadWindowStep();
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Tarnwick");
    EXPECT_EQ(ResolutionChangedFlag, 1);
    EXPECT_FALSE(GameWindow::WindowResizePending);
    ExpectSaved(100, 200, 1024, 768);

    Config::UseOfficialTitleOnTitleBar.Value = true;
    // The size is already 1024x768 by now, yet the title shows it again: unlike the chosen mode,
    // the title does not depend on a change of size.
    Deliver(SDL_WINDOWEVENT_RESIZED, 1024, 768);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "CORVANE(TM) - [1024x768]");
    RunMainThreadWindowStep();
    EXPECT_STREQ(SDL_GetWindowTitle(window), "CORVANE(TM)");
}

// 800x600 is what SetUp made current, so mode 3 stays; the 1024x768 resize in the test above
// resets it to -1.
TEST_F(WindowStep, AResizeToTheCurrentSizeKeepsTheChosenMode) {
    Config::WindowSize.Value = 3;
    Deliver(SDL_WINDOWEVENT_RESIZED, 800, 600);
    EXPECT_EQ(Config::WindowSize.Value, 3);
}

// No window step runs here, so these changes come from the event watch alone.
TEST_F(WindowStep, MovesAndMaximiseReachTheWindowState) {
    Deliver(SDL_WINDOWEVENT_MOVED, 37, 41);
    EXPECT_EQ(GameWindow::CurrentWindowX, 37);
    EXPECT_EQ(GameWindow::CurrentWindowY, 41);
    Deliver(SDL_WINDOWEVENT_MAXIMIZED, 0, 0);
    EXPECT_EQ(Config::WindowState.Value, EWindowState::Maximised);
    Deliver(SDL_WINDOWEVENT_RESTORED, 0, 0);
    EXPECT_EQ(Config::WindowState.Value, EWindowState::Normal);
}

// The whole loop in a probe process.
class EventLoopProcess : public testing::Test {
protected:
    // Process id and test name keep tests running side by side apart, and the removal clears what
    // an earlier process with the same id may have left. The variable sends the probe's settings
    // to where SavedConfig reads them.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tw_loop_" + std::to_string(getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string SavedConfig() const { return ReadFileText(dir / "Tarnwick" / "config.toml"); }
    // The quit line is a parameter because the two drivers end the loop differently: by a signal
    // under dummy, by a close request under X11.
    void ExpectTasksAndQuit(const ProbeResult& r, const char* quitLine) {
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // Tasks run in posting order; a task posted by a task runs in the
        // next drain, after the others; a failing task is logged and the
        // loop goes on.
        ASSERT_TRUE(LinesInOrder(r.output, {
                                               "task 1\n",
                                               "task 2\n",
                                               "[DrainMainThreadQueue] A main-thread task failed: task 2b failed\n",
                                               "task from another thread\n",
                                               "task 3 (posted by task 1)\n",
                                               "window step seen\n",
                                               quitLine,
                                           }));
        // The quit event ended the process through the orderly end, which
        // saved the size the loop had carried into the settings.
        std::string config = SavedConfig();
        // Both settings are searched as one text, so the height must directly follow the width.
        EXPECT_NE(config.find("WindowWidth = 720\nWindowHeight = 540\n"), std::string::npos) << config;
    }
    fs::path dir;
};

TEST_F(EventLoopProcess, RunsTasksAndQuitsUnderTheDummyVideoDriver) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ProbeResult r = RunOnPipe({BinPath("tw_event_loop_probe"), "loop"});
    EXPECT_NE(r.output.find("video driver dummy\n"), std::string::npos) << r.output;
    ExpectTasksAndQuit(r, "terminate signal raised\n");
}

TEST_F(EventLoopProcess, RunsTasksAndQuitsOnTheCloseRequestUnderXvfb) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run on an X server)";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ProbeResult r = RunOnPipe({BinPath("tw_event_loop_probe"), "loop"});
    EXPECT_NE(r.output.find("video driver x11\n"), std::string::npos) << r.output;
    ExpectTasksAndQuit(r, "close requested\n");
}

TEST_F(EventLoopProcess, AnotherThreadInTheLoopOnlyWaits) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ProbeResult r = RunOnPipe({BinPath("tw_event_loop_probe"), "other-thread"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Searching backwards from position 0 can match only at the very start, so this line must be
    // the first output.
    EXPECT_EQ(r.output.rfind("task ran on the main thread\n", 0), 0u) << r.output;
    EXPECT_EQ(r.output.find("the other thread ran a task"), std::string::npos) << r.output;
    // SetUp made the folder empty, so the file's presence shows that this run wrote its settings.
    EXPECT_TRUE(fs::exists(dir / "Tarnwick" / "config.toml"));
}
