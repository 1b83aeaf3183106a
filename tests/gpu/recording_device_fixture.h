// The host device brought up on the recording back end: the Direct3D 12 and
// Vulkan factories are scripted (each call logged, each may give a recording
// interface or none), guest memory and the heaps exist for the records, and
// the settings the bring-up reads are put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "device_layers.h"
#include "gpu/host_device.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "support/guest_heaps.h"
#include "support/log_capture.h"
#include "support/recording_render_backend.h"

namespace recording_device {

// What the factories do, and which were called in order ("D3D12", "Vulkan").
struct FactoryScript {
    std::shared_ptr<recording::RecordingState> state;
    bool d3d12Works = false;
    bool vulkanWorks = true;
    std::vector<std::string> calls;
    int clientWidth = 1280;
    int clientHeight = 720;
};
inline FactoryScript gScript;

inline std::unique_ptr<plume::RenderInterface> ScriptedD3D12(const plume::RenderInterfaceDesc&, Error*) {
    gScript.calls.push_back("D3D12");
    return gScript.d3d12Works ? recording::CreateRecordingInterface(gScript.state) : nullptr;
}
inline std::unique_ptr<plume::RenderInterface> ScriptedVulkan(const plume::RenderInterfaceDesc&, Error*) {
    gScript.calls.push_back("Vulkan");
    return gScript.vulkanWorks ? recording::CreateRecordingInterface(gScript.state) : nullptr;
}
inline void ScriptedClientSize(int* width, int* height) {
    *width = gScript.clientWidth;
    *height = gScript.clientHeight;
}

} // namespace recording_device

class RecordingDeviceTest : public testing::Test {
protected:
    static void SetUpTestSuite() { SetUpGuestHeaps(); }

    void SetUp() override {
        using namespace recording_device;
        gScript = FactoryScript();
        gScript.state = recording::MakeRecordingState();
        state = gScript.state;
        SetRenderInterfaceFactories(&ScriptedD3D12, &ScriptedVulkan);
        SetClientSizeReader(&ScriptedClientSize);
        saved = {Config::GraphicsAPI.Value, Config::TripleBuffering.Value, Config::VSync.Value,
                 Config::Brightness.Value,  Config::AspectRatio.Value,     Config::ResolutionScale.Value};
    }

    void TearDown() override {
        DestroyHostDevice();
        SetRenderInterfaceFactories(nullptr, nullptr);
        SetClientSizeReader(nullptr);
        Config::GraphicsAPI.Value = saved.api;
        Config::TripleBuffering.Value = saved.tripleBuffering;
        Config::VSync.Value = saved.vsync;
        Config::Brightness.Value = saved.brightness;
        Config::AspectRatio.Value = saved.aspectRatio;
        Config::ResolutionScale.Value = saved.resolutionScale;
    }

    // CreateHostDevice with the log captured into `log`; why it failed in
    // `error` when given.
    bool BringUp(bool retry = false, Error* error = nullptr) {
        bool up = false;
        InstallDeviceLayers();
        log = CaptureLog([&] { up = CreateHostDevice(nullptr, retry, error); });
        return up;
    }

    GraphicsDevice& Gpu() { return *HostDevice; }
    recording::RecordingCommandList& FrameList() {
        return recording::Recorded(*HostDevice->frameCommandLists[HostDevice->frameSlot]);
    }
    recording::RecordingDescriptorSet& TextureSet() { return recording::Recorded(*HostDevice->textureSet); }

    struct SavedSettings {
        EGraphicsAPI api;
        ETripleBuffering tripleBuffering;
        bool vsync;
        float brightness;
        EAspectRatio aspectRatio;
        float resolutionScale;
    };
    SavedSettings saved {};
    std::shared_ptr<recording::RecordingState> state;
    std::string log;
};
