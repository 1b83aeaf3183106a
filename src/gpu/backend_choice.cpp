/*
 * Makes a render interface and device from the first back end in a given order that can supply
 * both. GraphicsBackendOrder turns the setting and the retry flag into that order, and
 * ChooseGraphicsBackend walks it with a fresh Attempt for each back end. The factory and
 * createDevice run in MakeInterfaceAndDevice under a fault guard, which reports back through the
 * Attempt alone. A failure that merely gives nothing leads on to the next back end, while a fault
 * or an exception stops the walk.
 */
#include "gpu/backend_choice.h"

#include <exception>

#include <fmt/format.h>

#include "base/log.h"
#include "os/os.h"

namespace {

// Carries the inputs and results across the guard's single void pointer. The inputs are borrowed
// pointers, valid for one pass of the loop in ChooseGraphicsBackend.
struct Attempt {
    BackendFactory factory = nullptr;
    const plume::RenderInterfaceDesc* desc = nullptr;
    const std::string* deviceName = nullptr;
    std::unique_ptr<plume::RenderInterface> renderInterface;
    // Declared after renderInterface, so it is destroyed before the interface that made it.
    std::unique_ptr<plume::RenderDevice> device;
    bool threw = false;
    std::string what;
    Error failure; // why the factory or createDevice gave nothing
};

// Runs inside the fault guard: exceptions must not cross it, so they are
// caught here.
void MakeInterfaceAndDevice(void* context) {
    auto* attempt = static_cast<Attempt*>(context);
    try {
        attempt->renderInterface = attempt->factory(*attempt->desc, &attempt->failure);
        if (!attempt->renderInterface) return;
        attempt->device = attempt->renderInterface->createDevice(*attempt->deviceName, &attempt->failure);
    } catch (const std::exception& exception) {
        attempt->threw = true;
        attempt->what = exception.what();
    } catch (...) {
        attempt->threw = true;
        attempt->what = "an unknown exception";
    }
}

} // namespace

const char* GraphicsBackendName(GraphicsBackend backend) {
    switch (backend) {
    case GraphicsBackend::D3D12: return "D3D12";
    case GraphicsBackend::Vulkan: return "Vulkan";
    }
    return "?";
}

std::array<GraphicsBackend, 2> GraphicsBackendOrder(EGraphicsAPI api, bool retry) {
    // The != acts as an exclusive or: with Direct3D 12 set and retry true, false != true puts
    // Vulkan first.
    bool vulkanFirst = (api == EGraphicsAPI::Vulkan) != retry;
    if (vulkanFirst) return {GraphicsBackend::Vulkan, GraphicsBackend::D3D12};
    return {GraphicsBackend::D3D12, GraphicsBackend::Vulkan};
}

BackendChoice ChooseGraphicsBackend(const std::array<GraphicsBackend, 2>& order,
                                    const std::array<BackendFactory, 2>& factories,
                                    const plume::RenderInterfaceDesc& desc, const std::string& deviceName) {
    BackendChoice choice;
    for (GraphicsBackend backend : order) {
        Attempt attempt;
        attempt.factory = factories[static_cast<size_t>(backend)];
        attempt.desc = &desc;
        attempt.deviceName = &deviceName;
        if (!attempt.factory) continue;
        int fault = os::RunGuardedAgainstFaults(&MakeInterfaceAndDevice, &attempt);
        // release() gives up ownership without running the destructors, which would otherwise call
        // into the driver when the Attempt goes out of scope.
        if (fault != 0 || attempt.threw) {
            // What a crashed driver left behind is not touched again.
            (void)attempt.device.release();
            (void)attempt.renderInterface.release();
            choice.crashed = true;
            choice.backend = backend;
            choice.crash = fault != 0
                               ? fmt::format("the {} back end crashed (signal {})", GraphicsBackendName(backend), fault)
                               : fmt::format("the {} back end threw {}", GraphicsBackendName(backend), attempt.what);
            return choice;
        }
        // Also covers a factory that gave no interface, since the device then stays null.
        if (!attempt.device) {
            if (!choice.outOfMemory && plume::IsOutOfMemory(attempt.failure))
                choice.outOfMemory = std::move(attempt.failure);
            continue;
        }
        choice.renderInterface = std::move(attempt.renderInterface);
        choice.device = std::move(attempt.device);
        choice.backend = backend;
        return choice;
    }
    // Reached with a null device, crashed false and backend still at its default.
    return choice;
}
