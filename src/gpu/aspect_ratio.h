// The values derived from the render size on every resize: the UI scale,
// the offsets the overlays place themselves by, and the overlays' base text
// size. They live in the render core, the lowest layer that works them out
// (the device bring-up and Video::Present refit them); the UI and the game
// patches above read them. The aspect-ratio and UI-scaling patches that read
// the full AspectParams come with the game patches and extend this record
// here.
#pragma once

#include <atomic>

#include "locale/language.h"

// min(render width / 640, render height / 480); 1 until the render size is
// known. Written by UpdateAspectRatioParams, read by the UI (any thread).
extern float UiScale;

// Where the overlays place themselves, in pixels of the render size.
struct AspectOffsets {
    // (width - height x 16/9) / 2: the left edge of the centred 16:9 band
    // (negative below 16:9; the UI takes it as at least 0).
    float horizontalOffset = 0;
    // (height - width x 3/4) / 2 for an output narrower than 4:3, else 0.
    float verticalOffset = 0;
};
// Written by UpdateAspectRatioParams; read by the UI on the UI-frame thread.
extern AspectOffsets AspectParams;

// Works out the values from the current render size, and the overlays'
// base text size (UiFontSize) from them. Called by the device
// bring-up, by Video::Present after a waited frame whose render size changed
// and by the video entries that refit the render size. Any thread.
void UpdateAspectRatioParams();

// The base text size of the overlays in pixels: (19 for Japanese, else 18)
// x UiScale. Written by ImGuiUtils::Init, UpdateAspectRatioParams and the
// options menu's opening; read by the overlays every frame (relaxed).
extern std::atomic<float> UiFontSize;

// The base text size for `language` at `scale`.
float UiFontSizeFor(ELanguage language, float scale);

// Sets UiFontSize from the Language setting and the current UiScale and
// returns it. Any thread.
float UpdateUiFontSize();
