// The game's Direct3D device-state routines as the host mirrors them: device
// creation (the back-buffer record moves into guest memory, the guest state
// arrays are located), the default surfaces, surface creation, render
// target, viewport, transforms, clears, resource release under the
// render-target lock, stream sources, present, the frame waits and two stubs.
// Each guest entry runs the game's routine where it keeps guest-side
// bookkeeping, then queues render commands or updates the host copies of the
// device state that the draw path reads. All of them run on game threads.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/x86_context.h"

class IConfigDef;
struct GuestSurface;

// Guest data the entries read.
constexpr uint32_t kGuestDevicePointer = 0x003E0A18;          // u32: the game's device object
constexpr uint32_t kDeviceZScaleOffset = 0x948;               // f32 in the device: the game's Z scale
constexpr uint32_t kDeviceColorSurfaceOffset = 0x1A14;        // u32: the default colour surface
constexpr uint32_t kDeviceSecondSurfaceOffset = 0x1A20;       // u32: the second default surface
constexpr uint32_t kGuestTextureStageStateArray = 0x003E0580; // 4 stages x 32 u32
constexpr uint32_t kGuestTextureStageStateBytes = 512;
// Guest threads that pace their frame waits at 60 Hz whatever the limit.
constexpr uint32_t kMiddlewareThreadEntryA = 0x003291E0;
constexpr uint32_t kMiddlewareThreadEntryB = 0x00329260;
// The second default surface's host replacement: a 512 x 512 D24S8 target.
constexpr uint32_t kDefaultDepthSurfaceSide = 512;
constexpr uint32_t kDefaultDepthSurfaceFormat = 0x2E;
// Stream sources the host keeps.
constexpr uint32_t kStreamSourceCount = 16;

// The viewport as last given to SetViewportImpl (width and height clamped).
struct ViewportCopy {
    float x = 0.0f, y = 0.0f, width = 640.0f, height = 480.0f, minDepth = 0.0f, maxDepth = 1.0f;
};

// The game's 24-byte viewport record.
struct GuestViewport {
    uint32_t x, y, width, height;
    float minDepth, maxDepth;
};
static_assert(sizeof(GuestViewport) == 24);

struct StreamSource {
    void* vertexBuffer = nullptr; // host pointer of the game's vertex-buffer object
    uint32_t stride = 0;
};

// Host state the entries keep (game threads; the draw entries read it).
extern GuestSurface* CurrentColorTarget; // the colour target of the last SetRenderTargetImpl
extern ViewportCopy CurrentViewport;
extern float DepthScale;                  // of the current depth target, 1.0 at start
extern GuestSurface* BackBufferSurface;   // the back-buffer record once moved into guest memory
extern GuestSurface* DefaultDepthSurface; // the second default surface's replacement
extern uint32_t* GuestTextureStageStates; // host pointer of the guest array once the device exists
extern std::array<StreamSource, kStreamSourceCount> StreamSourceTable;

// Runs the game's SetRenderTarget routine with `ctx` under RenderTargetMutex
// (esp is taken back by the 12 bytes the routine removed, for the caller to
// add again), then: the depth scale (the device's Z scale when positive,
// else the depth surface's format scale, else 1.0), SetRenderTarget
// {colour}, the viewport reset to the whole colour target (nothing without
// one), SetDepthStencil {depth}, the current colour target, and the
// fixed-function set-up marked invalid. Translated code calls it directly.
void SetRenderTargetImpl(X86Context& ctx, GuestSurface* colour, GuestSurface* depth);

// Clamps `viewport` to `target`'s guest size (width and height become
// max(0, min(edge - x, width)) and the same for y), stores it and queues
// SetViewport with the fixed-function flag. Either pointer null: nothing.
void SetViewportImpl(const GuestViewport* viewport, const GuestSurface* target);

// Paces the calling guest thread to the frame-rate target (60 Hz for the two
// middleware threads, never below 60 Hz otherwise) on a pacer of its own,
// with the thread's timer.
void FrameWaitAtTargetRate();

// The frame wait's period for a refresh rate, FPS, VSync and the calling
// guest thread's entry address: 10^9 / rate ns rounded to nearest (ties to
// even), the rate 60 for the two middleware threads, else max(60, target).
int64_t FrameWaitPeriodNs(int refresh, int fps, bool vsync, uint32_t threadEntry);

// The value-changed callback of the video settings: ResolutionScale and
// AspectRatio (or a refit already pending) mark the render size for a
// refit, raise ResolutionChangedFlag, refit the back buffer and work out the
// aspect parameters again. Other settings do nothing. Any thread.
void OnVideoSettingChanged(const IConfigDef* definition);

// Guest entries (guest-call shape).
// Installs what runs first thing when the game creates its device (the
// achievements decode their icons; AchievementManager::Install). Main
// thread, at start-up; null removes it.
void SetCreateDeviceListener(void (*listener)());

void CreateDeviceHook(X86Context& ctx, uint8_t* base);       // 0x3DDAB0
void EnumAdapterModesHook(X86Context& ctx, uint8_t* base);   // 0x3DD950
void CreateLevelSurfaceHook(X86Context& ctx, uint8_t* base); // 0x3DA010
void CreateSurfaceHook(X86Context& ctx, uint8_t* base);      // 0x3DA0A0
void ReplaceDefaultSurfaces(X86Context& ctx, uint8_t* base); // 0x3D5140
void SetRenderTargetHook(X86Context& ctx, uint8_t* base);    // 0x3D0040
void SetViewportHook(X86Context& ctx, uint8_t* base);        // 0x3D0680
void SetTransformHook(X86Context& ctx, uint8_t* base);       // 0x3CFCD0
void ClearHook(X86Context& ctx, uint8_t* base);              // 0x3D6BF0
void LockedGuestCall(X86Context& ctx, uint8_t* base);        // 0x3D5F10
void SetStreamSourceHook(X86Context& ctx, uint8_t* base);    // 0x3D1E10
void PresentHook(X86Context& ctx, uint8_t* base);            // 0x3DD560
// Replaces the game's loading-screen routine at 0x2DDC00: the low bit of its
// third argument becomes the calling thread's present mode
// (SetCurrentPresentMode, gpu/present.h) while the game's routine runs (it
// removes its own arguments and sets eax); the mode is 1 again afterwards.
void PresentModeScope(X86Context& ctx, uint8_t* base);     // 0x2DDC00
void WaitForNextFrameHook(X86Context& ctx, uint8_t* base); // 0x328F40, 0x342960, 0x3CFE70
void ReturnFourStub(X86Context& ctx, uint8_t* base);       // 0x5C6E0, 0x3DD8B0

// Puts the host state above back to its start values (tests).
void ResetDeviceStateEntries();

// Registers the entries' device callbacks with the render core (their
// device state is reset when the device goes, ResetDeviceStateEntries) and
// installs the program's services of CreateShader (the translators, the host
// device, the recorded stage textures). Main thread, at start-up before
// CreateHostDevice.
void InstallD3DEntries();
