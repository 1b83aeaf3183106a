// The shader templates cut at their insertion markers, as both translators
// assemble their text from them: the pixel template in three parts (before
// the hard-coded state, before the combiner program, the rest), the vertex
// common header, and each vertex template before and after its program.
//
// The texts are embedded at build time (src/gpu/translate/hlsl). The
// register-combiner translator cuts its own embedded pixel template
// (pixel_shader_template.h); the pixel parts here stay empty unless a text
// is installed with SetPixelShaderTemplate (the compile tests do).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "gpu/translate/vertex_shader_templates.h"

// The pixel template's first marker line, line end included (31 characters).
inline constexpr std::string_view kPixelHardcodedStateMarker = "// <HARDCODED STATE GOES HERE>\n";
// Its second marker is the vertex templates' kVertexProgramMarker (35).

// The pixel template cut at its two markers. Whatever precedes a marker on
// its line (indentation) stays at the end of the part before it.
struct PixelTemplateParts {
    std::string head;   // up to the hard-coded state marker
    std::string middle; // from there up to the program marker
    std::string tail;   // the rest
};

struct ShaderTemplateParts {
    std::string pixelHead, pixelMiddle, pixelTail;
    std::string vertexCommon; // a copy of the vertex common header
    std::array<VertexTemplateParts, static_cast<size_t>(VertexShaderType::Count)> vertexParts {};
    int32_t templateVersion = 0; // raised when a template text is installed
    int32_t builtVersion = -1;   // the version the parts were cut from
};

// Cuts `text` at the two pixel markers, searched in turn from where the
// previous one ended: a marker that is not found gives an empty part and the
// search position stays, so the tail is everything after the last marker
// found (the whole text when neither is there).
PixelTemplateParts SplitPixelTemplateText(std::string_view text);

// Fills `parts` from the current template texts: the pixel template's three
// parts, the vertex common header's copy and each vertex template's two
// parts (SplitVertexTemplate). Does not touch the version counters.
void SplitPixelShaderTemplate(ShaderTemplateParts* parts);

// Installs the pixel template's text and raises the template version, so
// the next translation cuts the parts again. Call before the first
// translation (at start-up); the translators read the parts without a lock
// while they build text.
void SetPixelShaderTemplate(std::string_view text);

// The process-wide parts, cut again first when the template version differs
// from the one they were cut from (then builtVersion = templateVersion).
// Both translators call it before building text. Any thread.
const ShaderTemplateParts& CurrentShaderTemplateParts();
