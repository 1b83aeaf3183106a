#include "gpu/translate/pixel_shader_template.h"

namespace {

#include "pixel_template.hlsl.inc"

// Put before the template for the shaders that write depth.
constexpr std::string_view kWritesDepthLine = "#define XBOX_WRITES_DEPTH\n";

// The part of `text` from *position up to `marker`; *position moves past the
// marker. Empty (and *position unchanged) when the marker is not found.
std::string_view CutAt(std::string_view text, std::string_view marker, size_t* position) {
    const size_t found = text.find(marker, *position);
    if (found == std::string_view::npos) return {};
    std::string_view part = text.substr(*position, found - *position);
    *position = found + marker.size();
    return part;
}

} // namespace

PixelTemplateParts SplitPixelShaderTemplate(std::string_view text) {
    size_t position = 0;
    PixelTemplateParts parts;
    parts.head = CutAt(text, kHardcodedStateMarker, &position);
    parts.middle = CutAt(text, kPixelProgramMarker, &position);
    parts.tail = text.substr(position);
    return parts;
}

std::string_view PixelTemplateHlsl() {
    return kPixelTemplateHlsl;
}

const PixelTemplateParts& GetPixelTemplateParts(bool writesDepth) {
    static const PixelTemplateParts plain = SplitPixelShaderTemplate(kPixelTemplateHlsl);
    static const PixelTemplateParts depth = [] {
        PixelTemplateParts parts = plain;
        parts.head.insert(0, kWritesDepthLine);
        return parts;
    }();
    return writesDepth ? depth : plain;
}
