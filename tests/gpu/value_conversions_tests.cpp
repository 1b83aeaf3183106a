// Primitive types, blend factors and stencil operations: every value of the
// tables, the fallbacks, and triangle fans with and without device support.
#include <gtest/gtest.h>

#include "gpu/host_device_capabilities.h"
#include "gpu/value_conversions.h"

namespace {

class TriangleFanSupport {
public:
    explicit TriangleFanSupport(bool supported) : saved_(HostDeviceCapabilities.triangleFan) {
        HostDeviceCapabilities.triangleFan = supported;
    }
    ~TriangleFanSupport() { HostDeviceCapabilities.triangleFan = saved_; }

private:
    bool saved_;
};

} // namespace

TEST(ValueConversions, PrimitiveTypesWithAndWithoutTriangleFans) {
    struct Case {
        uint32_t xbox;
        uint32_t withFans;
        uint32_t withoutFans;
    };
    // Host topologies: 0 none, 1 points, 2 lines, 3 line strip, 4 triangles,
    // 5 triangle strip, 6 triangle fan.
    // clang-format off
    const Case cases[] = {
        {0, 0, 0},
        {1, 1, 1},    // point list
        {2, 2, 2},    // line list
        {3, 0, 0},    // line loop: no topology
        {4, 3, 3},    // line strip
        {5, 4, 4},    // triangle list
        {6, 5, 5},    // triangle strip
        {7, 6, 4},    // triangle fan
        {8, 4, 4},    // quad list
        {9, 5, 5},    // quad strip
        {10, 6, 4},   // polygon
        {11, 0, 0},
        {0xFFFFFFFF, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xbox);
        {
            TriangleFanSupport fans(true);
            EXPECT_EQ(static_cast<uint32_t>(ConvertPrimitiveType(c.xbox)), c.withFans);
        }
        TriangleFanSupport noFans(false);
        EXPECT_EQ(static_cast<uint32_t>(ConvertPrimitiveType(c.xbox)), c.withoutFans);
    }
}

TEST(ValueConversions, BlendFactorsForColourAndAlpha) {
    struct Case {
        uint32_t xbox;
        uint32_t color;
        uint32_t alpha;
    };
    // Host factors: 1 zero, 2 one, 3 src colour, 4 inv src colour, 5 src alpha,
    // 6 inv src alpha, 7 dest alpha, 8 inv dest alpha, 9 dest colour, 10 inv dest colour.
    // clang-format off
    const Case cases[] = {
        {0,      1, 1},    // ZERO
        {1,      2, 2},    // ONE
        {0x300,  3, 5},    // SRC_COLOR
        {0x301,  4, 6},    // ONE_MINUS_SRC_COLOR
        {0x302,  5, 5},    // SRC_ALPHA
        {0x303,  6, 6},    // ONE_MINUS_SRC_ALPHA
        {0x304,  7, 7},    // DST_ALPHA
        {0x305,  8, 8},    // ONE_MINUS_DST_ALPHA
        {0x306,  9, 7},    // DST_COLOR
        {0x307,  10, 8},   // ONE_MINUS_DST_COLOR
        {0x308,  1, 1},    // SRC_ALPHA_SATURATE
        {0x8001, 1, 1},    // CONSTANT_COLOR
        {0x8002, 1, 1},    // ONE_MINUS_CONSTANT_COLOR
        {0x8003, 1, 1},    // CONSTANT_ALPHA
        {0x8004, 1, 1},    // ONE_MINUS_CONSTANT_ALPHA
        {2,      1, 1},
        {0xFFFFFFFF, 1, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xbox);
        EXPECT_EQ(static_cast<uint32_t>(ConvertBlendFactor(c.xbox)), c.color);
        EXPECT_EQ(static_cast<uint32_t>(ConvertAlphaBlendFactor(c.xbox)), c.alpha);
    }
}

TEST(ValueConversions, StencilOperations) {
    struct Case {
        uint32_t xbox;
        uint32_t host;
    };
    // clang-format off
    const Case cases[] = {
        {0,      2},   // ZERO
        {0x1E00, 1},   // KEEP
        {0x1E01, 3},   // REPLACE
        {0x1E02, 4},   // INCR: increment and clamp
        {0x1E03, 5},   // DECR: decrement and clamp
        {0x150A, 6},   // INVERT
        {0x8507, 7},   // INCR_WRAP
        {0x8508, 8},   // DECR_WRAP
        {1,      1},
        {0x1E04, 1},
        {0xFFFFFFFF, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xbox);
        EXPECT_EQ(static_cast<uint32_t>(ConvertStencilOp(c.xbox)), c.host);
    }
}
