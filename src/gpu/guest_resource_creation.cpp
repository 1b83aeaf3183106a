/*
 * Makes the guest-memory records for textures, surfaces and vertex buffers, and starts the release
 * of textures and surfaces. Each creator takes a zeroed block from the physical heap, sets its
 * count to 1 and its kind, and attaches a host object; when the host object could not be made, the
 * record is still returned with a null pointer in it. A surface either owns a texture or borrows
 * that of a parent texture. The surface set, the render-target set and a parent's surface list are
 * changed under ResourceMapLock. Release goes by the record's kind and hands the rest to the
 * render command queue.
 */
#include "gpu/guest_resource_creation.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <optional>

#include "base/log.h"
#include "gpu/host_device.h"
#include "gpu/host_device_capabilities.h"
#include "gpu/render_command_queue.h"
#include "gpu/render_targets.h"
#include "gpu/texture_descriptor_free_list.h"
#include "gpu/xbox_texture_format.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"

namespace {

using plume::RenderFormat;
namespace RenderTextureFlag = plume::RenderTextureFlag;
using plume::RenderTextureLayout;
using plume::RenderTextureViewDimension;

constexpr uint32_t kXboxDepthFormatFirst = 0x2A; // D24S8
constexpr uint32_t kXboxDepthFormatLast = 0x31;  // LIN_F16
constexpr uint32_t kXboxLastFormat = 0x41;
// The game's 16-bit index format, and the first header word of a vertex buffer.
constexpr uint32_t kGuestIndexFormat16 = 101;
constexpr uint32_t kVertexBufferCommonWord = 1;

// Both ends belong to the range: 0x2A and 0x31 pass, 0x29 and 0x32 do not.
bool IsXboxDepthFormat(uint32_t format) {
    return format >= kXboxDepthFormatFirst && format <= kXboxDepthFormatLast;
}

// A zeroed record of `recordBytes` in a physical-heap block of `blockBytes`.
template <typename Record>
Record* AllocateRecord(uint32_t blockBytes, const char* who) {
    void* memory = GuestHeap::AllocPhysical(blockBytes);
    if (!memory) {
        LogError(who, "The physical heap has no {} bytes for a resource record", blockBytes);
        return nullptr;
    }
    // Only sizeof(Record) bytes are cleared, not the rest of the block. No constructor runs
    // either, so the callers set up what zero does not suit, such as the count of 1 and a
    // surface's maps.
    std::memset(memory, 0, sizeof(Record));
    return static_cast<Record*>(memory);
}

// R8 textures show their one channel as grey with full alpha, as the
// console's single-channel formats do.
plume::RenderComponentMapping MappingFor(RenderFormat format) {
    using plume::RenderSwizzle;
    if (format == RenderFormat::R8_UNORM)
        return {RenderSwizzle::R, RenderSwizzle::R, RenderSwizzle::R, RenderSwizzle::ONE};
    return {};
}

// Mip levels the texture can have: at least 1, at most its full chain.
uint32_t FitLevels(uint32_t levels, uint32_t width, uint32_t height, uint32_t depth) {
    // The largest side sets the chain: 256x64x1 gives bit_width(256) = 9 levels, from 256 down to
    // 1. A request for 0 levels then becomes 1 and one for 12 becomes 9. The 1u keeps the upper
    // bound at 1 or more when all sides are 0, since std::clamp needs a bound that is not below
    // the lower one.
    uint32_t fullChain = static_cast<uint32_t>(std::bit_width(std::max({width, height, depth, 1u})));
    return std::clamp(levels, 1u, fullChain);
}

} // namespace

GuestTexture* CreateTextureResource(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                                    uint32_t format, uint32_t resourceType) {
    GraphicsDevice& gpu = *HostDevice;
    const bool renderTargetUsage = usage == kXboxUsageRenderTarget;
    // The optional lets the lock be taken on a condition and still be held until the function
    // returns, so it covers the insert into RenderTargetTextureSet at the end. Other textures join
    // no shared set here and go without it.
    std::optional<std::lock_guard<std::recursive_mutex>> mapLock;
    if (renderTargetUsage) mapLock.emplace(ResourceMapLock);

    auto* record = AllocateRecord<GuestTexture>(kGuestTextureBlockSize, "CreateTextureResource");
    if (!record) return nullptr;
    GuestImage& image = record->image;
    image.resource.refCount = 1;
    const bool volume = resourceType == kXboxResourceVolumeTexture;
    const bool cube = resourceType == kXboxResourceCubeTexture;
    // A cube texture has the plain Texture kind; its viewDimension is what tells it apart.
    image.resource.kind = volume ? GuestResourceKind::VolumeTexture : GuestResourceKind::Texture;
    // The guest size keeps what the game asked for. For a render target, width and height become
    // the host size just below, and the mip limit, the host texture and image.width all use that
    // one.
    image.guestWidth = width;
    image.guestHeight = height;
    if (renderTargetUsage) {
        RenderSize scaled = ScaleRenderTarget(width, height);
        width = scaled.width;
        height = scaled.height;
    }

    image.format = XboxFormatToRenderFormat(format);
    plume::RenderTextureFlags flags = RenderTextureFlag::NONE;
    // The host format alone does not decide: the Xbox code must lie in the depth range too. Usage
    // plays no part, so a depth-format texture is a depth target even when it was not asked for as
    // a render target.
    if (image.format == RenderFormat::D32_FLOAT && IsXboxDepthFormat(format)) {
        flags = RenderTextureFlag::DEPTH_TARGET;
    } else if (renderTargetUsage && format <= kXboxLastFormat && FindXboxFormat(format) &&
               FindXboxFormat(format)->usage == XboxTextureUsage::RenderTarget) {
        // Reached only when the format's own table row allows rendering. A texture of
        // render-target usage with another format is still scaled and listed in the set, but gets
        // no target flag and its renderTarget stays 0.
        flags = RenderTextureFlag::RENDER_TARGET;
        record->renderTarget = 1;
    }

    // Volume textures are three-dimensional and cube textures six layers
    // seen through a cube view; everything else is two-dimensional.
    plume::RenderTextureDesc desc;
    desc.dimension = volume ? plume::RenderTextureDimension::TEXTURE_3D : plume::RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.depth = volume ? std::max(depth, 1u) : 1;
    // The limit comes from the host size, so a 640-wide target scaled to 1280 could have 11 levels
    // instead of 10, though never more than were asked for, apart from the minimum of 1.
    desc.mipLevels = FitLevels(levels, width, height, desc.depth);
    desc.arraySize = cube ? kCubeFaces : 1;
    desc.format = image.format;
    desc.flags = flags | (cube ? RenderTextureFlag::CUBE : RenderTextureFlag::NONE);
    record->viewDimension = volume ? RenderTextureViewDimension::TEXTURE_3D
                            : cube ? RenderTextureViewDimension::TEXTURE_CUBE
                                   : RenderTextureViewDimension::TEXTURE_2D;

    Error error;
    // release() leaves the record as the owner through a raw pointer. ownedTexture marks that
    // ownership, while texture is the pointer in use, which surfaces of this texture copy without
    // owning it.
    image.ownedTexture = gpu.device->createTexture(desc, &error).release();
    image.texture = image.ownedTexture;
    image.serial = NextTextureSerial();
    if (image.texture) {
        plume::RenderTextureViewDesc viewDesc;
        viewDesc.format = image.format;
        viewDesc.dimension = record->viewDimension;
        viewDesc.mipLevels = desc.mipLevels;
        viewDesc.arraySize = desc.arraySize;
        viewDesc.componentMapping = MappingFor(image.format);
        image.view = image.texture->createTextureView(viewDesc, &error).release();
    } else {
        LogError("CreateTextureResource", "The {}x{}x{} texture of Xbox format 0x{:02X} could not be made: {}", width,
                 height, desc.depth, format, error.Message());
    }
    image.width = width;
    image.height = height;
    record->depth = depth;
    // A slot is taken even when no texture was made, so the record still has an index of its own;
    // setTexture below then receives null pointers for it.
    image.descriptorIndex = AllocateTextureDescriptor();
    if (image.texture && (flags & (RenderTextureFlag::RENDER_TARGET | RenderTextureFlag::DEPTH_TARGET))) {
        // The second argument is true for a colour target and false for a depth target. The layout
        // noted afterwards matches the one the descriptor slot is given below; a plain texture
        // keeps the zeroed layout value.
        DiscardTextureContents(image.texture, (flags & RenderTextureFlag::RENDER_TARGET) != 0);
        image.layout = RenderTextureLayout::SHADER_READ;
    }
    gpu.textureSet->setTexture(image.descriptorIndex, image.texture, RenderTextureLayout::SHADER_READ, image.view);
    if (renderTargetUsage) RenderTargetTextureSet.insert(record);
    return record;
}

GuestSurface* CreateTextureObject(X86Context& ctx, uint32_t xboxFormat, GuestTexture* parent) {
    // Without an object of the game's there is nothing to stand for.
    if (ctx.eax == 0) return nullptr;
    GuestSurface* record;
    {
        // Held while the parent's image is read and its surface list grows, and let go before the
        // game's object is copied and freed.
        std::lock_guard lock(ResourceMapLock);
        record = AllocateRecord<GuestSurface>(kGuestSurfaceBlockSize, "CreateTextureObject");
        if (!record) return nullptr;
        GuestImage& image = record->image;
        const GuestImage& shown = parent->image;
        image.resource.refCount = 1;
        // The parent's host format decides the kind; xboxFormat is only stored in the record.
        image.resource.kind =
            shown.format == RenderFormat::D32_FLOAT ? GuestResourceKind::DepthSurface : GuestResourceKind::ColorSurface;
        InitSurfaceMaps(record);
        record->sampleCount = 1;
        record->xboxFormat = xboxFormat;
        // The texture is borrowed: ownedTexture stays null, and so does the view. The serial is
        // the parent's too, because both records show the same host texture.
        image.texture = shown.texture;
        image.serial = shown.serial;
        image.width = std::max(shown.width, 1u);
        image.height = std::max(shown.height, 1u);
        image.guestWidth = shown.guestWidth;
        image.guestHeight = shown.guestHeight;
        image.format = shown.format;
        image.layout = shown.layout;
        record->parentTexture = parent;
        if (!parent->surfaces.Append(record)) {
            LogError("CreateTextureObject", "No memory to list a surface of its texture");
        }
    }
    uint8_t* gameObject = GuestToHost(ctx.eax);
    // The six words lie ahead of the count and the kind in the record's head, so both keep the
    // values set above. The copy has to come before the free, and the game's address has to be
    // taken from eax before eax is replaced.
    std::memcpy(&record->image.resource, gameObject, 6 * sizeof(uint32_t));
    ctx.eax = HostToGuest(record);
    GuestHeap::Free(gameObject);
    return record;
}

GuestSurface* CreateSurface(uint32_t width, uint32_t height, uint32_t format) {
    GraphicsDevice& gpu = *HostDevice;
    std::lock_guard lock(ResourceMapLock);
    const RenderFormat renderFormat = XboxFormatToRenderFormat(format);
    const bool depthSurface = renderFormat == RenderFormat::D32_FLOAT;
    const RenderSize size = ScaleRenderTarget(width, height);
    Error error;
    // Made before the record, so that the unique_ptr still frees the texture if the heap has no
    // block for the record and the function returns early.
    std::unique_ptr<plume::RenderTexture> texture = gpu.device->createTexture(
        depthSurface ? plume::RenderTextureDesc::DepthTarget(size.width, size.height, renderFormat)
                     : plume::RenderTextureDesc::ColorTarget(size.width, size.height, renderFormat),
        &error);
    if (!texture) {
        LogError("CreateSurface", "The {}x{} surface of Xbox format 0x{:02X} could not be made: {}", size.width,
                 size.height, format, error.Message());
    }

    auto* record = AllocateRecord<GuestSurface>(kGuestSurfaceBlockSize, "CreateSurface");
    if (!record) return nullptr;
    GuestImage& image = record->image;
    image.resource.refCount = 1;
    image.resource.kind = depthSurface ? GuestResourceKind::DepthSurface : GuestResourceKind::ColorSurface;
    InitSurfaceMaps(record);
    image.ownedTexture = texture.release();
    image.texture = image.ownedTexture;
    image.serial = NextTextureSerial();
    image.width = size.width;
    image.height = size.height;
    image.guestWidth = width;
    image.guestHeight = height;
    image.format = renderFormat;
    record->xboxFormat = format;
    record->sampleCount = 1;
    if (image.texture) {
        plume::RenderTextureViewDesc viewDesc;
        viewDesc.format = renderFormat;
        image.view = image.texture->createTextureView(viewDesc).release();
    }
    image.descriptorIndex = AllocateTextureDescriptor();
    gpu.textureSet->setTexture(image.descriptorIndex, image.texture, RenderTextureLayout::SHADER_READ, image.view);
    if (image.texture) {
        DiscardTextureContents(image.texture, !depthSurface);
        image.layout = RenderTextureLayout::SHADER_READ;
    }
    image.resource.format = format;
    SurfaceSet.insert(record);
    return record;
}

GuestBuffer* CreateGuestBuffer(uint32_t size) {
    auto* record = AllocateRecord<GuestBuffer>(kGuestBufferBlockSize, "CreateGuestBuffer");
    if (!record) return nullptr;
    record->resource.refCount = 1;
    record->resource.kind = GuestResourceKind::VertexBuffer;
    record->resource.common = kVertexBufferCommonWord;
    plume::RenderBufferDesc desc;
    desc.size = size;
    desc.heapType =
        HostDeviceCapabilities.gpuUploadHeap ? plume::RenderHeapType::GPU_UPLOAD : plume::RenderHeapType::DEFAULT;
    // The record's kind says vertex buffer, but the host buffer allows index use as well.
    desc.flags = plume::RenderBufferFlag::VERTEX | plume::RenderBufferFlag::INDEX;
    Error error;
    record->buffer = HostDevice->device->createBuffer(desc, &error).release();
    if (!record->buffer) {
        LogError("CreateGuestBuffer", "The vertex buffer of {} bytes could not be made: {}", size, error.Message());
    }
    // Set even when the host buffer could not be made, so a byteSize above 0 does not prove that
    // buffer is there.
    record->byteSize = size;
    return record;
}

bool ReleaseResourceRecord(X86Context& ctx) {
    if (ctx.esi == 0) return false;
    auto* resource = GuestToHost<GuestResource>(ctx.esi);
    switch (resource->kind) {
    case GuestResourceKind::ColorSurface:
    case GuestResourceKind::DepthSurface: {
        std::lock_guard lock(ResourceMapLock);
        // Erasing changes nothing for a surface from CreateTextureObject, which joins its parent's
        // list and not this set.
        SurfaceSet.erase(reinterpret_cast<GuestSurface*>(resource));
        break;
    }
    case GuestResourceKind::Texture:
    case GuestResourceKind::VolumeTexture: {
        auto* texture = reinterpret_cast<GuestTexture*>(resource);
        std::lock_guard lock(ResourceMapLock);
        RenderTargetTextureSet.erase(texture);
        // Set under the same lock as the erase, so other holders of the lock see both changes or
        // neither.
        texture->released = 1;
        break;
    }
    case GuestResourceKind::VertexBuffer:
    case GuestResourceKind::IndexBuffer:
    case GuestResourceKind::VertexDeclaration:
    case GuestResourceKind::VertexShader:
    case GuestResourceKind::PixelShader:
    default: return false;
    }
    // The scoped locks have ended here, so the command is submitted without this function holding
    // ResourceMapLock. The record has left its set before the command that releases it can run.
    RenderCommand command = RenderCommand::Of(RenderCommandType::ReleaseResource);
    command.releaseResource.record = resource;
    SubmitRenderCommand(command);
    return true;
}
