// The console's graphics enumerations (OpenGL numbering) turned into the
// rendering kit's: primitive types, blend factors and stencil operations.
// Unknown inputs give a fixed fallback instead of failing. Pure functions,
// any thread.
#pragma once

#include <cstdint>

#include "plume/render_types.h"

// Xbox primitive types as the draw commands carry them.
namespace xbox_primitive {
constexpr uint32_t kPointList = 1;
constexpr uint32_t kLineList = 2;
constexpr uint32_t kLineLoop = 3;
constexpr uint32_t kLineStrip = 4;
constexpr uint32_t kTriangleList = 5;
constexpr uint32_t kTriangleStrip = 6;
constexpr uint32_t kTriangleFan = 7;
constexpr uint32_t kQuadList = 8;
constexpr uint32_t kQuadStrip = 9;
constexpr uint32_t kPolygon = 10;
} // namespace xbox_primitive

// Xbox primitive type (1 point list ... 10 polygon) to topology. Line loops
// and unknown types give UNKNOWN (no topology); quads become triangle lists
// and strips; fans and polygons are triangle fans where the host device
// draws them (HostDeviceCapabilities.triangleFan), else triangle lists.
plume::RenderPrimitiveTopology ConvertPrimitiveType(uint32_t xboxPrimitiveType);

// Xbox blend factor to the colour blend factor; ZERO for ZERO and for every
// factor the host does not map (SRC_ALPHA_SATURATE, the constant colours).
plume::RenderBlend ConvertBlendFactor(uint32_t xboxBlend);

// The same factor used for the alpha channel: colour factors become their
// alpha counterparts.
plume::RenderBlend ConvertAlphaBlendFactor(uint32_t xboxBlend);

// Xbox stencil operation to the kit's; KEEP for KEEP and unknown values.
plume::RenderStencilOp ConvertStencilOp(uint32_t xboxStencilOp);
