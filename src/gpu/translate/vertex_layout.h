// The host's reading of an Xbox vertex description: the Direct3D 9-style
// vertex elements (with fixed-function usages, or TEXCOORD i for input
// register i in the program form) and, per vertex stream, which attributes
// must be rewritten before upload because the host has no format for their
// Xbox type. Layouts are made once per distinct description and form and
// kept for the whole run; the draw entries read their stream records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "gpu/translate/xbox_vertex_format.h"
#include "gpu/vertex_element.h"

// Element types (the Direct3D 9 declaration codes).
namespace vertex_element_type {
constexpr uint8_t kFloat1 = 0;
constexpr uint8_t kFloat2 = 1;
constexpr uint8_t kFloat3 = 2;
constexpr uint8_t kFloat4 = 3;
constexpr uint8_t kD3dColor = 4;
constexpr uint8_t kUByte4 = 5;
constexpr uint8_t kUByte4N = 8;
constexpr uint8_t kUDec3 = 13;
constexpr uint8_t kDec3N = 14;
constexpr uint8_t kFloat16_2 = 15;
constexpr uint8_t kFloat16_4 = 16;
constexpr uint8_t kCount = 17; // also the end element's type
} // namespace vertex_element_type

// Element usages (the Direct3D 9 codes).
namespace vertex_usage {
constexpr uint8_t kPosition = 0;
constexpr uint8_t kBlendWeight = 1;
constexpr uint8_t kBlendIndices = 2;
constexpr uint8_t kNormal = 3;
constexpr uint8_t kPointSize = 4;
constexpr uint8_t kTexCoord = 5;
constexpr uint8_t kTangent = 6;
constexpr uint8_t kBinormal = 7;
constexpr uint8_t kColor = 10;
constexpr uint8_t kFog = 11;
constexpr uint8_t kCount = 14;
} // namespace vertex_usage

// "POSITION", "BLENDWEIGHT", ... "SAMPLE" for usages 0-13; "UNKNOWN" above.
const char* VertexUsageName(uint8_t usage);

// How one Xbox data type reaches the host.
struct XboxVertexTypeInfo {
    uint32_t xboxType;
    uint8_t elementType;
    uint8_t sourceSize; // bytes in the guest's stream
    uint8_t hostSize;   // bytes after the rewrite
    bool converts;      // the stream data must be rewritten
};

// The row of an Xbox data type; null for 0x02 (no data) and every code the
// table lacks (no element).
const XboxVertexTypeInfo* FindXboxVertexType(uint32_t xboxType);

// One attribute of a stream record, in element order.
struct VertexConversionEntry {
    uint32_t xboxType;
    int32_t sourceSize;
    uint8_t elementType;
    uint8_t reserved[3];
    uint32_t hostSize;
};
static_assert(sizeof(VertexConversionEntry) == 16);

// One vertex stream of a layout (272 bytes).
struct VertexStreamLayout {
    uint32_t flags;      // bit 0: some attribute of the stream must be rewritten
    uint16_t hostOffset; // running host offset; after the last attribute the host stride
    uint16_t reserved6;
    uint32_t elementCount;
    uint16_t stream;
    uint16_t reserved14;
    VertexConversionEntry conversions[kVertexAttributeSlotCount];
};
static_assert(sizeof(VertexStreamLayout) == 272);
constexpr uint32_t kVertexStreamNeedsConversion = 1;

constexpr uint32_t kMaxLayoutElements = kVertexAttributeSlotCount + 1; // and the end element

struct VertexLayout {
    uint64_t key;
    VertexStreamLayout streams[kVertexAttributeSlotCount]; // the first streamCount in use
    VertexElement* elements;                               // points at elementStorage, ended by the end element
    uint32_t streamCount;
    uint8_t present[kVertexAttributeSlotCount]; // 1: the attribute slot produced an element
    VertexElement elementStorage[kMaxLayoutElements];
};
static_assert(std::is_standard_layout_v<VertexLayout>);
static_assert(offsetof(VertexLayout, streams) == 8 && offsetof(VertexLayout, elements) == 8 + 16 * 272);

// Number of elements before the end element.
uint32_t VertexElementCount(const VertexElement* elements);

// The layout of a vertex-shader handle in the fixed-function form (usages
// by attribute) or the program form (TEXCOORD i for slot i); the key is
// XXH3-64 of the description's 256 slot bytes, XOR 1 for the program form.
// Made on first use and kept for the run; decoding, lookup and insertion run
// under one lock, so any thread may ask. An object handle outside guest
// memory gives the layout of a description without slots.
VertexLayout* GetVertexDeclaration(uint32_t handle, bool fixedFunction);

// Builds a layout from a description (the work GetVertexDeclaration does on
// a miss; key left 0). Pure; for the cache and for tests.
void BuildVertexLayout(const XboxVertexFormat& format, bool fixedFunction, VertexLayout* layout);

// Appends slot `slotNumber`'s element and conversion entry to the layout
// being built, opening a stream record when the slot's stream differs from
// the current one. False (nothing appended) for an Xbox type without a host
// element or a stream of 16 or more.
bool ConvertVertexAttributeType(uint32_t slotNumber, const VertexAttributeSlot& slot, bool fixedFunction,
                                VertexLayout* layout, uint32_t* elementCount);
