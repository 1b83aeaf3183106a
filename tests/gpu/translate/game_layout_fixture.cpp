/*
 * Builds what a translated shader needs bound before it can draw, on top of the device from the
 * base fixture. SetUp makes the objects once per test, BindGameLayout records them with the test's
 * own pipeline, and TearDown releases them before the base's own teardown runs. BindGameLayout
 * dereferences the three buffers, so SetUp must have succeeded first.
 */
#include "game_layout_fixture.h"

#include "gpu/device_pipelines.h"

using namespace plume;

void GameLayoutFixture::SetUp() {
    VulkanFixture::SetUp();
    // A fatal assertion in the base returns from the base's function alone, so without this check
    // *device below could be used with no device made.
    if (HasFatalFailure()) return;
    layout = CreateGamePipelineLayout(*device);
    RenderDescriptorRange textureRange {RenderDescriptorRangeType::TEXTURE, 16, 0};
    RenderDescriptorRange samplerRange {RenderDescriptorRangeType::SAMPLER, 4, 0};
    textureSet = device->createDescriptorSet({&textureRange, 1, true});
    samplerSet = device->createDescriptorSet({&samplerRange, 1, true});
    vertexConstants = render_setup::ZeroedConstantBuffer(*device, kVertexConstantBytes);
    pixelConstants = render_setup::ZeroedConstantBuffer(*device, kPixelConstantBytes);
    sharedConstants = render_setup::ZeroedConstantBuffer(*device, kSharedConstantBytes);
    ASSERT_TRUE(layout && textureSet && samplerSet && vertexConstants && pixelConstants && sharedConstants);
}

void GameLayoutFixture::TearDown() {
    layout.reset();
    textureSet.reset();
    samplerSet.reset();
    vertexConstants.reset();
    pixelConstants.reset();
    sharedConstants.reset();
    VulkanFixture::TearDown();
}

void GameLayoutFixture::BindGameLayout(const RenderPipeline& pipeline) {
    commandList->setGraphicsPipelineLayout(layout.get());
    commandList->setPipeline(&pipeline);
    // One table fills all three texture sets, so a given index reaches the same table entry
    // through each of them.
    commandList->setGraphicsDescriptorSet(textureSet.get(), kTexture2DSet);
    commandList->setGraphicsDescriptorSet(textureSet.get(), kTexture3DSet);
    commandList->setGraphicsDescriptorSet(textureSet.get(), kTextureCubeSet);
    commandList->setGraphicsDescriptorSet(samplerSet.get(), kSamplerSet);
    commandList->setGraphicsRootDescriptor(vertexConstants->at(0), kVertexConstantsRoot);
    commandList->setGraphicsRootDescriptor(pixelConstants->at(0), kPixelConstantsRoot);
    commandList->setGraphicsRootDescriptor(sharedConstants->at(0), kSharedConstantsRoot);
}
