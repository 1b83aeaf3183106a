// The recording back end that the render core's tests stand on: what it
// records, keeps, counts and fails must be exactly what happened.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/recording_render_backend.h"

using namespace plume;
using namespace recording;

namespace {

// Gives each test a fresh recording state and the chain built on it: interface, device, queue,
// command list. The state is shared with the back end, so a test can script failures or read
// counts after the objects exist. Members are destroyed in reverse order, so the list and queue go
// before the device and the state goes last.
class RecordingBackendTest : public testing::Test {
protected:
    void SetUp() override {
        state = MakeRecordingState();
        renderInterface = CreateRecordingInterface(state);
        device = renderInterface->createDevice();
        // A fatal failure here keeps the test body from running, and the next line already needs
        // the device.
        ASSERT_NE(device, nullptr);
        queue = device->createCommandQueue(RenderCommandListType::DIRECT);
        list = queue->createCommandList();
        ASSERT_TRUE(queue && list);
    }
    std::shared_ptr<RecordingState> state;
    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> list;
};

} // namespace

TEST_F(RecordingBackendTest, CallsAreRecordedInOrderWithTheirArguments) {
    RenderPushConstantRange range {0, 0, 0, 16, RenderShaderStageFlag::VERTEX};
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.pushConstantRanges = &range;
    layoutDesc.pushConstantRangesCount = 1;
    auto layout = device->createPipelineLayout(layoutDesc);
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    ASSERT_TRUE(layout && texture);

    list->begin();
    list->barriers(RenderBarrierStage::COPY, RenderTextureBarrier {texture.get(), RenderTextureLayout::COPY_DEST});
    list->setGraphicsPipelineLayout(layout.get());
    const uint32_t push[4] = {1, 2, 3, 4};
    // The pointer is to the first value to write, not to the start of the range, so offset 4 goes
    // with push + 1.
    list->setGraphicsPushConstants(0, push + 1, 4); // the rest of the range: 12 bytes
    list->setViewports(RenderViewport {1, 2, 3, 4, 0, 1});
    list->drawIndexedInstanced(6, 1, 3, -2, 0);
    list->end();

    const auto& calls = Recorded(*list).Calls();
    // Fatal because the checks below index up to calls[6]. The seven are begin, barriers, layout,
    // push constants, viewports, draw and end; creating the layout and the texture adds none.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_TRUE(std::holds_alternative<call::Begin>(calls[0]));
    // Asking the variant for the wrong kind of call throws, so a call out of order fails the test.
    const auto& barriers = std::get<call::Barriers>(calls[1]);
    EXPECT_EQ(barriers.stages, RenderBarrierStage::COPY);
    ASSERT_EQ(barriers.textures.size(), 1u);
    EXPECT_EQ(barriers.textures[0].texture, texture.get());
    EXPECT_EQ(barriers.textures[0].layout, RenderTextureLayout::COPY_DEST);
    EXPECT_EQ(std::get<call::SetGraphicsPipelineLayout>(calls[2]).layout, layout.get());
    const auto& pushed = std::get<call::SetGraphicsPushConstants>(calls[3]);
    EXPECT_EQ(pushed.offset, 4u);
    // The call gave no size, so the record has to work it out from the layout's range: 16 - 4 = 12
    // bytes, the values 2, 3 and 4.
    ASSERT_EQ(pushed.data.size(), 12u);
    EXPECT_EQ(std::memcmp(pushed.data.data(), push + 1, 12), 0);
    EXPECT_EQ(std::get<call::SetViewports>(calls[4]).viewports.at(0).height, 4.0f);
    const auto& draw = std::get<call::DrawIndexedInstanced>(calls[5]);
    EXPECT_EQ(draw.indexCount, 6u);
    EXPECT_EQ(draw.startIndex, 3u);
    EXPECT_EQ(draw.baseVertex, -2);
    EXPECT_TRUE(std::holds_alternative<call::End>(calls[6]));
    EXPECT_EQ(CallsOf<call::DrawIndexedInstanced>(calls).size(), 1u);

    // A new recording starts empty.
    list->begin();
    // The one call left is the new Begin itself. All checks of the earlier calls have to come
    // before it.
    EXPECT_EQ(Recorded(*list).Calls().size(), 1u);
}

TEST_F(RecordingBackendTest, SubmissionsAreKeptAndBufferCopiesCarriedOut) {
    auto upload = device->createBuffer(RenderBufferDesc::UploadBuffer(64));
    auto gpu = device->createBuffer(RenderBufferDesc::DefaultBuffer(64));
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(64));
    auto fence = device->createCommandFence();
    ASSERT_TRUE(upload && gpu && readback && fence);
    EXPECT_EQ(gpu->map(), nullptr) << "default-heap memory is not mapped";
    std::memcpy(upload->map(), "0123456789abcdef", 16);
    list->begin();
    // The bytes travel through the default buffer because it cannot be mapped. This copy fills
    // bytes 32 to 39 there, and the next one reads them back, so their order matters.
    list->copyBufferRegion(gpu->at(32), upload->at(4), 8);
    list->copyBufferRegion(readback->at(0), gpu->at(32), 8);
    list->end();
    queue->executeCommandLists(list.get(), fence.get());
    queue->waitForCommandFence(fence.get());
    // Eight bytes from offset 4 of the source text are "456789ab". The length is given because no
    // terminator was copied.
    EXPECT_EQ(std::string(static_cast<const char*>(readback->map()), 8), "456789ab");
    const std::vector<Submission> submissions = state->Submissions();
    ASSERT_EQ(submissions.size(), 1u);
    EXPECT_EQ(submissions[0].fence, fence.get());
    // A submission keeps the calls of each list it was given, here one list with both copies in
    // it.
    ASSERT_EQ(submissions[0].calls.size(), 1u);
    EXPECT_EQ(CallsOf<call::CopyBufferRegion>(submissions[0].calls[0]).size(), 2u);
    EXPECT_EQ(state->FenceWaits(), 1u);
}

TEST_F(RecordingBackendTest, LiveObjectsAreCountedAndTheNthCreationFails) {
    EXPECT_EQ(state->Live(ObjectKind::Device), 1);
    EXPECT_EQ(state->Live(ObjectKind::CommandList), 1);
    // The count starts at this call: the first texture is made, the second fails, and the third
    // works again because the failure happens once.
    state->FailCreation(ObjectKind::Texture, 2);
    const RenderTextureDesc desc = RenderTextureDesc::Texture2D(2, 2, 1, RenderFormat::R8_UNORM);
    Error error;
    auto first = device->createTexture(desc, &error);
    auto second = device->createTexture(desc, &error);
    auto third = device->createTexture(desc);
    EXPECT_TRUE(first && !second && third);
    // The third creation gets no error object, so the message is still that of the second.
    EXPECT_EQ(error.Message(), "creating a texture failed (scripted)");
    EXPECT_EQ(state->Live(ObjectKind::Texture), 2);
    // Failed attempts do not count as created.
    EXPECT_EQ(state->Created(ObjectKind::Texture), 2u);

    // Counting every kind: the third creation from now, whatever it is.
    state->FailCreation(kAnyKind, 3);
    // The sampler is the first and the view the second, so the failure falls on the fence; the
    // semaphore after it is made normally.
    auto sampler = device->createSampler(RenderSamplerDesc {});
    auto view = first->createTextureView(RenderTextureViewDesc {});
    auto fence = device->createCommandFence();
    auto semaphore = device->createCommandSemaphore();
    EXPECT_TRUE(sampler && view && !fence && semaphore);
    EXPECT_EQ(state->Live(ObjectKind::TextureView), 1);

    // The view goes before its texture, and further down the list and queue go before the device.
    // The interface is still held at the end, so it is not part of the live total.
    view.reset();
    first.reset();
    third.reset();
    EXPECT_EQ(state->Live(ObjectKind::Texture), 0);
    EXPECT_EQ(state->Live(ObjectKind::TextureView), 0);
    sampler.reset();
    semaphore.reset();
    list.reset();
    queue.reset();
    device.reset();
    EXPECT_EQ(state->LiveTotal(), 0);
}

TEST_F(RecordingBackendTest, DescriptionsAndDescriptorEntriesAreKept) {
    RenderGraphicsPipelineDesc desc;
    {
        std::string semantic = "TEXCOORD";
        RenderInputElement element {semantic.c_str(), 1, 2, RenderFormat::R32G32_FLOAT, 0, 8};
        RenderInputSlot slot {0, 16, RenderInputSlotClassification::PER_VERTEX_DATA};
        desc.inputElements = &element;
        desc.inputElementsCount = 1;
        desc.inputSlots = &slot;
        desc.inputSlotsCount = 1;
        desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_FAN;
        // The description only points to the element, the slot and the name, which are locals of
        // this block. The changes that follow show that the pipeline copied them deeply: it must
        // still report "TEXCOORD" and index 1. After the block, desc must not be used.
        auto pipeline = device->createGraphicsPipeline(desc);
        semantic = "overwritten";
        element.semanticIndex = 9;
        ASSERT_NE(pipeline, nullptr);
        const RenderGraphicsPipelineDesc& kept = Recorded(*pipeline).desc();
        ASSERT_EQ(kept.inputElementsCount, 1u);
        EXPECT_STREQ(kept.inputElements[0].semanticName, "TEXCOORD");
        EXPECT_EQ(kept.inputElements[0].semanticIndex, 1u);
        EXPECT_EQ(kept.inputSlots[0].stride, 16u);
        EXPECT_EQ(kept.primitiveTopology, RenderPrimitiveTopology::TRIANGLE_FAN);
    }

    // The second range starts where the first ends, so 4 + 2 makes six entries, 0 to 5.
    RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::TEXTURE, 4, 0},
                                      {RenderDescriptorRangeType::TEXTURE, 2, 4}};
    auto set = device->createDescriptorSet({ranges, 2, true});
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(1, 1, 1, RenderFormat::R8_UNORM));
    auto sampler = device->createSampler(RenderSamplerDesc {});
    ASSERT_TRUE(set && texture && sampler);
    set->setTexture(5, texture.get(), RenderTextureLayout::SHADER_READ);
    set->setSampler(0, sampler.get());
    // Index 6 is one past the end. The write is counted as out of range and changes no entry.
    set->setTexture(6, texture.get(), RenderTextureLayout::SHADER_READ);
    RecordingDescriptorSet& recorded = Recorded(*set);
    EXPECT_EQ(recorded.Size(), 6u);
    EXPECT_EQ(recorded.Texture(5).texture, texture.get());
    EXPECT_EQ(recorded.Texture(5).layout, RenderTextureLayout::SHADER_READ);
    EXPECT_EQ(recorded.Texture(4).texture, nullptr);
    EXPECT_EQ(recorded.Sampler(0), sampler.get());
    EXPECT_EQ(recorded.OutOfRangeWrites(), 1u);
    // Writing null clears an entry.
    set->setTexture(5, nullptr, RenderTextureLayout::SHADER_READ);
    EXPECT_EQ(recorded.Texture(5).texture, nullptr);
}

TEST_F(RecordingBackendTest, BuffersHaveRealMemoryAndUniqueAddresses) {
    auto a = device->createBuffer(RenderBufferDesc::UploadBuffer(100, RenderBufferFlag::DEVICE_ADDRESSABLE));
    auto b = device->createBuffer(RenderBufferDesc::ReadbackBuffer(1 << 20, RenderBufferFlag::DEVICE_ADDRESSABLE));
    auto plain = device->createBuffer(RenderBufferDesc::UploadBuffer(16));
    ASSERT_TRUE(a && b && plain);
    EXPECT_NE(a->getDeviceAddress(), 0u);
    // The buffer a is 100 bytes long, so b may start no earlier than 100 past it.
    EXPECT_GE(b->getDeviceAddress(), a->getDeviceAddress() + 100) << "address ranges do not overlap";
    EXPECT_EQ(plain->getDeviceAddress(), 0u) << "not addressable";
    std::memset(b->map(), 0x5A, 1 << 20);
    // Reaching the last byte shows that the whole megabyte is backed by memory.
    EXPECT_EQ(static_cast<uint8_t*>(b->map())[(1 << 20) - 1], 0x5A);
    // The switch also affects buffers that already exist.
    state->mapFails = true;
    EXPECT_EQ(a->map(), nullptr);
}

TEST_F(RecordingBackendTest, SwapChainAnswersAsScripted) {
    state->swapChain.width = 320;
    state->swapChain.height = 200;
    // Each list gives one answer per call, in order. Once it is used up, the call succeeds, which
    // is why the second resize and the second present work.
    state->swapChain.acquireResults = {true, false, true};
    state->swapChain.presentResults = {false};
    state->swapChain.resizeResults = {false};
    RenderSwapChainDesc desc;
    desc.textureCount = 3;
    auto swapChain = queue->createSwapChain(desc);
    ASSERT_NE(swapChain, nullptr);
    EXPECT_EQ(swapChain->getTextureCount(), 3u);
    EXPECT_EQ(swapChain->getTexture(0)->getDesc().width, 320u);
    EXPECT_FALSE(swapChain->needsResize());
    state->swapChain.needsResize = true;
    EXPECT_TRUE(swapChain->needsResize());
    EXPECT_FALSE(swapChain->resize());
    // The new size reaches the images through a resize that succeeds; the one before it failed.
    state->swapChain.width = 640;
    EXPECT_TRUE(swapChain->resize());
    EXPECT_EQ(swapChain->getTexture(2)->getDesc().width, 640u);

    // A start value that is no valid image shows that acquiring really writes the index.
    uint32_t index = 99;
    EXPECT_TRUE(swapChain->acquireTexture(nullptr, &index));
    EXPECT_EQ(index, 0u);
    Error error;
    EXPECT_FALSE(swapChain->acquireTexture(nullptr, &index, &error));
    EXPECT_EQ(error.Message(), "acquire failed (scripted)");
    EXPECT_TRUE(swapChain->acquireTexture(nullptr, &index));
    // A failed acquire uses up its answer but no image, so the next success gives 1 and not 2.
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(swapChain->present(1, nullptr, 0));
    EXPECT_TRUE(swapChain->present(1, nullptr, 0));
    // The failed present is recorded as well, and the same holds for the failed acquire and resize
    // in the counts below.
    EXPECT_EQ(state->PresentedImages(), std::vector<uint32_t>({1, 1}));
    EXPECT_EQ(state->AcquireCalls(), 3u);
    EXPECT_EQ(state->ResizeCalls(), 2u);

    // The device answers from the shared state, so a capability can be changed after the device
    // was created.
    state->capabilities.triangleFan = false;
    EXPECT_FALSE(device->getCapabilities().triangleFan);
}
