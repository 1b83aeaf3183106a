// What the change callbacks of Config::CreateCallbacks need beyond the
// settings: the game window, which lives in a layer above them, and the
// game's language words.
//
// The window settings (WindowSize, Monitor, Fullscreen) change the window on
// the main thread through tasks their callbacks post. The window's side of
// those tasks is installed here by start-up (window/window_setting_tasks.h)
// before the first Config::Load; the posted tasks look it up when they run.
// Without it the edit callbacks see an empty mode list and the tasks do
// nothing.
#pragma once

#include <cstdint>

namespace Config {

// The game's two 32-bit language words, written with the Language setting
// before the game's code runs.
constexpr uint32_t kGuestLanguageWord = 0x54DD88;
constexpr uint32_t kGuestLanguageWordCopy = 0x541504;

// Languages are numbered 1 to 6; the game takes any number from 7 up (an
// undefined language) as English.
constexpr uint32_t kFirstUndefinedLanguage = 7;
constexpr uint32_t kFallbackLanguage = 1; // English

struct WindowSettingHooks {
    // The index of the display mode nearest the window's size (-1 without
    // modes): GameWindow::FindNearestDisplayMode. Any thread.
    int (*nearestDisplayMode)() = nullptr;
    // The length of the window's filtered, unique display-mode list. Any
    // thread.
    int (*displayModeCount)() = nullptr;
    // The tasks, run on the main thread: resize to mode `index`, move to
    // display `display`, apply Fullscreen.
    void (*windowSizeTask)(int index) = nullptr;
    void (*monitorTask)(int display) = nullptr;
    void (*fullscreenTask)() = nullptr;
};

// Installs the window's side of the window settings (replacing what was
// there; an empty record removes it). Main thread, before Config::Load.
void SetWindowSettingHooks(const WindowSettingHooks& hooks);

// The installed hooks (empty ones before SetWindowSettingHooks). Any thread.
const WindowSettingHooks& GetWindowSettingHooks();

// The language number written to the game's words for a Language value:
// values from kFirstUndefinedLanguage up become English.
uint32_t GameLanguageWord(uint32_t language);

} // namespace Config
