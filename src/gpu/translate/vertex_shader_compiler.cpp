#include "gpu/translate/vertex_shader_compiler.h"

#include "gpu/translate/shader_text_compiler.h"
#include "gpu/translate/vertex_program_hlsl.h"

std::shared_ptr<HlslBlob> CompileVertexShaderText(std::string_view text, bool spirv, Error* error) {
    return CompileTranslatedShaderText(text, TranslatedShaderStage::Vertex, spirv, error);
}

uint32_t SpirvVertexInputMask(const HlslBlob& spirv) {
    return SpirvInputLocationMask(spirv);
}

std::shared_ptr<HlslBlob> CompileVertexShader(VertexShaderType type, IntermediateVertexShader program, bool spirv,
                                              uint64_t hash, Error* error) {
    return CompileVertexShaderText(BuildVertexShaderHlsl(type, program, hash), spirv, error);
}
