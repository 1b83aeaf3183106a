/*
 * Makes and frees GuestTexture records around device textures that the host fills itself. Creation
 * packs the texels into an upload buffer, copies them to the new texture, then fills a zeroed
 * record and points a fresh descriptor slot at it. Destruction empties and returns the slot before
 * the image and the record's memory go.
 */
#include "gpu/host_texture.h"

#include <cstring>
#include <new>

#include "base/log.h"
#include "gpu/host_device.h"
#include "gpu/texture_descriptor_free_list.h"

using namespace plume;

GuestTexture* CreateHostTexture(uint32_t width, uint32_t height, RenderFormat format, const void* texels,
                                uint32_t rowPitch, Error* error) {
    GraphicsDevice& gpu = *HostDevice;
    const uint32_t texelBytes = RenderFormatElementSize(format);
    // Widened to 64 bits before multiplying, so neither the row size nor the buffer size wraps at
    // 32 bits.
    const uint64_t packedRow = uint64_t(width) * texelBytes;
    Error failure;
    auto texture = gpu.device->createTexture(RenderTextureDesc::Texture2D(width, height, 1, format), &failure);
    std::unique_ptr<RenderBuffer> upload;
    if (texture) upload = gpu.device->createBuffer(RenderBufferDesc::UploadBuffer(packedRow * height), &failure);
    auto* mapped = upload ? static_cast<uint8_t*>(upload->map()) : nullptr;
    if (!texture || !mapped) {
        // A failed map leaves no error of its own, so a text is supplied for the log or the
        // caller.
        if (!failure) Error::Set(&failure, "its upload buffer cannot be written");
        if (error) {
            *error = std::move(failure);
        } else {
            LogError("CreateHostTexture", "The {}x{} texture could not be made: {}", width, height, failure.Message());
        }
        return nullptr;
    }
    // Source rows lie rowPitch apart, but the buffer holds them without gaps. With 100 four-byte
    // texels and a rowPitch of 512, row 2 is read at byte 1024 and written at byte 800.
    for (uint32_t row = 0; row < height; ++row) {
        std::memcpy(mapped + row * packedRow, static_cast<const uint8_t*>(texels) + uint64_t(row) * rowPitch,
                    packedRow);
    }
    ExecuteCopyCommandList([&](RenderCommandList* list) {
        list->barriers(RenderBarrierStage::COPY, {texture.get(), RenderTextureLayout::COPY_DEST});
        RenderTextureFootprint footprint {0, format, width, height, 1, width};
        list->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get()),
                                RenderTextureCopyLocation::PlacedFootprint(upload.get(), footprint));
        list->barriers(RenderBarrierStage::GRAPHICS, {texture.get(), RenderTextureLayout::SHADER_READ});
    });

    void* memory = ::operator new(sizeof(GuestTexture), std::nothrow);
    // The unique_ptr still owns the device texture here, so this return destroys it; ownership
    // passes to the record only at release().
    if (!memory) return nullptr;
    std::memset(memory, 0, sizeof(GuestTexture));
    auto* record = static_cast<GuestTexture*>(memory);
    GuestImage& image = record->image;
    image.resource.refCount = 1;
    image.resource.kind = GuestResourceKind::Texture;
    image.ownedTexture = texture.release();
    image.texture = image.ownedTexture;
    image.serial = NextTextureSerial();
    image.width = image.guestWidth = width;
    image.height = image.guestHeight = height;
    image.format = format;
    image.layout = RenderTextureLayout::SHADER_READ;
    image.descriptorIndex = AllocateTextureDescriptor();
    record->depth = 1;
    record->viewDimension = RenderTextureViewDimension::TEXTURE_2D;
    gpu.textureSet->setTexture(image.descriptorIndex, image.texture, RenderTextureLayout::SHADER_READ);
    return record;
}

void DestroyHostTexture(GuestTexture* texture) {
    if (!texture) return;
    // Slots below the first free one are the blank textures, never a record's.
    if (texture->image.descriptorIndex >= kFirstFreeTextureDescriptor) {
        // The slot is emptied before it is freed, so the clearing cannot wipe an entry its next
        // holder has written. Without a device only the free list is updated.
        if (HostDevice)
            HostDevice->textureSet->setTexture(texture->image.descriptorIndex, nullptr,
                                               RenderTextureLayout::SHADER_READ);
        FreeTextureDescriptor(texture->image.descriptorIndex);
    }
    DestroyGuestTexture(texture);
    ::operator delete(texture);
}
