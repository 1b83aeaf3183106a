/*
 * Copies a compiled blob's bytes into a new list entry and returns the copy; the blob is read at
 * once, so it must not be null.
 */
#include "gpu/translate/compiled_shader_list.h"

const uint8_t* CompiledShaderList::Keep(std::shared_ptr<HlslBlob> blob, uint64_t* size) {
    const auto* bytes = static_cast<const uint8_t*>(blob->GetBufferPointer());
    std::lock_guard guard(lock);
    // Braced initialisers run left to right, so the size is read before the blob is moved.
    Entry& entry = entries.emplace_back(Entry {{bytes, bytes + blob->GetBufferSize()}, std::move(blob)});
    *size = entry.bytes.size();
    return entry.bytes.data();
}

size_t CompiledShaderList::Count() {
    std::lock_guard guard(lock);
    return entries.size();
}
