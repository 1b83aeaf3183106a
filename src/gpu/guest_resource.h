// The host records of the game's Direct3D resources: textures, surfaces
// (colour and depth render targets) and vertex and index buffers. Those the
// game sees live in the physical guest heap behind the object header, so the
// game holds them as ordinary guest pointers: the first 24 bytes are the Xbox
// resource header words, which the game's own code reads and writes; the host
// fields follow at fixed offsets (checked below, the game and translated code
// rely on them).
//
// Records are plain memory: they are placed into heap blocks, never
// constructed or destroyed as C++ objects. Owning fields are raw pointers
// released by the destroy functions of this file; the two hash maps of a
// surface live in storage inside the record and are reached through its
// accessors.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "plume/render_interface.h"

// What a record is; the render thread's release switches on it. 6-8 are the
// graphics translation's records (vertex declaration, vertex and pixel
// GuestShader), which share the common head.
enum class GuestResourceKind : uint32_t {
    Texture = 0,
    VolumeTexture = 1,
    VertexBuffer = 2,
    IndexBuffer = 3,
    ColorSurface = 4,
    DepthSurface = 5,
    VertexDeclaration = 6,
    VertexShader = 7,
    PixelShader = 8,
};

// The common head of every record (32 bytes).
struct GuestResource {
    // The Xbox resource header words in Xbox order.
    uint32_t common;
    uint32_t data;
    uint32_t lock;
    uint32_t format; // Xbox Format word: format code in bits 8-15
    uint32_t size;
    uint32_t parent;   // a surface's Parent word; textures do not use it
    uint32_t refCount; // 1 at creation
    GuestResourceKind kind;
};
static_assert(sizeof(GuestResource) == 32);

// The first 96 bytes of textures and surfaces: the host image a record shows.
struct GuestImage {
    GuestResource resource;
    plume::RenderTexture* ownedTexture;  // created for this record; null when it shows another's
    const plume::RenderTexture* texture; // the texture to bind (normally ownedTexture)
    uint64_t serial;                     // NextTextureSerial() when the texture was made
    plume::RenderTextureView* view;      // owned; null: the texture's default view
    uint32_t width, height;              // host size in texels (after scaling)
    uint32_t guestWidth, guestHeight;    // as the game asked
    plume::RenderFormat format;          // host render format
    uint32_t descriptorIndex;            // slot in the texture descriptor set
    plume::RenderTextureLayout layout;   // as tracked for barriers
    uint32_t reserved92;
};
static_assert(sizeof(GuestImage) == 96);

struct GuestSurface;

// The surfaces made from a texture: a growable array of pointers
// {begin, end, capacity} in plain memory, so the record stays plain.
struct GuestSurfaceList {
    GuestSurface** begin;
    GuestSurface** end;
    GuestSurface** capacity;

    size_t Count() const { return static_cast<size_t>(end - begin); }
    // Appends; false when no memory could be had (the list is unchanged).
    bool Append(GuestSurface* surface);
    // Removes every occurrence of `surface`, keeping the order of the rest.
    void Remove(const GuestSurface* surface);
    // Frees the storage; the list is empty afterwards.
    void Free();
};
static_assert(sizeof(GuestSurfaceList) == 24);

// GuestTexture: 184 bytes.
struct GuestTexture {
    GuestImage image;
    uint32_t depth; // the creation's depth (1 for 2D textures)
    plume::RenderTextureViewDimension viewDimension;
    uint8_t* cpuCopy; // texel data copy (physical heap), or null
    uint32_t cpuCopySize;
    uint32_t reserved116;
    plume::RenderTexture* auxiliaryTexture; // owned; released with the texture and on rebuilds (null here)
    GuestTexture* replacement;              // owned, host heap: bound instead of this one, or null
    const GuestTexture* descriptorSource;   // whose descriptor the binding uses instead, or null
    GuestSurfaceList surfaces;              // surfaces made from this texture
    uint8_t renderTarget;                   // 1: render-target usage with a renderable format
    uint8_t released;                       // released by the game
    uint8_t movieCandidate;
    uint8_t deleteOnRelease;                // host heap: the render thread deletes the record it releases
    uint32_t renderedRight, renderedBottom; // rendered extent, guest units
    uint8_t extentResetPending;
    uint8_t reserved181[3];
};

// A framebuffer a surface keeps for one colour attachment.
struct FramebufferCacheEntry {
    uint64_t key; // the colour attachment's plume texture, 0 without colour
    std::unique_ptr<plume::RenderFramebuffer> framebuffer;
    uint64_t serial; // of the colour surface (the depth surface without colour) when it was made
};
using FramebufferCache = absl::flat_hash_map<uint64_t, FramebufferCacheEntry>;
constexpr size_t kFramebufferCacheStorage = 64;
static_assert(sizeof(FramebufferCache) <= kFramebufferCacheStorage);

// GuestSurface: 248 bytes.
struct GuestSurface {
    GuestImage image;
    uint32_t xboxFormat; // as created
    uint32_t reserved100;
    alignas(8) uint8_t framebufferStorage[kFramebufferCacheStorage];
    uint32_t sampleCount; // 1
    uint32_t reserved172;
    alignas(8) uint8_t secondMapStorage[kFramebufferCacheStorage];
    GuestTexture* parentTexture; // whose texture this surface shows, or null

    // Framebuffers made for this surface as the bound depth surface (or the
    // colour surface bound without depth), keyed by the colour attachment.
    FramebufferCache& Framebuffers() { return *std::launder(reinterpret_cast<FramebufferCache*>(framebufferStorage)); }
    // A second map of the same shape; nothing fills it yet.
    FramebufferCache& SecondMap() { return *std::launder(reinterpret_cast<FramebufferCache*>(secondMapStorage)); }
};

// GuestBuffer: 88 bytes.
struct GuestBuffer {
    GuestResource resource;      // header words unused (a vertex buffer sets the first to 1)
    plume::RenderBuffer* buffer; // owned
    uint64_t hash;               // content hash of the data
    uint8_t* data;               // host copy (physical heap block, at least 1 byte)
    uint32_t byteSize;
    plume::RenderFormat hostIndexFormat; // index records: R16_UINT
    uint32_t guestIndexFormat;           // index records: 101 (16-bit)
    uint8_t uploadDeferred;
    uint8_t setsDataBit;
    uint8_t dataWritten;
    uint8_t reserved71;
    uint8_t indexRangeKnown;
    uint8_t reserved73[3];
    uint32_t minIndex, maxIndex;
    uint32_t reserved84;
};

// Layers of a cube texture.
constexpr uint32_t kCubeFaces = 6;

// Physical-heap blocks (object header included) of each record.
constexpr uint32_t kGuestTextureBlockSize = 200;
constexpr uint32_t kGuestSurfaceBlockSize = 264;
constexpr uint32_t kGuestBufferBlockSize = 104;

static_assert(std::is_standard_layout_v<GuestTexture> && std::is_trivially_copyable_v<GuestTexture>);
static_assert(std::is_standard_layout_v<GuestSurface> && std::is_trivially_copyable_v<GuestSurface>);
static_assert(std::is_standard_layout_v<GuestBuffer> && std::is_trivially_copyable_v<GuestBuffer>);
static_assert(sizeof(GuestTexture) == 184 && sizeof(GuestSurface) == 248 && sizeof(GuestBuffer) == 88);

#define TW_RECORD_OFFSET(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)
TW_RECORD_OFFSET(GuestImage, resource.refCount, 24);
TW_RECORD_OFFSET(GuestImage, resource.kind, 28);
TW_RECORD_OFFSET(GuestImage, ownedTexture, 32);
TW_RECORD_OFFSET(GuestImage, texture, 40);
TW_RECORD_OFFSET(GuestImage, serial, 48);
TW_RECORD_OFFSET(GuestImage, view, 56);
TW_RECORD_OFFSET(GuestImage, width, 64);
TW_RECORD_OFFSET(GuestImage, height, 68);
TW_RECORD_OFFSET(GuestImage, guestWidth, 72);
TW_RECORD_OFFSET(GuestImage, guestHeight, 76);
TW_RECORD_OFFSET(GuestImage, format, 80);
TW_RECORD_OFFSET(GuestImage, descriptorIndex, 84);
TW_RECORD_OFFSET(GuestImage, layout, 88);
TW_RECORD_OFFSET(GuestTexture, depth, 96);
TW_RECORD_OFFSET(GuestTexture, viewDimension, 100);
TW_RECORD_OFFSET(GuestTexture, cpuCopy, 104);
TW_RECORD_OFFSET(GuestTexture, cpuCopySize, 112);
TW_RECORD_OFFSET(GuestTexture, auxiliaryTexture, 120);
TW_RECORD_OFFSET(GuestTexture, replacement, 128);
TW_RECORD_OFFSET(GuestTexture, descriptorSource, 136);
TW_RECORD_OFFSET(GuestTexture, surfaces, 144);
TW_RECORD_OFFSET(GuestTexture, renderTarget, 168);
TW_RECORD_OFFSET(GuestTexture, released, 169);
TW_RECORD_OFFSET(GuestTexture, movieCandidate, 170);
TW_RECORD_OFFSET(GuestTexture, renderedRight, 172);
TW_RECORD_OFFSET(GuestTexture, renderedBottom, 176);
TW_RECORD_OFFSET(GuestTexture, extentResetPending, 180);
TW_RECORD_OFFSET(GuestSurface, xboxFormat, 96);
TW_RECORD_OFFSET(GuestSurface, framebufferStorage, 104);
TW_RECORD_OFFSET(GuestSurface, sampleCount, 168);
TW_RECORD_OFFSET(GuestSurface, secondMapStorage, 176);
TW_RECORD_OFFSET(GuestSurface, parentTexture, 240);
TW_RECORD_OFFSET(GuestBuffer, buffer, 32);
TW_RECORD_OFFSET(GuestBuffer, hash, 40);
TW_RECORD_OFFSET(GuestBuffer, data, 48);
TW_RECORD_OFFSET(GuestBuffer, byteSize, 56);
TW_RECORD_OFFSET(GuestBuffer, hostIndexFormat, 60);
TW_RECORD_OFFSET(GuestBuffer, guestIndexFormat, 64);
TW_RECORD_OFFSET(GuestBuffer, uploadDeferred, 68);
TW_RECORD_OFFSET(GuestBuffer, setsDataBit, 69);
TW_RECORD_OFFSET(GuestBuffer, dataWritten, 70);
TW_RECORD_OFFSET(GuestBuffer, indexRangeKnown, 72);
TW_RECORD_OFFSET(GuestBuffer, minIndex, 76);
TW_RECORD_OFFSET(GuestBuffer, maxIndex, 80);
#undef TW_RECORD_OFFSET

// The next texture serial: a process-wide atomic counter starting at 1,
// taken each time a plume texture is made for a record. Any thread.
uint64_t NextTextureSerial();

// Builds the two empty maps of a zeroed surface record. Any thread.
void InitSurfaceMaps(GuestSurface* surface);

// Frees what a GuestTexture owns (not the record itself): the surface-list
// storage; a replacement texture the same way, then its 184 bytes; then the
// auxiliary texture, the view and the owned texture, in this order. Also the
// deleter of the host-heap textures of the UI. The GPU must no longer use
// them. Render thread (or the owner of a host-heap texture).
void DestroyGuestTexture(GuestTexture* texture);

// Frees what a surface owns: both maps (releasing every framebuffer of the
// framebuffer cache), then the view and the owned texture. The record's
// memory is the caller's. Render thread.
void DestroySurfaceContents(GuestSurface* surface);

// Frees what a host-heap surface owns and deletes it (made with
// CreateHostSurface). Render thread.
void DestroyTextureRecord(GuestSurface* surface);

// A zeroed surface record on the host heap with its maps built; null when no
// memory could be had. Freed with DestroyTextureRecord. Any thread.
GuestSurface* CreateHostSurface();

// Frees what a buffer record owns: the plume buffer and the data copy. The
// record's memory is the caller's. Render thread.
void DestroyGuestBufferContents(GuestBuffer* buffer);
