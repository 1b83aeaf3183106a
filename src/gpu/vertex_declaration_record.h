// The record of a host vertex declaration: the input layout a graphics
// pipeline is built with, a host resource record in the physical guest heap
// (kind 6). The guest entries make and cache declarations
// (d3d/vertex_declaration.h); the render thread releases them.
#pragma once

#include <cstdint>
#include <type_traits>

#include "gpu/guest_resource.h"
#include "gpu/vertex_element.h"
#include "plume/render_types.h"

// The game's vertex streams (input slots 0-15).
constexpr uint32_t kDeclarationStreamCount = 16;
// Input slot of the render thread's default-attribute stream: inputs a
// declaration lacks read it. It lies past the game's streams, so a game that
// binds every stream (stream 15 included) keeps its data and the defaults
// still read the render thread's zeroed buffer at stride 0.
constexpr uint32_t kDefaultAttributeInputSlot = kDeclarationStreamCount;

struct VertexDeclaration {
    GuestResource resource;                   // header words zero, refCount (atomic), kind 6
    uint64_t hash;                            // XXH3-64 of the elements before the end element
    plume::RenderInputElement* inputElements; // owned array
    VertexElement* elements;                  // owned copy, end element included
    uint32_t inputElementCount;
    uint32_t elementCount; // copied elements, end element included
    uint8_t streamUsed[kDeclarationStreamCount];
};
static_assert(std::is_standard_layout_v<VertexDeclaration>);

// Releases what a declaration owns (its two arrays); the record's memory is
// the caller's. For the render thread's release of kind 6.
void DestroyVertexDeclarationContents(VertexDeclaration* declaration);
