// The values derived from the render size on every resize. The aspect-ratio
// and UI-scaling patches that read the full AspectParams come with the game
// patches; until then only the UI scale is worked out.
#pragma once

// min(render width / 640, render height / 480); 1 until the render size is
// known. Written by UpdateAspectRatioParams, read by the UI (any thread).
extern float UiScale;

// Works out the values from the current render size, and the overlays'
// base text size (UiFontSize) from them. Called by the device
// bring-up, by Video::Present after a waited frame whose render size changed
// and by the video entries that refit the render size. Any thread.
void UpdateAspectRatioParams();
