// The geometry buffer cache: host vertex buffers (GuestBuffer, kind 2) for
// ranges of the game's vertex-buffer objects, found by content. A range of an
// object is hashed (XXH3-64) the first time it is drawn and remembered per
// object; every object and range with equal bytes shares one host buffer,
// uploaded once. An object's ranges are forgotten when the game prepares it
// for writing or destroys it (the hooks below); destroying it also releases
// the host buffers built from it. Objects whose data the game rewrites every
// frame are registered as dynamic: the indexed draw copies their vertices
// per draw instead.
//
// Any game thread: BufferCacheLock guards the four containers (it is never
// held while waiting for the render thread).
#pragma once

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "runtime/x86_context.h"

struct GuestBuffer;

// A range of an object that was hashed: byte offset and size in the object's
// data, and the content hash.
struct BufferRange {
    uint32_t offset;
    uint32_t size;
    uint64_t hash;
};
// A host buffer built from an object, with the hash it was built for.
struct BufferOwnerEntry {
    GuestBuffer* buffer;
    uint64_t hash;
};

// Keys are the host addresses of the game's vertex-buffer objects.
using BufferRangeTable = absl::flat_hash_map<uint64_t, std::vector<BufferRange>>;
using BufferContentTable = absl::flat_hash_map<uint64_t, GuestBuffer*>; // null while being filled
using BufferOwnerTable = std::unordered_map<uint64_t, std::vector<BufferOwnerEntry>>;
using DynamicBufferTable = absl::flat_hash_set<uint64_t>;

extern std::mutex BufferCacheLock;
extern BufferRangeTable BufferRangeMap;
extern BufferContentTable BufferContentMap;
extern BufferOwnerTable BufferOwnerMap; // 8 buckets at start, maximum load factor 1.0
extern DynamicBufferTable DynamicBufferSet;

// The game's guest word naming the vertex-buffer object that its buffer
// registration routine (0x2E67D0) has just set up for per-frame rewriting.
constexpr uint32_t kGuestDynamicBufferWord = 0x0055F8F0;

namespace BufferCache {

// The host buffer for vertices lowest..highest of the object bound to stream
// `stream` (StreamSourceTable), laid out at `hostStride` bytes a vertex:
// a range met before is not hashed again; a new content is built (the
// vertices rewritten by ApplyVertexPatch, or copied and repacked at the
// host stride), uploaded staged and listed under the object. Null (nothing
// kept) when no object is bound, the range lies outside guest memory (told
// once), or the heap has no memory for the record or its copy; the draw is
// then abandoned. Game threads that draw.
GuestBuffer* Lookup(uint32_t stream, uint32_t lowest, uint32_t highest, uint32_t hostStride);

} // namespace BufferCache

// Drops everything cached for the vertex-buffer object at guest address
// `object`: its ranges, its dynamic mark, and every host buffer built from it
// that the content map still names, each released with a ReleaseResource
// command (a hash that now names another buffer is left alone).
void FreeBufferCacheEntries(uint32_t object);

// Removes the entry of `*key` (an object's host address) from `map` under
// BufferCacheLock: 1 when there was one, else 0. Translated code calls it
// directly with BufferRangeMap before preparing a buffer for writing.
uint32_t BufferRangeErase(BufferRangeTable* map, const uint64_t* key);

// Whether the object (host address) is registered as dynamic.
bool IsDynamicBuffer(const void* object);

// The host address of `bytes` bytes at `offset` into the data of the game's
// vertex-buffer object `object` (at guest (Data | 0x80000000) + offset), or
// null when they do not lie inside the 4 GiB of guest memory; told once per
// process: "[Draw] Vertices outside guest memory were not drawn (...)".
const uint8_t* GuestVertexData(const void* object, uint64_t offset, uint64_t bytes);

// Destroys every cached host buffer and empties the four containers; the GPU
// must no longer use the buffers. Tests, before the device goes.
void ReleaseBufferCache();

// Guest entries (guest-call shape); each runs the game's routine it wraps,
// which removes its own arguments.
void DestroyResourceHook(X86Context& ctx, uint8_t* base);   // 0x2E6140
void PassThroughHook(X86Context& ctx, uint8_t* base);       // 0x2E6750
void RegisterPendingBuffer(X86Context& ctx, uint8_t* base); // 0x2E67D0
void ForgetGuestBuffer(X86Context& ctx, uint8_t* base);     // 0x3D5FE0
