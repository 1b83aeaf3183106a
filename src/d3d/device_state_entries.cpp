/*
 * Stands in for the game's graphics device routines, keeping host copies of the device state and
 * turning the calls into commands for the render thread. A hook takes its arguments from the guest
 * stack or registers, in many cases runs the game's own routine too, and then updates the host
 * side. Arguments are read first, because the game's routine moves the stack pointer and may
 * change registers. Device creation has to come first, since it places the back-buffer record in
 * guest memory and connects the guest state arrays. Changes of render target and one further game
 * routine share a mutex.
 */
#include "d3d/device_state_entries.h"

#include <atomic>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "base/log.h"
#include "config/config.h"
#include "d3d/create_shader.h"
#include "d3d/fixed_function_invalidation.h"
#include "d3d/transform_matrices.h"
#include "d3d/vertex_shader_state.h"
#include "gpu/aspect_ratio.h"
#include "gpu/frame_pacer.h"
#include "gpu/frame_rate_target.h"
#include "gpu/guest_resource.h"
#include "gpu/guest_resource_creation.h"
#include "gpu/host_device.h"
#include "gpu/present.h"
#include "gpu/render_command_queue.h"
#include "gpu/render_targets.h"
#include "gpu/render_thread.h"
#include "gpu/render_thread_state.h"
#include "gpu/texture_scale_constants.h"
#include "gpu/translate/pixel_shader_constants.h"
#include "gpu/translate/render_state_array.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "runtime/guest_thread.h"
#include "runtime/translated_routines.h"
#include "window/render_size_flags.h"

// Written by SetRenderTargetImpl and read by SetViewportHook, which needs the target's size to
// clip a viewport.
GuestSurface* CurrentColorTarget = nullptr;
ViewportCopy CurrentViewport;
float DepthScale = 1.0f;
// Also serves as the mark that the back buffer has been moved: RelocateBackBuffer does nothing
// while it is set.
GuestSurface* BackBufferSurface = nullptr;
GuestSurface* DefaultDepthSurface = nullptr;
// Points into guest memory from device creation until the reset, so the game's own writes show
// through it.
uint32_t* GuestTextureStageStates = nullptr;
std::array<StreamSource, kStreamSourceCount> StreamSourceTable {};

namespace {

// Bytes each entry removes from the guest stack (the return slot and its
// arguments) where it does not run the game's routine, or runs it and then
// sets esp itself.
constexpr unsigned kCreateDeviceArgumentWords = 6;     // pops 28
constexpr unsigned kEnumAdapterModesArgumentWords = 3; // pops 16
constexpr unsigned kSetRenderTargetArgumentWords = 2;  // pops 12
constexpr unsigned kClearArgumentWords = 6;            // pops 28
constexpr unsigned kOneArgumentWord = 1;               // pops 8
// The return slot takes 4 bytes and each argument word 4 more, so two arguments make 4 + 4 * 2 =
// 12.
constexpr uint32_t kSetRenderTargetPops = 4 + 4 * kSetRenderTargetArgumentWords;
constexpr uint32_t kCreateDevicePops = 4 + 4 * kCreateDeviceArgumentWords;
constexpr uint32_t kReturnFourResult = 4;
// The loading screen's present mode sits in the third argument word of its routine.
constexpr uint32_t kPresentModeArgumentOffset = 12;

// The mode every adapter-mode query answers, and the formats by mode index & 3.
constexpr uint32_t kModeWidth = 640, kModeHeight = 480, kModeRefreshRate = 60, kModeFlags = 0x120;
// Indexed with the low two bits of the mode index, so mode 5 uses entry 5 & 3 = 1, which is 0x11.
constexpr uint32_t kModeFormats[4] = {0x1E, 0x11, 0x1C, 0x12};
// Copied byte for byte into the game's buffer, so the order and size of the fields are part of the
// interface with the game.
struct GuestDisplayMode {
    uint32_t width, height, refreshRate, flags, format;
};
static_assert(sizeof(GuestDisplayMode) == 20);

// The Xbox resource header words a replacement record takes over.
constexpr size_t kHeaderWordBytes = 6 * sizeof(uint32_t);
// The viewport SetRenderTargetImpl resets to: the whole target.
constexpr uint32_t kWholeTarget = INT_MAX;
// The frame wait never paces below this rate.
constexpr int kLowestFrameWaitRate = 60;
constexpr double kNsPerSecond = 1e9;
constexpr uint8_t kColourChannelMax = 255;

LogOnce gTransformIndexTold;
LogOnce gStreamNumberTold;
// One pacer per thread, so threads that wait at different rates do not disturb each other's period
// or timing.
thread_local std::optional<FramePacer> tFrameWaitPacer;

// Moves 6 * 4 = 24 bytes. The words are what the game itself reads of a resource, so a replacement
// record must carry them before the game gets its address.
void CopyHeaderWords(void* to, const void* from) {
    std::memcpy(to, from, kHeaderWordBytes);
}

// At the game's device creation: a guest-memory copy of the host back-buffer
// record, owning what the old one owned (its maps move too). Null when the
// physical heap has no room (logged); the old record stays in use then.
GuestSurface* MoveBackBufferIntoGuestMemory(GuestSurface* old) {
    void* memory = GuestHeap::AllocPhysical(kGuestSurfaceBlockSize);
    if (!memory) {
        LogError("CreateDeviceHook", "The physical heap has no {} bytes for the back-buffer record",
                 kGuestSurfaceBlockSize);
        return nullptr;
    }
    auto* moved = static_cast<GuestSurface*>(memory);
    // The byte copy stops where the map storage begins, because the maps are live objects that
    // cannot be duplicated as raw bytes. The plain fields that need copying besides are assigned
    // one by one below.
    std::memcpy(static_cast<void*>(moved), old, offsetof(GuestSurface, framebufferStorage));
    moved->sampleCount = old->sampleCount;
    moved->reserved172 = old->reserved172;
    moved->parentTexture = old->parentTexture;
    // The block from the heap holds no constructed maps yet, so they must be set up before
    // anything is move-assigned to them.
    InitSurfaceMaps(moved);
    moved->Framebuffers() = std::move(old->Framebuffers());
    moved->SecondMap() = std::move(old->SecondMap());
    old->Framebuffers().clear();
    old->SecondMap().clear();
    // The texture and view now belong to the new record.
    old->image.ownedTexture = nullptr;
    old->image.texture = nullptr;
    old->image.view = nullptr;
    return moved;
}

// Every reference to the old back-buffer record now names the new
// one, and the old record goes.
void RelocateBackBuffer() {
    // Does its work once per device. If the heap had no room, BackBufferSurface stays null and the
    // next device creation tries again.
    if (!HostDevice || !HostDevice->backBuffer || BackBufferSurface) return;
    GuestSurface* old = HostDevice->backBuffer;
    // Held from before the record is moved until the old one is gone, so code that takes this lock
    // cannot see the attachment lists half changed.
    std::lock_guard lock(ResourceMapLock);
    GuestSurface* moved = MoveBackBufferIntoGuestMemory(old);
    if (!moved) return;
    for (auto& [texture, users] : AttachmentUsers) {
        // The new record is added only where the old one was listed. This changes the inner set
        // and not the map being walked, so the iteration stays valid.
        if (users.erase(old)) users.insert(moved);
    }
    RenderThreadState& state = RenderState();
    // Both bindings are compared, because a pointer left in either would dangle once the old
    // record is destroyed.
    if (state.colorTarget == old) state.colorTarget = moved;
    if (state.depthTarget == old) state.depthTarget = moved;
    HostDevice->backBuffer = moved;
    BackBufferSurface = moved;
    // Must come last: the texture, view and maps have been handed over and the references above
    // renamed, so nothing the new record owns is reachable through the old one.
    DestroyTextureRecord(old);
}

// What runs first thing when the game creates its device
// (SetCreateDeviceListener).
std::atomic<void (*)()> gCreateDeviceListener {nullptr};

// Whether vertices are processed by the fixed-function path (the flag the
// SetViewport command carries): the vertex-shader mode the last selection
// (or translated code) left.
bool VertexProcessingFixedFunction() {
    return VertexShaderMode == kVertexShaderModeFixedFunction;
}

} // namespace

// ----------------------------------------------------------- device creation

void SetCreateDeviceListener(void (*listener)()) {
    // The release store pairs with the acquire load in CreateDeviceHook, so whatever was written
    // before the listener was set is visible when it runs. A null listener turns the call off.
    gCreateDeviceListener.store(listener, std::memory_order_release);
}

// The back buffer is relocated before the game's routine runs, since ReplaceDefaultSurfaces can
// hand the record to the game's device only once BackBufferSurface is set.
void CreateDeviceHook(X86Context& ctx, uint8_t* base) {
    if (const auto listener = gCreateDeviceListener.load(std::memory_order_acquire)) listener();
    RelocateBackBuffer();
    GuestTextureStageStates = GuestToHost<uint32_t>(base, kGuestTextureStageStateArray);
    // Attached before the pixel constant sources are set, because they copy the GuestRenderStates
    // pointer as it stands at that moment.
    AttachGuestRenderStateArray(GuestToHost<uint32_t>(base, kGuestRenderStateArray));
    // The pixel constants read the same array and the texture-stage states.
    SetPixelConstantSources(
        {GuestRenderStates, RenderStateSlotMap.data(), kRenderStateRowCount, GuestTextureStageStates});
    sub_0x003DDAB0(ctx, base);
    // The game's routine has already removed its 4 + 4 * 6 = 28 bytes. Taking them back restores
    // the stack as it was on entry, so the return below pops them exactly once.
    ctx.esp -= kCreateDevicePops;
    // The entry's own return: its arguments, and 0 (success) to the game.
    GuestReturnStdcall(ctx, kCreateDeviceArgumentWords);
    SetGuestResult(ctx, 0);
}

void EnumAdapterModesHook(X86Context& ctx, uint8_t* base) {
    const uint32_t modeIndex = GuestArg(ctx, base, 1);
    auto* mode = GuestArgPtr<uint8_t>(ctx, base, 2);
    // The refit runs on each query, before the pointer is looked at, so it also happens when the
    // game passes no buffer. The mode reported stays 640 by 480 whatever size results.
    FitBackBufferToAspect();
    UpdateAspectRatioParams();
    if (mode) {
        const GuestDisplayMode written {kModeWidth, kModeHeight, kModeRefreshRate, kModeFlags,
                                        kModeFormats[modeIndex & 3]};
        std::memcpy(mode, &written, sizeof written);
    }
    GuestReturnStdcall(ctx, kEnumAdapterModesArgumentWords);
}

// ------------------------------------------------------------------ surfaces

void CreateLevelSurfaceHook(X86Context& ctx, uint8_t* base) {
    // Format and parent are fetched before the game's routine, which removes its arguments from
    // the stack. The host object is made afterwards from the saved values.
    const uint32_t format = GuestArg(ctx, base, 0);
    auto* parent = GuestArgPtr<GuestTexture>(ctx, base, 2);
    sub_0x003DA010(ctx, base);
    CreateTextureObject(ctx, format, parent);
}

void CreateSurfaceHook(X86Context& ctx, uint8_t* base) {
    const uint32_t width = GuestArg(ctx, base, 0);
    const uint32_t height = GuestArg(ctx, base, 1);
    const uint32_t format = GuestArg(ctx, base, 3);
    sub_0x003DA0A0(ctx, base);
    // The game's routine failed (no object): its failure result stands.
    if (ctx.eax == 0) return;
    uint8_t* gameObject = GuestToHost(base, static_cast<uint32_t>(ctx.eax));
    GuestSurface* surface = CreateSurface(width, height, format);
    if (!surface) return; // no heap for a record: the game keeps its own object
    // The header is copied before the game's object is freed, and the result is replaced last. The
    // game then continues with the address of the host's record as if its own routine had returned
    // it.
    CopyHeaderWords(surface, gameObject);
    GuestHeap::Free(gameObject);
    SetGuestResult(ctx, HostToGuest(surface));
}

// Lets the game set up its device and then swaps the two surface pointers in the device for host
// records. The device address comes from ecx and is saved first, because the routine may overwrite
// that register.
void ReplaceDefaultSurfaces(X86Context& ctx, uint8_t* base) {
    const uint32_t device = static_cast<uint32_t>(ctx.ecx);
    sub_0x003D5140(ctx, base);
    // A negative result means the routine failed, and then the device is left as it is.
    if (static_cast<int32_t>(ctx.eax) < 0 || device == 0) return;
    const uint32_t colour = GuestLoad<uint32_t>(base, device + kDeviceColorSurfaceOffset);
    // The existing back-buffer record takes over the game's header words. Without a relocated back
    // buffer the game keeps its own colour surface.
    if (colour != 0 && BackBufferSurface) {
        CopyHeaderWords(BackBufferSurface, base + colour);
        GuestStore<uint32_t>(base, device + kDeviceColorSurfaceOffset, HostToGuest(BackBufferSurface));
    }
    const uint32_t second = GuestLoad<uint32_t>(base, device + kDeviceSecondSurfaceOffset);
    // No second surface in the device means no depth record is made, and DefaultDepthSurface keeps
    // its earlier value.
    if (second == 0) return;
    GuestSurface* depth = CreateSurface(kDefaultDepthSurfaceSide, kDefaultDepthSurfaceSide, kDefaultDepthSurfaceFormat);
    if (!depth) return;
    DefaultDepthSurface = depth;
    CopyHeaderWords(depth, base + second);
    GuestStore<uint32_t>(base, device + kDeviceSecondSurfaceOffset, HostToGuest(depth));
}

// ------------------------------------------------------ targets and viewport

void SetRenderTargetImpl(X86Context& ctx, GuestSurface* colour, GuestSurface* depth) {
    // The same mutex guards LockedGuestCall, so that routine cannot run on another thread in the
    // middle of a target change.
    std::lock_guard lock(RenderTargetMutex);
    uint8_t* base = GuestMemoryBase;
    const uint32_t device = GuestLoad<uint32_t>(base, kGuestDevicePointer);
    sub_0x003D0040(ctx, base);
    // Undoes the 12 bytes the game's routine popped, so this function leaves esp as it found it.
    // SetRenderTargetHook adds them again for the real return.
    ctx.esp -= kSetRenderTargetPops;
    const float zScale = device ? GuestLoad<float>(base, device + kDeviceZScaleOffset) : 0.0f;
    // A positive scale in the device wins. Otherwise the depth surface's format decides, and
    // without a depth surface the scale is 1. A missing device reads as 0 and so takes the
    // fallback.
    if (zScale > 0.0f) DepthScale = zScale;
    else DepthScale = depth ? GetZScaleForPixelContainer(depth->image.resource.format) : 1.0f;
    AppendRenderCommand(RenderCommandType::SetRenderTarget).setRenderTarget.surface = colour;
    // The oversized extent is cut to the target by SetViewportImpl, so a 640 by 480 target yields
    // a 640 by 480 viewport. With a null colour target that call returns early, and the previous
    // viewport stays.
    const GuestViewport whole {0, 0, kWholeTarget, kWholeTarget, 0.0f, 1.0f};
    SetViewportImpl(&whole, colour);
    AppendRenderCommand(RenderCommandType::SetDepthStencil).setDepthStencil.surface = depth;
    CurrentColorTarget = colour;
    // The fixed-function constants must be worked out again for the new target and viewport.
    FixedFunctionConstantsValid = 0;
}

void SetViewportImpl(const GuestViewport* viewport, const GuestSurface* target) {
    if (!viewport || !target) return;
    // Past the target's edge nothing is left (not the full width).
    const int64_t widthLeft = int64_t(target->image.guestWidth) - int64_t(viewport->x);
    // Signed 64-bit arithmetic lets the remainder go negative instead of wrapping. With a target
    // 640 wide, x = 600 and width = 100 leave 40, while x = 700 gives -60, which is clamped to 0.
    const int64_t heightLeft = int64_t(target->image.guestHeight) - int64_t(viewport->y);
    const uint32_t width = static_cast<uint32_t>(std::clamp<int64_t>(widthLeft, 0, viewport->width));
    const uint32_t height = static_cast<uint32_t>(std::clamp<int64_t>(heightLeft, 0, viewport->height));
    CurrentViewport = {float(viewport->x), float(viewport->y), float(width),
                       float(height),      viewport->minDepth, viewport->maxDepth};
    // The command carries the clipped values and the vertex mode read now. The render thread works
    // later, when the globals may already describe another draw.
    RenderCommand& command = AppendRenderCommand(RenderCommandType::SetViewport);
    command.setViewport = {CurrentViewport.x,
                           CurrentViewport.y,
                           CurrentViewport.width,
                           CurrentViewport.height,
                           CurrentViewport.minDepth,
                           CurrentViewport.maxDepth,
                           VertexProcessingFixedFunction() ? uint8_t(1) : uint8_t(0)};
}

void SetRenderTargetHook(X86Context& ctx, uint8_t* base) {
    auto* colour = GuestArgPtr<GuestSurface>(ctx, base, 0);
    auto* depth = GuestArgPtr<GuestSurface>(ctx, base, 1);
    SetRenderTargetImpl(ctx, colour, depth);
    // Completes the game's return: SetRenderTargetImpl had put the return slot and both arguments
    // back.
    ctx.esp += kSetRenderTargetPops;
}

void SetViewportHook(X86Context& ctx, uint8_t* base) {
    const auto* viewport = GuestArgPtr<const GuestViewport>(ctx, base, 0);
    sub_0x003D0680(ctx, base);
    // The rectangle is clipped against the target set last. Until a target has been set,
    // SetViewportImpl ignores the call.
    if (viewport) SetViewportImpl(viewport, CurrentColorTarget);
}

// ---------------------------------------------------------------- transforms

void SetTransformHook(X86Context& ctx, uint8_t* base) {
    // Both arguments are saved before the game's routine runs, because it removes them from the
    // stack.
    const uint32_t index = GuestArg(ctx, base, 0);
    const uint32_t matrix = GuestArg(ctx, base, 1);
    sub_0x003CFCD0(ctx, base);
    if (index >= kTransformCount) {
        // The host keeps no such transform; the set-up is redone all the same.
        FixedFunctionConstantsValid = 0;
        gTransformIndexTold.Warning("D3DDevice_SetTransform", "A transform index past the last one was ignored ({})",
                                    index);
        return;
    }
    // The game's routine has run by now; without a matrix there is nothing to mirror and nothing
    // becomes stale.
    if (matrix == 0) return;
    TransformMatrix& copy = TransformMatrices[index];
    // An unchanged matrix leaves the flags alone, which saves rebuilding the derived data. The
    // comparison is on bits, so 0.0 against -0.0 counts as a change.
    if (std::memcmp(copy.data(), base + matrix, sizeof copy) == 0) return;
    std::memcpy(copy.data(), base + matrix, sizeof copy);
    if (index >= kTransformFirstTexture) {
        FixedFunctionTransformsSynced = 0;
        // World transforms follow the texture ones in the index order, so they clear the synced
        // flag too. Only the world-view product of this one world matrix becomes stale.
        if (index >= kTransformFirstWorld) WorldViewDirty[index - kTransformFirstWorld] = 1;
    } else if (index == kTransformView) {
        FixedFunctionConstantsValid = 0;
        // The view matrix is a factor of every world-view product, so all of them are marked. The
        // lights are invalidated along with it.
        WorldViewDirty.fill(1);
        FixedFunctionLightsValid = 0;
    } else {
        FixedFunctionConstantsValid = 0;
        FixedFunctionVariantValid = 0;
    }
}

// -------------------------------------------------------------- other entries

void ClearHook(X86Context& ctx, uint8_t* base) {
    // Replaces the game's clear entirely. The first two argument words are not read, so any
    // rectangles passed there do not limit the clear.
    RenderCommand clear = RenderCommand::Of(RenderCommandType::Clear);
    clear.clear.flags = GuestArg(ctx, base, 2);
    const uint32_t argb = GuestArg(ctx, base, 3);
    // The colour arrives as 0xAARRGGBB and is stored as red, green, blue, alpha: 0x80FF0000
    // becomes 1, 0, 0 and 128 / 255, about 0.5.
    clear.clear.color[0] = static_cast<float>((argb >> 16) & 0xFF) / kColourChannelMax;
    clear.clear.color[1] = static_cast<float>((argb >> 8) & 0xFF) / kColourChannelMax;
    clear.clear.color[2] = static_cast<float>(argb & 0xFF) / kColourChannelMax;
    clear.clear.color[3] = static_cast<float>(argb >> 24) / kColourChannelMax;
    // The depth argument is a float held in an integer stack word, so its bits are reinterpreted
    // and not converted: 0x3F800000 means 1.0.
    clear.clear.depth = std::bit_cast<float>(GuestArg(ctx, base, 4));
    clear.clear.stencil = GuestArg(ctx, base, 5);
    SubmitRenderCommand(clear);
    GuestReturnStdcall(ctx, kClearArgumentWords);
}

void LockedGuestCall(X86Context& ctx, uint8_t* base) {
    // A zero argument skips both the lock and the game's routine and only removes the 8 bytes of
    // return slot and argument.
    if (GuestArg(ctx, base, 0) == 0) {
        GuestReturnStdcall(ctx, kOneArgumentWord);
        return;
    }
    std::lock_guard lock(RenderTargetMutex);
    sub_0x003D5F10(ctx, base);
}

void SetStreamSourceHook(X86Context& ctx, uint8_t* base) {
    const uint32_t stream = GuestArg(ctx, base, 0);
    if (stream < kStreamSourceCount) {
        // Recorded before the game's routine runs, while the arguments are still on the stack. The
        // routine runs for an ignored stream number as well, so only the host table is bounded
        // here.
        StreamSourceTable[stream] = {GuestArgPtr<void>(ctx, base, 1), GuestArg(ctx, base, 2)};
    } else {
        gStreamNumberTold.Warning("D3DDevice_SetStreamSource", "A stream past the last one was ignored ({})", stream);
    }
    sub_0x003D1E10(ctx, base);
}

void PresentHook(X86Context& ctx, uint8_t*) {
    Video::Present(&ctx);
    SetGuestResult(ctx, 0);
    GuestReturnStdcall(ctx, kOneArgumentWord);
}

void PresentModeScope(X86Context& ctx, uint8_t* base) {
    // At entry the return slot is at esp and the arguments at esp + 4, + 8 and + 12, so offset 12
    // is the third one. Only its lowest bit counts. It must be read before the routine moves esp.
    SetCurrentPresentMode(GuestLoad<uint8_t>(base, ctx.esp + kPresentModeArgumentOffset) & 1);
    sub_0x002DDC00(ctx, base);
    // Mode 1 is the state outside this routine, so it is set outright and not restored from a
    // saved value.
    SetCurrentPresentMode(1);
}

int64_t FrameWaitPeriodNs(int refresh, int fps, bool vsync, uint32_t threadEntry) {
    const FrameRateTarget target = ComputeFrameRateTarget(refresh, fps, vsync);
    const bool middleware = threadEntry == kMiddlewareThreadEntryA || threadEntry == kMiddlewareThreadEntryB;
    // The two middleware threads wait at 60 whatever the settings say. Other threads use the
    // computed target but no less than 60, so 30 becomes 60, or 16,666,667 ns, and 120 stays, or
    // 8,333,333 ns.
    const int rate = middleware ? kLowestFrameWaitRate : std::max(kLowestFrameWaitRate, target.target);
    // Round to nearest, ties to even (the default rounding mode).
    return static_cast<int64_t>(std::nearbyint(kNsPerSecond / rate));
}

void FrameWaitAtTargetRate() {
    if (!tFrameWaitPacer) tFrameWaitPacer.emplace();
    // The period is worked out anew for each wait, so a changed setting or refresh rate takes
    // effect at the thread's next frame without a new pacer.
    tFrameWaitPacer->period = FrameWaitPeriodNs(GameWindowRefreshRate(), Config::FPS.ReadValue(),
                                                Config::VSync.ReadValue(), CurrentGuestThreadEntry);
    tFrameWaitPacer->Wait(static_cast<int>(PacerMode::Timer));
}

void WaitForNextFrameHook(X86Context& ctx, uint8_t*) {
    FrameWaitAtTargetRate();
    GuestReturnCdecl(ctx);
}

// Answers 4 without running the game's routine, for the entries bound to it in the table below.
void ReturnFourStub(X86Context& ctx, uint8_t*) {
    SetGuestResult(ctx, kReturnFourResult);
    GuestReturnStdcall(ctx, kOneArgumentWord);
}

void OnVideoSettingChanged(const IConfigDef* definition) {
    const bool refits = definition == &Config::ResolutionScale || definition == &Config::AspectRatio;
    // Other settings go on only if a refit is already flagged; otherwise they leave the render
    // size alone.
    if (!refits && RenderSizeRefitFlag.load() == 0) return;
    RenderSizeRefitFlag.fetch_or(1);
    ResolutionChangedFlag.exchange(1);
    if (RenderSizeRefitFlag.load() & 1) {
        FitBackBufferToAspect();
        UpdateAspectRatioParams();
    }
}

// Drops the pointers without freeing what they name. Clearing BackBufferSurface also lets
// RelocateBackBuffer work again for the next device, and the two log guards are reset.
void ResetDeviceStateEntries() {
    CurrentColorTarget = nullptr;
    CurrentViewport = {};
    DepthScale = 1.0f;
    BackBufferSurface = nullptr;
    DefaultDepthSurface = nullptr;
    GuestTextureStageStates = nullptr;
    DetachGuestRenderStateArray();
    StreamSourceTable = {};
    TransformMatrices = {};
    WorldViewDirty = {};
    gTransformIndexTold.Reset();
    gStreamNumberTold.Reset();
}

// Binds each hook to the guest address of the routine it replaces. Where a hook calls a sub_
// function with the same address, it runs the game's own code for that entry. One hook may serve
// several addresses.
TW_GUEST_FUNCTION(0x003DDAB0, CreateDeviceHook)
TW_GUEST_FUNCTION(0x003DD950, EnumAdapterModesHook)
TW_GUEST_FUNCTION(0x003DA010, CreateLevelSurfaceHook)
TW_GUEST_FUNCTION(0x003DA0A0, CreateSurfaceHook)
TW_GUEST_FUNCTION(0x003D5140, ReplaceDefaultSurfaces)
TW_GUEST_FUNCTION(0x003D0040, SetRenderTargetHook)
TW_GUEST_FUNCTION(0x003D0680, SetViewportHook)
TW_GUEST_FUNCTION(0x003CFCD0, SetTransformHook)
TW_GUEST_FUNCTION(0x003D6BF0, ClearHook)
TW_GUEST_FUNCTION(0x003D5F10, LockedGuestCall)
TW_GUEST_FUNCTION(0x003D1E10, SetStreamSourceHook)
TW_GUEST_FUNCTION(0x003DD560, PresentHook)
TW_GUEST_FUNCTION(0x002DDC00, PresentModeScope)
TW_GUEST_FUNCTION(0x00328F40, WaitForNextFrameHook)
TW_GUEST_FUNCTION(0x00342960, WaitForNextFrameHook)
TW_GUEST_FUNCTION(0x003CFE70, WaitForNextFrameHook)
TW_GUEST_FUNCTION(0x0005C6E0, ReturnFourStub)
TW_GUEST_FUNCTION(0x003DD8B0, ReturnFourStub)

void InstallD3DEntries() {
    // Only the third callback is supplied, so this code acts on the reset alone.
    AddDeviceCallbacks({nullptr, nullptr, &ResetDeviceStateEntries});
    // Puts the program's own services in place of whatever set CreateShader was using.
    SetShaderRecordServices(ProgramShaderRecordServices());
}
