// The guest resource records on the recording back end: render-target
// scaling and the aspect fit, creation over kinds, formats and usages,
// texture-level surfaces, release, the depth scales and the texture scale
// constants; and the texture descriptor free list.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <thread>

#include "config/config.h"
#include "gpu/guest_resource_creation.h"
#include "gpu/host_device_capabilities.h"
#include "gpu/render_command_queue.h"
#include "gpu/render_targets.h"
#include "gpu/texture_descriptor_free_list.h"
#include "gpu/texture_scale_constants.h"
#include "recording_device_fixture.h"
#include "support/queued_render_commands.h"
#include "window/render_size_flags.h"

using namespace plume;
using namespace recording;

namespace {

// Format codes in their bare byte form, as the creation calls take them. The header word of a game
// object carries the same code one byte higher, which is why later tests write 0x2E00 or shift a
// code left by 8.
constexpr uint32_t kA8R8G8B8 = 0x06;
constexpr uint32_t kLinA8R8G8B8 = 0x12;
constexpr uint32_t kDxt1 = 0x0C;
constexpr uint32_t kL8 = 0x00;
constexpr uint32_t kLinD24S8 = 0x2E;
constexpr uint32_t kD24S8 = 0x2A;

} // namespace

// Sizes are read against a 640x480 base: each side is multiplied by render side / base side and
// then by the scale, on its own. The picture's shape therefore follows the render size and not the
// target.
TEST(RenderTargetScaling, ScalesToTheRenderSize) {
    struct Case {
        uint32_t w, h;
        RenderSize render;
        float scale;
        uint32_t width, height;
    };
    // 320x240 at 1280x720 gives 320 x 1280 / 640 = 640 and 240 x 720 / 480 = 360. A result below
    // one pixel becomes 1, since an image needs an area: 1x1 at scale 0.1 would be 0.3 wide. An
    // empty render size, a negative scale and a NaN scale end at the same floor.
    const Case cases[] = {
        {640, 480, {1920, 1080}, 1.0f, 1920, 1080}, {640, 480, {1920, 1080}, 0.5f, 960, 540},
        {1, 1, {1920, 1080}, 0.1f, 1, 1},           {320, 240, {1280, 720}, 1.0f, 640, 360},
        {512, 512, {1280, 720}, 1.0f, 1024, 768},   {640, 480, {0, 0}, 1.0f, 1, 1},
        {640, 480, {800, 600}, -1.0f, 1, 1},        {640, 480, {800, 600}, std::nanf(""), 1, 1},
    };
    for (const Case& c : cases) {
        RenderSize size = ScaleRenderTargetSize(c.w, c.h, c.render, c.scale);
        EXPECT_EQ(size.width, c.width) << c.w << "x" << c.h << " at " << c.scale;
        EXPECT_EQ(size.height, c.height) << c.w << "x" << c.h << " at " << c.scale;
    }
}

// A render size near the device's limit at twice the resolution: each side
// stops at the largest image the device makes, and an unknown limit stops
// nothing.
TEST(RenderTargetScaling, AScaledTargetStaysWithinTheDevicesLargestImage) {
    // The capabilities, the render size and the resolution scale are global, so the test puts them
    // back at its end. The checks between are EXPECT and not ASSERT: a failed ASSERT would return
    // early and leave the changed values to the tests that follow.
    const plume::RenderDeviceCapabilities saved = HostDeviceCapabilities;
    const RenderSize savedSize = GetRenderSize();
    PublishRenderSize({16000, 9000});
    Config::ResolutionScale.SetValue(2.0f);
    HostDeviceCapabilities.maxTextureSize = 16384;
    // Unclamped this would be 640 x 25 x 2 = 32000 by 480 x 18.75 x 2 = 18000. Both sides pass the
    // limit and each is cut separately, so the clamped target is square and does not keep its
    // ratio.
    const RenderSize clamped = ScaleRenderTarget(640, 480);
    EXPECT_EQ(clamped.width, 16384u);
    EXPECT_EQ(clamped.height, 16384u);
    // 64 x 25 x 2 = 3200 and 32 x 18.75 x 2 = 1200 lie under the limit and must come through
    // unchanged.
    const RenderSize small = ScaleRenderTarget(64, 32);
    EXPECT_EQ(small.width, 3200u);
    EXPECT_EQ(small.height, 1200u);
    // Zero stands for an unknown limit. Taken as a real maximum it would shrink each target to
    // nothing, so the full 32000 has to come back.
    HostDeviceCapabilities.maxTextureSize = 0;
    EXPECT_EQ(ScaleRenderTarget(640, 480).width, 32000u);
    HostDeviceCapabilities = saved;
    Config::ResolutionScale.SetValue(1.0f);
    PublishRenderSize(savedSize);
}

TEST(RenderTargetScaling, AspectRatiosCropTheSwapChain) {
    struct Case {
        uint32_t w, h, aspect, width, height;
    };
    // The fit only ever shortens one side. With code 2 (16:9), 1920x1200 keeps its width and gets
    // 1920 x 9 / 16 = 1080 lines, while 2560x1080 keeps its height and gets 1080 x 16 / 9 = 1920
    // columns. Codes 0 and 9 leave the size alone, and so does a size with a zero side: 0x720
    // keeps its 720 instead of being fitted to 0x0.
    const Case cases[] = {
        {1920, 1200, 2, 1920, 1080}, {2560, 1080, 2, 1920, 1080},
        {1920, 1080, 2, 1920, 1080}, {1920, 1080, 1, 1440, 1080},
        {1920, 1080, 3, 1728, 1080}, {1280, 1024, 4, 1280, 1024},
        {3440, 1440, 5, 3360, 1440}, {1600, 1200, 0, 1600, 1200},
        {1600, 1200, 9, 1600, 1200}, {0, 0, 2, 0, 0},
        {0, 720, 1, 0, 720},
    };
    for (const Case& c : cases) {
        RenderSize size = FitSizeToAspect(c.w, c.h, c.aspect);
        EXPECT_EQ(size.width, c.width) << c.w << "x" << c.h << " aspect " << c.aspect;
        EXPECT_EQ(size.height, c.height) << c.w << "x" << c.h << " aspect " << c.aspect;
    }
}

TEST_F(RecordingDeviceTest, FitBackBufferToAspectRaisesTheFlagOnlyOnAChange) {
    // The swap chain's size and the aspect setting go in before BringUp, because bringing the
    // device up already publishes the fitted render size.
    state->swapChain.width = 1920;
    state->swapChain.height = 1200;
    Config::AspectRatio.Value = EAspectRatio::Ratio16x9;
    ASSERT_TRUE(BringUp()) << log;
    EXPECT_EQ(GetRenderSize().width, 1920u);
    EXPECT_EQ(GetRenderSize().height, 1080u);
    // Cleared by hand so that the check after the next call sees only what that call did, whatever
    // the bring-up left in the flag.
    ResolutionChangedFlag = 0;
    FitBackBufferToAspect();
    EXPECT_EQ(ResolutionChangedFlag.load(), 0);
    Config::AspectRatio.Value = EAspectRatio::Ratio4x3;
    // The swap chain is still 1920x1200, so 4:3 now limits the width: 1200 x 4 / 3 = 1600. The
    // published size differs from 1920x1080, and that difference raises the flag.
    FitBackBufferToAspect();
    EXPECT_EQ(ResolutionChangedFlag.load(), 1);
    EXPECT_EQ(GetRenderSize().width, 1600u);
    // A swap chain without area keeps the size the targets have.
    ResolutionChangedFlag = 0;
    state->swapChain.width = 0;
    state->swapChain.height = 0;
    FitBackBufferToAspect();
    EXPECT_EQ(GetRenderSize().width, 1600u);
    EXPECT_EQ(GetRenderSize().height, 1200u);
    EXPECT_EQ(ResolutionChangedFlag.load(), 0);
}

TEST_F(RecordingDeviceTest, TexturesAreMadeByKindFormatAndUsage) {
    ASSERT_TRUE(BringUp()) << log;
    // The first group of fields is what the game asks for; from `kind` on, the fields are what the
    // record, the host texture and its view must show.
    struct Case {
        const char* what;
        uint32_t width, height, depth, levels, usage, format, type;
        GuestResourceKind kind;
        RenderTextureDimension dimension;
        RenderTextureViewDimension view;
        uint32_t arraySize, textureDepth, mipLevels;
        RenderTextureFlags flags;
        uint8_t renderTarget;
        bool inRenderTargetSet;
    };
    // An 8x8 texture has only the levels 8, 4, 2 and 1, so a request for 9 yields 4. A cube is a
    // 2D texture of six array layers seen through a cube view. With usage 1 a texture joins the
    // render-target set and is scaled whatever its format, but a DXT1 one gets no target flag. The
    // depth texture does get a depth flag, while its `renderTarget` field stays 0.
    const Case cases[] = {
        {"2D", 64, 32, 1, 7, 0, kA8R8G8B8, 3, GuestResourceKind::Texture, RenderTextureDimension::TEXTURE_2D,
         RenderTextureViewDimension::TEXTURE_2D, 1, 1, 7, RenderTextureFlag::NONE, 0, false},
        {"mips past the chain", 8, 8, 1, 9, 0, kDxt1, 3, GuestResourceKind::Texture, RenderTextureDimension::TEXTURE_2D,
         RenderTextureViewDimension::TEXTURE_2D, 1, 1, 4, RenderTextureFlag::NONE, 0, false},
        {"volume", 16, 16, 8, 1, 0, kA8R8G8B8, 4, GuestResourceKind::VolumeTexture, RenderTextureDimension::TEXTURE_3D,
         RenderTextureViewDimension::TEXTURE_3D, 1, 8, 1, RenderTextureFlag::NONE, 0, false},
        {"cube", 32, 32, 1, 1, 0, kA8R8G8B8, 5, GuestResourceKind::Texture, RenderTextureDimension::TEXTURE_2D,
         RenderTextureViewDimension::TEXTURE_CUBE, 6, 1, 1, RenderTextureFlag::CUBE, 0, false},
        {"render target", 320, 240, 1, 1, 1, kA8R8G8B8, 3, GuestResourceKind::Texture,
         RenderTextureDimension::TEXTURE_2D, RenderTextureViewDimension::TEXTURE_2D, 1, 1, 1,
         RenderTextureFlag::RENDER_TARGET, 1, true},
        {"render target of a texture format", 320, 240, 1, 1, 1, kDxt1, 3, GuestResourceKind::Texture,
         RenderTextureDimension::TEXTURE_2D, RenderTextureViewDimension::TEXTURE_2D, 1, 1, 1, RenderTextureFlag::NONE,
         0, true},
        {"depth texture", 640, 480, 1, 1, 1, kLinD24S8, 3, GuestResourceKind::Texture,
         RenderTextureDimension::TEXTURE_2D, RenderTextureViewDimension::TEXTURE_2D, 1, 1, 1,
         RenderTextureFlag::DEPTH_TARGET, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier target rows have already submitted work, so the row is judged by the difference
        // from this count and not by the total.
        const uint32_t discards = uint32_t(state->Submissions().size());
        GuestTexture* texture = CreateTextureResource(c.width, c.height, c.depth, c.levels, c.usage, c.format, c.type);
        ASSERT_NE(texture, nullptr);
        const GuestImage& image = texture->image;
        // The record lies 16 bytes into its physical-heap block.
        EXPECT_GE(HostToGuest(texture), kGuestPhysicalHeapBegin);
        // The eight bytes just below the record hold the host address of the block's start, which
        // is the record's own address less 16.
        EXPECT_EQ(GuestLoad<uint64_t>(GuestMemoryBase, HostToGuest(texture) - 8),
                  reinterpret_cast<uint64_t>(texture) - 16);
        EXPECT_EQ(image.resource.refCount, 1u);
        EXPECT_EQ(image.resource.kind, c.kind);
        EXPECT_EQ(image.guestWidth, c.width);
        EXPECT_EQ(image.guestHeight, c.height);
        ASSERT_NE(image.texture, nullptr);
        // A texture made here owns its host image, so both pointers agree. A surface taken from a
        // texture level has only the first one set.
        EXPECT_EQ(image.texture, image.ownedTexture);
        const RenderTextureDesc& desc = image.texture->getDesc();
        EXPECT_EQ(desc.dimension, c.dimension);
        EXPECT_EQ(desc.arraySize, c.arraySize);
        EXPECT_EQ(desc.depth, c.textureDepth);
        EXPECT_EQ(desc.mipLevels, c.mipLevels);
        EXPECT_EQ(desc.flags, c.flags);
        EXPECT_EQ(desc.format, image.format);
        ASSERT_NE(image.view, nullptr);
        EXPECT_EQ(image.view->getDesc().dimension, c.view);
        EXPECT_EQ(texture->viewDimension, c.view);
        EXPECT_EQ(texture->renderTarget, c.renderTarget);
        EXPECT_EQ(texture->depth, c.depth);
        // Render targets take the render size (1280x720 for 640x480).
        const uint32_t width = c.usage == 1 ? c.width * 2 : c.width;
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(desc.width, width);
        // Targets get defined contents first.
        const bool target = c.flags & (RenderTextureFlag::RENDER_TARGET | RenderTextureFlag::DEPTH_TARGET);
        EXPECT_EQ(state->Submissions().size() - discards, target ? 1u : 0u);
        // The slot holds the texture for reading, through its view.
        auto entry = TextureSet().Texture(image.descriptorIndex);
        EXPECT_GE(image.descriptorIndex, kFirstFreeTextureDescriptor);
        EXPECT_EQ(entry.texture, image.texture);
        EXPECT_EQ(entry.view, image.view);
        EXPECT_EQ(entry.layout, RenderTextureLayout::SHADER_READ);
        // The lock guards the set and lasts to the end of the loop body, so it is free again
        // before the next row creates its texture.
        std::lock_guard lock(ResourceMapLock);
        EXPECT_EQ(RenderTargetTextureSet.contains(texture), c.inRenderTargetSet);
    }
    // The single-channel format shows its channel as grey with full alpha.
    GuestTexture* l8 = CreateTextureResource(4, 4, 1, 1, 0, kL8, 3);
    ASSERT_EQ(l8->image.format, RenderFormat::R8_UNORM);
    const RenderComponentMapping mapping = l8->image.view->getDesc().componentMapping;
    EXPECT_EQ(mapping.r, RenderSwizzle::R);
    EXPECT_EQ(mapping.g, RenderSwizzle::R);
    EXPECT_EQ(mapping.b, RenderSwizzle::R);
    EXPECT_EQ(mapping.a, RenderSwizzle::ONE);
    // Serials only grow.
    GuestTexture* later = CreateTextureResource(4, 4, 1, 1, 0, kLinA8R8G8B8, 3);
    EXPECT_GT(later->image.serial, l8->image.serial);
}

TEST_F(RecordingDeviceTest, ARefusedTextureLeavesARecordWithABlankSlot) {
    ASSERT_TRUE(BringUp()) << log;
    // Armed only after BringUp, so that the refusal falls on the guest texture made below and not
    // on a texture the device needs for itself.
    state->FailCreation(ObjectKind::Texture, 1);
    GuestTexture* texture = nullptr;
    std::string failure = CaptureLog([&] { texture = CreateTextureResource(64, 64, 1, 1, 0, kA8R8G8B8, 3); });
    // Failure does not show in the return value. The caller still gets a record with a descriptor
    // slot, and the signs are the null host texture and the log line, so code that uses a record
    // must allow for a null `image.texture`.
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->image.texture, nullptr);
    EXPECT_EQ(TextureSet().Texture(texture->image.descriptorIndex).texture, nullptr);
    EXPECT_NE(failure.find("[CreateTextureResource] The 64x64x1 texture of Xbox format 0x06 could not be made: "),
              std::string::npos)
        << failure;
}

TEST_F(RecordingDeviceTest, SurfacesAreMadeWithTexturesOfTheirOwn) {
    ASSERT_TRUE(BringUp()) << log;
    // The format alone decides between a colour and a depth surface; the call has no usage
    // argument.
    GuestSurface* colour = CreateSurface(640, 480, kA8R8G8B8);
    GuestSurface* depth = CreateSurface(320, 240, kLinD24S8);
    ASSERT_TRUE(colour && depth);
    EXPECT_EQ(colour->image.resource.kind, GuestResourceKind::ColorSurface);
    EXPECT_EQ(depth->image.resource.kind, GuestResourceKind::DepthSurface);
    EXPECT_EQ(colour->image.texture->getDesc().flags, RenderTextureFlag::RENDER_TARGET);
    EXPECT_EQ(depth->image.texture->getDesc().flags, RenderTextureFlag::DEPTH_TARGET);
    EXPECT_EQ(depth->image.width, 640u); // 320x240 at a 1280x720 render size
    EXPECT_EQ(depth->image.height, 360u);
    // A surface created directly stores the bare format code in its header word, unlike one that
    // takes over a game object's header, where the code sits in the second byte.
    EXPECT_EQ(colour->image.resource.format, kA8R8G8B8);
    EXPECT_EQ(colour->xboxFormat, kA8R8G8B8);
    EXPECT_EQ(colour->sampleCount, 1u);
    EXPECT_TRUE(colour->Framebuffers().empty());
    EXPECT_NE(colour->image.serial, depth->image.serial);
    std::lock_guard lock(ResourceMapLock);
    EXPECT_TRUE(SurfaceSet.contains(colour) && SurfaceSet.contains(depth));
}

TEST_F(RecordingDeviceTest, ATextureLevelSurfaceSharesItsParentAndReplacesTheGamesObject) {
    ASSERT_TRUE(BringUp()) << log;
    // Made before the loop, so the parent's own memory is already inside the heap counts that each
    // round takes as its starting point.
    GuestTexture* parent = CreateTextureResource(640, 480, 1, 1, 1, kLinD24S8, 3);
    for (bool regularHeap : {true, false}) {
        SCOPED_TRACE(regularHeap ? "game object in the regular heap" : "game object in the physical heap");
        // The game's own surface object, with header words to carry over.
        const uint64_t regularBefore = GuestHeap::RegularAllocatedBytes();
        const uint64_t physicalBefore = GuestHeap::PhysicalAllocatedBytes();
        void* gameObject = regularHeap ? GuestHeap::Alloc(24) : GuestHeap::AllocPhysical(40);
        // These six words are the 24 header bytes that must reach the new record unchanged. The
        // fourth has the depth format code in its second byte and the last is the parent's guest
        // address.
        const uint32_t words[6] = {0x00040001, 0xA1B2C3D4, 0, 0x2E00 | 0x10, 0x12345678, HostToGuest(parent)};
        std::memcpy(gameObject, words, sizeof words);
        X86Context ctx {};
        // The game's object comes in through eax, and the same register gives back the record that
        // replaces it. The game goes on with the new address, so the old one must not be used
        // after the call.
        ctx.eax = HostToGuest(gameObject);
        GuestSurface* surface = CreateTextureObject(ctx, kLinD24S8, parent);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(ctx.eax, HostToGuest(surface));
        EXPECT_EQ(std::memcmp(&surface->image.resource, words, sizeof words), 0);
        EXPECT_EQ(surface->image.resource.kind, GuestResourceKind::DepthSurface);
        // The surface only borrows the parent's host texture. Having no owned texture marks this,
        // and the shared serial below makes both count as the same image.
        EXPECT_EQ(surface->image.ownedTexture, nullptr);
        EXPECT_EQ(surface->image.texture, parent->image.texture);
        EXPECT_EQ(surface->image.serial, parent->image.serial);
        EXPECT_EQ(surface->image.width, parent->image.width);
        EXPECT_EQ(surface->parentTexture, parent);
        EXPECT_EQ(parent->surfaces.end[-1], surface);
        // The game's object went back to its own heap: with the record freed
        // too, both heaps hold what they held before.
        EXPECT_EQ(GuestHeap::RegularAllocatedBytes(), regularBefore);
        // The order of the checks matters. The new record lies in the physical heap, so the
        // regular count is even before this call, but the physical count only after it.
        GuestHeap::Free(surface);
        EXPECT_EQ(GuestHeap::PhysicalAllocatedBytes(), physicalBefore);
    }
    // Freeing the records straight to the heap did not take them off the parent's list, so both
    // rounds are still counted. Those entries now point to freed memory and must not be followed.
    EXPECT_EQ(parent->surfaces.Count(), 2u);
    // The game made no object: nothing is made, eax stays 0.
    X86Context none {};
    EXPECT_EQ(CreateTextureObject(none, kLinD24S8, parent), nullptr);
    EXPECT_EQ(none.eax, 0u);
    EXPECT_EQ(parent->surfaces.Count(), 2u);
}

TEST_F(RecordingDeviceTest, BuffersUseTheGpuUploadHeapWhereThereIsOne) {
    for (bool uploadHeap : {false, true}) {
        // The capability is set before BringUp so that the device comes up with it, and each round
        // ends by destroying the device so that the next one starts anew.
        state->capabilities.gpuUploadHeap = uploadHeap;
        ASSERT_TRUE(BringUp()) << log;
        GuestBuffer* buffer = CreateGuestBuffer(96);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->resource.kind, GuestResourceKind::VertexBuffer);
        EXPECT_EQ(buffer->resource.common, 1u);
        EXPECT_EQ(buffer->resource.refCount, 1u);
        EXPECT_EQ(buffer->byteSize, 96u);
        EXPECT_EQ(buffer->data, nullptr);
        ASSERT_NE(buffer->buffer, nullptr);
        EXPECT_EQ(buffer->buffer->getDesc().size, 96u);
        EXPECT_EQ(buffer->buffer->getDesc().heapType,
                  uploadHeap ? RenderHeapType::GPU_UPLOAD : RenderHeapType::DEFAULT);
        EXPECT_EQ(buffer->buffer->getDesc().flags, RenderBufferFlag::VERTEX | RenderBufferFlag::INDEX);
        // The host buffer goes first, because it is reached through the record that the next line
        // frees.
        DestroyGuestBufferContents(buffer);
        GuestHeap::Free(buffer);
        DestroyHostDevice();
    }
}

TEST_F(RecordingDeviceTest, ReleaseQueuesTexturesAndSurfacesAndLeavesTheRestToTheGame) {
    ASSERT_TRUE(BringUp()) << log;
    // Empties the queue of anything the bring-up left. The records are created after this, so the
    // null row, which expects an empty queue, also shows that creating them queues no command.
    TakeQueuedRenderCommands();
    GuestTexture* target = CreateTextureResource(640, 480, 1, 1, 1, kA8R8G8B8, 3);
    GuestTexture* volume = CreateTextureResource(8, 8, 8, 1, 0, kA8R8G8B8, 4);
    GuestSurface* surface = CreateSurface(64, 64, kA8R8G8B8);
    GuestBuffer* buffer = CreateGuestBuffer(16);
    GuestResource* indexRecord = &CreateGuestBuffer(16)->resource;
    // CreateGuestBuffer makes vertex buffers, so the record is relabelled to get one of the index
    // kind.
    indexRecord->kind = GuestResourceKind::IndexBuffer;
    struct Case {
        const char* what;
        uint32_t address;
        bool released;
    };
    const Case cases[] = {
        {"null", 0, false},
        {"render target", HostToGuest(target), true},
        {"volume", HostToGuest(volume), true},
        {"surface", HostToGuest(surface), true},
        {"vertex buffer", HostToGuest(buffer), false},
        {"index buffer", HostToGuest(indexRecord), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        X86Context ctx {};
        ctx.esi = c.address;
        // The record's address goes in through esi. True means that the release was taken over and
        // queued for the render thread; false means that nothing was done and the caller has to
        // deal with the object itself.
        EXPECT_EQ(ReleaseResourceRecord(ctx), c.released);
        std::vector<RenderCommand> queued = TakeQueuedRenderCommands();
        ASSERT_EQ(queued.size(), c.released ? 1u : 0u);
        if (c.released) {
            EXPECT_EQ(queued[0].type, RenderCommandType::ReleaseResource);
            EXPECT_EQ(HostToGuest(queued[0].releaseResource.record), c.address);
        }
    }
    // The records can still be read here, because the release was only queued and this test never
    // runs the queued commands.
    EXPECT_EQ(target->released, 1);
    EXPECT_EQ(volume->released, 1);
    std::lock_guard lock(ResourceMapLock);
    // The sets are updated in the releasing call itself, ahead of the queued command, so a lookup
    // no longer finds a record that is waiting to be released.
    EXPECT_FALSE(RenderTargetTextureSet.contains(target));
    EXPECT_FALSE(SurfaceSet.contains(surface));
}

TEST(DepthScale, EachDepthFormatHasItsScale) {
    struct Case {
        uint32_t word;
        float scale;
    };
    // The word may be a bare code, such as 0x2A, or a header word with the code in its second
    // byte, such as 0x2A00. In 0x2F0A the low byte is filled too, and the second byte still
    // decides. The scales 16777215 and 65535 are the largest 24-bit and 16-bit values.
    const Case cases[] = {
        {0x2A, 16777215.0f}, {0x2A00, 16777215.0f}, {0x2E00, 16777215.0f}, {0x2B, 1e30f},       {0x2F0A, 1e30f},
        {0x2C00, 65535.0f},  {0x30, 65535.0f},      {0x2D, 511.9375f},     {0x3100, 511.9375f},
    };
    for (const Case& c : cases) EXPECT_EQ(GetZScaleForPixelContainer(c.word), c.scale) << std::hex << c.word;
    // 0x0600 holds a colour format. An unknown code is logged and gives 1, which leaves a depth
    // value as it was when multiplied.
    std::string log = CaptureLog([] { EXPECT_EQ(GetZScaleForPixelContainer(0x0600), 1.0f); });
    EXPECT_EQ(log, "[GetZScaleForPixelContainer] Unknown Xbox Depth Format\n");
}

TEST(TextureScaleConstants, LinearAndDepthTexturesScaleTheirStage) {
    // Plain zeroed records are enough, since the function under test works from the format word
    // and the size and no device is up.
    GuestTexture linear {}, depth {}, swizzled {};
    linear.image.resource.format = kLinA8R8G8B8 << 8;
    linear.image.width = 256;
    linear.image.height = 128;
    depth.image.resource.format = kD24S8 << 8;
    depth.image.width = 640;
    depth.image.height = 480;
    swizzled.image.resource.format = kA8R8G8B8 << 8;
    swizzled.image.width = 64;
    swizzled.image.height = 64;
    using Value = std::array<float, 4>;
    const Value one {1, 1, 1, 1};
    struct Case {
        const char* what;
        bool fixedFunction;
        const GuestTexture* textures[4];
        uint32_t texCoordIndices[4];
        Value expected[4];
    };
    // A linear texture gives its size in x and y, a depth texture its depth scale in z, and all
    // else is 1. With fixed function the result goes to the coordinate set the stage reads: stage
    // 0 with index 2 fills the third register. An index with bit 16 set means generated
    // coordinates and writes no scale, so 0x10003 leaves the fourth register at ones.
    const Case cases[] = {
        {"own stages",
         false,
         {&linear, &depth, &swizzled, nullptr},
         {0, 0, 0, 0},
         {{256, 128, 1, 1}, {1, 1, 16777215.0f, 1}, one, one}},
        {"coordinate sets",
         true,
         {&linear, &depth, nullptr, nullptr},
         {2, 0x10003, 0, 0},
         {one, one, {256, 128, 1, 1}, one}},
        {"generated coordinates", true, {&linear, nullptr, nullptr, nullptr}, {0x10000, 0, 0, 0}, {one, one, one, one}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new image for each row, so that no register starts with the values of the row before
        // and all four count as changed.
        VertexConstantImage image;
        UpdateTextureScaleConstants(c.fixedFunction, c.textures, c.texCoordIndices, image);
        for (uint32_t stage = 0; stage < 4; ++stage) {
            EXPECT_EQ(image.registers[214 + stage], c.expected[stage]) << "stage " << stage;
            // Both dirty sets have to be marked, as each is cleared on its own; a change noted in
            // only one would be missed by whoever reads the other.
            EXPECT_TRUE(image.dirty[0].test(214 + stage) && image.dirty[1].test(214 + stage));
        }
        EXPECT_EQ(image.dirty[0].count(), 4u);
        // The same values again mark nothing.
        image.dirty[0].reset();
        image.dirty[1].reset();
        UpdateTextureScaleConstants(c.fixedFunction, c.textures, c.texCoordIndices, image);
        EXPECT_TRUE(image.dirty[0].none() && image.dirty[1].none());
    }
}

TEST(TextureDescriptorFreeListTest, HandsOutFromThreeReusesLastInFirstOutAndStopsAtTheEnd) {
    DescriptorFreeList list;
    EXPECT_EQ(list.Allocate(), 3u);
    EXPECT_EQ(list.Allocate(), 4u);
    EXPECT_EQ(list.Allocate(), 5u);
    // Freed in the order 4, 3 and handed out as 3, 4: the latest one freed comes back first. Fresh
    // indices go on from 6 only when no freed one is left.
    list.Free(4);
    list.Free(3);
    EXPECT_EQ(list.Allocate(), 3u);
    EXPECT_EQ(list.Allocate(), 4u);
    EXPECT_EQ(list.Allocate(), 6u);
    // The blank textures' slots never join the list.
    for (uint32_t blank = 0; blank < 3; ++blank) list.Free(blank);
    EXPECT_EQ(list.Allocate(), 7u);
    // A full table gives the blank 2D slot, which is never overwritten.
    while (list.InUse() < kTextureDescriptorCount - kFirstFreeTextureDescriptor) list.Allocate();
    // Starts at 1 so that the 0 checked below can only have come from the call.
    uint32_t extra = 1;
    std::string log = CaptureLog([&] { extra = list.Allocate(); });
    EXPECT_EQ(extra, 0u);
    EXPECT_EQ(log, "[AllocateTextureDescriptor] All 65536 texture descriptors are in use; the texture shows blank\n");
    list.Free(extra);
    // 65535 is the highest index of the table and was handed out by the filling loop. Giving it
    // back makes the full list usable again.
    list.Free(65535);
    EXPECT_EQ(list.Allocate(), 65535u);
}

TEST(TextureDescriptorFreeListTest, ThreadsNeverHoldTheSameIndex) {
    DescriptorFreeList list;
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    // One flag per descriptor, set while some thread holds that index. The vector gets its full
    // size here because atomics can be neither copied nor moved, so it could not grow later.
    std::vector<std::atomic<uint8_t>> held(kTextureDescriptorCount);
    std::atomic<int> clashes {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            std::vector<uint32_t> mine;
            for (int round = 0; round < kRounds; ++round) {
                uint32_t index = list.Allocate();
                // The exchange sets the flag and returns the old value in one step, so of two
                // threads given the same index the second one sees 1. A blank index counts as a
                // clash too: each thread holds at most three, twelve in all, so the table can
                // never be full.
                if (index < kFirstFreeTextureDescriptor || held[index].exchange(1)) ++clashes;
                mine.push_back(index);
                if (round % 3 == 2) {
                    for (uint32_t back : mine) {
                        // The flag is cleared before the index is freed. The other way round,
                        // another thread could be given the index at once, find the flag still set
                        // and report a clash that never happened.
                        held[back] = 0;
                        list.Free(back);
                    }
                    mine.clear();
                }
            }
        });
    }
    // The threads use the list, the flags and the counter by reference, so they must end before
    // the result is read and before these locals go away.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(clashes.load(), 0);
}
