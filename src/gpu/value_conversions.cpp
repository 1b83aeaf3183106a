/*
 * Maps the console's numeric drawing state to the host kit's enumerations with one switch per kind
 * of value. No converter reports an error: the default label supplies the fallback, which for
 * primitives is UNKNOWN and must be handled by the caller. The alpha blend converter handles just
 * the colour factors itself and passes the rest to the colour one. The fan result also depends on
 * the host capabilities, read at each call.
 */
#include "gpu/value_conversions.h"

#include "gpu/host_device_capabilities.h"

namespace {

// Blend factors and stencil operations as the console's chip numbers them
// (the OpenGL values).
constexpr uint32_t kBlendZero = 0;
constexpr uint32_t kBlendOne = 1;
constexpr uint32_t kBlendSrcColor = 0x300;
constexpr uint32_t kBlendOneMinusSrcColor = 0x301;
constexpr uint32_t kBlendSrcAlpha = 0x302;
constexpr uint32_t kBlendOneMinusSrcAlpha = 0x303;
constexpr uint32_t kBlendDstAlpha = 0x304;
constexpr uint32_t kBlendOneMinusDstAlpha = 0x305;
constexpr uint32_t kBlendDstColor = 0x306;
constexpr uint32_t kBlendOneMinusDstColor = 0x307;

constexpr uint32_t kStencilZero = 0;
constexpr uint32_t kStencilKeep = 0x1E00;
constexpr uint32_t kStencilReplace = 0x1E01;
constexpr uint32_t kStencilIncr = 0x1E02;
constexpr uint32_t kStencilDecr = 0x1E03;
constexpr uint32_t kStencilInvert = 0x150A;
constexpr uint32_t kStencilIncrWrap = 0x8507;
constexpr uint32_t kStencilDecrWrap = 0x8508;

} // namespace

plume::RenderPrimitiveTopology ConvertPrimitiveType(uint32_t xboxPrimitiveType) {
    using plume::RenderPrimitiveTopology;
    using namespace xbox_primitive;
    switch (xboxPrimitiveType) {
    case kPointList: return RenderPrimitiveTopology::POINT_LIST;
    case kLineList: return RenderPrimitiveTopology::LINE_LIST;
    case kLineStrip: return RenderPrimitiveTopology::LINE_STRIP;
    case kTriangleList: return RenderPrimitiveTopology::TRIANGLE_LIST;
    case kTriangleStrip: return RenderPrimitiveTopology::TRIANGLE_STRIP;
    case kTriangleFan:
    case kPolygon:
        // With the list fallback the vertices must be re-indexed: a fan of 5 vertices is 3
        // triangles, so 9 indices.
        return HostDeviceCapabilities.triangleFan ? RenderPrimitiveTopology::TRIANGLE_FAN
                                                  : RenderPrimitiveTopology::TRIANGLE_LIST;
    // The topology alone does not split quads: each 4 vertices need 6 indices to draw as two
    // triangles.
    case kQuadList: return RenderPrimitiveTopology::TRIANGLE_LIST;
    // A quad strip's vertex order already covers the same area as a triangle strip, so it needs no
    // new indices.
    case kQuadStrip: return RenderPrimitiveTopology::TRIANGLE_STRIP;
    case kLineLoop:
    default: return RenderPrimitiveTopology::UNKNOWN;
    }
}

plume::RenderBlend ConvertBlendFactor(uint32_t xboxBlend) {
    using plume::RenderBlend;
    switch (xboxBlend) {
    case kBlendOne: return RenderBlend::ONE;
    case kBlendSrcColor: return RenderBlend::SRC_COLOR;
    case kBlendOneMinusSrcColor: return RenderBlend::INV_SRC_COLOR;
    case kBlendSrcAlpha: return RenderBlend::SRC_ALPHA;
    case kBlendOneMinusSrcAlpha: return RenderBlend::INV_SRC_ALPHA;
    case kBlendDstAlpha: return RenderBlend::DEST_ALPHA;
    case kBlendOneMinusDstAlpha: return RenderBlend::INV_DEST_ALPHA;
    case kBlendDstColor: return RenderBlend::DEST_COLOR;
    case kBlendOneMinusDstColor: return RenderBlend::INV_DEST_COLOR;
    // Zero is listed beside the default only to show that it is a real factor and not an unknown
    // one.
    case kBlendZero:
    default: return RenderBlend::ZERO;
    }
}

plume::RenderBlend ConvertAlphaBlendFactor(uint32_t xboxBlend) {
    using plume::RenderBlend;
    // An alpha equation has no colour input, so 0x300 (source colour) becomes SRC_ALPHA here,
    // while 0x302 (source alpha) reaches the same result through the default.
    switch (xboxBlend) {
    case kBlendSrcColor: return RenderBlend::SRC_ALPHA;
    case kBlendOneMinusSrcColor: return RenderBlend::INV_SRC_ALPHA;
    case kBlendDstColor: return RenderBlend::DEST_ALPHA;
    case kBlendOneMinusDstColor: return RenderBlend::INV_DEST_ALPHA;
    default: return ConvertBlendFactor(xboxBlend);
    }
}

plume::RenderStencilOp ConvertStencilOp(uint32_t xboxStencilOp) {
    using plume::RenderStencilOp;
    switch (xboxStencilOp) {
    // Zero is a real operation that clears the stencil value, so a zero-initialised state does not
    // mean KEEP.
    case kStencilZero: return RenderStencilOp::ZERO;
    case kStencilReplace: return RenderStencilOp::REPLACE;
    // The plain forms stop at the limits and the wrap forms below roll over: in an 8-bit stencil,
    // 255 incremented stays 255 here and becomes 0 with INCREMENT_AND_WRAP.
    case kStencilIncr: return RenderStencilOp::INCREMENT_AND_CLAMP;
    case kStencilDecr: return RenderStencilOp::DECREMENT_AND_CLAMP;
    case kStencilInvert: return RenderStencilOp::INVERT;
    case kStencilIncrWrap: return RenderStencilOp::INCREMENT_AND_WRAP;
    case kStencilDecrWrap: return RenderStencilOp::DECREMENT_AND_WRAP;
    case kStencilKeep:
    default: return RenderStencilOp::KEEP;
    }
}
