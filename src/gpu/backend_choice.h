// The choice of graphics back end at device bring-up: the order from the
// GraphicsAPI setting and the retry flag, and each back end's interface and
// device made with crashes and exceptions inside the driver caught.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "config/config.h"
#include "plume/render_interface.h"

enum class GraphicsBackend : uint8_t { D3D12, Vulkan };

// "D3D12" or "Vulkan".
const char* GraphicsBackendName(GraphicsBackend backend);

// The order the back ends are tried in. Without retry: Vulkan first when
// `api` is Vulkan, else Direct3D 12 first; with retry the reverse. The other
// back end is always second.
std::array<GraphicsBackend, 2> GraphicsBackendOrder(EGraphicsAPI api, bool retry);

using BackendFactory = std::unique_ptr<plume::RenderInterface> (*)(const plume::RenderInterfaceDesc& desc,
                                                                   Error* error);

struct BackendChoice {
    std::unique_ptr<plume::RenderInterface> renderInterface;
    std::unique_ptr<plume::RenderDevice> device; // null when no back end gave one
    GraphicsBackend backend = GraphicsBackend::D3D12;
    // A back end crashed (a hardware fault) or threw while its interface or
    // device was made; what happened, for the log.
    bool crashed = false;
    std::string crash;
    // Set when a back end gave no device for want of memory
    // (plume::IsOutOfMemory): its failure, as the kit logged it.
    Error outOfMemory;
};

// Tries the back ends in order: each factory (the one of its back end in
// `factories`, indexed by GraphicsBackend), then createDevice with
// `deviceName` (empty: the default device). A factory or createDevice that
// gives nothing moves on to the next back end (the first such failure that
// was for want of memory kept in `outOfMemory`); one that crashes or throws
// ends the choice with `crashed` set. Main thread.
BackendChoice ChooseGraphicsBackend(const std::array<GraphicsBackend, 2>& order,
                                    const std::array<BackendFactory, 2>& factories,
                                    const plume::RenderInterfaceDesc& desc, const std::string& deviceName);
