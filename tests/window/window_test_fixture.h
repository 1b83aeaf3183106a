// A game window on fake displays: the window code runs for real against
// FakeWindowSystem, with SDL's real event watches (SDL's events only, no
// video), on the test's thread as its main thread.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "fake_window_system.h"
#include "window/game_window.h"
#include "window/ui_event_queue.h"
#include "window/window_system.h"

// SDL's centred position, short for the tables.
constexpr int C = kWindowPositionCentred;

class WindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError(); }

    void SetUp() override {
        UseWindowSystem(&fake);
        GameWindow::InstallEventWatch(); // what the start-up registers first
        fake.TakeCalls();
        GameWindow::SdlWindow = nullptr;
        GameWindow::CurrentWindowX = GameWindow::CurrentWindowY = kWindowPositionCentred;
        GameWindow::CurrentWindowWidth = 640;
        GameWindow::CurrentWindowHeight = 480;
        GameWindow::SpanningAllDisplays = false;
        GameWindow::WindowGeometryLocked = false;
        GameWindow::WindowResizePending = false;
        GameWindow::AltEnterLatch = false;
        GameWindow::WindowFocused = false;
        GameWindow::UiWantsCursor = false;
        Config::WindowX.Value = Config::WindowY.Value = kWindowPositionCentred;
        Config::WindowWidth.Value = 640;
        Config::WindowHeight.Value = 480;
        Config::Fullscreen.Value = true;
        Config::Monitor.Value = 0;
        Config::WindowState.Value = EWindowState::Normal;
        Config::WindowSize.Value = -1;
        Config::UseOfficialTitleOnTitleBar.Value = false;
        SetUiPlatformEventHandler(nullptr);
        ProcessQueuedUIEvents();
    }

    void TearDown() override {
        GameWindow::SdlWindow = nullptr;
        GameWindow::RefreshDisplaySnapshot(); // no window: nothing of this test stays published
        UseWindowSystem(nullptr);
        SetUiPlatformEventHandler(nullptr);
        ProcessQueuedUIEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // Starts the window on `displays` and forgets the start-up's calls.
    void Start(std::vector<FakeDisplay> displays) {
        fake.displays = std::move(displays);
        GameWindow::Init(nullptr);
        ASSERT_NE(GameWindow::SdlWindow, nullptr);
        fake.TakeCalls();
    }

    // Two displays side by side: 1920x1080 at 0,0 and 1280x1024 at 1920,-200.
    static std::vector<FakeDisplay> TwoDisplays() {
        return {MakeDisplay(0, 0, 1920, 1080), MakeDisplay(1920, -200, 1280, 1024)};
    }

    static void ExpectSavedRect(int x, int y, int w, int h) {
        EXPECT_EQ(Config::WindowX.Value, x);
        EXPECT_EQ(Config::WindowY.Value, y);
        EXPECT_EQ(Config::WindowWidth.Value, w);
        EXPECT_EQ(Config::WindowHeight.Value, h);
    }
    static void ExpectCurrentRect(int x, int y, int w, int h) {
        EXPECT_EQ(GameWindow::CurrentWindowX, x);
        EXPECT_EQ(GameWindow::CurrentWindowY, y);
        EXPECT_EQ(GameWindow::CurrentWindowWidth, w);
        EXPECT_EQ(GameWindow::CurrentWindowHeight, h);
    }

    FakeWindowSystem fake;
};

using Calls = std::vector<std::string>;

inline Calls operator+(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The calls that place the window at a rectangle: the size with its pushed
// event (whose handling titles the size), then the position with its event.
inline Calls PlacedAt(int x, int y, int w, int h) {
    return {fmt::format("SetWindowSize({}x{})", w, h), fmt::format("Push(resized {}x{})", w, h),
            fmt::format("SetWindowTitle(Tarnwick - [{}x{}])", w, h), fmt::format("SetWindowPosition({},{})", x, y),
            fmt::format("Push(moved {},{})", x, y)};
}

// The calls that leave fullscreen for the saved windowed rectangle.
inline Calls WindowedAt(int x, int y, int w, int h) {
    return Calls {"SetWindowFullscreen(0x0)", "ShowCursor(1)"} + PlacedAt(x, y, w, h);
}

// A key event as the window system delivers it, through SDL's watches.
inline void PushKey(bool down, SDL_Keycode key, uint16_t mod, bool repeat = false) {
    SDL_Event event {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
}

inline void PushWindow(uint8_t kind, int data1 = 0, int data2 = 0) {
    SDL_Event event {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = kind;
    event.window.windowID = FakeWindowSystem::kWindowId;
    event.window.data1 = data1;
    event.window.data2 = data2;
    SDL_PushEvent(&event);
}
