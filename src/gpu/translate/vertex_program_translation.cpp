/*
 * Compiles vertex programs from the program store on demand and keeps the results for the rest of
 * the run. A call reads and decodes the program, has it compiled on another thread, then files a
 * copy of the compiled bytes in one shared list and returns a pointer into that copy. The lock
 * covers the list, while callers read the returned bytes without it.
 */
#include "gpu/translate/vertex_program_translation.h"

#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "gpu/translate/create_shader.h"
#include "gpu/translate/shader_template_parts.h"
#include "gpu/translate/vertex_layout.h"
#include "gpu/translate/vertex_program_hlsl.h"
#include "gpu/translate/vertex_shader_compiler.h"
#include "gpu/translate/vertex_shader_state.h"
#include "runtime/guest_memory.h"

namespace {

// One compiled program: a copy of its bytes and the compiler's blob.
struct CompiledVertexShader {
    std::vector<uint8_t> bytes;
    std::shared_ptr<HlslBlob> blob;
};

struct CompiledVertexShaderList {
    std::mutex lock;
    std::list<CompiledVertexShader> entries; // a list: entries never move
};

CompiledVertexShaderList& CompiledList() {
    static auto* list = new CompiledVertexShaderList; // kept to the end: its bytes back host shaders
    return *list;
}

} // namespace

// Both results start at zero. The length is filled in before the compile, so after a failed
// compile it is set while the size is still zero.
const uint8_t* TranslateVertexShader(uint8_t* handle, uint32_t startSlot, uint32_t* length, uint64_t* size,
                                     bool vulkan) {
    *length = 0;
    *size = 0;
    const VertexLayout* layout = GetVertexDeclaration(HostToGuest(handle), false);
    const VertexElement* elements = layout->elements;
    CurrentShaderTemplateParts();
    VertexProgramSource source;
    if (!ReadVertexProgram(VertexProgramStore, startSlot, {elements, VertexElementCount(elements) + 1}, &source))
        return nullptr;
    *length = source.byteLength;
    // get waits at once, so the locals captured by reference outlive the task and the program can
    // be moved out.
    std::shared_ptr<HlslBlob> blob =
        std::async(std::launch::async, [&] {
            return CompileVertexShader(source.type, std::move(source.program), vulkan, source.hash);
        }).get();
    if (!blob) return nullptr;
    CompiledVertexShaderList& list = CompiledList();
    // Taken only after the compile, so a long compile does not hold up other users of the list.
    std::lock_guard lock(list.lock);
    const auto* bytes = static_cast<const uint8_t*>(blob->GetBufferPointer());
    CompiledVertexShader& entry =
        list.entries.emplace_back(CompiledVertexShader {{bytes, bytes + blob->GetBufferSize()}, blob});
    *size = entry.bytes.size();
    return entry.bytes.data();
}

const uint8_t* TranslateCurrentVertexProgram(uint8_t* handle, uint64_t* size) {
    uint32_t length = 0;
    return TranslateVertexShader(handle, VertexProgramStartSlot, &length, size, DeviceMakesSpirv());
}

size_t CompiledVertexShaderCount() {
    CompiledVertexShaderList& list = CompiledList();
    std::lock_guard lock(list.lock);
    return list.entries.size();
}
