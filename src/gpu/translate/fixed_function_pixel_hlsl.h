// The fixed-function pixel shader's HLSL: one source (the render core's
// fixed_function_ps.hlsl, embedded with its includes inlined) compiled as
// the general shader, which reads the stage words and render states from the
// shared constants at run time, or, with a key's decisions as defines, as
// the variant of that key.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "gpu/translate/fixed_function_pixel_key.h"
#include "shader/hlsl_compiler.h"

// The general shader's text (`key` null) or the variant's: the defines of
// what the key's hash covers (the stages up to the last enabled one, the
// stage after them disabled; specular; the alpha function only with the
// alpha test on) in front of the source; fog stays a run-time read. Pure.
std::string FixedFunctionPixelHlsl(const FixedFunctionStateKey* key);

// Compiles that text as a pixel shader (SPIR-V); null with the compiler's
// message in *error when it does not compile. Any thread.
std::shared_ptr<HlslBlob> CompileFixedFunctionPixelShader(const FixedFunctionStateKey* key, Error* error = nullptr);
