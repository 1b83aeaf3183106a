// The render size every guest render target is scaled to, the sets of
// render-target records, and their rebuild after the render size changed.
// The sets, the framebuffer attachment map and the render size are guarded
// by ResourceMapLock.
#pragma once

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <cstdint>
#include <mutex>

#include "gpu/guest_resource.h"

// The screen the game's render targets are laid out for.
constexpr uint32_t kGuestScreenWidth = 640;
constexpr uint32_t kGuestScreenHeight = 480;

// The resource-map lock (recursive, as the critical section it stands for).
// Taken before the texture descriptor free list's lock and before the
// initialisation-queue lock, never after them.
extern std::recursive_mutex ResourceMapLock;

// GuestTexture records created with render-target usage.
extern absl::flat_hash_set<GuestTexture*> RenderTargetTextureSet;
// GuestSurface records made by CreateSurface.
extern absl::flat_hash_set<GuestSurface*> SurfaceSet;
// For each colour attachment's plume texture, the surfaces whose framebuffer
// cache holds a framebuffer with it (written where framebuffers are made).
extern absl::flat_hash_map<const plume::RenderTexture*, absl::flat_hash_set<GuestSurface*>> AttachmentUsers;

struct RenderSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The current render size (under ResourceMapLock). Any thread.
RenderSize GetRenderSize();
// Sets the render size and, when it differs from the current one, raises
// ResolutionChangedFlag. Under ResourceMapLock; any thread.
void PublishRenderSize(RenderSize size);

// The host size of a render target of guest size w x h at the render size
// and `scale` (ResolutionScale): max(1, trunc(scale * (w / 640 * width)))
// and the same for h against 480, in single-precision floats.
RenderSize ScaleRenderTargetSize(uint32_t guestWidth, uint32_t guestHeight, RenderSize renderSize, float scale);
// The same at the current render size and ResolutionScale, each side at most
// the device's largest image (HostDeviceCapabilities.maxTextureSize, once known).
RenderSize ScaleRenderTarget(uint32_t guestWidth, uint32_t guestHeight);

// The swap-chain size cropped to the AspectRatio setting (1-5: 4:3, 16:9,
// 16:10, 5:4, 21:9; anything else keeps the size). A size of zero stays.
RenderSize FitSizeToAspect(uint32_t width, uint32_t height, uint32_t aspectRatio);

// Recomputes the render size from the swap chain's size and AspectRatio and
// publishes it. A swap chain without area (or none) keeps the render size.
// Called by translated code; any thread.
void FitBackBufferToAspect();

// Removes every framebuffer that uses `texture` as its colour attachment from
// the caches of the surfaces AttachmentUsers lists for it, then the texture's
// entry. Takes ResourceMapLock. Render thread.
void ForgetFramebuffersOf(const plume::RenderTexture* texture);

// Makes a record's render-target texture anew at its guest size scaled to
// the current render size: forgets the old texture's framebuffers, releases
// the view, creates the texture (a colour or depth target), clears it on the
// initialisation queue (colour 0,0,0,1 or depth 1.0) leaving it in
// shader-read layout, stores the host size, gives a depth target a new view,
// and puts the texture at the record's descriptor slot. A texture that cannot
// be made leaves the record without one (logged). Render thread, under
// ResourceMapLock.
void RecreateRenderTargetTexture(GuestImage& record, bool colour);

// The render-target rebuild after a render-size change: every texture of
// RenderTargetTextureSet with its surfaces, then every surface of SurfaceSet.
// Render thread, under ResourceMapLock.
void RebuildRenderTargets();

// Releases every framebuffer of a surface's cache and empties it.
void ClearFramebufferCache(GuestSurface* surface);

// Empties the sets and the render size (device teardown in tests).
void ResetRenderTargetState();
