// SetTexture and SetTextureStageState on the render thread: the stage's
// texture, its descriptor indices, half-texel offsets and clamp limits, its
// sampler (made once per distinct description), and the stage words the
// shaders read, all in the shared constants.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>

#include <xxhash.h>

#include "base/log.h"
#include "config/config.h"
#include "gpu/draw_state.h"
#include "gpu/guest_resource.h"
#include "gpu/host_device.h"
#include "gpu/movie_frame_size.h"
#include "gpu/render_command_handlers.h"
#include "gpu/render_targets.h"
#include "gpu/render_thread_state.h"
#include "gpu/texture_descriptor_free_list.h"
#include "gpu/texture_scale_constants.h"

using namespace plume;

std::atomic<uint32_t> MovieFrameWidth {0};
std::atomic<uint32_t> MovieFrameHeight {0};

namespace {

using namespace shared_register;

constexpr float kNoClamp = FLT_MAX;
constexpr float kHalf = 0.5f;
constexpr uint32_t kTextureType2D = static_cast<uint32_t>(RenderTextureViewDimension::TEXTURE_2D);
constexpr uint32_t kTextureType3D = static_cast<uint32_t>(RenderTextureViewDimension::TEXTURE_3D);
constexpr uint32_t kTextureTypeCube = static_cast<uint32_t>(RenderTextureViewDimension::TEXTURE_CUBE);
// Xbox filters (none, point, linear, anisotropic) and address modes (1 wrap
// ... 4 border).
constexpr RenderFilter kFilters[] = {RenderFilter::NEAREST, RenderFilter::NEAREST, RenderFilter::LINEAR,
                                     RenderFilter::LINEAR};
constexpr RenderMipmapMode kMipFilters[] = {RenderMipmapMode::NEAREST, RenderMipmapMode::NEAREST,
                                            RenderMipmapMode::LINEAR, RenderMipmapMode::LINEAR};
constexpr RenderTextureAddressMode kAddressModes[] = {RenderTextureAddressMode::WRAP, RenderTextureAddressMode::WRAP,
                                                      RenderTextureAddressMode::MIRROR, RenderTextureAddressMode::CLAMP,
                                                      RenderTextureAddressMode::BORDER};
constexpr uint32_t kXboxFilterLinear = 2;
constexpr uint32_t kXboxFilterAnisotropic = 3;
constexpr uint32_t kDefaultAnisotropy = 16;
constexpr uint32_t kBorderAlphaShift = 24;
constexpr uint32_t kBorderColourMask = 0xFFFFFF;
constexpr uint32_t kBorderWhite = 0xFFFFFF;

// Values past the end of the table give the enumeration's zero value instead of reading out of
// bounds; address mode 5, for example, is one past the last entry.
template <typename Table>
auto Translate(const Table& table, uint32_t value) {
    using Value = std::remove_cvref_t<decltype(table[0])>;
    return value < std::size(table) ? table[value] : Value {};
}

void SharedChanged(RenderThreadState& state, uint32_t stage) {
    state.dirty.sharedConstants = true;
    if (stage < kScaledTextureStages) state.fixedFunctionKeyDirty = true;
}

// Returns whether the word changed, which lets callers mark the fixed-function key only for real
// changes. Writing an equal value leaves the dirty flag as it was, so a repeated command dirties
// nothing.
bool StoreStage(RenderThreadState& state, uint32_t base, uint32_t stage, uint32_t value) {
    uint32_t& word = state.shared.Stage(base, stage);
    if (word == value) return false;
    word = value;
    state.dirty.sharedConstants = true;
    return true;
}

// A float of a per-stage pair array (half-texel offsets, clamp limits).
void StorePairFloat(RenderThreadState& state, uint32_t base, uint32_t stage, uint32_t component, float value) {
    // A register has four words, so two stages share one: stage 3, component 1 lies 7 words past
    // the start of the base register.
    uint32_t& word = state.shared.words[base * 4 + stage * 2 + component];
    if (std::bit_cast<float>(word) == value) return;
    word = std::bit_cast<uint32_t>(value);
    state.dirty.sharedConstants = true;
}

// The descriptor index a binding of `texture` uses.
uint32_t DescriptorIndexOf(const GuestTexture& texture) {
    return texture.descriptorSource ? texture.descriptorSource->image.descriptorIndex : texture.image.descriptorIndex;
}

struct TexelAdjust {
    float offset[2] = {0.0f, 0.0f};
    float clamp[2] = {0.0f, 0.0f};
};

// Half-texel offsets and clamp limits of a render-target texture: the offset
// centres a scaled texel, the clamp keeps sampling inside what was drawn.
TexelAdjust RenderTargetAdjust(const GuestTexture& texture) {
    TexelAdjust adjust;
    const uint32_t host[2] = {texture.image.width, texture.image.height};
    const uint32_t guest[2] = {texture.image.guestWidth, texture.image.guestHeight};
    const uint32_t rendered[2] = {texture.renderedRight, texture.renderedBottom};
    for (int axis = 0; axis < 2; ++axis) {
        const float W = static_cast<float>(host[axis]), w = static_cast<float>(guest[axis]);
        if (host[axis] == 0 || guest[axis] == 0) {
            adjust.clamp[axis] = kNoClamp;
            continue;
        }
        // With host 1280 and guest 640 this is (ceil(0.5) + 0.5) / 1280 = 1.5 / 1280. At equal
        // sizes the ceiling is 0 and the result is the plain half texel, 0.5 / W.
        adjust.offset[axis] = (std::ceil(W / w * kHalf - kHalf) + kHalf) / W;
        // Limits an axis only when it was drawn in part. For 320 of 640 guest texels on a 1280
        // host axis, the limit is (640 - 0.5) / 1280, the centre of the last drawn host texel.
        adjust.clamp[axis] = rendered[axis] != 0 && rendered[axis] < guest[axis]
                                 ? (std::floor(W / w * static_cast<float>(rendered[axis])) - kHalf) / W
                                 : kNoClamp;
    }
    // With no limit on either axis the pair becomes 0, 0, the same as for an ordinary texture. If
    // just one axis is limited, the other keeps FLT_MAX.
    if (adjust.clamp[0] == kNoClamp && adjust.clamp[1] == kNoClamp) adjust.clamp[0] = adjust.clamp[1] = 0.0f;
    return adjust;
}

// A movie frame: texel centres, and a clamp to the published frame size when
// both values are known and lie within the texture (the frame sits in the
// top-left corner of its power-of-two texture; past it lie stale texels).
TexelAdjust MovieAdjust(const GuestTexture& texture) {
    TexelAdjust adjust;
    const float width = static_cast<float>(texture.image.width), height = static_cast<float>(texture.image.height);
    if (width == 0.0f || height == 0.0f) return adjust;
    adjust.offset[0] = kHalf / width;
    adjust.offset[1] = kHalf / height;
    const uint32_t frameWidth = MovieFrameWidth.load(std::memory_order_relaxed);
    const uint32_t frameHeight = MovieFrameHeight.load(std::memory_order_relaxed);
    if (frameWidth && frameHeight && frameWidth <= texture.image.width && frameHeight <= texture.image.height) {
        adjust.clamp[0] = (static_cast<float>(frameWidth) - kHalf) / width;
        adjust.clamp[1] = (static_cast<float>(frameHeight) - kHalf) / height;
    }
    return adjust;
}

// A render target takes precedence over a movie candidate. For a null or ordinary texture the zero
// defaults are written too, so offsets and limits of the previous binding do not linger.
void StoreTexelAdjust(RenderThreadState& state, uint32_t stage, const GuestTexture* texture) {
    TexelAdjust adjust;
    if (texture && texture->renderTarget == 1) {
        adjust = RenderTargetAdjust(*texture);
    } else if (texture && texture->movieCandidate) {
        adjust = MovieAdjust(*texture);
    }
    for (uint32_t axis = 0; axis < 2; ++axis) {
        StorePairFloat(state, kHalfTexelOffsets, stage, axis, adjust.offset[axis]);
        StorePairFloat(state, kClampLimits, stage, axis, adjust.clamp[axis]);
    }
}

bool StageInRange(RenderThreadState& state, uint32_t stage) {
    if (stage < kTextureStageCount) return true;
    state.stageOutOfRangeTold.Error("RenderThread", "A texture stage past the last one was ignored ({})", stage);
    return false;
}

// Builds on the stage's previous description so that fields the command does not carry keep their
// values.
RenderSamplerDesc DescFor(const render_command::SetTextureStageState& command, const RenderSamplerDesc& previous) {
    RenderSamplerDesc desc = previous;
    desc.minFilter = Translate(kFilters, command.minFilter);
    desc.magFilter = Translate(kFilters, command.magFilter);
    desc.mipmapMode = Translate(kMipFilters, command.mipFilter);
    desc.addressU = Translate(kAddressModes, command.addressU);
    desc.addressV = Translate(kAddressModes, command.addressV);
    desc.addressW = Translate(kAddressModes, command.addressW);
    const uint32_t anisotropy = Config::AnisotropicFiltering.Value;
    // Needs a linear or anisotropic minification filter and a configured level of 2 or more. A
    // level of 8 gives 8 with the feature on; level 1, or a point filter, gives 16 with it off, so
    // an unused level does not make otherwise equal descriptions differ.
    const bool anisotropic =
        (command.minFilter == kXboxFilterLinear || command.minFilter == kXboxFilterAnisotropic) && anisotropy >= 2;
    desc.maxAnisotropy = anisotropic ? anisotropy : kDefaultAnisotropy;
    desc.anisotropyEnabled = anisotropic ? 1 : 0;
    const uint32_t border = command.borderColor;
    // Zero alpha is tested first and wins over the colour: 0x00FFFFFF is transparent black. Any
    // other alpha counts as opaque, so 0x80000000 is opaque black and 0x80FFFFFF opaque white; a
    // colour such as 0xFF0000FF has no match and becomes UNKNOWN.
    if ((border >> kBorderAlphaShift) == 0) {
        desc.borderColor = RenderBorderColor::TRANSPARENT_BLACK;
    } else if ((border & kBorderColourMask) == 0) {
        desc.borderColor = RenderBorderColor::OPAQUE_BLACK;
    } else if ((border & kBorderColourMask) == kBorderWhite) {
        desc.borderColor = RenderBorderColor::OPAQUE_WHITE;
    } else {
        desc.borderColor = RenderBorderColor::UNKNOWN;
    }
    // Mip filter 0 maps to NEAREST in the table, which by itself would still pick smaller levels;
    // a maximum LOD of 0 holds sampling to the first level.
    desc.maxLOD = command.mipFilter != 0 ? FLT_MAX : 0.0f;
    return desc;
}

// The sampler index of a description, making the sampler on first use.
uint32_t SamplerIndexOf(RenderThreadState& state, const RenderSamplerDesc& desc) {
    GraphicsDevice& gpu = *HostDevice;
    const uint64_t hash = XXH3_64bits(&desc, sizeof desc);
    auto found = gpu.samplerMap.find(hash);
    if (found != gpu.samplerMap.end()) return found->second.index;
    // The next free index is the number of samplers made so far, which stays true only as long as
    // no entry is taken out of the map.
    const auto index = static_cast<uint32_t>(gpu.samplerMap.size());
    if (index >= kSamplerDescriptorCount) {
        state.samplerTableFullTold.Error("RenderThread",
                                         "All {} samplers are in use; further stages sample with sampler 0",
                                         kSamplerDescriptorCount);
        return 0;
    }
    Error error;
    SamplerMapEntry entry;
    entry.index = index;
    entry.sampler = gpu.device->createSampler(desc, &error);
    if (!entry.sampler) return 0; // the kit has told why; the stage samples with the default sampler
    // The raw pointer is taken before the entry is moved into the map, which from then on owns the
    // sampler.
    gpu.samplerSet->setSampler(index, entry.sampler.get());
    gpu.samplerMap.emplace(hash, std::move(entry));
    return index;
}

} // namespace

// A null texture unbinds the stage: each index then gets its blank or no-texture value, and the
// offsets and limits go to zero. A texture with a replacement takes the early path, which binds
// the replacement's descriptor as a 2D texture.
void HandleSetTexture(const render_command::SetTexture& command) {
    RenderThreadState& state = RenderState();
    const uint32_t stage = command.stage;
    if (!StageInRange(state, stage)) return;
    GuestTexture* texture = command.texture;
    state.stageTextures[stage] = texture;
    if (texture && texture->replacement) {
        GuestTexture* replacement = texture->replacement;
        TrackTextureLayout(&replacement->image, kLayoutShaderRead);
        StoreStage(state, kTexture2DIndex, stage, DescriptorIndexOf(*replacement));
        StoreStage(state, kTexture3DIndex, stage, kNoTexture3DIndex);
        StoreStage(state, kTextureCubeIndex, stage, kNoTextureCubeIndex);
        return;
    }
    if (texture) TrackTextureLayout(&texture->image, kLayoutShaderRead);
    const uint32_t type = texture ? static_cast<uint32_t>(texture->viewDimension) : 0;
    // The test for 0 keeps an unbound stage from wrapping to 0xFFFFFFFF. The type is the one word
    // here whose change also makes the fixed-function key stale.
    if (StoreStage(state, kTextureTypeMinus1, stage, type ? type - 1 : 0)) SharedChanged(state, stage);
    const uint32_t index = texture ? DescriptorIndexOf(*texture) : 0;
    // At most one of the three indices points at the texture; the other kinds are reset so that an
    // index from an earlier binding of another type does not stay behind.
    StoreStage(state, kTexture2DIndex, stage, type == kTextureType2D ? index : kBlankTexture2DIndex);
    StoreStage(state, kTexture3DIndex, stage, type == kTextureType3D ? index : kNoTexture3DIndex);
    StoreStage(state, kTextureCubeIndex, stage, type == kTextureTypeCube ? index : kNoTextureCubeIndex);
    StoreTexelAdjust(state, stage, texture);
}

// Handles the sampler and the stage words separately, so a command that changes only a combiner
// word does not look up a sampler, and one that changes only a filter leaves the fixed-function
// key alone.
void HandleSetTextureStageState(const render_command::SetTextureStageState& command) {
    RenderThreadState& state = RenderState();
    const uint32_t stage = command.stage;
    if (!StageInRange(state, stage)) return;
    RenderSamplerDesc& current = state.samplerDescs[stage];
    const RenderSamplerDesc next = DescFor(command, current);
    if (std::memcmp(&next, &current, sizeof next) != 0) {
        current = next;
        StoreStage(state, kSamplerIndex, stage, SamplerIndexOf(state, next));
    }
    // The position in each list picks the shared array: entry i goes to its base plus i *
    // kArrayRegisters, so alphaOp, entry 4, lands four arrays after colorOp. Reordering the
    // entries would move words to other arrays.
    const uint32_t combiner[kCombinerWordCount] = {command.colorOp,   command.colorArg0, command.colorArg1,
                                                   command.colorArg2, command.alphaOp,   command.alphaArg0,
                                                   command.alphaArg1, command.alphaArg2, command.resultArg};
    const uint32_t words[kStageWordCount] = {command.textureTransformFlags, command.alphaKill,    command.texCoordIndex,
                                             command.bumpEnvMat00,          command.bumpEnvMat01, command.bumpEnvMat10,
                                             command.bumpEnvMat11};
    // The |= evaluates StoreStage for each entry, so all words are stored even after a change was
    // found; a short-circuiting || would skip the rest.
    bool changed = false;
    for (uint32_t i = 0; i < kCombinerWordCount; ++i)
        changed |= StoreStage(state, kCombinerWords + i * kArrayRegisters, stage, combiner[i]);
    for (uint32_t i = 0; i < kStageWordCount; ++i)
        changed |= StoreStage(state, kStageWords + i * kArrayRegisters, stage, words[i]);
    if (changed) SharedChanged(state, stage);
}
