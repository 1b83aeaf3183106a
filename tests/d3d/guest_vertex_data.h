// The game-side vertex data of draw tests: vertex descriptions (the header
// of a vertex-shader object, as a handle) and vertex-buffer objects over data
// in the physical heap. Every block made is appended to `keep`, for the test
// to free.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "gpu/translate/xbox_vertex_format.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"

// An attribute of a description: its slot and {stream, offset, Xbox type}.
struct DescribedAttribute {
    uint32_t slot, stream, offset, type;
};

// A vertex-shader object holding only these attributes (every other slot
// without data); its handle (object address | 1).
inline uint32_t MakeVertexDescription(std::initializer_list<DescribedAttribute> attributes, std::vector<void*>& keep) {
    auto* format = static_cast<XboxVertexFormat*>(GuestHeap::Alloc(sizeof(XboxVertexFormat)));
    keep.push_back(format);
    std::memset(format, 0, sizeof *format);
    for (VertexAttributeSlot& slot : format->slots) slot.type = kXboxVertexTypeNone;
    for (const DescribedAttribute& a : attributes) format->slots[a.slot] = {a.stream, a.offset, a.type, 0, 0, {}};
    return HostToGuest(format) | 1;
}

// A game vertex-buffer object (six header words, Data the second) over a
// physical-heap copy of `size` bytes.
inline void* MakeGuestVertexBuffer(const void* bytes, size_t size, std::vector<void*>& keep) {
    void* data = GuestHeap::AllocPhysical(size + kPhysicalHeaderSize);
    keep.push_back(data);
    std::memcpy(data, bytes, size);
    auto* object = static_cast<uint32_t*>(GuestHeap::Alloc(24));
    keep.push_back(object);
    const uint32_t words[6] = {1, HostToGuest(data), 0, 0, 0, 0};
    std::memcpy(object, words, sizeof words);
    return object;
}
