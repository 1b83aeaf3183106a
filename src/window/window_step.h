// The window's housekeeping that every loop on the main thread runs once per
// turn: the main-thread event loop while the game runs, and the installer
// wizard's loop before it.
#pragma once

#include <cstdint>

// Whether the loop copies the window's current geometry into the saved
// windowed settings: not while the window spans all displays, is fullscreen
// (SDL flag 0x1) or maximised (0x80), or its geometry is locked by a display
// change.
bool ShouldSaveWindowGeometry(uint32_t sdlWindowFlags, bool spanningAllDisplays, bool geometryLocked);

// The window step of a turn: saves the windowed geometry into
// WindowX/Y/Width/Height (Video) when ShouldSaveWindowGeometry allows it;
// after a resize resets the plain title, raises ResolutionChangedFlag and
// clears WindowResizePending; ends a display change (clears
// WindowGeometryLocked) once RenderSizeRefitFlag is set. Without a window
// there is no geometry or title to keep. Main thread.
void RunMainThreadWindowStep();
