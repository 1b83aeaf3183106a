// The game's description of its vertex data: the header of an Xbox
// vertex-shader object (flags, texture-coordinate sizes and 16 attribute
// slots, each a stream, a byte offset and an Xbox data type), or a
// fixed-function vertex format code (FVF) decoded into the same header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Attribute registers, as the slots are numbered.
constexpr uint32_t kVertexAttributeSlotCount = 16;
namespace vertex_slot {
constexpr uint32_t kPosition = 0;
constexpr uint32_t kBlendWeights = 1;
constexpr uint32_t kNormal = 2;
constexpr uint32_t kDiffuse = 3;
constexpr uint32_t kSpecular = 4;
constexpr uint32_t kFog = 5;
constexpr uint32_t kPointSize = 6;
constexpr uint32_t kBackDiffuse = 7;
constexpr uint32_t kBackSpecular = 8;
constexpr uint32_t kTexture0 = 9; // texture coordinates 0-3 at 9-12, further ones at 13-15
} // namespace vertex_slot

// Header flags.
namespace vertex_format_flag {
constexpr uint32_t kPreTransformed = 0x2;
constexpr uint32_t kProgram = 0x10;
constexpr uint32_t kDiffuse = 0x400;
constexpr uint32_t kSpecular = 0x800;
constexpr uint32_t kBackDiffuse = 0x1000;
constexpr uint32_t kBackSpecular = 0x2000;
} // namespace vertex_format_flag

// Xbox data type of an attribute without data.
constexpr uint32_t kXboxVertexTypeNone = 0x02;

struct VertexAttributeSlot {
    uint32_t stream;
    uint32_t offset; // bytes from the vertex start
    uint32_t type;   // Xbox data type code
    uint8_t tessellationType;
    uint8_t tessellationSource;
    uint8_t reserved[2];
};
static_assert(sizeof(VertexAttributeSlot) == 16);

// The header of the game's vertex-shader objects (276 bytes; the object's
// push-buffer words follow it).
struct XboxVertexFormat {
    uint32_t header0;
    uint32_t flags; // vertex_format_flag bits
    uint32_t header8;
    uint32_t pushBufferWordCount; // of the object's push-buffer words; 0 means 10,000
    uint8_t textureComponentCounts[4];
    VertexAttributeSlot slots[kVertexAttributeSlotCount];
};
static_assert(sizeof(XboxVertexFormat) == 276 && std::is_standard_layout_v<XboxVertexFormat>);
static_assert(offsetof(XboxVertexFormat, flags) == 4 && offsetof(XboxVertexFormat, pushBufferWordCount) == 12 &&
              offsetof(XboxVertexFormat, textureComponentCounts) == 16 && offsetof(XboxVertexFormat, slots) == 20);

// A handle with bit 0 set names a vertex-shader object at handle - 1;
// otherwise it is an FVF code.
constexpr bool IsVertexShaderObjectHandle(uint32_t handle) {
    return (handle & 1) != 0;
}

// Decodes an FVF code into `out` (zeroed first): position by bits 1-3,
// normal (0x10), diffuse (0x40), specular (0x80) and up to four texture
// sets (count in bits 8-11, sizes in the two bits at 16 + 2k) on stream 0
// at running offsets; every slot without data gets type 0x02. Pure.
void DecodeFvf(uint32_t fvf, XboxVertexFormat* out);

// The description of a vertex-shader handle: for an object handle its
// header in guest memory (null when the object does not lie inside guest
// memory), for an FVF code its decoding into `fvfBuffer`, the caller's own
// buffer (so threads never share one). Needs guest memory for objects.
const XboxVertexFormat* DecodeVertexFormat(uint32_t handle, XboxVertexFormat* fvfBuffer);
