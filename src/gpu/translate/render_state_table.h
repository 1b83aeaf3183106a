// The table that names every Xbox render state. A row number (0-166) is a
// render state's identity everywhere: the SetRenderState command carries it,
// and the pixel-shader, fixed-function and pipeline code read render states
// by it. Constant data; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// One row, 40 bytes. The device-state entries read the two version words at
// their fixed offsets (8 and 32).
struct RenderStateInfo {
    const char* name;           // "D3DRS_ZFUNC"
    uint16_t introducedVersion; // library version since which the state exists
    uint16_t reserved10;
    uint32_t method;         // the NV2A push-buffer method carrying it; 0: none
    uint32_t reserved16[4];  // carries nothing the system reads
    uint16_t removedVersion; // library version from which it no longer exists; 0: never removed
    uint16_t reserved34;
    uint32_t reserved36;
};
static_assert(sizeof(RenderStateInfo) == 40);
static_assert(offsetof(RenderStateInfo, introducedVersion) == 8 && offsetof(RenderStateInfo, method) == 12 &&
              offsetof(RenderStateInfo, removedVersion) == 32);

constexpr uint32_t kRenderStateRowCount = 167;

extern const std::array<RenderStateInfo, kRenderStateRowCount> RenderStateInfoTable;

// Rows other code names.
namespace render_state_row {
constexpr uint32_t kPixelShaderDefinitionRows = 57; // rows 0-56: the pixel-shader definition
constexpr uint32_t kPsConstant0_0 = 10;
constexpr uint32_t kPsTextureModesReserved = 54;
constexpr uint32_t kFirstSynced = 57; // D3DRS_ZFUNC: rows from here on are sent before draws
constexpr uint32_t kSimpleUnused8 = 84;
constexpr uint32_t kFogEnable = 92;
constexpr uint32_t kFogTableMode = 93;
constexpr uint32_t kFogStart = 94;
constexpr uint32_t kFogEnd = 95;
constexpr uint32_t kFogDensity = 96;
constexpr uint32_t kRangeFogEnable = 97;
constexpr uint32_t kLighting = 102;
constexpr uint32_t kSpecularEnable = 103;
constexpr uint32_t kLocalViewer = 104;
constexpr uint32_t kColorVertex = 105;
constexpr uint32_t kSpecularMaterialSource = 110;
constexpr uint32_t kDiffuseMaterialSource = 111;
constexpr uint32_t kAmbientMaterialSource = 112;
constexpr uint32_t kEmissiveMaterialSource = 113;
constexpr uint32_t kBackAmbient = 114;
constexpr uint32_t kAmbient = 115;
constexpr uint32_t kPointSize = 116;
constexpr uint32_t kPointSizeMin = 117;
constexpr uint32_t kPointSpriteEnable = 118;
constexpr uint32_t kPointScaleEnable = 119;
constexpr uint32_t kPointScaleA = 120;
constexpr uint32_t kPointScaleB = 121;
constexpr uint32_t kPointScaleC = 122;
constexpr uint32_t kPointSizeMax = 123;
constexpr uint32_t kPsTextureModes = 136; // travels with the pixel shader, never synced
constexpr uint32_t kVertexBlend = 137;
constexpr uint32_t kFogColor = 138;
constexpr uint32_t kTwoSidedLighting = 141;
constexpr uint32_t kNormalizeNormals = 142;
constexpr uint32_t kFrontFace = 146;
constexpr uint32_t kTextureFactor = 148;
constexpr uint32_t kMultisampleType = 154;
} // namespace render_state_row
