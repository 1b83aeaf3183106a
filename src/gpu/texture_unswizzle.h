// Unswizzling: the console stores most textures with their texels in Morton
// order (x, y and z bits interleaved from bit 0 upwards; a dimension that runs
// out of bits takes no more, so a non-square texture has the rest of its
// larger dimension's bits in one run at the top).
#pragma once

#include <cstdint>

// Writes the texels of a swizzled box of width x height x depth elements of
// `elementBytes` (1, 2 or 4; any other size writes nothing) to a linear
// destination: element (x, y, z) at destination + z * destinationSlicePitch +
// y * destinationRowPitch + x * elementBytes. Never reads past `sourceSize`
// bytes of `source`: an element whose swizzled position lies beyond them (a
// box whose sides are not powers of two, or short data) is written as zero.
// Any thread.
void UnswizzleBox(const uint8_t* source, uint64_t sourceSize, uint32_t width, uint32_t height, uint32_t depth,
                  uint32_t elementBytes, uint8_t* destination, uint32_t destinationRowPitch,
                  uint32_t destinationSlicePitch);
