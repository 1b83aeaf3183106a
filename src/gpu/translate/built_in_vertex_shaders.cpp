#include "gpu/translate/built_in_vertex_shaders.h"

#include <array>
#include <cstdint>
#include <vector>

#include "gpu/embedded_shader.h"
#include "gpu/translate/translated_shaders.h"

namespace {

// The program hashes with built-in replacement shaders.
constexpr uint64_t kBuiltInProgramHashA = 0xB2B7A0A5E7D5805Full;
constexpr uint64_t kBuiltInProgramHashB = 0xCEFA8AE484BFF7A2ull;

} // namespace

std::span<const BuiltInVertexShader> ProgramBuiltInVertexShaders() {
    // The replacements are the program's own fixes of two game programs;
    // the stand-in game has neither program, so both rows carry the
    // translated pass-through shader (a valid program-form shader) until the
    // game's replacements are embedded.
    static const std::vector<uint8_t> spirv = UnpackEmbeddedShader(TranslatedShaders::PassThroughVS);
    static const std::array<BuiltInVertexShader, 2> shaders = {{
        {kBuiltInProgramHashA, {}, spirv},
        {kBuiltInProgramHashB, {}, spirv},
    }};
    return shaders;
}

const BuiltInVertexShader* FindBuiltInVertexShader(std::span<const BuiltInVertexShader> shaders, uint64_t hash) {
    for (const BuiltInVertexShader& shader : shaders) {
        if (shader.programHash == hash) return &shader;
    }
    return nullptr;
}
