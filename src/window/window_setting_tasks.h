// The window's side of the window settings: the main-thread tasks that the
// change callbacks of WindowSize, Monitor and Fullscreen post
// (config/setting_callbacks.h), and the display questions their edit
// callbacks ask.
#pragma once

#include <SDL.h>

// The window's display scale: the mean of its pixel-to-point ratios across and
// down, (pixelWidth / width + pixelHeight / height) x 0.5, or 1 when the
// window's size in points is not known (either side 0 or less).
double WindowDisplayScale(int width, int height, int pixelWidth, int pixelHeight);

struct WindowPointSize {
    int width = 0;
    int height = 0;
};

// The window size in points that shows `mode` (in pixels) at `scale`: each
// side divided by the scale, rounded to the nearest integer with halves away
// from zero.
WindowPointSize WindowSizeForMode(const SDL_DisplayMode& mode, double scale);

// Resizes the window to mode `index` of its filtered, unique display-mode list
// at its display scale and centres it on its display, pushing the resized and
// moved events; once the game has started, the render targets follow
// (ResolutionChangedFlag). An index outside the list, which may have changed
// since the index was clamped and is empty where the display offers no
// smaller mode, changes nothing and is logged ("[WindowSize] ..."). Main
// thread.
void RunWindowSizeTask(int index);

// Puts a fullscreen or spanning window on display `display`
// (GameWindow::SetDisplay). Main thread.
void RunMonitorTask(int display);

// Brings the window to the Fullscreen setting when it differs (a window over
// all displays counts as fullscreen): GameWindow::SetFullscreen, then
// GameWindow::SetDisplay with Monitor; once the game has started the render
// targets follow. Nothing without a window. Main thread.
void RunFullscreenTask();

// Installs the tasks and questions above for the settings' callbacks
// (Config::SetWindowSettingHooks). Start-up, before Config::Load.
void InstallWindowSettingHooks();
