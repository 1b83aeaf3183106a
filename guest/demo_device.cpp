#include "guest/demo_device.h"

#include <bit>
#include <cstring>

#include "base/log.h"
#include "d3d/device_state_entries.h"
#include "gpu/aspect_ratio.h"
#include "gpu/render_targets.h"
#include "guest/demo_layout.h"
#include "guest/guest_call_site.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

namespace {

constexpr uint32_t kClearTarget = 0xF0; // colour (and nothing else)

uint32_t Stdcall(X86Context& ctx, uint8_t* base, uint32_t address, std::initializer_list<uint32_t> args) {
    return CallGuestFromGuest(ctx, base, address, args, GuestConvention::Stdcall);
}

// One of the game's default surface objects: header words only.
uint32_t MakeSurfaceObject(X86Context& ctx, uint8_t* base, uint32_t formatWord) {
    const uint32_t object =
        Stdcall(ctx, base, demo::kHeapAllocRoutine, {0, demo::kHeapZeroMemory, demo::kSurfaceObjectSize});
    if (!object) return 0;
    const uint32_t words[6] = {demo::kSurfaceCommonWord, 0, 0, formatWord, demo::kSurfaceSizeWord, 0};
    std::memcpy(base + object, words, sizeof words);
    return object;
}

} // namespace

void DemoClear(X86Context& ctx, uint8_t* base, uint32_t argb) {
    Stdcall(ctx, base, demo::kClearRoutine, {0, 0, kClearTarget, argb, std::bit_cast<uint32_t>(1.0f), 0});
}

void DemoSetBackBufferTarget(X86Context& ctx, uint8_t* base) {
    const uint32_t device = GuestLoad<uint32_t>(base, kGuestDevicePointer);
    if (!device) return;
    Stdcall(ctx, base, demo::kSetRenderTargetRoutine,
            {GuestLoad<uint32_t>(base, device + kDeviceColorSurfaceOffset), 0});
}

void DemoPresent(X86Context& ctx, uint8_t* base) {
    Stdcall(ctx, base, demo::kPresentRoutine, {0});
}

uint32_t DemoCreateDevice(X86Context& ctx, uint8_t* base) {
    Stdcall(ctx, base, demo::kCreateDeviceRoutine, {0, 1, 0, 0, 0, 0});
    return GuestLoad<uint32_t>(base, kGuestDevicePointer);
}

void DemoRunLoadingFrames(X86Context& ctx, uint8_t* base) {
    Stdcall(ctx, base, demo::kLoadingFramesRoutine, {0, 0, 0});
}

// The game's CreateDevice: the device object with its Z scale and default
// surfaces, published at the game's device word and in the out-argument;
// then the library's default-surface routine on it. 0 to the game.
void sub_0x003DDAB0(X86Context& ctx, uint8_t* base) {
    const uint32_t out = GuestArg(ctx, base, 5);
    const uint32_t device =
        Stdcall(ctx, base, demo::kHeapAllocRoutine, {0, demo::kHeapZeroMemory, demo::kDeviceObjectSize});
    if (device) {
        GuestStore<float>(base, device + kDeviceZScaleOffset, demo::kDeviceZScale);
        GuestStore<uint32_t>(base, device + kDeviceColorSurfaceOffset,
                             MakeSurfaceObject(ctx, base, demo::kColourSurfaceFormatWord));
        GuestStore<uint32_t>(base, device + kDeviceSecondSurfaceOffset,
                             MakeSurfaceObject(ctx, base, demo::kDepthSurfaceFormatWord));
        GuestStore<uint32_t>(base, kGuestDevicePointer, device);
        if (out) GuestStore<uint32_t>(base, out, device);
        const uint32_t savedEcx = ctx.ecx;
        ctx.ecx = device;
        CallGuestFromGuest(ctx, base, demo::kDefaultSurfacesRoutine, {}, GuestConvention::Cdecl);
        ctx.ecx = savedEcx;
        LogInfo("Demo", "Device created at guest 0x{:08X}", device);
    } else {
        LogError("Demo", "No memory for the device object.");
    }
    SetGuestResult(ctx, 0);
    GuestReturnStdcall(ctx, 6);
}
TW_TRANSLATED_FUNCTION(0x003DDAB0, sub_0x003DDAB0)

// The game's loading screen: a few frames of changing clear colours, each
// presented directly and followed by the game's frame wait.
void sub_0x002DDC00(X86Context& ctx, uint8_t* base) {
    for (uint32_t frame = 0; frame < demo::kLoadingFrameCount; ++frame) {
        DemoSetBackBufferTarget(ctx, base);
        DemoClear(ctx, base, demo::LoadingClearColour(frame));
        DemoPresent(ctx, base);
        CallGuestFromGuest(ctx, base, demo::kFrameWaitRoutine, {}, GuestConvention::Cdecl);
    }
    LogInfo("Demo", "Loading frames shown: {}", demo::kLoadingFrameCount);
    GuestReturnStdcall(ctx, 3);
}
TW_TRANSLATED_FUNCTION(0x002DDC00, sub_0x002DDC00)

namespace {

// The display mode the game is told after a refit: 640x480 at 60 Hz.
constexpr uint32_t kToldWidth = 640, kToldHeight = 480, kToldRefreshRate = 60;

// What both display-mode routines do: refit the render size to the
// AspectRatio setting, work the aspect parameters out anew, and write the
// mode into the record at [esp+4].
void RefitAndTellDisplayMode(X86Context& ctx, uint8_t* base) {
    FitBackBufferToAspect();
    UpdateAspectRatioParams();
    if (const uint32_t record = GuestArg(ctx, base, 0)) {
        const uint32_t mode[3] = {kToldWidth, kToldHeight, kToldRefreshRate};
        std::memcpy(base + record, mode, sizeof mode);
    }
    SetGuestResult(ctx, 0);
    GuestReturnStdcall(ctx, 1);
}

} // namespace

// The game's two display-mode routines (its mode query and its mode reset).
void sub_0x002DD5C0(X86Context& ctx, uint8_t* base) {
    RefitAndTellDisplayMode(ctx, base);
}
TW_TRANSLATED_FUNCTION(0x002DD5C0, sub_0x002DD5C0)
void sub_0x002DD620(X86Context& ctx, uint8_t* base) {
    RefitAndTellDisplayMode(ctx, base);
}
TW_TRANSLATED_FUNCTION(0x002DD620, sub_0x002DD620)
