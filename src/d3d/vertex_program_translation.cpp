/*
 * Reads one program from the vertex program store together with its handle's declaration, compiles
 * it on another thread and keeps the resulting bytes in a list. With no readable program both
 * outputs stay 0, while a failed compile returns null with *length already set and *size still 0.
 */
#include "d3d/vertex_program_translation.h"

#include <future>
#include <memory>

#include "d3d/create_shader.h"
#include "d3d/vertex_shader_state.h"
#include "gpu/translate/compiled_shader_list.h"
#include "gpu/translate/shader_compile.h"
#include "gpu/translate/shader_template_parts.h"
#include "gpu/translate/vertex_layout.h"
#include "gpu/translate/vertex_program_hlsl.h"
#include "runtime/guest_memory.h"

namespace {

CompiledShaderList& CompiledList() {
    static auto* list = new CompiledShaderList; // kept to the end: its bytes back host shaders
    return *list;
}

} // namespace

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
    // get() blocks until the task ends, so the lambda can capture the locals by reference and move
    // source.program out, which nothing here reads afterwards.
    std::shared_ptr<HlslBlob> blob =
        std::async(std::launch::async, [&] {
            return CompileVertexShader(source.type, std::move(source.program), vulkan, source.hash);
        }).get();
    if (!blob) return nullptr;
    return CompiledList().Keep(std::move(blob), size);
}

const uint8_t* TranslateCurrentVertexProgram(uint8_t* handle, uint64_t* size) {
    uint32_t length = 0;
    return TranslateVertexShader(handle, VertexProgramStartSlot, &length, size, DeviceMakesSpirv());
}

size_t CompiledVertexShaderCount() {
    return CompiledList().Count();
}
