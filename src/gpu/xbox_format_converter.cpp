/*
 * Expands palettised textures to 32-bit texels and reports which formats need that. Convert
 * unswizzles the indices into a temporary guest-heap block, then looks each one up in the palette
 * while writing the destination rows. The block is freed before the successful return.
 */
#include "gpu/xbox_format_converter.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/log.h"
#include "gpu/texture_unswizzle.h"
#include "gpu/xbox_texture_format.h"
#include "runtime/guest_heap.h"

namespace {

std::atomic<bool> missingPaletteLogged {false};

// Every texel of the box transparent black.
void ClearBox(uint8_t* destination, uint32_t width, uint32_t height, uint32_t depth, uint32_t rowPitch,
              uint32_t slicePitch) {
    // Offsets are computed in 64 bits, and only the texels of each row are cleared, so pitch
    // padding keeps its bytes.
    for (uint32_t z = 0; z < depth; ++z) {
        for (uint32_t y = 0; y < height; ++y) {
            std::memset(destination + uint64_t(z) * slicePitch + uint64_t(y) * rowPitch, 0, uint64_t(width) * 4);
        }
    }
}

} // namespace

namespace XBFormatComponentConverter {

bool NeedsConversion(uint32_t code) {
    const XboxFormatInfo* row = FindXboxFormat(code);
    // Depth rows such as F16 have a note but no component encoding, so they leave here without the
    // warning.
    if (!row || row->encoding == XboxComponentEncoding::None || !row->conversionNote) return false;
    if (code == kXboxFormatP8) return true;
    LogWarning("*", "XBFormatComponentConverter: Missing function conversion for texture!");
    return false;
}

bool Convert(uint32_t code, const uint8_t* source, uint64_t sourceSize, uint32_t width, uint32_t height,
             uint32_t sourceRowPitch, uint32_t sourceSlicePitch, uint8_t* destination, uint32_t destinationRowPitch,
             uint32_t destinationSlicePitch, uint32_t depth, const uint32_t* palette, uint32_t paletteEntries) {
    if (code != kXboxFormatP8) {
        // Called for its warning alone; the answer is not needed.
        NeedsConversion(code);
        return false;
    }
    // Pitches that cannot hold the box would let the unswizzle write past the
    // temporary block; widen them.
    const uint32_t rowPitch = std::max(sourceRowPitch, width);
    // With width 64, height 64 and a source row pitch of 32, the row pitch becomes 64 and the
    // slice pitch at least 4096.
    const uint64_t slicePitch = std::max<uint64_t>(sourceSlicePitch, uint64_t(rowPitch) * height);
    // An empty box still asks for one byte, so its size is never zero.
    const uint64_t size = std::max<uint64_t>(slicePitch * depth, 1);
    uint8_t* indices = GuestHeap::PhysicalInstance
                           ? static_cast<uint8_t*>(GuestHeap::AllocPhysical(size + kPhysicalHeaderSize))
                           : nullptr;
    if (!indices) {
        LogError("XBFormatComponentConverter", "No guest memory for a palette conversion of {} bytes", size);
        // A false result for P8 therefore still leaves defined texels behind, unlike one for
        // another code.
        ClearBox(destination, width, height, depth, destinationRowPitch, destinationSlicePitch);
        return false;
    }
    UnswizzleBox(source, sourceSize, width, height, depth, 1, indices, rowPitch, static_cast<uint32_t>(slicePitch));

    if (!palette) {
        // With no entries each index fails the range test below, so the null palette is never
        // read.
        paletteEntries = 0;
        if (!missingPaletteLogged.exchange(true)) {
            LogWarning("XBFormatComponentConverter", "A P8 texture has no palette; its texels are transparent black");
        }
    }
    for (uint32_t z = 0; z < depth; ++z) {
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* in = indices + z * slicePitch + uint64_t(y) * rowPitch;
            uint8_t* out = destination + uint64_t(z) * destinationSlicePitch + uint64_t(y) * destinationRowPitch;
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t texel = 0;
                // With 128 entries, index 200 keeps the zero texel. Copying by memcpy puts no
                // alignment demand on the palette or the destination.
                if (in[x] < paletteEntries) std::memcpy(&texel, palette + in[x], sizeof texel);
                std::memcpy(out + uint64_t(x) * 4, &texel, sizeof texel);
            }
        }
    }
    GuestHeap::Free(indices);
    return true;
}

} // namespace XBFormatComponentConverter
