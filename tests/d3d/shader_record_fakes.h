// Fakes of what CreateShader uses of the rest of the program, recording what
// they are asked, and a reset of the vertex-unit state, for the tests of the
// shader records and of the vertex-shader entries.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "d3d/create_shader.h"
#include "d3d/vertex_shader_state.h"

// A host shader that remembers the bytes it was made from.
class FakeShader final : public plume::RenderShader {
public:
    explicit FakeShader(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}
    plume::RenderShaderFormat getFormat() const override { return plume::RenderShaderFormat::SPIRV; }
    void setName(const std::string&) override {}
    std::vector<uint8_t> bytes;
};

struct DeferredCall {
    uint64_t hash;
    GuestShader* shader;
    bool vertex;
};

// Services whose translators hand out `vertexBytes` / `pixelBytes` (empty:
// no bytes) and record every call.
struct FakeShaderServices {
    std::vector<uint8_t> vertexBytes = {1, 2, 3, 4};
    std::vector<uint8_t> pixelBytes = {5, 6, 7, 8};
    bool refuseHostShaders = false;
    bool vulkan = true;
    std::vector<PrebuiltShaderRow> prebuilt;
    std::vector<BuiltInVertexShader> builtIns;
    const GuestTexture* stageTextures[4] = {};

    int vertexTranslations = 0;
    int pixelTranslations = 0;
    uint8_t* lastVertexHandle = nullptr;
    const uint32_t* lastDefinition = nullptr;
    PixelTranslationState lastPixelState {};
    std::vector<DeferredCall> deferred;
    std::vector<std::vector<uint8_t>> hostShaderBytes;

    // Installs these fakes for CreateShader.
    void Install() {
        ShaderRecordServices services;
        services.translateVertexProgram = [this](uint8_t* handle, uint64_t* size) -> const uint8_t* {
            ++vertexTranslations;
            lastVertexHandle = handle;
            *size = vertexBytes.size();
            return vertexBytes.empty() ? nullptr : vertexBytes.data();
        };
        services.translatePixelShader = [this](const uint32_t* definition, uint64_t* size,
                                               const PixelTranslationState* state, bool, bool) -> const uint8_t* {
            ++pixelTranslations;
            lastDefinition = definition;
            lastPixelState = *state;
            *size = pixelBytes.size();
            return pixelBytes.empty() ? nullptr : pixelBytes.data();
        };
        services.createHostShader = [this](const void* bytes, uint64_t size) -> std::unique_ptr<plume::RenderShader> {
            const auto* first = static_cast<const uint8_t*>(bytes);
            hostShaderBytes.emplace_back(first, first + size);
            if (refuseHostShaders) return nullptr;
            return std::make_unique<FakeShader>(hostShaderBytes.back());
        };
        services.compileDeferred = [this](uint64_t hash, GuestShader* shader, bool vertex) {
            deferred.push_back({hash, shader, vertex});
        };
        services.deviceIsVulkan = [this] { return vulkan; };
        services.stageTexture = [this](uint32_t stage) { return stageTextures[stage]; };
        services.prebuiltTable = [this] { return std::span<PrebuiltShaderRow>(prebuilt); };
        services.builtInVertexShaders = [this] { return std::span<const BuiltInVertexShader>(builtIns); };
        SetShaderRecordServices(std::move(services));
    }
};

// Puts the vertex unit back as it is at start: an empty store, mode 0, no
// handle, zero constants and masks; and forgets the registries.
inline void ResetVertexUnit() {
    std::memset(VertexProgramStore, 0, sizeof VertexProgramStore);
    VertexProgramStartSlot = 0;
    VertexShaderMode = kVertexShaderModeFixedFunction;
    CurrentVertexShaderHandle = 0;
    std::memset(VertexConstantRegisters, 0, sizeof VertexConstantRegisters);
    std::memset(VertexConstantDirtyMasks, 0, sizeof VertexConstantDirtyMasks);
    std::memset(SentVertexConstants, 0, sizeof SentVertexConstants);
    ShaderConstantMode = 0;
    ClearShaderRegistries();
}

// A program of `count` instructions whose words are made from `seed`, the
// last with the end bit.
inline std::vector<VertexProgramInstruction> SeededProgram(uint32_t seed, uint32_t count) {
    std::vector<VertexProgramInstruction> program(count);
    for (uint32_t i = 0; i < count; ++i) program[i] = {0, 0x0020001B + (seed << 9), 0x0836106C, 0x2070F800 + (i << 3)};
    program.back()[3] |= 1;
    return program;
}

// Copies a program into the store at `slot` and selects it.
inline void StoreProgram(const std::vector<VertexProgramInstruction>& program, uint32_t slot) {
    std::copy(program.begin(), program.end(), VertexProgramStore + slot);
    VertexProgramStartSlot = slot;
}
