// The pipeline layouts and pipelines the device bring-up makes: the one
// layout of all game drawing (also the post pass's and the graphics
// translation's), the post-pass pipeline, and the UI's layout and two
// pipelines.
#pragma once

#include <cstdint>
#include <memory>

#include "plume/render_interface.h"

// Root descriptors of the game layout: the vertex, pixel and shared constant
// blocks (b0, b1, b2).
constexpr uint32_t kVertexConstantsRoot = 0;
constexpr uint32_t kPixelConstantsRoot = 1;
constexpr uint32_t kSharedConstantsRoot = 2;
// The game layout's push constants: 128 bytes for the vertex and pixel stages.
constexpr uint32_t kGamePushConstantBytes = 128;
// Descriptor sets of the game layout: the texture table at 0 (2D), 1 (3D) and
// 2 (cube), the sampler table at 3.
constexpr uint32_t kTexture2DSet = 0;
constexpr uint32_t kTexture3DSet = 1;
constexpr uint32_t kTextureCubeSet = 2;
constexpr uint32_t kSamplerSet = 3;
// Texture stages whose textures and samplers a draw binds.
constexpr uint32_t kBoundTextureStages = 4;
// Byte offsets in the shared-constant block of the per-stage index arrays
// (c0-c3 2D, c4-c7 3D, c8-c11 cube, c12-c15 samplers; one u32 per stage).
constexpr uint32_t kSharedTexture2DIndices = 0;
constexpr uint32_t kSharedTexture3DIndices = 64;
constexpr uint32_t kSharedTextureCubeIndices = 128;
constexpr uint32_t kSharedSamplerIndices = 192;
// The post pass's source texture: register t12, indexed by byte 12 of the
// block bound as the shared constants.
constexpr uint32_t kPostPassSourceRegister = 12;
constexpr uint32_t kPostPassIndexOffset = 12;
// The post pass's constant block (exponent, texture index, offset, size).
constexpr uint32_t kPostPassConstantBytes = 32;

// The UI layout: texture table at set 0, sampler table at set 1, an 84-byte
// push-constant block whose bytes 36-39 name the texture (bit 31 marks the
// font and is masked off).
constexpr uint32_t kUiTextureSet = 0;
constexpr uint32_t kUiSamplerSet = 1;
constexpr uint32_t kUiPushConstantBytes = 84;
constexpr uint32_t kUiTextureIndexOffset = 36;
constexpr uint32_t kUiTextureIndexMask = 0x7FFFFFFF;
constexpr uint32_t kUiVertexStride = 20;

// The game layout: root descriptors b0-b2, 128 bytes of push constants, and
// the per-draw bindings t0-t3/t4-t7/t8-t11 (2D, 3D, cube texture of stages
// 0-3) and s0-s3 indexed by the shared constants, t12 by the post pass's
// block. Null with the kit's error when the device refuses it.
std::unique_ptr<plume::RenderPipelineLayout> CreateGamePipelineLayout(plume::RenderDevice& device,
                                                                      Error* error = nullptr);

// The UI layout (see above).
std::unique_ptr<plume::RenderPipelineLayout> CreateUiPipelineLayout(plume::RenderDevice& device,
                                                                    Error* error = nullptr);

// The post pass: full-screen vertex shader, post-pass pixel shader, one
// B8G8R8A8 target, no blending, no depth.
std::unique_ptr<plume::RenderPipeline> CreatePostPassPipeline(plume::RenderDevice& device,
                                                              const plume::RenderPipelineLayout* layout,
                                                              const plume::RenderShader* vertexShader,
                                                              const plume::RenderShader* pixelShader,
                                                              Error* error = nullptr);

// A UI pipeline: one vertex slot of 20 bytes (POSITION, TEXCOORD float2,
// COLOR 4 x 8-bit), one B8G8R8A8 target, triangle lists, no culling, source
// alpha blending onto inverse source alpha (`additive`: onto one).
std::unique_ptr<plume::RenderPipeline> CreateUiPipeline(plume::RenderDevice& device,
                                                        const plume::RenderPipelineLayout* layout,
                                                        const plume::RenderShader* vertexShader,
                                                        const plume::RenderShader* pixelShader, bool additive,
                                                        Error* error = nullptr);
