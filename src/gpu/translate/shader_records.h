// The graphics translation's records that the render core reads: shader
// records (kinds 7 and 8), host vertex declarations (kind 6) and the
// fixed-function vertex-shader rows. Only the fields the render thread and
// the pipeline lookup rely on are here; the translation fills them (until it
// does, shaders carry no content hash and no compiled code).
#pragma once

#include <cstdint>

#include "gpu/guest_resource.h"
#include "plume/render_interface.h"

// A vertex or pixel shader record: the common head, then the translation's
// fields.
struct GuestShader {
    GuestResource resource;         // kind 7 (vertex) or 8 (pixel)
    uint64_t hash;                  // content hash (XXH3-64); 0 until the translation gives one
    plume::RenderShader* shader;    // owned compiled shader; null until compiled
    plume::RenderShader** variants; // owned array of linked variants (each owned), or null
    uint32_t variantCount;
    uint32_t specialisationMask; // pixel shaders: the bits of the state's last word the shader reads
};

// Vertex-input semantics of a declaration element (Direct3D 9 usage codes).
enum class VertexUsage : uint8_t {
    Position = 0,
    BlendWeight = 1,
    BlendIndices = 2,
    Normal = 3,
    PointSize = 4,
    TexCoord = 5,
    Tangent = 6,
    Binormal = 7,
    TessFactor = 8,
    PositionT = 9,
    Color = 10,
    Fog = 11,
    Depth = 12,
    Sample = 13,
};

// One element of a host vertex declaration.
struct GuestVertexElement {
    uint8_t stream; // 0-15
    VertexUsage usage;
    uint8_t usageIndex;
    uint8_t reserved;
    uint32_t offset; // bytes from the vertex start
    plume::RenderFormat format;
    uint32_t reserved12;
};
static_assert(sizeof(GuestVertexElement) == 16);

// Elements a pipeline key holds.
constexpr uint32_t kMaxKeyedVertexElements = 32;
constexpr uint32_t kVertexDeclarationStreams = 16;

// A host vertex declaration (made and cached by the translation).
struct GuestVertexDeclaration {
    GuestResource resource;       // kind 6
    uint64_t hash;                // content hash; 0 until the translation gives one
    GuestVertexElement* elements; // owned (std::malloc)
    uint32_t elementCount;
    uint8_t streamUsed[kVertexDeclarationStreams]; // non-zero: an element reads the stream
    void* patchRecords; // owned (std::malloc): the translation's vertex-patch records, or null
};

// A row of the fixed-function vertex-shader table.
struct FixedFunctionVertexShaderRow {
    uint64_t key; // the row's shader key; 0 until the fixed-function emulation computes one
};

// Frees what a shader record owns: its compiled shader and every linked
// variant (and their array). The record's memory is the caller's. Render thread.
void DestroyGuestShaderContents(GuestShader* shader);

// Frees the two allocations a vertex declaration owns. The record's memory
// is the caller's. Render thread.
void DestroyVertexDeclarationContents(GuestVertexDeclaration* declaration);
