// The one compile routine of the translated shaders: HLSL text to SPIR-V (or
// DXIL, which this platform's compiler cannot make) with the arguments every
// translated vertex and pixel shader is compiled with; the vertex programs'
// compile through their template; and which input locations a compiled
// module reads. Any thread: each thread compiles with a compiler of its own,
// made on its first compile and released when the thread ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "gpu/translate/vertex_program_decoder.h"
#include "gpu/translate/vertex_shader_templates.h"
#include "shader/hlsl_compiler.h"

// The argument strings, in order: "-T ps_6_0" for a pixel target ("-T
// vs_6_0" otherwise), "-HV 2021", "-all-resources-bound", then for SPIR-V
// "-spirv", "-fvk-use-dx-layout" and for a vertex target "-fvk-invert-y",
// for DXIL "-Wno-ignored-attributes", "-Qstrip_reflect"; then
// "-Qstrip_debug", "-I hlsl". Seven, or eight for a SPIR-V vertex shader.
std::vector<std::string> CompileHlslArguments(bool pixel, bool spirv);

// Compiles `source` (taken over and freed) for `profile` ("vs_6_0" or
// "ps_6_0"; a name beginning with "ps_" is a pixel target). Returns 0 with
// the compiled bytes in *blob, or 0x80004005 (kHlslStatusFailed) with *blob
// null: the compiler's message is then written unchanged to standard error
// (the compile's only report; nothing is logged) and, when `error` is given,
// set there with the status as its code.
int32_t CompileHlsl(std::string source, std::string_view profile, std::shared_ptr<HlslBlob>* blob, bool spirv,
                    Error* error = nullptr);

// Makes the compiler of a thread that compiles for the first time. Tests
// replace it to watch what the routine passes; null restores the real
// compiler. Affects only threads that have not compiled yet.
using HlslCompilerFactory = std::unique_ptr<HlslCompiler> (*)();
void SetHlslCompilerFactory(HlslCompilerFactory factory);

// Writes the program into the template (BuildVertexShaderHlsl) and compiles
// the text ("vs_6_0"): SPIR-V when `spirv` is set, DXIL otherwise (which this
// platform's compiler cannot produce). Null when the compile fails: the
// compiler's message is then on standard error and in *error with the status
// 0x80004005 (CompileHlsl).
std::shared_ptr<HlslBlob> CompileVertexShader(VertexShaderType type, IntermediateVertexShader program, bool spirv,
                                              uint64_t hash, Error* error = nullptr);

// The input locations a compiled SPIR-V module of any stage reads, one bit
// per location (built-ins have none). The compiler drops inputs a shader
// never reads, so the stage before must not feed locations nobody reads (the
// validation layer reports those). 0 for bytes that are not a SPIR-V module.
uint32_t SpirvInputLocationMask(const HlslBlob& spirv);
// The same for `size` bytes of a module.
uint32_t SpirvInputLocationMask(const void* bytes, size_t size);
// The input locations of a module whose variables hold integers (int or
// uint scalars or vectors), one bit per location: a vertex input there must
// be fed an integer format. 0 for bytes that are not a SPIR-V module.
uint32_t SpirvIntegerInputLocationMask(const void* bytes, size_t size);
// The vertex input locations (TEXCOORD0-15, bits 0-15) a vertex shader's
// `size` bytes never read: the declaration elements a pipeline leaves out.
// 0 (keep every element) for bytes that are not a SPIR-V module.
uint32_t UnreadVertexInputLocations(const void* bytes, size_t size);
