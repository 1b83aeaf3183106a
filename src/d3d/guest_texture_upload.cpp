/*
 * Uploads a guest texture's texels to its host texture in one blocking step, and keeps the
 * per-thread texture and palette that the hooks work with. CopyTextureToGPU lays out the guest
 * data, checks that it lies inside guest memory, converts each subresource into a mapped upload
 * buffer and then records the copies. While a controller-icon pack is active, raw texels are
 * hashed on the way, and a match attaches a replacement texture. Palette lookups prefer the
 * calling thread's own palette and fall back to the last one recorded by any thread.
 */
#include "d3d/guest_texture_upload.h"

#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <span>
#include <vector>

#include "base/log.h"
#include "config/config.h"
#include "d3d/controller_icon_packs.h"
#include "gpu/guest_texture_layout.h"
#include "gpu/host_device.h"
#include "gpu/texture_loader.h"
#include "gpu/xbox_format_converter.h"
#include "gpu/xbox_texture_format.h"
#include "input/input_state.h"
#include "runtime/guest_memory.h"

using namespace plume;

namespace {

// The Data word holds the texels' physical address; the CPU sees it with
// bit 31 set.
constexpr uint32_t kPhysicalAddressBit = 0x80000000;
// A palette has at most 256 A8R8G8B8 entries.
constexpr uint32_t kPaletteEntries = 256;

thread_local GuestTexture* tTrackedTexture = nullptr;
thread_local uint32_t tPalette = 0;
// Holds just an address and publishes no other data, so relaxed ordering is enough.
std::atomic<uint32_t> gLastPalette {0};
LogOnce gOutsideGuestMemoryTold;

// The pack that applies now, empty for none.
std::span<const uint8_t> ActiveControllerIconPack() {
    const ControllerIconPackChoice choice = ChooseControllerIconPack(
        Config::ControllerIcons.Value, input::InputDeviceKind.lastGamepad.load(std::memory_order_relaxed));
    // The choice is used as an array index below, so None has to be turned away first.
    if (choice == ControllerIconPackChoice::None) return {};
    return HostDevice->controllerIconPacks[static_cast<size_t>(choice)];
}

// Loads `image` as the replacement of `texture`; an earlier one goes.
void ReplaceWith(GuestTexture* texture, std::span<const uint8_t> image) {
    HostTexturePtr replacement = LoadTextureFromMemory(image.data(), image.size());
    // An image that fails to load leaves the earlier replacement in place.
    if (!replacement) return;
    // Takes ownership of the old replacement, which is destroyed when the function returns, after
    // the new pointer has been stored.
    HostTexturePtr earlier(texture->replacement);
    texture->replacement = replacement.release();
}

} // namespace

GuestTexture* TrackedTexture() {
    return tTrackedTexture;
}

void SetTrackedTexture(GuestTexture* texture) {
    tTrackedTexture = texture;
}

void RecordPalette(uint32_t paletteAddress) {
    tPalette = paletteAddress;
    gLastPalette.store(paletteAddress, std::memory_order_relaxed);
}

uint32_t CurrentPalette() {
    // Zero means "none recorded" for the thread, so a thread that records 0 also falls through to
    // the shared value.
    return tPalette ? tPalette : gLastPalette.load(std::memory_order_relaxed);
}

PaletteEntries CurrentPaletteEntries() {
    const uint32_t address = CurrentPalette();
    if (address < kGuestPageZeroSize) return {};
    // The count shrinks near the end of guest memory: a palette starting 40 bytes before it yields
    // min(256, 40 / 4) = 10 entries. Addresses in page zero, including 0, were refused above.
    return {
        GuestToHost<const uint32_t>(address),
        static_cast<uint32_t>(std::min<uint64_t>(kPaletteEntries, (kGuestMemorySize - address) / sizeof(uint32_t)))};
}

void ResetTrackedTextureState() {
    tTrackedTexture = nullptr;
    tPalette = 0;
    gLastPalette.store(0, std::memory_order_relaxed);
}

void CopyTextureToGPU(GuestTexture* texture) {
    if (!texture || !HostDevice) return;
    GuestImage& image = texture->image;
    const uint32_t formatWord = image.resource.format;
    const uint32_t code = XboxFormatWordCode(formatWord);
    // Asked for its warning on formats without a conversion; the copy rule
    // itself converts P8.
    XBFormatComponentConverter::NeedsConversion(code);
    const GuestTextureLayout layout =
        LayOutGuestTexture(formatWord, image.resource.size, image.guestWidth, image.guestHeight, texture->depth);

    // A Data word of 0x01234000 is read at 0x81234000; a word that already has the bit is
    // unchanged.
    const uint32_t dataAddress = image.resource.data | kPhysicalAddressBit;
    if (layout.sourceSize > kGuestMemorySize - dataAddress) {
        gOutsideGuestMemoryTold.Error(
            "CopyTextureToGPU", "A texture's data at 0x{:08X} runs past guest memory; it is not uploaded", dataAddress);
        return;
    }
    const uint8_t* source = GuestToHost<const uint8_t>(dataAddress);

    const PaletteEntries palette = CurrentPaletteEntries();

    std::span<const uint8_t> pack = ActiveControllerIconPack();
    // A texture without a host texture still goes through the loop, because an icon match needs
    // only the source texels.
    const RenderTextureDesc* desc = image.texture ? &image.texture->getDesc() : nullptr;
    Error error;
    std::unique_ptr<RenderBuffer> upload;
    uint8_t* mapped = nullptr;
    if (desc) {
        upload = HostDevice->device->createBuffer(RenderBufferDesc::UploadBuffer(layout.uploadSize), &error);
        if (upload) mapped = static_cast<uint8_t*>(upload->map());
        if (!mapped) {
            LogError("CopyTextureToGPU", "An upload buffer of {} bytes could not be made: {}", layout.uploadSize,
                     error.Message().empty() ? "it cannot be mapped" : error.Message());
            return;
        }
    }

    // The records copied: those the host texture has room for.
    std::vector<size_t> prepared;
    for (size_t k = 0; k < layout.subresources.size(); ++k) {
        const TextureSubresource& sub = layout.subresources[k];
        if (!pack.empty()) {
            // Hashes the raw guest texels, before any unswizzling or palette conversion, so the
            // hash does not depend on the current palette. A depth of 1 with 64 rows of 256 bytes
            // covers 16384 bytes.
            const uint64_t bytes = uint64_t(sub.depth) * sub.rowCount * sub.sourceRowPitch;
            const uint64_t hash = XXH3_64bits(source + sub.sourceOffset, bytes);
            if (auto icon = FindControllerIcon(pack, hash)) {
                ReplaceWith(texture, *icon);
                // Subresources prepared before the match are still copied below; the remaining
                // ones are skipped.
                break;
            }
        }
        // Subresources are ordered by face, then by level. With 3 levels, k = 7 is level 7 % 3 = 1
        // of face 7 / 3 = 2.
        const uint32_t level = static_cast<uint32_t>(k % layout.levelCount);
        const uint32_t face = static_cast<uint32_t>(k / layout.levelCount);
        // A null desc implies a null mapped pointer, so testing mapped first guards the desc reads
        // after it.
        if (!mapped || level >= desc->mipLevels || face >= desc->arraySize) continue;
        CopyGuestTextureSubresource(code, sub, source, layout.sourceSize, mapped, palette.entries, palette.count);
        prepared.push_back(k);
    }
    if (!upload) return;
    upload->unmap();

    const RenderTexture* hostTexture = image.texture;
    // The upload buffer is released when this function returns, so the copies must have finished
    // by the time this call comes back.
    ExecuteCopyCommandList([&](RenderCommandList* list) {
        list->barriers(RenderBarrierStage::COPY, {hostTexture, RenderTextureLayout::COPY_DEST});
        for (size_t k : prepared) {
            const uint32_t level = static_cast<uint32_t>(k % layout.levelCount);
            const uint32_t face = static_cast<uint32_t>(k / layout.levelCount);
            list->copyTextureRegion(
                RenderTextureCopyLocation::Subresource(hostTexture, level, face),
                RenderTextureCopyLocation::PlacedFootprint(
                    upload.get(), GuestSubresourceFootprint(layout.subresources[k], 0, image.format)));
        }
        // The render thread may already count the texture as shader-read.
        list->barriers(RenderBarrierStage::GRAPHICS, {hostTexture, RenderTextureLayout::SHADER_READ});
    });
}
