#include "gpu/video.h"

#include "base/log.h"

bool CreateHostDevice(const char*, bool) {
    LogWarning("CreateHostDevice", "No graphics device in this build: the game runs without a window.");
    return true;
}
