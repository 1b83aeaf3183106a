// The window settings' tasks on a real SDL window under Xvfb, with a small
// window manager as a desktop has one. Xvfb offers one display mode, the
// screen's own, which the window-size list leaves out; the test supplies
// smaller ones through the window-system seam, and SDL does the rest.
// Every test process runs on an X server of its own (CTest starts it under
// Xvfb, 1280x720).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "base/main_thread_queue.h"
#include "config/config.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "window/game_window.h"
#include "window/sdl_window_system.h"
#include "window/window_setting_tasks.h"

using namespace std::chrono_literals;

namespace {

constexpr int kScreenWidth = 1280, kScreenHeight = 720;

// SDL's window system with the modes of display 0 given by the test (SDL's
// own when the list is empty).
class ScriptedModes final : public SdlWindowSystem {
public:
    std::vector<SDL_DisplayMode> modes; // largest first, as SDL lists them

    int NumDisplayModes(int display) override {
        if (display != 0 || modes.empty()) return SdlWindowSystem::NumDisplayModes(display);
        return static_cast<int>(modes.size());
    }
    int DisplayMode(int display, int mode, SDL_DisplayMode* out) override {
        if (display != 0 || modes.empty()) return SdlWindowSystem::DisplayMode(display, mode, out);
        if (mode < 0 || mode >= static_cast<int>(modes.size())) return -1;
        *out = modes[mode];
        return 0;
    }
};

SDL_DisplayMode Mode(int w, int h) {
    SDL_DisplayMode mode {};
    mode.format = SDL_PIXELFORMAT_RGB888;
    mode.w = w;
    mode.h = h;
    mode.refresh_rate = 60;
    return mode;
}

class RealWindowSettings : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
        // The server may refuse its very first connections while it comes up.
        for (int attempt = 0; attempt < 5 && !x11::WindowManagerRunning(); ++attempt) {
            wm = std::make_unique<ChildProcess>(
                std::vector<std::string> {"/usr/bin/evilwm", "--bw", "0", "--fn", "fixed"},
                ChildOptions {dir.path(), {}, {}, 0});
            WaitFor(x11::WindowManagerRunning, 5s);
        }
        ASSERT_TRUE(x11::WindowManagerRunning());

        system.modes = {Mode(1280, 720), Mode(1024, 600), Mode(800, 600), Mode(640, 480)};
        UseWindowSystem(&system);
        Config::Fullscreen.Value = false;
        Config::Monitor.Value = 0;
        Config::WindowX.Value = Config::WindowY.Value = kWindowPositionCentred;
        Config::WindowWidth.Value = 640;
        Config::WindowHeight.Value = 480;
        Config::WindowSize.Value = -1;
        Config::CreateCallbacks();
        InstallWindowSettingHooks();
        GameWindow::Init(nullptr);
        ASSERT_NE(GameWindow::SdlWindow, nullptr) << SDL_GetError();
        WaitFor([&] { return (window = x11::FindWindowOfProcess(getpid())) != 0; });
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(GeometryBecomes({320, 120, 640, 480}));
    }

    void TearDown() override {
        TakeMainThreadTasks(TheMainThreadQueue());
        if (GameWindow::SdlWindow) SDL_DestroyWindow(GameWindow::SdlWindow);
        GameWindow::SdlWindow = nullptr;
        UseWindowSystem(nullptr);
        SDL_Quit();
    }

    // Pumps SDL's events (the window's watch runs in the pump) until `done`
    // holds or `limit` passes.
    static bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            SDL_PumpEvents();
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    bool GeometryBecomes(x11::WindowGeometry wanted) {
        return WaitFor([&] { return x11::GetGeometry(window) == wanted; });
    }

    static void RunTasks() { DrainMainThreadQueue(TheMainThreadQueue()); }

    TempDir dir {"tw-window-settings"};
    std::unique_ptr<ChildProcess> wm;
    ScriptedModes system;
    x11::WindowId window = 0;
};

} // namespace

TEST_F(RealWindowSettings, AWindowSizeResizesAndCentresTheWindow) {
    Config::WindowSize.Value = 1; // 640x480, 800x600, 1024x600
    Config::WindowSize.EditEndCallback(&Config::WindowSize);
    RunTasks();
    // The pushed events reached the stored geometry at once: the size, and
    // the position centred on the window's display.
    EXPECT_EQ(GameWindow::CurrentWindowWidth, 800);
    EXPECT_EQ(GameWindow::CurrentWindowHeight, 600);
    EXPECT_EQ(GameWindow::CurrentWindowX, kWindowPositionCentred);
    EXPECT_EQ(GameWindow::CurrentWindowY, kWindowPositionCentred);
    EXPECT_TRUE(GameWindow::WindowResizePending);
    // The window system follows: 800x600 in the middle of the screen. SDL
    // knew that place already, so the stored position stays the centred one
    // (what the next start reads back as centred).
    EXPECT_TRUE(GeometryBecomes({240, 60, 800, 600})) << x11::GetGeometry(window)->width;
    EXPECT_EQ(GameWindow::CurrentWindowX, kWindowPositionCentred);
    EXPECT_EQ(GameWindow::CurrentWindowWidth, 800);
    EXPECT_EQ(x11::GetTitle(window), "Tarnwick - [800x600]");
    EXPECT_EQ(Config::WindowSize.Value, 1);
}

TEST_F(RealWindowSettings, XvfbsOwnModeLeavesNoWindowSizeToChoose) {
    system.modes.clear(); // SDL's own list: only the screen's size
    GameWindow::RefreshDisplaySnapshot();
    EXPECT_TRUE(GameWindow::GetDisplayModes(true, true).empty());
    Config::WindowSize.Value = 0;
    Config::WindowSize.EditEndCallback(&Config::WindowSize);
    EXPECT_EQ(Config::WindowSize.Value, -1);
    const std::string log = CaptureLog(RunTasks);
    EXPECT_EQ(log, "[WindowSize] Display mode -1 is not in the list of 0 modes; the window keeps its size.\n");
    EXPECT_TRUE(GeometryBecomes({320, 120, 640, 480}));
}

TEST_F(RealWindowSettings, FullscreenAndBackToTheSavedRectangle) {
    Config::Fullscreen.Value = true;
    Config::Fullscreen.ChangedCallback(&Config::Fullscreen);
    RunTasks();
    EXPECT_NE(SDL_GetWindowFlags(GameWindow::SdlWindow) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_TRUE(GeometryBecomes({0, 0, kScreenWidth, kScreenHeight})) << x11::GetGeometry(window)->width;

    // Asked again for the state it has: nothing happens.
    Config::Fullscreen.ChangedCallback(&Config::Fullscreen);
    RunTasks();
    EXPECT_NE(SDL_GetWindowFlags(GameWindow::SdlWindow) & SDL_WINDOW_FULLSCREEN, 0u);

    // The single display of Xvfb: a monitor past it counts as the first, which
    // the window is on already.
    Config::Monitor.Value = 3;
    Config::Monitor.ChangedCallback(&Config::Monitor);
    RunTasks();
    EXPECT_FALSE(GameWindow::SpanningAllDisplays);
    EXPECT_TRUE(GeometryBecomes({0, 0, kScreenWidth, kScreenHeight}));

    Config::Fullscreen.Value = false;
    Config::Fullscreen.ChangedCallback(&Config::Fullscreen);
    RunTasks();
    EXPECT_EQ(SDL_GetWindowFlags(GameWindow::SdlWindow) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_TRUE(GeometryBecomes({320, 120, 640, 480})) << x11::GetGeometry(window)->width;
}
