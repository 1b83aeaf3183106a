// GuestShader: the host record of one vertex program or register-combiner
// pixel shader, identified by the XXH3-64 hash of its content. Records live
// in the physical guest heap like every host resource record (common head
// first: six zero header words, reference count, kind) and stay for the
// whole run; nothing in the translation lowers a reference count.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "gpu/guest_resource.h"
#include "plume/render_interface.h"
#include "runtime/host_critical_section.h"
#include "shader/hlsl_compiler.h"

struct PrebuiltShaderRow;

// A linked variant of a prebuilt shader for one specialisation value.
struct GuestShaderVariant {
    uint32_t value = 0;
    std::unique_ptr<plume::RenderShader> shader;
};

struct GuestShader {
    GuestResource resource;         // refCount (atomic, 1 at creation), kind 7 vertex or 8 pixel
    HostCriticalSection lock;       // recursive; guards shader, variants, linkedBlobs, library
    plume::RenderShader* shader;    // owned compiled host shader; null until created
    PrebuiltShaderRow* prebuiltRow; // null for shaders made at run time
    uint64_t hash;                  // content hash; 0 for records known only by their row
    absl::flat_hash_map<uint32_t, GuestShaderVariant> variants; // linked variants by specialisation value
    std::vector<std::shared_ptr<HlslBlob>> linkedBlobs;         // their blobs, kept with the record
    std::shared_ptr<HlslBlob> library;                          // the row's code wrapped for the linker
    // Input locations a vertex shader's SPIR-V declares but never reads (the
    // compiler drops them): a pipeline leaves the declaration's elements at
    // these locations out. 0 (keep every element) for pixel shaders and for
    // shaders whose code was not looked at.
    uint32_t unreadInputLocations;
    // Input locations a vertex shader reads as integers (the skinned
    // templates' bone indices): a pipeline feeds the declaration's elements
    // there in an integer format, and every other element in a format a float
    // input reads. 0 for pixel shaders and shaders whose code was not looked at.
    uint32_t integerInputLocations;
};
static_assert(std::is_standard_layout_v<GuestShader>); // the common head is at offset 0

// A new record of `kind` (GuestResourceKind::VertexShader or PixelShader) in
// the physical heap, 16-byte aligned, under the heap's lock: refCount 1,
// every field after the lock zero or empty. Null only when the heap is
// exhausted (logged). Any thread.
GuestShader* CreateGuestShaderRecord(GuestResourceKind kind);

// Raises the reference count by one with an atomic compare-and-swap loop.
void AddGuestShaderReference(GuestShader* shader);

// Destroys a record's contents (its host shader, variants and blobs); the
// record's memory is the caller's to free afterwards. For the render
// thread's release of kinds 7 and 8, and for a record that never got a host
// shader.
void DestroyGuestShaderContents(GuestShader* shader);
