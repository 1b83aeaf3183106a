// Facts about render formats shared by the back ends and their callers.
#include "plume/render_types.h"

namespace plume {

namespace {

// Answers questions about a render format (size, block compression, depth, stencil, name) by
// looking it up in one constant table indexed by the format's numeric code. The public functions
// go through Info, which turns a code outside the table into the UNKNOWN row, so they need no
// range checks of their own. Present mode names come from a separate switch that does not use the
// table. Nothing here changes at run time, so calls may come from any thread and in any order.
struct FormatInfo {
    const char* name;
    uint8_t elementSize; // bytes per texel, or per 4x4 block
    // Tells which unit elementSize counts: true means bytes per 4x4 block, false bytes per texel.
    bool block;
    bool depth;
    bool stencil;
};

// Rows must stand in the order of the RenderFormat codes, because the code is the index:
// B8G8R8A8_UNORM is 24 and so must be row 24. A new format needs its row at the matching position.
constexpr FormatInfo kFormatInfo[] = {
    {"UNKNOWN", 0, false, false, false},
    {"R32G32B32A32_TYPELESS", 16, false, false, false},
    {"R32G32B32A32_FLOAT", 16, false, false, false},
    {"R32G32B32A32_UINT", 16, false, false, false},
    {"R32G32B32A32_SINT", 16, false, false, false},
    {"R32G32B32_TYPELESS", 12, false, false, false},
    {"R32G32B32_FLOAT", 12, false, false, false},
    {"R32G32B32_UINT", 12, false, false, false},
    {"R32G32B32_SINT", 12, false, false, false},
    {"R16G16B16A16_TYPELESS", 8, false, false, false},
    {"R16G16B16A16_FLOAT", 8, false, false, false},
    {"R16G16B16A16_UNORM", 8, false, false, false},
    {"R16G16B16A16_UINT", 8, false, false, false},
    {"R16G16B16A16_SNORM", 8, false, false, false},
    {"R16G16B16A16_SINT", 8, false, false, false},
    {"R32G32_TYPELESS", 8, false, false, false},
    {"R32G32_FLOAT", 8, false, false, false},
    {"R32G32_UINT", 8, false, false, false},
    {"R32G32_SINT", 8, false, false, false},
    {"R8G8B8A8_TYPELESS", 4, false, false, false},
    {"R8G8B8A8_UNORM", 4, false, false, false},
    {"R8G8B8A8_UINT", 4, false, false, false},
    {"R8G8B8A8_SNORM", 4, false, false, false},
    {"R8G8B8A8_SINT", 4, false, false, false},
    {"B8G8R8A8_UNORM", 4, false, false, false},
    {"R16G16_TYPELESS", 4, false, false, false},
    {"R16G16_FLOAT", 4, false, false, false},
    {"R16G16_UNORM", 4, false, false, false},
    {"R16G16_UINT", 4, false, false, false},
    {"R16G16_SNORM", 4, false, false, false},
    {"R16G16_SINT", 4, false, false, false},
    {"R32_TYPELESS", 4, false, false, false},
    {"D32_FLOAT", 4, false, true, false},
    {"D32_FLOAT_S8_UINT", 8, false, true, true},
    {"R32_FLOAT", 4, false, false, false},
    {"R32_UINT", 4, false, false, false},
    {"R32_SINT", 4, false, false, false},
    {"R8G8_TYPELESS", 2, false, false, false},
    {"R8G8_UNORM", 2, false, false, false},
    {"R8G8_UINT", 2, false, false, false},
    {"R8G8_SNORM", 2, false, false, false},
    {"R8G8_SINT", 2, false, false, false},
    {"R16_TYPELESS", 2, false, false, false},
    {"R16_FLOAT", 2, false, false, false},
    {"D16_UNORM", 2, false, true, false},
    {"R16_UNORM", 2, false, false, false},
    {"R16_UINT", 2, false, false, false},
    {"R16_SNORM", 2, false, false, false},
    {"R16_SINT", 2, false, false, false},
    {"R8_TYPELESS", 1, false, false, false},
    {"R8_UNORM", 1, false, false, false},
    {"R8_UINT", 1, false, false, false},
    {"R8_SNORM", 1, false, false, false},
    {"R8_SINT", 1, false, false, false},
    {"BC1_TYPELESS", 8, true, false, false},
    {"BC1_UNORM", 8, true, false, false},
    {"BC1_UNORM_SRGB", 8, true, false, false},
    {"BC2_TYPELESS", 16, true, false, false},
    {"BC2_UNORM", 16, true, false, false},
    {"BC2_UNORM_SRGB", 16, true, false, false},
    {"BC3_TYPELESS", 16, true, false, false},
    {"BC3_UNORM", 16, true, false, false},
    {"BC3_UNORM_SRGB", 16, true, false, false},
    {"BC4_TYPELESS", 8, true, false, false},
    {"BC4_UNORM", 8, true, false, false},
    {"BC4_SNORM", 8, true, false, false},
    {"BC5_TYPELESS", 16, true, false, false},
    {"BC5_UNORM", 16, true, false, false},
    {"BC5_SNORM", 16, true, false, false},
    {"BC6H_TYPELESS", 16, true, false, false},
    {"BC6H_UF16", 16, true, false, false},
    {"BC6H_SF16", 16, true, false, false},
    {"BC7_TYPELESS", 16, true, false, false},
    {"BC7_UNORM", 16, true, false, false},
    {"BC7_UNORM_SRGB", 16, true, false, false},
    {"R16G16_SSCALED", 4, false, false, false},
    {"R16G16B16A16_SSCALED", 8, false, false, false},
    {"R8G8B8A8_USCALED", 4, false, false, false},
};
// Stops the build when a format is added without a row or the reverse. It compares counts only, so
// two swapped rows would still pass.
static_assert(sizeof(kFormatInfo) / sizeof(kFormatInfo[0]) == static_cast<size_t>(RenderFormat::COUNT));

const FormatInfo& Info(RenderFormat format) {
    auto index = static_cast<uint32_t>(format);
    // COUNT itself and larger codes fall back to row 0: code 200 is not below 78, so it reads as
    // UNKNOWN with size 0.
    return kFormatInfo[index < static_cast<uint32_t>(RenderFormat::COUNT) ? index : 0];
}

} // namespace

// For block formats, count blocks before multiplying: a 256x256 BC1 level is 64 x 64 blocks of 8
// bytes, 32768 bytes. Check for 0 before dividing by the result.
uint32_t RenderFormatElementSize(RenderFormat format) {
    return Info(format).elementSize;
}
bool RenderFormatIsBlockCompressed(RenderFormat format) {
    return Info(format).block;
}
// Typeless formats such as R32_TYPELESS answer false, even where their size matches a depth
// format.
bool RenderFormatIsDepth(RenderFormat format) {
    return Info(format).depth;
}
// True for D32_FLOAT_S8_UINT alone.
bool RenderFormatHasStencil(RenderFormat format) {
    return Info(format).stencil;
}
// The result points to a string literal, so it stays valid for the whole run and must not be
// freed.
const char* RenderFormatName(RenderFormat format) {
    return Info(format).name;
}

const char* RenderPresentModeName(RenderPresentMode mode) {
    switch (mode) {
    case RenderPresentMode::IMMEDIATE: return "immediate_khr";
    case RenderPresentMode::MAILBOX: return "mailbox_khr";
    case RenderPresentMode::FIFO: return "fifo_khr";
    case RenderPresentMode::FIFO_RELAXED: return "fifo_relaxed_khr";
    }
    // Reached when a number outside the four modes was cast to the enum.
    return "unknown";
}

} // namespace plume
