/*
 * Works out where each face and mip level of an Xbox texture lies in its source data and in an
 * upload buffer, then fills that buffer. LayOutGuestTexture comes first; its subresources then go
 * to the copy, which picks palette conversion, unswizzling or plain row copying by format code,
 * and to the footprint function, which describes the same upload bytes for a texture copy. The
 * source is packed without gaps while the upload side is aligned, so every subresource carries two
 * separate offsets.
 */
#include "gpu/guest_texture_layout.h"

#include <algorithm>
#include <cstring>

#include "gpu/draw_state.h"
#include "gpu/texture_unswizzle.h"
#include "gpu/xbox_format_converter.h"
#include "gpu/xbox_texture_format.h"

namespace {

constexpr uint32_t kCubeFaces = 6;

uint64_t RoundUp(uint64_t value, uint64_t alignment) {
    // With an alignment of 256, 300 becomes 555 / 256 * 256 = 512, and 256 stays 256.
    return (value + alignment - 1) / alignment * alignment;
}

uint32_t LevelSide(uint32_t side, uint32_t level) {
    return std::max(side >> level, 1u);
}

// Source pitch, destination pitch (before rounding) and row count of a level.
TextureSubresource LevelShape(uint32_t code, uint32_t width, uint32_t height, uint32_t depth) {
    TextureSubresource level;
    level.width = width;
    level.height = height;
    level.depth = depth;
    if (XboxFormatStorage(code) == XboxTextureStorage::Compressed) {
        // Partial blocks count as whole ones: a row 10 texels wide takes 13 / 4 = 3 blocks. Rows
        // are block rows here, so 10 texel rows give a rowCount of 3.
        level.sourceRowPitch = (width + 3) / 4 * XboxFormatBlockBytes(code);
        level.rowCount = (height + 3) / 4;
        level.destinationRowPitch = level.sourceRowPitch;
    } else {
        level.sourceRowPitch = width * XboxFormatBitsPerTexel(code) / 8;
        level.rowCount = height;
        // A palette index grows to a four-byte colour, so a P8 row of 100 texels needs 400
        // destination bytes before rounding.
        level.destinationRowPitch = code == kXboxFormatP8 ? width * 4 : level.sourceRowPitch;
    }
    level.destinationRowPitch = static_cast<uint32_t>(RoundUp(level.destinationRowPitch, kUploadRowPitchAlignment));
    return level;
}

// Bytes of the source readable from `offset` on, at most `wanted`.
uint64_t Readable(uint64_t sourceSize, uint64_t offset, uint64_t wanted) {
    // The test comes first because an offset past the end would make the unsigned subtraction wrap
    // to a huge count.
    return offset < sourceSize ? std::min(wanted, sourceSize - offset) : 0;
}

// Copies `bytes` from source offset `from` (of a source `sourceSize` long) to
// `to`; what lies past the source is written as zero.
void CopyBounded(const uint8_t* source, uint64_t sourceSize, uint64_t from, uint8_t* to, uint64_t bytes) {
    const uint64_t readable = Readable(sourceSize, from, bytes);
    if (readable) std::memcpy(to, source + from, readable);
    // For a 100-byte source, 16 bytes from offset 90 become 10 copied and 6 zeroed, so a short
    // source leaves no stale bytes in the upload buffer.
    std::memset(to + readable, 0, bytes - readable);
}

// Copies the rows of `subresource`, one source row after another, to
// successive destination rows: in one piece when both pitches agree.
void CopyRows(const TextureSubresource& subresource, const uint8_t* source, uint64_t sourceSize, uint8_t* destination) {
    const uint64_t rows = uint64_t(subresource.depth) * subresource.rowCount;
    const uint64_t pitch = subresource.sourceRowPitch;
    // With equal pitches neither side has gaps between rows or slices, so all slices form one run.
    if (pitch == subresource.destinationRowPitch) {
        CopyBounded(source, sourceSize, subresource.sourceOffset, destination, rows * pitch);
        return;
    }
    // The destination pitch is the source pitch rounded up, so each row fits; the padding after it
    // is not written.
    for (uint64_t row = 0; row < rows; ++row) {
        CopyBounded(source, sourceSize, subresource.sourceOffset + row * pitch,
                    destination + row * subresource.destinationRowPitch, pitch);
    }
}

} // namespace

GuestTextureLayout LayOutGuestTexture(uint32_t formatWord, uint32_t sizeWord, uint32_t width, uint32_t height,
                                      uint32_t depth) {
    GuestTextureLayout layout;
    layout.formatCode = XboxFormatWordCode(formatWord);
    // A nonzero size word means a single level, whatever mip count the format word holds.
    layout.levelCount = sizeWord ? 1 : std::max(XboxFormatWordMipLevels(formatWord), 1u);
    layout.faceCount = XboxFormatWordIsCubeMap(formatWord) ? kCubeFaces : 1;
    depth = std::max(depth, 1u);
    layout.subresources.reserve(size_t(layout.levelCount) * layout.faceCount);
    // Levels run inside faces, so level l of face f is at index f * levelCount + l.
    for (uint32_t face = 0; face < layout.faceCount; ++face) {
        for (uint32_t level = 0; level < layout.levelCount; ++level) {
            TextureSubresource subresource = LevelShape(layout.formatCode, LevelSide(width, level),
                                                        LevelSide(height, level), LevelSide(depth, level));
            const uint64_t rows = uint64_t(subresource.depth) * subresource.rowCount;
            subresource.sourceOffset = layout.sourceSize;
            subresource.destinationOffset = layout.uploadSize;
            layout.sourceSize += rows * subresource.sourceRowPitch;
            // Only the upload side is rounded; the source offset moves on by the exact byte count,
            // as the next level follows directly.
            layout.uploadSize += RoundUp(rows * subresource.destinationRowPitch, kUploadSubresourceAlignment);
            layout.subresources.push_back(subresource);
        }
    }
    return layout;
}

bool CopyGuestTextureSubresource(uint32_t formatCode, const TextureSubresource& subresource, const uint8_t* source,
                                 uint64_t sourceSize, uint8_t* upload, const uint32_t* palette,
                                 uint32_t paletteEntries) {
    uint8_t* destination = upload + subresource.destinationOffset;
    const uint32_t destinationSlicePitch = subresource.destinationRowPitch * subresource.rowCount;
    // The clamp keeps the pointer within the source or just at its end; readable is then 0 if
    // nothing is left.
    const uint8_t* start = source + std::min(subresource.sourceOffset, sourceSize);
    const uint64_t readable = Readable(sourceSize, subresource.sourceOffset, sourceSize);
    // This is the one path whose result can be false, as it passes on the converter's answer.
    if (formatCode == kXboxFormatP8) {
        return XBFormatComponentConverter::Convert(
            formatCode, start, readable, subresource.width, subresource.height, subresource.sourceRowPitch,
            subresource.sourceRowPitch * subresource.rowCount, destination, subresource.destinationRowPitch,
            destinationSlicePitch, subresource.depth, palette, paletteEntries);
    }
    if (XboxFormatStorage(formatCode) == XboxTextureStorage::Swizzled) {
        UnswizzleBox(start, readable, subresource.width, subresource.height, subresource.depth,
                     XboxFormatBitsPerTexel(formatCode) / 8, destination, subresource.destinationRowPitch,
                     destinationSlicePitch);
        return true;
    }
    // Takes the unshifted source, because CopyRows adds the subresource's offset itself.
    CopyRows(subresource, source, sourceSize, destination);
    return true;
}

plume::RenderTextureFootprint GuestSubresourceFootprint(const TextureSubresource& subresource, uint64_t bufferOffset,
                                                        plume::RenderFormat format) {
    plume::RenderTextureFootprint footprint;
    footprint.offset = bufferOffset + subresource.destinationOffset;
    footprint.format = format;
    footprint.width = subresource.width;
    footprint.height = subresource.height;
    footprint.depth = subresource.depth;
    const uint32_t texelsPerElement = RenderFormatIsBlockRow(format) ? 4 : 1;
    // The row width is in texels, not bytes: a 256-byte pitch gives 64 at four bytes per texel,
    // and 256 / 8 * 4 = 128 for blocks of eight bytes.
    footprint.rowWidth = subresource.destinationRowPitch / RenderFormatByteSize(format) * texelsPerElement;
    return footprint;
}
