// The demo's routines that have the game's camera steps compiled in, as the
// game's translated code has: five camera set-ups that inline the camera
// window routine (0x2DD1C0) and two that widen the view extent they have
// just written on their stack (0x1C7F10, 0x21B9B0). The host's steps are
// called directly, as the translated code calls them.
#include <bit>

#include "patches/world_stretch.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"

namespace {

// cdecl (camera, window): the camera window routine's steps in place, then
// the caller's own return (eax the camera).
void SetCameraWindowInline(X86Context& ctx, uint8_t* base) {
    const uint32_t camera = GuestArg(ctx, base, 0), window = GuestArg(ctx, base, 1);
    CallGuestInPlace(ctx, base, &WidenCameraViewWindow, {camera, window}, GuestConvention::Cdecl);
    ctx.eax = camera;
    GuestReturnCdecl(ctx);
}

// cdecl (camera, f32 s, out): writes the camera's view extent (s x window
// width, s x window height, 1) on its stack, widens it, and copies it to
// the three f32 at `out`.
void WriteViewExtent(X86Context& ctx, uint8_t* base) {
    const uint32_t camera = GuestArg(ctx, base, 0), out = GuestArg(ctx, base, 2);
    const float s = std::bit_cast<float>(GuestArg(ctx, base, 1));
    const uint32_t extent = ctx.esp - 12; // the routine's locals, below its return slot
    GuestStore<float>(base, extent, s * GuestLoad<float>(base, camera + world_stretch::kWindowWidth));
    GuestStore<float>(base, extent + 4, s * GuestLoad<float>(base, camera + world_stretch::kWindowHeight));
    GuestStore<float>(base, extent + 8, 1.0f);
    WidenViewExtent(base, extent);
    for (uint32_t i = 0; i < 3; ++i) GuestStore<uint32_t>(base, out + 4 * i, GuestLoad<uint32_t>(base, extent + 4 * i));
    GuestReturnCdecl(ctx);
}

} // namespace

void sub_0x0002BF30(X86Context& ctx, uint8_t* base) {
    SetCameraWindowInline(ctx, base);
}
void sub_0x0002BFC0(X86Context& ctx, uint8_t* base) {
    SetCameraWindowInline(ctx, base);
}
void sub_0x0002C1C0(X86Context& ctx, uint8_t* base) {
    SetCameraWindowInline(ctx, base);
}
void sub_0x0002C720(X86Context& ctx, uint8_t* base) {
    SetCameraWindowInline(ctx, base);
}
void sub_0x002E92C0(X86Context& ctx, uint8_t* base) {
    SetCameraWindowInline(ctx, base);
}
void sub_0x001C7F10(X86Context& ctx, uint8_t* base) {
    WriteViewExtent(ctx, base);
}
void sub_0x0021B9B0(X86Context& ctx, uint8_t* base) {
    WriteViewExtent(ctx, base);
}
TW_TRANSLATED_FUNCTION(0x0002BF30, sub_0x0002BF30)
TW_TRANSLATED_FUNCTION(0x0002BFC0, sub_0x0002BFC0)
TW_TRANSLATED_FUNCTION(0x0002C1C0, sub_0x0002C1C0)
TW_TRANSLATED_FUNCTION(0x0002C720, sub_0x0002C720)
TW_TRANSLATED_FUNCTION(0x002E92C0, sub_0x002E92C0)
TW_TRANSLATED_FUNCTION(0x001C7F10, sub_0x001C7F10)
TW_TRANSLATED_FUNCTION(0x0021B9B0, sub_0x0021B9B0)
