// An independent statement of the console's texel swizzle, for checking the
// unswizzle routine and as the benchmark's baseline: each texel's position is
// found by walking its coordinates bit by bit. Written apart from the
// routine's masks and masked increments on purpose.
#pragma once

#include <cstdint>
#include <cstring>

namespace morton_reference {

// Position of element (x, y, z) in a swizzled w x h x d box: at each power
// of two that is below a side, the next bit of the position takes the
// coordinate's bit, in the order x, y, z.
inline uint64_t SwizzledIndex(uint32_t x, uint32_t y, uint32_t z, uint32_t w, uint32_t h, uint32_t d) {
    uint64_t index = 0;
    uint32_t position = 0;
    for (uint32_t level = 0; level < 32; ++level) {
        const uint64_t side = uint64_t(1) << level;
        if (side >= w && side >= h && side >= d) break;
        if (side < w) index |= uint64_t((x >> level) & 1) << position++;
        if (side < h) index |= uint64_t((y >> level) & 1) << position++;
        if (side < d) index |= uint64_t((z >> level) & 1) << position++;
    }
    return index;
}

// Element by element into a linear destination; positions at or past
// `sourceSize` give zero. Elements of 1, 2 or 4 bytes.
template <typename Element>
void UnswizzleElements(const uint8_t* source, uint64_t sourceSize, uint32_t w, uint32_t h, uint32_t d,
                       uint8_t* destination, uint32_t rowPitch, uint32_t slicePitch) {
    for (uint32_t z = 0; z < d; ++z) {
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const uint64_t at = SwizzledIndex(x, y, z, w, h, d) * sizeof(Element);
                Element element {};
                if (at + sizeof(Element) <= sourceSize) std::memcpy(&element, source + at, sizeof element);
                std::memcpy(destination + uint64_t(z) * slicePitch + uint64_t(y) * rowPitch +
                                uint64_t(x) * sizeof element,
                            &element, sizeof element);
            }
        }
    }
}

inline void Unswizzle(const uint8_t* source, uint64_t sourceSize, uint32_t w, uint32_t h, uint32_t d,
                      uint32_t elementBytes, uint8_t* destination, uint32_t rowPitch, uint32_t slicePitch) {
    if (elementBytes == 1) UnswizzleElements<uint8_t>(source, sourceSize, w, h, d, destination, rowPitch, slicePitch);
    if (elementBytes == 2) UnswizzleElements<uint16_t>(source, sourceSize, w, h, d, destination, rowPitch, slicePitch);
    if (elementBytes == 4) UnswizzleElements<uint32_t>(source, sourceSize, w, h, d, destination, rowPitch, slicePitch);
}

} // namespace morton_reference
