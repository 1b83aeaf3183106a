// The fixed-function vertex shader's HLSL: one source (the render core's
// fixed_function_vs.hlsl, embedded with its includes inlined) compiled as
// the general shader, which reads every decision from the fixed-function
// constant block at run time, or, with a normalised key's values as
// defines, as the variant of that key.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "gpu/translate/fixed_function_vertex_key.h"
#include "shader/hlsl_compiler.h"

// The general shader's text (`key` null) or the variant's: "#define
// FF_VARIANT" and one define per key value (FF_WORLD_MATRICES,
// FF_IMPLICIT_WEIGHT, FF_LIGHTING, FF_TWO_SIDED, FF_LOCAL_VIEWER,
// FF_NORMALIZE, FF_MATERIAL_SOURCES {a,d,s,e}, FF_FOG_ENABLE, FF_FOG_MODE,
// FF_LIGHT_TYPES {8}, FF_TRANSFORM_FLAGS {4}, FF_TEXCOORD_INDEX {4},
// FF_TEXGEN {4}, FF_COMPONENT_COUNTS {4}, FF_DEFAULTED_ATTRIBUTES (u32),
// FF_POINT_SPRITE, FF_POINT_SCALE, FF_SPECULAR) of the key normalised twice,
// in front of the source. Pure.
std::string FixedFunctionVertexHlsl(const FixedFunctionVertexKey* key);

// Compiles that text as a vertex shader (SPIR-V); null with the compiler's
// message in *error when it does not compile. Any thread.
std::shared_ptr<HlslBlob> CompileFixedFunctionVertexShader(const FixedFunctionVertexKey* key, Error* error = nullptr);
