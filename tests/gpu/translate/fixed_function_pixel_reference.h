// The tests' own model of the console's fixed-function texture-stage
// combiner (Direct3D 8 operations and arguments in the Xbox numbering) with
// the specular sum, fog and the alpha test, written from the documented
// rules, independent of the shader.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "combiner_reference.h"

namespace ff_reference {

using combiner_reference::Outcome;
using combiner_reference::PixelInput;
using combiner_reference::Vec4;

struct PixelState {
    // Words 12-20 of stages 0-3: colour op, colour args 0-2, alpha op,
    // alpha args 0-2, result arg.
    std::array<std::array<uint32_t, 9>, 4> words {};
    Vec4 textureFactor {};
    uint32_t specularEnable = 0, fogEnable = 0, fogTableMode = 0;
    float fogDensity = 0, fogStart = 0, fogEnd = 1;
    std::array<float, 3> fogColour {};
    // Textures and the alpha test (enable, function 1-8, reference).
    combiner_reference::Scene scene;

    // Every stage disabled.
    static PixelState Disabled();
    // The dimension code of stage s (0 none, 1 2D, 2 volume, 3 cube).
    uint32_t Dimension(uint32_t stage) const;
    // The shared-constant words {index, value} the render thread would keep
    // for this state (combiner words, texture types, factor, specular, fog).
    std::vector<std::pair<uint32_t, uint32_t>> SharedWords() const;
};

// The pixel's outcome.
Outcome Evaluate(const PixelState& state, const PixelInput& input);

// A random state: one to four stages of random operations and arguments
// (with complement and alpha replicate), random result arguments, random
// textures, factor, specular, fog and alpha test.
PixelState RandomState(std::mt19937& rng);

} // namespace ff_reference
