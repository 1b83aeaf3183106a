/*
 * Joins two steps: the decoded program is written as HLSL text, and that text is compiled as a
 * vertex-stage shader.
 */
#include "gpu/translate/vertex_shader_compiler.h"

#include "gpu/translate/shader_text_compiler.h"
#include "gpu/translate/vertex_program_hlsl.h"

std::shared_ptr<HlslBlob> CompileVertexShader(VertexShaderType type, IntermediateVertexShader program, bool spirv,
                                              uint64_t hash, Error* error) {
    return CompileTranslatedShaderText(BuildVertexShaderHlsl(type, program, hash), TranslatedShaderStage::Vertex, spirv,
                                       error);
}
