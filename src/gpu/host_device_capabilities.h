// The host device's capabilities as the render core reads them.
#pragma once

#include "plume/render_types.h"

// Copy of the device's capability record, written once by the device
// bring-up right after the device is made and before the render thread
// records anything; read-only afterwards (any thread). All false until then.
inline plume::RenderDeviceCapabilities HostDeviceCapabilities {};
