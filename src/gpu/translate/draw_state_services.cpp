#include "gpu/translate/draw_state_services.h"

#include <cstring>

#include "gpu/staging_memory.h"
#include "gpu/translate/fixed_function_invalidation.h"
#include "gpu/translate/pixel_shader_constants.h"
#include "gpu/translate/transform_matrices.h"

namespace {

// The one row the stand-in fixed-function shaders draw with. Its key stays 0,
// so pipelines drawn with it are hashed over their state and not kept.
const FixedFunctionVertexShaderRow kStandInRow {};

// The block last queued; starts as the block of no sources (all zero), so
// nothing is sent until a source gives a value.
PixelConstantRegisters gSentPixelBlock {};

} // namespace

const FixedFunctionVertexShaderRow* FixedFunctionVertexSetup(uint32_t, uint8_t, uint32_t) {
    FixedFunctionConstantsValid = 1;
    FixedFunctionTransformsSynced = 1;
    FixedFunctionVariantValid = 1;
    FixedFunctionLightsValid = 1;
    WorldMatrixDirty = {};
    return &kStandInRow;
}

void FlushPixelShaderConstants(RenderCommandBatch&) {
    if (!ComputePixelShaderConstants(&gSentPixelBlock)) return;
    auto* run = static_cast<float*>(AllocateStaging(sizeof gSentPixelBlock));
    std::memcpy(run, &gSentPixelBlock, sizeof gSentPixelBlock);
    RenderCommand& command = AppendRenderCommand(RenderCommandType::SetPixelShaderConstants);
    command.setPixelShaderConstants = {run, 0, pixel_register::kCount};
}

void ResetPixelShaderConstantFlush() {
    gSentPixelBlock = {};
}
