#include "gpu/translate/draw_state_services.h"

#include "gpu/translate/fixed_function_invalidation.h"
#include "gpu/translate/transform_matrices.h"

namespace {

// The one row the stand-in fixed-function shaders draw with. Its key stays 0,
// so pipelines drawn with it are hashed over their state and not kept.
const FixedFunctionVertexShaderRow kStandInRow {};

} // namespace

const FixedFunctionVertexShaderRow* FixedFunctionVertexSetup(uint32_t, uint8_t, uint32_t) {
    FixedFunctionConstantsValid = 1;
    FixedFunctionTransformsSynced = 1;
    FixedFunctionVariantValid = 1;
    FixedFunctionLightsValid = 1;
    WorldMatrixDirty = {};
    return &kStandInRow;
}
