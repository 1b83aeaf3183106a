// The layers above the render core that the program hands it at start-up
// (InstallLayerHooks in app/startup.cpp): the graphics translation's
// pipelines and device objects, the guest entries' device state and the UI.
// Tests that bring the device up install the same, so the device they test
// is the program's.
#pragma once

#include "d3d/device_state_entries.h"
#include "gpu/translate/render_thread_pipelines.h"
#include "ui/ui_frame.h"

inline void InstallDeviceLayers() {
    InstallGraphicsTranslation();
    InstallD3DEntries();
    InstallUiFrame();
}
