/*
 * Adapts drawing laid out for 4:3 to the current aspect ratio, working on one axis for cameras and
 * world vertices: horizontal above 4:3, vertical otherwise. Camera hooks rewrite window sizes or
 * projection scales in guest memory. For world vertices, a stretch hook sets WorldStretch around a
 * game routine, and StretchVertexArray reads it when called during that run; ImmediateQuadScaling
 * links its wrapper to DrawImmediateQuadScaled in the same way. Vertices are changed in place, so
 * order matters: arrays are stretched before the game routine takes them, sprite quads are shrunk
 * after the game routine has built them.
 */
#include "patches/world_stretch.h"

#include <bit>
#include <cstring>

#include "base/process_state.h"
#include "d3d/draw_entries.h"
#include "gpu/aspect_ratio.h"
#include "patches/frame_rate.h"
#include "patches/thread_safety.h"
#include "patches/ui_scene_flags.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

using namespace world_stretch;

WorldStretchState WorldStretch = {};
bool AspectExemptA = false;
bool AspectExemptB = false;
bool AspectExemptC = false;
bool ImmediateQuadScaling = false;

namespace {

constexpr float kDesignAspect = 4.0f / 3.0f;

float LoadF32(const uint8_t* base, uint32_t address) {
    return GuestLoad<float>(base, address);
}
void StoreF32(uint8_t* base, uint32_t address, float value) {
    GuestStore<float>(base, address, value);
}

// Sets `flag` around `body` and puts its previous value back after: a nested
// run of the same routine must not end the outer one's state early.
template <typename Body>
void WithFlag(bool& flag, Body body) {
    const bool saved = flag;
    flag = true;
    body();
    flag = saved;
}

template <void (*GameRoutine)(X86Context&, uint8_t*)>
void RunWithWorldStretch(X86Context& ctx, uint8_t* base) {
    // The whole state is saved, not just the enabled bit, because a nested run may also change the
    // axis and factor that the outer routine still needs.
    const WorldStretchState saved = WorldStretch;
    EnableWorldStretch();
    GameRoutine(ctx, base);
    WorldStretch = saved;
}

} // namespace

void WidenCameraProjection(uint8_t* base, uint32_t camera) {
    const float aspect = AspectParams::aspectRatio;
    // Written as a negated comparison so that a NaN aspect is rejected along with zero and
    // negative ones.
    if (camera == 0 || !(aspect > 0.0f)) return;
    const float g = kDesignAspect / aspect;
    // A smaller scale shows more of the world. Exactly 4:3 takes the else branch with g = 1, which
    // leaves y unchanged.
    if (aspect > kDesignAspect) StoreF32(base, camera + kScaleX, LoadF32(base, camera + kScaleX) * g);
    else StoreF32(base, camera + kScaleY, LoadF32(base, camera + kScaleY) / g);
}

void WidenCameraViewWindow(X86Context& ctx, uint8_t* base) {
    const uint32_t camera = GuestArg(ctx, base, 0);
    const uint32_t window = GuestArg(ctx, base, 1);
    // The sizes are carried as raw bits because the same words are stored in the camera and later
    // returned in ecx and edx; they become floats only for the divisions.
    const uint32_t widthBits = GuestLoad<uint32_t>(base, window);
    const uint32_t heightBits = GuestLoad<uint32_t>(base, window + 4);
    const float k = LoadF32(base, kProjectionConstant);
    GuestStore<uint32_t>(base, camera + kWindowWidth, widthBits);
    GuestStore<uint32_t>(base, camera + kWindowHeight, heightBits);
    StoreF32(base, camera + kScaleX, k / std::bit_cast<float>(widthBits));
    StoreF32(base, camera + kScaleY, k / std::bit_cast<float>(heightBits));
    if (const uint32_t node = GuestLoad<uint32_t>(base, camera + kCameraNode); node != 0)
        CallGuestInPlace(ctx, base, &QueueDirtyTransformLocked, {node}, GuestConvention::Cdecl);
    // Set after the queue call, which runs on the same context and could otherwise leave other
    // values in these registers.
    ctx.eax = camera;
    ctx.ecx = widthBits;
    ctx.edx = heightBits;
    // Must follow the fresh K / width and K / height stores: the widening multiplies what is
    // there, so repeating it on an already widened scale would compound it. The window fields keep
    // the caller's sizes.
    WidenCameraProjection(base, camera);
    GuestReturnCdecl(ctx);
}

void CallWithWidenedViewWindow(X86Context& ctx, uint8_t* base) {
    const uint32_t camera = ctx.eax;
    const float aspect = AspectParams::aspectRatio;
    // Without a camera or a known aspect the game routine runs on unmodified data.
    if (camera == 0 || !(aspect > 0.0f)) {
        sub_0x002DB9C0(ctx, base);
        return;
    }
    // At 16:9, b is 4/3 and a width of 3 becomes 4; at 5:4, b is 0.9375 and a height of 3 becomes
    // 3.2.
    const float b = aspect / kDesignAspect;
    const bool wide = aspect > kDesignAspect;
    if (wide) StoreF32(base, camera + kWindowWidth, LoadF32(base, camera + kWindowWidth) * b);
    else StoreF32(base, camera + kWindowHeight, LoadF32(base, camera + kWindowHeight) / b);
    // A zero size keeps the scale already stored, which avoids a division by zero.
    if (const float width = LoadF32(base, camera + kWindowWidth); width != 0.0f)
        StoreF32(base, camera + kScaleX, 1.0f / width);
    if (const float height = LoadF32(base, camera + kWindowHeight); height != 0.0f)
        StoreF32(base, camera + kScaleY, 1.0f / height);
    sub_0x002DB9C0(ctx, base);
    // Reverses the one size changed above, on the same axis: width times 1 / b, or height divided
    // by 1 / b. The size is read again, so a change made to it by the game routine is kept and
    // scaled too.
    const float undo = 1.0f / b;
    if (wide) StoreF32(base, camera + kWindowWidth, LoadF32(base, camera + kWindowWidth) * undo);
    else StoreF32(base, camera + kWindowHeight, LoadF32(base, camera + kWindowHeight) / undo);
}

// The extent grows where the projection scale shrinks: at 16:9 the first float is multiplied by
// 4/3, at 5:4 the second is divided by 0.9375.
void WidenViewExtent(uint8_t* base, uint32_t extent) {
    const float aspect = AspectParams::aspectRatio;
    const float b = aspect / kDesignAspect;
    if (aspect > kDesignAspect) StoreF32(base, extent, LoadF32(base, extent) * b);
    else StoreF32(base, extent + 4, LoadF32(base, extent + 4) / b);
}

void RunWithAspectExemptA(X86Context& ctx, uint8_t* base) {
    WithFlag(AspectExemptA, [&] { sub_0x0029A850(ctx, base); });
}
void RunWithAspectExemptB(X86Context& ctx, uint8_t* base) {
    WithFlag(AspectExemptB, [&] { sub_0x0029C830(ctx, base); });
}
void RunWithAspectExemptC(X86Context& ctx, uint8_t* base) {
    WithFlag(AspectExemptC, [&] { sub_0x002924B0(ctx, base); });
}

// The conditions are sampled once, on entry to a stretch routine; an exempt flag set later in that
// run does not switch the stretch off. When disabled, the axis and factor keep their old values,
// so readers must test enabled first.
void EnableWorldStretch() {
    const float aspect = AspectParams::aspectRatio;
    const bool enabled = !AspectExemptA && !AspectExemptB && !AspectExemptC &&
                         GuestFrameGameMode.load(std::memory_order_relaxed) == -1 && !CutsceneActive && aspect > 0.0f;
    WorldStretch.enabled = enabled;
    if (!enabled) return;
    const float b = aspect / kDesignAspect;
    WorldStretch.horizontal = aspect > kDesignAspect;
    // The factor is at least 1 on either axis: 4/3 at 16:9, and 1 / 0.9375, about 1.067, at 5:4.
    WorldStretch.factor = WorldStretch.horizontal ? b : 1.0f / b;
}

void RunWithWidescreenStretch3065C0(X86Context& ctx, uint8_t* base) {
    RunWithWorldStretch<&sub_0x003065C0>(ctx, base);
}
void RunWithWidescreenStretch304E70(X86Context& ctx, uint8_t* base) {
    RunWithWorldStretch<&sub_0x00304E70>(ctx, base);
}

void StretchVertexArray(uint8_t* base, uint32_t vertices, uint32_t count) {
    const WorldStretchState stretch = WorldStretch;
    if (!stretch.enabled || count < 1 || count > kMaxStretchVertices || vertices == 0) return;
    const float p = LoadF32(base, stretch.horizontal ? kM11 : kM22);
    if (p == 0.0f) return;
    // Solves p * a + translation = 0 for a, the coordinate that lands on the screen centre; terms
    // from the other axes are not counted. With p = 0.5 and a translation of -1 the centre is 2,
    // and a factor of 4/3 moves a vertex from 5 to 6.
    const float centre = -LoadF32(base, stretch.horizontal ? kM41 : kM42) / p;
    const float factor = stretch.factor;
    // x is the first float of a vertex and y the second, hence the 4-byte shift for a vertical
    // stretch.
    uint8_t* v = base + vertices + (stretch.horizontal ? 0 : 4);
    for (uint32_t i = 0; i < count; ++i, v += kStretchStride) {
        float a;
        std::memcpy(&a, v, sizeof a);
        a = centre + factor * (a - centre);
        std::memcpy(v, &a, sizeof a);
    }
}

void StretchVerticesForAspect(X86Context& ctx, uint8_t* base) {
    StretchVertexArray(base, GuestArg(ctx, base, 0), GuestArg(ctx, base, 1));
    sub_0x002E1890(ctx, base);
}

void RunWithImmediateQuadScaling(X86Context& ctx, uint8_t* base) {
    // Kept in a local because ecx is overwritten for each drawer call below.
    const uint32_t object = ctx.ecx;
    WithFlag(ImmediateQuadScaling, [&] {
        const uint32_t argument = GuestLoad<uint32_t>(base, object + kImmediateArgument);
        if (const uint32_t first = GuestLoad<uint32_t>(base, object + kImmediateFirst); first != 0) {
            ctx.ecx = first;
            CallGuestAddressInPlace(ctx, base, kImmediateFirstRoutine, {argument}, GuestConvention::Stdcall);
        }
        if (const uint32_t second = GuestLoad<uint32_t>(base, object + kImmediateSecond); second != 0) {
            ctx.ecx = second;
            // The argument is loaded again here, so a change made by the first drawer reaches the
            // second.
            CallGuestAddressInPlace(ctx, base, kImmediateSecondRoutine,
                                    {GuestLoad<uint32_t>(base, object + kImmediateArgument)}, GuestConvention::Stdcall);
        }
        GuestReturnStdcall(ctx, 1);
    });
}

void DrawImmediateQuadScaled(X86Context& ctx, uint8_t* base) {
    const uint32_t kind = GuestArg(ctx, base, 0);
    const uint32_t vertices = GuestArg(ctx, base, 1);
    const uint32_t count = GuestArg(ctx, base, 2);
    // A null array is drawn as nothing below; it is not squeezed either.
    if (ImmediateQuadScaling && vertices != 0) {
        UiQuadRestore discarded;
        TransformUiQuad(base + vertices, kImmediateQuadFlags, &discarded, {}, false, {}, false);
    }
    CallGuestAddressInPlace(ctx, base, kImmediateShaderRoutine, {}, GuestConvention::Cdecl);
    CallGuestAddressInPlace(ctx, base, kImmediateStatesRoutine, {}, GuestConvention::Cdecl);
    const uint32_t type = GuestLoad<uint32_t>(base, kImmediatePrimitiveTypes + 4 * kind);
    DrawVerticesUPImpl(type, count, vertices != 0 ? base + vertices : nullptr, kQuadVertexStride);
    ctx.eax = 1;
    GuestReturnCdecl(ctx);
}

namespace {

// Scales the four corners about their average position, each axis by its own factor. Corners at x
// = 100 and 200 with fx = 0.75 keep the centre 150 and move to 112.5 and 187.5. All corners are
// read before the first is written, since the centre depends on the original positions.
void ShrinkQuad(uint8_t* quad, float fx, float fy) {
    float x[4], y[4];
    for (int i = 0; i < 4; ++i) {
        std::memcpy(&x[i], quad + i * kQuadVertexStride, 4);
        std::memcpy(&y[i], quad + i * kQuadVertexStride + 4, 4);
    }
    const float cx = (x[0] + x[1] + x[2] + x[3]) / 4.0f;
    const float cy = (y[0] + y[1] + y[2] + y[3]) / 4.0f;
    for (int i = 0; i < 4; ++i) {
        const float nx = cx + (x[i] - cx) * fx;
        const float ny = cy + (y[i] - cy) * fy;
        std::memcpy(quad + i * kQuadVertexStride, &nx, 4);
        std::memcpy(quad + i * kQuadVertexStride + 4, &ny, 4);
    }
}

} // namespace

void ShrinkSpriteBatch(uint8_t* base, uint32_t batch) {
    const float fx = AspectParams::horizontalFactor;
    const float fy = AspectParams::verticalFactor;
    const uint32_t vertices = GuestLoad<uint32_t>(base, batch + kSpriteVertices);
    // Skipped only when neither axis shrinks; if just one factor is below 1, both are applied.
    if ((fx >= 1.0f && fy >= 1.0f) || vertices == 0) return;
    const int32_t count = GuestLoad<int32_t>(base, batch + kSpriteCount);
    // The first quad has its own keep byte, separate from the one covering the rest. The count is
    // signed, so zero or a negative value touches no quad here or in the loop.
    if (GuestLoad<uint8_t>(base, batch + kSpriteKeepFirst) == 0 && count > 0) ShrinkQuad(base + vertices, fx, fy);
    if (GuestLoad<uint8_t>(base, batch + kSpriteKeepOthers) == 0)
        for (int32_t i = 1; i < count; ++i) ShrinkQuad(base + vertices + uint32_t(i) * kSpriteQuadSize, fx, fy);
}

void ShrinkSpriteQuads(X86Context& ctx, uint8_t* base) {
    // Read before the game routine runs, because that routine may change ecx.
    const uint32_t batch = ctx.ecx;
    sub_0x00323990(ctx, base);
    ShrinkSpriteBatch(base, batch);
}

TW_GUEST_FUNCTION(0x002DD1C0, WidenCameraViewWindow)
TW_GUEST_FUNCTION(0x002DB9C0, CallWithWidenedViewWindow)
TW_GUEST_FUNCTION(0x0029A850, RunWithAspectExemptA)
TW_GUEST_FUNCTION(0x0029C830, RunWithAspectExemptB)
TW_GUEST_FUNCTION(0x002924B0, RunWithAspectExemptC)
TW_GUEST_FUNCTION(0x003065C0, RunWithWidescreenStretch3065C0)
TW_GUEST_FUNCTION(0x00304E70, RunWithWidescreenStretch304E70)
TW_GUEST_FUNCTION(0x002E1890, StretchVerticesForAspect)
TW_GUEST_FUNCTION(0x0029CB50, RunWithImmediateQuadScaling)
TW_GUEST_FUNCTION(0x002ECC80, DrawImmediateQuadScaled)
TW_GUEST_FUNCTION(0x00323990, ShrinkSpriteQuads)
