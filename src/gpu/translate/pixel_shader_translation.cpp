/*
 * Translates a pixel-shader definition to HLSL, compiles it and hands out a pointer to the
 * resulting bytes. Each success adds an entry to a process-wide list that is never emptied, which
 * keeps earlier pointers valid. Nothing is looked up first, so translating the same definition
 * twice adds two entries.
 */
#include "gpu/translate/pixel_shader_translation.h"

#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "gpu/translate/combiner_hlsl.h"

namespace {

// One compiled definition: a copy of its bytes and the compiler's blob.
struct CompiledPixelShader {
    std::vector<uint8_t> bytes;
    std::shared_ptr<HlslBlob> blob;
};

struct CompiledPixelShaderList {
    std::mutex lock;
    std::list<CompiledPixelShader> entries; // a list: entries never move
};

CompiledPixelShaderList& CompiledList() {
    static auto* list = new CompiledPixelShaderList; // kept to the end: its bytes back host shaders
    return *list;
}

} // namespace

const uint8_t* TranslatePixelShader(const uint32_t* definition, uint64_t* size, const PixelTranslationState* state,
                                    bool vulkan, bool) {
    *size = 0;
    PixelShaderDefinition words;
    static_assert(sizeof words == kPixelShaderDefinitionWords * sizeof(uint32_t));
    // Reads 57 words (228 bytes) from `definition`, whatever its real length.
    std::memcpy(&words, definition, sizeof words);
    const PixelShaderTranslation translation = TranslatePixelShader(words, *state);
    std::shared_ptr<HlslBlob> blob = CompilePixelShaderHlsl(translation.hlsl, vulkan);
    if (!blob) return nullptr;
    CompiledPixelShaderList& list = CompiledList();
    // Taken only after the compile, so a slow compile does not hold up other threads.
    std::lock_guard lock(list.lock);
    const auto* bytes = static_cast<const uint8_t*>(blob->GetBufferPointer());
    // Braced initialisers run left to right: the bytes are copied out before the blob is moved
    // into the entry.
    CompiledPixelShader& entry =
        list.entries.emplace_back(CompiledPixelShader {{bytes, bytes + blob->GetBufferSize()}, std::move(blob)});
    *size = entry.bytes.size();
    return entry.bytes.data();
}

size_t CompiledPixelShaderCount() {
    CompiledPixelShaderList& list = CompiledList();
    std::lock_guard lock(list.lock);
    return list.entries.size();
}
