#include "gpu/texture_unswizzle.h"

#include <cstring>

namespace {

// The bits of a swizzled element index that belong to each coordinate.
struct SwizzleMasks {
    uint64_t x = 0, y = 0, z = 0;
};

// Hands out bit positions from bit 0 upwards: for each power of two below a
// side, the next bit goes to x, then y, then z.
SwizzleMasks MakeSwizzleMasks(uint32_t width, uint32_t height, uint32_t depth) {
    SwizzleMasks masks;
    uint64_t bit = 1;
    auto take = [&bit](uint64_t& mask) {
        mask |= bit;
        bit <<= 1;
    };
    for (uint64_t side = 1; side < width || side < height || side < depth; side <<= 1) {
        if (side < width) take(masks.x);
        if (side < height) take(masks.y);
        if (side < depth) take(masks.z);
    }
    return masks;
}

// The next coordinate spread over `mask` (the masked increment): carries
// ripple through the bits outside the mask.
inline uint64_t NextSpread(uint64_t spread, uint64_t mask) {
    return (spread - mask) & mask;
}

// `limit` is the number of whole elements the source holds; `checked` says
// whether some element index can reach it.
template <typename Element, bool checked>
void Unswizzle(const uint8_t* source, uint64_t limit, uint32_t width, uint32_t height, uint32_t depth,
               const SwizzleMasks& masks, uint8_t* destination, uint32_t rowPitch, uint32_t slicePitch) {
    uint64_t zs = 0;
    for (uint32_t z = 0; z < depth; ++z, zs = NextSpread(zs, masks.z)) {
        uint64_t ys = 0;
        for (uint32_t y = 0; y < height; ++y, ys = NextSpread(ys, masks.y)) {
            uint8_t* row = destination + uint64_t(z) * slicePitch + uint64_t(y) * rowPitch;
            const uint64_t yz = ys | zs;
            uint64_t xs = 0;
            for (uint32_t x = 0; x < width; ++x, xs = NextSpread(xs, masks.x)) {
                const uint64_t index = xs | yz;
                Element element {};
                if (!checked || index < limit) std::memcpy(&element, source + index * sizeof(Element), sizeof element);
                std::memcpy(row + uint64_t(x) * sizeof(Element), &element, sizeof element);
            }
        }
    }
}

template <typename Element>
void UnswizzleElements(const uint8_t* source, uint64_t sourceSize, uint32_t width, uint32_t height, uint32_t depth,
                       uint8_t* destination, uint32_t rowPitch, uint32_t slicePitch) {
    const SwizzleMasks masks = MakeSwizzleMasks(width, height, depth);
    const uint64_t limit = sourceSize / sizeof(Element);
    // The largest index any element of the box has: every coordinate bit set.
    const uint64_t largest = masks.x | masks.y | masks.z;
    if (largest < limit) {
        Unswizzle<Element, false>(source, limit, width, height, depth, masks, destination, rowPitch, slicePitch);
    } else {
        Unswizzle<Element, true>(source, limit, width, height, depth, masks, destination, rowPitch, slicePitch);
    }
}

} // namespace

void UnswizzleBox(const uint8_t* source, uint64_t sourceSize, uint32_t width, uint32_t height, uint32_t depth,
                  uint32_t elementBytes, uint8_t* destination, uint32_t destinationRowPitch,
                  uint32_t destinationSlicePitch) {
    switch (elementBytes) {
    case 1:
        UnswizzleElements<uint8_t>(source, sourceSize, width, height, depth, destination, destinationRowPitch,
                                   destinationSlicePitch);
        break;
    case 2:
        UnswizzleElements<uint16_t>(source, sourceSize, width, height, depth, destination, destinationRowPitch,
                                    destinationSlicePitch);
        break;
    case 4:
        UnswizzleElements<uint32_t>(source, sourceSize, width, height, depth, destination, destinationRowPitch,
                                    destinationSlicePitch);
        break;
    default: break;
    }
}
