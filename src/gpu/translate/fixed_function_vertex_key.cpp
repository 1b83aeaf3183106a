/*
 * Reduces a vertex key to the values that matter to a variant and hashes the result. Switched-off
 * features have their dependent bytes cleared, while a mask of the attributes still needed is
 * built up along the way and finally applied to the key's own attribute mask. Hashing works on a
 * copy, so the caller's key stays as it was.
 */
#include "gpu/translate/fixed_function_vertex_key.h"

#include <algorithm>
#include <cstring>

#include <xxhash.h>

#include "gpu/translate/xbox_vertex_format.h"

void NormaliseFixedFunctionVertexKey(FixedFunctionVertexKey& key) {
    using namespace ff_key;
    using ff_key::kLighting, ff_key::kPointScale;
    // Attribute bits the variant reads.
    constexpr uint32_t kPosition = 1u << vertex_slot::kPosition, kWeights = 1u << vertex_slot::kBlendWeights,
                       kNormal = 1u << vertex_slot::kNormal, kDiffuse = 1u << vertex_slot::kDiffuse,
                       kSpecularBit = 1u << vertex_slot::kSpecular, kBackDiffuse = 1u << vertex_slot::kBackDiffuse,
                       kBackSpecular = 1u << vertex_slot::kBackSpecular;
    constexpr uint8_t kSourceColour1 = 1, kSourceColour2 = 2;
    // Any nonzero flag becomes 1, so flags of 1 and 255 hash alike.
    for (uint32_t b : {kImplicitWeight, kTwoSided, kLocalViewer, kNormalize, kFogEnable, kPointSprite, kPointScale,
                       kSpecular, kLighting})
        key[b] = key[b] != 0;
    const bool lighting = key[kLighting] != 0;
    if (!lighting) {
        key[kTwoSided] = key[kLocalViewer] = key[kSpecular] = 0;
        std::fill_n(&key[kLightTypes], 8, 0);
        std::fill_n(&key[kMaterialSources], 4, 0);
    } else if (std::all_of(&key[kLightTypes], &key[kLightTypes] + 8, [](uint8_t t) { return t == 0; })) {
        key[kLocalViewer] = 0;
    }
    uint32_t mask = kPosition;
    // The weights bit drops out only with an implicit weight and fewer than two matrices; with 2
    // matrices it stays.
    if (!(key[kImplicitWeight] && key[kWorldMatrices] < 2)) mask |= kWeights;
    bool used[4] = {};
    bool normalsForTexGen = false;
    for (uint32_t s = 0; s < 4; ++s) {
        key[kTransformFlags + s] = key[kTransformFlags + s] != 0;
        const uint8_t gen = key[kTexGen + s];
        if (gen != 0) {
            // Generated coordinates take the place of a vertex set, so the index is cleared and
            // marks no set as used.
            key[kTexCoordIndex + s] = 0;
            normalsForTexGen |= gen == 1 || gen == 3 || gen == 5;
        } else if (const uint8_t c = key[kTexCoordIndex + s]; c <= 3) {
            used[c] = true;
            mask |= 1u << (vertex_slot::kTexture0 + c);
        }
    }
    if (lighting || normalsForTexGen) {
        mask |= kNormal;
    } else {
        key[kNormalize] = 0;
    }
    if (lighting) {
        const uint8_t* sources = &key[kMaterialSources];
        const bool colour1 = std::find(sources, sources + 4, kSourceColour1) != sources + 4;
        const bool colour2 = std::find(sources, sources + 4, kSourceColour2) != sources + 4;
        if (colour1) mask |= kDiffuse;
        // Fog mode 0 with fog on keeps the specular attribute even when no material source names
        // it.
        if (colour2 || (key[kFogEnable] && key[kFogMode] == 0)) mask |= kSpecularBit;
        if (key[kTwoSided]) {
            if (colour1) mask |= kBackDiffuse;
            if (colour2) mask |= kBackSpecular;
        } else {
            mask |= kBackDiffuse | kBackSpecular;
        }
    } else {
        mask |= kDiffuse | kSpecularBit | kBackDiffuse | kBackSpecular;
    }
    for (uint32_t c = 0; c < 4; ++c) {
        // If all four stages take set 0 without generation, only component count 0 survives and
        // the other three become 0.
        if (!used[c]) key[kComponentCounts + c] = 0;
    }
    if (!key[kFogEnable]) key[kFogMode] = 0;
    if (!key[kPointSprite]) key[ff_key::kPointScale] = 0;
    uint32_t attributes;
    std::memcpy(&attributes, &key[kAttributeMask], sizeof attributes);
    // Masking only clears bits: an attribute that was not marked as defaulted never becomes so
    // here.
    attributes &= mask;
    std::memcpy(&key[kAttributeMask], &attributes, sizeof attributes);
}

uint64_t HashFixedFunctionVertexKey(const FixedFunctionVertexKey& key) {
    FixedFunctionVertexKey copy = key;
    NormaliseFixedFunctionVertexKey(copy);
    NormaliseFixedFunctionVertexKey(copy);
    const uint64_t hash = XXH3_64bits(copy.data(), copy.size());
    // 0 is kept free because GetFixedFunctionSetShader answers it with null before any lookup.
    return hash ? hash : 1;
}
