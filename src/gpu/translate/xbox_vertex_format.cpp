/*
 * Turns a vertex shader handle into a vertex format. An object handle gives a pointer into guest
 * memory, and any other handle is read as an FVF code and unpacked into the caller's buffer.
 * Unpacking takes the fields in a fixed order and keeps a running offset, so each element starts
 * where the one before it ended.
 */
#include "gpu/translate/xbox_vertex_format.h"

#include <algorithm>
#include <cstring>

#include "runtime/guest_memory.h"

namespace {

// FVF code fields.
constexpr uint32_t kFvfPositionMask = 0xE;
constexpr uint32_t kFvfXyz = 2;
constexpr uint32_t kFvfXyzrhw = 4;
constexpr uint32_t kFvfXyzb1 = 6;
constexpr uint32_t kFvfXyzb4 = 12;
constexpr uint32_t kFvfXyzb5 = 14; // taken as plain XYZ
constexpr uint32_t kFvfNormal = 0x10;
constexpr uint32_t kFvfDiffuse = 0x40;
constexpr uint32_t kFvfSpecular = 0x80;
constexpr uint32_t kFvfTextureCountShift = 8;
constexpr uint32_t kFvfTextureCountMask = 0xF;
constexpr uint32_t kFvfTextureSizeShift = 16;
constexpr uint32_t kFvfTextureSets = 4;

// Xbox data types FVF decoding produces: 1-4 floats, a packed colour.
constexpr uint32_t XboxFloats(uint32_t count) {
    // Three floats give 0x32, four give 0x42.
    return (count << 4) | 0x2;
}
constexpr uint32_t kXboxColour = 0x40;

void Put(XboxVertexFormat* out, uint32_t slot, uint32_t type, uint32_t offset) {
    out->slots[slot].stream = 0;
    out->slots[slot].offset = offset;
    out->slots[slot].type = type;
}

} // namespace

// For 0x152 the position is at 0, the normal at 12, the diffuse colour at 24 and one two-component
// texture set at 28.
void DecodeFvf(uint32_t fvf, XboxVertexFormat* out) {
    std::memset(out, 0, sizeof *out);
    uint32_t offset = 0;
    const uint32_t position = fvf & kFvfPositionMask;
    if (position == kFvfXyz || position == kFvfXyzb5) {
        Put(out, vertex_slot::kPosition, XboxFloats(3), 0);
        offset = 12;
    } else if (position == kFvfXyzrhw) {
        Put(out, vertex_slot::kPosition, XboxFloats(4), 0);
        out->flags |= vertex_format_flag::kPreTransformed;
        offset = 16;
    } else if (position >= kFvfXyzb1 && position <= kFvfXyzb4) {
        // The position codes go up in steps of two: 6 gives one weight, 8 two, 12 four.
        const uint32_t weights = (position - kFvfXyzb1) / 2 + 1;
        Put(out, vertex_slot::kPosition, XboxFloats(3), 0);
        Put(out, vertex_slot::kBlendWeights, XboxFloats(weights), 12);
        offset = 12 + 4 * weights;
    }
    if (fvf & kFvfNormal) {
        Put(out, vertex_slot::kNormal, XboxFloats(3), offset);
        offset += 12;
    }
    if (fvf & kFvfDiffuse) {
        Put(out, vertex_slot::kDiffuse, kXboxColour, offset);
        offset += 4;
        out->flags |= vertex_format_flag::kDiffuse;
    }
    if (fvf & kFvfSpecular) {
        Put(out, vertex_slot::kSpecular, kXboxColour, offset);
        offset += 4;
        out->flags |= vertex_format_flag::kSpecular;
    }
    const uint32_t sets = std::min((fvf >> kFvfTextureCountShift) & kFvfTextureCountMask, kFvfTextureSets);
    for (uint32_t k = 0; k < sets; ++k) {
        const uint32_t sizeBits = (fvf >> (kFvfTextureSizeShift + 2 * k)) & 3;
        // The size bits are not in counting order: 0, 1, 2 and 3 mean 2, 3, 4 and 1 components.
        const uint32_t components = ((sizeBits + 1) & 3) + 1;
        Put(out, vertex_slot::kTexture0 + k, XboxFloats(components), offset);
        out->textureComponentCounts[k] = static_cast<uint8_t>(components);
        offset += 4 * components;
    }
    for (VertexAttributeSlot& slot : out->slots) {
        // A type still zero from the memset marks a slot that was not filled, as no type stored
        // above is zero.
        if (slot.type == 0) slot.type = kXboxVertexTypeNone;
    }
}

const XboxVertexFormat* DecodeVertexFormat(uint32_t handle, XboxVertexFormat* fvfBuffer) {
    if (IsVertexShaderObjectHandle(handle)) {
        const uint64_t object = handle - 1;
        // The sum is done in 64 bits, so an address near the top of the 32-bit range cannot wrap
        // past the bound.
        if (object == 0 || object + sizeof(XboxVertexFormat) > kGuestMemorySize) return nullptr;
        // This is the guest's own object, not a copy, and fvfBuffer is left untouched.
        return reinterpret_cast<const XboxVertexFormat*>(GuestMemoryBase + object);
    }
    DecodeFvf(handle, fvfBuffer);
    return fvfBuffer;
}
