// A program that brings the host device up the way start-up does, on back
// ends the test scripts through TW_PROBE_BACKEND:
//   ok           the Vulkan factory gives a recording device
//   crash        the Vulkan factory crashes (a hardware fault), every time
//   throw        the Vulkan factory throws, every time
//   crash-first  it crashes in the first process and works on the retry
//   screen       the program's own back ends: three frames cleared to
//                (0.25, 0.5, 0.75) are shown in the game window, then the
//                probe waits (at most 30 s) for a file "done" in its folder
// The Direct3D 12 factory gives nothing. Like start-up, a failed bring-up
// shows Video_BackendError and exits with 1; a bring-up that works prints
// the back end and the GraphicsAPI value and exits with 0.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/message_box.h"
#include "base/folders.h"
#include "base/log.h"
#include "config/config.h"
#include "device_layers.h"
#include "frame_player.h"
#include "gpu/host_device.h"
#include "locale/locale.h"
#include "os/os.h"
#include "support/recording_render_backend.h"

namespace {

bool gRetry = false;

std::unique_ptr<plume::RenderInterface> NoD3D12(const plume::RenderInterfaceDesc&, Error*) {
    return nullptr;
}

std::unique_ptr<plume::RenderInterface> ScriptedVulkan(const plume::RenderInterfaceDesc&, Error*) {
    const std::string mode = os::GetEnvironment("TW_PROBE_BACKEND");
    if (mode == "crash" || (mode == "crash-first" && !gRetry)) {
        // A driver that writes through a bad pointer: a fault on page 0.
        volatile uintptr_t address = 16;
        *reinterpret_cast<volatile int*>(address) = 1;
    }
    if (mode == "throw") throw std::runtime_error("driver exception");
    return recording::CreateRecordingInterface(recording::MakeRecordingState());
}

} // namespace

int main(int argc, char** argv) {
    ConsoleAttached = true;
    for (int i = 1; i < argc; ++i) gRetry = gRetry || std::strcmp(argv[i], "--graphics-api-retry") == 0;
    LogInfo("Probe", "Started with {} argument(s){}", argc - 1, gRetry ? ": --graphics-api-retry" : "");
    const bool screen = os::GetEnvironment("TW_PROBE_BACKEND") == "screen";
    if (!screen) SetRenderInterfaceFactories(&NoD3D12, &ScriptedVulkan);
    InstallDeviceLayers();
    if (!CreateHostDevice(nullptr, gRetry)) {
        ShowMessageBox(MessageBoxKind::Error, Localise("Video_BackendError"));
        os::QuickExit(1);
    }
    LogInfo("Probe", "Device up on {} with GraphicsAPI {}", HostDevice->vulkan ? "Vulkan" : "D3D12",
            static_cast<int>(Config::GraphicsAPI.Value));
    if (screen) {
        frame_player::Player player;
        for (int frame = 0; frame < 3; ++frame) player.PlayFrame({0.25f, 0.5f, 0.75f, 1.0f});
        LogInfo("Probe", "Frames shown");
        for (int wait = 0; wait < 300 && !PathExists("done", nullptr); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    os::QuickExit(0);
}
