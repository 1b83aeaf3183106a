/*
 * Builds the HLSL text of the fixed-function vertex shader and compiles it. A null key gives the
 * embedded source unchanged; otherwise the key is copied, normalised and written out as defines in
 * front of that same source. The compile step takes whichever text results, so the general shader
 * and the variants share one path.
 */
#include "gpu/translate/fixed_function_vertex_hlsl.h"

#include <cstring>

#include <fmt/format.h>

#include "gpu/translate/shader_compile.h"

namespace {

#include "fixed_function_vs.hlsl.inc"

// "{v0,v1,...}" of `count` key bytes from `first`.
std::string ByteList(const FixedFunctionVertexKey& key, uint32_t first, uint32_t count) {
    // Four bytes 1, 0, 2, 0 give {1,0,2,0}, and a count of 0 gives {}.
    std::string list = "{";
    for (uint32_t i = 0; i < count; ++i) list += fmt::format("{}{}", i ? "," : "", key[first + i]);
    return list + "}";
}

} // namespace

std::string FixedFunctionVertexHlsl(const FixedFunctionVertexKey* key) {
    if (!key) return kFixedFunctionVertexHlsl;
    using namespace ff_key;
    FixedFunctionVertexKey k = *key;
    NormaliseFixedFunctionVertexKey(k);
    // HashFixedFunctionVertexKey also makes two passes, so the defines describe the same bytes
    // that the variant's hash is taken over.
    NormaliseFixedFunctionVertexKey(k);
    uint32_t defaulted;
    std::memcpy(&defaulted, &k[kAttributeMask], sizeof defaulted);
    // The arguments follow the order of the placeholders, so a new define needs its value at the
    // matching position. The source is appended after formatting, because fmt would read its
    // braces as replacement fields.
    return fmt::format("#define FF_VARIANT\n"
                       "#define FF_WORLD_MATRICES {}\n"
                       "#define FF_IMPLICIT_WEIGHT {}\n"
                       "#define FF_LIGHTING {}\n"
                       "#define FF_TWO_SIDED {}\n"
                       "#define FF_LOCAL_VIEWER {}\n"
                       "#define FF_NORMALIZE {}\n"
                       "#define FF_MATERIAL_SOURCES {}\n"
                       "#define FF_FOG_ENABLE {}\n"
                       "#define FF_FOG_MODE {}\n"
                       "#define FF_LIGHT_TYPES {}\n"
                       "#define FF_TRANSFORM_FLAGS {}\n"
                       "#define FF_TEXCOORD_INDEX {}\n"
                       "#define FF_TEXGEN {}\n"
                       "#define FF_COMPONENT_COUNTS {}\n"
                       "#define FF_DEFAULTED_ATTRIBUTES {}u\n"
                       "#define FF_POINT_SPRITE {}\n"
                       "#define FF_POINT_SCALE {}\n"
                       "#define FF_SPECULAR {}\n",
                       k[kWorldMatrices], k[kImplicitWeight], k[kLighting], k[kTwoSided], k[kLocalViewer],
                       k[kNormalize], ByteList(k, kMaterialSources, 4), k[kFogEnable], k[kFogMode],
                       ByteList(k, kLightTypes, 8), ByteList(k, kTransformFlags, 4), ByteList(k, kTexCoordIndex, 4),
                       ByteList(k, kTexGen, 4), ByteList(k, kComponentCounts, 4), defaulted, k[kPointSprite],
                       k[kPointScale], k[kSpecular]) +
           kFixedFunctionVertexHlsl;
}

std::shared_ptr<HlslBlob> CompileFixedFunctionVertexShader(const FixedFunctionVertexKey* key, Error* error) {
    std::shared_ptr<HlslBlob> blob;
    CompileHlsl(FixedFunctionVertexHlsl(key), "vs_6_0", &blob, true, error);
    return blob;
}
