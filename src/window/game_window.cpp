// The game window: start-up, the display-mode operations and the display
// questions. The event watch is in game_window_events.cpp.
#include "window/game_window.h"

#include <optional>
#include <thread>

#include "base/error.h"
#include "base/log.h"
#include "base/program_title.h"
#include "config/config.h"
#include "res/embedded_image.h"
#include "res/ui_images.h"
#include "window/display_snapshot.h"
#include "window/game_window_internal.h"
#include "window/window_geometry.h"
#include "window/window_loss_watch.h"
#include "window/window_system.h"

namespace {

// The title the window is created with, whatever the title setting says;
// the plain title follows right after.
constexpr const char* kCreationTitle = "Tarnwick";

// Hidden until placed, resizable, drawn at the display's full pixel density
// (SDL2's way of being DPI aware: no separate process-wide call), and able
// to carry the graphics device's Vulkan surface.
constexpr uint32_t kCreationFlags =
    SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_VULKAN;

// Fullscreen is always the borderless desktop kind: the display's mode never
// changes.
constexpr uint32_t kFullscreenFlags = SDL_WINDOW_FULLSCREEN_DESKTOP;

constexpr int kMinWindowWidth = 640;
constexpr int kMinWindowHeight = 480;

// The thread that ran Init: the only one that may call SDL's video functions.
std::atomic<std::thread::id> gWindowThread {};

bool OnWindowThread() {
    return gWindowThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

// A fresh snapshot on the window's thread (published for the others), the
// published one elsewhere.
DisplaySnapshot CurrentDisplays() {
    if (!OnWindowThread()) return PublishedDisplaySnapshot();
    DisplaySnapshot snapshot = TakeDisplaySnapshot(ActiveWindowSystem(), GameWindow::SdlWindow);
    PublishDisplaySnapshot(snapshot);
    return snapshot;
}

bool IsFullscreen(WindowSystem& system, SDL_Window* window) {
    return (system.WindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

// The first thing the video start-up does: the driver from the command line first,
// SDL's own choice when that driver cannot start.
void StartVideo(WindowSystem& system, const char* videoDriver) {
    if (!videoDriver) {
        system.InitVideo();
        return;
    }
    system.SetVideoDriverHint(videoDriver);
    if (system.InitVideo() == 0) return;
    system.ResetVideoDriverHint();
    system.InitVideo();
}

// The embedded emblem as the window's icon (a Windows program takes it from
// its executable).
void SetGameIcon(WindowSystem& system, SDL_Window* window) {
    Error error;
    std::optional<RgbaImage> icon = DecodeEmbeddedImage(GameIconImage, &error);
    if (!icon) {
        LogError("GameWindow::Init", "The window icon could not be unpacked: {}", error.Message());
        return;
    }
    if (system.SetWindowIcon(window, icon->pixels.data(), icon->width, icon->height) != 0)
        LogError("GameWindow::Init", "The window icon could not be set: {}", system.GetError());
}

} // namespace

void SetCurrentWindowRect(const WindowRect& rect) {
    GameWindow::CurrentWindowX.store(rect.x, std::memory_order_relaxed);
    GameWindow::CurrentWindowY.store(rect.y, std::memory_order_relaxed);
    GameWindow::CurrentWindowWidth.store(rect.width, std::memory_order_relaxed);
    GameWindow::CurrentWindowHeight.store(rect.height, std::memory_order_relaxed);
}

void PushWindowEvent(WindowSystem& system, SDL_Window* window, uint8_t kind, int data1, int data2) {
    SDL_Event event {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = kind;
    event.window.windowID = system.WindowId(window);
    event.window.data1 = data1;
    event.window.data2 = data2;
    system.PushEvent(&event);
}

void RefreshDisplaysOnWindowThread() {
    if (OnWindowThread()) GameWindow::RefreshDisplaySnapshot();
}

// SDL2 has no call that waits for the window system; the design's waits are
// left out, and nothing here pumps, since this may run inside the event watch.
void PlaceWindow(WindowSystem& system, SDL_Window* window, const WindowRect& rect) {
    SetCurrentWindowRect(rect);
    system.SetWindowSize(window, rect.width, rect.height);
    PushWindowEvent(system, window, SDL_WINDOWEVENT_RESIZED, rect.width, rect.height);
    system.SetWindowPosition(window, rect.x, rect.y);
    PushWindowEvent(system, window, SDL_WINDOWEVENT_MOVED, rect.x, rect.y);
}

namespace {

// Gives a spanning window its border and resizability back.
void LeaveSpan(WindowSystem& system, SDL_Window* window) {
    if (!GameWindow::SpanningAllDisplays.exchange(false, std::memory_order_relaxed)) return;
    system.SetWindowBordered(window, true);
    system.SetWindowResizable(window, true);
}

// In fullscreen (or spanning) the cursor shows only when a host interface
// wants it.
void ApplyFullscreenCursor(WindowSystem& system) {
    system.ShowCursor(GameWindow::UiWantsCursor.load(std::memory_order_relaxed));
}

WindowRect RectOf(const SDL_Rect& r) {
    return {r.x, r.y, r.w, r.h};
}

} // namespace

const char* GameWindow::PlainTitle() {
    return ProgramTitle(Config::UseOfficialTitleOnTitleBar.ReadValue());
}

void GameWindow::Init(const char* videoDriver) {
    WindowSystem& system = ActiveWindowSystem();
    gWindowThread.store(std::this_thread::get_id(), std::memory_order_relaxed);

    StartVideo(system, videoDriver);
    if (const char* driver = system.CurrentVideoDriver()) LogInfo("*", "SDL video driver: \"{}\"", driver);
    // Before the window exists, so the events of its creation pass the watch.
    InstallEventWatch();

    WindowRect rect = SavedWindowRect();
    if (!SavedGeometryFits(TakeDisplaySnapshot(system, nullptr), rect, Config::Fullscreen.ReadValue())) {
        if (!WindowSizePossible(rect))
            LogWarning("GameWindow::Init", "The saved window size {}x{} is impossible; the window is {}x{} instead",
                       rect.width, rect.height, kDefaultWindowRect.width, kDefaultWindowRect.height);
        rect = kDefaultWindowRect;
        StoreSavedWindowRect(rect);
    }
    SetCurrentWindowRect(rect);

    const uint32_t flags = kCreationFlags | (Config::Fullscreen.ReadValue() ? kFullscreenFlags : 0);
    SDL_Window* window = system.CreateWindow(kCreationTitle, rect.x, rect.y, rect.width, rect.height, flags);
    if (!window) {
        LogError("GameWindow::Init", "Failed to create the game window: {}", system.GetError());
        RefreshDisplaySnapshot();
        return;
    }
    SdlWindow = window;
    WatchForWindowLoss(window);
    SetGameIcon(system, window);
    if (SpanningAllDisplays.load(std::memory_order_relaxed) || IsFullscreen(system, window)) system.ShowCursor(false);
    SetDisplay(Config::Monitor.ReadValue());
    system.SetWindowTitle(window, PlainTitle());
    system.SetWindowMinimumSize(window, kMinWindowWidth, kMinWindowHeight);
    system.ShowWindow(window);
    RefreshDisplaySnapshot();
}

bool GameWindow::SetFullscreen(bool fullscreen) {
    SDL_Window* window = SdlWindow;
    if (!window) return fullscreen;
    WindowSystem& system = ActiveWindowSystem();
    LeaveSpan(system, window);
    if (fullscreen) {
        system.SetWindowFullscreen(window, kFullscreenFlags);
        ApplyFullscreenCursor(system);
    } else {
        system.SetWindowFullscreen(window, 0);
        system.ShowCursor(true);
        PlaceWindow(system, window, SavedWindowRect());
    }
    RefreshDisplaySnapshot();
    return fullscreen;
}

void GameWindow::SetDisplay(int display) {
    SDL_Window* window = SdlWindow;
    if (!window) return;
    WindowSystem& system = ActiveWindowSystem();
    const bool spanning = SpanningAllDisplays.load(std::memory_order_relaxed);
    // The display choice applies to fullscreen only.
    if (!spanning && !IsFullscreen(system, window)) return;
    DisplaySnapshot displays = CurrentDisplays();

    if (SpansAllDisplaysIn(displays, display)) {
        if (spanning) return;
        WindowGeometryLocked.store(true, std::memory_order_relaxed);
        const SDL_Rect all = DisplayUnionIn(displays);
        system.SetWindowFullscreen(window, 0);
        system.SetWindowResizable(window, false);
        system.SetWindowBordered(window, false);
        PlaceWindow(system, window, RectOf(all));
        ApplyFullscreenCursor(system);
        SpanningAllDisplays.store(true, std::memory_order_relaxed);
        RefreshDisplaySnapshot();
        return;
    }

    if (display >= CountDisplays(displays)) display = 0;
    if (!spanning && WindowDisplayIn(displays) == display) return;
    WindowGeometryLocked.store(true, std::memory_order_relaxed);
    // SDL2 numbers displays from 0, so an index outside the list (negative,
    // or a display that has gone) names no display at all, never display 0.
    std::optional<SDL_Rect> bounds = DisplayBoundsIn(displays, display);
    if (!bounds) {
        SetCurrentWindowRect(kDefaultWindowRect);
        StoreSavedWindowRect(kDefaultWindowRect);
        return;
    }
    SetFullscreen(false);
    PlaceWindow(system, window, RectOf(*bounds));
    LeaveSpan(system, window);
    system.SetWindowFullscreen(window, kFullscreenFlags);
    ApplyFullscreenCursor(system);
    RefreshDisplaySnapshot();
}

bool GameWindow::SpansAllDisplays(int display) {
    return SpansAllDisplaysIn(CurrentDisplays(), display);
}

int GameWindow::GetDisplay() {
    return WindowDisplayIn(CurrentDisplays());
}

std::vector<SDL_DisplayMode> GameWindow::GetDisplayModes(bool filtered, bool unique) {
    return DisplayModesIn(CurrentDisplays(), filtered, unique);
}

int GameWindow::FindNearestDisplayMode() {
    return NearestDisplayModeIn(CurrentDisplays(), CurrentWindowWidth.load(std::memory_order_relaxed),
                                CurrentWindowHeight.load(std::memory_order_relaxed));
}

int GameWindow::GetRefreshRate() {
    return PublishedRefreshRate();
}

void GameWindow::ApplyProfilerCursor(bool closing) {
    WindowSystem& system = ActiveWindowSystem();
    SDL_Window* window = SdlWindow;
    const bool fullscreen =
        window && (SpanningAllDisplays.load(std::memory_order_relaxed) || IsFullscreen(system, window));
    system.ShowCursor(!(closing && fullscreen));
}

void GameWindow::RefreshDisplaySnapshot() {
    PublishDisplaySnapshot(TakeDisplaySnapshot(ActiveWindowSystem(), SdlWindow));
}

void GameWindow::InstallEventWatch() {
    ActiveWindowSystem().AddEventWatch(&GameWindow::OnEvent);
}

int GetDisplayCount() {
    return CountDisplays(CurrentDisplays());
}
