// The tests' own model of the console's fixed-function vertex pipeline
// (Direct3D 8 transform and lighting in the row-vector convention), written
// from the constant-block layout and the documented rules, independent of the
// shader: a state, the vertex constant registers and vertex key the game
// thread's set-up would make of it, and the outputs of one vertex, computed in
// double precision.
#pragma once

#include <array>
#include <cstdint>
#include <random>

#include "gpu/translate/fixed_function_vertex_key.h"
#include "vertex_program_reference.h"

namespace ffv_reference {

using Vec4 = std::array<float, 4>;
using Matrix = std::array<float, 16>; // row-major; a point p transforms as p x M

Matrix Identity();

// Light types, material sources, fog codes and generation modes as the
// block numbers them.
constexpr uint32_t kNoLight = 0, kPoint = 1, kSpot = 2, kDirectional = 3;
constexpr uint32_t kMaterial = 0, kColour1 = 1, kColour2 = 2;
constexpr uint32_t kFogVertex = 0, kFogOrthographic = 1, kFogPerspective = 2, kFogRange = 3;
constexpr uint32_t kPassThru = 0, kCameraNormal = 1, kCameraPosition = 2, kCameraReflection = 3, kObject = 4,
                   kSphereMap = 5;

// One light slot, already in camera space (the set-up transforms position
// and direction by the view).
struct Light {
    uint32_t type = kNoLight;
    Vec4 diffuse {}, specular {};
    std::array<float, 3> position {}, direction {0, 0, 1}; // direction normalised
    float range = 0, falloff = 0;
    std::array<float, 3> attenuation {1, 0, 0};
    float theta = 0, phi = 0; // spot cones (radians)
};

struct Stage {
    uint32_t transformCount = 0; // D3DTTFF_COUNTn (0 no transform)
    bool projected = false;
    uint32_t index = 0;  // texture-coordinate set
    uint32_t texGen = 0; // generation mode
};

struct VertexState {
    uint32_t worldMatrices = 1;
    bool implicitWeight = true;
    std::array<Matrix, 4> worldView {Identity(), Identity(), Identity(), Identity()};
    Matrix projection = Identity();
    std::array<Matrix, 4> texture {Identity(), Identity(), Identity(), Identity()};
    bool lighting = false, twoSided = false, localViewer = false, normalize = false, specular = false;
    std::array<uint32_t, 4> frontSources {}, backSources {}; // ambient, diffuse, specular, emissive
    std::array<Light, 8> lights {};
    Vec4 ambientFront {}, ambientBack {};
    Vec4 materialDiffuse {}, materialAmbient {}, materialSpecular {}, materialEmissive {};
    float power = 0;
    bool fogEnable = false;
    uint32_t fogMode = kFogVertex;
    std::array<Stage, 4> stages {};
    std::array<uint32_t, 4> componentCounts {2, 2, 2, 2};
    bool pointSprite = false, pointScale = false;
    float pointSize = 1, pointMin = 1, pointMax = 1, scaleA = 1, scaleB = 0, scaleC = 0, targetHeight = 480;
    // Default values of v0-v15 and which registers take theirs (bit i).
    std::array<Vec4, 16> defaults {};
    uint32_t defaulted = 0;
    std::array<Vec4, 4> textureScale {{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}};

    // The 226 vertex constant registers as the set-up leaves them: the
    // fixed-function block in 0-128 (specular light colours zero without
    // specular, neutral point registers without sprites or scaling), the
    // defaults and their flags, the texture scales.
    vp_reference::ReferenceConstants Constants() const;
    // The vertex key the set-up builds of the same state (not normalised).
    FixedFunctionVertexKey Key() const;
};

// What the shader outputs for one vertex, before the compile's y flip.
// Colours count only when `coloursCertain` (no lighting decision lies within
// rounding of its step); a stage's coordinates only when `texCertain` is set
// for it.
struct Output {
    Vec4 pos {}, d0 {}, d1 {}, b0 {}, b1 {};
    std::array<Vec4, 4> t {};
    float fog = 0, pts = 0;
    bool coloursCertain = true;
    std::array<bool, 4> texCertain {true, true, true, true};
};

Output Evaluate(const VertexState& state, const std::array<Vec4, 16>& inputs);

// A random state: one to four blended world matrices, lighting with random
// light types, material sources, two-sided lighting and local viewer, fog
// codes, texture stages with generation modes and transforms, point sprites
// and scaling, defaulted registers.
VertexState RandomState(std::mt19937& rng);

// Random vertex registers for the state (weights 0..1, colours 0..1, point
// sizes 1..8, positions and coordinates within +-2).
std::array<Vec4, 16> RandomInputs(std::mt19937& rng);

} // namespace ffv_reference
