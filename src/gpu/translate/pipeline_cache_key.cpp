/*
 * Turns a PipelineState into a key that still means the same in a later run, by replacing pointers
 * to shaders and declarations with content hashes and copied elements. PipelineLookupHash builds
 * the key, then hashes it; a state that cannot be keyed gets the hash of the state itself instead.
 * Keys read back from a file take the other path, through IsValidPipelineCacheKey, which checks
 * their codes against the host's ranges before they are used as enum values.
 */
#include "gpu/translate/pipeline_cache_key.h"

#include <cstring>

#include <xxhash.h>

#include "gpu/guest_shader.h"
#include "gpu/translate/prebuilt_shader_table.h"
#include "gpu/vertex_declaration_record.h"

using plume::RenderFormat;

namespace {

// Host codes above which a key field is out of range.
constexpr uint32_t kMaxBlendFactor = 17;
constexpr uint32_t kMaxCullMode = 3;
constexpr uint32_t kMaxComparisonOrStencilOp = 8;
constexpr uint32_t kMaxBlendOperation = 5;
constexpr uint32_t kMaxTopology = 6;
constexpr uint32_t kMaxRenderFormat = 75;
constexpr uint32_t kMaxVertexShaderMode = kVertexPathProgrammable;
constexpr size_t kReserved92Offset = 92;

// Content hash of a shader record: its row's hash, else its own.
uint64_t ContentHash(const GuestShader& shader) {
    return shader.prebuiltRow ? shader.prebuiltRow->hash : shader.hash;
}

// Takes the field's offset in PipelineState and finds its place in the key. The copy is needed
// because words in the packed key may be unaligned. It reads four bytes, so it suits only 32-bit
// fields that are part of the keyed state.
uint32_t KeyWord(const PipelineCacheKey& key, size_t stateOffset) {
    uint32_t value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&key) + KeyOffsetOfStateField(stateOffset), sizeof value);
    return value;
}

#define TW_KEY_WORD(key, field) KeyWord(key, offsetof(PipelineState, field))

// Formats a pipeline can draw into as colour: plain (not typeless, not
// block-compressed, not three-component 32-bit) non-depth formats.
bool IsColourRenderable(uint32_t code) {
    // Code 0 means the pipeline has no colour target, which is allowed.
    if (code == 0) return true;
    // Tested before the cast, so the plume helpers below are not asked about codes beyond the
    // range.
    if (code > kMaxRenderFormat) return false;
    const auto format = static_cast<RenderFormat>(code);
    switch (format) {
    case RenderFormat::R32G32B32A32_TYPELESS:
    case RenderFormat::R32G32B32_TYPELESS:
    case RenderFormat::R32G32B32_FLOAT:
    case RenderFormat::R32G32B32_UINT:
    case RenderFormat::R32G32B32_SINT:
    case RenderFormat::R16G16B16A16_TYPELESS:
    case RenderFormat::R32G32_TYPELESS:
    case RenderFormat::R8G8B8A8_TYPELESS:
    case RenderFormat::R16G16_TYPELESS:
    case RenderFormat::R32_TYPELESS:
    case RenderFormat::R8G8_TYPELESS:
    case RenderFormat::R16_TYPELESS:
    case RenderFormat::R8_TYPELESS:
    case RenderFormat::R16G16_SSCALED: // vertex-input formats
    case RenderFormat::R16G16B16A16_SSCALED:
    case RenderFormat::R8G8B8A8_USCALED: return false;
    default: break;
    }
    return !plume::RenderFormatIsDepth(format) && !plume::RenderFormatIsBlockCompressed(format) &&
           format != RenderFormat::COUNT;
}

// Code 0 stands for no depth target and is accepted.
bool IsDepthFormat(uint32_t code) {
    return code == 0 || (code < kMaxRenderFormat && plume::RenderFormatIsDepth(static_cast<RenderFormat>(code)));
}

bool ValidElements(const PipelineCacheKey& key) {
    // Refusing 0 first also keeps the index elementCount - 1 below from wrapping round.
    if (key.elementCount == 0 || key.elementCount > kMaxKeyedVertexElements) return false;
    // Elements are read by value: inside the packed key they may be unaligned.
    for (uint32_t i = 0; i + 1 < key.elementCount; ++i) {
        const VertexElement element = key.elements[i];
        if (element.stream >= kPipelineStreamCount || element.type >= kVertexElementEndType) return false;
    }
    const VertexElement last = key.elements[key.elementCount - 1];
    return last.stream == kVertexElementEndStream || last.type == kVertexElementEndType;
}

bool ValidSampleCount(uint32_t count) {
    return count == 1 || count == 2 || count == 4 || count == 8;
}

} // namespace

// Returns false when the state cannot be named by content: a programmable vertex path without a
// shader, a shader whose content hash is 0, no declaration, or more elements than the key has room
// for. The key is then only partly filled and must not be used.
bool BuildPipelineCacheKey(const PipelineState& state, PipelineCacheKey& key) {
    // Every byte is written once (the key is packed without padding): this
    // runs on every pipeline lookup of the render thread.
    key.hash = 0;
    // The mode is part of the key because the vertex hash alone is ambiguous: its source depends
    // on the path chosen below.
    key.vertexShaderMode = state.vertexShaderMode;
    key.fixedFunctionPixel = state.fixedFunctionPixel;

    switch (state.vertexShaderMode) {
    case kVertexPathFixedFunction: key.vertexShaderHash = state.fixedFunctionVertexHash; break;
    case kVertexPathPreTransformed: key.vertexShaderHash = 0; break;
    default:
        if (!state.vertexShader) return false;
        key.vertexShaderHash = ContentHash(*state.vertexShader);
        if (key.vertexShaderHash == 0) return false;
        break;
    }

    // A hash of 0 with fixedFunctionPixel not 1 means that there is no pixel shader. That is why a
    // real shader whose content hash is 0 is refused below: its key would look the same.
    key.pixelShaderHash = 0;
    if (state.fixedFunctionPixel == 1) {
        key.pixelShaderHash = state.fixedFunctionPixelHash;
    } else if (state.pixelShader) {
        key.pixelShaderHash = ContentHash(*state.pixelShader);
        if (key.pixelShaderHash == 0) return false;
    }

    const VertexDeclaration* declaration = state.vertexDeclaration;
    if (!declaration) return false;
    const uint32_t count = declaration->elementCount;
    // Checked before the copy, which would otherwise write past the key's element array.
    if (count > kMaxKeyedVertexElements) return false;
    key.declarationHash = declaration->hash;
    key.elementCount = count;
    // A fixed-size clear (inlined) before the declaration's elements.
    auto* elements = reinterpret_cast<uint8_t*>(key.elements);
    // Slots past the declaration's end must be zero, or two keys of the same state could differ by
    // what the caller's key held before.
    std::memset(elements, 0, sizeof key.elements);
    std::memcpy(elements, declaration->elements, count * sizeof(VertexElement));

    // Copies one contiguous run of the state's bytes, so the key follows the field order of
    // PipelineState: moving a field within this run changes what saved keys mean.
    std::memcpy(key.state, reinterpret_cast<const uint8_t*>(&state) + kKeyedStateOffset, kKeyedStateBytes);
    return true;
}

uint64_t HashPipelineCacheKey(const PipelineCacheKey& key) {
    // Hashing starts past the beginning of the key and covers a fixed number of bytes, so the
    // result depends on each of them being set.
    return XXH3_64bits(reinterpret_cast<const uint8_t*>(&key) + kPipelineCacheKeyHashedOffset,
                       kPipelineCacheKeyHashedBytes);
}

uint64_t PipelineLookupHash(const PipelineState& state, PipelineCacheKey& key, bool* keyed) {
    *keyed = BuildPipelineCacheKey(state, key);
    // The returned hash still serves for looking up the pipeline in this run, but key.hash stays 0
    // and `keyed` tells the caller that the key is unusable.
    if (!*keyed) return HashPipelineState(state);
    key.hash = HashPipelineCacheKey(key);
    return key.hash;
}

// Judges element layout and code ranges only; the hash field and the shader hashes play no part in
// the answer, so a valid key may still name a shader that does not exist.
bool IsValidPipelineCacheKey(const PipelineCacheKey& key) {
    if (!ValidElements(key)) return false;
    if (key.vertexShaderMode > kMaxVertexShaderMode) return false;
    for (uint32_t factor : {TW_KEY_WORD(key, srcBlend), TW_KEY_WORD(key, destBlend), TW_KEY_WORD(key, srcBlendAlpha),
                            TW_KEY_WORD(key, destBlendAlpha)}) {
        if (factor > kMaxBlendFactor) return false;
    }
    if (TW_KEY_WORD(key, cullMode) > kMaxCullMode) return false;
    // The limits are inclusive: a code of 8 passes and 9 is refused. The word at state offset 92
    // is held to the same range as the comparison and stencil codes.
    for (uint32_t code :
         {TW_KEY_WORD(key, depthFunc), TW_KEY_WORD(key, stencilFunc), TW_KEY_WORD(key, stencilFailOp),
          TW_KEY_WORD(key, stencilDepthFailOp), TW_KEY_WORD(key, stencilPassOp), KeyWord(key, kReserved92Offset)}) {
        if (code > kMaxComparisonOrStencilOp) return false;
    }
    if (TW_KEY_WORD(key, blendOp) > kMaxBlendOperation || TW_KEY_WORD(key, blendOpAlpha) > kMaxBlendOperation)
        return false;
    const uint32_t topology = TW_KEY_WORD(key, primitiveTopology);
    // Unlike the blend, cull and comparison codes above, a topology of 0 is refused.
    if (topology == 0 || topology > kMaxTopology) return false;
    // Only 1, 2, 4 and 8 pass, so 0 and 3 are refused.
    if (!ValidSampleCount(TW_KEY_WORD(key, sampleCount))) return false;
    return IsColourRenderable(TW_KEY_WORD(key, colorFormat)) && IsDepthFormat(TW_KEY_WORD(key, depthFormat));
}
