// The tests' own model of the console's pixel pipeline: an encoder for
// pixel-shader definitions, textures sampled the way the tests' samplers do
// (nearest texel, clamped to the edge), and a CPU evaluator of the texture
// stages, the register combiners, the final combiner and the alpha test,
// written from the console's documented behaviour and independent of the
// translator's decoding. Values that sit on a step within rounding distance
// (a texel edge, the mux bit, the alpha-test byte, a clip-plane zero) are
// flagged as uncertain and not checked.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "gpu/translate/combiner_hlsl.h"
#include "gpu/translate/pixel_shader_constants.h"
#include "gpu/translate/pixel_shader_definition.h"

namespace combiner_reference {

using Vec4 = std::array<float, 4>;

// Register codes.
enum Reg : uint32_t {
    kZero = 0,
    kC0 = 1,
    kC1 = 2,
    kFog = 3,
    kV0 = 4,
    kV1 = 5,
    kT0 = 8,
    kT1 = 9,
    kT2 = 10,
    kT3 = 11,
    kR0 = 12,
    kR1 = 13,
    kSum = 14,
    kProd = 15,
};
// Input flags: the alpha channel and the eight mappings.
constexpr uint32_t kAlpha = 0x10;
constexpr uint32_t kUnsignedIdentity = 0x00, kUnsignedInvert = 0x20, kExpandNormal = 0x40, kExpandNegate = 0x60,
                   kHalfBiasNormal = 0x80, kHalfBiasNegate = 0xA0, kSignedIdentity = 0xC0, kSignedNegate = 0xE0;

// One input byte: register | channel | mapping.
constexpr uint32_t In(uint32_t reg, uint32_t flags = 0) {
    return reg | flags;
}
// An inputs word (A in bits 24-31 ... D in bits 0-7).
constexpr uint32_t Inputs(uint32_t a, uint32_t b, uint32_t c = 0, uint32_t d = 0) {
    return a << 24 | b << 16 | c << 8 | d;
}

// An outputs word.
struct Out {
    uint32_t ab = 0, cd = 0, sum = 0;
    uint32_t mapping = 0; // index 0-7: identity, bias, x2, bias x2, x4, bias x4, /2, bias /2
    bool abDot = false, cdDot = false, mux = false, abBlueToAlpha = false, cdBlueToAlpha = false;
    uint32_t Word() const;
};

// Word 54 from the modes of stages 0-3.
uint32_t TextureModes(uint32_t m0, uint32_t m1 = 0, uint32_t m2 = 0, uint32_t m3 = 0);

// Texel bytes of an R8G8B8A8 texture: red in the low byte.
constexpr uint32_t Rgba8(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}

enum class TextureKind { None, TwoD, ThreeD, Cube };

// A square (or cubic) R8G8B8A8 texture with one level.
struct ReferenceTexture {
    TextureKind kind = TextureKind::None;
    uint32_t side = 0;
    // 2D: side x side rows; 3D: side slices of that; cube: six faces in the
    // order +X, -X, +Y, -Y, +Z, -Z.
    std::vector<uint32_t> texels;

    // The translation state's kind of this texture (0 none, 3, 4, 5).
    uint32_t StateKind() const;
};

// Where a texture lookup lands; false when a coordinate sits within rounding
// distance of a texel or face edge (the GPU may pick either side).
struct Lookup {
    Vec4 value {};
    bool certain = true;
};
Lookup Sample2D(const ReferenceTexture& texture, float u, float v);
Lookup Sample3D(const ReferenceTexture& texture, float u, float v, float w);
Lookup SampleCube(const ReferenceTexture& texture, float x, float y, float z);

// The centre of texel (i, j) of a cube face, as a direction.
Vec4 CubeTexelDirection(uint32_t face, uint32_t i, uint32_t j, uint32_t side);

// Everything a shader sees besides the per-pixel inputs.
struct Scene {
    PixelShaderDefinition definition {}; // word 54 holds the texture modes
    bool fogEnable = false;
    bool specularEnable = false;
    std::array<bool, 4> alphaKill {};
    PixelConstantRegisters constants {};
    uint32_t alphaTestEnable = 0;
    uint32_t alphaFunc = 0; // 1-8
    float alphaRef = 0;
    std::array<ReferenceTexture, 4> textures;

    // The translation state that goes with the scene.
    PixelTranslationState TranslationState() const;
};

// One pixel's inputs (what the vertex stage hands over).
struct PixelInput {
    Vec4 d0 {}, d1 {}, b0 {}, b1 {};
    float fog = 1;
    std::array<Vec4, 4> t {};
    bool frontFacing = true;
};

struct Outcome {
    bool killed = false;
    Vec4 color {};
    float depth = 0; // when a stage is in DOT_ZW mode; the rasterised depth otherwise (not modelled)
    bool certain = true;
};

// The pixel's outcome by the console's rules.
Outcome Evaluate(const Scene& scene, const PixelInput& input);

// The kind of texture a texture mode samples (None for the modes that
// sample nothing).
TextureKind KindForTextureMode(uint32_t mode);

// A 4-texel-wide texture of the kind with random texels.
ReferenceTexture RandomTexture(std::mt19937& rng, TextureKind kind);

// A random valid definition with its textures, constants and render states:
// every register, channel and mapping the console allows, dot products, the
// mux, blue-to-alpha, unique and shared constants, all texture modes (when
// `allTextureModes`; else the modes that need no dot products or bump maps),
// clip planes, alpha kill, fog, the front face and the alpha test.
Scene RandomScene(std::mt19937& rng, bool allTextureModes);

// Random inputs for a pixel of the scene: texture coordinates on texel
// centres for the sampling modes, anything for the others.
PixelInput RandomPixelInput(std::mt19937& rng, const Scene& scene);

} // namespace combiner_reference
