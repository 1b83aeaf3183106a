// Compiling translated vertex programs with the HLSL compiler, with the
// arguments the render core's shader compilation uses for vertex shaders.
// Any thread: each thread compiles with a compiler object of its own, made on
// its first compile and released when it ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "gpu/translate/vertex_program_decoder.h"
#include "gpu/translate/vertex_shader_templates.h"
#include "shader/hlsl_compiler.h"

// Compiles a vertex shader's HLSL text: SPIR-V when `spirv` is set, DXIL
// otherwise (which this platform's compiler cannot produce). Returns the
// compiled bytes, or null when the compile fails: the compiler's message is
// then written unchanged to standard error (the shader compilation's only
// report; nothing is logged) and put in *error with the status 0x80004005.
std::shared_ptr<HlslBlob> CompileVertexShaderText(std::string_view text, bool spirv, Error* error = nullptr);

// The input locations a compiled SPIR-V vertex shader reads, one bit per
// location (bit i: TEXCOORD i). The compiler drops inputs the program never
// reads, so a pipeline leaves the other elements of the declaration out
// (plume::kInputLocationNotRead) instead of feeding locations nobody reads.
// 0 for bytes that are not a SPIR-V module.
uint32_t SpirvVertexInputMask(const HlslBlob& spirv);

// Writes the program into the template (BuildVertexShaderHlsl) and compiles
// the text. Null when the compile fails, as above.
std::shared_ptr<HlslBlob> CompileVertexShader(VertexShaderType type, IntermediateVertexShader program, bool spirv,
                                              uint64_t hash, Error* error = nullptr);
