// Where the levels and faces of a guest texture lie in guest memory, and how
// they are laid out in an upload buffer for the copy into the host texture.
// Both texture uploads (the render thread's and the guest texture hooks')
// use this one layout and copy rule. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "plume/render_types.h"

// Upload footprints: rows at multiples of 256 bytes, subresources at
// multiples of 512.
constexpr uint32_t kUploadRowPitchAlignment = 256;
constexpr uint32_t kUploadSubresourceAlignment = 512;

// One level of one face (the same record shape as the host UI's texture
// loader uses).
struct TextureSubresource {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint64_t sourceOffset = 0;      // from the texture's data address
    uint64_t destinationOffset = 0; // in the upload buffer
    uint32_t sourceRowPitch = 0;    // bytes per row (per 4x4 block row for DXT)
    uint32_t destinationRowPitch = 0;
    uint32_t rowCount = 0; // rows (block rows for DXT) per slice
};

struct GuestTextureLayout {
    uint32_t formatCode = 0;
    uint32_t levelCount = 0;
    uint32_t faceCount = 0;
    // Face by face, and level by level within a face: the source order.
    std::vector<TextureSubresource> subresources;
    uint64_t sourceSize = 0; // bytes the subresources span in guest memory
    uint64_t uploadSize = 0; // bytes of the upload buffer
};

// The layout of a guest texture from its Format and Size header words and
// the size of its level 0 (a depth of 0 counts as 1). Levels: 1 when the
// Size word is non-zero (a linear texture), else the Format word's mip count
// (at least 1); faces: 6 for a cube map. Level n is level 0's size shifted
// right by n, each side at least 1; source subresources follow each other
// without gaps. DXT formats count 4x4 blocks of 8 (DXT1) or 16 bytes; other
// formats width x bits / 8 bytes a row (16 bits for an empty row of the
// format table or a code past it); P8 rows become width x 4 bytes of colour
// in the upload. Destination rows are rounded up to 256 bytes, subresources
// start at multiples of 512.
GuestTextureLayout LayOutGuestTexture(uint32_t formatWord, uint32_t sizeWord, uint32_t width, uint32_t height,
                                      uint32_t depth);

// Copies subresource `subresource` of a texture of format `formatCode` from
// its guest bytes (`source`, the texture's data, `sourceSize` bytes readable)
// into `upload` (the upload buffer's start) at its destination offset: P8
// through the palette (`palette` of `paletteEntries` A8R8G8B8 colours, may be
// null), swizzled formats through UnswizzleBox, linear and compressed ones in
// one piece when both row pitches agree, else row by row. Reads no source
// byte past sourceSize (what is missing is written as zero). Returns false
// only when a P8 conversion failed (see XBFormatComponentConverter::Convert).
bool CopyGuestTextureSubresource(uint32_t formatCode, const TextureSubresource& subresource, const uint8_t* source,
                                 uint64_t sourceSize, uint8_t* upload, const uint32_t* palette,
                                 uint32_t paletteEntries);

// The placed footprint of `subresource` in an upload buffer whose layout
// starts at `bufferOffset`, for a host texture of `format`: row length = the
// destination pitch over the format's element bytes, times 4 (texels a
// block row) for the block-compressed formats.
plume::RenderTextureFootprint GuestSubresourceFootprint(const TextureSubresource& subresource, uint64_t bufferOffset,
                                                        plume::RenderFormat format);
