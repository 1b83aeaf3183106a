/*
 * Turns the game's lights, material, transforms and render states into a block of shader constants
 * and a byte key that picks the vertex shader variant of a fixed-function draw. The light and
 * material setters store their data and clear validity flags. SubmitFixedFunctionVertexState then
 * runs FixedFunctionVertexSetup, which copies little or nothing while the derived constants are
 * still valid. Otherwise it refills the block in a fixed order, because later steps and the key
 * read registers written by earlier ones, and keeps the resulting hash. The state sits in unlocked
 * file-level variables, so one thread must own it.
 */
#include "d3d/fixed_function_vertex_state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "d3d/device_state_entries.h"
#include "d3d/fixed_function_invalidation.h"
#include "d3d/transform_matrices.h"
#include "d3d/vertex_shader_state.h"
#include "gpu/guest_resource.h"
#include "gpu/host_device.h"
#include "gpu/render_command_queue.h"
#include "gpu/render_state_row.h"
#include "gpu/translate/fixed_function_shader_sets.h"
#include "gpu/translate/render_state_array.h"
#include "gpu/translate/xbox_vertex_format.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

std::array<XboxLight, kLightTableSize> LightTable;
EnabledLightList EnabledLights;
// Doubles as working storage: WorldMatrixCount, SetMaterialState and the key builder read values
// back from it, so a register's layout cannot change without them.
float FixedFunctionConstantBlock[kFixedFunctionConstantRegisters][4];

namespace {

using namespace ff_register;
namespace row = render_state_row;

constexpr const char* kLogName = "*";
constexpr unsigned kSetMaterialArgumentWords = 1; // pops 8
constexpr uint32_t kMaxWorldMatrices = 4;
constexpr uint32_t kMaxVertexBlend = 6;
constexpr uint32_t kStageWordsPerStage = 32;
constexpr uint32_t kStageTransformFlagsWord = 21;
constexpr uint32_t kStageTexCoordIndexWord = 28;
constexpr uint32_t kProjectedFlag = 0x100; // D3DTTFF_PROJECTED in the transform flags
constexpr uint32_t kTexCoordIndexBits = 7;
constexpr uint32_t kTexGenShift = 16;
// Xbox vertex data types with their own component counts.
constexpr uint32_t kXboxTypeNormPacked3 = 0x16;
constexpr uint32_t kXboxTypeFloat2H = 0x72;
constexpr uint32_t kComponentCountShift = 4;
constexpr uint32_t kComponentCountMask = 7;
// Fog mode codes.
constexpr float kFogCodeOrthographic = 1.0f, kFogCodePerspective = 2.0f, kFogCodeRange = 3.0f;

// The kept shader hash of the last set-up, the one last queued, and the
// ambient sums of the lights in the slots (r, g, b).
uint64_t gShaderHash = 0;
// Kept apart from gShaderHash so that a rebuilt but equal hash queues no second command.
uint64_t gQueuedShaderHash = 0;
// Summed while the slots are filled and kept, so that a change of the global ambient colour alone
// needs no refill of the lights.
float gAmbientSum[3] = {};
// World_i x View and its inverse per world matrix, row-major.
TransformMatrix gWorldView[kWorldMatrixCount] {};
// Both arrays outlive a set-up; an entry is recomputed when its WorldViewDirty mark is set and its
// matrix is in use.
TransformMatrix gWorldViewInverse[kWorldMatrixCount] {};
// While this is empty, KeyTable falls back to the generated rows.
std::span<const FixedFunctionVertexKeyRow> gKeyTableReplacement;
bool gToldLightIndex = false;

// A white directional light along +z; value-initialisation leaves the diffuse alpha, specular,
// ambient and the remaining fields at 0.
XboxLight DefaultLight() {
    XboxLight light {};
    light.type = kLightDirectional;
    light.diffuse[0] = light.diffuse[1] = light.diffuse[2] = 1.0f;
    light.direction[2] = 1.0f;
    return light;
}

// For states that hold an integer or a flag: the number itself is converted, so a stored 3 becomes
// 3.0.
float State(uint32_t row) {
    return static_cast<float>(ReadRenderState(row));
}
// For states whose 32 bits already are a float: a stored 0x3F800000 gives 1.0 here, where State
// would give 1065353216.0.
float RawState(uint32_t row) {
    return std::bit_cast<float>(ReadRenderState(row));
}
bool StateSet(uint32_t row) {
    return ReadRenderState(row) != 0;
}

void SetRegister(uint32_t reg, float x, float y, float z, float w) {
    float* r = FixedFunctionConstantBlock[reg];
    r[0] = x, r[1] = y, r[2] = z, r[3] = w;
}

// A packed colour 0xAARRGGBB as (r, g, b, a) in 0-1.
void UnpackColour(uint32_t colour, float out[4]) {
    // For example 0x80FF4000 gives r = 255/255 = 1, g = 64/255 = about 0.251, b = 0 and a =
    // 128/255 = about 0.502.
    constexpr float kScale = 255.0f;
    out[0] = static_cast<float>((colour >> 16) & 0xFF) / kScale;
    out[1] = static_cast<float>((colour >> 8) & 0xFF) / kScale;
    out[2] = static_cast<float>(colour & 0xFF) / kScale;
    out[3] = static_cast<float>(colour >> 24) / kScale;
}

// Row-major product for row vectors: the transform a is applied first, then b, which is why the
// callers pass world before view.
TransformMatrix Multiply(const TransformMatrix& a, const TransformMatrix& b) {
    TransformMatrix out {};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[row * 4 + k] * b[k * 4 + col];
            out[row * 4 + col] = sum;
        }
    }
    return out;
}

// The full inverse by cofactors; a singular matrix is not treated specially
// (its elements become infinities or NaNs, as on the console).
TransformMatrix Inverse(const TransformMatrix& m) {
    TransformMatrix inv {};
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];
    // Expands along the first row of m with the first column of cofactors; it must come before the
    // division below, which overwrites them.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    for (float& value : inv) value /= det;
    return inv;
}

// Writes a matrix into four registers: row by row for SPIR-V, column by
// column for DXIL (the D3D12 back end reads the transpose).
void WriteMatrix(uint32_t reg, const TransformMatrix& m) {
    // Without a bound device the matrices are written row by row, as for Vulkan.
    const bool transposed = HostDevice && !HostDevice->vulkan;
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t j = 0; j < 4; ++j)
            FixedFunctionConstantBlock[reg + i][j] = transposed ? m[j * 4 + i] : m[i * 4 + j];
    }
}

// Reads back what UpdateVertexBlend stored, so that must have run since the block was last zeroed;
// otherwise the count is 0 and no world matrix is written.
uint32_t WorldMatrixCount() {
    return static_cast<uint32_t>(FixedFunctionConstantBlock[kBlend][0]);
}

void UpdateTransformRegisters() {
    WriteMatrix(kView, TransformMatrices[kTransformView]);
    WriteMatrix(kProjection, TransformMatrices[kTransformProjection]);
    for (uint32_t t = 0; t < 4; ++t) WriteMatrix(kTexture + 4 * t, TransformMatrices[kTransformFirstTexture + t]);
    const uint32_t count = std::min(WorldMatrixCount(), kWorldMatrixCount);
    for (uint32_t i = 0; i < count; ++i) {
        // Matrices at or past the count keep their mark, so they are recomputed once a larger
        // blend brings them into use.
        if (WorldViewDirty[i]) {
            gWorldView[i] = Multiply(TransformMatrices[kTransformFirstWorld + i], TransformMatrices[kTransformView]);
            gWorldViewInverse[i] = Inverse(gWorldView[i]);
            WorldViewDirty[i] = 0;
        }
        // Written even when the product was not recomputed: a reset zeroes the block but keeps the
        // products, and this puts them back.
        WriteMatrix(kWorldView + 4 * i, gWorldView[i]);
        WriteMatrix(kWorldViewInverse + 4 * i, gWorldViewInverse[i]);
    }
}

// Both ends are included, so callers pass the last register and not a count.
void SyncRegisters(uint32_t first, uint32_t last) {
    for (uint32_t reg = first; reg <= last; ++reg) SetVertexConstantRegister(reg, FixedFunctionConstantBlock[reg]);
}

// Derives the matrix count from the blend state: 0 gives 1, 1 and 2 give 2, 3 and 4 give 3, 5 and
// 6 give 4. For 3, (3 + 1) >> 1 is 2, plus 1 is 3. Must run before UpdateTransformRegisters, which
// loops over that count.
void UpdateVertexBlend() {
    const uint32_t blend = ReadRenderState(row::kVertexBlend);
    if (blend > kMaxVertexBlend && ConsoleAttached.load(std::memory_order_relaxed))
        LogWarning(kLogName, "X_D3DRS_VERTEXBLEND out of range");
    // The console has four world matrices; larger blend values use all four.
    const uint32_t count = std::min(((blend + (blend & 1)) >> 1) + 1, kMaxWorldMatrices);
    // Tells apart the two blend values that share a count: 1 and 2 both use two matrices, but 1
    // sets this flag and 2 does not. Blend 0 sets it too.
    const bool implicitWeight = (blend & 1) != 0 || blend == 0;
    FixedFunctionConstantBlock[kBlend][0] = static_cast<float>(count);
    FixedFunctionConstantBlock[kBlend][1] = implicitWeight ? 1.0f : 0.0f;
}

// Shared by the point registers and the key so that the two cannot disagree about when scaling
// applies.
bool PointScaling() {
    return StateSet(row::kPointSpriteEnable) && StateSet(row::kPointScaleEnable);
}

float FogModeCode() {
    if (!StateSet(row::kFogEnable) || !StateSet(row::kFogTableMode)) return 0.0f;
    // Range fog takes precedence, so the projection matrix is not examined for it.
    if (StateSet(row::kRangeFogEnable)) return kFogCodeRange;
    const TransformMatrix& p = TransformMatrices[kTransformProjection];
    // A fourth column of exactly (0, 0, 0, 1) leaves w at 1 for any input point with w = 1, which
    // marks the projection as orthographic; the comparison allows no rounding.
    const bool orthographic = p[3] == 0.0f && p[7] == 0.0f && p[11] == 0.0f && p[15] == 1.0f;
    return orthographic ? kFogCodeOrthographic : kFogCodePerspective;
}

void UpdateStateRegisters(bool noPixelShader) {
    // Point sprites turn lighting off whatever the lighting state says. FixedFunctionVertexSetup
    // tests this register afterwards to decide whether to run UpdateLights.
    const bool lighting = StateSet(row::kLighting) && !StateSet(row::kPointSpriteEnable);
    SetRegister(kLighting, lighting ? 1.0f : 0.0f, State(row::kTwoSidedLighting), State(row::kLocalViewer), 0.0f);
    if (StateSet(row::kColorVertex)) {
        SetRegister(kFrontMaterialSources, State(row::kAmbientMaterialSource), State(row::kDiffuseMaterialSource),
                    State(row::kSpecularMaterialSource), State(row::kEmissiveMaterialSource));
        SetRegister(kBackMaterialSources, State(row::kBackAmbientMaterialSource),
                    State(row::kBackDiffuseMaterialSource), State(row::kBackSpecularMaterialSource),
                    State(row::kBackEmissiveMaterialSource));
    } else {
        // With per-vertex colour off, the source states are ignored and 0, Direct3D's code for the
        // material, is written for both faces.
        SetRegister(kFrontMaterialSources, 0, 0, 0, 0);
        SetRegister(kBackMaterialSources, 0, 0, 0, 0);
    }
    const bool sprites = StateSet(row::kPointSpriteEnable);
    const bool scaling = PointScaling();
    // Stays 0 when no colour target is bound; the value reaches the register only while scaling is
    // on.
    const float height = CurrentColorTarget ? static_cast<float>(CurrentColorTarget->image.height) : 0.0f;
    // The three sizes are stored as float bits, hence RawState. With sprites off, size, minimum
    // and maximum are 1, whatever the states hold.
    SetRegister(kPointSize, sprites ? RawState(row::kPointSize) : 1.0f, sprites ? RawState(row::kPointSizeMin) : 1.0f,
                sprites ? RawState(row::kPointSizeMax) : 1.0f, scaling ? height : 1.0f);
    if (scaling) {
        SetRegister(kPointScale, RawState(row::kPointScaleA), RawState(row::kPointScaleB), RawState(row::kPointScaleC),
                    1.0f);
    } else {
        // A = 1, B = 0, C = 0 is neutral in Direct3D's size / sqrt(A + B*d + C*d*d): the divisor
        // is 1 at every distance.
        SetRegister(kPointScale, 1.0f, 0.0f, 0.0f, 1.0f);
    }
    const float fogCode = FogModeCode();
    float* fog = FixedFunctionConstantBlock[kFog];
    fog[0] = State(row::kFogEnable);
    fog[1] = fogCode;
    // The table mode is passed on for draws without a pixel shader; otherwise the slot is 0.
    fog[2] = noPixelShader ? State(row::kFogTableMode) : 0.0f;
    // With no fog code the density, start and end keep their previous values in the block.
    if (fogCode != 0.0f) {
        fog[3] = RawState(row::kFogDensity);
        FixedFunctionConstantBlock[kFogRange][0] = RawState(row::kFogStart);
        FixedFunctionConstantBlock[kFogRange][1] = RawState(row::kFogEnd);
    }
    for (uint32_t stage = 0; stage < 4; ++stage) {
        const uint32_t* words =
            GuestTextureStageStates ? GuestTextureStageStates + stage * kStageWordsPerStage : nullptr;
        // Splits two packed words into four floats. Flags 0x103 give 3 and 256, the projected bit
        // standing alone; index word 0x00020001 gives coordinate set 1 and generation mode 2.
        // Without a stage array both words count as 0.
        const uint32_t flags = words ? words[kStageTransformFlagsWord] : 0;
        const uint32_t index = words ? words[kStageTexCoordIndexWord] : 0;
        SetRegister(kTextureStages + stage, static_cast<float>(flags & ~kProjectedFlag),
                    static_cast<float>(flags & kProjectedFlag), static_cast<float>(index & kTexCoordIndexBits),
                    static_cast<float>(index >> kTexGenShift));
    }
    // UpdateVertexBlend writes x and y of this register; z belongs to this function, so neither
    // may overwrite the whole register.
    FixedFunctionConstantBlock[kBlend][2] = State(row::kNormalizeNormals);
}

// Component counts of texture coordinates 0-3 in the vertex-shader object's
// declaration; 0 for each when there is none.
void UpdateComponentCounts(const uint8_t* vertexShaderObject) {
    float* counts = FixedFunctionConstantBlock[kTexCoordComponents];
    // Cleared before the checks, so an early return leaves four zeros and not the counts of an
    // earlier declaration.
    counts[0] = counts[1] = counts[2] = counts[3] = 0.0f;
    if (!vertexShaderObject || !GuestMemoryBase) return;
    // Recovers the guest handle from the host pointer; a pointer equal to the base means handle 0
    // and thus no declaration.
    const auto handle = static_cast<uint32_t>(vertexShaderObject - GuestMemoryBase);
    XboxVertexFormat fvf;
    const XboxVertexFormat* format = handle ? DecodeVertexFormat(handle, &fvf) : nullptr;
    if (!format) return;
    for (uint32_t s = 0; s < 4; ++s) {
        const uint32_t type = format->slots[vertex_slot::kTexture0 + s].type;
        // The general rule below would read 1 from 0x16 and 7 from 0x72, so these two types get
        // their counts of 3 and 4 by hand.
        if (type == kXboxTypeNormPacked3) {
            counts[s] = 3.0f;
        } else if (type == kXboxTypeFloat2H) {
            counts[s] = 4.0f;
            if (ConsoleAttached.load(std::memory_order_relaxed))
                LogWarning(kLogName, "Attempting to use component count for X_D3DVSDT_FLOAT2H, which uses an odd "
                                     "(value, value, 0, value) layout");
        } else {
            // Bits 4 to 6 of the type hold the count: 0x32 gives 3.
            counts[s] = static_cast<float>((type >> kComponentCountShift) & kComponentCountMask);
        }
    }
}

// Writes one light in view space into its six registers, slot 2 starting at 56 + 6 * 2 = 68, and
// adds its ambient colour to the running sum. The caller must zero that sum before the first slot.
void FillLightSlot(uint32_t slot, int32_t index) {
    float(*r)[4] = &FixedFunctionConstantBlock[kLights + kLightRegisters * slot];
    if (index < 0) {
        // Clearing the type is enough to mark the slot empty; its other registers keep old values.
        // The key builder reads this same element.
        r[3][3] = 0.0f; // no light in the slot
        return;
    }
    const XboxLight& light = LightTable[static_cast<uint32_t>(index)];
    const TransformMatrix& view = TransformMatrices[kTransformView];
    std::memcpy(r[0], light.diffuse, sizeof light.diffuse);
    if (StateSet(row::kSpecularEnable)) {
        std::memcpy(r[1], light.specular, sizeof light.specular);
    } else {
        // Zeroed rather than skipped, so a slot does not keep the specular colour from when the
        // state was on.
        std::fill(r[1], r[1] + 4, 0.0f);
    }
    // A directional light has no position, range or attenuation; those registers keep whatever the
    // slot held before.
    if (light.type != kLightDirectional) {
        const float* p = light.position;
        // The position counts as a point with w = 1, so the view's translation row is added.
        for (int j = 0; j < 3; ++j) r[2][j] = p[0] * view[j] + p[1] * view[4 + j] + p[2] * view[8 + j] + view[12 + j];
        r[2][3] = light.range;
        r[4][0] = light.attenuation0;
        r[4][1] = light.attenuation1;
        r[4][2] = light.attenuation2;
    }
    const float* d = light.direction;
    float dir[3];
    // A direction uses the upper 3x3 part alone; adding the translation would make it depend on
    // where the camera stands.
    for (int j = 0; j < 3; ++j) dir[j] = d[0] * view[j] + d[1] * view[4 + j] + d[2] * view[8 + j];
    const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // The view matrix may scale, so the length is brought back to 1; a zero direction stays zero
    // instead of turning into NaNs.
    if (length != 0.0f) {
        for (float& v : dir) v /= length;
    }
    r[3][0] = dir[0], r[3][1] = dir[1], r[3][2] = dir[2];
    r[3][3] = static_cast<float>(light.type);
    if (light.type == kLightSpot) {
        r[4][3] = light.falloff;
        // Stores the outer cone's cosine and the distance to the inner one. With phi 90 and theta
        // 60 degrees, that is cos 45 = 0.707 and cos 30 - cos 45 = 0.159.
        const float cosHalfPhi = std::cos(light.phi / 2.0f);
        r[5][0] = cosHalfPhi;
        r[5][1] = std::cos(light.theta / 2.0f) - cosHalfPhi;
    }
    for (int c = 0; c < 3; ++c) gAmbientSum[c] += light.ambient[c];
}

// Refills the slots when the lights flag is clear, but rebuilds the two ambient registers on every
// call, because the ambient states can change while the lights stay valid. Alpha comes from the
// state colour; the lights add nothing to it.
void UpdateLights() {
    if (!FixedFunctionLightsValid) {
        gAmbientSum[0] = gAmbientSum[1] = gAmbientSum[2] = 0.0f;
        // Visits the unused slots too, so that a light which left the list has its type cleared.
        for (uint32_t slot = 0; slot < kMaxEnabledLights; ++slot) FillLightSlot(slot, EnabledLights.index[slot]);
        FixedFunctionLightsValid = 1;
    }
    float ambient[4], back[4];
    UnpackColour(ReadRenderState(row::kAmbient), ambient);
    UnpackColour(ReadRenderState(row::kBackAmbient), back);
    SetRegister(kAmbientFront, gAmbientSum[0] + ambient[0], gAmbientSum[1] + ambient[1], gAmbientSum[2] + ambient[2],
                ambient[3]);
    SetRegister(kAmbientBack, gAmbientSum[0] + back[0], gAmbientSum[1] + back[1], gAmbientSum[2] + back[2], back[3]);
}

uint8_t LowByte(float value) {
    // Going through a 64-bit integer makes larger values wrap to their low byte, 256.0 to 0, where
    // a direct conversion to a byte would be undefined.
    return static_cast<uint8_t>(static_cast<int64_t>(value));
}

std::span<const FixedFunctionVertexKeyRow> KeyTable() {
    return gKeyTableReplacement.empty() ? GeneratedFixedFunctionVertexKeyRows() : gKeyTableReplacement;
}

bool IndexInTable(uint32_t index, const char* entry) {
    if (index < kLightTableSize) return true;
    // One flag serves both light entries, so after a warning from either the other stays silent
    // until a reset.
    if (!gToldLightIndex) {
        gToldLightIndex = true;
        LogWarning(entry, "A light index past the table was ignored ({})", index);
    }
    return false;
}

int32_t EnabledPosition(uint32_t index) {
    for (uint32_t p = 0; p < EnabledLights.count; ++p) {
        if (EnabledLights.index[p] == static_cast<int32_t>(index)) return static_cast<int32_t>(p);
    }
    return -1;
}

} // namespace

void SetLightState(uint32_t index, const XboxLight& light) {
    if (!IndexInTable(index, "D3DDevice_SetLight")) return;
    XboxLight& stored = LightTable[index];
    // Compares bytes, so a light sent again unchanged costs no rebuild.
    if (std::memcmp(&stored, &light, sizeof light) == 0) return;
    // Must be taken before the store overwrites the old type.
    const bool typeChanged = stored.type != light.type;
    stored = light;
    // A light that is not enabled feeds no register; enabling it later clears the lights flag, and
    // its stored values are read then.
    if (EnabledPosition(index) < 0) return;
    FixedFunctionLightsValid = 0;
    FixedFunctionConstantsValid = 0;
    // Of a light's fields the key holds the type alone, so a new colour or position keeps the
    // chosen variant.
    if (typeChanged) FixedFunctionVariantValid = 0;
}

void EnableLightState(uint32_t index, bool enable) {
    if (!IndexInTable(index, "D3DDevice_LightEnable")) return;
    auto& list = EnabledLights.index;
    const int32_t position = EnabledPosition(index);
    // With 5, 2, 7 enabled, enabling 5 again gives 2, 7, 5; disabling it gives 2, 7 and an empty
    // entry. The rotation keeps the others in order.
    if (position >= 0) {
        const uint32_t last = EnabledLights.count - 1;
        // Already the newest, so the list would not change and nothing needs rebuilding.
        if (enable && static_cast<uint32_t>(position) == last) return;
        // Move it to the end; a disabled light then leaves the list.
        std::rotate(list.begin() + position, list.begin() + position + 1, list.begin() + last + 1);
        if (!enable) {
            // The freed entry must read -1, since UpdateLights walks the whole array and not just
            // the first count entries.
            list[last] = -1;
            --EnabledLights.count;
        }
    } else {
        if (!enable) return;
        if (EnabledLights.count < kMaxEnabledLights) {
            list[EnabledLights.count++] = static_cast<int32_t>(index);
        } else {
            // The oldest enabled light is dropped.
            list[0] = static_cast<int32_t>(index);
            // With 0 to 7 enabled, enabling 9 overwrites 0 and rotates to 1, 2, 3, 4, 5, 6, 7, 9;
            // the count stays at eight.
            std::rotate(list.begin(), list.begin() + 1, list.end());
        }
    }
    // A light's place in the list is its slot, and the key holds a type per slot, so a mere
    // reordering also calls for a new variant.
    FixedFunctionLightsValid = 0;
    FixedFunctionVariantValid = 0;
    FixedFunctionConstantsValid = 0;
}

void D3DDevice_SetLight(X86Context& ctx, uint8_t* base) {
    // Read before the game's routine runs, because that routine is handed the same context and may
    // move its stack pointer.
    const uint32_t index = GuestArg(ctx, base, 0), light = GuestArg(ctx, base, 1);
    sub_0x003D08B0(ctx, base);
    // The sum is taken in 64 bits: in 32 bits, address 0xFFFFFFF0 plus 104 would wrap to 0x58 and
    // pass the check.
    if (light == 0 || uint64_t(light) + sizeof(XboxLight) > kGuestMemorySize) return;
    XboxLight copy;
    std::memcpy(&copy, base + light, sizeof copy);
    SetLightState(index, copy);
}

void D3DDevice_LightEnable(X86Context& ctx, uint8_t* base) {
    const uint32_t index = GuestArg(ctx, base, 0), enable = GuestArg(ctx, base, 1);
    sub_0x003D0B70(ctx, base);
    EnableLightState(index, enable != 0);
}

void D3DDevice_SetMaterial(X86Context& ctx, uint8_t* base) {
    const uint32_t material = GuestArg(ctx, base, 0);
    // Comes after the argument is read, since it removes the argument from the guest stack, and
    // before the pointer check, so that a rejected pointer still returns to the caller properly.
    GuestReturnStdcall(ctx, kSetMaterialArgumentWords);
    if (material == 0 || uint64_t(material) + sizeof(XboxMaterial) > kGuestMemorySize) return;
    SetMaterialState(base + material);
}

void SetMaterialState(const void* material) {
    XboxMaterial m;
    std::memcpy(&m, material, sizeof m);
    float(*r)[4] = &FixedFunctionConstantBlock[kMaterial];
    // The block itself serves as the stored copy to compare with; record and registers share the
    // order diffuse, ambient, specular, emissive, power.
    const bool same = std::memcmp(r[0], m.diffuse, 16) == 0 && std::memcmp(r[1], m.ambient, 16) == 0 &&
                      std::memcmp(r[2], m.specular, 16) == 0 && std::memcmp(r[3], m.emissive, 16) == 0 &&
                      std::memcmp(&r[4][0], &m.power, 4) == 0;
    if (same) return;
    // Leaves the constants flag alone, so a material change by itself takes the short path of
    // FixedFunctionVertexSetup and copies five registers.
    FixedFunctionMaterialSynced = 0;
    std::memcpy(r[0], m.diffuse, 16);
    std::memcpy(r[1], m.ambient, 16);
    std::memcpy(r[2], m.specular, 16);
    std::memcpy(r[3], m.emissive, 16);
    r[4][0] = m.power;
}

uint64_t FixedFunctionVertexSetup(const uint8_t* vertexShaderObject, bool noPixelShader, uint32_t attributeMask) {
    // The short path ignores the three arguments, so a change in what they describe takes effect
    // only after the constants flag, and for the mask also the variant flag, has been cleared.
    if (FixedFunctionConstantsValid) {
        if (!FixedFunctionTransformsSynced) {
            UpdateTransformRegisters();
            // Covers registers 0 to 55: view, projection, four texture matrices, and the
            // world-view matrices with their inverses.
            SyncRegisters(kView, kWorldViewInverse + 15);
            FixedFunctionTransformsSynced = 1;
        }
        if (!FixedFunctionMaterialSynced) {
            SyncRegisters(kMaterial, kMaterialPower);
            FixedFunctionMaterialSynced = 1;
        }
        return gShaderHash;
    }
    // The order matters: the blend sets the matrix count for the transforms, the state registers
    // decide whether lights are needed, and the key below reads the finished block.
    UpdateVertexBlend();
    UpdateTransformRegisters();
    UpdateStateRegisters(noPixelShader);
    UpdateComponentCounts(vertexShaderObject);
    // While lighting is off the lights flag stays as it is, so pending light changes are picked up
    // when lighting returns.
    if (FixedFunctionConstantBlock[kLighting][0] != 0.0f) UpdateLights();
    if (!FixedFunctionVariantValid) {
        gShaderHash = FindFixedFunctionVertexShader(BuildFixedFunctionVertexKey(attributeMask));
        FixedFunctionVariantValid = 1;
    }
    // Copies the whole block, transforms and material included, which is why all three flags can
    // be set below.
    SyncRegisters(0, kFixedFunctionConstantRegisters - 1);
    FixedFunctionConstantsValid = 1;
    FixedFunctionTransformsSynced = 1;
    FixedFunctionMaterialSynced = 1;
    return gShaderHash;
}

void SubmitFixedFunctionVertexState(bool noPixelShader, uint32_t attributeMask) {
    const uint8_t* object = GuestMemoryBase ? GuestMemoryBase + CurrentVertexShaderHandle : nullptr;
    const uint64_t hash = FixedFunctionVertexSetup(object, noPixelShader, attributeMask);
    // The remembered hash starts at 0, so a first result of 0 queues nothing.
    if (hash == gQueuedShaderHash) return;
    gQueuedShaderHash = hash;
    RenderCommand& command = AppendRenderCommand(RenderCommandType::SetFixedFunctionVertexShader);
    command.setFixedFunctionVertexShader.shaderHash = hash;
}

// Narrows block values to bytes, so the block must be up to date first. The point-sprite,
// point-scale and specular entries come straight from the render states.
FixedFunctionVertexKey BuildFixedFunctionVertexKey(uint32_t attributeMask) {
    using namespace ff_key;
    using ff_key::kLighting, ff_key::kPointScale;
    const auto& b = FixedFunctionConstantBlock;
    FixedFunctionVertexKey key {};
    key[kWorldMatrices] = LowByte(b[kBlend][0]);
    key[kImplicitWeight] = LowByte(b[kBlend][1]);
    key[kLighting] = LowByte(b[ff_register::kLighting][0]);
    key[kTwoSided] = LowByte(b[ff_register::kLighting][1]);
    key[kLocalViewer] = LowByte(b[ff_register::kLighting][2]);
    key[kNormalize] = LowByte(b[kBlend][2]);
    for (uint32_t i = 0; i < 4; ++i) key[kMaterialSources + i] = LowByte(b[kFrontMaterialSources][i]);
    key[kFogEnable] = LowByte(b[kFog][0]);
    key[kFogMode] = LowByte(b[kFog][1]);
    // The fourth element of a slot's fourth register is the light type, 0 for an empty slot.
    for (uint32_t slot = 0; slot < kMaxEnabledLights; ++slot)
        key[kLightTypes + slot] = LowByte(b[kLights + kLightRegisters * slot + 3][3]);
    for (uint32_t s = 0; s < 4; ++s) {
        // The projected bit was split off into the next element, so flags 0x103 give a key byte of
        // 3.
        key[kTransformFlags + s] = LowByte(b[ff_register::kTextureStages + s][0]);
        key[kTexCoordIndex + s] = LowByte(b[ff_register::kTextureStages + s][2]);
        key[kTexGen + s] = LowByte(b[ff_register::kTextureStages + s][3]);
        key[kComponentCounts + s] = LowByte(b[kTexCoordComponents][s]);
    }
    std::memcpy(&key[kAttributeMask], &attributeMask, sizeof attributeMask);
    key[kPointSprite] = StateSet(row::kPointSpriteEnable);
    key[ff_key::kPointScale] = PointScaling();
    key[kSpecular] = StateSet(row::kSpecularEnable);
    return key;
}

uint64_t FindFixedFunctionVertexShader(const FixedFunctionVertexKey& key) {
    const uint64_t hash = HashFixedFunctionVertexKey(key);
    const std::span<const FixedFunctionVertexKeyRow> rows = KeyTable();
    // The binary search relies on rows sorted by ascending keyHash, which a replacement table must
    // honour too.
    auto it =
        std::lower_bound(rows.begin(), rows.end(), hash,
                         [](const FixedFunctionVertexKeyRow& row, uint64_t value) { return row.keyHash < value; });
    return it != rows.end() && it->keyHash == hash ? it->shaderHash : 0;
}

plume::RenderShader* GetFixedFunctionVertexShader(uint64_t shaderHash) {
    return GetFixedFunctionSetShader(FixedFunctionShaderSet::Vertex, shaderHash);
}

void ReplaceFixedFunctionVertexKeyTable(std::span<const FixedFunctionVertexKeyRow> rows) {
    // Keeps a view and not a copy, so the rows must outlive their use. A hash already chosen stays
    // until the variant flag is cleared.
    gKeyTableReplacement = rows;
}

// Also runs during static initialisation, so it may touch only objects that are set up by then.
// The world-view products, their dirty marks and a replaced key table are left alone.
void ResetFixedFunctionVertexState() {
    LightTable.fill(DefaultLight());
    EnabledLights.index.fill(-1);
    EnabledLights.count = 0;
    std::memset(FixedFunctionConstantBlock, 0, sizeof FixedFunctionConstantBlock);
    // With the constants flag clear, the next set-up takes the full path and refills the zeroed
    // block.
    FixedFunctionConstantsValid = FixedFunctionTransformsSynced = FixedFunctionVariantValid = 0;
    FixedFunctionLightsValid = FixedFunctionMaterialSynced = 0;
    gShaderHash = gQueuedShaderHash = 0;
    gAmbientSum[0] = gAmbientSum[1] = gAmbientSum[2] = 0.0f;
    gToldLightIndex = false;
}

namespace {
// The tables start as the console's: default lights, no enabled lights.
const bool gInitialised = (ResetFixedFunctionVertexState(), true);
} // namespace

TW_GUEST_FUNCTION(0x003CFDF0, D3DDevice_SetMaterial)
TW_GUEST_FUNCTION(0x003D08B0, D3DDevice_SetLight)
TW_GUEST_FUNCTION(0x003D0B70, D3DDevice_LightEnable)
