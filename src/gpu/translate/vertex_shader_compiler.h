// Compiling translated vertex programs through the translated shaders'
// compile routine (CompileHlsl, "vs_6_0"). Any thread.
#pragma once

#include <cstdint>
#include <memory>

#include "base/error.h"
#include "gpu/translate/vertex_program_decoder.h"
#include "gpu/translate/vertex_shader_templates.h"
#include "shader/hlsl_compiler.h"

// Writes the program into the template (BuildVertexShaderHlsl) and compiles
// the text: SPIR-V when `spirv` is set, DXIL otherwise (which this
// platform's compiler cannot produce). Null when the compile fails: the
// compiler's message is then on standard error and in *error with the status
// 0x80004005 (CompileHlsl).
std::shared_ptr<HlslBlob> CompileVertexShader(VertexShaderType type, IntermediateVertexShader program, bool spirv,
                                              uint64_t hash, Error* error = nullptr);
