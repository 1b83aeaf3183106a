// The values derived from the render size on every resize. The aspect-ratio
// and UI-scaling patches that read the full AspectParams come with the game
// patches; until then the UI scale and the two offsets the overlays place
// themselves by are worked out.
#pragma once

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
