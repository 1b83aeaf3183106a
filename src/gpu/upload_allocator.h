// Short-lived GPU-visible memory of one frame slot: constant blocks, inline
// vertex and index data, UI geometry, texture upload footprints. CPU-written,
// GPU-read pages of 16 MiB are sub-allocated by bumping an offset and reused
// whole when the slot comes round again after its fence wait.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "plume/render_interface.h"

// Where an allocation lies. An empty allocation (no buffer, null pointer)
// means no memory could be had; the caller skips the work that needed it.
struct UploadAllocation {
    plume::RenderBuffer* buffer = nullptr;
    uint32_t offset = 0;     // byte offset in buffer
    uint8_t* cpu = nullptr;  // where the CPU writes the bytes
    uint64_t gpuAddress = 0; // device address of the bytes (0 where the device has none)

    explicit operator bool() const { return buffer != nullptr; }
    plume::RenderBufferReference reference() const { return {buffer, offset}; }
};

constexpr uint32_t kUploadPageSize = 16u << 20;
// Upload pages serve vertex, index and constant data and are read through
// device addresses.
constexpr plume::RenderBufferFlags kUploadPageFlags = plume::RenderBufferFlag::VERTEX | plume::RenderBufferFlag::INDEX |
                                                      plume::RenderBufferFlag::CONSTANT |
                                                      plume::RenderBufferFlag::DEVICE_ADDRESSABLE;
static_assert(kUploadPageFlags == 0x40B);

// The upload pool of one frame slot. Render thread only; no lock. The device
// must outlive the allocator.
class UploadAllocator {
public:
    explicit UploadAllocator(plume::RenderDevice& device) : device_(device) {}

    // `size` bytes at an offset that is a multiple of `alignment` (a power of
    // two). An allocation never spans pages: what does not fit in the rest of
    // the page starts the next one. A request above the page size gets a
    // buffer of its own, kept until the next Reset. A page that cannot be
    // created or mapped gives an empty allocation and an error line.
    UploadAllocation Allocate(uint32_t size, uint32_t alignment);

    // Starts the slot's next frame: page 0, offset 0; pages are kept, buffers
    // of oversized requests are released. Call only after the slot's fence
    // wait, when the GPU no longer reads the previous contents.
    void Reset();

    // Pages made so far (empty entries included), the page in use and the
    // offset of its next free byte.
    size_t PageCount() const { return pages_.size(); }
    uint32_t PageIndex() const { return pageIndex_; }
    uint32_t Offset() const { return offset_; }

private:
    struct Page {
        std::unique_ptr<plume::RenderBuffer> buffer;
        uint8_t* mapping = nullptr;
        uint64_t address = 0;
    };

    // A mapped, addressed upload buffer of `size` bytes; an empty page (and an
    // error line) when the device cannot make or map it.
    Page MakePage(uint64_t size);
    UploadAllocation Oversized(uint32_t size);

    plume::RenderDevice& device_;
    std::vector<Page> pages_;
    std::vector<Page> oversized_;
    uint32_t pageIndex_ = 0;
    uint32_t offset_ = 0;
};
