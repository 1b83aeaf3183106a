// Value types of the rendering interface kit: formats, layouts, state codes and
// the descriptions that create its objects. Plain data only; no back-end type
// appears here. Numeric values are part of the contract: the render core stores
// them in packed, hashed records (pipeline state, sampler descriptions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

struct SDL_Window;

namespace plume {

class RenderBuffer;
class RenderTexture;
class RenderTextureView;
class RenderSampler;
class RenderShader;
class RenderPipelineLayout;

// Render formats. The numbering is fixed: pipeline keys and texture records
// store these codes.
enum class RenderFormat : uint32_t {
    UNKNOWN = 0,
    R32G32B32A32_TYPELESS = 1,
    R32G32B32A32_FLOAT = 2,
    R32G32B32A32_UINT = 3,
    R32G32B32A32_SINT = 4,
    R32G32B32_TYPELESS = 5,
    R32G32B32_FLOAT = 6,
    R32G32B32_UINT = 7,
    R32G32B32_SINT = 8,
    R16G16B16A16_TYPELESS = 9,
    R16G16B16A16_FLOAT = 10,
    R16G16B16A16_UNORM = 11,
    R16G16B16A16_UINT = 12,
    R16G16B16A16_SNORM = 13,
    R16G16B16A16_SINT = 14,
    R32G32_TYPELESS = 15,
    R32G32_FLOAT = 16,
    R32G32_UINT = 17,
    R32G32_SINT = 18,
    R8G8B8A8_TYPELESS = 19,
    R8G8B8A8_UNORM = 20,
    R8G8B8A8_UINT = 21,
    R8G8B8A8_SNORM = 22,
    R8G8B8A8_SINT = 23,
    B8G8R8A8_UNORM = 24,
    R16G16_TYPELESS = 25,
    R16G16_FLOAT = 26,
    R16G16_UNORM = 27,
    R16G16_UINT = 28,
    R16G16_SNORM = 29,
    R16G16_SINT = 30,
    R32_TYPELESS = 31,
    D32_FLOAT = 32,
    D32_FLOAT_S8_UINT = 33,
    R32_FLOAT = 34,
    R32_UINT = 35,
    R32_SINT = 36,
    R8G8_TYPELESS = 37,
    R8G8_UNORM = 38,
    R8G8_UINT = 39,
    R8G8_SNORM = 40,
    R8G8_SINT = 41,
    R16_TYPELESS = 42,
    R16_FLOAT = 43,
    D16_UNORM = 44,
    R16_UNORM = 45,
    R16_UINT = 46,
    R16_SNORM = 47,
    R16_SINT = 48,
    R8_TYPELESS = 49,
    R8_UNORM = 50,
    R8_UINT = 51,
    R8_SNORM = 52,
    R8_SINT = 53,
    BC1_TYPELESS = 54,
    BC1_UNORM = 55,
    BC1_UNORM_SRGB = 56,
    BC2_TYPELESS = 57,
    BC2_UNORM = 58,
    BC2_UNORM_SRGB = 59,
    BC3_TYPELESS = 60,
    BC3_UNORM = 61,
    BC3_UNORM_SRGB = 62,
    BC4_TYPELESS = 63,
    BC4_UNORM = 64,
    BC4_SNORM = 65,
    BC5_TYPELESS = 66,
    BC5_UNORM = 67,
    BC5_SNORM = 68,
    BC6H_TYPELESS = 69,
    BC6H_UF16 = 70,
    BC6H_SF16 = 71,
    BC7_TYPELESS = 72,
    BC7_UNORM = 73,
    BC7_UNORM_SRGB = 74,
    // Vertex-input formats: integers read by a float input as their values
    // (a short of 100 reads 100.0). Vertex buffers only.
    R16G16_SSCALED = 75,
    R16G16B16A16_SSCALED = 76,
    R8G8B8A8_USCALED = 77,
    COUNT = 78,
};

// Size of one element (a texel, or a 4x4 block for the BC formats) in bytes; 0
// for UNKNOWN and codes past the table.
uint32_t RenderFormatElementSize(RenderFormat format);
// Whether the format stores 4x4 blocks (BC1-BC7).
bool RenderFormatIsBlockCompressed(RenderFormat format);
// Whether the format is a depth (or depth-stencil) format.
bool RenderFormatIsDepth(RenderFormat format);
// Whether the format has a stencil part.
bool RenderFormatHasStencil(RenderFormat format);
// The format's name as written in this header ("B8G8R8A8_UNORM"), "UNKNOWN"
// for codes past the table.
const char* RenderFormatName(RenderFormat format);

enum class RenderCommandListType : uint32_t {
    UNKNOWN = 0,
    DIRECT = 1,
    COMPUTE = 2,
    COPY = 3,
};

enum class RenderTextureLayout : uint32_t {
    UNKNOWN = 0,
    GENERAL = 1,
    SHADER_READ = 2,
    COLOR_WRITE = 3,
    DEPTH_WRITE = 4,
    DEPTH_READ = 5,
    COPY_SOURCE = 6,
    COPY_DEST = 7,
    RESOLVE_SOURCE = 8,
    RESOLVE_DEST = 9,
    PRESENT = 10,
};

// Pipeline stages a barrier separates; a bit set.
using RenderBarrierStages = uint32_t;
namespace RenderBarrierStage {
constexpr RenderBarrierStages NONE = 0;
constexpr RenderBarrierStages GRAPHICS = 1u << 0;
constexpr RenderBarrierStages COMPUTE = 1u << 1;
constexpr RenderBarrierStages COPY = 1u << 2;
constexpr RenderBarrierStages ALL = GRAPHICS | COMPUTE | COPY;
} // namespace RenderBarrierStage

// What a buffer is used for after a barrier; a bit set.
using RenderBufferAccessBits = uint32_t;
namespace RenderBufferAccess {
constexpr RenderBufferAccessBits NONE = 0;
constexpr RenderBufferAccessBits READ = 1u << 0;
constexpr RenderBufferAccessBits WRITE = 1u << 1;
} // namespace RenderBufferAccess

enum class RenderHeapType : uint32_t {
    UNKNOWN = 0,
    DEFAULT = 1,    // GPU memory
    UPLOAD = 2,     // CPU-written, GPU-read
    READBACK = 3,   // GPU-written, CPU-read
    GPU_UPLOAD = 4, // GPU memory the CPU can write (unified memory, resizable BAR)
};

// How a buffer is used; a bit set. Every buffer can be the source and the
// destination of copies.
using RenderBufferFlags = uint32_t;
namespace RenderBufferFlag {
constexpr RenderBufferFlags NONE = 0;
constexpr RenderBufferFlags VERTEX = 1u << 0;
constexpr RenderBufferFlags INDEX = 1u << 1;
constexpr RenderBufferFlags STORAGE = 1u << 2;
constexpr RenderBufferFlags CONSTANT = 1u << 3;
constexpr RenderBufferFlags FORMATTED = 1u << 4;
constexpr RenderBufferFlags UNORDERED_ACCESS = 1u << 5;
constexpr RenderBufferFlags INDIRECT = 1u << 6;
constexpr RenderBufferFlags DEVICE_ADDRESSABLE = 1u << 10;
} // namespace RenderBufferFlag

enum class RenderTextureDimension : uint32_t {
    UNKNOWN = 0,
    TEXTURE_1D = 1,
    TEXTURE_2D = 2,
    TEXTURE_3D = 3,
};

enum class RenderTextureViewDimension : uint32_t {
    UNKNOWN = 0,
    TEXTURE_1D = 1,
    TEXTURE_2D = 2,
    TEXTURE_3D = 3,
    TEXTURE_CUBE = 4,
    TEXTURE_2D_ARRAY = 5,
};

using RenderTextureFlags = uint32_t;
namespace RenderTextureFlag {
constexpr RenderTextureFlags NONE = 0;
constexpr RenderTextureFlags RENDER_TARGET = 1u << 0;
constexpr RenderTextureFlags DEPTH_TARGET = 1u << 1;
constexpr RenderTextureFlags STORAGE = 1u << 2;
constexpr RenderTextureFlags UNORDERED_ACCESS = 1u << 3;
constexpr RenderTextureFlags CUBE = 1u << 4;
} // namespace RenderTextureFlag

enum class RenderSwizzle : uint32_t {
    IDENTITY = 0,
    ZERO = 1,
    ONE = 2,
    R = 3,
    G = 4,
    B = 5,
    A = 6,
};

struct RenderComponentMapping {
    RenderSwizzle r = RenderSwizzle::IDENTITY;
    RenderSwizzle g = RenderSwizzle::IDENTITY;
    RenderSwizzle b = RenderSwizzle::IDENTITY;
    RenderSwizzle a = RenderSwizzle::IDENTITY;
};

enum class RenderFilter : uint32_t {
    UNKNOWN = 0,
    NEAREST = 1,
    LINEAR = 2,
};

enum class RenderMipmapMode : uint32_t {
    UNKNOWN = 0,
    NEAREST = 1,
    LINEAR = 2,
};

enum class RenderTextureAddressMode : uint32_t {
    UNKNOWN = 0,
    WRAP = 1,
    MIRROR = 2,
    CLAMP = 3,
    BORDER = 4,
    MIRROR_ONCE = 5,
};

enum class RenderBorderColor : uint32_t {
    UNKNOWN = 0,
    TRANSPARENT_BLACK = 1,
    OPAQUE_BLACK = 2,
    OPAQUE_WHITE = 3,
};

enum class RenderComparisonFunction : uint32_t {
    UNKNOWN = 0,
    NEVER = 1,
    LESS = 2,
    EQUAL = 3,
    LESS_EQUAL = 4,
    GREATER = 5,
    NOT_EQUAL = 6,
    GREATER_EQUAL = 7,
    ALWAYS = 8,
};

enum class RenderShaderVisibility : uint32_t {
    UNKNOWN = 0,
    ALL = 1,
    VERTEX = 2,
    GEOMETRY = 3,
    PIXEL = 4,
};

// The sampler description: exactly 60 bytes with no gaps, so the render core
// can hash it as bytes. Booleans are stored as 32-bit values.
struct RenderSamplerDesc {
    RenderFilter minFilter = RenderFilter::LINEAR;
    RenderFilter magFilter = RenderFilter::LINEAR;
    RenderMipmapMode mipmapMode = RenderMipmapMode::LINEAR;
    RenderTextureAddressMode addressU = RenderTextureAddressMode::WRAP;
    RenderTextureAddressMode addressV = RenderTextureAddressMode::WRAP;
    RenderTextureAddressMode addressW = RenderTextureAddressMode::WRAP;
    float mipLODBias = 0.0f;
    uint32_t maxAnisotropy = 16;
    uint32_t anisotropyEnabled = 0;
    RenderComparisonFunction comparisonFunction = RenderComparisonFunction::NEVER;
    uint32_t comparisonEnabled = 0;
    RenderBorderColor borderColor = RenderBorderColor::OPAQUE_BLACK;
    float minLOD = 0.0f;
    float maxLOD = std::numeric_limits<float>::max();
    RenderShaderVisibility shaderVisibility = RenderShaderVisibility::ALL;
};
static_assert(sizeof(RenderSamplerDesc) == 60, "the sampler description is hashed as 60 bytes");

enum class RenderPrimitiveTopology : uint32_t {
    UNKNOWN = 0,
    POINT_LIST = 1,
    LINE_LIST = 2,
    LINE_STRIP = 3,
    TRIANGLE_LIST = 4,
    TRIANGLE_STRIP = 5,
    TRIANGLE_FAN = 6,
};

enum class RenderCullMode : uint32_t {
    UNKNOWN = 0,
    NONE = 1,
    FRONT = 2,
    BACK = 3,
};

enum class RenderBlend : uint32_t {
    UNKNOWN = 0,
    ZERO = 1,
    ONE = 2,
    SRC_COLOR = 3,
    INV_SRC_COLOR = 4,
    SRC_ALPHA = 5,
    INV_SRC_ALPHA = 6,
    DEST_ALPHA = 7,
    INV_DEST_ALPHA = 8,
    DEST_COLOR = 9,
    INV_DEST_COLOR = 10,
    SRC_ALPHA_SAT = 11,
    BLEND_FACTOR = 14,
    INV_BLEND_FACTOR = 15,
    SRC1_COLOR = 16,
    INV_SRC1_COLOR = 17,
    SRC1_ALPHA = 18,
    INV_SRC1_ALPHA = 19,
};

enum class RenderBlendOperation : uint32_t {
    UNKNOWN = 0,
    ADD = 1,
    SUBTRACT = 2,
    REV_SUBTRACT = 3,
    MIN = 4,
    MAX = 5,
};

enum class RenderStencilOp : uint32_t {
    UNKNOWN = 0,
    KEEP = 1,
    ZERO = 2,
    REPLACE = 3,
    INCREMENT_AND_CLAMP = 4,
    DECREMENT_AND_CLAMP = 5,
    INVERT = 6,
    INCREMENT_AND_WRAP = 7,
    DECREMENT_AND_WRAP = 8,
};

using RenderColorWriteMask = uint8_t;
namespace RenderColorWrite {
constexpr RenderColorWriteMask R = 1u << 0;
constexpr RenderColorWriteMask G = 1u << 1;
constexpr RenderColorWriteMask B = 1u << 2;
constexpr RenderColorWriteMask A = 1u << 3;
constexpr RenderColorWriteMask ALL = R | G | B | A;
} // namespace RenderColorWrite

enum class RenderInputSlotClassification : uint32_t {
    UNKNOWN = 0,
    PER_VERTEX_DATA = 1,
    PER_INSTANCE_DATA = 2,
};

enum class RenderShaderFormat : uint32_t {
    UNKNOWN = 0,
    DXIL = 1,
    SPIRV = 2,
};

using RenderShaderStageFlags = uint32_t;
namespace RenderShaderStageFlag {
constexpr RenderShaderStageFlags NONE = 0;
constexpr RenderShaderStageFlags VERTEX = 1u << 0;
constexpr RenderShaderStageFlags GEOMETRY = 1u << 1;
constexpr RenderShaderStageFlags PIXEL = 1u << 2;
constexpr RenderShaderStageFlags COMPUTE = 1u << 3;
} // namespace RenderShaderStageFlag

enum class RenderDescriptorRangeType : uint32_t {
    UNKNOWN = 0,
    CONSTANT_BUFFER = 1,
    FORMATTED_BUFFER = 2,
    READ_WRITE_FORMATTED_BUFFER = 3,
    TEXTURE = 4,
    READ_WRITE_TEXTURE = 5,
    SAMPLER = 6,
    STRUCTURED_BUFFER = 7,
    READ_WRITE_STRUCTURED_BUFFER = 8,
    BYTE_ADDRESS_BUFFER = 9,
    READ_WRITE_BYTE_ADDRESS_BUFFER = 10,
};

enum class RenderRootDescriptorType : uint32_t {
    UNKNOWN = 0,
    CONSTANT_BUFFER = 1,
    SHADER_RESOURCE = 2,
    UNORDERED_ACCESS = 3,
};

enum class RenderDeviceType : uint32_t {
    UNKNOWN = 0,
    INTEGRATED = 1,
    DISCRETE = 2,
    VIRTUAL = 3,
    CPU = 4,
};

enum class RenderPresentMode : uint32_t {
    IMMEDIATE = 0,
    MAILBOX = 1,
    FIFO = 2,
    FIFO_RELAXED = 3,
};

// Name of a present mode as the swap-chain log writes it ("immediate_khr",
// "mailbox_khr", "fifo_khr", "fifo_relaxed_khr"; "unknown" otherwise).
const char* RenderPresentModeName(RenderPresentMode mode);

// Descriptions

struct RenderBufferDesc {
    uint64_t size = 0;
    RenderHeapType heapType = RenderHeapType::DEFAULT;
    RenderBufferFlags flags = RenderBufferFlag::NONE;

    static RenderBufferDesc DefaultBuffer(uint64_t size, RenderBufferFlags flags = RenderBufferFlag::NONE) {
        return {size, RenderHeapType::DEFAULT, flags};
    }
    static RenderBufferDesc UploadBuffer(uint64_t size, RenderBufferFlags flags = RenderBufferFlag::NONE) {
        return {size, RenderHeapType::UPLOAD, flags};
    }
    static RenderBufferDesc ReadbackBuffer(uint64_t size, RenderBufferFlags flags = RenderBufferFlag::NONE) {
        return {size, RenderHeapType::READBACK, flags};
    }
};

// A position in a buffer: {buffer, byte offset}. 16 bytes; the render core
// carries it inside its commands.
struct RenderBufferReference {
    const RenderBuffer* ref = nullptr;
    uint64_t offset = 0;

    RenderBufferReference() = default;
    RenderBufferReference(const RenderBuffer* buffer, uint64_t offset = 0) : ref(buffer), offset(offset) {}
};
static_assert(sizeof(RenderBufferReference) == 16);

struct RenderMultisampling {
    uint32_t sampleCount = 1;
};

struct RenderTextureDesc {
    RenderTextureDimension dimension = RenderTextureDimension::TEXTURE_2D;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint32_t mipLevels = 1;
    uint32_t arraySize = 1;
    RenderMultisampling multisampling;
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureFlags flags = RenderTextureFlag::NONE;

    static RenderTextureDesc Texture2D(uint32_t width, uint32_t height, uint32_t mipLevels, RenderFormat format,
                                       RenderTextureFlags flags = RenderTextureFlag::NONE) {
        RenderTextureDesc desc;
        desc.width = width;
        desc.height = height;
        desc.mipLevels = mipLevels;
        desc.format = format;
        desc.flags = flags;
        return desc;
    }
    static RenderTextureDesc Texture3D(uint32_t width, uint32_t height, uint32_t depth, uint32_t mipLevels,
                                       RenderFormat format, RenderTextureFlags flags = RenderTextureFlag::NONE) {
        RenderTextureDesc desc = Texture2D(width, height, mipLevels, format, flags);
        desc.dimension = RenderTextureDimension::TEXTURE_3D;
        desc.depth = depth;
        return desc;
    }
    static RenderTextureDesc ColorTarget(uint32_t width, uint32_t height, RenderFormat format) {
        return Texture2D(width, height, 1, format, RenderTextureFlag::RENDER_TARGET);
    }
    static RenderTextureDesc DepthTarget(uint32_t width, uint32_t height, RenderFormat format) {
        return Texture2D(width, height, 1, format, RenderTextureFlag::DEPTH_TARGET);
    }
};

struct RenderTextureViewDesc {
    RenderFormat format = RenderFormat::UNKNOWN; // UNKNOWN: the texture's own format
    RenderTextureViewDimension dimension = RenderTextureViewDimension::TEXTURE_2D;
    uint32_t mipSlice = 0;
    uint32_t mipLevels = 1;
    uint32_t arrayIndex = 0;
    uint32_t arraySize = 1;
    RenderComponentMapping componentMapping;
};

struct RenderPoolDesc {
    RenderHeapType heapType = RenderHeapType::DEFAULT;
    uint64_t blockSize = 0; // 0: the allocator's standard block size
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0; // 0: no limit
};

// One run of descriptors of one kind in a descriptor set.
struct RenderDescriptorRange {
    RenderDescriptorRangeType type = RenderDescriptorRangeType::UNKNOWN;
    uint32_t count = 0;
    uint32_t binding = 0;
};

struct RenderDescriptorSetDesc {
    const RenderDescriptorRange* descriptorRanges = nullptr;
    uint32_t descriptorRangesCount = 0;
    // The last range may be only partly filled (bindless use); its size is the
    // range's count.
    bool lastRangeIsBoundless = false;
};

struct RenderPushConstantRange {
    uint32_t binding = 0;
    uint32_t set = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    RenderShaderStageFlags stageFlags = RenderShaderStageFlag::NONE;
};

struct RenderRootDescriptorDesc {
    uint32_t shaderRegister = 0;
    uint32_t registerSpace = 0;
    RenderRootDescriptorType type = RenderRootDescriptorType::CONSTANT_BUFFER;
};

// Where the descriptor index of an indexed binding comes from.
enum class RenderDescriptorIndexSource : uint32_t {
    PUSH_CONSTANT = 0,   // u32 at `offset` of the pipeline layout's push-constant bytes
    ROOT_DESCRIPTOR = 1, // u32 at `offset` of the buffer bound as root descriptor `rootDescriptorIndex`
                         // (a CPU-visible buffer written before the draw)
    FIXED = 2,           // the constant `fixedIndex`
};

// Per-draw binding of one descriptor of a bound descriptor set into a fixed
// shader slot. Shaders name their textures and samplers by index (bindless);
// on devices without descriptor indexing the back end gives every draw the
// descriptors its indices name. The shader declares the resource at register
// t<shaderRegister> or s<shaderRegister> of space 0 (see the binding bases
// below for SPIR-V).
struct RenderIndexedDescriptor {
    RenderDescriptorRangeType type = RenderDescriptorRangeType::TEXTURE; // TEXTURE or SAMPLER
    uint32_t shaderRegister = 0;
    uint32_t set = 0; // descriptor set index given to setGraphicsDescriptorSet
    RenderDescriptorIndexSource source = RenderDescriptorIndexSource::PUSH_CONSTANT;
    uint32_t offset = 0;
    uint32_t rootDescriptorIndex = 0;
    uint32_t fixedIndex = 0;
    uint32_t indexMask = 0xFFFFFFFFu;
    // View dimension the shader declares; an entry of another dimension (or an
    // empty one) is replaced by a blank texture of this dimension.
    RenderTextureViewDimension viewDimension = RenderTextureViewDimension::TEXTURE_2D;
};

// SPIR-V bindings of the per-draw resources in descriptor set 0: root
// constant buffers b<n> at kConstantBufferBindingBase + n, textures t<n> at
// kTextureBindingBase + n, samplers s<n> at kSamplerBindingBase + n. The HLSL
// compiler applies these bases by default.
constexpr uint32_t kConstantBufferBindingBase = 0;
constexpr uint32_t kTextureBindingBase = 8;
constexpr uint32_t kSamplerBindingBase = 24;
constexpr uint32_t kMaxConstantBufferBindings = kTextureBindingBase - kConstantBufferBindingBase;
constexpr uint32_t kMaxTextureBindings = kSamplerBindingBase - kTextureBindingBase;
constexpr uint32_t kMaxSamplerBindings = 8;

struct RenderPipelineLayoutDesc {
    const RenderPushConstantRange* pushConstantRanges = nullptr;
    uint32_t pushConstantRangesCount = 0;
    const RenderDescriptorSetDesc* descriptorSetDescs = nullptr;
    uint32_t descriptorSetDescsCount = 0;
    const RenderRootDescriptorDesc* rootDescriptorDescs = nullptr;
    uint32_t rootDescriptorDescsCount = 0;
    const RenderIndexedDescriptor* indexedDescriptors = nullptr;
    uint32_t indexedDescriptorsCount = 0;
    bool allowInputLayout = true;
};

struct RenderSpecConstant {
    uint32_t index = 0;
    uint32_t value = 0;
};

struct RenderInputSlot {
    uint32_t index = 0;
    uint32_t stride = 0;
    RenderInputSlotClassification classification = RenderInputSlotClassification::PER_VERTEX_DATA;
};

// RenderInputElement::location of an element the vertex shader does not read;
// the pipeline leaves such elements out.
constexpr uint32_t kInputLocationNotRead = 0xFFFFFFFFu;

struct RenderInputElement {
    const char* semanticName = nullptr;
    uint32_t semanticIndex = 0;
    uint32_t location = 0; // kInputLocationNotRead: not read by the shader
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t slotIndex = 0;
    uint32_t alignedByteOffset = 0;
};

struct RenderBlendDesc {
    bool blendEnabled = false;
    RenderBlend srcBlend = RenderBlend::ONE;
    RenderBlend dstBlend = RenderBlend::ZERO;
    RenderBlendOperation blendOp = RenderBlendOperation::ADD;
    RenderBlend srcBlendAlpha = RenderBlend::ONE;
    RenderBlend dstBlendAlpha = RenderBlend::ZERO;
    RenderBlendOperation blendOpAlpha = RenderBlendOperation::ADD;
    RenderColorWriteMask renderTargetWriteMask = RenderColorWrite::ALL;
};

struct RenderStencilOpDesc {
    RenderStencilOp failOp = RenderStencilOp::KEEP;
    RenderStencilOp depthFailOp = RenderStencilOp::KEEP;
    RenderStencilOp passOp = RenderStencilOp::KEEP;
    RenderComparisonFunction stencilFunction = RenderComparisonFunction::ALWAYS;
};

constexpr uint32_t kMaxRenderTargets = 8;

struct RenderGraphicsPipelineDesc {
    const RenderPipelineLayout* pipelineLayout = nullptr;
    const RenderShader* vertexShader = nullptr;
    const RenderShader* geometryShader = nullptr;
    const RenderShader* pixelShader = nullptr;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
    const RenderInputSlot* inputSlots = nullptr;
    uint32_t inputSlotsCount = 0;
    const RenderInputElement* inputElements = nullptr;
    uint32_t inputElementsCount = 0;
    RenderFormat renderTargetFormat[kMaxRenderTargets] = {};
    RenderBlendDesc renderTargetBlend[kMaxRenderTargets] = {};
    uint32_t renderTargetCount = 0;
    RenderFormat depthTargetFormat = RenderFormat::UNKNOWN;
    RenderMultisampling multisampling;
    RenderPrimitiveTopology primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    RenderCullMode cullMode = RenderCullMode::NONE;
    bool frontCounterClockwise = false;
    bool depthClipEnabled = false;
    bool depthEnabled = false;
    bool depthWriteEnabled = false;
    RenderComparisonFunction depthFunction = RenderComparisonFunction::NEVER;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
    bool dynamicDepthBiasEnabled = false;
    bool stencilEnabled = false;
    uint8_t stencilReadMask = 0xFF;
    uint8_t stencilWriteMask = 0xFF;
    RenderStencilOpDesc stencilFrontFace;
    RenderStencilOpDesc stencilBackFace;
    bool alphaToCoverageEnabled = false;
};

struct RenderFramebufferDesc {
    const RenderTexture* const* colorAttachments = nullptr;
    uint32_t colorAttachmentsCount = 0;
    const RenderTexture* depthAttachment = nullptr;
    bool depthAttachmentReadOnly = false;
};

struct RenderViewport {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minDepth = 0.0f;
    float maxDepth = 1.0f;
};

struct RenderRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct RenderBox {
    int32_t left = 0;
    int32_t top = 0;
    int32_t front = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t back = 1;
};

struct RenderColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

struct RenderVertexBufferView {
    RenderBufferReference buffer;
    uint32_t size = 0;
};

struct RenderIndexBufferView {
    RenderBufferReference buffer;
    uint32_t size = 0;
    RenderFormat format = RenderFormat::R16_UINT;
};

struct RenderBufferBarrier {
    const RenderBuffer* buffer = nullptr;
    RenderBufferAccessBits accessBits = RenderBufferAccess::NONE;
};

struct RenderTextureBarrier {
    const RenderTexture* texture = nullptr;
    RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
};

// Layout of texels in a buffer for a texture copy. rowWidth is in texels (a
// multiple of 4 for block formats).
struct RenderTextureFootprint {
    uint64_t offset = 0;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint32_t rowWidth = 0;
};

struct RenderTextureCopyLocation {
    enum class Type : uint32_t { UNKNOWN = 0, SUBRESOURCE = 1, PLACED_FOOTPRINT = 2 };
    Type type = Type::UNKNOWN;
    const RenderTexture* texture = nullptr;
    const RenderBuffer* buffer = nullptr;
    uint32_t mipLevel = 0;
    uint32_t arrayIndex = 0;
    RenderTextureFootprint footprint;

    static RenderTextureCopyLocation Subresource(const RenderTexture* texture, uint32_t mipLevel = 0,
                                                 uint32_t arrayIndex = 0) {
        RenderTextureCopyLocation location;
        location.type = Type::SUBRESOURCE;
        location.texture = texture;
        location.mipLevel = mipLevel;
        location.arrayIndex = arrayIndex;
        return location;
    }
    static RenderTextureCopyLocation PlacedFootprint(const RenderBuffer* buffer, const RenderTextureFootprint& fp) {
        RenderTextureCopyLocation location;
        location.type = Type::PLACED_FOOTPRINT;
        location.buffer = buffer;
        location.footprint = fp;
        return location;
    }
};

struct RenderSwapChainDesc {
    SDL_Window* window = nullptr; // created with SDL_WINDOW_VULKAN
    RenderFormat format = RenderFormat::B8G8R8A8_UNORM;
    uint32_t textureCount = 2;
    bool presentWait = false;
    uint32_t maxFrameLatency = 1;
};

struct RenderDeviceCapabilities {
    bool descriptorIndexing = false;
    bool bufferDeviceAddress = false;
    bool presentWait = false;
    bool triangleFan = false;
    bool dynamicDepthBias = false;
    bool uma = false;
    bool gpuUploadHeap = false;
    bool resolveModes = false;
    bool textureCompressionBC = false;
    bool timestampQueries = false;
    uint32_t maxPushConstantsSize = 0;
    uint32_t maxTextureSize = 0;
};

struct RenderDeviceDescription {
    std::string name;
    RenderDeviceType type = RenderDeviceType::UNKNOWN;
    uint32_t vendorId = 0; // PCI vendor id
    uint64_t driverVersion = 0;
    uint64_t dedicatedVideoMemory = 0; // bytes
};

enum class RenderDebugSeverity : uint32_t {
    VERBOSE = 0,
    INFO = 1,
    WARNING = 2,
    ERROR = 3,
};

// Receives every message of the back end's validation (any thread).
using RenderDebugCallback = std::function<void(RenderDebugSeverity severity, const char* message)>;

struct RenderInterfaceDesc {
    // Turns the API's validation layer on when it is installed; its messages go
    // to debugCallback (or the console log when none is given).
    bool validation = false;
    RenderDebugCallback debugCallback;
};

} // namespace plume
