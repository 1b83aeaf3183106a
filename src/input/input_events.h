// The input subsystem's SDL event watch: keyboard shortcuts, the last device
// used, the cursor, focus loss, gamepad activation and hot-plugging.
#pragma once

#include <SDL.h>

// Registered with SDL_AddEventWatch by input::Init (null user data); runs
// where SDL adds an event, the main thread's pump. Works on the main
// thread's records only through posted tasks (rumble stop, activation,
// rescan). Always returns 0, as SDL ignores what a watch returns.
//   key down: Ctrl+1..4 (not a repeat) moves KeyboardPort and logs
//     "Keyboard now controlling PORT <n>"; F7 and F6 (not a repeat, their
//     code on) flip ControlGaugeAutoFill and BlastGaugeAutoFill; every key
//     down and up makes the keyboard the last device used.
//   focus lost: every gamepad's rumble stops.
//   mouse motion and buttons: the cursor shows unless the window is
//     fullscreen (spanning all displays or SDL fullscreen) and no host UI
//     asks for it; the mouse becomes the last device used.
//   a gamepad's button, or an axis at 8001 or more either way, on a gamepad
//     that is not the active one: it becomes active (and the cursor hides
//     unless a host UI asks for it).
//   gamepad added or removed: a rescan.
int Input_OnSDLEvent(void* userdata, SDL_Event* event);
