// The device the fixed-function shader sets serve. Each set (vertex and
// pixel) records the device and back end on first use; the shaders it builds
// belong to that device, so a later use with another pair is a programming
// error that ends the process. The sets' shader variants come with the
// fixed-function emulation; the device bring-up hands them the pair.
#pragma once

namespace plume {
class RenderDevice;
}

enum class FixedFunctionShaderSet { Vertex, Pixel };

// Records `device` and the back end (`vulkan`) for the set on first use; the
// same pair again does nothing; a different pair logs the mismatch and ends
// the process (exit code 1). Main thread at bring-up, render thread after.
void UseFixedFunctionShaderDevice(FixedFunctionShaderSet set, const plume::RenderDevice* device, bool vulkan);

// Forgets the recorded pairs: the device is being destroyed (tests).
void ForgetFixedFunctionShaderDevice();
