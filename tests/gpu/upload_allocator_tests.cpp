// Upload memory of a frame slot: on lavapipe where the GPU reads what was
// written, and on the recording back end where page creation and mapping
// fail on request.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gpu/upload_allocator.h"
#include "support/log_capture.h"
#include "support/recording_render_backend.h"
#include "vulkan_fixture.h"

using namespace plume;

namespace {

// Checks a bump allocator that hands out pieces of 16 MiB upload pages, and a separate buffer for
// a request larger than a page. An allocation carries its buffer, an offset and matching CPU and
// GPU addresses, so the CPU writes through one what the GPU reads through another. Requests
// advance an offset in the current page and move to the next page when they no longer fit; Reset
// rewinds to page 0, keeps the pages and drops the oversized buffers. The failure tests steer the
// device through a shared recording state and check that a failed request leaves the allocator
// usable.
constexpr uint32_t kMiB = 1u << 20;

} // namespace

TEST_F(VulkanFixture, UploadAllocatorBumpsWithinPagesAndStartsOverAfterReset) {
    UploadAllocator allocator(*device);
    UploadAllocation first = allocator.Allocate(20, 4);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.offset, 0u);
    EXPECT_EQ(first.buffer->getDesc().size, kUploadPageSize);
    EXPECT_EQ(first.buffer->getDesc().heapType, RenderHeapType::UPLOAD);
    EXPECT_EQ(first.buffer->getDesc().flags, 0x40Bu);
    // At offset 0 the CPU pointer is the base of the mapping, so mapping the buffer again must
    // yield the same address.
    EXPECT_EQ(first.cpu, static_cast<uint8_t*>(first.buffer->map()));
    EXPECT_EQ(first.gpuAddress, first.buffer->getDeviceAddress());
    EXPECT_NE(first.gpuAddress, 0u);

    // 256-aligned after 20 bytes: 256.
    UploadAllocation constants = allocator.Allocate(256, 256);
    EXPECT_EQ(constants.buffer, first.buffer);
    EXPECT_EQ(constants.offset, 256u);
    EXPECT_EQ(constants.cpu, first.cpu + 256);
    EXPECT_EQ(constants.gpuAddress, first.gpuAddress + 256);

    // Exactly to the end of the page: stays in it.
    UploadAllocation rest = allocator.Allocate(kUploadPageSize - 512, 512);
    EXPECT_EQ(rest.buffer, first.buffer);
    EXPECT_EQ(rest.offset, 512u);
    // The offset was 512 and already aligned, so 512 + (page size - 512) ends on the limit: the
    // fit test has to accept an end equal to the page size.
    EXPECT_EQ(allocator.Offset(), kUploadPageSize);

    // One more byte starts page 1.
    UploadAllocation next = allocator.Allocate(1, 1);
    ASSERT_TRUE(next);
    EXPECT_NE(next.buffer, first.buffer);
    EXPECT_EQ(next.offset, 0u);
    EXPECT_EQ(allocator.PageIndex(), 1u);

    // After a reset the frame starts at page 0, offset 0, in the same buffer.
    allocator.Reset();
    UploadAllocation again = allocator.Allocate(64, 256);
    EXPECT_EQ(again.buffer, first.buffer);
    EXPECT_EQ(again.offset, 0u);
    EXPECT_EQ(again.cpu, first.cpu);
    EXPECT_EQ(allocator.PageCount(), 2u) << "pages are kept";
    // Past the end of page 0 again: the kept page 1 is reused.
    UploadAllocation second = allocator.Allocate(kUploadPageSize, 4);
    // The 64 bytes just taken leave too little of page 0. A request of exactly the page size still
    // comes from the pages; one byte more would get its own buffer.
    EXPECT_EQ(second.buffer, next.buffer);
}

TEST_F(VulkanFixture, UploadAllocatorMemoryReachesTheGpu) {
    // Two allocations of a page and a 20 MiB one of its own, each filled on
    // the CPU, copied by the GPU into one read-back buffer and compared.
    UploadAllocator allocator(*device);
    // Moves the offset to 100, so the 3000-byte request is aligned up to 256 and the GPU copy has
    // to honour a non-zero source offset.
    allocator.Allocate(100, 4);
    const uint32_t sizes[] = {3000, 20 * kMiB};
    const uint32_t alignments[] = {256, 4};
    std::vector<UploadAllocation> allocations;
    uint64_t total = 0;
    for (int i = 0; i < 2; ++i) {
        UploadAllocation a = allocator.Allocate(sizes[i], alignments[i]);
        ASSERT_TRUE(a) << i;
        uint32_t* words = reinterpret_cast<uint32_t*>(a.cpu);
        // The product wraps modulo 2^32, and the odd multiplier gives each word of a buffer a
        // different value. Adding i sets the two buffers apart, so a shifted or swapped copy shows
        // up.
        for (uint32_t w = 0; w < sizes[i] / 4; ++w) words[w] = w * 2654435761u + i;
        allocations.push_back(a);
        total += sizes[i];
    }
    EXPECT_EQ(allocations[0].offset, 256u);
    EXPECT_EQ(allocations[1].offset, 0u) << "the big request has a buffer of its own";
    EXPECT_EQ(allocations[1].buffer->getDesc().size, 20 * kMiB);
    EXPECT_NE(allocations[1].buffer, allocations[0].buffer);
    EXPECT_EQ(allocator.PageIndex(), 0u) << "and leaves the pages alone";
    EXPECT_EQ(allocator.Offset(), 256u + 3000);

    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(total));
    ASSERT_NE(readback, nullptr);
    commandList->begin();
    commandList->copyBufferRegion(readback->at(0), allocations[0].reference(), sizes[0]);
    // The second piece follows at byte 3000, which is word 750 of the read-back buffer, where the
    // second comparison starts.
    commandList->copyBufferRegion(readback->at(sizes[0]), allocations[1].reference(), sizes[1]);
    commandList->end();
    // The copies are complete only after this wait, so the buffers must live until here and the
    // results may be read only afterwards.
    SubmitAndWait();
    const auto* words = static_cast<const uint32_t*>(readback->map());
    for (uint32_t w = 0; w < sizes[0] / 4; ++w) ASSERT_EQ(words[w], w * 2654435761u) << w;
    words += sizes[0] / 4;
    for (uint32_t w = 0; w < sizes[1] / 4; ++w) ASSERT_EQ(words[w], w * 2654435761u + 1) << w;
}

// Runs the allocator on a scripted device; the tests use the state to order failures and count
// live buffers. Members are destroyed in reverse order, so the device goes before the interface
// that made it, and a test's local allocator goes before both.
class UploadAllocatorFailureTest : public testing::Test {
protected:
    void SetUp() override {
        state = recording::MakeRecordingState();
        renderInterface = recording::CreateRecordingInterface(state);
        device = renderInterface->createDevice();
        ASSERT_NE(device, nullptr);
    }
    std::shared_ptr<recording::RecordingState> state;
    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
};

TEST_F(UploadAllocatorFailureTest, PageThatCannotBeCreatedGivesAnEmptyAllocation) {
    UploadAllocator allocator(*device);
    // Fails a single creation, so the retry further down succeeds without clearing anything.
    state->FailCreation(recording::ObjectKind::Buffer, 1);
    UploadAllocation failed;
    const std::string log = CaptureLog([&] { failed = allocator.Allocate(64, 4); });
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.cpu, nullptr);
    EXPECT_EQ(failed.gpuAddress, 0u);
    EXPECT_EQ(log, "[UploadAllocator] Cannot create an upload buffer of 16777216 bytes: creating a buffer failed "
                   "(scripted)\n");
    // The next request makes the page after all.
    UploadAllocation later = allocator.Allocate(64, 4);
    ASSERT_TRUE(later);
    EXPECT_EQ(later.offset, 0u);
    EXPECT_EQ(state->Live(recording::ObjectKind::Buffer), 1);
}

TEST_F(UploadAllocatorFailureTest, PageThatCannotBeMappedGivesAnEmptyAllocation) {
    UploadAllocator allocator(*device);
    // Unlike the counted creation failure, this stays in force until cleared, so both the page and
    // the big request meet it.
    state->mapFails = true;
    UploadAllocation failed;
    const std::string log = CaptureLog([&] { failed = allocator.Allocate(64, 4); });
    EXPECT_FALSE(failed);
    EXPECT_EQ(log, "[UploadAllocator] Cannot map an upload buffer of 16777216 bytes\n");
    EXPECT_EQ(state->Live(recording::ObjectKind::Buffer), 0) << "the unmapped buffer is not kept";
    // A big request fails the same way.
    EXPECT_FALSE(allocator.Allocate(17 * kMiB, 4));
    state->mapFails = false;
    EXPECT_TRUE(allocator.Allocate(64, 4));
}

TEST_F(UploadAllocatorFailureTest, OversizedBuffersLiveUntilTheNextReset) {
    UploadAllocator allocator(*device);
    UploadAllocation big = allocator.Allocate(kUploadPageSize + 1, 256);
    ASSERT_TRUE(big);
    EXPECT_EQ(big.buffer->getDesc().size, kUploadPageSize + 1);
    EXPECT_EQ(big.buffer->getDesc().flags, kUploadPageFlags);
    // One byte over the page size bypasses the pages, so the first page appears only with the
    // 16-byte request below.
    EXPECT_EQ(allocator.PageCount(), 0u);
    EXPECT_EQ(state->Live(recording::ObjectKind::Buffer), 1);
    allocator.Allocate(16, 4);
    EXPECT_EQ(state->Live(recording::ObjectKind::Buffer), 2);
    // Destroys the oversized buffer, so big.buffer must not be used from here on.
    allocator.Reset();
    EXPECT_EQ(state->Live(recording::ObjectKind::Buffer), 1) << "the page stays, the big buffer goes";
}
