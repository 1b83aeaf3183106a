// The index lists of indexed draws, kept on the GPU by content: every distinct
// list of 16-bit indices becomes one index GuestBuffer (kind 3) that is
// uploaded once and lives for the whole run; draws with equal lists share it.
// Any game thread; one lock guards the map and the records' index ranges
// (never held while waiting for the render thread).
#pragma once

#include <cstddef>
#include <cstdint>

struct GuestBuffer;

// Guest index format of the records (16-bit indices), and their host format.
constexpr uint32_t kGuestIndexFormat16 = 101;

// The lowest and highest index of a list.
struct IndexRange {
    uint32_t lowest = 0, highest = 0;
};

// The index buffer holding `indexCount` indices equal to those at `indices`
// (XXH3-64 of the bytes, looked up or inserted), and its index range (worked
// out from the list the first time, then kept in the record; a list without
// indices has 0..0). A new record is a physical-heap block with reference
// count 1, a plume buffer of the list's size on the GPU-upload heap where the
// device has one (else the default heap) and a data copy, uploaded staged.
// Null when the physical heap has no memory for the record or its copy
// (logged; nothing is kept).
GuestBuffer* FindOrCreateIndexBuffer(const uint16_t* indices, uint32_t indexCount, IndexRange* range);

// Distinct index lists held, and the record of a content hash (null when
// none). For tests and statistics.
size_t IndexBufferCacheSize();
GuestBuffer* FindIndexBufferByHash(uint64_t hash);

// Destroys every record (plume buffer, data copy, block) and empties the map.
// The GPU must no longer use them: tests, before the device goes.
void ReleaseIndexBufferCache();
