// UnswizzleBox against the independent per-texel reference, and the bit
// orders the console's layout fixes; never a read past the source.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#include "gpu/texture_unswizzle.h"
#include "morton_reference.h"
#include "support/guarded_bytes.h"

namespace {

// Source bytes that each element can be told apart by.
std::vector<uint8_t> PatternBytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 131 + (i >> 8) * 7 + 1);
    return bytes;
}

// A destination with padding after each row and slice, pre-filled so bytes
// that must stay untouched are seen.
struct Destination {
    Destination(uint32_t w, uint32_t h, uint32_t d, uint32_t elementBytes)
        : rowPitch(w * elementBytes + 12), slicePitch(rowPitch * h + 36), bytes(size_t(slicePitch) * d, 0xEE) {}
    uint32_t rowPitch;
    uint32_t slicePitch;
    std::vector<uint8_t> bytes;
};

struct Shape {
    uint32_t w, h, d;
};

// Unswizzles `content` (all of it readable, nothing after it) with
// UnswizzleBox and with the reference, expects the same bytes and returns
// UnswizzleBox's destination.
Destination ExpectSameAsReference(const std::vector<uint8_t>& content, const Shape& s, uint32_t elementBytes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << "x" << s.d << " of " << elementBytes);
    GuardedSource source(content);
    Destination expected(s.w, s.h, s.d, elementBytes);
    Destination actual(s.w, s.h, s.d, elementBytes);
    morton_reference::Unswizzle(source.data(), content.size(), s.w, s.h, s.d, elementBytes, expected.bytes.data(),
                                expected.rowPitch, expected.slicePitch);
    UnswizzleBox(source.data(), content.size(), s.w, s.h, s.d, elementBytes, actual.bytes.data(), actual.rowPitch,
                 actual.slicePitch);
    EXPECT_EQ(actual.bytes, expected.bytes);
    return actual;
}

} // namespace

TEST(UnswizzleBox, MatchesTheReferenceForEveryShapeAndElementSize) {
    // clang-format off
    const Shape shapes[] = {
        {1, 1, 1}, {4, 4, 1}, {8, 2, 1}, {2, 8, 1}, {1, 16, 1}, {16, 1, 1}, {32, 16, 1}, {64, 64, 1},
        {4, 4, 4}, {8, 4, 2}, {2, 2, 8}, {1, 1, 8}, {16, 2, 4},
    };
    // clang-format on
    for (const Shape& s : shapes) {
        for (uint32_t elementBytes : {1u, 2u, 4u}) {
            ExpectSameAsReference(PatternBytes(uint64_t(s.w) * s.h * s.d * elementBytes), s, elementBytes);
        }
    }
}

TEST(UnswizzleBox, BitOrdersOfSquareAndNarrowTextures) {
    // Source element i holds i; destination (x, y) shows where it came from.
    struct Case {
        uint32_t w, h;
        std::vector<std::array<uint32_t, 3>> sourceOf; // {x, y, source element}
    };
    const Case cases[] = {
        // 4x4: x in bit 0, y in bit 1, x in bit 2, y in bit 3.
        {4, 4, {{1, 0, 1}, {0, 1, 2}, {2, 0, 4}, {0, 2, 8}, {3, 1, 7}, {1, 3, 11}, {3, 3, 15}}},
        // 8x2: x takes bits 0, 2 and 3, y only bit 1.
        {8, 2, {{1, 0, 1}, {0, 1, 2}, {2, 0, 4}, {4, 0, 8}, {7, 0, 13}, {7, 1, 15}, {5, 1, 11}}},
        // 1x8: only y has bits, so rows stay in order.
        {1, 8, {{0, 1, 1}, {0, 5, 5}, {0, 7, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        std::vector<uint32_t> source(c.w * c.h);
        std::iota(source.begin(), source.end(), 0u);
        std::vector<uint32_t> linear(c.w * c.h, 0xFFFFFFFF);
        UnswizzleBox(reinterpret_cast<const uint8_t*>(source.data()), source.size() * 4, c.w, c.h, 1, 4,
                     reinterpret_cast<uint8_t*>(linear.data()), c.w * 4, c.w * c.h * 4);
        for (const auto& [x, y, from] : c.sourceOf) EXPECT_EQ(linear[y * c.w + x], from) << x << "," << y;
    }
}

TEST(UnswizzleBox, SidesThatAreNotPowersOfTwoNeverReadPastTheSource) {
    // Positions reach past w x h elements when a side is not a power of two;
    // those elements are written as zero from exactly the bytes given.
    for (const Shape& s : {Shape {3, 3, 1}, Shape {5, 3, 1}, Shape {100, 100, 1}, Shape {3, 5, 3}, Shape {7, 1, 1}}) {
        for (uint32_t elementBytes : {1u, 2u, 4u}) {
            ExpectSameAsReference(PatternBytes(uint64_t(s.w) * s.h * s.d * elementBytes), s, elementBytes);
        }
    }
}

TEST(UnswizzleBox, ShortSourceGivesZeroForTheMissingElements) {
    const std::vector<uint8_t> bytes = PatternBytes(100); // 25 whole elements of an 8x8 level
    Destination actual = ExpectSameAsReference(bytes, {8, 8, 1}, 4);
    uint32_t element;
    std::memcpy(&element, actual.bytes.data() + 7 * actual.rowPitch + 7 * 4, 4);
    EXPECT_EQ(element, 0u) << "element 63 lies past the 100 bytes";
}

TEST(UnswizzleBox, OtherElementSizesWriteNothing) {
    const std::vector<uint8_t> source = PatternBytes(4 * 4 * 16);
    for (uint32_t elementBytes : {0u, 3u, 8u, 16u}) {
        std::vector<uint8_t> destination(4 * 4 * 16, 0xEE);
        UnswizzleBox(source.data(), source.size(), 4, 4, 1, elementBytes, destination.data(), 64, 256);
        EXPECT_EQ(destination, std::vector<uint8_t>(4 * 4 * 16, 0xEE)) << elementBytes;
    }
}
