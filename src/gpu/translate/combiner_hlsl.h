// Writing a pixel-shader definition as HLSL: the fix-ups that depend on the
// bound textures and render states, the generated definitions and program
// lines around the pixel template, the definition's hash, and the compile.
// Pure functions of their arguments; any thread (the compile uses a compiler
// of the calling thread's own).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "gpu/translate/combiner_decoder.h"
#include "gpu/translate/pixel_shader_definition.h"
#include "gpu/translate/pixel_translation_state.h"
#include "shader/hlsl_compiler.h"

// Kinds of the texture bound to a texture stage.
enum class PixelTextureKind : uint32_t {
    None = 0,
    TwoDimensional = 3,
    Volume = 4,
    CubeMap = 5,
};

// Bit 8 of the D3DRS_ALPHABLENDENABLE value, the render-state slot that
// follows the definition at its third word: the texture-mode adjust flag.
// That state holds 0 or 1, so the flag is clear in practice.
bool TextureModeAdjustFromRenderState(uint32_t alphaBlendEnableValue);

// What TranslatePixelShader makes of a definition.
struct PixelShaderTranslation {
    DecodedPixelShader decoded; // after the fix-ups
    uint64_t hash = 0;
    std::string hlsl;
};

// The definition's hash: XXH3-64 (seed 0) of the 57 words with word 54
// replaced by the texture modes and words 10-25 (the per-stage constant
// colours, which reach the shader as constants) set to zero.
uint64_t HashPixelShaderDefinition(const PixelShaderDefinition& definition, uint32_t textureModes);

// Decodes the definition with word 54 replaced by state.textureModes, applies
// the alpha-kill flags, the texture-mode fix-up and (when the definition has
// none) the default final combiner, hashes it and writes the HLSL text.
PixelShaderTranslation TranslatePixelShader(const PixelShaderDefinition& definition,
                                            const PixelTranslationState& state);

// The HLSL text of a decoded definition in the pixel template: the definitions,
// the program lines, and a hash line in front when the hash is not 0. A stage
// whose mode is DOT_ZW takes the template form that writes depth.
std::string GeneratePixelShaderHlsl(const DecodedPixelShader& decoded, uint64_t hash);

// Compiles a pixel shader's HLSL text with the arguments of the render core's
// shader compilation for pixel shaders: SPIR-V when `spirv` is set, DXIL
// otherwise (which this platform's compiler cannot produce). Null when the
// text does not compile (a definition the console's combiners do not allow
// writes "N/A", "?r6?" or "?r7?" into it): the compiler's message is then
// written unchanged to standard error (the compilation's only report) and put
// in *error with the status 0x80004005.
std::shared_ptr<HlslBlob> CompilePixelShaderHlsl(std::string_view hlsl, bool spirv, Error* error = nullptr);
