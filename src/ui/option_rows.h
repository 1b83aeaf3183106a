// Pieces of the options menu's setting rows: so far the pair of value arrows
// that flank a value being changed (the rows, the key-binding rows and the
// preview box draw them). UI-frame thread, inside the UI frame.
#pragma once

#include <imgui.h>

// Draws the left arrow from min (inset 10 x UiScale, 5 x UiScale down) and
// the right arrow against max.x, 24 x UiScale square from the top row of the
// value-arrow image; max.y is not used. A left or right press of this frame
// makes that arrow jump up to 9 x UiScale outwards and back within 0.25 s
// from the press (RepeatStartTime). Nothing while `shown` is false (the
// bounce is then kept), or without the image.
void DrawValueArrows(ImVec2 min, ImVec2 max, bool shown);
