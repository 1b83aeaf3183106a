// The host device on Mesa's software Vulkan driver in a window under Xvfb,
// with the validation layer on through the program's own switch: any
// validation line fails the test. The post pass against a CPU reference,
// copies from several threads, volume and cube textures sampled through
// their descriptor index, and the render-target rebuild after a render-size
// change.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

#include "frame_player.h"
#include "gpu/guest_resource_creation.h"
#include "gpu/host_texture.h"
#include "gpu/texture_descriptor_free_list.h"
#include "render_setup.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "shader/hlsl_compiler.h"
#include "support/guest_heaps.h"
#include "support/log_capture.h"
#include "ui/ui_push_constants.h"
#include "vulkan_device_fixture.h"
#include "window/game_window.h"
#include "window/render_size_flags.h"

using namespace plume;

// Checks what bring-up left behind before it plays anything: the log line naming the device, a
// valid swap chain, and a render size equal to the swap chain's. Three frames then have to leave
// the swap chain valid and the back buffer on the acquired image.
TEST_F(VulkanDeviceTest, BringsUpInAWindowAndPlaysFrames) {
    GraphicsDevice& gpu = *HostDevice;
    EXPECT_TRUE(gpu.vulkan);
    EXPECT_NE(log.find("[CreateHostDevice] Vulkan device: "), std::string::npos) << log;
    EXPECT_TRUE(gpu.swapChainValid);
    EXPECT_GT(gpu.swapChain->getWidth(), 0u);
    const RenderSize size = GetRenderSize();
    EXPECT_EQ(size.width, gpu.swapChain->getWidth());
    EXPECT_EQ(size.height, gpu.swapChain->getHeight());
    // Appending keeps the bring-up lines searched above and adds whatever the frames print. Work
    // on the device that runs outside a capture like this one does not get its output into log
    // this way.
    log += CaptureLog([&] {
        for (int frame = 0; frame < 3; ++frame) player.PlayFrame({0.2f, 0.4f, 0.6f, 1.0f});
    });
    EXPECT_TRUE(gpu.swapChainValid);
    // This compares texture pointers, so a back buffer still naming another swap chain image fails
    // whatever its pixels hold.
    EXPECT_EQ(gpu.backBuffer->image.texture, gpu.swapChain->getTexture(gpu.acquiredImage));
}

// Uploads a small picture, runs the post pass into a larger target for three brightness values and
// compares every target pixel with a value worked out on the CPU. Colour channels go through the
// power curve, alpha must come through unchanged, and everything around the picture must be zero.
TEST_F(VulkanDeviceTest, PostPassCopiesThePictureIntoTheCentreWithTheBrightnessCurve) {
    GraphicsDevice& gpu = *HostDevice;
    constexpr uint32_t kSourceWidth = 5, kSourceHeight = 3, kTargetWidth = 9, kTargetHeight = 7;
    // These offsets centre the picture: (9 - 5) / 2 = 2 and (7 - 3) / 2 = 2, which leaves a border
    // two pixels wide on all four sides.
    constexpr int32_t kOffsetX = 2, kOffsetY = 2;
    // A source of distinct texels (B8G8R8A8), at a slot of its own.
    std::vector<uint32_t> texels(kSourceWidth * kSourceHeight);
    // Red rises by 17 per texel, from 0 to 14 * 17 = 238, so no two texels are equal and a picture
    // shifted by a row or column cannot pass. Alpha is 0x80 throughout, which tells a pass that
    // carries alpha over from one that writes 0 or 255.
    for (uint32_t i = 0; i < texels.size(); ++i)
        texels[i] = 0x80000000u | (i * 17) << 16 | (255 - i * 13) << 8 | (i * 29 + 3);
    GuestTexture* source = nullptr;
    log += CaptureLog([&] {
        source = Track(CreateTextureResource(kSourceWidth, kSourceHeight, 1, 1, 0, kA8R8G8B8, 3));
        ExecuteCopyCommandList([&](RenderCommandList* l) {
            auto upload = gpu.device->createBuffer(RenderBufferDesc::UploadBuffer(texels.size() * 4));
            std::memcpy(upload->map(), texels.data(), texels.size() * 4);
            // Vulkan needs the image in a copy destination layout for the upload and in a shader
            // read layout before it is sampled, so the two barriers have to enclose the copy.
            l->barriers(RenderBarrierStage::COPY, {source->image.texture, RenderTextureLayout::COPY_DEST});
            // The last value is the row width in texels. It equals the picture width, so rows lie
            // 5 * 4 = 20 bytes apart, just as the memcpy laid them down.
            RenderTextureFootprint footprint {0,           RenderFormat::B8G8R8A8_UNORM, kSourceWidth, kSourceHeight, 1,
                                              kSourceWidth};
            l->copyTextureRegion(RenderTextureCopyLocation::Subresource(source->image.texture),
                                 RenderTextureCopyLocation::PlacedFootprint(upload.get(), footprint));
            l->barriers(RenderBarrierStage::GRAPHICS, {source->image.texture, RenderTextureLayout::SHADER_READ});
            // The move has to come after the last use of upload in this lambda, because a
            // moved-from unique_ptr is null and get() above would then hand over no buffer.
            player.blocks.push_back(std::move(upload)); // lives until the copy is done
        });
    });
    for (float brightness : {0.5f, 0.0f, 0.9f}) {
        SCOPED_TRACE(testing::Message() << "brightness " << brightness);
        // The exponent comes from the player's own function and is used for both the pass and the
        // reference. The test therefore checks how the shader applies the exponent, not how a
        // brightness is turned into one.
        const float exponent = frame_player::BrightnessExponent(brightness);
        auto target = gpu.device->createTexture(
            RenderTextureDesc::ColorTarget(kTargetWidth, kTargetHeight, RenderFormat::B8G8R8A8_UNORM));
        auto framebuffer = Framebuffer(target.get());
        auto block = frame_player::MakePostPassBlock(exponent, source->image.descriptorIndex, kOffsetX, kOffsetY,
                                                     kSourceWidth, kSourceHeight);
        Run([&](RenderCommandList* l) {
            l->barriers(RenderBarrierStage::GRAPHICS, {target.get(), RenderTextureLayout::COLOR_WRITE});
            frame_player::RecordPostPass(l, framebuffer.get(), kTargetWidth, kTargetHeight, block.get());
        });
        std::vector<uint32_t> result = ReadBack(target.get());
        for (uint32_t y = 0; y < kTargetHeight; ++y) {
            for (uint32_t x = 0; x < kTargetWidth; ++x) {
                // Signed arithmetic lets pixels left of or above the picture go negative. With an
                // offset of 2, x = 1 gives -1 and is outside, x = 6 gives 4, the last source
                // column, and x = 7 gives 5, outside again.
                const int32_t qx = int32_t(x) - kOffsetX, qy = int32_t(y) - kOffsetY;
                const bool inside = qx >= 0 && qy >= 0 && qx < int32_t(kSourceWidth) && qy < int32_t(kSourceHeight);
                const uint32_t got = result[y * kTargetWidth + x];
                // Nothing in this test clears the target, so the zero border, alpha included, has
                // to be written by the recorded pass itself.
                if (!inside) {
                    EXPECT_EQ(got, 0u) << x << "," << y;
                    continue;
                }
                const uint32_t texel = texels[qy * kSourceWidth + qx];
                for (int shift : {0, 8, 16}) {
                    // The reference stays an unrounded float, and the tolerance of one step takes
                    // in the rounding to eight bits and the shader's own precision in pow. An
                    // exponent of 1 would give each channel back as it was. Alpha skips the curve
                    // and is therefore compared exactly below.
                    const float value = std::pow(Channel(texel, shift) / 255.0f, exponent) * 255.0f;
                    EXPECT_NEAR(float(Channel(got, shift)), value, 1.0f) << x << "," << y << " shift " << shift;
                }
                EXPECT_EQ(Channel(got, 24), Channel(texel, 24)) << x << "," << y;
            }
        }
    }
}

// Four threads each make 25 copies through ExecuteCopyCommandList and read the destination as soon
// as the call returns. A call that returned before the GPU had finished, or that mixed up the
// threads' command lists, would leave an unexpected byte there.
TEST_F(VulkanDeviceTest, CopiesFromFourThreadsAreCompleteOnReturn) {
    GraphicsDevice& gpu = *HostDevice;
    constexpr int kThreads = 4, kCopies = 25;
    constexpr uint64_t kBytes = 4096;
    // The workers only count mismatches in this atomic; the expectation is checked once, on the
    // main thread, after the joins.
    std::atomic<int> wrong {0};
    std::vector<std::thread> threads;
    log += CaptureLog([&] {
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value because the loop goes on changing t while the
            // thread runs. The references stay valid because the threads are joined before this
            // scope ends.
            threads.emplace_back([&, t] {
                auto source = gpu.device->createBuffer(RenderBufferDesc::UploadBuffer(kBytes));
                auto destination = gpu.device->createBuffer(RenderBufferDesc::ReadbackBuffer(kBytes));
                for (int copy = 0; copy < kCopies; ++copy) {
                    // The value differs for every copy of every thread: thread 0 uses 0 to 24 and
                    // thread 3 uses 150 to 174, which still fits a byte. Data left from the
                    // previous round or taken from another thread is therefore noticed.
                    const uint8_t value = uint8_t(t * 50 + copy);
                    // Each round overwrites the buffer that the previous copy read from, which is
                    // only valid if that copy is complete by now.
                    std::memset(source->map(), value, kBytes);
                    ExecuteCopyCommandList(
                        [&](RenderCommandList* l) { l->copyBufferRegion(destination->at(0), source->at(0), kBytes); });
                    const auto* bytes = static_cast<const uint8_t*>(destination->map());
                    // The first and the last byte are enough to notice a copy that has not started
                    // or has not reached its end.
                    if (bytes[0] != value || bytes[kBytes - 1] != value) ++wrong;
                }
            });
        }
        // The joins happen inside the capture, so it covers everything the workers do.
        for (auto& thread : threads) thread.join();
    });
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(VulkanDeviceTest, VolumeAndCubeTexturesAreSampledThroughTheirIndex) {
    GraphicsDevice& gpu = *HostDevice;
    constexpr uint32_t kSide = 4;
    // Each slice of the volume and each face of the cube has a colour of its
    // own (B8G8R8A8 texels).
    auto sliceColour = [](uint32_t slice) { return 0xFF000000u | (40 * slice + 20) << 16 | 0x30 << 8 | 200; };
    // Slices differ in red (20, 60, 100, 140) and faces in green (10 up to 40 * 5 + 10 = 210), all
    // within a byte. Blue is 200 for slices and 90 for faces, so a read from the wrong texture
    // shows as well.
    auto faceColour = [](uint32_t face) { return 0xFF000000u | 0x10 << 16 | (40 * face + 10) << 8 | 90; };
    GuestTexture* volume = nullptr;
    GuestTexture* cube = nullptr;
    log += CaptureLog([&] {
        volume = Track(CreateTextureResource(kSide, kSide, kSide, 1, 0, kA8R8G8B8, 4));
        cube = Track(CreateTextureResource(kSide, kSide, 1, 1, 0, kA8R8G8B8, 5));
        // One buffer holds all ten layers: four slices, then six faces. A layer takes 4 * 4 * 4 =
        // 64 bytes, so the buffer has 640 bytes and the faces begin at byte 256. It belongs to the
        // outer lambda and so outlives the copy call.
        auto upload = gpu.device->createBuffer(RenderBufferDesc::UploadBuffer(10 * kSide * kSide * 4));
        auto* mapped = static_cast<uint32_t*>(upload->map());
        for (uint32_t layer = 0; layer < 10; ++layer) {
            for (uint32_t i = 0; i < kSide * kSide; ++i) {
                mapped[layer * kSide * kSide + i] = layer < 4 ? sliceColour(layer) : faceColour(layer - 4);
            }
        }
        ExecuteCopyCommandList([&](RenderCommandList* l) {
            l->barriers(RenderBarrierStage::COPY, {volume->image.texture, RenderTextureLayout::COPY_DEST});
            l->barriers(RenderBarrierStage::COPY, {cube->image.texture, RenderTextureLayout::COPY_DEST});
            // The volume is a single subresource, so one region with a depth of four moves all its
            // slices.
            RenderTextureFootprint slices {0, RenderFormat::B8G8R8A8_UNORM, kSide, kSide, kSide, kSide};
            l->copyTextureRegion(RenderTextureCopyLocation::Subresource(volume->image.texture),
                                 RenderTextureCopyLocation::PlacedFootprint(upload.get(), slices));
            // Each cube face is an array layer and needs a region of its own. Face 2, for example,
            // is read from byte (4 + 2) * 64 = 384.
            for (uint32_t face = 0; face < 6; ++face) {
                RenderTextureFootprint faceFootprint {
                    (4 + face) * kSide * kSide * 4, RenderFormat::B8G8R8A8_UNORM, kSide, kSide, 1, kSide};
                l->copyTextureRegion(RenderTextureCopyLocation::Subresource(cube->image.texture, 0, face),
                                     RenderTextureCopyLocation::PlacedFootprint(upload.get(), faceFootprint));
            }
            l->barriers(RenderBarrierStage::GRAPHICS, {volume->image.texture, RenderTextureLayout::SHADER_READ});
            l->barriers(RenderBarrierStage::GRAPHICS, {cube->image.texture, RenderTextureLayout::SHADER_READ});
        });
    });
    ASSERT_TRUE(volume && cube);

    // A shader of the game layout: row 0 samples the 3D texture of stage 0
    // (t4) at each slice's centre, row 1 the cube of stage 0 (t8) at each
    // face's centre; both through sampler s0.
    const char* kShaders = R"(
        Texture3D<float4> g_Volume : register(t4);
        TextureCube<float4> g_Cube : register(t8);
        SamplerState g_Sampler : register(s0);
        float4 vs(uint id : SV_VertexID) : SV_Position {
            float2 uv = float2((id << 1) & 2, id & 2);
            return float4(uv.x * 2 - 1, 1 - uv.y * 2, 0, 1);
        }
        float4 ps(float4 position : SV_Position) : SV_Target {
            uint x = uint(position.x);
            if (position.y < 1) return g_Volume.SampleLevel(g_Sampler, float3(0.5, 0.5, (x + 0.5) / 4.0), 0);
            const float3 directions[6] = {float3(1, 0, 0), float3(-1, 0, 0), float3(0, 1, 0),
                                          float3(0, -1, 0), float3(0, 0, 1), float3(0, 0, -1)};
            return g_Cube.SampleLevel(g_Sampler, directions[min(x, 5u)], 0);
        })";
    std::string errors;
    auto vs = render_setup::CreateShader(*gpu.device, *compiler, kShaders, "vs_6_0", "vs", &errors);
    auto ps = render_setup::CreateShader(*gpu.device, *compiler, kShaders, "ps_6_0", "ps", &errors);
    ASSERT_TRUE(vs && ps) << errors;
    auto pipeline = gpu.device->createGraphicsPipeline(
        render_setup::PipelineDesc(gpu.pipelineLayout.get(), vs.get(), ps.get(), RenderFormat::B8G8R8A8_UNORM));
    ASSERT_NE(pipeline, nullptr);
    // The shared constants: stage 0's 3D index at c4, cube index at c8, sampler 0.
    auto shared = gpu.device->createBuffer(RenderBufferDesc::UploadBuffer(1680, RenderBufferFlag::CONSTANT));
    auto* words = static_cast<uint32_t*>(shared->map());
    // Zeroing the block first also gives stage 0 its sampler index 0, and leaves no stray indices
    // for the other stages.
    std::memset(words, 0, 1680);
    // The two offsets are in bytes, hence the division by 4 to index words. Register c4 begins at
    // byte 64, which is word 16.
    words[kSharedTexture3DIndices / 4] = volume->image.descriptorIndex;
    words[kSharedTextureCubeIndices / 4] = cube->image.descriptorIndex;
    // Six columns give every face a pixel in row 1. Row 0 needs only four, and its last two
    // pixels, whose coordinates lie past the volume, are not compared.
    auto target = gpu.device->createTexture(RenderTextureDesc::ColorTarget(6, 2, RenderFormat::B8G8R8A8_UNORM));
    auto framebuffer = Framebuffer(target.get());
    Run([&](RenderCommandList* l) {
        l->barriers(RenderBarrierStage::GRAPHICS, {target.get(), RenderTextureLayout::COLOR_WRITE});
        l->setFramebuffer(framebuffer.get());
        BindGameLayout(l, pipeline.get(), 6, 2, shared.get());
        l->drawInstanced(3, 1, 0, 0);
    });
    std::vector<uint32_t> result = ReadBack(target.get());
    // Exact equality works because every slice has one colour and is sampled at its centre, where
    // even linear filtering gives the neighbouring slices no weight.
    for (uint32_t slice = 0; slice < 4; ++slice) EXPECT_EQ(result[slice], sliceColour(slice)) << "slice " << slice;
    for (uint32_t face = 0; face < 6; ++face) EXPECT_EQ(result[6 + face], faceColour(face)) << "face " << face;
}

// Sets up a render target texture with its level surface, a smaller colour surface, a depth
// surface and a cached framebuffer, then changes the aspect ratio and plays one frame. That frame
// must replace every image at its new size and drop what still refers to the old ones.
TEST_F(VulkanDeviceTest, ARenderSizeChangeRebuildsTheTargets) {
    GraphicsDevice& gpu = *HostDevice;
    GuestTexture* target = nullptr;
    GuestSurface* level = nullptr;
    GuestSurface* colour = nullptr;
    GuestSurface* depth = nullptr;
    log += CaptureLog([&] {
        target = Track(CreateTextureResource(640, 480, 1, 1, 1, kA8R8G8B8, 3));
        void* gameObject = GuestHeap::AllocPhysical(40);
        std::memset(gameObject, 0, 24);
        X86Context ctx {};
        // The object is handed over as the emulated code would do it, by its guest address in eax
        // and not as a C++ argument.
        ctx.eax = HostToGuest(gameObject);
        level = CreateTextureObject(ctx, kA8R8G8B8, target);
        colour = Track(CreateSurface(320, 240, kA8R8G8B8));
        depth = Track(CreateSurface(640, 480, kLinD24S8));
    });
    ASSERT_TRUE(target && level && colour && depth);
    // A framebuffer cached on the depth surface for the colour target.
    {
        const RenderTexture* attachment = colour->image.texture;
        RenderFramebufferDesc desc;
        desc.colorAttachments = &attachment;
        desc.colorAttachmentsCount = 1;
        desc.depthAttachment = depth->image.texture;
        // One lock covers both containers, since they describe the same link from two sides: the
        // depth surface's cache is keyed by the attachment's address, and AttachmentUsers leads
        // from that attachment back to the surface. The closing brace releases it before a frame
        // is played.
        std::lock_guard lock(ResourceMapLock);
        depth->Framebuffers()[reinterpret_cast<uint64_t>(attachment)] = {
            reinterpret_cast<uint64_t>(attachment), gpu.device->createFramebuffer(desc), colour->image.serial};
        AttachmentUsers[attachment].insert(depth);
    }
    // The serials are saved by value now, because the rebuild changes the images in place and the
    // old numbers would be gone.
    const uint64_t serials[] = {target->image.serial, colour->image.serial, depth->image.serial};
    const RenderTexture* oldTexture = target->image.texture;

    // 16:9 inside the 4:3 game window: the render size shrinks and the targets follow.
    const RenderSize before = GetRenderSize();
    Config::AspectRatio.Value = EAspectRatio::Ratio16x9;
    FitBackBufferToAspect();
    // The fit only raises the flag. The frame played next acts on it, and the check after that
    // frame expects the flag to be down again.
    EXPECT_EQ(ResolutionChangedFlag.load(), 1);
    log += CaptureLog([&] { player.PlayFrame({0, 0, 0, 1}); });
    EXPECT_EQ(ResolutionChangedFlag.load(), 0);
    const RenderSize size = GetRenderSize();
    const RenderSize expected = FitSizeToAspect(gpu.swapChain->getWidth(), gpu.swapChain->getHeight(), 2);
    ASSERT_EQ(size.width, expected.width);
    ASSERT_EQ(size.height, expected.height);
    // A fatal check, since the size comparisons below would prove little if the render size had
    // not moved. In a 640 by 480 window, for instance, a 16:9 picture keeps the width and drops to
    // 360 lines, so it is the height that must differ.
    ASSERT_NE(size.height, before.height);
    EXPECT_EQ(target->image.width, size.width);
    EXPECT_EQ(target->image.height, size.height);
    // The 640 by 480 images must end up at the render size itself, while this one was created at
    // 320 by 240 and has to match what ScaleRenderTargetSize makes of that.
    EXPECT_EQ(colour->image.width, ScaleRenderTargetSize(320, 240, size, 1.0f).width);
    EXPECT_EQ(depth->image.height, size.height);
    EXPECT_NE(target->image.texture, oldTexture);
    EXPECT_GT(target->image.serial, serials[0]);
    EXPECT_GT(colour->image.serial, serials[1]);
    EXPECT_GT(depth->image.serial, serials[2]);
    // The level surface shows the new texture; the cached framebuffer is gone.
    EXPECT_EQ(level->image.texture, target->image.texture);
    // The level surface keeps its own copy of the image fields, so pointer, serial and width must
    // each follow the texture, or the surface would go on naming the replaced one.
    EXPECT_EQ(level->image.serial, target->image.serial);
    EXPECT_EQ(level->image.width, target->image.width);
    EXPECT_TRUE(depth->Framebuffers().empty());
    // The new colour targets are cleared to opaque black.
    log += CaptureLog([&] {
        for (const GuestImage* image : {&target->image, &colour->image}) {
            std::vector<uint32_t> texels = ReadBack(image->texture);
            // Counting matches against the full size means that a single texel left uncleared
            // fails the check.
            EXPECT_EQ(std::count(texels.begin(), texels.end(), 0xFF000000u), std::ptrdiff_t(texels.size()));
        }
    });
}

namespace {

// One vertex of the fixed-function stand-ins: position, colour (R8G8B8A8),
// first texture coordinate.
struct StandInVertex {
    // The members lie at bytes 0, 16 and 20, and a vertex is 28 bytes long. Both pipeline
    // functions below write these offsets out by hand, so a change of order or type here has to be
    // made there too.
    float position[4];
    uint32_t colour;
    float uv[2];
};

// A pipeline of the game layout over the stand-ins' vertex layout.
std::unique_ptr<RenderPipeline> StandInPipeline(const RenderShader* vs, const RenderShader* ps) {
    GraphicsDevice& gpu = *HostDevice;
    const RenderInputSlot slot {0, sizeof(StandInVertex), RenderInputSlotClassification::PER_VERTEX_DATA};
    const RenderInputElement elements[] = {{"POSITION", 0, 0, RenderFormat::R32G32B32A32_FLOAT, 0, 0},
                                           {"COLOR", 0, 1, RenderFormat::R8G8B8A8_UNORM, 0, 16},
                                           {"TEXCOORD", 0, 2, RenderFormat::R32G32_FLOAT, 0, 20}};
    RenderGraphicsPipelineDesc desc =
        render_setup::PipelineDesc(gpu.pipelineLayout.get(), vs, ps, RenderFormat::R8G8B8A8_UNORM);
    // The description only points at the slot and the elements, which are locals, so the pipeline
    // must be created before this function returns.
    desc.inputSlots = &slot;
    desc.inputSlotsCount = 1;
    desc.inputElements = elements;
    desc.inputElementsCount = 3;
    return gpu.device->createGraphicsPipeline(desc);
}

// A pipeline of the pass-through shader (mode 1) over the same vertices: it
// reads the program form's inputs, v0 (the position) at location 0 and v3
// (the colour) at location 3; every other location it reads is fed the
// texture coordinate and takes its default (the flag registers 208-211).
std::unique_ptr<RenderPipeline> PassThroughPipeline(const RenderShader* ps) {
    GraphicsDevice& gpu = *HostDevice;
    const RenderInputSlot slot {0, sizeof(StandInVertex), RenderInputSlotClassification::PER_VERTEX_DATA};
    std::vector<RenderInputElement> elements = {{"TEXCOORD", 0, 0, RenderFormat::R32G32B32A32_FLOAT, 0, 0},
                                                {"TEXCOORD", 3, 3, RenderFormat::R8G8B8A8_UNORM, 0, 16}};
    for (uint32_t location = 1; location < 16; ++location) {
        // A set bit n in the mask means the shader does not read location n, so no element is
        // declared for it. Every location it does read needs one, since Vulkan requires an
        // attribute behind each vertex input a shader uses.
        if (location == 3 || (gpu.preTransformedUnreadInputs >> location) & 1) continue;
        elements.push_back({"TEXCOORD", location, location, RenderFormat::R32G32_FLOAT, 0, 20});
    }
    RenderGraphicsPipelineDesc desc = render_setup::PipelineDesc(
        gpu.pipelineLayout.get(), gpu.preTransformedVertexShader.get(), ps, RenderFormat::R8G8B8A8_UNORM);
    desc.inputSlots = &slot;
    desc.inputSlotsCount = 1;
    // The pointer is taken only after the loop, because push_back may move the vector's storage.
    desc.inputElements = elements.data();
    desc.inputElementsCount = uint32_t(elements.size());
    return gpu.device->createGraphicsPipeline(desc);
}

} // namespace

TEST_F(VulkanDeviceTest, FixedFunctionStandInsDrawTheColourTimesStageZero) {
    GraphicsDevice& gpu = *HostDevice;
    constexpr uint32_t kSide = 4;
    const uint32_t vertexColour = Rgba8(128, 255, 64, 255);
    const uint32_t texel = Rgba8(255, 128, 200, 255);
    GuestTexture* stage0 = nullptr;
    // With a single texel, every texture coordinate gives the same colour, even the 2 used by the
    // large triangle, so filtering and addressing cannot affect the result.
    log += CaptureLog([&] { stage0 = CreateHostTexture(1, 1, RenderFormat::R8G8B8A8_UNORM, &texel, 4); });
    ASSERT_NE(stage0, nullptr);
    auto pipeline = StandInPipeline(gpu.clipSpaceVertexShader.get(), gpu.fixedFunctionPixelShader.get());
    auto preTransformed = PassThroughPipeline(gpu.fixedFunctionPixelShader.get());
    ASSERT_TRUE(pipeline && preTransformed);
    // A triangle over the whole target in clip space, and one over its
    // top-left half in pixels (depth 0, 1/w 1).
    const StandInVertex clip[] = {{{-1, -1, 0, 1}, vertexColour, {0, 0}},
                                  {{3, -1, 0, 1}, vertexColour, {2, 0}},
                                  {{-1, 3, 0, 1}, vertexColour, {0, 2}}};
    const StandInVertex pixels[] = {{{0, 0, 0, 1}, vertexColour, {0, 0}},
                                    {{float(kSide), 0, 0, 1}, vertexColour, {1, 0}},
                                    {{0, float(kSide), 0, 1}, vertexColour, {0, 1}}};
    auto vertices =
        gpu.device->createBuffer(RenderBufferDesc::UploadBuffer(sizeof clip + sizeof pixels, RenderBufferFlag::VERTEX));
    std::memcpy(vertices->map(), clip, sizeof clip);
    std::memcpy(static_cast<uint8_t*>(vertices->map()) + sizeof clip, pixels, sizeof pixels);
    // The shared constants name stage 0's texture (c0) and its type (c52);
    // the vertex constants hold for the pass-through program the half-size
    // scale and offset it takes pixels back to clip space with (c212, c213:
    // clip = (pixel - offset) / scale, z scale 1), its own scale and offset
    // (registers 0 and 1, as mode 1 sets them), the default flags of every
    // input but v0 and v3 (208-211) and texture scales of 1 (214-217).
    auto shared = gpu.device->createBuffer(RenderBufferDesc::UploadBuffer(1680, RenderBufferFlag::CONSTANT));
    auto vertexConstants = gpu.device->createBuffer(RenderBufferDesc::UploadBuffer(3616, RenderBufferFlag::CONSTANT));
    auto* scale = static_cast<float*>(vertexConstants->map());
    std::memset(scale, 0, 3616);
    constexpr float kHalf = kSide / 2.0f;
    // Four floats of scale, then four of offset. With kHalf = 2, pixel (0, 0) becomes ((0 - 2) /
    // 2, (0 - 2) / -2) = (-1, 1), the top-left corner, and pixel (4, 4) becomes (1, -1). The
    // negative y scale turns downward pixel rows into upward clip space.
    const float halfSize[8] = {kHalf, -kHalf, 1, 1, kHalf, kHalf, 0, 0};
    std::memcpy(scale + 212 * 4, halfSize, sizeof halfSize);
    // This fills register 0, the scale, with ones. Register 1, the offset, keeps the zeros of the
    // memset.
    for (uint32_t c = 0; c < 4; ++c) scale[c] = 1.0f;
    // One flag per input, sixteen floats over four registers: 0 takes the value from the vertex, 1
    // takes the default.
    for (uint32_t input = 0; input < 16; ++input) scale[208 * 4 + input] = input == 0 || input == 3 ? 0.0f : 1.0f;
    for (uint32_t reg = 214; reg < 218; ++reg) {
        for (uint32_t c = 0; c < 4; ++c) scale[reg * 4 + c] = 1.0f;
    }

    // Draws one of the two triangles into a fresh target and returns its pixels. The constants are
    // written anew on each call, and the two switches are independent: one sets stage 0's texture
    // type, the other picks the pipeline and the vertices that go with it.
    auto draw = [&](bool textured, bool pixelPositions) {
        auto* words = static_cast<uint32_t*>(shared->map());
        std::memset(words, 0, 1680);
        words[0] = stage0->image.descriptorIndex;
        words[52 * 4] = textured ? 1 : 0;
        // Stage 0 modulates colour and alpha by the texture; the others are disabled.
        const uint32_t modulate[9] = {4, 1, 2, 1, 4, 1, 2, 1, 1};
        // Each of the nine combiner settings starts four registers after the one before, with one
        // component per stage. For w = 1 and s = 0 the word is (16 + 4) * 4 = 80.
        for (uint32_t w = 0; w < 9; ++w) {
            for (uint32_t s = 0; s < 4; ++s)
                words[(16 + 4 * w) * 4 + s] = s == 0 ? modulate[w] : kOtherStageCombinerDefaults[w];
        }
        auto target =
            gpu.device->createTexture(RenderTextureDesc::ColorTarget(kSide, kSide, RenderFormat::R8G8B8A8_UNORM));
        auto framebuffer = Framebuffer(target.get());
        Run([&](RenderCommandList* l) {
            l->barriers(RenderBarrierStage::GRAPHICS, {target.get(), RenderTextureLayout::COLOR_WRITE});
            l->setFramebuffer(framebuffer.get());
            // Clearing to zero with zero alpha gives uncovered pixels the value 0u that the
            // half-triangle check expects.
            l->clearColor(0, {0, 0, 0, 0});
            l->setViewports(RenderViewport {0, 0, float(kSide), float(kSide), 0, 1});
            l->setScissors(RenderRect {0, 0, int32_t(kSide), int32_t(kSide)});
            l->setGraphicsPipelineLayout(gpu.pipelineLayout.get());
            l->setPipeline(pixelPositions ? preTransformed.get() : pipeline.get());
            // The same texture set is bound at sets 0 to 2 and the sampler set at 3. The pipeline
            // layout has to be set first, as the bindings are made against it.
            for (uint32_t set = 0; set < 3; ++set) l->setGraphicsDescriptorSet(gpu.textureSet.get(), set);
            l->setGraphicsDescriptorSet(gpu.samplerSet.get(), 3);
            l->setGraphicsRootDescriptor(vertexConstants.get(), kVertexConstantsRoot);
            l->setGraphicsRootDescriptor(shared.get(), kSharedConstantsRoot);
            // Both triangles share one buffer, the pixel one starting right after the clip one.
            // Each has three vertices, so sizeof clip is the right view size for either.
            const RenderVertexBufferView view {vertices->at(pixelPositions ? sizeof clip : 0), uint32_t(sizeof clip)};
            l->setVertexBuffers(0, &view, 1, nullptr);
            l->drawInstanced(3, 1, 0, 0);
        });
        return ReadBack(target.get());
    };
    // The CPU reference: each channel the product of the two, rounded.
    auto product = [](uint32_t a, uint32_t b) {
        uint32_t result = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            // For the colours used here this gives 128 * 255 / 255 = 128, 255 * 128 / 255 = 128,
            // 64 * 200 / 255 = 50.2, rounded to 50, and 255.
            result |= uint32_t(std::lround(Channel(a, shift) * Channel(b, shift) / 255.0)) << shift;
        }
        return result;
    };
    // The words are compared channel by channel, because a difference of one step in an upper
    // channel would look huge in the packed number.
    auto near = [](uint32_t got, uint32_t want) {
        for (int shift = 0; shift < 32; shift += 8) {
            if (std::abs(int(Channel(got, shift)) - int(Channel(want, shift))) > 1) return false;
        }
        return true;
    };
    // The texture index is set in this draw too, and only the type is 0, so an exact vertex colour
    // shows that the type alone switches stage 0 off.
    for (uint32_t got : draw(false, false)) EXPECT_EQ(got, vertexColour);
    for (uint32_t got : draw(true, false)) EXPECT_PRED2(near, got, product(vertexColour, texel));
    // In pixels: the top-left half only (x + y < 4 at the pixel centres).
    std::vector<uint32_t> half = draw(false, true);
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            // A pixel centre's coordinates add up to x + y + 1. Pixel (2, 0) gives 3 and is
            // covered, while (3, 0) gives 4, lies on the diagonal itself and is expected to stay
            // clear.
            EXPECT_EQ(half[y * kSide + x], x + y + 1 < kSide ? vertexColour : 0u) << x << "," << y;
        }
    }
    log += CaptureLog([&] { DestroyHostTexture(stage0); });
}

TEST_F(VulkanDeviceTest, UiPipelinesDrawTheVertexColourTimesTheNamedTexture) {
    GraphicsDevice& gpu = *HostDevice;
    constexpr uint32_t kSide = 4;
    const uint32_t texel = Rgba8(200, 100, 50, 255);
    const uint32_t inside = Rgba8(255, 255, 255, 255);
    GuestTexture* texture = nullptr;
    GuestTexture* field = nullptr;
    log += CaptureLog([&] {
        texture = CreateHostTexture(1, 1, RenderFormat::R8G8B8A8_UNORM, &texel, 4);
        field = CreateHostTexture(1, 1, RenderFormat::R8G8B8A8_UNORM, &inside, 4);
    });
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(field, nullptr);
    // The vertex is 20 bytes without padding. The UI pipeline brings its own input layout, so the
    // order and types of these members have to agree with it.
    struct UiVertex {
        float position[2];
        float uv[2];
        uint32_t colour;
    };
    const uint32_t colour = Rgba8(255, 255, 128, 255);
    const UiVertex quad[] = {{{0, 0}, {0, 0}, colour},
                             {{float(kSide), 0}, {1, 0}, colour},
                             {{0, float(kSide)}, {0, 1}, colour},
                             {{float(kSide), 0}, {1, 0}, colour},
                             {{float(kSide), float(kSide)}, {1, 1}, colour},
                             {{0, float(kSide)}, {0, 1}, colour}};
    auto vertices = gpu.device->createBuffer(RenderBufferDesc::UploadBuffer(sizeof quad, RenderBufferFlag::VERTEX));
    std::memcpy(vertices->map(), quad, sizeof quad);
    // Draws the quad over a whole new target with the given texture index in the push constants
    // and returns the pixels, so the three cases below differ only in that index.
    auto draw = [&](uint32_t textureIndex) {
        // The block DrawImGui starts with (unit scale), naming the texture.
        UiDrawState state = StartUiDrawState(float(kSide), float(kSide));
        state.constants.Texture2DDescriptorIndex = textureIndex;
        auto target =
            gpu.device->createTexture(RenderTextureDesc::ColorTarget(kSide, kSide, RenderFormat::B8G8R8A8_UNORM));
        auto framebuffer = Framebuffer(target.get());
        Run([&](RenderCommandList* l) {
            l->barriers(RenderBarrierStage::GRAPHICS, {target.get(), RenderTextureLayout::COLOR_WRITE});
            l->setFramebuffer(framebuffer.get());
            l->clearColor(0, {0, 0, 0, 1});
            l->setViewports(RenderViewport {0, 0, float(kSide), float(kSide), 0, 1});
            l->setScissors(RenderRect {0, 0, int32_t(kSide), int32_t(kSide)});
            l->setGraphicsPipelineLayout(gpu.uiPipelineLayout.get());
            l->setPipeline(gpu.uiPipelines[0].get());
            l->setGraphicsDescriptorSet(gpu.textureSet.get(), kUiTextureSet);
            l->setGraphicsDescriptorSet(gpu.samplerSet.get(), kUiSamplerSet);
            // The constants are pushed after the pipeline layout is set, since that layout defines
            // the range they go into, and before the draw that reads them.
            PushPendingUiConstants(l, state);
            const RenderVertexBufferView view {vertices->at(0), uint32_t(sizeof quad)};
            l->setVertexBuffers(0, &view, 1, nullptr);
            l->drawInstanced(6, 1, 0, 0);
        });
        return ReadBack(target.get());
    };
    // B8G8R8A8 read back: blue in the low byte.
    auto bgra = [](uint32_t r, uint32_t g, uint32_t b) { return b | g << 8 | r << 16 | 0xFFu << 24; };
    // Index 0 draws the colour alone.
    for (uint32_t got : draw(0)) EXPECT_EQ(got, bgra(255, 255, 128));
    // The texel times the vertex colour: 200 and 100 are multiplied by 255 / 255 and stay, and
    // blue becomes 50 * 128 / 255 = 25.1, rounded to 25.
    const uint32_t want = bgra(200, 100, uint32_t(std::lround(50 * 128 / 255.0)));
    for (uint32_t got : draw(texture->image.descriptorIndex)) {
        for (int shift = 0; shift < 32; shift += 8) EXPECT_NEAR(int(Channel(got, shift)), int(Channel(want, shift)), 1);
    }
    // Bit 31 (the font mark) is masked off the binding: the texel, read as a
    // distance field wholly inside, keeps the colour as it is.
    for (uint32_t got : draw(field->image.descriptorIndex | 0x80000000u)) EXPECT_EQ(got, bgra(255, 255, 128));
    // The textures go only after the last draw has been read back, when no recorded work still
    // samples them.
    log += CaptureLog([&] {
        DestroyHostTexture(texture);
        DestroyHostTexture(field);
    });
}
