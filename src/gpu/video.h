// Video start-up as main calls it.
#pragma once

// Brings up the host graphics device, its window and the UI on the main
// thread; once per process. `sdlVideoDriver` (the --sdl-video-driver value or
// null) goes to the window start-up unchanged; `graphicsApiRetry` is set when
// the process was started with --graphics-api-retry. Returns false when no
// device could be created (start-up then shows Video_BackendError).
//
// This build starts the game window (GameWindow::Init) and has no graphics
// device yet: without a window it returns false; with one it logs that
// nothing is drawn into it and returns true.
bool CreateHostDevice(const char* sdlVideoDriver, bool graphicsApiRetry);
