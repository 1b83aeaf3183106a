// UnlockBuffer: a host buffer record's data copy onto its GPU buffer, and the
// per-frame upload pages the staged copies go through.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "plume/render_interface.h"

struct GuestBuffer;

constexpr uint32_t kBufferUploadPageSize = 0x1000000; // 16 MiB
constexpr uint32_t kBufferUploadPoolCount = 4;
constexpr uint32_t kBufferUploadAlignment = 4;
// Upload pages are read as the source of copies into vertex and index buffers.
constexpr plume::RenderBufferFlags kBufferUploadPageFlags =
    plume::RenderBufferFlag::VERTEX | plume::RenderBufferFlag::INDEX;
static_assert(kBufferUploadPageFlags == 3);

// Where a staged upload's bytes went.
struct BufferUploadPiece {
    plume::RenderBuffer* buffer = nullptr; // the page; null when no page could be had
    uint32_t offset = 0;
    uint8_t* cpu = nullptr;
};

// The upload pages of one frame: 16 MiB upload-heap buffers mapped once, made
// on first use and kept for the run, with a cursor the frame boundary puts
// back to the start. Any thread; each call takes the pool's recursive mutex.
class BufferUploadPool {
public:
    // `size` (at most a page) bytes at a 4-byte aligned offset; what does not
    // fit in the rest of the page starts the next one. A page the device
    // cannot make or map gives an empty piece and an error line; the cursor
    // stays where it was.
    BufferUploadPiece Allocate(uint32_t size);

    // Back to page 0, offset 0; the pages stay.
    void Reset();

    // Frees the pages (the device is going). Nothing may use them any more.
    void Release();

    uint32_t PageIndex() const;
    uint32_t Offset() const;
    size_t PageCount() const;

private:
    struct Page {
        std::unique_ptr<plume::RenderBuffer> buffer;
        uint8_t* mapping = nullptr;
    };
    mutable std::recursive_mutex mutex_;
    std::vector<Page> pages_;
    uint32_t pageIndex_ = 0;
    uint32_t offset_ = 0;
};

// The pool that serves submitted-frame count `frame` (frame & 3). Never
// destroyed; its pages go with ReleaseBufferUploadPools.
BufferUploadPool& BufferUploadPoolFor(uint32_t frame);

// The frame boundary: resets the pool of submitted-frame count `nextFrame`
// and makes it the one staged uploads take from. Called by Video::Present
// before it raises the counter.
void ResetBufferUploadPoolForFrame(uint32_t nextFrame);

// The submitted-frame count staged uploads currently take their pool by.
uint32_t BufferUploadFrame();

// Frees every pool's pages. DestroyHostDevice (the GPU is idle).
void ReleaseBufferUploadPools();

// Uploads the record's data copy (byte size at its size field) into its
// plume buffer:
// - staged, on a device with the GPU-upload heap (every GuestBuffer lives
//   there): written in place through a mapping;
// - staged, at most 16 MiB: copied into the frame's upload page and a
//   CopyBufferRange command sent, which the render thread records;
// - staged and larger: through a temporary upload buffer copied on the copy
//   queue; complete when the call returns;
// - not staged (the render thread's UploadBuffer commands): a temporary
//   upload buffer copied on the frame's command list between buffer
//   barriers and handed to the frame slot for destruction.
// Game threads call it staged, the render thread not staged. Null records and
// records without a buffer or data do nothing; a buffer the device cannot
// make or map is told by the kit and the upload is skipped (not counted).
void UnlockBuffer(GuestBuffer* buffer, bool staged);
