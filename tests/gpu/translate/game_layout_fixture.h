// A Vulkan device (lavapipe, validation layer on) with the render core's one
// layout of all game drawing (CreateGamePipelineLayout: the constant blocks
// b0-b2 as uniform buffers, the push block, the textures and samplers the
// shared constants index) and what it binds: texture and sampler tables and
// the three constant blocks, zeroed. The translation tests draw through it.
#pragma once

#include <memory>

#include "plume/render_interface.h"
#include "vulkan_fixture.h"

class GameLayoutFixture : public VulkanFixture {
protected:
    // Byte sizes of the vertex, pixel and shared constant blocks.
    static constexpr uint32_t kVertexConstantBytes = 3616, kPixelConstantBytes = 480, kSharedConstantBytes = 1680;

    void SetUp() override;
    void TearDown() override;

    // Records the layout, the pipeline, the texture tables (2D, 3D, cube),
    // the sampler table and the three constant blocks on the command list.
    void BindGameLayout(const plume::RenderPipeline& pipeline);

    std::unique_ptr<plume::RenderPipelineLayout> layout;
    std::unique_ptr<plume::RenderDescriptorSet> textureSet; // 16 textures
    std::unique_ptr<plume::RenderDescriptorSet> samplerSet; // 4 samplers
    std::unique_ptr<plume::RenderBuffer> vertexConstants;
    std::unique_ptr<plume::RenderBuffer> pixelConstants;
    std::unique_ptr<plume::RenderBuffer> sharedConstants;
};
