// Compiling translated shader texts (vertex programs and register combiners)
// with the HLSL compiler, with the arguments the render core's shader
// compilation uses for each stage, and reading which input locations a
// compiled module reads. Any thread: each thread compiles with a compiler
// object of its own, made on its first compile and released when it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "shader/hlsl_compiler.h"

// The stage a translated text is compiled for ("vs_6_0" or "ps_6_0").
enum class TranslatedShaderStage : uint32_t { Vertex, Pixel };

// Compiles a translated shader's HLSL text: SPIR-V when `spirv` is set, DXIL
// otherwise (which this platform's compiler cannot produce). Returns the
// compiled bytes, or null when the compile fails: the compiler's message is
// then written unchanged to standard error (the shader compilation's only
// report; nothing is logged) and put in *error with the status 0x80004005.
std::shared_ptr<HlslBlob> CompileTranslatedShaderText(std::string_view text, TranslatedShaderStage stage, bool spirv,
                                                      Error* error = nullptr);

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
