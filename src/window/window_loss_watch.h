// Another program may destroy the game window (an X client can destroy any
// window). Xlib's default answer to the errors that follow ends the process
// on the spot, without the exit saves; this watch turns the loss into a
// request to end that the main thread's loop answers orderly.
#pragma once

#include <SDL2/SDL.h>

// Starts watching `window` when it is an X11 window (nothing otherwise):
// errors about windows and drawables that no longer exist no longer end the
// process, and the window's destruction is noted (WindowLost). Other X
// errors go to the handler that was there before. Main thread, once the
// window exists; the handler stays for the rest of the run.
void WatchForWindowLoss(SDL_Window* window);

// Whether the watched window was destroyed by someone other than us. Any
// thread.
bool WindowLost();
