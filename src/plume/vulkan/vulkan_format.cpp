// Translations from the kit's codes to Vulkan's. Every translation names each
// code of its enum (a switch without default, so -Wswitch names a code added
// later, or a table checked against the enum's count); a value outside the
// enum gives the Vulkan enum's *_MAX_ENUM (VK_FORMAT_UNDEFINED for formats),
// which the create calls refuse where descriptions enter the kit.
#include <cstddef>
#include <iterator>

#include "plume/vulkan/vulkan_backend.h"

namespace plume {

namespace {

// One row of the format table: a kit code and the Vulkan format it becomes. The lookup reads only
// vk, since it finds the row by position; the kit code is there so that the compiler can check
// each row's place.
struct FormatEntry {
    RenderFormat format;
    VkFormat vk;
};

// Typeless formats are created as a typed member of their family (with the
// mutable-format flag, so other members can view them).
// clang-format off
constexpr FormatEntry kFormats[] = {
    {RenderFormat::UNKNOWN, VK_FORMAT_UNDEFINED},
    {RenderFormat::R32G32B32A32_TYPELESS, VK_FORMAT_R32G32B32A32_UINT},
    {RenderFormat::R32G32B32A32_FLOAT, VK_FORMAT_R32G32B32A32_SFLOAT},
    {RenderFormat::R32G32B32A32_UINT, VK_FORMAT_R32G32B32A32_UINT},
    {RenderFormat::R32G32B32A32_SINT, VK_FORMAT_R32G32B32A32_SINT},
    {RenderFormat::R32G32B32_TYPELESS, VK_FORMAT_R32G32B32_UINT},
    {RenderFormat::R32G32B32_FLOAT, VK_FORMAT_R32G32B32_SFLOAT},
    {RenderFormat::R32G32B32_UINT, VK_FORMAT_R32G32B32_UINT},
    {RenderFormat::R32G32B32_SINT, VK_FORMAT_R32G32B32_SINT},
    {RenderFormat::R16G16B16A16_TYPELESS, VK_FORMAT_R16G16B16A16_UINT},
    {RenderFormat::R16G16B16A16_FLOAT, VK_FORMAT_R16G16B16A16_SFLOAT},
    {RenderFormat::R16G16B16A16_UNORM, VK_FORMAT_R16G16B16A16_UNORM},
    {RenderFormat::R16G16B16A16_UINT, VK_FORMAT_R16G16B16A16_UINT},
    {RenderFormat::R16G16B16A16_SNORM, VK_FORMAT_R16G16B16A16_SNORM},
    {RenderFormat::R16G16B16A16_SINT, VK_FORMAT_R16G16B16A16_SINT},
    {RenderFormat::R32G32_TYPELESS, VK_FORMAT_R32G32_UINT},
    {RenderFormat::R32G32_FLOAT, VK_FORMAT_R32G32_SFLOAT},
    {RenderFormat::R32G32_UINT, VK_FORMAT_R32G32_UINT},
    {RenderFormat::R32G32_SINT, VK_FORMAT_R32G32_SINT},
    {RenderFormat::R8G8B8A8_TYPELESS, VK_FORMAT_R8G8B8A8_UNORM},
    {RenderFormat::R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM},
    {RenderFormat::R8G8B8A8_UINT, VK_FORMAT_R8G8B8A8_UINT},
    {RenderFormat::R8G8B8A8_SNORM, VK_FORMAT_R8G8B8A8_SNORM},
    {RenderFormat::R8G8B8A8_SINT, VK_FORMAT_R8G8B8A8_SINT},
    {RenderFormat::B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM},
    {RenderFormat::R16G16_TYPELESS, VK_FORMAT_R16G16_UINT},
    {RenderFormat::R16G16_FLOAT, VK_FORMAT_R16G16_SFLOAT},
    {RenderFormat::R16G16_UNORM, VK_FORMAT_R16G16_UNORM},
    {RenderFormat::R16G16_UINT, VK_FORMAT_R16G16_UINT},
    {RenderFormat::R16G16_SNORM, VK_FORMAT_R16G16_SNORM},
    {RenderFormat::R16G16_SINT, VK_FORMAT_R16G16_SINT},
    {RenderFormat::R32_TYPELESS, VK_FORMAT_R32_UINT},
    {RenderFormat::D32_FLOAT, VK_FORMAT_D32_SFLOAT},
    {RenderFormat::D32_FLOAT_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT},
    {RenderFormat::R32_FLOAT, VK_FORMAT_R32_SFLOAT},
    {RenderFormat::R32_UINT, VK_FORMAT_R32_UINT},
    {RenderFormat::R32_SINT, VK_FORMAT_R32_SINT},
    {RenderFormat::R8G8_TYPELESS, VK_FORMAT_R8G8_UNORM},
    {RenderFormat::R8G8_UNORM, VK_FORMAT_R8G8_UNORM},
    {RenderFormat::R8G8_UINT, VK_FORMAT_R8G8_UINT},
    {RenderFormat::R8G8_SNORM, VK_FORMAT_R8G8_SNORM},
    {RenderFormat::R8G8_SINT, VK_FORMAT_R8G8_SINT},
    {RenderFormat::R16_TYPELESS, VK_FORMAT_R16_UINT},
    {RenderFormat::R16_FLOAT, VK_FORMAT_R16_SFLOAT},
    {RenderFormat::D16_UNORM, VK_FORMAT_D16_UNORM},
    {RenderFormat::R16_UNORM, VK_FORMAT_R16_UNORM},
    {RenderFormat::R16_UINT, VK_FORMAT_R16_UINT},
    {RenderFormat::R16_SNORM, VK_FORMAT_R16_SNORM},
    {RenderFormat::R16_SINT, VK_FORMAT_R16_SINT},
    {RenderFormat::R8_TYPELESS, VK_FORMAT_R8_UNORM},
    {RenderFormat::R8_UNORM, VK_FORMAT_R8_UNORM},
    {RenderFormat::R8_UINT, VK_FORMAT_R8_UINT},
    {RenderFormat::R8_SNORM, VK_FORMAT_R8_SNORM},
    {RenderFormat::R8_SINT, VK_FORMAT_R8_SINT},
    {RenderFormat::BC1_TYPELESS, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},
    {RenderFormat::BC1_UNORM, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},
    {RenderFormat::BC1_UNORM_SRGB, VK_FORMAT_BC1_RGBA_SRGB_BLOCK},
    {RenderFormat::BC2_TYPELESS, VK_FORMAT_BC2_UNORM_BLOCK},
    {RenderFormat::BC2_UNORM, VK_FORMAT_BC2_UNORM_BLOCK},
    {RenderFormat::BC2_UNORM_SRGB, VK_FORMAT_BC2_SRGB_BLOCK},
    {RenderFormat::BC3_TYPELESS, VK_FORMAT_BC3_UNORM_BLOCK},
    {RenderFormat::BC3_UNORM, VK_FORMAT_BC3_UNORM_BLOCK},
    {RenderFormat::BC3_UNORM_SRGB, VK_FORMAT_BC3_SRGB_BLOCK},
    {RenderFormat::BC4_TYPELESS, VK_FORMAT_BC4_UNORM_BLOCK},
    {RenderFormat::BC4_UNORM, VK_FORMAT_BC4_UNORM_BLOCK},
    {RenderFormat::BC4_SNORM, VK_FORMAT_BC4_SNORM_BLOCK},
    {RenderFormat::BC5_TYPELESS, VK_FORMAT_BC5_UNORM_BLOCK},
    {RenderFormat::BC5_UNORM, VK_FORMAT_BC5_UNORM_BLOCK},
    {RenderFormat::BC5_SNORM, VK_FORMAT_BC5_SNORM_BLOCK},
    {RenderFormat::BC6H_TYPELESS, VK_FORMAT_BC6H_UFLOAT_BLOCK},
    {RenderFormat::BC6H_UF16, VK_FORMAT_BC6H_UFLOAT_BLOCK},
    {RenderFormat::BC6H_SF16, VK_FORMAT_BC6H_SFLOAT_BLOCK},
    {RenderFormat::BC7_TYPELESS, VK_FORMAT_BC7_UNORM_BLOCK},
    {RenderFormat::BC7_UNORM, VK_FORMAT_BC7_UNORM_BLOCK},
    {RenderFormat::BC7_UNORM_SRGB, VK_FORMAT_BC7_SRGB_BLOCK},
    {RenderFormat::R16G16_SSCALED, VK_FORMAT_R16G16_SSCALED},
    {RenderFormat::R16G16B16A16_SSCALED, VK_FORMAT_R16G16B16A16_SSCALED},
    {RenderFormat::R8G8B8A8_USCALED, VK_FORMAT_R8G8B8A8_USCALED},
};
// clang-format on
static_assert(std::size(kFormats) == static_cast<size_t>(RenderFormat::COUNT), "one entry per render format");

// Walks the table at compile time and compares each row's kit code with its own index: row 0 must
// be UNKNOWN, row 1 R32G32B32A32_TYPELESS, and so on. Two swapped rows leave the count right, so
// the size check above would miss them; this one returns false at the first row out of place.
constexpr bool FormatsInCodeOrder() {
    for (size_t i = 0; i < std::size(kFormats); ++i) {
        if (kFormats[i].format != static_cast<RenderFormat>(i)) return false;
    }
    return true;
}
// Together with the size check, this lets the format translation index the table directly, without
// a search. A new render format needs its row at the same position as its enumerator, or the build
// stops here or at the size check.
static_assert(FormatsInCodeOrder(), "entry i of the format table is render format i");

} // namespace

// Uses the format's numeric value as the table index, which holds because of the two
// static_asserts above. The result doesn't lead back to a single kit format: R32_TYPELESS and
// R32_UINT both give VK_FORMAT_R32_UINT. VK_FORMAT_UNDEFINED likewise comes back both for UNKNOWN
// and for a value beyond the table, so a caller can't tell those two apart by the result.
VkFormat ToVk(RenderFormat format) {
    auto index = static_cast<size_t>(format);
    // The bound check must come before the read, because a cast value can lie past the last row.
    return index < std::size(kFormats) ? kFormats[index].vk : VK_FORMAT_UNDEFINED;
}

// Gives the parts of an image that a view, barrier or copy can name for this format. Unlike the
// translations around it, this has no error value: whatever the depth test doesn't accept counts
// as color.
VkImageAspectFlags AspectOf(RenderFormat format) {
    if (!RenderFormatIsDepth(format)) return VK_IMAGE_ASPECT_COLOR_BIT;
    VkImageAspectFlags aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
    // Stencil is added to depth, not put in its place, so a combined format yields both bits.
    // Vulkan wants both named in a layout barrier on such an image unless separate depth and
    // stencil layouts are enabled.
    if (RenderFormatHasStencil(format)) aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
    return aspect;
}

// The format decides the result only for SHADER_READ; for the other layouts it is ignored. Several
// kit layouts share one Vulkan layout, so two different kit values don't always mean that the
// image changes layout.
VkImageLayout ToVk(RenderTextureLayout layout, RenderFormat format) {
    switch (layout) {
    // As the old layout of a transition, UNDEFINED lets the driver discard the image's contents.
    // Vulkan doesn't accept it as the new layout.
    case RenderTextureLayout::UNKNOWN: return VK_IMAGE_LAYOUT_UNDEFINED;
    case RenderTextureLayout::GENERAL: return VK_IMAGE_LAYOUT_GENERAL;
    // A depth format that is sampled gets the same read-only layout as DEPTH_READ, so one image
    // can be depth-tested without writes and read by a shader in a single layout. Other formats
    // get the general shader-read layout.
    case RenderTextureLayout::SHADER_READ:
        return RenderFormatIsDepth(format) ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                           : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    case RenderTextureLayout::COLOR_WRITE: return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    case RenderTextureLayout::DEPTH_WRITE: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    case RenderTextureLayout::DEPTH_READ: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    // Resolves share the transfer layouts with copies, as vkCmdResolveImage takes its source and
    // destination in the transfer layouts.
    case RenderTextureLayout::COPY_SOURCE:
    case RenderTextureLayout::RESOLVE_SOURCE: return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    case RenderTextureLayout::COPY_DEST:
    case RenderTextureLayout::RESOLVE_DEST: return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    case RenderTextureLayout::PRESENT: return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    }
    // The switch returns for each named layout, so this is reached only by a number cast to the
    // enum that matches no enumerator. The last return in the other switches works the same way.
    return VK_IMAGE_LAYOUT_MAX_ENUM;
}

VkImageType ToVk(RenderTextureDimension dimension) {
    switch (dimension) {
    case RenderTextureDimension::TEXTURE_1D: return VK_IMAGE_TYPE_1D;
    // An unspecified dimension is taken as 2D rather than refused; the view translation below
    // makes the same choice, so the two agree when both are left unset.
    case RenderTextureDimension::UNKNOWN:
    case RenderTextureDimension::TEXTURE_2D: return VK_IMAGE_TYPE_2D;
    case RenderTextureDimension::TEXTURE_3D: return VK_IMAGE_TYPE_3D;
    }
    return VK_IMAGE_TYPE_MAX_ENUM;
}

VkImageViewType ToVk(RenderTextureViewDimension dimension) {
    switch (dimension) {
    case RenderTextureViewDimension::TEXTURE_1D: return VK_IMAGE_VIEW_TYPE_1D;
    case RenderTextureViewDimension::UNKNOWN:
    case RenderTextureViewDimension::TEXTURE_2D: return VK_IMAGE_VIEW_TYPE_2D;
    case RenderTextureViewDimension::TEXTURE_3D: return VK_IMAGE_VIEW_TYPE_3D;
    // Vulkan accepts a cube view only on an image created with the cube-compatible flag, and a
    // cube takes six layers; this translation checks neither.
    case RenderTextureViewDimension::TEXTURE_CUBE: return VK_IMAGE_VIEW_TYPE_CUBE;
    case RenderTextureViewDimension::TEXTURE_2D_ARRAY: return VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    }
    return VK_IMAGE_VIEW_TYPE_MAX_ENUM;
}

VkFilter ToVk(RenderFilter filter) {
    switch (filter) {
    case RenderFilter::NEAREST: return VK_FILTER_NEAREST;
    // Unspecified filtering means linear, here and in the mipmap mode below.
    case RenderFilter::UNKNOWN:
    case RenderFilter::LINEAR: return VK_FILTER_LINEAR;
    }
    return VK_FILTER_MAX_ENUM;
}

// Vulkan keeps filtering between mip levels in an enum of its own, apart from VkFilter, so the two
// need separate translations even though the choices look alike.
VkSamplerMipmapMode ToVk(RenderMipmapMode mode) {
    switch (mode) {
    case RenderMipmapMode::NEAREST: return VK_SAMPLER_MIPMAP_MODE_NEAREST;
    case RenderMipmapMode::UNKNOWN:
    case RenderMipmapMode::LINEAR: return VK_SAMPLER_MIPMAP_MODE_LINEAR;
    }
    return VK_SAMPLER_MIPMAP_MODE_MAX_ENUM;
}

VkSamplerAddressMode ToVk(RenderTextureAddressMode mode) {
    switch (mode) {
    case RenderTextureAddressMode::UNKNOWN:
    case RenderTextureAddressMode::WRAP: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case RenderTextureAddressMode::MIRROR: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case RenderTextureAddressMode::CLAMP: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    // The sampler's border color takes effect only with this mode.
    case RenderTextureAddressMode::BORDER: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    // This mode needs the samplerMirrorClampToEdge feature or its extension to be enabled on the
    // device.
    case RenderTextureAddressMode::MIRROR_ONCE: return VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE;
    }
    return VK_SAMPLER_ADDRESS_MODE_MAX_ENUM;
}

// Gives the FLOAT variants only; Vulkan has separate INT border colors for integer formats. The
// two blacks differ in alpha: 0 for transparent, 1 for opaque, and an unspecified color is the
// opaque one.
VkBorderColor ToVk(RenderBorderColor color) {
    switch (color) {
    case RenderBorderColor::TRANSPARENT_BLACK: return VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    case RenderBorderColor::UNKNOWN:
    case RenderBorderColor::OPAQUE_BLACK: return VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
    case RenderBorderColor::OPAQUE_WHITE: return VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
    }
    return VK_BORDER_COLOR_MAX_ENUM;
}

// The incoming or reference value is the left operand and the stored value the right: with LESS, a
// fragment at depth 0.25 passes against a stored 0.5, and one at 0.75 fails.
VkCompareOp ToVk(RenderComparisonFunction function) {
    switch (function) {
    // An unspecified function becomes NEVER, so a test that is enabled without a function rejects
    // everything instead of passing it.
    case RenderComparisonFunction::UNKNOWN:
    case RenderComparisonFunction::NEVER: return VK_COMPARE_OP_NEVER;
    case RenderComparisonFunction::LESS: return VK_COMPARE_OP_LESS;
    case RenderComparisonFunction::EQUAL: return VK_COMPARE_OP_EQUAL;
    case RenderComparisonFunction::LESS_EQUAL: return VK_COMPARE_OP_LESS_OR_EQUAL;
    case RenderComparisonFunction::GREATER: return VK_COMPARE_OP_GREATER;
    case RenderComparisonFunction::NOT_EQUAL: return VK_COMPARE_OP_NOT_EQUAL;
    case RenderComparisonFunction::GREATER_EQUAL: return VK_COMPARE_OP_GREATER_OR_EQUAL;
    case RenderComparisonFunction::ALWAYS: return VK_COMPARE_OP_ALWAYS;
    }
    return VK_COMPARE_OP_MAX_ENUM;
}

// The topology sets how many primitives the same vertices make: six vertices are two triangles as
// a list, but four as a strip or a fan. Unspecified means a triangle list.
VkPrimitiveTopology ToVk(RenderPrimitiveTopology topology) {
    switch (topology) {
    case RenderPrimitiveTopology::POINT_LIST: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    case RenderPrimitiveTopology::LINE_LIST: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case RenderPrimitiveTopology::LINE_STRIP: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case RenderPrimitiveTopology::UNKNOWN:
    case RenderPrimitiveTopology::TRIANGLE_LIST: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    case RenderPrimitiveTopology::TRIANGLE_STRIP: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    case RenderPrimitiveTopology::TRIANGLE_FAN: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN;
    }
    return VK_PRIMITIVE_TOPOLOGY_MAX_ENUM;
}

// Which faces count as front is not settled here but by the pipeline's front-face winding.
VkCullModeFlags ToVk(RenderCullMode mode) {
    switch (mode) {
    case RenderCullMode::UNKNOWN:
    case RenderCullMode::NONE: return VK_CULL_MODE_NONE;
    case RenderCullMode::FRONT: return VK_CULL_MODE_FRONT_BIT;
    case RenderCullMode::BACK: return VK_CULL_MODE_BACK_BIT;
    }
    // VkCullModeFlags is a plain integer type without a maximum of its own, so the value comes
    // from the matching flag-bits enum. Zero couldn't serve as the error value, since it is
    // VK_CULL_MODE_NONE.
    return VK_CULL_MODE_FLAG_BITS_MAX_ENUM;
}

VkBlendFactor ToVk(RenderBlend blend) {
    switch (blend) {
    case RenderBlend::UNKNOWN:
    case RenderBlend::ZERO: return VK_BLEND_FACTOR_ZERO;
    case RenderBlend::ONE: return VK_BLEND_FACTOR_ONE;
    case RenderBlend::SRC_COLOR: return VK_BLEND_FACTOR_SRC_COLOR;
    case RenderBlend::INV_SRC_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case RenderBlend::SRC_ALPHA: return VK_BLEND_FACTOR_SRC_ALPHA;
    case RenderBlend::INV_SRC_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case RenderBlend::DEST_ALPHA: return VK_BLEND_FACTOR_DST_ALPHA;
    case RenderBlend::INV_DEST_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case RenderBlend::DEST_COLOR: return VK_BLEND_FACTOR_DST_COLOR;
    case RenderBlend::INV_DEST_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    // For color this factor is the smaller of source alpha and one minus destination alpha: with
    // 0.75 and 0.5 it is 0.5. For alpha it is 1.
    case RenderBlend::SRC_ALPHA_SAT: return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
    // The constant comes from the blend constants of the pipeline or command buffer. Used as an
    // alpha factor, CONSTANT_COLOR takes the constant's alpha.
    case RenderBlend::BLEND_FACTOR: return VK_BLEND_FACTOR_CONSTANT_COLOR;
    case RenderBlend::INV_BLEND_FACTOR: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
    // The four SRC1 factors read a second color output of the fragment shader and need the
    // dualSrcBlend device feature. IsDualSourceBlend must list the same four.
    case RenderBlend::SRC1_COLOR: return VK_BLEND_FACTOR_SRC1_COLOR;
    case RenderBlend::INV_SRC1_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR;
    case RenderBlend::SRC1_ALPHA: return VK_BLEND_FACTOR_SRC1_ALPHA;
    case RenderBlend::INV_SRC1_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA;
    }
    return VK_BLEND_FACTOR_MAX_ENUM;
}

// Tells whether a factor reads the second source color. The false cases are written out so that a
// new factor draws a compiler warning here too and has to be sorted into one group or the other.
bool IsDualSourceBlend(RenderBlend blend) {
    switch (blend) {
    case RenderBlend::SRC1_COLOR:
    case RenderBlend::INV_SRC1_COLOR:
    case RenderBlend::SRC1_ALPHA:
    case RenderBlend::INV_SRC1_ALPHA: return true;
    case RenderBlend::UNKNOWN:
    case RenderBlend::ZERO:
    case RenderBlend::ONE:
    case RenderBlend::SRC_COLOR:
    case RenderBlend::INV_SRC_COLOR:
    case RenderBlend::SRC_ALPHA:
    case RenderBlend::INV_SRC_ALPHA:
    case RenderBlend::DEST_ALPHA:
    case RenderBlend::INV_DEST_ALPHA:
    case RenderBlend::DEST_COLOR:
    case RenderBlend::INV_DEST_COLOR:
    case RenderBlend::SRC_ALPHA_SAT:
    case RenderBlend::BLEND_FACTOR:
    case RenderBlend::INV_BLEND_FACTOR: return false;
    }
    // A value outside the enum counts as not dual-source; it is the blend factor translation above
    // that marks it as invalid.
    return false;
}

// Order matters for the subtractions: with weighted source 0.75 and destination 0.25, SUBTRACT
// gives 0.5 and REV_SUBTRACT gives -0.5 before any clamping. MIN and MAX ignore the blend factors.
VkBlendOp ToVk(RenderBlendOperation op) {
    switch (op) {
    case RenderBlendOperation::UNKNOWN:
    case RenderBlendOperation::ADD: return VK_BLEND_OP_ADD;
    case RenderBlendOperation::SUBTRACT: return VK_BLEND_OP_SUBTRACT;
    case RenderBlendOperation::REV_SUBTRACT: return VK_BLEND_OP_REVERSE_SUBTRACT;
    case RenderBlendOperation::MIN: return VK_BLEND_OP_MIN;
    case RenderBlendOperation::MAX: return VK_BLEND_OP_MAX;
    }
    return VK_BLEND_OP_MAX_ENUM;
}

// The clamp and wrap forms differ only at the ends of the range: incrementing an 8-bit 255 stays
// at 255 with clamp and becomes 0 with wrap; decrementing 0 stays at 0 or becomes 255.
VkStencilOp ToVk(RenderStencilOp op) {
    switch (op) {
    case RenderStencilOp::UNKNOWN:
    case RenderStencilOp::KEEP: return VK_STENCIL_OP_KEEP;
    case RenderStencilOp::ZERO: return VK_STENCIL_OP_ZERO;
    case RenderStencilOp::REPLACE: return VK_STENCIL_OP_REPLACE;
    case RenderStencilOp::INCREMENT_AND_CLAMP: return VK_STENCIL_OP_INCREMENT_AND_CLAMP;
    case RenderStencilOp::DECREMENT_AND_CLAMP: return VK_STENCIL_OP_DECREMENT_AND_CLAMP;
    case RenderStencilOp::INVERT: return VK_STENCIL_OP_INVERT;
    case RenderStencilOp::INCREMENT_AND_WRAP: return VK_STENCIL_OP_INCREMENT_AND_WRAP;
    case RenderStencilOp::DECREMENT_AND_WRAP: return VK_STENCIL_OP_DECREMENT_AND_WRAP;
    }
    return VK_STENCIL_OP_MAX_ENUM;
}

VkComponentSwizzle ToVk(RenderSwizzle swizzle) {
    switch (swizzle) {
    // Identity depends on the slot it is used in: in the red slot it means R, in the alpha slot A.
    case RenderSwizzle::IDENTITY: return VK_COMPONENT_SWIZZLE_IDENTITY;
    case RenderSwizzle::ZERO: return VK_COMPONENT_SWIZZLE_ZERO;
    case RenderSwizzle::ONE: return VK_COMPONENT_SWIZZLE_ONE;
    case RenderSwizzle::R: return VK_COMPONENT_SWIZZLE_R;
    case RenderSwizzle::G: return VK_COMPONENT_SWIZZLE_G;
    case RenderSwizzle::B: return VK_COMPONENT_SWIZZLE_B;
    case RenderSwizzle::A: return VK_COMPONENT_SWIZZLE_A;
    }
    return VK_COMPONENT_SWIZZLE_MAX_ENUM;
}

VkVertexInputRate ToVk(RenderInputSlotClassification classification) {
    switch (classification) {
    // Unspecified data advances per vertex, so per-instance data has to be asked for explicitly.
    case RenderInputSlotClassification::UNKNOWN:
    case RenderInputSlotClassification::PER_VERTEX_DATA: return VK_VERTEX_INPUT_RATE_VERTEX;
    case RenderInputSlotClassification::PER_INSTANCE_DATA: return VK_VERTEX_INPUT_RATE_INSTANCE;
    }
    return VK_VERTEX_INPUT_RATE_MAX_ENUM;
}

VkDescriptorType ToVk(RenderRootDescriptorType type) {
    switch (type) {
    case RenderRootDescriptorType::CONSTANT_BUFFER: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    // Read-only and writable buffers share one type, because Vulkan has no separate descriptor
    // type for read-only storage buffers; the shader's own declaration carries that difference.
    case RenderRootDescriptorType::SHADER_RESOURCE:
    case RenderRootDescriptorType::UNORDERED_ACCESS: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    // Leaves the switch for the error value below, unlike most enums here, where UNKNOWN picks a
    // usable default.
    case RenderRootDescriptorType::UNKNOWN: break; // a root descriptor must say what it is
    }
    return VK_DESCRIPTOR_TYPE_MAX_ENUM;
}

// Turns a plain count into its Vulkan bit, or into the MAX_ENUM value if no such bit exists. It
// checks only the number itself; whether the device supports that count for a given format is a
// separate question.
VkSampleCountFlagBits ToVkSamples(uint32_t count) {
    // Vulkan's sample-count bits are the counts themselves, up to 64.
    constexpr uint32_t kMaxSampleCount = VK_SAMPLE_COUNT_64_BIT;
    // A power of two has one bit set, so clearing its lowest bit leaves zero: 4 & 3 is 0 and
    // passes, while 6 & 5 is 4 and is refused. Zero needs its own test because it would pass this
    // one, and 128 is a power of two but lies above the limit.
    if (count == 0 || count > kMaxSampleCount || (count & (count - 1)) != 0) return VK_SAMPLE_COUNT_FLAG_BITS_MAX_ENUM;
    return static_cast<VkSampleCountFlagBits>(count);
}

// Translates a set of stages bit by bit, so the kit's bit values need not match Vulkan's. VERTEX
// with PIXEL gives 0x1 | 0x10, or 0x11. There is no error value: bits other than these four are
// dropped, and an empty set gives 0.
VkShaderStageFlags ToVkStages(RenderShaderStageFlags stages) {
    VkShaderStageFlags flags = 0;
    if (stages & RenderShaderStageFlag::VERTEX) flags |= VK_SHADER_STAGE_VERTEX_BIT;
    if (stages & RenderShaderStageFlag::GEOMETRY) flags |= VK_SHADER_STAGE_GEOMETRY_BIT;
    if (stages & RenderShaderStageFlag::PIXEL) flags |= VK_SHADER_STAGE_FRAGMENT_BIT;
    if (stages & RenderShaderStageFlag::COMPUTE) flags |= VK_SHADER_STAGE_COMPUTE_BIT;
    return flags;
}

// FIFO is the one mode that Vulkan requires a presentable surface to support; the others have to
// be looked up among the surface's present modes before use. No mode here stands for an
// unspecified choice.
VkPresentModeKHR ToVk(RenderPresentMode mode) {
    switch (mode) {
    case RenderPresentMode::IMMEDIATE: return VK_PRESENT_MODE_IMMEDIATE_KHR;
    case RenderPresentMode::MAILBOX: return VK_PRESENT_MODE_MAILBOX_KHR;
    case RenderPresentMode::FIFO: return VK_PRESENT_MODE_FIFO_KHR;
    case RenderPresentMode::FIFO_RELAXED: return VK_PRESENT_MODE_FIFO_RELAXED_KHR;
    }
    return VK_PRESENT_MODE_MAX_ENUM_KHR;
}

} // namespace plume
