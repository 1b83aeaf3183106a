/*
 * Turns render-state and texture-stage words into a block of float registers, built from scratch
 * on each call. Small readers give 0 for whatever is absent, so the builder needs no failure path.
 * The builder depends only on the sources passed in; one installed copy of them feeds the entry
 * point that compares a fresh block with the caller's and rewrites it on a difference. Installing
 * and computing share that copy without a lock.
 */
#include "gpu/translate/pixel_shader_constants.h"

#include <bit>
#include <cstring>

namespace {

using namespace pixel_register;

// D3DRS_FRONTFACE: clockwise faces are front faces.
constexpr uint32_t kFrontFaceClockwise = 0x900;
constexpr float kByteScale = 255.0f;

PixelConstantSources installedSources;

// The value of a render-state row, or nothing when the row has no slot.
bool ReadRenderState(const PixelConstantSources& sources, uint32_t row, uint32_t* value) {
    if (!sources.renderStates || !sources.renderStateSlots || row >= sources.renderStateRows) return false;
    const int32_t slot = sources.renderStateSlots[row];
    if (slot < 0) return false;
    *value = sources.renderStates[slot];
    return true;
}

// Absent and zero look the same here; a caller that must tell them apart uses ReadRenderState.
uint32_t RenderState(const PixelConstantSources& sources, uint32_t row) {
    uint32_t value = 0;
    ReadRenderState(sources, row, &value);
    return value;
}

// The guest stores floats as raw words, so the bits are reinterpreted: 0x3F800000 gives 1.0, not
// 1065353216. Stage 2, word 22 is read at index 2 * 32 + 22 = 86.
float StageWord(const PixelConstantSources& sources, uint32_t stage, uint32_t word) {
    if (!sources.textureStageStates) return 0.0f;
    return std::bit_cast<float>(sources.textureStageStates[stage * texture_stage_word::kWordsPerStage + word]);
}

float FrontFaceFactor(const PixelConstantSources& sources) {
    if (RenderState(sources, render_state_row::kTwoSidedLighting) == 0) return 0.0f;
    uint32_t frontFace = 0;
    // With two-sided lighting on, a front-face row that cannot be read gives -1, like any value
    // other than clockwise.
    const bool known = ReadRenderState(sources, render_state_row::kFrontFace, &frontFace);
    return known && frontFace == kFrontFaceClockwise ? 1.0f : -1.0f;
}

void SetRegister(PixelConstantRegisters* block, uint32_t reg, float x, float y, float z, float w) {
    float* r = block->registers[reg];
    r[0] = x;
    r[1] = y;
    r[2] = z;
    r[3] = w;
}

} // namespace

// For example 0x80FF4000 gives red 1.0, green 64/255, blue 0 and alpha 128/255.
void UnpackPixelShaderColor(uint32_t packed, float out[4]) {
    out[0] = static_cast<float>((packed >> 16) & 0xFF) / kByteScale;
    out[1] = static_cast<float>((packed >> 8) & 0xFF) / kByteScale;
    out[2] = static_cast<float>(packed & 0xFF) / kByteScale;
    out[3] = static_cast<float>(packed >> 24) / kByteScale;
}

PixelConstantRegisters BuildPixelShaderConstants(const PixelConstantSources& sources) {
    using namespace render_state_row;
    using namespace texture_stage_word;
    // Zeroed first, so every float is defined when the block is later compared byte by byte.
    PixelConstantRegisters block {};
    auto color = [&](uint32_t reg, uint32_t row) {
        UnpackPixelShaderColor(RenderState(sources, row), block.registers[reg]);
    };
    // Relies on the eight rows of each constant being consecutive, in stage order.
    for (uint32_t i = 0; i < 8; ++i) {
        color(kC0 + i, kPsConstant0 + i);
        color(kC1 + i, kPsConstant1 + i);
    }
    color(kFC0, kPsFinalCombinerConstant0);
    color(kFC1, kPsFinalCombinerConstant1);
    color(pixel_register::kFogColor, render_state_row::kFogColor);
    for (uint32_t stage = 0; stage < 4; ++stage) {
        // The registers take the matrix as 00, 01, 10, 11, while the stage words hold 11 (word 24)
        // before 10 (word 25); the names keep the two orders apart.
        SetRegister(&block, kBem + stage, StageWord(sources, stage, kBumpEnvMat00),
                    StageWord(sources, stage, kBumpEnvMat01), StageWord(sources, stage, kBumpEnvMat10),
                    StageWord(sources, stage, kBumpEnvMat11));
        SetRegister(&block, kLum + stage, StageWord(sources, stage, kBumpEnvLScale),
                    StageWord(sources, stage, kBumpEnvLOffset), 0.0f, 0.0f);
    }
    SetRegister(&block, kFrontFaceFactor, FrontFaceFactor(sources), 0.0f, 0.0f, 0.0f);
    // The table mode is an integer and is converted by value (3 becomes 3.0); the other three
    // words already hold float bits.
    SetRegister(&block, kFogInfo, static_cast<float>(RenderState(sources, kFogTableMode)),
                std::bit_cast<float>(RenderState(sources, kFogDensity)),
                std::bit_cast<float>(RenderState(sources, kFogStart)),
                std::bit_cast<float>(RenderState(sources, kFogEnd)));
    SetRegister(&block, pixel_register::kFogEnable,
                RenderState(sources, render_state_row::kFogEnable) != 0 ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f);
    return block;
}

void SetPixelConstantSources(const PixelConstantSources& sources) {
    installedSources = sources;
}

const PixelConstantSources& GetPixelConstantSources() {
    return installedSources;
}

bool ComputePixelShaderConstants(void* block) {
    const PixelConstantRegisters computed = BuildPixelShaderConstants(installedSources);
    // A bitwise test: identical NaNs count as unchanged, +0.0 against -0.0 as changed. The
    // caller's 480 bytes are read before any write, so they must be readable.
    if (std::memcmp(block, &computed, sizeof(computed)) == 0) return false;
    std::memcpy(block, &computed, sizeof(computed));
    return true;
}
