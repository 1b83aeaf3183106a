// The one texel conversion the host performs on guest textures: palettised
// (P8) texels become 32-bit colours. Every other format whose host format
// differs is uploaded unchanged, with a warning.
#pragma once

#include <cstdint>

namespace XBFormatComponentConverter {

// Whether texels of format `code` are converted on upload: true for P8. A
// row that names a different host format but has no conversion logs
// "XBFormatComponentConverter: Missing function conversion for texture!"
// (warning, "*") and answers false, as do codes past the table and rows
// without component encoding or conversion note. Any thread.
bool NeedsConversion(uint32_t code);

// Converts a swizzled P8 box of width x height x depth indices into 32-bit
// texels (each the palette's A8R8G8B8 colour for its index, as stored) at
// `destination`, rows destinationRowPitch and slices destinationSlicePitch
// apart, and returns true. The indices are first unswizzled into a temporary
// physical guest-heap block with the source pitches; at most `sourceSize`
// bytes of `source` are read. An index at or past `paletteEntries` (every
// index when `palette` is null, which is logged once per process) gives
// transparent black. Any code but P8 returns false (logging as
// NeedsConversion does) and writes nothing. When the guest heap has no
// temporary block the box is written transparent black, an error is logged
// and the result is false. Any thread; takes the physical heap's lock around
// the temporary block only.
bool Convert(uint32_t code, const uint8_t* source, uint64_t sourceSize, uint32_t width, uint32_t height,
             uint32_t sourceRowPitch, uint32_t sourceSlicePitch, uint8_t* destination, uint32_t destinationRowPitch,
             uint32_t destinationSlicePitch, uint32_t depth, const uint32_t* palette, uint32_t paletteEntries);

} // namespace XBFormatComponentConverter
