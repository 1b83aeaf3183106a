// The pixel template of the register-combiner translation, embedded at build
// time from src/gpu/translate/hlsl/pixel_template.hlsl (with the vertex output
// record inlined), and its split into the three pieces the generated text goes
// between. Static data; any thread.
#pragma once

#include <string>
#include <string_view>

// The markers the template is cut at, line end included (31 and 35 characters).
inline constexpr std::string_view kHardcodedStateMarker = "// <HARDCODED STATE GOES HERE>\n";
inline constexpr std::string_view kPixelProgramMarker = "// <XBOX SHADER PROGRAM GOES HERE>\n";

// A template cut at its two markers.
struct PixelTemplateParts {
    std::string head;   // up to the state marker
    std::string middle; // between the markers
    std::string tail;   // after the program marker
};

// Cuts a text at the two markers in turn: each is searched from where the
// last cut ended; a marker that is not found gives an empty part and the
// search position stays. Whatever precedes a marker on its line stays at the
// end of the part before it.
PixelTemplateParts SplitPixelShaderTemplate(std::string_view text);

// The whole embedded template.
std::string_view PixelTemplateHlsl();

// The template cut once on first use. `writesDepth` gives the form whose
// pixel shader also outputs depth (a texture stage in DOT_ZW mode): its head
// begins with "#define XBOX_WRITES_DEPTH"; every other shader leaves depth to
// the rasteriser, so early depth tests stay possible.
const PixelTemplateParts& GetPixelTemplateParts(bool writesDepth);
