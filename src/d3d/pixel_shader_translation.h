// Turning the pixel-shader definition that lies in the render-state array
// into compiled shader bytes for CreateShader: the combiner translation and
// its compile, with the bytes kept in a list for the whole run so that the
// pointers handed out stay valid.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gpu/translate/pixel_translation_state.h"

// Translates the 57-word definition at `definition` (only those words are
// read) with `state` and compiles it for the device's API (SPIR-V when
// `vulkan`, else DXIL, which this platform's compiler cannot make). Returns
// the compiled bytes with their size in *size, or null with *size 0 when the
// text does not compile (the compiler's message is on standard error; the
// caller logs). `dump` is accepted and ignored (the texts are not written
// out). Any thread; the calling thread's compiler does the work.
const uint8_t* TranslatePixelShader(const uint32_t* definition, uint64_t* size, const PixelTranslationState* state,
                                    bool vulkan, bool dump);

// Definitions compiled so far (entries of the compiled-shader list).
size_t CompiledPixelShaderCount();
