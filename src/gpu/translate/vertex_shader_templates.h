// The texts of the vertex-program translation, embedded at build time from
// src/gpu/translate/hlsl: the common header (constant registers, output
// record, helpers) and the three vertex templates, each cut at the line where
// the program goes. Static data; any thread.
#pragma once

#include <cstdint>
#include <string_view>

// The template a program is written into.
enum class VertexShaderType : uint32_t {
    Plain = 0,           // v0-v15 from TEXCOORD0-15
    TwoBoneIndices = 1,  // position, blend weights, int2 bone indices, 13 further inputs
    FourBoneIndices = 2, // the same with int4 bone indices
    Count,
};

// The marker line of a template, line end included (35 characters).
inline constexpr std::string_view kVertexProgramMarker = "// <XBOX SHADER PROGRAM GOES HERE>\n";

// A template cut at its marker.
struct VertexTemplateParts {
    std::string_view before;
    std::string_view after;
};

// Cuts a template at the marker: `before` is the text up to it, `after` the
// text after it. A text of 34 characters or fewer, or one without the marker,
// is all `before` with an empty `after`. The views point into `text`.
VertexTemplateParts SplitVertexTemplate(std::string_view text);

// The common header that precedes every template, with the output record
// inlined.
std::string_view VertexCommonHlsl();

// The output record alone (`VertexOutput`, `VertexToPixel`), for the pixel
// shaders that read it and for tests that capture it.
std::string_view VertexOutputHlsl();

// A whole template.
std::string_view VertexTemplateHlsl(VertexShaderType type);
