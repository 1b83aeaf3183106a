// What the pixel-shader translation needs of the device state beyond the
// pixel-shader definition: the kinds of the textures bound to stages 0-3,
// the fog and specular switches, the texture-modes word and the adjust flag.
// CreateShader fills it when it meets a definition it has no shader for; the
// combiner translation reads it.
#pragma once

#include <cstdint>

// Texture kinds of a stage.
namespace pixel_texture_kind {
constexpr uint32_t kNone = 0;
constexpr uint32_t kTwoDimensional = 3;
constexpr uint32_t kVolume = 4;
constexpr uint32_t kCubeMap = 5;
} // namespace pixel_texture_kind

struct PixelTranslationState {
    uint32_t textureKind[4]; // pixel_texture_kind of stages 0-3
    uint8_t fogEnable;       // D3DRS_FOGENABLE != 0
    uint8_t specularEnable;  // D3DRS_SPECULARENABLE != 0
    uint8_t alphaKill[4];    // per stage; CreateShader always passes false
    // Selects the texture-mode fix-up. The caller reads it from its
    // render-state array (TextureModeAdjustFromRenderState); the translation
    // never reads past the 57 definition words for it.
    uint8_t textureModeAdjust;
    uint8_t reserved;
    uint32_t textureModes; // D3DRS_PSTEXTUREMODES
};
static_assert(sizeof(PixelTranslationState) == 28);
