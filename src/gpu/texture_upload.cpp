// UploadTexture on the render thread: the texture's CPU copy (the console's
// layout: faces, then levels, swizzled or block-compressed) laid out by the
// shared upload layout in the slot's upload pool and copied into every
// level and face the texture has; P8 indices become the colours of the
// palette the command carries.
#include <algorithm>

#include "gpu/draw_state.h"
#include "gpu/guest_resource.h"
#include "gpu/guest_texture_layout.h"
#include "gpu/host_device.h"
#include "gpu/render_command_handlers.h"
#include "gpu/render_thread_state.h"
#include "gpu/xbox_texture_format.h"

using namespace plume;

namespace {

// A swizzled single-slice texture larger than this in both directions may
// be a movie frame.
constexpr uint32_t kMovieCandidateSide = 256;

} // namespace

void HandleUploadTexture(const render_command::UploadTexture& command) {
    GuestTexture* texture = command.texture;
    if (!texture) return;
    GuestImage& image = texture->image;
    const uint32_t formatWord = image.resource.format;
    const uint32_t code = XboxFormatWordCode(formatWord);
    texture->movieCandidate = XboxFormatStorage(code) == XboxTextureStorage::Swizzled && texture->depth <= 1 &&
                              image.width > kMovieCandidateSide && image.height > kMovieCandidateSide;
    if (!image.texture || !texture->cpuCopy) return;

    TrackTextureLayout(&image, kLayoutCopyDestination);
    FlushTextureBarriers();
    const GuestTextureLayout layout =
        LayOutGuestTexture(formatWord, image.resource.size, image.guestWidth, image.guestHeight, texture->depth);
    UploadAllocation upload =
        CurrentUploadPool().Allocate(static_cast<uint32_t>(layout.uploadSize), kUploadSubresourceAlignment);
    if (!upload) return;
    const RenderTextureDesc& desc = image.texture->getDesc();
    const uint32_t levels = std::min(layout.levelCount, desc.mipLevels);
    const uint32_t faces = std::min(layout.faceCount, desc.arraySize);
    RenderCommandList* list = CurrentFrameList();
    for (uint32_t face = 0; face < faces; ++face) {
        for (uint32_t level = 0; level < levels; ++level) {
            const TextureSubresource& subresource = layout.subresources[face * layout.levelCount + level];
            CopyGuestTextureSubresource(layout.formatCode, subresource, texture->cpuCopy, texture->cpuCopySize,
                                        upload.cpu, command.palette, command.palette ? command.paletteEntries : 0);
            list->copyTextureRegion(
                RenderTextureCopyLocation::Subresource(image.texture, level, face),
                RenderTextureCopyLocation::PlacedFootprint(
                    upload.buffer, GuestSubresourceFootprint(subresource, upload.offset, image.format)));
        }
    }
}
