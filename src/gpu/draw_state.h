// The draw-state flush: before every draw the render thread turns what the
// commands changed into GPU state on the frame's command list (texture
// layouts, framebuffer, viewport and scissor, the pipeline found by hashing
// the runtime pipeline state, constant blocks, vertex and index buffers),
// redoing only what is flagged dirty. Also the texture-barrier map, the
// framebuffer cache and the generated quad-list indices. Render thread only.
#pragma once

#include <cstdint>

#include "plume/render_interface.h"

struct GuestImage;
struct GuestSurface;
struct RenderThreadState;
struct SharedConstants;

// How the render thread turns its state into a pipeline. The render core
// builds no pipeline itself: the graphics translation installs both
// functions at start-up (InstallGraphicsTranslation), and a draw finds no
// pipeline (and is skipped) while none is installed.
struct DrawPipelineSource {
    // The fixed-function pixel variant's key hash of the shared constants.
    uint64_t (*fixedFunctionPixelKey)(const SharedConstants& shared) = nullptr;
    // The pipeline of the state's runtime pipeline state, found or built
    // and entered in the pipeline map; null when it cannot be built (the
    // callee tells). Render thread.
    const plume::RenderPipeline* (*pipelineOf)(RenderThreadState& state) = nullptr;
};

// Installs the pipeline source. Main thread at start-up (or a test before
// its render thread runs).
void SetDrawPipelineSource(const DrawPipelineSource& source);

// Layout codes the render thread requests.
constexpr plume::RenderTextureLayout kLayoutShaderRead = plume::RenderTextureLayout::SHADER_READ;
constexpr plume::RenderTextureLayout kLayoutColorTarget = plume::RenderTextureLayout::COLOR_WRITE;
constexpr plume::RenderTextureLayout kLayoutDepthTarget = plume::RenderTextureLayout::DEPTH_WRITE;
constexpr plume::RenderTextureLayout kLayoutCopyDestination = plume::RenderTextureLayout::COPY_DEST;
constexpr plume::RenderTextureLayout kLayoutPresent = plume::RenderTextureLayout::PRESENT;

// Flushes the state for a draw whose topology and fixed-function flag the
// handler has stored (see the algorithm in docs/render_core.md). False when
// the draw must not be recorded: no target in use, a viewport without area,
// or a pipeline that could not be built (told once per hash).
bool FlushDrawState();

// Requests `layout` for the record's texture (a GuestTexture or a
// GuestSurface; both begin with a GuestImage). Nothing without a texture. A
// surface that shows its parent texture's texture is checked against the
// parent first: when the parent is gone or now holds another texture or
// serial, the surface's texture is cleared and nothing is requested; its
// layout is tracked on the parent, which owns the texture.
void TrackTextureLayout(GuestImage* record, plume::RenderTextureLayout layout);

// Records one `barriers` call (graphics and copy stages) for every requested
// layout, then empties the request map.
void FlushTextureBarriers();

// Removes a texture from the requested layouts (its texture is going away).
void ForgetTextureLayout(const plume::RenderTexture* texture);

// Binds the framebuffer of a colour and a depth target (either may be null)
// when the framebuffer is dirty or `force` is set. Framebuffers are cached
// on the depth record (the colour record without depth) by the colour
// texture, and made anew when the primary target's serial changed. After a
// forced bind the framebuffer stays dirty, so the next draw binds its own.
void BindFramebuffer(GuestSurface* color, GuestSurface* depth, bool force);

// Binds indices that draw `vertexCount` vertices as quads (two triangles
// each, 6 indices a quad) from the slot's upload pool, uploading them once
// per frame (again only when more are needed), and returns the index count
// (6 x vertexCount / 4).
uint32_t BuildQuadListIndices(uint32_t vertexCount);

// Bytes per element of a render format as texture copies count it (a 4x4
// block for the block formats 54-74); 1 for any other value.
uint32_t RenderFormatByteSize(plume::RenderFormat format);

// Whether a render format stores 4x4 blocks, so a copy's row length counts
// blocks of 4 texels.
bool RenderFormatIsBlockRow(plume::RenderFormat format);
