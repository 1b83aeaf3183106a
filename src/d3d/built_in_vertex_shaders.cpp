#include "d3d/built_in_vertex_shaders.h"

#include <array>
#include <cstdint>
#include <vector>

#include "gpu/embedded_shader.h"
#include "gpu/translate/built_in_shaders.h"

namespace {

// The game's two program hashes with built-in replacement shaders.
constexpr uint64_t kBuiltInProgramHashA = 0xB2B7A0A5E7D5805Full;
constexpr uint64_t kBuiltInProgramHashB = 0xCEFA8AE484BFF7A2ull;
// The demo game's two programs with hand-written replacements
// (guest/demo_vertex_programs.h: kBuiltInScaleProgram, kBuiltInBlendProgram).
constexpr uint64_t kDemoScaleProgramHash = 0xAE128830127231ECull;
constexpr uint64_t kDemoBlendProgramHash = 0xB27526E4ADF34108ull;

} // namespace

std::span<const BuiltInVertexShader> ProgramBuiltInVertexShaders() {
    // The game's two replacements are the program's own fixes of two game
    // programs; they are not embedded yet, so their rows carry no code and
    // CreateShader translates those programs like any other (saying so). The
    // demo's two rows carry its hand-written replacements.
    static const std::vector<uint8_t> scale = UnpackEmbeddedShader(BuiltInShaders::BuiltInScaleVS);
    static const std::vector<uint8_t> blend = UnpackEmbeddedShader(BuiltInShaders::BuiltInBlendVS);
    static const std::array<BuiltInVertexShader, 4> shaders = {{
        {kBuiltInProgramHashA, {}, {}},
        {kBuiltInProgramHashB, {}, {}},
        {kDemoScaleProgramHash, {}, scale},
        {kDemoBlendProgramHash, {}, blend},
    }};
    return shaders;
}

const BuiltInVertexShader* FindBuiltInVertexShader(std::span<const BuiltInVertexShader> shaders, uint64_t hash) {
    for (const BuiltInVertexShader& shader : shaders) {
        if (shader.programHash == hash) return &shader;
    }
    return nullptr;
}
