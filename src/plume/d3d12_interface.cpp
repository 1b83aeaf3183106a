// Direct3D 12 exists only on Windows. The factory is kept so the back-end
// choice runs as designed: it reports the back end unavailable, and the caller
// goes on with Vulkan.
#include "base/log.h"
#include "plume/render_interface.h"

namespace plume {

std::unique_ptr<RenderInterface> D3D12InterfaceFactory(const RenderInterfaceDesc&, Error* error) {
    // A warning, not an error: the caller is expected to go on with Vulkan.
    constexpr const char* kUnavailable = "Direct3D 12 is not available on this platform";
    LogWarning("D3D12InterfaceFactory", "{}", kUnavailable);
    Error::Set(error, kUnavailable);
    return nullptr;
}

} // namespace plume
