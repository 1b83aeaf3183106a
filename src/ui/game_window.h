// The game window's state as start-up uses it.
#pragma once

struct SDL_Window;

struct GameWindow {
    // The window; null until the video start-up creates it. Parent of the
    // start-up error boxes. Main thread.
    static inline SDL_Window* SdlWindow = nullptr;
};
