/*
 * Holds an atomic pointer to the window system, where null means SDL2's; release and acquire make
 * an installed object's set-up visible to readers.
 */
#include "window/window_system.h"

#include <atomic>

#include "window/sdl_window_system.h"

namespace {

SdlWindowSystem gSdlWindowSystem;
std::atomic<WindowSystem*> gInstalled {nullptr};

} // namespace

WindowSystem& ActiveWindowSystem() {
    WindowSystem* installed = gInstalled.load(std::memory_order_acquire);
    return installed ? *installed : gSdlWindowSystem;
}

void UseWindowSystem(WindowSystem* system) {
    gInstalled.store(system, std::memory_order_release);
}
