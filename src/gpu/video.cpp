#include "gpu/video.h"

#include "base/log.h"
#include "ui/game_window.h"

bool CreateHostDevice(const char* sdlVideoDriver, bool) {
    GameWindow::Init(sdlVideoDriver);
    // The window is the device's first need: without it there is nothing to
    // present to, whatever the back end.
    if (!GameWindow::SdlWindow) return false;
    LogWarning("CreateHostDevice", "No graphics device in this build: the game window stays empty.");
    return true;
}
