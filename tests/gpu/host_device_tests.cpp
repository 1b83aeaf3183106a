// The device bring-up and the render thread's frame operations on the
// recording back end: the back-end order, every creation failing in turn,
// the swap chain's buffering and refresh decisions, the failed-rebuild line,
// and the frame begin's direct path and intermediate texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <vulkan/vulkan_core.h>

#include "gpu/device_pipelines.h"
#include "gpu/embedded_shaders.h"
#include "gpu/guest_resource.h"
#include "gpu/host_device_capabilities.h"
#include "gpu/render_targets.h"
#include "gpu/texture_descriptor_free_list.h"
#include "recording_device_fixture.h"
#include "support/process_probe.h"
#include "support/temp_dir.h"
#include "window/render_size_flags.h"

using namespace plume;
using namespace recording;
using recording_device::gScript;

namespace {

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    // The search goes on one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

uint64_t CreationsSoFar(const RecordingState& state) {
    uint64_t total = 0;
    // The sum over all kinds is the number of creations in one full bring-up. The failure tests
    // use it as the upper end of their loops, so a new creation step is covered without a change
    // here.
    for (uint32_t kind = 0; kind < uint32_t(ObjectKind::Count); ++kind) total += state.Created(ObjectKind(kind));
    return total;
}

} // namespace

TEST_F(RecordingDeviceTest, BackEndOrderFollowsTheSettingAndTheRetry) {
    struct Case {
        EGraphicsAPI api;
        bool retry;
        const char* first;
        const char* second;
    };
    // Auto has the same order as D3D12, and a retry turns the order round: Vulkan comes first for
    // Auto and D3D12, D3D12 for Vulkan.
    const Case cases[] = {
        {EGraphicsAPI::Auto, false, "D3D12", "Vulkan"},   {EGraphicsAPI::D3D12, false, "D3D12", "Vulkan"},
        {EGraphicsAPI::Vulkan, false, "Vulkan", "D3D12"}, {EGraphicsAPI::Auto, true, "Vulkan", "D3D12"},
        {EGraphicsAPI::D3D12, true, "Vulkan", "D3D12"},   {EGraphicsAPI::Vulkan, true, "D3D12", "Vulkan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "api " << int(c.api) << " retry " << c.retry);
        gScript.calls.clear();
        // With both factories failing, the bring-up has to go through the whole order, so the call
        // list shows both names.
        gScript.d3d12Works = gScript.vulkanWorks = false;
        // The setting is written anew in each round because a successful retry changes it, as the
        // end of the loop checks.
        Config::GraphicsAPI.Value = c.api;
        EXPECT_FALSE(BringUp(c.retry));
        EXPECT_EQ(gScript.calls, (std::vector<std::string> {c.first, c.second}));
        EXPECT_NE(log.find("[CreateHostDevice] Neither graphics back end could make a device\n"), std::string::npos)
            << log;
        // The first back end that works is the one kept.
        gScript.calls.clear();
        gScript.d3d12Works = gScript.vulkanWorks = true;
        ASSERT_TRUE(BringUp(c.retry)) << log;
        // A single entry means that the second factory is not even called once the first has
        // worked.
        EXPECT_EQ(gScript.calls, std::vector<std::string> {c.first});
        EXPECT_EQ(Gpu().vulkan, std::string(c.first) == "Vulkan");
        // A retry remembers the back end that worked; a first start changes nothing.
        EGraphicsAPI expected = !c.retry ? c.api : Gpu().vulkan ? EGraphicsAPI::Vulkan : EGraphicsAPI::D3D12;
        // For example, Auto on a retry gets Vulkan first, Vulkan works, and the setting becomes
        // Vulkan; on a first start Auto stays Auto.
        EXPECT_EQ(Config::GraphicsAPI.Value, expected);
        DestroyHostDevice();
        EXPECT_EQ(state->LiveTotal(), 0);
    }
}

TEST_F(RecordingDeviceTest, ADeviceFromIntelOnDirect3D12TurnsTheHardwareResolvesOff) {
    state->description.vendorId = 0x8086;
    gScript.d3d12Works = true;
    ASSERT_TRUE(BringUp()) << log;
    EXPECT_FALSE(Gpu().vulkan);
    EXPECT_FALSE(Gpu().hardwareResolve);
    EXPECT_FALSE(Gpu().hardwareDepthResolve);
    DestroyHostDevice();
    // The vendor id is still in the scripted description, so this second bring-up differs only in
    // the back end: the same vendor on Vulkan keeps both hardware resolves.
    gScript.d3d12Works = false;
    ASSERT_TRUE(BringUp()) << log;
    EXPECT_TRUE(Gpu().vulkan);
    EXPECT_TRUE(Gpu().hardwareResolve && Gpu().hardwareDepthResolve);
}

TEST_F(RecordingDeviceTest, BringUpMakesTheTablesLayoutAndFirstFrame) {
    // The capability has to be scripted before the bring-up, which copies what the device reports
    // into HostDeviceCapabilities.
    state->capabilities.presentWait = true;
    ASSERT_TRUE(BringUp()) << log;
    EXPECT_TRUE(HostDeviceCapabilities.presentWait);
    for (uint32_t i = 0; i < kVertexStreamCount; ++i) EXPECT_EQ(VertexStreamInputSlots[i].index, i);

    // Blank textures at 0-2 (2D, 3D, six-layer cube) in shader-read layout.
    const RenderTextureViewDimension dimensions[] = {RenderTextureViewDimension::TEXTURE_2D,
                                                     RenderTextureViewDimension::TEXTURE_3D,
                                                     RenderTextureViewDimension::TEXTURE_CUBE};
    for (uint32_t i = 0; i < 3; ++i) {
        // The index is at once the descriptor slot, the position in dimensions and the position in
        // Gpu().blankTextures, so all three must keep the order 2D, 3D, cube.
        auto entry = TextureSet().Texture(i);
        ASSERT_NE(entry.texture, nullptr);
        EXPECT_EQ(entry.layout, RenderTextureLayout::SHADER_READ);
        EXPECT_EQ(entry.texture->getDesc().format, RenderFormat::R8_UNORM);
        ASSERT_NE(entry.view, nullptr);
        EXPECT_EQ(entry.view->getDesc().dimension, dimensions[i]);
    }
    EXPECT_EQ(Gpu().blankTextures[2]->getDesc().arraySize, 6u);
    EXPECT_EQ(TextureSet().Size(), kTextureDescriptorCount);
    // The default sampler is the sampler map's first entry, at slot 0.
    ASSERT_EQ(Gpu().samplerMap.size(), 1u);
    // The map is known to hold one entry, so begin() is the default sampler whatever order the map
    // iterates in.
    const SamplerMapEntry& entry = Gpu().samplerMap.begin()->second;
    EXPECT_EQ(entry.index, 0u);
    EXPECT_EQ(Gpu().samplerMap.begin()->first, SamplerDescHash(DefaultSamplerDesc()));
    EXPECT_EQ(Recorded(*Gpu().samplerSet).Sampler(0), entry.sampler.get());
    EXPECT_EQ(entry.sampler->getDesc().maxAnisotropy, 16u);

    // The game layout: three constant blocks, 128 push bytes, per-draw
    // bindings indexed by the shared constants.
    const RenderPipelineLayoutDesc& layout = Recorded(*Gpu().pipelineLayout).desc();
    EXPECT_EQ(layout.rootDescriptorDescsCount, 3u);
    ASSERT_EQ(layout.pushConstantRangesCount, 1u);
    EXPECT_EQ(layout.pushConstantRanges[0].size, kGamePushConstantBytes);
    // The 17 bindings are 12 textures (three dimensions times four stages), one post-pass source
    // and four samplers. The loop counts the last two groups, which leaves 12 for its final
    // branch.
    ASSERT_EQ(layout.indexedDescriptorsCount, 17u);
    uint32_t post = 0, samplers = 0;
    for (uint32_t i = 0; i < layout.indexedDescriptorsCount; ++i) {
        const RenderIndexedDescriptor& d = layout.indexedDescriptors[i];
        EXPECT_EQ(d.source, RenderDescriptorIndexSource::ROOT_DESCRIPTOR);
        EXPECT_EQ(d.rootDescriptorIndex, kSharedConstantsRoot);
        if (d.type == RenderDescriptorRangeType::SAMPLER) {
            // Each sampler index takes four bytes of the shared constants, in register order, so
            // register 2 is read 8 bytes after kSharedSamplerIndices.
            EXPECT_EQ(d.offset, kSharedSamplerIndices + 4 * d.shaderRegister);
            EXPECT_EQ(d.set, kSamplerSet);
            ++samplers;
        } else if (d.shaderRegister == kPostPassSourceRegister) {
            // 12 is also what the formula in the last branch gives for kind 0, stage 3 (64 * 0 + 4
            // * 3), so the post pass takes its source from that index in the shared constants.
            EXPECT_EQ(d.offset, 12u);
            ++post;
        } else {
            // The register holds both numbers: register 6 is kind 1, stage 2, which means set 1
            // and offset 64 + 8 = 72. The post-pass register has to be sorted out before this, as
            // it does not follow the scheme.
            uint32_t kind = d.shaderRegister / 4, stage = d.shaderRegister % 4;
            EXPECT_EQ(d.set, kind);
            EXPECT_EQ(d.offset, 64 * kind + 4 * stage);
            EXPECT_EQ(d.viewDimension, dimensions[kind]);
        }
    }
    EXPECT_EQ(post, 1u);
    EXPECT_EQ(samplers, 4u);

    // The UI pipelines differ only in the colour destination factor.
    ASSERT_TRUE(Gpu().uiPipelines[0] && Gpu().uiPipelines[1]);
    // The first pipeline blends by alpha, keeping what the source alpha leaves of the target; the
    // second keeps the whole target and adds to it.
    EXPECT_EQ(Recorded(*Gpu().uiPipelines[0]).desc().renderTargetBlend[0].dstBlend, RenderBlend::INV_SRC_ALPHA);
    EXPECT_EQ(Recorded(*Gpu().uiPipelines[1]).desc().renderTargetBlend[0].dstBlend, RenderBlend::ONE);
    EXPECT_EQ(Recorded(*Gpu().uiPipelineLayout).desc().pushConstantRanges[0].size, kUiPushConstantBytes);

    // The first frame is open: timestamps, the layout, the tables at 0-3, and
    // the blank textures moved to shader-read.
    const auto& calls = FrameList().Calls();
    // Nine is the least the checks below need: begin, query reset, timestamp, layout, four
    // descriptor sets and the barriers. Each std::get throws if another kind of call stands at
    // that place, so the order is checked along with the values.
    ASSERT_GE(calls.size(), 9u);
    EXPECT_TRUE(std::holds_alternative<call::Begin>(calls[0]));
    EXPECT_EQ(std::get<call::ResetQueryPool>(calls[1]).count, 2u);
    EXPECT_EQ(std::get<call::WriteTimestamp>(calls[2]).index, 0u);
    EXPECT_EQ(std::get<call::SetGraphicsPipelineLayout>(calls[3]).layout, Gpu().pipelineLayout.get());
    for (uint32_t set = 0; set < 4; ++set) {
        const auto& bound = std::get<call::SetGraphicsDescriptorSet>(calls[4 + set]);
        EXPECT_EQ(bound.setIndex, set);
        // The one texture set is bound three times, at 0, 1 and 2, for the three view dimensions;
        // the sampler set follows at 3.
        EXPECT_EQ(bound.set, set < 3 ? Gpu().textureSet.get() : Gpu().samplerSet.get());
    }
    const auto& barriers = std::get<call::Barriers>(calls.back());
    ASSERT_EQ(barriers.textures.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(barriers.textures[i].texture, Gpu().blankTextures[i].get());
    EXPECT_EQ(RenderReadyGate.load(), 1);
    EXPECT_EQ(CommandListOpen.load(), 1);
    // The back buffer shows the render size (the whole swap chain here).
    EXPECT_EQ(Gpu().backBuffer->image.width, 1280u);
    EXPECT_EQ(Gpu().backBuffer->image.height, 720u);
    EXPECT_EQ(Gpu().backBuffer->image.resource.kind, GuestResourceKind::ColorSurface);
}

TEST_F(RecordingDeviceTest, EveryCreationOfTheBringUpMayFail) {
    ASSERT_TRUE(BringUp()) << log;
    // An undisturbed bring-up is counted first, to know how many creations there are to fail. The
    // lower limit of 30 further down keeps the loop from passing with next to nothing to do.
    const uint64_t creations = CreationsSoFar(*state);
    DestroyHostDevice();
    ASSERT_EQ(state->LiveTotal(), 0);
    ASSERT_GT(creations, 30u);
    for (uint32_t nth = 1; nth <= creations; ++nth) {
        SCOPED_TRACE(testing::Message() << "creation " << nth);
        // Each round needs a fresh state, since the creation counter has to start again for nth to
        // mean the same step. The fixture's pointer and the script's are set together so that the
        // checks look at the state the back end uses.
        gScript.state = state = MakeRecordingState();
        state->FailCreation(kAnyKind, nth);
        const bool up = BringUp();
        // Every failure is told; one that stops the bring-up leaves nothing behind.
        EXPECT_TRUE(log.find("could not be made") != std::string::npos ||
                    log.find("Neither graphics back end could make a device") != std::string::npos)
            << log;
        // This is checked before DestroyHostDevice, so a bring-up that stops half way must have
        // released its objects by itself. One that got over the failure still holds its device
        // here.
        if (!up) {
            EXPECT_EQ(state->LiveTotal(), 0);
        }
        // The call is made after failed bring-ups too, so it has to cope with there being no
        // device.
        DestroyHostDevice();
        EXPECT_EQ(state->LiveTotal(), 0);
    }
}

// A failure for want of memory, host or device, whether of the device or of
// a later step, reaches the caller as such (start-up then says so instead of
// blaming the driver); any other failure says only that no device came.
TEST_F(RecordingDeviceTest, AFailureForWantOfMemoryReachesTheCaller) {
    ASSERT_TRUE(BringUp()) << log;
    const uint64_t creations = CreationsSoFar(*state);
    DestroyHostDevice();
    // The first two codes stand for want of memory; the other two, one a real Vulkan error and one
    // plain 0, must not be reported as such.
    const int64_t codes[] = {VK_ERROR_OUT_OF_HOST_MEMORY, VK_ERROR_OUT_OF_DEVICE_MEMORY, VK_ERROR_INITIALIZATION_FAILED,
                             0};
    for (const int64_t code : codes) {
        const bool memory = code == VK_ERROR_OUT_OF_HOST_MEMORY || code == VK_ERROR_OUT_OF_DEVICE_MEMORY;
        uint32_t failed = 0;
        for (uint32_t nth = 1; nth <= creations; ++nth) {
            SCOPED_TRACE(testing::Message() << "code " << code << ", creation " << nth);
            gScript.state = state = MakeRecordingState();
            state->FailCreation(kAnyKind, nth, code);
            Error error;
            const bool up = BringUp(false, &error);
            // The device is released before the result is looked at, so the continue below leaves
            // nothing over for the next round.
            DestroyHostDevice();
            if (up) continue; // a failure the bring-up gets over
            ++failed;
            EXPECT_EQ(IsOutOfMemory(error), memory) << error.Message();
            if (memory) {
                // The message must carry the text and code of the creation that failed, for
                // example "failed (scripted, code -1)" for host memory, so the cause is not lost
                // on the way up.
                EXPECT_NE(error.Message().find(fmt::format("failed (scripted, code {})", code)), std::string::npos)
                    << error.Message();
            } else {
                EXPECT_EQ(error.Message(), "no graphics device could be made");
            }
        }
        // Without this the test would pass even if the bring-up got over every failure, because
        // the checks above would then not run.
        EXPECT_GT(failed, 20u) << "code " << code;
    }
}

TEST_F(RecordingDeviceTest, TripleBufferingSetsTheSwapChainImages) {
    struct Case {
        ETripleBuffering setting;
        bool vulkan;
        bool presentWait;
        uint32_t images;
    };
    // On gives three images and Off two on either back end. Auto depends on the device: three on
    // D3D12, three on Vulkan with present wait, and two on Vulkan without it.
    const Case cases[] = {
        {ETripleBuffering::On, true, false, 3},   {ETripleBuffering::Off, true, true, 2},
        {ETripleBuffering::Off, false, false, 2}, {ETripleBuffering::Auto, false, false, 3},
        {ETripleBuffering::Auto, true, true, 3},  {ETripleBuffering::Auto, true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << int(c.setting) << " vulkan " << c.vulkan);
        Config::TripleBuffering.Value = c.setting;
        // With the D3D12 factory failing, the bring-up falls through to Vulkan, so this one switch
        // chooses the back end of the case.
        gScript.d3d12Works = !c.vulkan;
        state->capabilities.presentWait = c.presentWait;
        ASSERT_TRUE(BringUp()) << log;
        EXPECT_EQ(Gpu().swapChain->getTextureCount(), c.images);
        DestroyHostDevice();
    }
}

TEST_F(RecordingDeviceTest, VSyncAsksForMailboxOnVulkanOnly) {
    // The setting is changed only between bring-ups, as each swap chain here is checked right
    // after it is made.
    Config::VSync.Value = true;
    ASSERT_TRUE(BringUp()) << log;
    EXPECT_EQ(Gpu().swapChain->getPresentMode(), RenderPresentMode::MAILBOX);
    EXPECT_TRUE(Gpu().swapChain->isVsyncEnabled());
    DestroyHostDevice();
    gScript.d3d12Works = true;
    ASSERT_TRUE(BringUp()) << log;
    EXPECT_EQ(Gpu().swapChain->getPresentMode(), RenderPresentMode::FIFO);
    DestroyHostDevice();
    Config::VSync.Value = false;
    gScript.d3d12Works = false;
    ASSERT_TRUE(BringUp()) << log;
    // The present mode is FIFO here as well as on D3D12 with VSync on, so only isVsyncEnabled
    // tells the two apart.
    EXPECT_FALSE(Gpu().swapChain->isVsyncEnabled());
    EXPECT_EQ(Gpu().swapChain->getPresentMode(), RenderPresentMode::FIFO);
}

TEST_F(RecordingDeviceTest, RefreshRebuildsOnlyWhenAllowedAndRaisesThePendingFlag) {
    ASSERT_TRUE(BringUp()) << log;
    struct Case {
        bool valid, needsResize, allowRebuild;
        uint32_t resizes;  // rebuilds made
        uint8_t pending;   // SwapChainResizePending after
        uint32_t acquires; // images acquired
    };
    // A rebuild is wanted if the swap chain is invalid or needs a resize. If it is not allowed,
    // the pending flag goes up instead, and an image is still acquired as long as the swap chain
    // is valid. The order of the rows matters a little: the fourth and sixth also show that a
    // rebuild lowers the flag the row before them raised.
    const Case cases[] = {
        {true, false, false, 0, 0, 1}, {true, false, true, 0, 0, 1},   {true, true, false, 0, 1, 1},
        {true, true, true, 1, 0, 1},   {false, false, false, 0, 1, 0}, {false, true, true, 1, 0, 1},
        {false, false, true, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "valid " << c.valid << " needs " << c.needsResize << " allow "
                                        << c.allowRebuild);
        Gpu().swapChainValid = c.valid;
        state->swapChain.needsResize = c.needsResize;
        // The state counts calls from the bring-up on, so each case compares differences.
        const uint32_t resizes = state->ResizeCalls(), acquires = state->AcquireCalls();
        // The flag is cleared first so that a 1 afterwards can come only from this refresh; it
        // must be raised by a rebuild and by nothing else.
        RenderSizeRefitFlag = 0;
        RefreshSwapChain(c.allowRebuild);
        EXPECT_EQ(state->ResizeCalls() - resizes, c.resizes);
        EXPECT_EQ(SwapChainResizePending.load(), c.pending);
        EXPECT_EQ(state->AcquireCalls() - acquires, c.acquires);
        EXPECT_EQ(RenderSizeRefitFlag.load(), c.resizes ? 1 : 0);
    }
    // A failed acquisition leaves the swap chain invalid.
    Gpu().swapChainValid = true;
    state->swapChain.needsResize = false;
    // The window needs no resize and the chain is valid, so the scripted failure of the
    // acquisition is the only thing that can make it invalid.
    state->swapChain.acquireResults = {false};
    RefreshSwapChain(true);
    EXPECT_FALSE(Gpu().swapChainValid);
}

TEST_F(RecordingDeviceTest, FailedRebuildsOfAVisibleWindowAreCountedAndToldOnce) {
    ASSERT_TRUE(BringUp()) << log;
    auto rebuildAfterFailures = [&](int clientWidth, int clientHeight) {
        gScript.clientWidth = clientWidth;
        gScript.clientHeight = clientHeight;
        // Three failures and then a success, one result for each of the four refreshes below. A
        // failed rebuild leaves the swap chain invalid, which makes the next refresh try again.
        state->swapChain.resizeResults = {false, false, false, true};
        Gpu().swapChainValid = false;
        return CaptureLog([&] {
            for (int frame = 0; frame < 4; ++frame) RefreshSwapChain(true);
        });
    };
    std::string visible = rebuildAfterFailures(1280, 720);
    EXPECT_EQ(CountOf(visible, "Swap chain rebuilt after"), 1u) << visible;
    EXPECT_NE(visible.find("[Vulkan_RebuildSwapChain] Swap chain rebuilt after 3 failed tries: 1280x720 mailbox_khr, "
                           "2 images\n"),
              std::string::npos)
        << visible;
    EXPECT_TRUE(Gpu().swapChainValid);
    // The count goes back to 0 with the success, so the next run of failures is counted from the
    // start.
    EXPECT_EQ(Gpu().failedRebuilds, 0u);
    // A minimised window (no area) fails without counting.
    std::string minimised = rebuildAfterFailures(0, 0);
    // The same three failures and success give no line here, because failures without a client
    // area are not added to the count.
    EXPECT_EQ(minimised.find("Swap chain rebuilt"), std::string::npos) << minimised;
    EXPECT_TRUE(Gpu().swapChainValid);
}

TEST_F(RecordingDeviceTest, FrameBeginDrawsStraightIntoTheImageOnlyAtNeutralBrightnessAndFullSize) {
    Config::Brightness.Value = 0.5f;
    ASSERT_TRUE(BringUp()) << log;
    // The reference is kept over all the frames below: each frame begin changes the texture and
    // size of this image and does not put another in its place.
    GuestImage& backBuffer = Gpu().backBuffer->image;
    // The bring-up's frame had the render size changed (from nothing):
    // the intermediate texture.
    ASSERT_NE(Gpu().intermediateTexture, nullptr);
    EXPECT_EQ(backBuffer.texture, Gpu().intermediateTexture.get());
    const uint32_t intermediateIndex = Gpu().intermediateDescriptorIndex;
    // The slot has to come from the free range, or the intermediate texture would overwrite one of
    // the fixed entries such as the blank textures.
    EXPECT_GE(intermediateIndex, kFirstFreeTextureDescriptor);
    EXPECT_EQ(TextureSet().Texture(intermediateIndex).texture, Gpu().intermediateTexture.get());

    RefreshSwapChain(true);
    // Nothing has changed the render size since the last frame and the brightness is neutral, so
    // this frame draws into the acquired image itself.
    BeginFrameCommandList(true);
    EXPECT_EQ(backBuffer.texture, Gpu().swapChain->getTexture(Gpu().acquiredImage));
    EXPECT_EQ(backBuffer.serial, 0u);

    // Any brightness other than 0.5 needs a pass over the finished picture, so the drawing goes to
    // the intermediate texture although the size still fits.
    Config::Brightness.Value = 0.7f;
    BeginFrameCommandList(true);
    EXPECT_EQ(backBuffer.texture, Gpu().intermediateTexture.get());

    // A render size cropped to 4:3 uses a new intermediate texture of that
    // size at the same descriptor slot.
    Config::Brightness.Value = 0.5f;
    Config::AspectRatio.Value = EAspectRatio::Ratio4x3;
    FitBackBufferToAspect();
    BeginFrameCommandList(true);
    EXPECT_EQ(backBuffer.texture, Gpu().intermediateTexture.get());
    // 720 lines at 4:3 are 720 * 4 / 3 = 960 texels wide. The brightness is neutral again, so the
    // cropped size alone rules out the direct path.
    EXPECT_EQ(Gpu().intermediateTexture->getDesc().width, 960u);
    EXPECT_EQ(Gpu().intermediateTexture->getDesc().height, 720u);
    EXPECT_EQ(backBuffer.width, 960u);
    // Keeping the slot means that replacing the texture does not use up another descriptor.
    EXPECT_EQ(Gpu().intermediateDescriptorIndex, intermediateIndex);

    // Without a valid swap chain the placeholder stands in.
    Gpu().swapChainValid = false;
    BeginFrameCommandList(true);
    EXPECT_EQ(backBuffer.texture, Gpu().backBufferPlaceholder.get());
}

TEST_F(RecordingDeviceTest, CopiesAndDiscardsAreSubmittedAndWaitedFor) {
    ASSERT_TRUE(BringUp()) << log;
    auto source = Gpu().device->createBuffer(RenderBufferDesc::UploadBuffer(16));
    auto destination = Gpu().device->createBuffer(RenderBufferDesc::ReadbackBuffer(16));
    std::memset(source->map(), 0x5A, 16);
    const uint32_t waits = state->FenceWaits();
    ExecuteCopyCommandList([&](RenderCommandList* list) { list->copyBuffer(destination.get(), source.get()); });
    // The last of the 16 bytes is read, so a copy that stops short is noticed.
    EXPECT_EQ(static_cast<uint8_t*>(destination->map())[15], 0x5A);
    // Exactly one more fence wait shows that the copy is finished when the call returns, which is
    // what lets the caller read the buffer straight away.
    EXPECT_EQ(state->FenceWaits(), waits + 1);
    // The submission is taken by value, since the discard below adds another to the list.
    const Submission copy = state->Submissions().back();
    EXPECT_EQ(copy.queue, Gpu().copyQueue.get());
    EXPECT_EQ(copy.fence, Gpu().copyFence.get());

    auto texture = Gpu().device->createTexture(RenderTextureDesc::DepthTarget(8, 8, RenderFormat::D32_FLOAT));
    DiscardTextureContents(texture.get(), false);
    const Submission discard = state->Submissions().back();
    EXPECT_EQ(discard.queue, Gpu().initQueue.get());
    const auto barriers = CallsOf<call::Barriers>(discard.calls[0]);
    // The texture is moved to the layout for depth writing, which the discard needs for a depth
    // target, and then to shader-read, the layout it is left in.
    ASSERT_EQ(barriers.size(), 2u);
    EXPECT_EQ(barriers[0]->textures[0].layout, RenderTextureLayout::DEPTH_WRITE);
    EXPECT_EQ(barriers[1]->textures[0].layout, RenderTextureLayout::SHADER_READ);
    EXPECT_EQ(CallsOf<call::DiscardTexture>(discard.calls[0]).size(), 1u);
}

TEST(EmbeddedShaders, EachUnpacksToItsSizeAndPassesTheValidator) {
    TempDir dir {"tw-embedded-shaders"};
    ASSERT_GE(std::size(EmbeddedShaders::All), 6u); // mode 1 draws with the translated pass-through shader
    for (const EmbeddedShader* shader : EmbeddedShaders::All) {
        SCOPED_TRACE(shader->name);
        std::vector<uint8_t> code = UnpackEmbeddedShader(*shader);
        ASSERT_EQ(code.size(), shader->size);
        const std::filesystem::path file = dir.path() / (std::string(shader->name) + ".spv");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the validator opens it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(code.data()), std::streamsize(code.size()));
        ProbeResult checked = RunOnPipe({"/usr/bin/spirv-val", "--target-env", "vulkan1.1", file.string()});
        EXPECT_EQ(checked.exitCode, 0) << checked.output;
    }
    // Damaged data is refused with a line naming the shader.
    EmbeddedShader damaged = *EmbeddedShaders::All[0];
    // The descriptor is a copy, so the embedded table keeps its true size; half the length cuts
    // the compressed data short.
    damaged.compressedSize /= 2;
    // A shader that cannot be unpacked comes back as an empty vector, which callers can tell from
    // real code.
    std::string log = CaptureLog([&] { EXPECT_TRUE(UnpackEmbeddedShader(damaged).empty()); });
    EXPECT_NE(log.find(std::string("[UnpackEmbeddedShader] The embedded shader ") + damaged.name), std::string::npos)
        << log;
}
