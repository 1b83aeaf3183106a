// Translations from the kit's codes to Vulkan's.
#include "plume/vulkan/vulkan_backend.h"

namespace plume {

VkFormat ToVk(RenderFormat format) {
    switch (format) {
        case RenderFormat::R32G32B32A32_TYPELESS: return VK_FORMAT_R32G32B32A32_UINT;
        case RenderFormat::R32G32B32A32_FLOAT: return VK_FORMAT_R32G32B32A32_SFLOAT;
        case RenderFormat::R32G32B32A32_UINT: return VK_FORMAT_R32G32B32A32_UINT;
        case RenderFormat::R32G32B32A32_SINT: return VK_FORMAT_R32G32B32A32_SINT;
        case RenderFormat::R32G32B32_TYPELESS: return VK_FORMAT_R32G32B32_UINT;
        case RenderFormat::R32G32B32_FLOAT: return VK_FORMAT_R32G32B32_SFLOAT;
        case RenderFormat::R32G32B32_UINT: return VK_FORMAT_R32G32B32_UINT;
        case RenderFormat::R32G32B32_SINT: return VK_FORMAT_R32G32B32_SINT;
        case RenderFormat::R16G16B16A16_TYPELESS: return VK_FORMAT_R16G16B16A16_UINT;
        case RenderFormat::R16G16B16A16_FLOAT: return VK_FORMAT_R16G16B16A16_SFLOAT;
        case RenderFormat::R16G16B16A16_UNORM: return VK_FORMAT_R16G16B16A16_UNORM;
        case RenderFormat::R16G16B16A16_UINT: return VK_FORMAT_R16G16B16A16_UINT;
        case RenderFormat::R16G16B16A16_SNORM: return VK_FORMAT_R16G16B16A16_SNORM;
        case RenderFormat::R16G16B16A16_SINT: return VK_FORMAT_R16G16B16A16_SINT;
        case RenderFormat::R32G32_TYPELESS: return VK_FORMAT_R32G32_UINT;
        case RenderFormat::R32G32_FLOAT: return VK_FORMAT_R32G32_SFLOAT;
        case RenderFormat::R32G32_UINT: return VK_FORMAT_R32G32_UINT;
        case RenderFormat::R32G32_SINT: return VK_FORMAT_R32G32_SINT;
        case RenderFormat::R8G8B8A8_TYPELESS: return VK_FORMAT_R8G8B8A8_UNORM;
        case RenderFormat::R8G8B8A8_UNORM: return VK_FORMAT_R8G8B8A8_UNORM;
        case RenderFormat::R8G8B8A8_UINT: return VK_FORMAT_R8G8B8A8_UINT;
        case RenderFormat::R8G8B8A8_SNORM: return VK_FORMAT_R8G8B8A8_SNORM;
        case RenderFormat::R8G8B8A8_SINT: return VK_FORMAT_R8G8B8A8_SINT;
        case RenderFormat::B8G8R8A8_UNORM: return VK_FORMAT_B8G8R8A8_UNORM;
        case RenderFormat::R16G16_TYPELESS: return VK_FORMAT_R16G16_UINT;
        case RenderFormat::R16G16_FLOAT: return VK_FORMAT_R16G16_SFLOAT;
        case RenderFormat::R16G16_UNORM: return VK_FORMAT_R16G16_UNORM;
        case RenderFormat::R16G16_UINT: return VK_FORMAT_R16G16_UINT;
        case RenderFormat::R16G16_SNORM: return VK_FORMAT_R16G16_SNORM;
        case RenderFormat::R16G16_SINT: return VK_FORMAT_R16G16_SINT;
        case RenderFormat::R32_TYPELESS: return VK_FORMAT_R32_UINT;
        case RenderFormat::D32_FLOAT: return VK_FORMAT_D32_SFLOAT;
        case RenderFormat::D32_FLOAT_S8_UINT: return VK_FORMAT_D32_SFLOAT_S8_UINT;
        case RenderFormat::R32_FLOAT: return VK_FORMAT_R32_SFLOAT;
        case RenderFormat::R32_UINT: return VK_FORMAT_R32_UINT;
        case RenderFormat::R32_SINT: return VK_FORMAT_R32_SINT;
        case RenderFormat::R8G8_TYPELESS: return VK_FORMAT_R8G8_UNORM;
        case RenderFormat::R8G8_UNORM: return VK_FORMAT_R8G8_UNORM;
        case RenderFormat::R8G8_UINT: return VK_FORMAT_R8G8_UINT;
        case RenderFormat::R8G8_SNORM: return VK_FORMAT_R8G8_SNORM;
        case RenderFormat::R8G8_SINT: return VK_FORMAT_R8G8_SINT;
        case RenderFormat::R16_TYPELESS: return VK_FORMAT_R16_UINT;
        case RenderFormat::R16_FLOAT: return VK_FORMAT_R16_SFLOAT;
        case RenderFormat::D16_UNORM: return VK_FORMAT_D16_UNORM;
        case RenderFormat::R16_UNORM: return VK_FORMAT_R16_UNORM;
        case RenderFormat::R16_UINT: return VK_FORMAT_R16_UINT;
        case RenderFormat::R16_SNORM: return VK_FORMAT_R16_SNORM;
        case RenderFormat::R16_SINT: return VK_FORMAT_R16_SINT;
        case RenderFormat::R8_TYPELESS: return VK_FORMAT_R8_UNORM;
        case RenderFormat::R8_UNORM: return VK_FORMAT_R8_UNORM;
        case RenderFormat::R8_UINT: return VK_FORMAT_R8_UINT;
        case RenderFormat::R8_SNORM: return VK_FORMAT_R8_SNORM;
        case RenderFormat::R8_SINT: return VK_FORMAT_R8_SINT;
        case RenderFormat::BC1_TYPELESS: return VK_FORMAT_BC1_RGBA_UNORM_BLOCK;
        case RenderFormat::BC1_UNORM: return VK_FORMAT_BC1_RGBA_UNORM_BLOCK;
        case RenderFormat::BC1_UNORM_SRGB: return VK_FORMAT_BC1_RGBA_SRGB_BLOCK;
        case RenderFormat::BC2_TYPELESS: return VK_FORMAT_BC2_UNORM_BLOCK;
        case RenderFormat::BC2_UNORM: return VK_FORMAT_BC2_UNORM_BLOCK;
        case RenderFormat::BC2_UNORM_SRGB: return VK_FORMAT_BC2_SRGB_BLOCK;
        case RenderFormat::BC3_TYPELESS: return VK_FORMAT_BC3_UNORM_BLOCK;
        case RenderFormat::BC3_UNORM: return VK_FORMAT_BC3_UNORM_BLOCK;
        case RenderFormat::BC3_UNORM_SRGB: return VK_FORMAT_BC3_SRGB_BLOCK;
        case RenderFormat::BC4_TYPELESS: return VK_FORMAT_BC4_UNORM_BLOCK;
        case RenderFormat::BC4_UNORM: return VK_FORMAT_BC4_UNORM_BLOCK;
        case RenderFormat::BC4_SNORM: return VK_FORMAT_BC4_SNORM_BLOCK;
        case RenderFormat::BC5_TYPELESS: return VK_FORMAT_BC5_UNORM_BLOCK;
        case RenderFormat::BC5_UNORM: return VK_FORMAT_BC5_UNORM_BLOCK;
        case RenderFormat::BC5_SNORM: return VK_FORMAT_BC5_SNORM_BLOCK;
        case RenderFormat::BC6H_TYPELESS: return VK_FORMAT_BC6H_UFLOAT_BLOCK;
        case RenderFormat::BC6H_UF16: return VK_FORMAT_BC6H_UFLOAT_BLOCK;
        case RenderFormat::BC6H_SF16: return VK_FORMAT_BC6H_SFLOAT_BLOCK;
        case RenderFormat::BC7_TYPELESS: return VK_FORMAT_BC7_UNORM_BLOCK;
        case RenderFormat::BC7_UNORM: return VK_FORMAT_BC7_UNORM_BLOCK;
        case RenderFormat::BC7_UNORM_SRGB: return VK_FORMAT_BC7_SRGB_BLOCK;
        default: return VK_FORMAT_UNDEFINED;
    }
}

VkImageAspectFlags AspectOf(RenderFormat format) {
    if (!RenderFormatIsDepth(format)) return VK_IMAGE_ASPECT_COLOR_BIT;
    VkImageAspectFlags aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
    if (RenderFormatHasStencil(format)) aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
    return aspect;
}

VkImageLayout ToVk(RenderTextureLayout layout, RenderFormat format) {
    switch (layout) {
        case RenderTextureLayout::GENERAL: return VK_IMAGE_LAYOUT_GENERAL;
        case RenderTextureLayout::SHADER_READ:
            return RenderFormatIsDepth(format) ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                               : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        case RenderTextureLayout::COLOR_WRITE: return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        case RenderTextureLayout::DEPTH_WRITE: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        case RenderTextureLayout::DEPTH_READ: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
        case RenderTextureLayout::COPY_SOURCE:
        case RenderTextureLayout::RESOLVE_SOURCE: return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        case RenderTextureLayout::COPY_DEST:
        case RenderTextureLayout::RESOLVE_DEST: return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        case RenderTextureLayout::PRESENT: return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        default: return VK_IMAGE_LAYOUT_UNDEFINED;
    }
}

VkFilter ToVk(RenderFilter filter) {
    return filter == RenderFilter::NEAREST ? VK_FILTER_NEAREST : VK_FILTER_LINEAR;
}

VkSamplerMipmapMode ToVk(RenderMipmapMode mode) {
    return mode == RenderMipmapMode::NEAREST ? VK_SAMPLER_MIPMAP_MODE_NEAREST : VK_SAMPLER_MIPMAP_MODE_LINEAR;
}

VkSamplerAddressMode ToVk(RenderTextureAddressMode mode) {
    switch (mode) {
        case RenderTextureAddressMode::MIRROR: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        case RenderTextureAddressMode::CLAMP: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        case RenderTextureAddressMode::BORDER: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
        case RenderTextureAddressMode::MIRROR_ONCE: return VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE;
        default: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    }
}

VkBorderColor ToVk(RenderBorderColor color) {
    switch (color) {
        case RenderBorderColor::TRANSPARENT_BLACK: return VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
        case RenderBorderColor::OPAQUE_WHITE: return VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
        default: return VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
    }
}

VkCompareOp ToVk(RenderComparisonFunction function) {
    switch (function) {
        case RenderComparisonFunction::LESS: return VK_COMPARE_OP_LESS;
        case RenderComparisonFunction::EQUAL: return VK_COMPARE_OP_EQUAL;
        case RenderComparisonFunction::LESS_EQUAL: return VK_COMPARE_OP_LESS_OR_EQUAL;
        case RenderComparisonFunction::GREATER: return VK_COMPARE_OP_GREATER;
        case RenderComparisonFunction::NOT_EQUAL: return VK_COMPARE_OP_NOT_EQUAL;
        case RenderComparisonFunction::GREATER_EQUAL: return VK_COMPARE_OP_GREATER_OR_EQUAL;
        case RenderComparisonFunction::ALWAYS: return VK_COMPARE_OP_ALWAYS;
        default: return VK_COMPARE_OP_NEVER;
    }
}

VkPrimitiveTopology ToVk(RenderPrimitiveTopology topology) {
    switch (topology) {
        case RenderPrimitiveTopology::POINT_LIST: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
        case RenderPrimitiveTopology::LINE_LIST: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
        case RenderPrimitiveTopology::LINE_STRIP: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
        case RenderPrimitiveTopology::TRIANGLE_STRIP: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
        case RenderPrimitiveTopology::TRIANGLE_FAN: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN;
        default: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    }
}

VkCullModeFlags ToVk(RenderCullMode mode) {
    switch (mode) {
        case RenderCullMode::FRONT: return VK_CULL_MODE_FRONT_BIT;
        case RenderCullMode::BACK: return VK_CULL_MODE_BACK_BIT;
        default: return VK_CULL_MODE_NONE;
    }
}

VkBlendFactor ToVk(RenderBlend blend) {
    switch (blend) {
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
        case RenderBlend::SRC_ALPHA_SAT: return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
        case RenderBlend::BLEND_FACTOR: return VK_BLEND_FACTOR_CONSTANT_COLOR;
        case RenderBlend::INV_BLEND_FACTOR: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
        case RenderBlend::SRC1_COLOR: return VK_BLEND_FACTOR_SRC1_COLOR;
        case RenderBlend::INV_SRC1_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR;
        case RenderBlend::SRC1_ALPHA: return VK_BLEND_FACTOR_SRC1_ALPHA;
        case RenderBlend::INV_SRC1_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA;
        default: return VK_BLEND_FACTOR_ZERO;
    }
}

VkBlendOp ToVk(RenderBlendOperation op) {
    switch (op) {
        case RenderBlendOperation::SUBTRACT: return VK_BLEND_OP_SUBTRACT;
        case RenderBlendOperation::REV_SUBTRACT: return VK_BLEND_OP_REVERSE_SUBTRACT;
        case RenderBlendOperation::MIN: return VK_BLEND_OP_MIN;
        case RenderBlendOperation::MAX: return VK_BLEND_OP_MAX;
        default: return VK_BLEND_OP_ADD;
    }
}

VkStencilOp ToVk(RenderStencilOp op) {
    switch (op) {
        case RenderStencilOp::ZERO: return VK_STENCIL_OP_ZERO;
        case RenderStencilOp::REPLACE: return VK_STENCIL_OP_REPLACE;
        case RenderStencilOp::INCREMENT_AND_CLAMP: return VK_STENCIL_OP_INCREMENT_AND_CLAMP;
        case RenderStencilOp::DECREMENT_AND_CLAMP: return VK_STENCIL_OP_DECREMENT_AND_CLAMP;
        case RenderStencilOp::INVERT: return VK_STENCIL_OP_INVERT;
        case RenderStencilOp::INCREMENT_AND_WRAP: return VK_STENCIL_OP_INCREMENT_AND_WRAP;
        case RenderStencilOp::DECREMENT_AND_WRAP: return VK_STENCIL_OP_DECREMENT_AND_WRAP;
        default: return VK_STENCIL_OP_KEEP;
    }
}

VkComponentSwizzle ToVk(RenderSwizzle swizzle) {
    switch (swizzle) {
        case RenderSwizzle::ZERO: return VK_COMPONENT_SWIZZLE_ZERO;
        case RenderSwizzle::ONE: return VK_COMPONENT_SWIZZLE_ONE;
        case RenderSwizzle::R: return VK_COMPONENT_SWIZZLE_R;
        case RenderSwizzle::G: return VK_COMPONENT_SWIZZLE_G;
        case RenderSwizzle::B: return VK_COMPONENT_SWIZZLE_B;
        case RenderSwizzle::A: return VK_COMPONENT_SWIZZLE_A;
        default: return VK_COMPONENT_SWIZZLE_IDENTITY;
    }
}

VkShaderStageFlags ToVkStages(RenderShaderStageFlags stages) {
    VkShaderStageFlags flags = 0;
    if (stages & RenderShaderStageFlag::VERTEX) flags |= VK_SHADER_STAGE_VERTEX_BIT;
    if (stages & RenderShaderStageFlag::GEOMETRY) flags |= VK_SHADER_STAGE_GEOMETRY_BIT;
    if (stages & RenderShaderStageFlag::PIXEL) flags |= VK_SHADER_STAGE_FRAGMENT_BIT;
    if (stages & RenderShaderStageFlag::COMPUTE) flags |= VK_SHADER_STAGE_COMPUTE_BIT;
    return flags;
}

VkPresentModeKHR ToVk(RenderPresentMode mode) {
    switch (mode) {
        case RenderPresentMode::IMMEDIATE: return VK_PRESENT_MODE_IMMEDIATE_KHR;
        case RenderPresentMode::MAILBOX: return VK_PRESENT_MODE_MAILBOX_KHR;
        case RenderPresentMode::FIFO_RELAXED: return VK_PRESENT_MODE_FIFO_RELAXED_KHR;
        default: return VK_PRESENT_MODE_FIFO_KHR;
    }
}

}  // namespace plume
