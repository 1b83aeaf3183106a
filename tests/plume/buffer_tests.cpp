// Buffers, copies, device memory, timestamps and the back-end choice.
#include <numeric>

#include "plume/vulkan/vulkan_backend.h"
#include "vulkan_fixture.h"

using namespace plume;

// Sends 70000 words up whole and reads them back in two swapped pieces, which exercises both
// source and destination offsets of a copy.
TEST_F(VulkanFixture, BufferCopyReadsBackExactly) {
    constexpr uint32_t kWords = 70000; // not a multiple of any block or page size
    auto upload = device->createBuffer(RenderBufferDesc::UploadBuffer(kWords * 4));
    auto gpu = device->createBuffer(RenderBufferDesc::DefaultBuffer(kWords * 4 + 256, RenderBufferFlag::VERTEX));
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(kWords * 4));
    ASSERT_TRUE(upload && gpu && readback);
    EXPECT_EQ(gpu->map(), nullptr) << "default-heap memory is not CPU-visible";
    auto* source = static_cast<uint32_t*>(upload->map());
    ASSERT_NE(source, nullptr);
    // The multiplier is odd, so multiplication modulo 2^32 gives each index a different word; a
    // piece that lands in the wrong place cannot match by chance.
    for (uint32_t i = 0; i < kWords; ++i) source[i] = i * 2654435761u;
    upload->unmap();

    commandList->begin();
    // Into the GPU buffer at an offset, then back out in two pieces swapped.
    commandList->copyBufferRegion(gpu->at(256), upload->at(0), kWords * 4);
    // Both copies below read what the copy above wrote. Without this barrier Vulkan may run them
    // before that write is finished or visible.
    commandList->barriers(RenderBarrierStage::COPY, RenderBufferBarrier {gpu.get(), RenderBufferAccess::READ});
    constexpr uint32_t kHalf = kWords / 2 * 4;
    commandList->copyBufferRegion(readback->at(kHalf), gpu->at(256), kHalf);
    // With 70000 words kHalf is 140000 bytes, so this piece fills bytes 0 to 139999 and the other
    // starts at 140000. The word count must stay even: with 70001 this piece would be 140004 bytes
    // long and overlap the other one.
    commandList->copyBufferRegion(readback->at(0), gpu->at(256 + kHalf), kWords * 4 - kHalf);
    commandList->end();
    SubmitAndWait();

    auto* result = static_cast<const uint32_t*>(readback->map());
    uint32_t secondHalfWords = kWords - kHalf / 4;
    for (uint32_t i = 0; i < kWords; ++i) {
        // Undoes the swap: word 0 came from source word 35000, word 34999 from 69999, and word
        // 35000 from source word 0.
        uint32_t from = i < secondHalfWords ? i + kHalf / 4 : i - secondHalfWords;
        ASSERT_EQ(result[i], from * 2654435761u) << "word " << i;
    }
}

// Times one copy per frame over two frames with the same two-query pool, and checks the order
// within a frame and between frames.
TEST_F(VulkanFixture, TimestampsAdvance) {
    auto pool = device->createQueryPool(2);
    ASSERT_NE(pool, nullptr);
    auto buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(8 << 20));
    auto other = device->createBuffer(RenderBufferDesc::DefaultBuffer(8 << 20));
    uint64_t previousEnd = 0;
    for (int frame = 0; frame < 2; ++frame) {
        commandList->begin();
        // Vulkan requires a query to be reset before it is written again, so the second frame
        // depends on this as much as the first.
        commandList->resetQueryPool(pool.get(), 0, 2);
        commandList->writeTimestamp(pool.get(), 0);
        commandList->copyBuffer(other.get(), buffer.get());
        commandList->writeTimestamp(pool.get(), 1);
        commandList->end();
        SubmitAndWait();
        pool->queryResults();
        const uint64_t* results = pool->getResults();
        EXPECT_GT(results[0], 0u);
        EXPECT_GT(results[1], results[0]) << "an 8 MiB copy takes time";
        // In the first frame previousEnd is still 0, so this check gains its meaning in the
        // second.
        EXPECT_GT(results[0], previousEnd) << "a later frame starts later";
        previousEnd = results[1];
    }
}

TEST_F(VulkanFixture, DeviceDescribesItself) {
    const RenderDeviceDescription& description = device->getDescription();
    EXPECT_FALSE(description.name.empty());
    EXPECT_NE(description.type, RenderDeviceType::UNKNOWN);
    ASSERT_FALSE(renderInterface->getDeviceNames().empty());
    EXPECT_EQ(renderInterface->getDeviceNames()[0], description.name);
    const RenderDeviceCapabilities& caps = device->getCapabilities();
    EXPECT_TRUE(caps.timestampQueries);
    EXPECT_TRUE(caps.textureCompressionBC);
    // 128 bytes is the minimum that Vulkan guarantees for push constants.
    EXPECT_GE(caps.maxPushConstantsSize, 128u);
    // A device picked by name is that device.
    auto named = renderInterface->createDevice(description.name);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->getDescription().name, description.name);
}

TEST_F(VulkanFixture, UploadBuffersHaveDeviceAddresses) {
    if (!device->getCapabilities().bufferDeviceAddress) GTEST_SKIP() << "no buffer device addresses";
    auto page = device->createBuffer({1 << 20, RenderHeapType::UPLOAD,
                                      RenderBufferFlag::VERTEX | RenderBufferFlag::INDEX | RenderBufferFlag::CONSTANT |
                                          RenderBufferFlag::DEVICE_ADDRESSABLE});
    auto plain = device->createBuffer(RenderBufferDesc::UploadBuffer(1 << 20));
    ASSERT_TRUE(page && plain);
    EXPECT_NE(page->getDeviceAddress(), 0u);
    EXPECT_EQ(plain->getDeviceAddress(), 0u);
}

TEST_F(VulkanFixture, FreedMemoryIsReused) {
    auto pool = device->createPool({RenderHeapType::UPLOAD, 4 << 20, 0, 2});
    ASSERT_NE(pool, nullptr);
    auto& allocator = static_cast<VulkanPool*>(pool.get())->allocator;
    // Fill a block with small buffers, free every other one, and fill the
    // holes again: no new block is needed.
    std::vector<std::unique_ptr<RenderBuffer>> buffers;
    // 32 buffers of 100 KiB take 3200 KiB of the 4096 KiB block, which leaves 896 KiB.
    for (int i = 0; i < 32; ++i) {
        buffers.push_back(pool->createBuffer(RenderBufferDesc::UploadBuffer(100 << 10)));
        ASSERT_NE(buffers.back(), nullptr);
    }
    EXPECT_EQ(allocator.blockCount(), 1u);
    for (size_t i = 0; i < buffers.size(); i += 2) buffers[i].reset();
    // The 16 new buffers need 1600 KiB, more than the 896 KiB left over, so one block is enough
    // only if the holes are reused.
    for (size_t i = 0; i < buffers.size(); i += 2)
        buffers[i] = pool->createBuffer(RenderBufferDesc::UploadBuffer(100 << 10));
    EXPECT_EQ(allocator.blockCount(), 1u);
    // Freeing everything coalesces the block into one free range again: a
    // buffer of nearly the whole block fits.
    buffers.clear();
    // 2 MiB is more than a 100 KiB hole and more than the 896 KiB left over, so without merging it
    // would need a second block.
    auto large = pool->createBuffer(RenderBufferDesc::UploadBuffer(2 << 20));
    EXPECT_NE(large, nullptr);
    EXPECT_EQ(allocator.blockCount(), 1u);
    // The pool's block limit holds.
    auto a = pool->createBuffer(RenderBufferDesc::UploadBuffer(3 << 20)); // dedicated: counts as a block
    // The buffer named large still holds 2 MiB of the 4 MiB block, so 3 MiB does not fit there,
    // and the block plus the dedicated allocation already make up the limit of two.
    auto b = pool->createBuffer(RenderBufferDesc::UploadBuffer(3 << 20));
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    // Counts reserved memory, not used memory: 4 MiB + 3 MiB = 7 MiB, although large takes up just
    // half of its block. The refused buffer must add nothing.
    EXPECT_EQ(allocator.reservedBytes(), (4u << 20) + (3u << 20)) << "the block and the dedicated allocation";
}

TEST_F(VulkanFixture, ShaderOfTheWrongFormatIsRefused) {
    const uint32_t notSpirv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Here the format alone is reason to refuse. The next line passes the same words as SPIR-V,
    // where a first word of 1 is not the SPIR-V magic number.
    EXPECT_EQ(device->createShader(notSpirv, sizeof(notSpirv), "main", RenderShaderFormat::DXIL), nullptr);
    EXPECT_EQ(device->createShader(notSpirv, sizeof(notSpirv), "main", RenderShaderFormat::SPIRV), nullptr);
}

TEST_F(VulkanFixture, ShadersTakeDebugNames) {
    auto shader = MakeShader("float4 main() : SV_Target { return 1; }", "ps_6_0", "main");
    ASSERT_NE(shader, nullptr);
    // The validation layer checks the name against the handle and its object
    // type; the fixture fails on anything it reports.
    shader->setName("FixedFunctionPixelShader_00F7DDEBF71D54D0");
}

TEST(BackEndChoice, Direct3D12IsUnavailable) {
    EXPECT_EQ(plume::D3D12InterfaceFactory(), nullptr);
    Error error;
    EXPECT_EQ(plume::D3D12InterfaceFactory({}, &error), nullptr);
    EXPECT_EQ(error.Message(), "Direct3D 12 is not available on this platform");
}

TEST(RenderFormats, SizesFollowTheFormatTable) {
    EXPECT_EQ(RenderFormatElementSize(RenderFormat::R32G32_FLOAT), 8u);
    EXPECT_EQ(RenderFormatElementSize(RenderFormat::B8G8R8A8_UNORM), 4u);
    EXPECT_EQ(RenderFormatElementSize(RenderFormat::R16_UINT), 2u);
    EXPECT_EQ(RenderFormatElementSize(RenderFormat::R8_UNORM), 1u);
    // For block-compressed formats the size is that of a 4x4 block, not of a texel: 8 bytes for
    // BC1, 16 for BC3.
    EXPECT_EQ(RenderFormatElementSize(RenderFormat::BC1_UNORM), 8u);
    EXPECT_EQ(RenderFormatElementSize(RenderFormat::BC3_UNORM), 16u);
    EXPECT_TRUE(RenderFormatIsBlockCompressed(RenderFormat::BC7_UNORM_SRGB));
    EXPECT_FALSE(RenderFormatIsBlockCompressed(RenderFormat::R8_UNORM));
    EXPECT_TRUE(RenderFormatIsDepth(RenderFormat::D32_FLOAT));
    EXPECT_FALSE(RenderFormatHasStencil(RenderFormat::D32_FLOAT));
    EXPECT_TRUE(RenderFormatHasStencil(RenderFormat::D32_FLOAT_S8_UINT));
    EXPECT_STREQ(RenderFormatName(RenderFormat::D32_FLOAT), "D32_FLOAT");
    EXPECT_STREQ(RenderFormatName(static_cast<RenderFormat>(200)), "UNKNOWN");
    EXPECT_STREQ(RenderPresentModeName(RenderPresentMode::MAILBOX), "mailbox_khr");
    EXPECT_STREQ(RenderPresentModeName(static_cast<RenderPresentMode>(7)), "unknown");
}
