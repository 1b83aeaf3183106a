/*
 * Resolves a draw's vertex range to a host buffer in two steps: object and range give a content
 * hash, and the hash gives the buffer. Lookup does both, and builds a missing buffer, under one
 * hold of BufferCacheLock, so two threads cannot build the same content at once. Each build is
 * noted under its object, which is how FreeBufferCacheEntries finds what to release. The hooks at
 * the end tie this bookkeeping to the game's own buffer routines.
 */
#include "d3d/buffer_cache.h"

#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/log.h"
#include "d3d/device_state_entries.h"
#include "d3d/vertex_patch.h"
#include "gpu/buffer_upload.h"
#include "gpu/guest_resource.h"
#include "gpu/guest_resource_creation.h"
#include "gpu/pending_release.h"
#include "gpu/render_command_queue.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

std::mutex BufferCacheLock;
BufferRangeTable BufferRangeMap;
BufferContentTable BufferContentMap;
BufferOwnerTable BufferOwnerMap(8);
DynamicBufferTable DynamicBufferSet;

namespace {

// A vertex buffer's Data word is a physical address; the console sees
// physical memory through this alias.
constexpr uint32_t kPhysicalAlias = 0x80000000u;
constexpr uint32_t kDataWordIndex = 1; // the object's second header word

LogOnce gOutsideTold;

uint64_t Key(const void* object) {
    return reinterpret_cast<uint64_t>(object);
}

void Release(GuestBuffer* buffer) {
    RenderCommand release = RenderCommand::Of(RenderCommandType::ReleaseResource);
    release.releaseResource.record = reinterpret_cast<GuestResource*>(buffer);
    SubmitRenderCommand(release);
}

// The range's hash: remembered for the object, or worked out and remembered.
uint64_t RangeHash(const void* object, uint32_t offset, uint32_t size, const uint8_t* source) {
    std::vector<BufferRange>& ranges = BufferRangeMap[Key(object)];
    // Only an exact match counts: after offset 0, size 320, a request for offset 0, size 160 is
    // hashed and listed on its own.
    for (const BufferRange& range : ranges) {
        if (range.offset == offset && range.size == size) return range.hash;
    }
    const uint64_t hash = XXH3_64bits(source, size);
    ranges.push_back({offset, size, hash});
    return hash;
}

// A new host buffer of `count` vertices at `hostStride` from `source`.
GuestBuffer* BuildBuffer(uint32_t stream, const uint8_t* source, uint32_t count, uint32_t sourceStride,
                         uint32_t hostStride, uint64_t hash) {
    const uint32_t bytes = count * hostStride;
    GuestBuffer* buffer = CreateGuestBuffer(bytes);
    if (!buffer) return nullptr;
    buffer->hash = hash;
    auto* data = static_cast<uint8_t*>(
        ApplyVertexPatch(source, static_cast<uint8_t>(stream), count, sourceStride, hostStride, false));
    // Without a rewritten copy from ApplyVertexPatch, the vertices are repacked into a fresh
    // physical block; max keeps the payload request at one byte or more.
    if (!data) {
        data = static_cast<uint8_t*>(GuestHeap::AllocPhysical(std::max(bytes, 1u) + kPhysicalHeaderSize));
        if (!data) {
            LogError("BufferCache::Lookup", "The physical heap has no {} bytes for cached vertices", bytes);
            DestroyGuestBufferContents(buffer);
            GuestHeap::Free(buffer);
            return nullptr;
        }
        RepackVertices(data, source, count, sourceStride, hostStride);
    }
    buffer->data = data;
    // The data pointer must be in place before this upload; a buffer marked uploadDeferred is not
    // unlocked here.
    if (!buffer->uploadDeferred) UnlockBuffer(buffer, true);
    return buffer;
}

} // namespace

const uint8_t* GuestVertexData(const void* object, uint64_t offset, uint64_t bytes) {
    const uint32_t dataWord = static_cast<const uint32_t*>(object)[kDataWordIndex];
    // The sum is 64-bit so it cannot wrap: Data 0x7FFFFFF0 becomes 0xFFFFFFF0, and 0x20 bytes from
    // there end at 0x100000010, past the limit, where 32 bits would give 0x10.
    const uint64_t start = uint64_t(dataWord | kPhysicalAlias) + offset;
    if (start + bytes > kGuestMemorySize) {
        gOutsideTold.Warning("Draw", "Vertices outside guest memory were not drawn (data 0x{:08X}, {} bytes at {})",
                             dataWord, bytes, offset);
        return nullptr;
    }
    return GuestToHost<const uint8_t>(static_cast<uint32_t>(start));
}

namespace BufferCache {

GuestBuffer* Lookup(uint32_t stream, uint32_t lowest, uint32_t highest, uint32_t hostStride) {
    const StreamSource& entry = StreamSourceTable[stream];
    if (!entry.vertexBuffer || highest < lowest) return nullptr;
    // Both ends count, and the check above keeps the subtraction from wrapping: vertices 10 to 13
    // at stride 32 are 4 vertices, offset 320, size 128.
    const uint32_t count = highest - lowest + 1;
    const uint64_t offset = uint64_t(lowest) * entry.stride;
    const uint64_t size = uint64_t(count) * entry.stride;
    const uint8_t* source = GuestVertexData(entry.vertexBuffer, offset, size);
    if (!source) return nullptr;

    std::lock_guard lock(BufferCacheLock);
    const uint64_t hash =
        RangeHash(entry.vertexBuffer, static_cast<uint32_t>(offset), static_cast<uint32_t>(size), source);
    // A new hash gets a null slot, filled below or erased when the build fails. A hit returns
    // before the owner list is touched, so shared content stays listed under the object that built
    // it.
    GuestBuffer*& cached = BufferContentMap[hash];
    if (cached) return cached;
    GuestBuffer* buffer = BuildBuffer(stream, source, count, entry.stride, hostStride, hash);
    if (!buffer) {
        BufferContentMap.erase(hash);
        return nullptr;
    }
    BufferOwnerMap[Key(entry.vertexBuffer)].push_back({buffer, hash});
    BufferContentMap[hash] = buffer;
    return buffer;
}

} // namespace BufferCache

void FreeBufferCacheEntries(uint32_t object) {
    const uint64_t key = Key(GuestToHost(object));
    std::vector<GuestBuffer*> released;
    {
        std::lock_guard lock(BufferCacheLock);
        BufferRangeMap.erase(key);
        DynamicBufferSet.erase(key);
        auto owned = BufferOwnerMap.find(key);
        if (owned != BufferOwnerMap.end()) {
            for (const BufferOwnerEntry& built : owned->second) {
                auto content = BufferContentMap.find(built.hash);
                if (content == BufferContentMap.end() || content->second != built.buffer) continue;
                // Other objects with the same bytes keep their remembered hash; their next Lookup
                // finds no buffer for it and builds one, now listed under them.
                BufferContentMap.erase(content);
                released.push_back(built.buffer);
            }
            BufferOwnerMap.erase(owned);
        }
    }
    // Submitted after the lock is dropped, so other threads can use the cache meanwhile.
    for (GuestBuffer* buffer : released) Release(buffer);
}

uint32_t BufferRangeErase(BufferRangeTable* map, const uint64_t* key) {
    // Takes the lock itself, and std::mutex is not recursive, so a caller must not already hold
    // it.
    std::lock_guard lock(BufferCacheLock);
    return map->erase(*key) ? 1 : 0;
}

bool IsDynamicBuffer(const void* object) {
    std::lock_guard lock(BufferCacheLock);
    return DynamicBufferSet.contains(Key(object));
}

void ReleaseBufferCache() {
    std::lock_guard lock(BufferCacheLock);
    for (auto& [hash, buffer] : BufferContentMap) {
        if (!buffer) continue;
        DestroyGuestBufferContents(buffer);
        GuestHeap::Free(buffer);
    }
    BufferContentMap.clear();
    BufferRangeMap.clear();
    BufferOwnerMap.clear();
    DynamicBufferSet.clear();
}

// ----------------------------------------------------------- guest entries

void DestroyResourceHook(X86Context& ctx, uint8_t* base) {
    // The argument is read before the game's routine runs, since that routine removes it; a null
    // object skips the cleanup.
    if (const uint32_t object = GuestArg(ctx, base, 0)) {
        FreeBufferCacheEntries(object);
        // Buffers the render thread kept back while a stream still used them.
        for (GuestBuffer* pending : TakePendingReleases()) Release(pending);
    }
    sub_0x002E6140(ctx, base);
}

void PassThroughHook(X86Context& ctx, uint8_t* base) {
    sub_0x002E6750(ctx, base);
}

void RegisterPendingBuffer(X86Context& ctx, uint8_t* base) {
    // The routine runs first because it sets the word read next; zero registers nothing.
    sub_0x002E67D0(ctx, base);
    if (const uint32_t object = GuestLoad<uint32_t>(base, kGuestDynamicBufferWord)) {
        std::lock_guard lock(BufferCacheLock);
        DynamicBufferSet.insert(Key(GuestToHost(object)));
    }
}

void ForgetGuestBuffer(X86Context& ctx, uint8_t* base) {
    if (const uint32_t object = GuestArg(ctx, base, 0)) {
        const uint64_t key = Key(GuestToHost(object));
        // Only the ranges go. The next draw hashes the bytes afresh, and if they match cached
        // content the existing buffer is used again.
        BufferRangeErase(&BufferRangeMap, &key);
    }
    sub_0x003D5FE0(ctx, base);
}

TW_GUEST_FUNCTION(0x002E6140, DestroyResourceHook)
TW_GUEST_FUNCTION(0x002E6750, PassThroughHook)
TW_GUEST_FUNCTION(0x002E67D0, RegisterPendingBuffer)
TW_GUEST_FUNCTION(0x003D5FE0, ForgetGuestBuffer)
