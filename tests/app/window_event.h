// A window event as the window system (or the window code) delivers it,
// pushed through SDL so every event watch sees it at once.
#pragma once

#include <SDL.h>

inline void PushWindowEvent(SDL_Window* window, uint8_t kind, int data1, int data2) {
    SDL_Event event {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = kind;
    event.window.windowID = SDL_GetWindowID(window);
    event.window.data1 = data1;
    event.window.data2 = data2;
    SDL_PushEvent(&event);
}
