// SetRenderState on the render thread: each row of the render-state table
// that the render thread keeps changes one field of the runtime pipeline
// state (pipeline dirty) or of the shared constants (shared constants
// dirty); a value equal to the stored one changes nothing, and floats
// compare as floats, so a NaN always counts as a change.
#include <bit>
#include <cmath>

#include "gpu/host_device_capabilities.h"
#include "gpu/render_command_handlers.h"
#include "gpu/render_state_row.h"
#include "gpu/render_thread_state.h"
#include "gpu/value_conversions.h"

using namespace plume;

namespace {

namespace row = render_state_row;

// The console's comparison functions (0x200 never ... 0x207 always).
constexpr uint32_t kXboxCompareFirst = 0x200;
constexpr uint32_t kXboxCompareLast = 0x207;
// Blend operations: add, then min, max, add, subtract, reverse subtract.
constexpr uint32_t kXboxBlendOpFirst = 0x8007;
constexpr uint32_t kXboxBlendOpLast = 0x800B;
// clang-format off
constexpr RenderBlendOperation kBlendOps[] = {RenderBlendOperation::MIN, RenderBlendOperation::MAX,
                                              RenderBlendOperation::ADD, RenderBlendOperation::SUBTRACT,
                                              RenderBlendOperation::REV_SUBTRACT};
// clang-format on
static_assert(std::size(kBlendOps) == kXboxBlendOpLast - kXboxBlendOpFirst + 1);
// Cull modes: clockwise and counter-clockwise faces culled.
constexpr uint32_t kXboxCullClockwise = 0x900;
constexpr uint32_t kXboxCullCounterClockwise = 0x901;
// D3DRS_COLORWRITEENABLE bits of red, green, blue and alpha.
constexpr uint32_t kWriteRedBit = 16, kWriteGreenBit = 8, kWriteBlueBit = 0, kWriteAlphaBit = 24;
constexpr float kByteScale = 255.0f;
constexpr double kZBiasScale = -0.000005;
constexpr uint32_t kSignBit = 0x80000000u;

// Relies on the enumerators following the console's order with NEVER as 1: 0x200 becomes 1, 0x203
// becomes 4 and 0x207 becomes 8. Values outside the range compare as never.
RenderComparisonFunction ConvertCompare(uint32_t value) {
    if (value < kXboxCompareFirst || value > kXboxCompareLast) return RenderComparisonFunction::NEVER;
    return static_cast<RenderComparisonFunction>(value - kXboxCompareFirst + 1);
}

// Add, 0x8006, lies just below the table and is reached through the range check, as is every
// unknown value. 0x8007 picks entry 0 (min) and 0x800A entry 3 (subtract).
RenderBlendOperation ConvertBlendOp(uint32_t value) {
    if (value < kXboxBlendOpFirst || value > kXboxBlendOpLast) return RenderBlendOperation::ADD;
    return kBlendOps[value - kXboxBlendOpFirst];
}

// Clockwise faces count as front faces here. Other values, zero included, cull nothing.
RenderCullMode ConvertCull(uint32_t value) {
    if (value == kXboxCullCounterClockwise) return RenderCullMode::BACK;
    if (value == kXboxCullClockwise) return RenderCullMode::FRONT;
    return RenderCullMode::NONE;
}

// Only the lowest bit of each byte counts. 0x00010101 gives 7 (red, green and blue) and 0x01000000
// gives 8 (alpha alone).
uint32_t ConvertWriteMask(uint32_t value) {
    return ((value >> kWriteRedBit) & 1) << 0 | ((value >> kWriteGreenBit) & 1) << 1 |
           ((value >> kWriteBlueBit) & 1) << 2 | ((value >> kWriteAlphaBit) & 1) << 3;
}

// Byte 0 is the lowest; 0x80 becomes 128 / 255, about 0.502.
float ColourByte(uint32_t value, uint32_t byte) {
    return static_cast<float>((value >> (byte * 8)) & 0xFF) / kByteScale;
}

// Stores one value and marks what depends on it. The methods return whether the value changed, so
// a caller can mark more, as the rows that also dirty the framebuffer do.
class RowWriter {
public:
    explicit RowWriter(RenderThreadState& state) : state_(state) {}

    template <typename Field, typename Value>
    bool Pipeline(PipelineField<Field> field, Value value) {
        // The value is cast to the field's type before it is compared, so the comparison is
        // between values as they are stored.
        if (!StorePipelineField(state_.pipelineState, field, static_cast<Field>(value))) return false;
        state_.dirty.pipeline = true;
        return true;
    }

    // `flagsKey` is set for the alpha-test, fog and specular switches, whose change must also mark
    // the fixed-function key dirty.
    bool SharedWord(uint32_t reg, uint32_t component, uint32_t value, bool flagsKey = false) {
        uint32_t& word = state_.shared.Word(reg, component);
        if (word == value) return false;
        word = value;
        Changed(flagsKey);
        return true;
    }

    bool SharedFloat(uint32_t reg, uint32_t component, float value) {
        uint32_t& word = state_.shared.Word(reg, component);
        // Since -0.0 equals 0.0, changing only the sign of a zero stores nothing and the old bits
        // stay.
        if (std::bit_cast<float>(word) == value) return false;
        word = std::bit_cast<uint32_t>(value);
        Changed(false);
        return true;
    }

private:
    void Changed(bool flagsKey) {
        state_.dirty.sharedConstants = true;
        if (flagsKey) state_.fixedFunctionKeyDirty = true;
    }

    RenderThreadState& state_;
};

// A fog distance's bits, made positive.
float FogDistance(uint32_t value) {
    // Clears the sign bit and leaves the magnitude: 0xC2C80000 (-100.0) becomes 0x42C80000
    // (100.0).
    return std::bit_cast<float>(value & ~kSignBit);
}

void SetDepthBias(RenderThreadState& state, RowWriter& writer, uint32_t value) {
    // The value is taken as an unsigned integer, not as float bits, and the result is cut towards
    // zero: 500,000 gives -2.5 and so -2, while 16 gives 0. Even the largest input stays near
    // -21,475, well inside the range of int32_t.
    const auto bias = static_cast<int32_t>(std::trunc(static_cast<double>(value) * kZBiasScale));
    // With dynamic depth bias the value has its own dirty flag and leaves the pipeline state
    // alone; otherwise it is a pipeline field, and each new bias dirties the pipeline.
    if (HostDeviceCapabilities.dynamicDepthBias) {
        if (state.dynamicDepthBias == bias) return;
        state.dynamicDepthBias = bias;
        state.dirty.dynamicDepthBias = true;
    } else {
        writer.Pipeline(TW_PIPELINE_FIELD(depthBias), bias);
    }
}

} // namespace

// The qualified row:: names are table rows; the unqualified constants passed to the writer are
// registers of the shared constants. Some names, such as kTextureFactor, exist in both.
void HandleSetRenderState(uint32_t index, uint32_t value) {
    using namespace shared_register;
    RenderThreadState& state = RenderState();
    RowWriter writer(state);
    switch (index) {
    case row::kZFunc: writer.Pipeline(TW_PIPELINE_FIELD(depthFunc), ConvertCompare(value)); break;
    case row::kAlphaFunc:
        writer.SharedWord(kFogAlphaTest, 2, static_cast<uint32_t>(ConvertCompare(value)), true);
        break;
    case row::kAlphaBlendEnable: writer.Pipeline(TW_PIPELINE_FIELD(blendEnable), value != 0); break;
    case row::kAlphaTestEnable: writer.SharedWord(kFogAlphaTest, 1, value != 0, true); break;
    // Stored as a fraction of 255, so 128 becomes about 0.502. The reference is plain data and
    // does not touch the fixed-function key, unlike the test's switch and function.
    case row::kAlphaRef: writer.SharedFloat(kFogAlphaTest, 3, static_cast<float>(value) / kByteScale); break;
    case row::kSrcBlend:
        // One row feeds two fields, because the alpha channel has its own conversion of the blend
        // factor.
        writer.Pipeline(TW_PIPELINE_FIELD(srcBlend), ConvertBlendFactor(value));
        writer.Pipeline(TW_PIPELINE_FIELD(srcBlendAlpha), ConvertAlphaBlendFactor(value));
        break;
    case row::kDestBlend:
        writer.Pipeline(TW_PIPELINE_FIELD(destBlend), ConvertBlendFactor(value));
        writer.Pipeline(TW_PIPELINE_FIELD(destBlendAlpha), ConvertAlphaBlendFactor(value));
        break;
    case row::kZWriteEnable: writer.Pipeline(TW_PIPELINE_FIELD(depthWriteEnable), value != 0); break;
    case row::kColorWriteEnable:
        // The framebuffer is marked only when the converted mask differs; bits that
        // ConvertWriteMask ignores cause no work. The depth and stencil switches below follow the
        // same pattern.
        if (writer.Pipeline(TW_PIPELINE_FIELD(colorWriteMask), ConvertWriteMask(value))) state.dirty.framebuffer = true;
        break;
    case row::kStencilZFail: writer.Pipeline(TW_PIPELINE_FIELD(stencilDepthFailOp), ConvertStencilOp(value)); break;
    case row::kStencilPass: writer.Pipeline(TW_PIPELINE_FIELD(stencilPassOp), ConvertStencilOp(value)); break;
    case row::kStencilFunc: writer.Pipeline(TW_PIPELINE_FIELD(stencilFunc), ConvertCompare(value)); break;
    case row::kBlendOp: writer.Pipeline(TW_PIPELINE_FIELD(blendOp), ConvertBlendOp(value)); break;
    // Stored as sent and not reduced to 0 or 1 as the alpha-test switch is, so a change from 1 to
    // 2 counts as a change.
    case row::kFogEnable: writer.SharedWord(kSpecularFog, 1, value, true); break;
    case row::kFogTableMode: writer.SharedWord(kSpecularFog, 2, value, true); break;
    case row::kFogStart: writer.SharedFloat(kFogRange, 0, FogDistance(value)); break;
    case row::kFogEnd: writer.SharedFloat(kFogRange, 1, FogDistance(value)); break;
    // Unlike the start and end distances, the density keeps its sign bit.
    case row::kFogDensity: writer.SharedFloat(kSpecularFog, 3, std::bit_cast<float>(value)); break;
    case row::kSpecularEnable: writer.SharedWord(kSpecularFog, 0, value, true); break;
    case row::kFogColor:
        // The colour is split over two registers: red and green fill the end of kFogRange and blue
        // the start of kFogAlphaTest. 0x00FF8000 gives 1.0, about 0.502 and 0.0; the top byte is
        // not used.
        writer.SharedFloat(kFogRange, 2, ColourByte(value, 2));
        writer.SharedFloat(kFogRange, 3, ColourByte(value, 1));
        writer.SharedFloat(kFogAlphaTest, 0, ColourByte(value, 0));
        break;
    case row::kZEnable:
        if (writer.Pipeline(TW_PIPELINE_FIELD(depthEnable), value != 0)) state.dirty.framebuffer = true;
        break;
    case row::kStencilEnable:
        if (writer.Pipeline(TW_PIPELINE_FIELD(stencilEnable), value != 0)) state.dirty.framebuffer = true;
        break;
    case row::kStencilFail: writer.Pipeline(TW_PIPELINE_FIELD(stencilFailOp), ConvertStencilOp(value)); break;
    case row::kCullMode: writer.Pipeline(TW_PIPELINE_FIELD(cullMode), ConvertCull(value)); break;
    case row::kTextureFactor:
        for (uint32_t c = 0; c < 4; ++c) {
            static constexpr uint32_t kBytes[4] = {2, 1, 0, 3}; // R, G, B, A of 0xAARRGGBB
            // Each component is compared separately. 0x80FF0000 gives 1.0, 0.0, 0.0 and about
            // 0.502.
            writer.SharedFloat(kTextureFactor, c, ColourByte(value, kBytes[c]));
        }
        break;
    case row::kZBias: SetDepthBias(state, writer, value); break;
    default: break; // rows the render thread does not keep
    }
}
