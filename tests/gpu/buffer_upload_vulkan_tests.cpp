// UnlockBuffer on Mesa's software Vulkan driver with the validation layer on,
// each path read back: in place on a device with the GPU-upload heap; through
// the frame's upload pages (two 10 MiB uploads on pages 0 and 1) and the
// render thread's copies on a device whose heap is hidden; 20 MiB through the
// copy queue; and the render thread's temporary buffer, destroyed when its
// frame slot comes round.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gpu/buffer_upload.h"
#include "gpu/guest_resource_creation.h"
#include "gpu/host_device_capabilities.h"
#include "gpu/profiler_timer.h"
#include "gpu/render_command_queue.h"
#include "gpu/render_thread.h"
#include "gpu/render_thread_state.h"
#include "runtime/guest_heap.h"
#include "vulkan_device_fixture.h"

namespace {

constexpr uint32_t kMiB = 1u << 20;

class BufferUploadTest : public VulkanDeviceTest {
protected:
    void TearDown() override {
        if (HostDevice) {
            for (GuestBuffer* buffer : buffers) {
                DestroyGuestBufferContents(buffer);
                GuestHeap::Free(buffer);
            }
        }
        VulkanDeviceTest::TearDown();
        SetHideGpuUploadHeap(false);
    }

    // A buffer record whose data copy holds a pattern of its own.
    GuestBuffer* Buffer(uint32_t size, uint32_t seed) {
        GuestBuffer* buffer = CreateGuestBuffer(size);
        EXPECT_NE(buffer, nullptr);
        buffers.push_back(buffer);
        buffer->data = static_cast<uint8_t*>(GuestHeap::AllocPhysical(size + kPhysicalHeaderSize));
        EXPECT_NE(buffer->data, nullptr);
        auto* words = reinterpret_cast<uint32_t*>(buffer->data);
        for (uint32_t i = 0; i < size / 4; ++i) words[i] = i * 2654435761u + seed;
        return buffer;
    }

    // Whether the GPU buffer holds the record's data, read back.
    ::testing::AssertionResult HoldsItsData(const GuestBuffer* buffer) {
        auto readback = HostDevice->device->createBuffer(RenderBufferDesc::ReadbackBuffer(buffer->byteSize));
        Run([&](RenderCommandList* l) {
            l->barriers(RenderBarrierStage::COPY, RenderBufferBarrier {buffer->buffer, RenderBufferAccess::READ});
            l->copyBufferRegion(readback->at(0), buffer->buffer->at(0), buffer->byteSize);
        });
        const auto* read = static_cast<const uint8_t*>(readback->map());
        for (uint32_t i = 0; i < buffer->byteSize; ++i) {
            if (read[i] != buffer->data[i])
                return ::testing::AssertionFailure()
                       << "byte " << i << " is " << int(read[i]) << ", not " << int(buffer->data[i]);
        }
        return ::testing::AssertionSuccess();
    }

    // What the calling thread's uploads queued.
    std::vector<RenderCommand> Queued() {
        std::vector<RenderCommand> all;
        RenderCommand commands[kRenderCommandDequeueMax];
        while (uint32_t n = DequeueRenderCommandsTimed(commands, 0)) all.insert(all.end(), commands, commands + n);
        return all;
    }

    void Process(std::vector<RenderCommand> commands) {
        log += CaptureLog([&] { ProcessRenderCommands(commands.data(), static_cast<uint32_t>(commands.size())); });
    }
    void Present() {
        RenderCommand present = RenderCommand::Of(RenderCommandType::Present);
        present.present.wait = 1;
        Process({present});
    }

    std::vector<GuestBuffer*> buffers;
};

class HiddenUploadHeapTest : public BufferUploadTest {
protected:
    void SetUp() override {
        SetHideGpuUploadHeap(true);
        BufferUploadTest::SetUp();
    }
};

} // namespace

TEST_F(BufferUploadTest, WithTheGpuUploadHeapTheBufferIsWrittenInPlace) {
    ASSERT_TRUE(HostDeviceCapabilities.gpuUploadHeap) << "lavapipe offers host-visible device memory";
    Queued();
    GuestBuffer* buffer = Buffer(64 * 1024, 1);
    const uint32_t uploads = BufferUploadCount.load();
    UnlockBuffer(buffer, true);
    EXPECT_EQ(BufferUploadCount.load(), uploads + 1);
    EXPECT_TRUE(Queued().empty()); // no copy command
    EXPECT_TRUE(HoldsItsData(buffer));
}

TEST_F(HiddenUploadHeapTest, TwoStagedUploadsOfTenMiBTakePagesZeroAndOne) {
    ASSERT_FALSE(HostDeviceCapabilities.gpuUploadHeap);
    Queued();
    const uint32_t frame = BufferUploadFrame();
    ResetBufferUploadPoolForFrame(frame);
    GuestBuffer* first = Buffer(10 * kMiB, 2);
    GuestBuffer* second = Buffer(10 * kMiB, 3);
    const uint32_t uploads = BufferUploadCount.load();
    UnlockBuffer(first, true);
    UnlockBuffer(second, true);
    EXPECT_EQ(BufferUploadCount.load(), uploads + 2);
    const std::vector<RenderCommand> copies = Queued();
    ASSERT_EQ(copies.size(), 2u);
    for (const RenderCommand& copy : copies) {
        EXPECT_EQ(copy.type, RenderCommandType::CopyBufferRange);
        EXPECT_EQ(copy.copyBufferRange.sourceOffset, 0u);
        EXPECT_EQ(copy.copyBufferRange.byteCount, 10 * kMiB);
    }
    EXPECT_EQ(copies[0].copyBufferRange.destination, first);
    EXPECT_EQ(copies[1].copyBufferRange.destination, second);
    EXPECT_NE(copies[0].copyBufferRange.sourceBuffer, copies[1].copyBufferRange.sourceBuffer);
    BufferUploadPool& pool = BufferUploadPoolFor(frame);
    EXPECT_EQ(pool.PageIndex(), 1u);
    EXPECT_EQ(pool.Offset(), 10 * kMiB);
    // The render thread records the copies in its frame.
    Process(copies);
    Present();
    EXPECT_TRUE(HoldsItsData(first));
    EXPECT_TRUE(HoldsItsData(second));

    // A small one next: 4-byte aligned after the first piece of page 1.
    GuestBuffer* small = Buffer(1002, 4);
    GuestBuffer* next = Buffer(64, 5);
    UnlockBuffer(small, true);
    UnlockBuffer(next, true);
    const std::vector<RenderCommand> more = Queued();
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[0].copyBufferRange.sourceOffset, 10 * kMiB);
    EXPECT_EQ(more[1].copyBufferRange.sourceOffset, 10 * kMiB + 1004);
    Process(more);
    Present();
    EXPECT_TRUE(HoldsItsData(small));
    EXPECT_TRUE(HoldsItsData(next));
    // The frame boundary puts the pool back to its first page; the pages stay.
    ResetBufferUploadPoolForFrame(frame + 4);
    EXPECT_EQ(pool.PageIndex(), 0u);
    EXPECT_EQ(pool.Offset(), 0u);
    EXPECT_EQ(pool.PageCount(), 2u);
}

TEST_F(HiddenUploadHeapTest, TwentyMiBGoThroughTheCopyQueueEvenWhenStaged) {
    Queued();
    const size_t pages = BufferUploadPoolFor(BufferUploadFrame()).PageCount();
    GuestBuffer* buffer = Buffer(20 * kMiB, 6);
    const uint32_t uploads = BufferUploadCount.load();
    UnlockBuffer(buffer, true);
    EXPECT_EQ(BufferUploadCount.load(), uploads + 1);
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(BufferUploadPoolFor(BufferUploadFrame()).PageCount(), pages);
    EXPECT_TRUE(HoldsItsData(buffer)); // complete when the call returned
}

TEST_F(HiddenUploadHeapTest, TheRenderThreadsTemporaryIsDestroyedWhenItsSlotComesRound) {
    GuestBuffer* buffer = Buffer(3 * kMiB, 7);
    const uint32_t slot = HostDevice->frameSlot;
    const size_t owned = RenderState().slots[slot].owned.size();
    UnlockBuffer(buffer, false);
    EXPECT_EQ(RenderState().slots[slot].owned.size(), owned + 1);
    Present();
    EXPECT_NE(HostDevice->frameSlot, slot);
    EXPECT_EQ(RenderState().slots[slot].owned.size(), owned + 1); // the GPU may still read it
    EXPECT_TRUE(HoldsItsData(buffer));
    Present();
    EXPECT_EQ(HostDevice->frameSlot, slot);
    EXPECT_EQ(RenderState().slots[slot].owned.size(), 0u);

    // The same through the UploadBuffer command.
    GuestBuffer* another = Buffer(4096, 8);
    RenderCommand upload = RenderCommand::Of(RenderCommandType::UploadBuffer);
    upload.uploadBuffer.buffer = another;
    Process({upload});
    EXPECT_EQ(RenderState().slots[slot].owned.size(), 1u);
    Present();
    EXPECT_TRUE(HoldsItsData(another));
}
