// One element of a vertex declaration in the Direct3D 9 layout, as the
// vertex-declaration code builds them from the game's vertex formats; an
// array of them ends with the end element.
#pragma once

#include <cstdint>
#include <type_traits>

struct VertexElement {
    uint16_t stream = 0;
    uint16_t offset = 0;
    uint8_t type = 0; // element type (format code): 0 FLOAT1 ... 16 FLOAT16_4, 17 unused
    uint8_t method = 0;
    uint8_t usage = 0;
    uint8_t usageIndex = 0;

    bool operator==(const VertexElement&) const = default;
};
static_assert(sizeof(VertexElement) == 8 && std::has_unique_object_representations_v<VertexElement>);

// An element counts as the end of its array when its stream is 0xFF or its
// type is 17 (the end element has both).
constexpr uint16_t kVertexElementEndStream = 0xFF;
constexpr uint8_t kVertexElementEndType = 17;
constexpr VertexElement kVertexElementEnd {kVertexElementEndStream, 0, kVertexElementEndType, 0, 0, 0};

// Element types of the integer formats the skinned templates read.
namespace vertex_element_type {
constexpr uint8_t kShort2 = 6;
constexpr uint8_t kShort4 = 7;
constexpr uint8_t kShort2N = 9;
constexpr uint8_t kShort4N = 10;
constexpr uint8_t kUShort2N = 11;
constexpr uint8_t kUShort4N = 12;
} // namespace vertex_element_type
