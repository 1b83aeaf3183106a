/*
 * Keeps one process-wide copy of the shader templates cut into parts, and cuts it again only when
 * a new pixel text has been installed. Installing stores the text and raises a counter; the next
 * reader finds the two counters unequal, cuts under the same lock and records the version it cut.
 */
#include "gpu/translate/shader_template_parts.h"

#include <mutex>

namespace {

// The template texts (InitShaderTemplates): built on first use, kept for the run.
struct ShaderTemplateTexts {
    std::string pixel;
};

ShaderTemplateTexts& Texts() {
    static ShaderTemplateTexts texts;
    return texts;
}

std::mutex& PartsLock() {
    static std::mutex lock;
    return lock;
}

ShaderTemplateParts& Parts() {
    static ShaderTemplateParts parts;
    return parts;
}

} // namespace

PixelTemplateParts SplitPixelTemplateText(std::string_view text) {
    PixelTemplateParts parts;
    size_t position = 0;
    std::string* cut[] = {&parts.head, &parts.middle};
    const std::string_view markers[] = {kPixelHardcodedStateMarker, kVertexProgramMarker};
    for (size_t i = 0; i < 2; ++i) {
        const size_t found = text.find(markers[i], position);
        // With the first marker missing, "A", the second marker and "B" give an empty head, the
        // middle "A" and the tail "B".
        if (found == std::string_view::npos) continue;
        cut[i]->assign(text.substr(position, found - position));
        position = found + markers[i].size();
    }
    parts.tail.assign(text.substr(position));
    return parts;
}

void SplitPixelShaderTemplate(ShaderTemplateParts* parts) {
    PixelTemplateParts pixel = SplitPixelTemplateText(Texts().pixel);
    parts->pixelHead = std::move(pixel.head);
    parts->pixelMiddle = std::move(pixel.middle);
    parts->pixelTail = std::move(pixel.tail);
    parts->vertexCommon.assign(VertexCommonHlsl());
    // Relies on the VertexShaderType values running from 0 without gaps, since the index is cast
    // to the type.
    for (size_t type = 0; type < parts->vertexParts.size(); ++type) {
        parts->vertexParts[type] = SplitVertexTemplate(VertexTemplateHlsl(static_cast<VertexShaderType>(type)));
    }
}

void SetPixelShaderTemplate(std::string_view text) {
    std::lock_guard lock(PartsLock());
    Texts().pixel.assign(text);
    ++Parts().templateVersion;
}

const ShaderTemplateParts& CurrentShaderTemplateParts() {
    std::lock_guard lock(PartsLock());
    ShaderTemplateParts& parts = Parts();
    // The counters start at 0 and -1, so the first call cuts even when no text was installed.
    if (parts.templateVersion != parts.builtVersion) {
        SplitPixelShaderTemplate(&parts);
        parts.builtVersion = parts.templateVersion;
    }
    return parts;
}
