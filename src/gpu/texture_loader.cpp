/*
 * Turns an encoded image in memory into a GPU texture held by a GuestTexture record. LoadTexture
 * picks the path: DDS data keeps its format and is copied subresource by subresource, anything
 * else is decoded to RGBA and uploaded as a single level. Both paths create the texture, fill a
 * mapped upload buffer, run a copy command list and only then call StoreLoadedTexture, so a
 * failure on the way leaves the record as it was. Records are given up at once through
 * HostTextureDeleter, or through the render command queue with ReleaseHostTextureAfterFrame.
 */
#include "gpu/texture_loader.h"

#include <stb_image.h>

#include <climits>
#include <cstring>
#include <new>

#include "base/log.h"
#include "gpu/dds_file.h"
#include "gpu/host_device.h"
#include "gpu/host_device_capabilities.h"
#include "gpu/host_texture.h"
#include "gpu/render_command_queue.h"
#include "gpu/texture_descriptor_free_list.h"

using namespace plume;

namespace {

// Decoded images are uploaded as 8-bit RGBA.
constexpr uint32_t kDecodedTexelBytes = 4;

// Uses division, so the alignment need not be a power of two, but it must not be zero. For 400 and
// 256: 655 / 256 is 2, which gives 512.
uint64_t RoundUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// The device's limits for DDS files: its own 2D size when it reports one.
DdsLimits DeviceDdsLimits() {
    DdsLimits limits;
    if (HostDeviceCapabilities.maxTextureSize != 0) limits.maxSize2D = HostDeviceCapabilities.maxTextureSize;
    return limits;
}

// What a load leaves in the record once the texture is uploaded.
struct LoadedTexture {
    std::unique_ptr<RenderTexture> texture;
    std::unique_ptr<RenderTextureView> view;
    uint32_t width = 0, height = 0, depth = 1;
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureViewDimension viewDimension = RenderTextureViewDimension::TEXTURE_2D;
};

// An upload buffer of `size` bytes, mapped; null (logged) when the device
// refuses it.
struct MappedUpload {
    std::unique_ptr<RenderBuffer> buffer;
    uint8_t* bytes = nullptr;
};
MappedUpload CreateMappedUpload(uint64_t size) {
    MappedUpload upload;
    Error error;
    upload.buffer = HostDevice->device->createBuffer(RenderBufferDesc::UploadBuffer(size), &error);
    if (upload.buffer) upload.bytes = static_cast<uint8_t*>(upload.buffer->map());
    // True both when the buffer was refused and when map() gave null; an empty error message tells
    // the second case from the first.
    if (!upload.bytes) {
        LogError("LoadTexture", "An upload buffer of {} bytes could not be made: {}", size,
                 error.Message().empty() ? "it cannot be mapped" : error.Message());
        // Callers test only `bytes`, so a buffer that could not be mapped is dropped here.
        upload.buffer.reset();
    }
    return upload;
}

// Moves the loaded texture into the record: the previous texture and view
// are released, the record's descriptor slot (a new one when it has none)
// shows the new texture.
void StoreLoadedTexture(GuestTexture& record, LoadedTexture&& loaded) {
    GuestImage& image = record.image;
    // Both are deleted on the spot, not queued, so no frame in flight may still use them. In a
    // zeroed record they are null and nothing happens.
    delete image.view;
    delete image.ownedTexture;
    image.ownedTexture = loaded.texture.release();
    image.texture = image.ownedTexture;
    image.view = loaded.view.release();
    image.serial = NextTextureSerial();
    image.width = image.guestWidth = loaded.width;
    image.height = image.guestHeight = loaded.height;
    image.format = loaded.format;
    // The layout the copy list's barrier left the texture in. The descriptor below names
    // SHADER_READ instead, which the texture must have reached by the time a shader samples it.
    image.layout = RenderTextureLayout::COPY_DEST;
    record.depth = loaded.depth;
    record.viewDimension = loaded.viewDimension;
    // An index below 3 counts as no slot, which is how a zeroed record starts. A later load keeps
    // the slot, so an index noted elsewhere goes on naming this record's texture.
    if (image.descriptorIndex < kFirstFreeTextureDescriptor) image.descriptorIndex = AllocateTextureDescriptor();
    HostDevice->textureSet->setTexture(image.descriptorIndex, image.texture, RenderTextureLayout::SHADER_READ,
                                       image.view);
}

// A cube is created as a 2D texture with its faces as array slices; the CUBE flag and the view
// from ViewDimension make it a cube.
RenderTextureDimension TextureDimension(DdsKind kind) {
    switch (kind) {
    case DdsKind::Texture1D: return RenderTextureDimension::TEXTURE_1D;
    case DdsKind::Texture2D:
    case DdsKind::Cube: return RenderTextureDimension::TEXTURE_2D;
    case DdsKind::Texture3D: return RenderTextureDimension::TEXTURE_3D;
    }
    return RenderTextureDimension::TEXTURE_2D;
}

RenderTextureViewDimension ViewDimension(DdsKind kind) {
    switch (kind) {
    case DdsKind::Texture1D: return RenderTextureViewDimension::TEXTURE_1D;
    case DdsKind::Texture2D: return RenderTextureViewDimension::TEXTURE_2D;
    case DdsKind::Cube: return RenderTextureViewDimension::TEXTURE_CUBE;
    case DdsKind::Texture3D: return RenderTextureViewDimension::TEXTURE_3D;
    }
    return RenderTextureViewDimension::TEXTURE_2D;
}

bool LoadDds(GuestTexture& record, const uint8_t* data, uint64_t size, RenderComponentMapping mapping) {
    std::optional<DdsTexture> dds = ParseDdsFile(data, size, DeviceDdsLimits());
    if (!dds) return false;

    RenderTextureDesc desc;
    desc.dimension = TextureDimension(dds->kind);
    desc.width = dds->width;
    desc.height = dds->height;
    desc.depth = dds->depth;
    desc.mipLevels = dds->mipCount;
    desc.arraySize = dds->sliceCount;
    desc.format = dds->format;
    desc.flags = dds->kind == DdsKind::Cube ? RenderTextureFlag::CUBE : RenderTextureFlag::NONE;

    LoadedTexture loaded;
    Error error;
    loaded.texture = HostDevice->device->createTexture(desc, &error);
    if (loaded.texture) {
        RenderTextureViewDesc viewDesc;
        viewDesc.format = dds->format;
        viewDesc.dimension = ViewDimension(dds->kind);
        viewDesc.mipLevels = dds->mipCount;
        // A 2D array is seen through its first slice: the shaders sample
        // 2D textures, not arrays.
        viewDesc.arraySize = dds->kind == DdsKind::Cube ? dds->sliceCount : 1;
        viewDesc.componentMapping = mapping;
        loaded.view = loaded.texture->createTextureView(viewDesc, &error);
    }
    // A refused texture leaves the view null too, and both calls share `error`, so one message
    // serves either failure.
    if (!loaded.texture || !loaded.view) {
        LogError("LoadTexture", "The {}x{}x{} {} texture could not be made: {}", dds->width, dds->height, dds->depth,
                 RenderFormatName(dds->format), error.Message());
        return false;
    }
    MappedUpload upload = CreateMappedUpload(dds->uploadSize);
    if (!upload.bytes) return false;
    const uint8_t* texels = data + dds->dataOffset;
    // Fills the mapped buffer before unmap(); the copy loop below walks the same subresources and
    // finds each at its destinationOffset.
    for (size_t i = 0; i < dds->subresources.size(); ++i) CopyDdsSubresource(*dds, i, texels, upload.bytes);
    upload.buffer->unmap();

    const RenderTexture* texture = loaded.texture.get();
    // The lambda captures locals by reference and the upload buffer is freed when this function
    // returns, so the call must not come back before the GPU has finished copying.
    ExecuteCopyCommandList([&](RenderCommandList* list) {
        list->barriers(RenderBarrierStage::COPY, {texture, RenderTextureLayout::COPY_DEST});
        for (size_t k = 0; k < dds->subresources.size(); ++k) {
            const TextureSubresource& sub = dds->subresources[k];
            RenderTextureFootprint footprint;
            footprint.offset = sub.destinationOffset;
            footprint.format = dds->format;
            footprint.width = sub.width;
            footprint.height = sub.height;
            footprint.depth = sub.depth;
            // The footprint wants the row length in texels, not bytes: bytes to bits, to elements,
            // to texels. A pitch of 256 with 64-bit blocks 4 texels wide gives 256 * 8 / 64 = 32
            // blocks, so 128 texels.
            footprint.rowWidth = sub.destinationRowPitch * 8 / dds->bitsPerElement * dds->blockSize;
            // Relies on the subresources listing all levels of one slice before the next: with 3
            // levels, k = 4 is level 1 of slice 1.
            list->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture, uint32_t(k % dds->mipCount),
                                                                           uint32_t(k / dds->mipCount)),
                                    RenderTextureCopyLocation::PlacedFootprint(upload.buffer.get(), footprint));
        }
    });

    loaded.width = dds->width;
    loaded.height = dds->height;
    loaded.depth = dds->depth;
    loaded.format = dds->format;
    loaded.viewDimension = ViewDimension(dds->kind);
    StoreLoadedTexture(record, std::move(loaded));
    return true;
}

bool LoadDecodedImage(GuestTexture& record, const uint8_t* data, uint64_t size) {
    // stb_image takes the length as an int, so a larger size could not be passed on intact.
    if (size > uint64_t(INT_MAX)) return false;
    int width = 0, height = 0, channels = 0;
    // The last argument forces four channels whatever the file holds; `channels` receives the
    // file's own count and is not used.
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels,
                                            static_cast<int>(kDecodedTexelBytes));
    if (!pixels) return false;
    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> owned(pixels, &stbi_image_free);

    // No view is made here: the slot is bound with a null view and a component mapping given to
    // LoadTexture has no effect. Depth 1 and TEXTURE_2D come from the defaults.
    LoadedTexture loaded;
    loaded.width = static_cast<uint32_t>(width);
    loaded.height = static_cast<uint32_t>(height);
    loaded.format = RenderFormat::R8G8B8A8_UNORM;
    Error error;
    loaded.texture = HostDevice->device->createTexture(
        RenderTextureDesc::Texture2D(loaded.width, loaded.height, 1, loaded.format), &error);
    if (!loaded.texture) {
        LogError("LoadTexture", "The {}x{} image texture could not be made: {}", width, height, error.Message());
        return false;
    }
    const uint64_t packedPitch = uint64_t(loaded.width) * kDecodedTexelBytes;
    // Rows in the upload buffer start at aligned offsets. If the alignment were 256, a width of
    // 100 would give 400 packed bytes, a pitch of 512 and a footprint row of 128 texels.
    const uint64_t rowPitch = RoundUp(packedPitch, kUploadRowPitchAlignment);
    MappedUpload upload = CreateMappedUpload(rowPitch * loaded.height);
    if (!upload.bytes) return false;
    if (rowPitch == packedPitch) {
        std::memcpy(upload.bytes, pixels, packedPitch * loaded.height);
    } else {
        for (uint64_t row = 0; row < loaded.height; ++row)
            std::memcpy(upload.bytes + row * rowPitch, pixels + row * packedPitch, packedPitch);
    }
    upload.buffer->unmap();
    // The upload buffer now holds the texels, so the decoded copy need not live through the GPU
    // copy; on the early returns above, `owned` frees it.
    owned.reset();

    const RenderTexture* texture = loaded.texture.get();
    ExecuteCopyCommandList([&](RenderCommandList* list) {
        list->barriers(RenderBarrierStage::COPY, {texture, RenderTextureLayout::COPY_DEST});
        RenderTextureFootprint footprint {0,
                                          RenderFormat::R8G8B8A8_UNORM,
                                          loaded.width,
                                          loaded.height,
                                          1,
                                          static_cast<uint32_t>(rowPitch / kDecodedTexelBytes)};
        list->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture),
                                RenderTextureCopyLocation::PlacedFootprint(upload.buffer.get(), footprint));
    });
    StoreLoadedTexture(record, std::move(loaded));
    return true;
}

} // namespace

// Runs at once on whichever thread drops the pointer; a texture that queued frames may still draw
// goes through ReleaseHostTextureAfterFrame instead.
void HostTextureDeleter::operator()(GuestTexture* texture) const {
    DestroyHostTexture(texture);
}

void ReleaseHostTextureAfterFrame(HostTexturePtr texture) {
    if (!texture) return;
    // Ownership leaves the smart pointer first, otherwise the deleter would also destroy the
    // record when this function returns.
    GuestTexture* record = texture.release();
    // Set before the submit, because the render thread may take the command at any moment after
    // it; the record must not be touched here from then on.
    record->deleteOnRelease = 1;
    RenderCommand command = RenderCommand::Of(RenderCommandType::ReleaseResource);
    command.releaseResource.record = &record->image.resource;
    SubmitRenderCommand(command);
}

bool LoadTexture(GuestTexture& texture, const uint8_t* data, uint64_t size, RenderComponentMapping mapping) {
    // Both loaders use HostDevice without checking it again.
    if (!data || size == 0 || !HostDevice) return false;
    // Data recognised as DDS is never offered to stb_image, even when LoadDds refuses it.
    if (IsDdsFile(data, size)) return LoadDds(texture, data, size, mapping);
    return LoadDecodedImage(texture, data, size);
}

HostTexturePtr LoadTextureFromMemory(const uint8_t* data, uint64_t size, RenderComponentMapping mapping) {
    void* memory = ::operator new(sizeof(GuestTexture), std::nothrow);
    if (!memory) return nullptr;
    // No constructor runs. The zeroes give StoreLoadedTexture null pointers to delete and a
    // descriptor index that makes it take a new slot.
    std::memset(memory, 0, sizeof(GuestTexture));
    HostTexturePtr record(static_cast<GuestTexture*>(memory));
    record->image.resource.refCount = 1;
    record->image.resource.kind = GuestResourceKind::Texture;
    // On failure the smart pointer's deleter disposes of the record.
    if (!LoadTexture(*record, data, size, mapping)) return nullptr;
    return record;
}
