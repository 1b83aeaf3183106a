// Running translated combiner pixel shaders on lavapipe with the validation
// layer on: a test vertex shader hands each vertex's inputs over in the
// vertex output record (writing exactly the locations the pixel shader
// reads), the scene's textures, pixel constants and alpha test are bound
// through the render core's game layout, and the target is read back.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "combiner_reference.h"
#include "game_layout_fixture.h"
#include "gpu/translate/combiner_hlsl.h"

// One vertex of the test vertex shader: clip-space position (Direct3D's, y
// up) and the pixel inputs.
struct CombinerVertex {
    std::array<float, 4> position {0, 0, 0, 1};
    combiner_reference::PixelInput input;
};

// What a render left in the target.
struct CombinerPixels {
    uint32_t width = 0, height = 0;
    std::vector<combiner_reference::Vec4> color; // row by row
    std::vector<float> depth;                    // when rendered with a depth target
    const combiner_reference::Vec4& At(uint32_t x, uint32_t y) const { return color[y * width + x]; }
};

class CombinerRenderFixture : public GameLayoutFixture {
protected:
    // The point renders' target: one pixel per input.
    static constexpr uint32_t kTargetSide = 16;
    // What a pixel nobody wrote holds (shaders write [0, 1]).
    static constexpr float kUnwritten = -1.0f;

    void SetUp() override;
    void TearDown() override;

    // Translates the scene, compiles the text and checks the module with
    // spirv-val; null (with a test failure) when either fails.
    std::shared_ptr<HlslBlob> CompileScene(const combiner_reference::Scene& scene, std::string* hlsl = nullptr);

    // Draws the vertices through the compiled pixel shader with the scene's
    // constants, textures and alpha test into a side x side target of
    // `format` (cleared to kUnwritten, or 0 for formats without negative
    // values), optionally with a D32 depth target cleared to 0.5 and written
    // always. False (with a test failure) when a step fails.
    bool Render(const HlslBlob& pixelShader, const combiner_reference::Scene& scene,
                std::span<const CombinerVertex> vertices, plume::RenderPrimitiveTopology topology,
                plume::RenderFormat format, uint32_t side, bool withDepth, CombinerPixels* out);

    // Each input as a point on its own pixel of a kTargetSide square (input i
    // at x = i % side, y = i / side), into RGBA32F.
    bool RenderPoints(const HlslBlob& pixelShader, const combiner_reference::Scene& scene,
                      std::span<const combiner_reference::PixelInput> inputs, CombinerPixels* out,
                      plume::RenderFormat format = plume::RenderFormat::R32G32B32A32_FLOAT, bool withDepth = false);

    // How far a rendered component may lie from the reference's (float
    // arithmetic in another order, the GPU's exp).
    static constexpr float kTolerance = 2e-4f;

    // Compares a rendered pixel with the reference's outcome; the failure
    // message names `what`.
    static void ExpectPixel(const combiner_reference::Vec4& pixel, const combiner_reference::Outcome& expected,
                            float tolerance, const std::string& what);

    // Draws the inputs as points and compares every pixel whose outcome is
    // certain with the reference. Returns how many were compared, -1 when
    // the render failed (a test failure).
    int DrawAndCompare(const HlslBlob& pixelShader, const combiner_reference::Scene& scene,
                       std::span<const combiner_reference::PixelInput> inputs, const std::string& what,
                       float tolerance = kTolerance);

    // Nearest texel, clamped to the edge, for every stage.
    std::unique_ptr<plume::RenderSampler> sampler;
    // Further shared-constant words a render writes after the textures and
    // the alpha test: {word index, value} (the fixed-function shaders' stage
    // words and render states).
    std::vector<std::pair<uint32_t, uint32_t>> extraSharedWords;
};
