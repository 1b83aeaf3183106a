// Row numbers of the render-state table: the identity of an Xbox render state
// everywhere (the SetRenderState command carries it; the guest render-state
// array is read by row through the row-to-slot map). The rows the render
// thread and the graphics translation name, under their Xbox names.
#pragma once

#include <cstdint>

namespace render_state_row {
constexpr uint32_t kPsConstant0 = 10; // D3DRS_PSCONSTANT0_0 ... _7 at 10-17
constexpr uint32_t kPsConstant0_0 = 10;
constexpr uint32_t kPsConstant1 = 18; // D3DRS_PSCONSTANT1_0 ... _7 at 18-25
constexpr uint32_t kPsFinalCombinerConstant0 = 43;
constexpr uint32_t kPsFinalCombinerConstant1 = 44;
constexpr uint32_t kPsTextureModesReserved = 54;
constexpr uint32_t kFirstSynced = 57;               // D3DRS_ZFUNC: rows from here on are sent before draws
constexpr uint32_t kPixelShaderDefinitionRows = 57; // rows 0-56: the pixel-shader definition
constexpr uint32_t kZFunc = 57;
constexpr uint32_t kAlphaFunc = 58;
constexpr uint32_t kAlphaBlendEnable = 59;
constexpr uint32_t kAlphaTestEnable = 60;
constexpr uint32_t kAlphaRef = 61;
constexpr uint32_t kSrcBlend = 62;
constexpr uint32_t kDestBlend = 63;
constexpr uint32_t kZWriteEnable = 64;
constexpr uint32_t kColorWriteEnable = 67;
constexpr uint32_t kStencilZFail = 68;
constexpr uint32_t kStencilPass = 69;
constexpr uint32_t kStencilFunc = 70;
constexpr uint32_t kBlendOp = 74;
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
constexpr uint32_t kBackSpecularMaterialSource = 106;
constexpr uint32_t kBackDiffuseMaterialSource = 107;
constexpr uint32_t kBackAmbientMaterialSource = 108;
constexpr uint32_t kBackEmissiveMaterialSource = 109;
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
constexpr uint32_t kZEnable = 143;
constexpr uint32_t kStencilEnable = 144;
constexpr uint32_t kStencilFail = 145;
constexpr uint32_t kFrontFace = 146;
constexpr uint32_t kCullMode = 147;
constexpr uint32_t kTextureFactor = 148;
constexpr uint32_t kZBias = 149;
constexpr uint32_t kMultisampleType = 154;
} // namespace render_state_row
