/*
 * Works out a set of four divisors for each of four slots from the textures bound to the stages,
 * and copies them into the vertex constants. TextureScaleValues starts with ones and replaces
 * single components, asking GetZScaleForPixelContainer for the third when the format is a depth
 * one. UpdateTextureScaleConstants then compares the result with the registers, so values that
 * stay the same mark nothing dirty.
 */
#include "gpu/texture_scale_constants.h"

#include "base/log.h"
#include "gpu/guest_resource.h"
#include "gpu/xbox_texture_format.h"

namespace {

// A format word at most this is a format code of its own.
constexpr uint32_t kLargestPlainFormatCode = 50;
// A linear format the table does not list (its coordinates are texels too).
constexpr uint32_t kXboxFormatLinearExtra = 100;
constexpr uint32_t kXboxDepthFormatFirst = 0x2A;
constexpr uint32_t kXboxDepthFormatLast = 0x31;
constexpr uint32_t kGeneratedTexCoordIndex = 0xFFFF;

// Accepts either a bare code or a full format word: 0x2A stays 0x2A, while 0x2A00 is above 50 and
// yields bits 8-15, again 0x2A.
uint32_t FormatCodeOf(uint32_t formatWord) {
    return formatWord <= kLargestPlainFormatCode ? formatWord : (formatWord >> 8) & 0xFF;
}

} // namespace

float GetZScaleForPixelContainer(uint32_t formatWord) {
    switch (FormatCodeOf(formatWord)) {
    case 0x2A: // D24S8
    case 0x2E: // LIN_D24S8
        return 16777215.0f;
    case 0x2B: // F24S8
    case 0x2F: // LIN_F24S8
        return 1e30f;
    case 0x2C: // D16
    case 0x30: // LIN_D16
        return 65535.0f;
    case 0x2D: // F16
    case 0x31: // LIN_F16
        return 511.9375f;
    default: LogError("GetZScaleForPixelContainer", "Unknown Xbox Depth Format"); return 1.0f;
    }
}

TextureScales TextureScaleValues(bool fixedFunction, const GuestTexture* const (&stageTextures)[kScaledTextureStages],
                                 const uint32_t (&texCoordIndices)[kScaledTextureStages]) {
    TextureScales values;
    for (auto& value : values) value = {1.0f, 1.0f, 1.0f, 1.0f};
    for (uint32_t stage = 0; stage < kScaledTextureStages; ++stage) {
        const GuestTexture* texture = stageTextures[stage];
        if (!texture) continue;
        uint32_t slot = stage;
        if (fixedFunction) {
            if (texCoordIndices[stage] > kGeneratedTexCoordIndex) continue;
            // Index 5 lands in slot 1. Two stages can name one slot; the later stage then
            // overwrites just the components it sets.
            slot = texCoordIndices[stage] & 3;
        }
        const uint32_t formatWord = texture->image.resource.format;
        const uint32_t code = (formatWord >> 8) & 0xFF;
        std::array<float, 4>& value = values[slot];
        // A texture without a size (none made) keeps the scale 1: texture
        // coordinates are divided by it.
        if ((code == kXboxFormatLinearExtra || XboxFormatStorage(code) == XboxTextureStorage::Linear) &&
            texture->image.width && texture->image.height) {
            value[0] = static_cast<float>(texture->image.width);
            value[1] = static_cast<float>(texture->image.height);
        }
        if (code >= kXboxDepthFormatFirst && code <= kXboxDepthFormatLast) {
            // The whole word is passed on: with a code of at least 0x2A in bits 8-15 it is above
            // 50, so the same bits are read there, and each code in this range has its own case.
            value[2] = GetZScaleForPixelContainer(formatWord);
        }
    }
    return values;
}

void UpdateTextureScaleConstants(bool fixedFunction, const GuestTexture* const (&stageTextures)[kScaledTextureStages],
                                 const uint32_t (&texCoordIndices)[kScaledTextureStages], VertexConstantImage& image) {
    const TextureScales values = TextureScaleValues(fixedFunction, stageTextures, texCoordIndices);
    for (uint32_t stage = 0; stage < kScaledTextureStages; ++stage) {
        const uint32_t reg = kTextureScaleRegister + stage;
        if (image.registers[reg] == values[stage]) continue;
        image.registers[reg] = values[stage];
        image.dirty[0].set(reg);
        image.dirty[1].set(reg);
    }
}
