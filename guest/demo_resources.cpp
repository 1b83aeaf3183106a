/*
 * Runs creation and release in one pass and keeps nothing afterwards. Creations that give null are
 * skipped, so one failure does not stop the rest. Records that were made are logged by guest
 * address, then passed one at a time to the release routine through the guest register esi.
 */
#include "guest/demo_resources.h"

#include "base/log.h"
#include "gpu/guest_resource_creation.h"
#include "gpu/host_device.h"
#include "guest/guest_call_site.h"
#include "runtime/guest_memory.h"

namespace {

// Xbox formats the demo's resources use.
constexpr uint32_t kXboxA8R8G8B8 = 0x06;
constexpr uint32_t kXboxLinD24S8 = 0x2E;
constexpr uint32_t kVertexBufferBytes = 256;
// The library's deferred resource release (stdcall (resource); the host's
// entry replaces it).
constexpr uint32_t kReleaseDeferredRoutine = 0x003D5DB0;

const char* KindName(GuestResourceKind kind) {
    switch (kind) {
    case GuestResourceKind::Texture: return "texture";
    case GuestResourceKind::VolumeTexture: return "volume texture";
    case GuestResourceKind::VertexBuffer: return "vertex buffer";
    case GuestResourceKind::IndexBuffer: return "index buffer";
    case GuestResourceKind::ColorSurface: return "colour surface";
    case GuestResourceKind::DepthSurface: return "depth surface";
    case GuestResourceKind::VertexDeclaration: return "vertex declaration";
    case GuestResourceKind::VertexShader: return "vertex shader";
    case GuestResourceKind::PixelShader: return "pixel shader";
    }
    // Reached only for a value outside the cases above, so the log always has a name to print.
    return "resource";
}

// An image without a host texture is still logged, with a note at the end of the line.
void LogImage(const char* what, const GuestImage& image) {
    LogInfo("Demo", "Made {}: {} {}x{} at guest 0x{:08X}, descriptor {}{}", what, KindName(image.resource.kind),
            image.width, image.height, HostToGuest(&image), image.descriptorIndex,
            image.texture ? "" : " (no texture)");
}

} // namespace

void MakeAndReleaseDemoResources(X86Context& ctx, uint8_t* base) {
    if (!HostDevice) {
        LogWarning("Demo", "No graphics device: no resources made");
        return;
    }
    // The seven levels of the first texture take it from 64 down to 1: 64, 32, 16, 8, 4, 2, 1. A
    // null entry keeps its place, so the index still pairs with names.
    GuestTexture* textures[] = {
        CreateTextureResource(64, 64, 1, 7, 0, kXboxA8R8G8B8, kXboxResourceTexture),
        CreateTextureResource(16, 16, 8, 1, 0, kXboxA8R8G8B8, kXboxResourceVolumeTexture),
        CreateTextureResource(32, 32, 1, 1, 0, kXboxA8R8G8B8, kXboxResourceCubeTexture),
        CreateTextureResource(640, 480, 1, 1, kXboxUsageRenderTarget, kXboxA8R8G8B8, kXboxResourceTexture),
    };
    const char* names[] = {"a 2D texture", "a volume texture", "a cube texture", "a render target"};
    for (int i = 0; i < 4; ++i) {
        if (textures[i]) LogImage(names[i], textures[i]->image);
    }
    GuestSurface* depth = CreateSurface(640, 480, kXboxLinD24S8);
    if (depth) LogImage("a depth surface", depth->image);
    GuestBuffer* vertices = CreateGuestBuffer(kVertexBufferBytes);
    if (vertices)
        LogInfo("Demo", "Made a vertex buffer of {} bytes at guest 0x{:08X}", vertices->byteSize,
                HostToGuest(vertices));

    // The game's resource-destroy routine hands each record over; the
    // vertex buffer is left to the game, whose buffer cache queues it
    // through the library's deferred release.
    uint32_t released = 0;
    const void* records[] = {textures[0], textures[1], textures[2], textures[3], depth, vertices};
    for (const void* record : records) {
        if (!record) continue;
        // The release routine gets its record in esi, not as a C++ argument. The caller's value is
        // put back after each call, so the guest code that runs next finds its register unchanged.
        const uint32_t savedEsi = ctx.esi;
        ctx.esi = HostToGuest(record);
        // Only records the routine reports as released are counted; false leaves the total as it
        // was.
        if (ReleaseResourceRecord(ctx)) ++released;
        ctx.esi = savedEsi;
    }
    // The deferred routine takes the guest address of the resource part inside the buffer, as its
    // one stack argument.
    if (vertices)
        CallGuestFromGuest(ctx, base, kReleaseDeferredRoutine, {HostToGuest(&vertices->resource)},
                           GuestConvention::Stdcall);
    LogInfo("Demo", "Released {} resources through the game's release routine, and the vertex buffer", released);
}
