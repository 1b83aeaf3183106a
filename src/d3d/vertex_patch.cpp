/*
 * Rewrites vertex data whose Xbox attribute formats have no direct host form, and adjusts vertices
 * that differ only in stride. ApplyVertexPatch finds the stream's conversion list in the current
 * layout, takes a zeroed output block and converts attribute by attribute with ConvertAttribute.
 * WrittenSize tells it beforehand how far each write reaches, so the two switches must change
 * together. RepackVertices needs no layout and only trims or pads each vertex.
 */
#include "d3d/vertex_patch.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "d3d/vertex_shader_state.h"
#include "gpu/staging_memory.h"
#include "gpu/translate/vertex_layout.h"
#include "runtime/guest_heap.h"

namespace {

// The packed normal: x and y are 11-bit fields, z a 10-bit field, each
// signed; negative values reach -1 at the field's lowest value, positive ones
// +1 at its highest.
constexpr uint32_t kPackedXBits = 11, kPackedYBits = 11, kPackedZBits = 10;
constexpr uint32_t kPackedYShift = kPackedXBits, kPackedZShift = kPackedXBits + kPackedYBits;
// These fill a missing fourth component with one: 0x7FFF and 255 read as 1.0 in normalised
// formats, while a plain short holds the number 1 itself.
constexpr int16_t kNormShortOne = 0x7FFF;
constexpr int16_t kShortOne = 1;
constexpr uint8_t kByteOne = 255;

// Moves the field to the top of the word and shifts it back arithmetically to extend its sign. For
// 11 bits, 0x400 becomes -1024 and gives -1024 / 1024 = -1, and 0x3FF gives 1023 / 1023 = 1.
float UnpackSignedField(uint32_t word, uint32_t shift, uint32_t bits) {
    const uint32_t field = (word >> shift) & ((1u << bits) - 1);
    const int32_t value = static_cast<int32_t>(field << (32 - bits)) >> (32 - bits);
    const float negativeScale = static_cast<float>(1u << (bits - 1));
    const float positiveScale = negativeScale - 1.0f;
    return static_cast<float>(value) / (value < 0 ? negativeScale : positiveScale);
}

// Advances the caller's pointer past the value, so successive calls write side by side. The memcpy
// allows an address that is not aligned for T.
template <typename T>
void Put(uint8_t*& out, T value) {
    std::memcpy(out, &value, sizeof value);
    out += sizeof value;
}

// Writes one attribute of Xbox type `type` read at `in` (`sourceSize` bytes)
// into `out`; false for NONE, which writes nothing.
bool ConvertAttribute(uint32_t type, const uint8_t* in, uint32_t sourceSize, uint8_t* out) {
    namespace t = xbox_vertex_type;
    switch (type) {
    case t::kNone: return false;
    case t::kNormShort1:
    case t::kShort1:
        // One short becomes two, the second 0, to fill four bytes.
        std::memcpy(out, in, 2);
        std::memset(out + 2, 0, 2);
        return true;
    case t::kNormShort2: std::memcpy(out, in, 4); return true;
    case t::kNormShort3:
        // Three shorts take 6 bytes and the added fourth brings them to 8.
        std::memcpy(out, in, 6);
        out += 6;
        Put(out, kNormShortOne);
        return true;
    case t::kShort3:
        std::memcpy(out, in, 6);
        out += 6;
        Put(out, kShortOne);
        return true;
    case t::kNormShort4: std::memcpy(out, in, 8); return true;
    case t::kPackedByte1: {
        const uint8_t bytes[4] = {in[0], 0, 0, kByteOne};
        std::memcpy(out, bytes, 4);
        return true;
    }
    case t::kPackedByte2: {
        const uint8_t bytes[4] = {in[0], in[1], 0, kByteOne};
        std::memcpy(out, bytes, 4);
        return true;
    }
    case t::kPackedByte3: {
        const uint8_t bytes[4] = {in[0], in[1], in[2], kByteOne};
        std::memcpy(out, bytes, 4);
        return true;
    }
    case t::kPackedByte4: std::memcpy(out, in, 4); return true;
    case t::kNormPacked3: {
        uint32_t word;
        std::memcpy(&word, in, 4);
        Put(out, UnpackSignedField(word, 0, kPackedXBits));
        Put(out, UnpackSignedField(word, kPackedYShift, kPackedYBits));
        Put(out, UnpackSignedField(word, kPackedZShift, kPackedZBits));
        return true;
    }
    // The source holds three floats that become x, y and w. Put writes z = 0 at byte 8 and moves
    // the pointer to byte 12, where the third source float lands: 12 bytes in, 16 out.
    case t::kFloat2H:
        std::memcpy(out, in, 8);
        out += 8;
        Put(out, 0.0f);
        std::memcpy(out, in + 8, 4);
        return true;
    default: std::memcpy(out, in, sourceSize); return true;
    }
}

// Bytes ConvertAttribute writes for a type (what the host size must hold).
uint32_t WrittenSize(uint32_t type, uint32_t sourceSize) {
    namespace t = xbox_vertex_type;
    // Must match ConvertAttribute case by case, as the bounds check in ApplyVertexPatch relies on
    // it. A packed normal, for example, reads 4 bytes but writes 12.
    switch (type) {
    case t::kNone: return 0;
    case t::kNormShort1:
    case t::kShort1:
    case t::kNormShort2:
    case t::kPackedByte1:
    case t::kPackedByte2:
    case t::kPackedByte3:
    case t::kPackedByte4: return 4;
    case t::kNormShort3:
    case t::kShort3:
    case t::kNormShort4: return 8;
    case t::kNormPacked3: return 12;
    case t::kFloat2H: return 16;
    default: return sourceSize;
    }
}

} // namespace

const VertexStreamLayout* FindVertexStreamLayout(const VertexLayout* layout, uint32_t stream) {
    if (!layout) return nullptr;
    for (uint32_t i = 0; i < layout->streamCount && i < kVertexAttributeSlotCount; ++i) {
        if (layout->streams[i].stream == stream) return &layout->streams[i];
    }
    return nullptr;
}

const VertexLayout* CurrentVertexLayout() {
    return GetVertexDeclaration(CurrentVertexShaderHandle, VertexShaderMode == kVertexShaderModeFixedFunction);
}

// Null means either that the stream needs no conversion or that the physical heap is full; only
// the second is logged. Otherwise the caller receives a new block and the source stays untouched.
void* ApplyVertexPatch(const void* source, uint8_t stream, uint32_t vertexCount, uint32_t sourceStride,
                       uint32_t hostStride, bool toStaging) {
    const VertexStreamLayout* record = FindVertexStreamLayout(CurrentVertexLayout(), stream);
    if (!record || !(record->flags & kVertexStreamNeedsConversion)) return nullptr;
    const uint64_t bytes = uint64_t(hostStride) * vertexCount;
    uint8_t* out = nullptr;
    if (toStaging) {
        out = static_cast<uint8_t*>(AllocateStaging(static_cast<uint32_t>(bytes)));
    } else {
        // Asks for at least one byte besides the header, so a call with no vertices still gets a
        // block.
        out = static_cast<uint8_t*>(GuestHeap::AllocPhysical(std::max<uint64_t>(bytes, 1) + kPhysicalHeaderSize));
        if (!out) {
            LogError("ApplyVertexPatch", "The physical heap has no {} bytes for rewritten vertices", bytes);
            return nullptr;
        }
    }
    // Leaves zeros in gaps between attributes and in any attribute the loop leaves out.
    std::memset(out, 0, bytes);
    const auto* in = static_cast<const uint8_t*>(source);
    const uint32_t elementCount = std::min<uint32_t>(record->elementCount, kVertexAttributeSlotCount);
    bool noneTold = false;
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const uint8_t* read = in + uint64_t(sourceStride) * i;
        uint8_t* write = out + uint64_t(hostStride) * i;
        uint32_t readAt = 0, writeAt = 0;
        for (uint32_t e = 0; e < elementCount; ++e) {
            const VertexConversionEntry& entry = record->conversions[e];
            // A negative size counts as 0, so the read position never moves backwards.
            const auto sourceSize = static_cast<uint32_t>(std::max(entry.sourceSize, 0));
            // An attribute that would reach past either vertex is left out.
            if (readAt + sourceSize > sourceStride || writeAt + WrittenSize(entry.xboxType, sourceSize) > hostStride)
                break;
            // The flag lives outside the vertex loop, so a NONE attribute is logged once per call
            // and not for each vertex.
            if (!ConvertAttribute(entry.xboxType, read + readAt, sourceSize, write + writeAt) && !noneTold) {
                noneTold = true;
                LogWarning("ApplyVertexPatch", "X_D3DVSDT_NONE");
            }
            // Both positions advance by the entry's own sizes, also after NONE, so the next
            // attribute keeps its place.
            readAt += sourceSize;
            writeAt += entry.hostSize;
        }
    }
    return out;
}

// The two buffers must not overlap, since both paths use memcpy. The destination needs hostStride
// x vertexCount bytes.
void RepackVertices(void* destination, const void* source, uint32_t vertexCount, uint32_t sourceStride,
                    uint32_t hostStride) {
    auto* out = static_cast<uint8_t*>(destination);
    const auto* in = static_cast<const uint8_t*>(source);
    if (sourceStride == hostStride) {
        std::memcpy(out, in, uint64_t(hostStride) * vertexCount);
        return;
    }
    // From stride 12 to 16, 12 bytes are copied and 4 zeroed; from 16 to 12, the last 4 source
    // bytes are dropped and the memset has length 0.
    const uint32_t kept = std::min(sourceStride, hostStride);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        std::memcpy(out + uint64_t(hostStride) * i, in + uint64_t(sourceStride) * i, kept);
        std::memset(out + uint64_t(hostStride) * i + kept, 0, hostStride - kept);
    }
}
