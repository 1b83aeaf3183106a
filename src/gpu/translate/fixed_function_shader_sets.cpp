#include "gpu/translate/fixed_function_shader_sets.h"

#include <mutex>

#include "base/log.h"
#include "os/os.h"

namespace {

struct DevicePair {
    const plume::RenderDevice* device = nullptr;
    bool vulkan = false;
};

std::mutex gMutex;
DevicePair gPairs[2];

const char* SetName(FixedFunctionShaderSet set) {
    switch (set) {
    case FixedFunctionShaderSet::Vertex: return "FixedFunctionVertexShader";
    case FixedFunctionShaderSet::Pixel: return "FixedFunctionPixelShader";
    }
    return "?";
}

} // namespace

void UseFixedFunctionShaderDevice(FixedFunctionShaderSet set, const plume::RenderDevice* device, bool vulkan) {
    std::lock_guard lock(gMutex);
    DevicePair& pair = gPairs[static_cast<int>(set)];
    if (!pair.device) {
        pair = {device, vulkan};
        return;
    }
    if (pair.device == device && pair.vulkan == vulkan) return;
    LogError(SetName(set), "Used with a second device or back end; its shaders belong to the first");
    os::QuickExit(1);
}

void ForgetFixedFunctionShaderDevice() {
    std::lock_guard lock(gMutex);
    for (DevicePair& pair : gPairs) pair = {};
}
