// The window settings' change callbacks and the main-thread tasks they post,
// on fake displays: WindowSize's edit callbacks and the resize to a display
// mode, Monitor and Fullscreen.
#include <gtest/gtest.h>

#include "base/main_thread_queue.h"
#include "base/process_state.h"
#include "config/setting_callbacks.h"
#include "support/log_capture.h"
#include "window/render_size_flags.h"
#include "window/window_setting_tasks.h"
#include "window_test_fixture.h"

namespace {

// A 1920x1080 display with its modes in SDL's order (largest first). The
// window-size list keeps 640x480 up to 1600x900: the desktop size and
// 320x240 are left out.
FakeDisplay DisplayWithModes() {
    FakeDisplay display = MakeDisplay(0, 0, 1920, 1080);
    display.modes = {MakeMode(1920, 1080), MakeMode(1600, 900), MakeMode(1280, 720), MakeMode(1280, 720, 30),
                     MakeMode(1024, 768),  MakeMode(800, 600),  MakeMode(640, 480),  MakeMode(320, 240)};
    return display;
}

class WindowSettingTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Config::CreateCallbacks();
        InstallWindowSettingHooks();
        TakeMainThreadTasks(TheMainThreadQueue());
        ResolutionChangedFlag = 0;
        GameStarted = false;
    }

    void TearDown() override {
        TakeMainThreadTasks(TheMainThreadQueue());
        GameStarted = false;
        ResolutionChangedFlag = 0;
        WindowTest::TearDown();
    }

    // A windowed window of `w` x `h` on `displays`.
    void StartWindowed(std::vector<FakeDisplay> displays, int w, int h) {
        Config::Fullscreen.Value = false;
        Config::WindowWidth.Value = w;
        Config::WindowHeight.Value = h;
        Start(std::move(displays));
    }

    // What the options menu does when a window-size row confirms `index`.
    static void ConfirmWindowSize(int index) {
        Config::WindowSize.SetValue(index);
        Config::WindowSize.EditEndCallback(&Config::WindowSize);
    }

    static size_t PendingTasks() {
        std::vector<MainThreadTask> tasks = TakeMainThreadTasks(TheMainThreadQueue());
        const size_t count = tasks.size();
        for (MainThreadTask& task : tasks) PostMainThreadTask(TheMainThreadQueue(), std::move(task));
        return count;
    }

    static void RunTasks() { DrainMainThreadQueue(TheMainThreadQueue()); }
};

} // namespace

TEST(WindowSizeMaths, DisplayScaleAndTheWindowSizeOfAMode) {
    EXPECT_EQ(WindowDisplayScale(1280, 720, 2560, 1440), 2.0);
    EXPECT_EQ(WindowDisplayScale(1280, 720, 1280, 720), 1.0);
    EXPECT_EQ(WindowDisplayScale(1280, 720, 1600, 900), 1.25);
    EXPECT_EQ(WindowDisplayScale(1280, 720, 1600, 720), 1.125); // the mean of both directions
    // A size SDL could not give is a scale of 1.
    EXPECT_EQ(WindowDisplayScale(0, 720, 2560, 1440), 1.0);
    EXPECT_EQ(WindowDisplayScale(1280, -1, 2560, 1440), 1.0);

    struct Case {
        int modeWidth, modeHeight;
        double scale;
        int width, height;
    } cases[] = {
        {2560, 1440, 2.0, 1280, 720},
        {1281, 721, 2.0, 641, 361}, // halves away from zero
        {1366, 768, 1.25, 1093, 614},
        {800, 600, 1.0, 800, 600},
    };
    for (const Case& c : cases) {
        const WindowPointSize size = WindowSizeForMode(MakeMode(c.modeWidth, c.modeHeight), c.scale);
        EXPECT_EQ(size.width, c.width) << c.modeWidth;
        EXPECT_EQ(size.height, c.height) << c.modeHeight;
    }
}

TEST_F(WindowSettingTest, OpeningTheRowOfASizeNeverChosenShowsTheNearestMode) {
    StartWindowed({DisplayWithModes()}, 1270, 730);
    Config::WindowSize.Value = -1;
    Config::WindowSize.EditBeginCallback(&Config::WindowSize);
    EXPECT_EQ(Config::WindowSize.Value, 3); // 1280x720 in 640x480, 800x600, 1024x768, 1280x720, 1600x900
    // A chosen size stays.
    Config::WindowSize.Value = 1;
    Config::WindowSize.EditBeginCallback(&Config::WindowSize);
    EXPECT_EQ(Config::WindowSize.Value, 1);
    EXPECT_EQ(PendingTasks(), 0u);
}

TEST_F(WindowSettingTest, ConfirmingASizeResizesAndCentresTheWindowOnTheMainThread) {
    StartWindowed({DisplayWithModes()}, 1280, 720);
    ConfirmWindowSize(2);
    EXPECT_EQ(Config::WindowSize.Value, 2);
    // Nothing changes until the main thread runs the task.
    EXPECT_TRUE(fake.TakeCalls().empty());
    RunTasks();
    EXPECT_EQ(fake.TakeCalls(), PlacedAt(C, C, 1024, 768));
    ExpectCurrentRect(C, C, 1024, 768);
    EXPECT_EQ(fake.rect.x, (1920 - 1024) / 2);
    EXPECT_EQ(fake.rect.y, (1080 - 768) / 2);
    // The pushed resize reached the window's watch: its title, and the
    // chosen mode still counts as chosen.
    EXPECT_TRUE(GameWindow::WindowResizePending);
    EXPECT_EQ(Config::WindowSize.Value, 2);
    // Before the game runs the render targets are left alone.
    EXPECT_EQ(ResolutionChangedFlag, 0);
}

TEST_F(WindowSettingTest, AnIndexPastTheListTakesTheLastMode) {
    for (int index : {5, 99, -1, -7}) {
        SCOPED_TRACE(index);
        StartWindowed({DisplayWithModes()}, 800, 600);
        ConfirmWindowSize(index);
        EXPECT_EQ(Config::WindowSize.Value, 4);
        RunTasks();
        EXPECT_EQ(fake.TakeCalls(), PlacedAt(C, C, 1600, 900));
    }
}

TEST_F(WindowSettingTest, OnceTheGameRunsAResizeRebuildsTheRenderTargets) {
    StartWindowed({DisplayWithModes()}, 800, 600);
    GameStarted = true;
    ConfirmWindowSize(0);
    RunTasks();
    EXPECT_EQ(ResolutionChangedFlag, 1);
}

TEST_F(WindowSettingTest, AtPixelDensityTwoA2560x1440ModeGivesA1280x720Window) {
    FakeDisplay display = MakeDisplay(0, 0, 1920, 1080);
    display.desktop = MakeMode(3840, 2160);
    display.modes = {MakeMode(3840, 2160), MakeMode(2560, 1440), MakeMode(1920, 1080)};
    fake.pixelsPerPoint = 2.0;
    StartWindowed({display}, 1000, 600);
    ConfirmWindowSize(1); // 1920x1080, 2560x1440
    RunTasks();
    EXPECT_EQ(fake.TakeCalls(), PlacedAt(C, C, 1280, 720));
    EXPECT_EQ(fake.rect.x, (1920 - 1280) / 2);
    EXPECT_EQ(fake.rect.y, (1080 - 720) / 2);
}

TEST_F(WindowSettingTest, TheWindowIsCentredOnTheDisplayItIsOn) {
    std::vector<FakeDisplay> displays = TwoDisplays();
    displays[1].modes = {MakeMode(1280, 1024), MakeMode(800, 600)};
    StartWindowed(displays, 640, 480);
    fake.PutWindowOn(1);
    GameWindow::RefreshDisplaySnapshot();
    ConfirmWindowSize(0);
    RunTasks();
    const int centred = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(1));
    EXPECT_EQ(fake.TakeCalls(), PlacedAt(centred, centred, 800, 600));
    ExpectCurrentRect(centred, centred, 800, 600);
    EXPECT_EQ(fake.rect.x, 1920 + (1280 - 800) / 2);
}

// The task asks for the list again: a display that offers no smaller mode (as
// Xvfb's only mode) or one whose list changed since the index was clamped
// leaves the window as it is.
TEST_F(WindowSettingTest, AnIndexOutsideTheTasksOwnListChangesNothing) {
    StartWindowed({MakeDisplay(0, 0, 1280, 720)}, 640, 480);
    ConfirmWindowSize(0);
    EXPECT_EQ(Config::WindowSize.Value, -1);
    std::string log = CaptureLog(RunTasks);
    EXPECT_EQ(log, "[WindowSize] Display mode -1 is not in the list of 0 modes; the window keeps its size.\n");
    EXPECT_TRUE(fake.TakeCalls().empty());

    StartWindowed({DisplayWithModes()}, 640, 480);
    ConfirmWindowSize(4);
    fake.displays[0].modes.resize(3); // 1920x1080, 1600x900, 1280x720 left
    GameWindow::RefreshDisplaySnapshot();
    log = CaptureLog(RunTasks);
    EXPECT_EQ(log, "[WindowSize] Display mode 4 is not in the list of 2 modes; the window keeps its size.\n");
    EXPECT_TRUE(fake.TakeCalls().empty());
    ExpectCurrentRect(C, C, 640, 480);
}

TEST_F(WindowSettingTest, FullscreenChangesOnlyWhatDiffers) {
    struct Case {
        const char* name;
        bool windowFullscreen;
        bool spanning;
        bool setting;
        bool changes;
    } cases[] = {
        {"fullscreen and fullscreen", true, false, true, false},
        {"spanning counts as fullscreen", false, true, true, false},
        {"windowed and windowed", false, false, false, false},
        {"windowed to fullscreen", false, false, true, true},
        {"fullscreen to windowed", true, false, false, true},
        {"spanning to windowed", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartWindowed({MakeDisplay(0, 0, 1920, 1080)}, 800, 600);
        fake.flags = c.windowFullscreen ? fake.flags | SDL_WINDOW_FULLSCREEN_DESKTOP
                                        : fake.flags & ~SDL_WINDOW_FULLSCREEN_DESKTOP;
        GameWindow::SpanningAllDisplays = c.spanning;
        Config::Fullscreen.Value = c.setting;
        Config::Fullscreen.ChangedCallback(&Config::Fullscreen);
        GameStarted = true;
        ResolutionChangedFlag = 0;
        RunTasks();
        const std::vector<std::string> calls = fake.TakeCalls();
        EXPECT_EQ(!calls.empty(), c.changes) << testing::PrintToString(calls);
        EXPECT_EQ(ResolutionChangedFlag, c.changes ? 1 : 0);
        if (c.changes) {
            EXPECT_EQ((fake.flags & SDL_WINDOW_FULLSCREEN) != 0, c.setting);
            EXPECT_FALSE(GameWindow::SpanningAllDisplays);
        }
        GameStarted = false;
    }
}

TEST_F(WindowSettingTest, EnteringFullscreenGoesToTheMonitorSetting) {
    StartWindowed(TwoDisplays(), 800, 600);
    Config::Monitor.Value = 1;
    Config::Fullscreen.Value = true;
    Config::Fullscreen.ChangedCallback(&Config::Fullscreen);
    RunTasks();
    EXPECT_NE(fake.flags & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_EQ(fake.WindowDisplayIndex(nullptr), 1);
    // Not started: the render size follows the window's own resize events.
    EXPECT_EQ(ResolutionChangedFlag, 0);
}

TEST_F(WindowSettingTest, MonitorMovesAFullscreenWindowWithTheValueItWasPostedWith) {
    Start(TwoDisplays());
    Config::Monitor.Value = 1;
    Config::Monitor.ChangedCallback(&Config::Monitor);
    Config::Monitor.Value = 0; // changed again before the task runs; this change posts nothing
    RunTasks();
    EXPECT_EQ(fake.WindowDisplayIndex(nullptr), 1);
    EXPECT_NE(fake.flags & SDL_WINDOW_FULLSCREEN, 0u);
}

TEST_F(WindowSettingTest, WithoutTheWindowsHooksTheCallbacksFindNoWindow) {
    StartWindowed({DisplayWithModes()}, 800, 600);
    Config::SetWindowSettingHooks({});
    Config::WindowSize.Value = -1;
    Config::WindowSize.EditBeginCallback(&Config::WindowSize);
    EXPECT_EQ(Config::WindowSize.Value, -1);
    ConfirmWindowSize(2);
    EXPECT_EQ(Config::WindowSize.Value, -1);
    Config::Fullscreen.Value = true;
    Config::Fullscreen.ChangedCallback(&Config::Fullscreen);
    Config::Monitor.ChangedCallback(&Config::Monitor);
    EXPECT_EQ(PendingTasks(), 3u);
    // Hooks installed after posting are found when the tasks run: the size
    // (-1, clamped against no list) is skipped, fullscreen applied.
    InstallWindowSettingHooks();
    const std::string log = CaptureLog(RunTasks);
    EXPECT_EQ(log, "[WindowSize] Display mode -1 is not in the list of 5 modes; the window keeps its size.\n");
    EXPECT_NE(fake.flags & SDL_WINDOW_FULLSCREEN, 0u);
}
