/*
 * Turns index lists into GuestBuffer records and shares one record among lists with the same XXH3
 * hash. FindOrCreateIndexBuffer hashes the indices, creates a record on a miss, and works out its
 * lowest and highest index once. A single mutex guards the map, which owns the records until
 * ReleaseIndexBufferCache destroys them; callers only borrow the pointers.
 */
#include "d3d/index_buffer_cache.h"

#include <absl/container/flat_hash_map.h>
#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/log.h"
#include "gpu/buffer_upload.h"
#include "gpu/guest_resource.h"
#include "gpu/host_device.h"
#include "gpu/host_device_capabilities.h"
#include "runtime/guest_heap.h"

namespace {

constexpr uint32_t kIndexBytes = sizeof(uint16_t);
// A buffer of an empty list still needs a size the device accepts.
constexpr uint32_t kSmallestIndexBuffer = 4;

struct IndexCache {
    std::mutex lock;
    absl::flat_hash_map<uint64_t, GuestBuffer*> buffers;
};

// Made on first use and never destroyed: records live for the run.
IndexCache& Cache() {
    static auto* cache = new IndexCache;
    return *cache;
}

GuestBuffer* CreateIndexBuffer(const uint16_t* indices, uint32_t indexCount, uint64_t hash) {
    // 36 indices take 72 bytes. A single index takes 2, yet its device buffer is made with 4,
    // while byteSize below stays 2.
    const uint32_t bytes = indexCount * kIndexBytes;
    auto* record = static_cast<GuestBuffer*>(GuestHeap::AllocPhysical(kGuestBufferBlockSize));
    auto* copy = static_cast<uint8_t*>(GuestHeap::AllocPhysical(std::max(bytes, 1u) + kPhysicalHeaderSize));
    if (!record || !copy) {
        LogError("DrawIndexedVerticesImpl", "The physical heap has no room for an index buffer of {} bytes", bytes);
        // Either pointer may be null here, so Free has to accept null.
        GuestHeap::Free(record);
        GuestHeap::Free(copy);
        return nullptr;
    }
    // Zeroing also clears indexRangeKnown, which makes the caller compute the range of a new
    // record.
    std::memset(record, 0, sizeof *record);
    record->resource.refCount = 1;
    record->resource.kind = GuestResourceKind::IndexBuffer;
    plume::RenderBufferDesc desc;
    desc.size = std::max(bytes, kSmallestIndexBuffer);
    desc.heapType =
        HostDeviceCapabilities.gpuUploadHeap ? plume::RenderHeapType::GPU_UPLOAD : plume::RenderHeapType::DEFAULT;
    desc.flags = plume::RenderBufferFlag::INDEX;
    Error error;
    record->buffer = HostDevice ? HostDevice->device->createBuffer(desc, &error).release() : nullptr;
    // Without a host device the buffer stays null and nothing is logged; the record is returned in
    // both cases.
    if (!record->buffer && HostDevice) {
        LogError("DrawIndexedVerticesImpl", "The index buffer of {} bytes could not be made: {}", bytes,
                 error.Message());
    }
    record->byteSize = bytes;
    record->hostIndexFormat = plume::RenderFormat::R16_UINT;
    record->guestIndexFormat = kGuestIndexFormat16;
    record->hash = hash;
    if (bytes) std::memcpy(copy, indices, bytes);
    // The record now holds the CPU copy. It has to be filled and attached before UnlockBuffer is
    // called on the record.
    record->data = copy;
    record->dataWritten = 1;
    if (bytes) UnlockBuffer(record, true);
    return record;
}

void ComputeIndexRange(GuestBuffer* record, const uint16_t* indices, uint32_t indexCount) {
    uint32_t lowest = 0, highest = 0;
    // An empty list has no element to dereference, so its range becomes 0 to 0. The list 5, 2, 9
    // gives 2 and 9.
    if (indexCount) {
        const auto [low, high] = std::minmax_element(indices, indices + indexCount);
        lowest = *low;
        highest = *high;
    }
    record->minIndex = lowest;
    record->maxIndex = highest;
    record->indexRangeKnown = 1;
}

} // namespace

GuestBuffer* FindOrCreateIndexBuffer(const uint16_t* indices, uint32_t indexCount, IndexRange* range) {
    const uint64_t hash = XXH3_64bits(indices, size_t(indexCount) * kIndexBytes);
    IndexCache& cache = Cache();
    // Held through creation as well, so two threads asking for the same list cannot both make a
    // buffer.
    std::lock_guard lock(cache.lock);
    // Inserts a null entry on a miss. The reference stays valid only while the map is not changed,
    // so creation must not touch the map.
    GuestBuffer*& entry = cache.buffers[hash];
    if (!entry) entry = CreateIndexBuffer(indices, indexCount, hash);
    if (!entry) {
        // Removes the null entry, so a later call tries again and the map holds no null records
        // for the release loop.
        cache.buffers.erase(hash);
        return nullptr;
    }
    if (!entry->indexRangeKnown) ComputeIndexRange(entry, indices, indexCount);
    *range = {entry->minIndex, entry->maxIndex};
    return entry;
}

size_t IndexBufferCacheSize() {
    IndexCache& cache = Cache();
    std::lock_guard lock(cache.lock);
    return cache.buffers.size();
}

GuestBuffer* FindIndexBufferByHash(uint64_t hash) {
    IndexCache& cache = Cache();
    std::lock_guard lock(cache.lock);
    // Uses find, since operator[] would insert a null record for an unknown hash.
    auto it = cache.buffers.find(hash);
    return it == cache.buffers.end() ? nullptr : it->second;
}

void ReleaseIndexBufferCache() {
    IndexCache& cache = Cache();
    std::lock_guard lock(cache.lock);
    for (auto& [hash, record] : cache.buffers) {
        // The contents go first, because they are reached through the record. Pointers handed out
        // earlier must not be used after this.
        DestroyGuestBufferContents(record);
        GuestHeap::Free(record);
    }
    cache.buffers.clear();
}
