/*
 * Moves the bytes a buffer record holds in CPU memory onto its GPU buffer. UnlockBuffer picks the
 * route from the caller's `staged` flag, the device's upload heap and the byte size: a direct
 * write, a piece of a pooled page, or a temporary buffer of its own. The pooled route takes its
 * pool by CurrentFrame, which the frame boundary advances after rewinding the pool it is about to
 * name. Successful uploads are counted, and failed ones return without counting.
 */
#include "gpu/buffer_upload.h"

#include <cstring>
#include <functional>

#include "base/log.h"
#include "gpu/guest_resource.h"
#include "gpu/host_device.h"
#include "gpu/host_device_capabilities.h"
#include "gpu/profiler_timer.h"
#include "gpu/render_command_queue.h"
#include "gpu/render_thread_state.h"

using namespace plume;

namespace {

// Stored with release after the pool's reset and loaded with acquire, so a thread that sees the
// new count also sees the rewound cursor.
std::atomic<uint32_t> CurrentFrame {0};

// The mask form needs a power-of-two alignment: 5 becomes 8, and 8 stays 8.
uint32_t RoundUp4(uint32_t value) {
    return (value + (kBufferUploadAlignment - 1)) & ~(kBufferUploadAlignment - 1);
}

// A temporary upload buffer holding the record's data; null when the device
// cannot make or map one (the kit has told why).
std::unique_ptr<RenderBuffer> FilledTemporary(const GuestBuffer& buffer) {
    std::unique_ptr<RenderBuffer> temporary =
        HostDevice->device->createBuffer(RenderBufferDesc::UploadBuffer(buffer.byteSize));
    if (!temporary) return nullptr;
    void* mapped = temporary->map();
    if (!mapped) {
        LogError("UnlockBuffer", "A temporary upload buffer of {} bytes cannot be mapped", buffer.byteSize);
        return nullptr;
    }
    std::memcpy(mapped, buffer.data, buffer.byteSize);
    temporary->unmap();
    return temporary;
}

// Needs a buffer the CPU can map, so UnlockBuffer comes here only when gpuUploadHeap is set.
bool WriteInPlace(const GuestBuffer& buffer) {
    void* mapped = buffer.buffer->map();
    if (!mapped) {
        LogError("UnlockBuffer", "The buffer of {} bytes cannot be mapped", buffer.byteSize);
        return false;
    }
    std::memcpy(mapped, buffer.data, buffer.byteSize);
    buffer.buffer->unmap();
    return true;
}

// The bytes are in the page before the command is sent, so the copy does not depend on what the
// record's data holds later. The command names the record itself, which must still be there when
// the render thread handles it.
bool StageThroughPool(GuestBuffer* buffer) {
    const BufferUploadPiece piece =
        BufferUploadPoolFor(CurrentFrame.load(std::memory_order_acquire)).Allocate(buffer->byteSize);
    if (!piece.buffer) return false;
    std::memcpy(piece.cpu, buffer->data, buffer->byteSize);
    RenderCommand copy = RenderCommand::Of(RenderCommandType::CopyBufferRange);
    copy.copyBufferRange.destination = buffer;
    copy.copyBufferRange.sourceBuffer = piece.buffer;
    copy.copyBufferRange.sourceOffset = piece.offset;
    copy.copyBufferRange.byteCount = buffer->byteSize;
    SubmitRenderCommand(copy);
    return true;
}

// The recording callback of a temporary buffer's copy.
std::function<void(RenderCommandList*)> CopyFromTemporary(const GuestBuffer& buffer, const RenderBuffer& temporary) {
    // Captures plain pointers and the size, no ownership: both buffers must outlive the GPU's
    // copy, not just the recording of it.
    return [destination = buffer.buffer, source = &temporary, size = buffer.byteSize](RenderCommandList* list) {
        list->copyBufferRegion(destination->at(0), source->at(0), size);
    };
}

} // namespace

BufferUploadPiece BufferUploadPool::Allocate(uint32_t size) {
    std::lock_guard lock(mutex_);
    uint32_t offset = RoundUp4(offset_);
    uint32_t pageIndex = pageIndex_;
    // The sum is taken in 64 bits so that a large size cannot wrap. At offset 0xFFFFF0 a request
    // for 0x20 bytes would end at 0x1000010, past the page, so it goes to offset 0 of the next
    // one.
    if (uint64_t(offset) + size > kBufferUploadPageSize) {
        ++pageIndex;
        offset = 0;
    }
    if (pages_.size() < size_t(pageIndex) + 1) pages_.resize(size_t(pageIndex) + 1);
    Page& page = pages_[pageIndex];
    // An entry left empty by an earlier failure is tried again here, as the cursor never moved
    // onto it.
    if (!page.buffer) {
        Error error;
        std::unique_ptr<RenderBuffer> made = HostDevice->device->createBuffer(
            RenderBufferDesc::UploadBuffer(kBufferUploadPageSize, kBufferUploadPageFlags), &error);
        if (!made) {
            LogError("BufferUploadPool", "Cannot create an upload page of {} bytes: {}", kBufferUploadPageSize,
                     error.Message());
            return {};
        }
        auto* mapping = static_cast<uint8_t*>(made->map());
        if (!mapping) {
            LogError("BufferUploadPool", "Cannot map an upload page of {} bytes", kBufferUploadPageSize);
            return {};
        }
        page.buffer = std::move(made);
        page.mapping = mapping;
    }
    // The cursor moves only now that the page exists and is mapped, so the early returns above
    // leave it unchanged.
    pageIndex_ = pageIndex;
    offset_ = offset + size;
    return {page.buffer.get(), offset, page.mapping + offset};
}

void BufferUploadPool::Reset() {
    std::lock_guard lock(mutex_);
    pageIndex_ = 0;
    offset_ = 0;
}

void BufferUploadPool::Release() {
    std::lock_guard lock(mutex_);
    pages_.clear();
    pageIndex_ = 0;
    offset_ = 0;
}

uint32_t BufferUploadPool::PageIndex() const {
    std::lock_guard lock(mutex_);
    return pageIndex_;
}

uint32_t BufferUploadPool::Offset() const {
    std::lock_guard lock(mutex_);
    return offset_;
}

size_t BufferUploadPool::PageCount() const {
    std::lock_guard lock(mutex_);
    return pages_.size();
}

BufferUploadPool& BufferUploadPoolFor(uint32_t frame) {
    static auto* pools = new BufferUploadPool[kBufferUploadPoolCount];
    // The mask equals a remainder because the pool count is a power of two: frame 6 gets pool 2.
    return pools[frame & (kBufferUploadPoolCount - 1)];
}

void ResetBufferUploadPoolForFrame(uint32_t nextFrame) {
    // The reset must come before the store. The other way round, an upload could take a piece from
    // the new pool, and the rewind would then hand the same bytes out again.
    BufferUploadPoolFor(nextFrame).Reset();
    CurrentFrame.store(nextFrame, std::memory_order_release);
}

uint32_t BufferUploadFrame() {
    return CurrentFrame.load(std::memory_order_acquire);
}

void ReleaseBufferUploadPools() {
    for (uint32_t i = 0; i < kBufferUploadPoolCount; ++i) BufferUploadPoolFor(i).Release();
}

void UnlockBuffer(GuestBuffer* buffer, bool staged) {
    if (!buffer || !buffer->buffer || !buffer->data || !HostDevice) return;
    if (staged && HostDeviceCapabilities.gpuUploadHeap) {
        if (WriteInPlace(*buffer)) BufferUploadCount.fetch_add(1);
        return;
    }
    if (staged && buffer->byteSize <= kBufferUploadPageSize) {
        if (StageThroughPool(buffer)) BufferUploadCount.fetch_add(1);
        return;
    }
    std::unique_ptr<RenderBuffer> temporary = FilledTemporary(*buffer);
    if (!temporary) return;
    if (staged) {
        // The temporary is destroyed when this function returns, which is possible only because
        // the call waits for the copy to finish.
        ExecuteCopyCommandList(CopyFromTemporary(*buffer, *temporary));
    } else {
        RenderCommandList* list = CurrentFrameList();
        list->barriers(RenderBarrierStage::COPY, RenderBufferBarrier {buffer->buffer, RenderBufferAccess::WRITE});
        CopyFromTemporary(*buffer, *temporary)(list);
        list->barriers(RenderBarrierStage::GRAPHICS, RenderBufferBarrier {buffer->buffer, RenderBufferAccess::READ});
        // The list runs on the GPU after this call, so ownership goes to the frame slot. Moving
        // the unique_ptr leaves the buffer's address, which the recorded copy uses, unchanged.
        RetireWithFrameSlot(std::move(temporary));
    }
    BufferUploadCount.fetch_add(1);
}
