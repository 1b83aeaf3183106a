/*
 * Hands out upload memory by bumping an offset through a list of permanently mapped pages, with
 * separate buffers for requests larger than a page. Allocate moves the cursor (page index and
 * offset), MakePage fills a page on first use, and Reset rewinds the cursor so that the same pages
 * serve again.
 */
#include "gpu/upload_allocator.h"

#include "base/error.h"
#include "base/log.h"

UploadAllocation UploadAllocator::Allocate(uint32_t size, uint32_t alignment) {
    if (size > kUploadPageSize) return Oversized(size);
    const uint64_t align = alignment ? alignment : 1;
    // Rounds up in 64 bits, so the sum cannot wrap: offset 100 with alignment 256 gives (100 +
    // 255) / 256 * 256 = 256.
    uint64_t offset = (offset_ + align - 1) / align * align;
    uint32_t index = pageIndex_;
    if (offset + size > kUploadPageSize) {
        ++index;
        offset = 0;
    }
    if (pages_.size() <= index) pages_.resize(index + 1);
    Page& page = pages_[index];
    if (!page.buffer) {
        page = MakePage(kUploadPageSize);
        // The cursor has not moved yet, so a later call can still use the current page or retry
        // this entry.
        if (!page.buffer) return {};
    }
    pageIndex_ = index;
    offset_ = static_cast<uint32_t>(offset + size);
    return {page.buffer.get(), static_cast<uint32_t>(offset), page.mapping + offset,
            page.address ? page.address + offset : 0};
}

void UploadAllocator::Reset() {
    pageIndex_ = 0;
    offset_ = 0;
    oversized_.clear();
}

UploadAllocator::Page UploadAllocator::MakePage(uint64_t size) {
    Error error;
    Page page;
    page.buffer = device_.createBuffer(plume::RenderBufferDesc::UploadBuffer(size, kUploadPageFlags), &error);
    if (!page.buffer) {
        LogError("UploadAllocator", "Cannot create an upload buffer of {} bytes: {}", size, error.Message());
        return {};
    }
    page.mapping = static_cast<uint8_t*>(page.buffer->map());
    if (!page.mapping) {
        LogError("UploadAllocator", "Cannot map an upload buffer of {} bytes", size);
        return {};
    }
    page.address = page.buffer->getDeviceAddress();
    return page;
}

UploadAllocation UploadAllocator::Oversized(uint32_t size) {
    Page page = MakePage(size);
    if (!page.buffer) return {};
    UploadAllocation allocation {page.buffer.get(), 0, page.mapping, page.address};
    // Moving the page hands over the buffer's ownership without moving the buffer, so the pointer
    // already stored in the allocation stays valid.
    oversized_.push_back(std::move(page));
    return allocation;
}
