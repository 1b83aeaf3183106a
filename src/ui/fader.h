// The screen fader: covers the whole display with black, or lifts a black
// screen, over a given time on the UI clock (ImGui::GetTime), then runs a
// callback once. Users end something with it (quit, restart, leave the
// installer), so what the callback does happens behind a black screen.
//
// Every call runs on the thread that builds the UI frame (the game thread
// while the game runs, the installer's loop before); nothing is locked.
#pragma once

#include <functional>

namespace Fader {

// Set by the first fade that starts and never cleared; Draw does nothing
// while it is false.
extern bool IsActive;
// A fade was started and its end callback has not run yet.
extern bool IsFading;
// Direction of the current fade: true from black to clear.
extern bool IsFadeIn;
// UI-clock second at which the current fade started. Kept in double: as a
// float, after days of uptime the start rounds past the clock and the first
// frames of a fade would read a negative time.
extern double StartTime;
// Length of the fade in seconds.
extern float Duration;
// Run once EndCallbackDelay seconds after the fade has ended, then emptied.
extern std::function<void()> EndCallback;
extern float EndCallbackDelay;

// Starts a fade unless one is running (IsFading); a fade asked for while one
// runs is dropped with its callback, which is destroyed unrun. An empty
// callback is allowed. UI-frame thread, inside a UI frame (reads the UI
// clock).
void Fade(bool fadeIn, float duration, std::function<void()> endCallback, float endCallbackDelay);

// Fade(false, duration, endCallback, endCallbackDelay): a fade to black.
void FadeOut(float duration, std::function<void()> endCallback, float endCallbackDelay);

// Draws the fade over the whole display on the background draw list and runs
// the end callback when it is due (on this thread, inside the UI frame). A
// fade to black stays opaque black afterwards; a fade from black draws
// nothing once it has run. UI-frame thread, once per UI frame.
void Draw();

// The alpha byte the fader draws `elapsed` seconds into a fade of `duration`
// (0 when nothing is drawn): a / 255 rises from 0 to 1 over a fade to black,
// falls over a fade from black, and is clamped to 0..255. Any thread.
int FadeAlpha(bool fadeIn, double elapsed, float duration);

} // namespace Fader
