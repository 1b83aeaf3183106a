/*
 * Translates a pixel-shader definition to HLSL, compiles it and gives the blob to a process-wide
 * list, which owns it from then on, so callers get a pointer they must not free.
 */
#include "d3d/pixel_shader_translation.h"

#include <cstring>
#include <memory>

#include "gpu/translate/combiner_hlsl.h"
#include "gpu/translate/compiled_shader_list.h"

namespace {

CompiledShaderList& CompiledList() {
    static auto* list = new CompiledShaderList; // kept to the end: its bytes back host shaders
    return *list;
}

} // namespace

const uint8_t* TranslatePixelShader(const uint32_t* definition, uint64_t* size, const PixelTranslationState* state,
                                    bool vulkan, bool) {
    *size = 0;
    PixelShaderDefinition words;
    static_assert(sizeof words == kPixelShaderDefinitionWords * sizeof(uint32_t));
    std::memcpy(&words, definition, sizeof words);
    const PixelShaderTranslation translation = TranslatePixelShader(words, *state);
    std::shared_ptr<HlslBlob> blob = CompilePixelShaderHlsl(translation.hlsl, vulkan);
    // *size is still 0 here, and a text that fails to compile adds nothing to the list or its
    // count.
    if (!blob) return nullptr;
    return CompiledList().Keep(std::move(blob), size);
}

size_t CompiledPixelShaderCount() {
    return CompiledList().Count();
}
