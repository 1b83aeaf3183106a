/*
 * Holds the embedded shader texts and cuts a template in two around its program marker.
 */
#include "gpu/translate/vertex_shader_templates.h"

#include <array>

namespace {

#include "vertex_common.hlsli.inc"
#include "vertex_output.hlsli.inc"
#include "vertex_template_0.hlsl.inc"
#include "vertex_template_1.hlsl.inc"
#include "vertex_template_2.hlsl.inc"

// The order must match the values of VertexShaderType, which index this array.
constexpr std::array<std::string_view, static_cast<size_t>(VertexShaderType::Count)> kTemplates = {
    kVertexTemplate0Hlsl, kVertexTemplate1Hlsl, kVertexTemplate2Hlsl};

// Texts no longer than this cannot hold a marker with anything around it.
constexpr size_t kShortestSplitTemplate = 34;

} // namespace

VertexTemplateParts SplitVertexTemplate(std::string_view text) {
    size_t marker = text.size() > kShortestSplitTemplate ? text.find(kVertexProgramMarker) : std::string_view::npos;
    if (marker == std::string_view::npos) return {text, {}};
    // The marker itself is in neither half; as it includes its line end, the second half begins at
    // the start of the next line.
    return {text.substr(0, marker), text.substr(marker + kVertexProgramMarker.size())};
}

std::string_view VertexCommonHlsl() {
    return kVertexCommonHlsl;
}

std::string_view VertexOutputHlsl() {
    return kVertexOutputHlsl;
}

std::string_view VertexTemplateHlsl(VertexShaderType type) {
    return kTemplates[static_cast<size_t>(type)];
}
