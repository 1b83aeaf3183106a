// Helpers the window's start-up and operations share with its event watch.
// Private to src/ui.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "window/window_geometry.h"

class WindowSystem;

// Stores `rect` as the window's current position and size.
void SetCurrentWindowRect(const WindowRect& rect);

// Pushes a window event of `kind` for `window` through SDL, so every event
// watch sees it before PushEvent returns.
void PushWindowEvent(WindowSystem& system, SDL_Window* window, uint8_t kind, int data1, int data2);

// Sizes and moves the window to `rect` (stored as the current rectangle
// first), pushing the resized and moved events the window system would send,
// so every watch sees the new geometry at once. Main thread.
void PlaceWindow(WindowSystem& system, SDL_Window* window, const WindowRect& rect);

// Takes and publishes a new display snapshot when called on the window's
// thread; elsewhere does nothing (SDL's video belongs to that thread).
void RefreshDisplaysOnWindowThread();
