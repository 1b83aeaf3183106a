#include "guest/delta_time_routines.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

#include "patches/delta_time_scaling.h"
#include "patches/game_entries.h"
#include "runtime/game_data.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

namespace delta_time {

namespace {

constexpr GuestConstant kConstants[] = {
    {0x0046A608, 0.98f},      // decay factor
    {0x0046806C, 0.99f},      // horizontal drag
    {0x0046B380, 0.02f},      // damping (the fall keeps 1 - this)
    {0x00468030, 0.05f},      // gravity per step
    {0x00471B4C, 0.9f},       // follow share at most
    {0x0042A85C, 0.01f},      // follow: speed scale
    {0x00471AA8, 0.01f},      // follow: still below this squared speed
    {0x00456784, 6.0f},       // follow: rate scale
    {0x00471B3C, 1.5f},       // follow: height
    {0x00471B54, 2.0f},       // follow: height gap at most
    {0x00471B10, 600.0f},     // turn rate, degrees a second
    {0x004721F8, 360.0f},     // second turn rate
    {0x0046C3B8, 0.1f},       // second turn damping, physics damping
    {0x00448E48, 3.0f},       // eased value rate factors
    {0x0046BF18, 6.0f},       //
    {0x0051CC1C, 4.0f},       // eased values' factors
    {0x0051CC20, 2.0f},       //
    {0x0051CC24, 8.0f},       //
    {0x0051CC28, 3.0f},       //
    {0x0051CC2C, 5.0f},       //
    {0x0051CC30, 1.0f},       //
    {0x0051CC34, 9.0f},       //
    {0x0042A18C, 0.5f},       // part acceleration; the key snap's margin
    {0x0051CCD4, 1.0f},       // part speed
    {0x0051CD10, 0.3f},       // part row 0: pull
    {0x0051CD70, 0.2f},       //   rate share (+0x60)
    {0x0051CD74, 0.1f},       //   spin share (+0x64)
    {0x0051CD78, 0.5f},       //   rate at most (+0x68)
    {0x0047BBC8, 6.2831855f}, // angle turn
    {0x0047C9F4, -3.1415927f}, {0x0047C080, 3.1415927f}, {0x0047E0A4, 0.01f}, // physics least step
    {0x0042A880, 1.0f},        {0x004F9988, 0.1f},                            // oscillation
    {0x004F9984, 1.0f},        {0x004F998C, 10.0f},      {0x0054BED8, 31.415926f},
    {0x00449BD0, 60.0f}, // accumulated units a second
    {0x005601C4, 0.0f},  // parent velocity when there is no parent
    {0x005601C8, 0.0f},        {0x005601CC, 0.0f},
};

constexpr uint32_t kHoldMasksAddress = 0x0047B698;
constexpr uint32_t kPartRows = 0x0051CD10;
constexpr uint32_t kPartRowSize = 172;

float F32(const uint8_t* base, uint32_t address) {
    return GuestLoad<float>(base, address);
}
void SetF32(uint8_t* base, uint32_t address, float value) {
    GuestStore<float>(base, address, value);
}
uint32_t U32(const uint8_t* base, uint32_t address) {
    return GuestLoad<uint32_t>(base, address);
}
float ArgF32(const X86Context& ctx, const uint8_t* base, unsigned index) {
    return std::bit_cast<float>(GuestArg(ctx, base, index));
}
// The game's one correction into [-pi, pi], the same the patches use.
float Wrap(float x) {
    return WrapAngle(x);
}
// One step of the game's turning rule.
float Turn(float current, float target, float damping, float maxStep) {
    const float d = Wrap(target - current);
    return Wrap(current + d * std::min(damping, maxStep / std::fabs(d)));
}
void MoveVec(uint8_t* base, uint32_t to, uint32_t by, float scale) {
    for (uint32_t i = 0; i < 12; i += 4) SetF32(base, to + i, F32(base, to + i) + F32(base, by + i) * scale);
}

} // namespace

std::span<const GuestConstant> GameConstants() {
    return kConstants;
}

void WriteGameConstants(uint8_t* base) {
    for (const GuestConstant& c : kConstants) SetF32(base, c.address, c.value);
    for (size_t i = 0; i < std::size(kHoldButtonMasks); ++i)
        GuestStore<uint32_t>(base, kHoldMasksAddress + 4 * uint32_t(i), kHoldButtonMasks[i]);
}

} // namespace delta_time

using namespace delta_time;

// 0x25E2C0 (object in esi): the frame counter's decrement, the host's
// correction, and at 0 the next frame with the counter reloaded.
void sub_0x0025E2C0(X86Context& ctx, uint8_t* base) {
    const uint32_t at = ctx.esi + 12;
    GuestStore<uint16_t>(base, at, static_cast<uint16_t>(GuestLoad<uint16_t>(base, at) - 1));
    AdvanceObjectFrameByDelta(ctx, base);
    if (GuestLoad<uint16_t>(base, at) == 0) {
        ForgetObjectFrameAccumulator(ctx, base);
        const uint32_t index = ctx.esi + kFrameIndexOffset;
        GuestStore<uint16_t>(base, index, static_cast<uint16_t>(GuestLoad<uint16_t>(base, index) + 1));
        const uint16_t period = GuestLoad<uint16_t>(base, ctx.esi + kFramePeriodOffset);
        if (period != 0) GuestStore<uint16_t>(base, at, period);
    }
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0025E2C0, sub_0x0025E2C0)

// 0x1E1730 (object in esi): in state 4 the value at +0x48 decays by the
// factor once.
void sub_0x001E1730(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.esi;
    if (U32(base, o + kDecayStateOffset) == kDecayState) {
        DecayByDelta(ctx, base);
        SetF32(base, o + 0x48, F32(base, o + 0x48) * F32(base, 0x0046A608));
    }
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x001E1730, sub_0x001E1730)

// 0x1B12D0 (object in esi): one step of drag and gravity.
void sub_0x001B12D0(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.esi;
    IntegrateDampedMotionByDelta(ctx, base);
    const float k = F32(base, 0x0046806C);
    const float h = 1.0f - F32(base, 0x0046B380);
    const float g = F32(base, 0x00468030);
    SetF32(base, o + 0x54, F32(base, o + 0x54) * k);
    SetF32(base, o + 0x58, h * F32(base, o + 0x58) - g);
    SetF32(base, o + 0x5C, F32(base, o + 0x5C) * k);
    MoveVec(base, o + 0x48, o + 0x54, 1.0f);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x001B12D0, sub_0x001B12D0)

// 0x8EB00 (object in esi): the whole units of its rate due (ecx, the host's)
// added up.
void sub_0x0008EB00(X86Context& ctx, uint8_t* base) {
    AccumulateRateByDelta(ctx, base);
    const uint32_t at = ctx.esi + kRateUnitsOffset;
    GuestStore<uint32_t>(base, at, U32(base, at) + ctx.ecx);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0008EB00, sub_0x0008EB00)

// 0x1AD1A0: one move by the velocity at +0x4C.
void sub_0x001AD1A0(X86Context& ctx, uint8_t* base) {
    MoveVec(base, ctx.ecx + 0x40, ctx.ecx + 0x4C, 1.0f);
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x001AD1A0, sub_0x001AD1A0)

// 0x24BEC0 (the step a): one step of the follow point toward the object.
void sub_0x0024BEC0(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    const float a = ArgF32(ctx, base, 0);
    const float v[3] = {F32(base, o + 0x1C), F32(base, o + 0x20), F32(base, o + 0x24)};
    const float w[3] = {F32(base, o + 0x10C), F32(base, o + 0x110), F32(base, o + 0x114)};
    const float maxF = F32(base, 0x00471B4C);
    float phi = F32(base, o + 0x154);
    const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float t = maxF * (1.0f - speed * F32(base, 0x0042A85C));
    const float u = w[0] * w[0] + w[1] * w[1] + w[2] * w[2] < F32(base, 0x00471AA8) ? t : std::min(phi, t);
    phi = std::clamp(u + (phi - u) * (1.0f - F32(base, 0x0046B380)), 0.0f, maxF);
    SetF32(base, o + 0x154, phi);
    const uint32_t parent = U32(base, o + 0x7C);
    const uint32_t velocity = parent != 0 ? U32(base, parent + 0x28) + 0x98 : 0x005601C4;
    const float alpha = std::clamp((1.0f - phi) * a * F32(base, 0x00456784), 0.0f, 1.0f);
    const float target[3] = {F32(base, o + 4) + v[0] / 128.0f, F32(base, o + 8) + F32(base, 0x00471B3C) + v[1] / 128.0f,
                             F32(base, o + 12) + v[2] / 128.0f};
    float p[3];
    for (uint32_t i = 0; i < 3; ++i) {
        const float c = F32(base, o + 0x148 + 4 * i) + a * F32(base, velocity + 4 * i);
        p[i] = c + alpha * (target[i] - c);
    }
    const float lim = F32(base, 0x00471B54);
    const float gap = target[1] - p[1];
    p[1] = p[1] + (gap - std::clamp(gap, -lim, lim));
    for (uint32_t i = 0; i < 3; ++i) SetF32(base, o + 0x148 + 4 * i, p[i]);
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x0024BEC0, sub_0x0024BEC0)

// 0x24C600 (the step a, a direction vector): the heading +0x11C turned one
// step toward the vector.
void sub_0x0024C600(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    const float a = ArgF32(ctx, base, 0);
    const uint32_t vector = GuestArg(ctx, base, 1);
    const float target = std::atan2(-F32(base, vector), -F32(base, vector + 8));
    const float maxStep = a * (1.0f - F32(base, o + 0x154)) * F32(base, 0x00471B10) * 0.017453294f;
    SetF32(base, o + 0x11C, Turn(F32(base, o + 0x11C), target, F32(base, 0x0046B380), maxStep));
    GuestReturnStdcall(ctx, 2);
}
TW_TRANSLATED_FUNCTION(0x0024C600, sub_0x0024C600)

// 0x255780 (the step a): the heading +0x14 turned one step toward the
// direction at +0xF8 / +0x100.
void sub_0x00255780(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    const float a = ArgF32(ctx, base, 0);
    const float target = std::atan2(-F32(base, o + 0xF8), -F32(base, o + 0x100));
    const float maxStep = a * F32(base, 0x004721F8) * 0.017453294f;
    SetF32(base, o + 0x14, Turn(F32(base, o + 0x14), target, F32(base, 0x0046C3B8), maxStep));
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x00255780, sub_0x00255780)

namespace {
// The eased value +0x10 moved toward +0x14 by K x the rate argument.
void EaseAtRate(X86Context& ctx, uint8_t* base, uint32_t kAddress) {
    const uint32_t o = ctx.ecx;
    const float share = std::min(1.0f, F32(base, kAddress) * ArgF32(ctx, base, 0));
    SetF32(base, o + 0x10, F32(base, o + 0x10) + (F32(base, o + 0x14) - F32(base, o + 0x10)) * share);
    GuestReturnStdcall(ctx, 1);
}
} // namespace

void sub_0x0024B880(X86Context& ctx, uint8_t* base) {
    EaseAtRate(ctx, base, 0x00448E48);
}
TW_TRANSLATED_FUNCTION(0x0024B880, sub_0x0024B880)
void sub_0x0024BA90(X86Context& ctx, uint8_t* base) {
    EaseAtRate(ctx, base, 0x0046BF18);
}
TW_TRANSLATED_FUNCTION(0x0024BA90, sub_0x0024BA90)

// 0x243BB0: four values each one step x - (x - target) / (1 + K) toward
// their targets 0x20 further on, K chosen by the bytes +0x5E, +0x5F, +0x60.
void sub_0x00243BB0(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    const uint32_t ks[4] = {0x0051CC1C, GuestLoad<uint8_t>(base, o + 0x5E) ? 0x0051CC20u : 0x0051CC24u,
                            GuestLoad<uint8_t>(base, o + 0x5F) ? 0x0051CC30u : 0x0051CC34u,
                            GuestLoad<uint8_t>(base, o + 0x60) ? 0x0051CC28u : 0x0051CC2Cu};
    const uint32_t values[4] = {o + 0x58, o + 0x64, o + 0x68, o + 0x6C};
    for (int i = 0; i < 4; ++i) {
        const float x = F32(base, values[i]);
        SetF32(base, values[i], x - (x - F32(base, values[i] + 0x20)) / (1.0f + F32(base, ks[i])));
    }
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x00243BB0, sub_0x00243BB0)

// 0x242240 (word, part, vector): the part's velocity becomes the vector.
void sub_0x00242240(X86Context& ctx, uint8_t* base) {
    const uint32_t part = GuestArg(ctx, base, 1), vector = GuestArg(ctx, base, 2);
    for (uint32_t i = 0; i < 12; i += 4) SetF32(base, part + 0xC + i, F32(base, vector + i));
    GuestReturnStdcall(ctx, 3);
}
TW_TRANSLATED_FUNCTION(0x00242240, sub_0x00242240)

// 0x242470 (word, part, vector): the part remembers its position and moves
// by the vector.
void sub_0x00242470(X86Context& ctx, uint8_t* base) {
    const uint32_t part = GuestArg(ctx, base, 1), vector = GuestArg(ctx, base, 2);
    for (uint32_t i = 0; i < 12; i += 4) SetF32(base, part + 0x11C + i, F32(base, part + i));
    MoveVec(base, part, vector, 1.0f);
    GuestReturnStdcall(ctx, 3);
}
TW_TRANSLATED_FUNCTION(0x00242470, sub_0x00242470)

// 0x2443F0: the countdown at +0x2A4, one a call while above 0.
void sub_0x002443F0(X86Context& ctx, uint8_t* base) {
    const uint32_t at = ctx.ecx + 0x2A4;
    const int32_t n = GuestLoad<int32_t>(base, at);
    if (n > 0) GuestStore<int32_t>(base, at, n - 1);
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x002443F0, sub_0x002443F0)

// 0x245FB0 (step, part, other point): the part falls by the acceleration and
// moves by its velocity times the speed.
void sub_0x00245FB0(X86Context& ctx, uint8_t* base) {
    const uint32_t part = GuestArg(ctx, base, 1);
    SetF32(base, part + 0x10, F32(base, part + 0x10) - F32(base, 0x0042A18C));
    MoveVec(base, part, part + 0xC, F32(base, 0x0051CCD4));
    GuestReturnStdcall(ctx, 3);
}
TW_TRANSLATED_FUNCTION(0x00245FB0, sub_0x00245FB0)

// 0x246120 (the step a; object in edi as well): the countdown +0x44, the
// angular rate toward +0x18 and the blend weight (with the host's correction
// in between), then each held part's velocity pulled toward its offset.
void sub_0x00246120(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    const float a = ArgF32(ctx, base, 0);
    const int32_t countdown = GuestLoad<int32_t>(base, o + 0x44);
    if (countdown > 0) GuestStore<int32_t>(base, o + 0x44, countdown - 1);
    const uint32_t row = kPartRows + kPartRowSize * U32(base, o + 0x25C);
    float r = Wrap(F32(base, o + 0x18) - F32(base, o + 0x134)) * F32(base, row + 0x60);
    if (F32(base, o + 0x18C) > 0.0f) r += F32(base, row + 0x64) * F32(base, o + 0x84);
    const float most = F32(base, row + 0x68);
    const uint32_t edi = ctx.edi;
    ctx.edi = o;
    ctx.esp -= 16; // locals: the rate, a spare word, the blend weight and its counterpart
    SetF32(base, ctx.esp, std::clamp(r, -most, most));
    SetF32(base, ctx.esp + 8, F32(base, o + 0x1C0));
    SetF32(base, ctx.esp + 12, F32(base, o + 0x1C4));
    ScaleAngularRateByDelta(ctx, base);
    SetF32(base, o + 0x138, F32(base, ctx.esp));
    const float x = F32(base, ctx.esp + 8), y = F32(base, ctx.esp + 12);
    SetF32(base, o + 0x1C8, x + y > 0.0f ? x / (x + y) : 0.0f);
    ctx.esp += 16;
    ctx.edi = edi;
    if (a > 0.0f) {
        for (uint32_t slot = 0; slot < 2; ++slot) {
            const uint32_t part = o + (slot ? 0xEC : 0xB8);
            if (GuestLoad<uint8_t>(base, part + 0x24) & 1) continue;
            const float c = F32(base, row);
            float d[3], u[3], vv[3];
            for (uint32_t i = 0; i < 3; ++i) {
                const float p = F32(base, part + 4 * i), q = F32(base, o + (slot ? 0x208 : 0x1D4) + 4 * i);
                d[i] = p - q + (i == 1 ? a * c : 0.0f);
                u[i] = (p - q) / a;
                vv[i] = 2.0f * F32(base, part + 0xC + 4 * i) - u[i];
            }
            const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            if (!(len > 0.000001f)) continue;
            const float proj = (d[0] * vv[0] + d[1] * vv[1] + d[2] * vv[2]) / len;
            for (uint32_t i = 0; i < 3; ++i) SetF32(base, part + 0xC + 4 * i, 0.5f * (u[i] + proj * d[i] / len));
        }
    }
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x00246120, sub_0x00246120)

// 0x2A7560 (pad selector, buttons): al = 1 when a counter of an asked button
// on the pad (6 and 7: the pads at +0x194, +0x198; above 3: any pad) has
// reached kHoldFiresAt.
void sub_0x002A7560(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    uint32_t pad = GuestArg(ctx, base, 0);
    const uint32_t buttons = GuestArg(ctx, base, 1);
    if (pad == 6) pad = U32(base, o + 0x194);
    else if (pad == 7) pad = U32(base, o + 0x198);
    bool fired = false;
    for (uint32_t each = 0; each < 4 && o != 0; ++each) {
        if (pad <= 3 && each != pad) continue;
        for (uint32_t i = 0; i < 8; ++i) {
            const bool asked = (buttons & U32(base, kHoldMasksAddress + 4 * i)) != 0;
            if (asked && GuestLoad<uint16_t>(base, o + 16 * each + 2 * i) >= kHoldFiresAt) fired = true;
        }
    }
    ctx.eax = (ctx.eax & ~0xFFu) | (fired ? 1u : 0u);
    GuestReturnStdcall(ctx, 2);
}
TW_TRANSLATED_FUNCTION(0x002A7560, sub_0x002A7560)

// 0x291B70: the counter step +0x11C raised to the wanted step +0x120.
void sub_0x00291B70(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    if (o != 0 && U32(base, o + 0x120) > U32(base, o + 0x11C))
        GuestStore<uint32_t>(base, o + 0x11C, U32(base, o + 0x120));
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x00291B70, sub_0x00291B70)

namespace {
// The game's interpolation between two keys (time +4, six values from +8).
void InterpolateKeys(X86Context& ctx, uint8_t* base, bool angle) {
    const uint32_t out = GuestArg(ctx, base, 0), a = GuestArg(ctx, base, 1), b = GuestArg(ctx, base, 2);
    const float c = (ArgF32(ctx, base, 3) - F32(base, a + 4)) / (F32(base, b + 4) - F32(base, a + 4));
    for (uint32_t i = 0; i < 6; ++i) {
        const float from = F32(base, a + 8 + 4 * i);
        float gap = F32(base, b + 8 + 4 * i) - from;
        if (angle && i == 0) {
            if (gap < F32(base, 0x0047C9F4)) gap += F32(base, 0x0047BBC8);
            else if (gap > F32(base, 0x0047C080)) gap -= F32(base, 0x0047BBC8);
        }
        SetF32(base, out + 8 + 4 * i, from + c * gap);
    }
    GuestReturnCdecl(ctx);
}

// The game's physics angle step of [sub+0x14] toward `target`.
void PhysicsAngleStep(X86Context& ctx, uint8_t* base, uint32_t sub, float target, float most) {
    const float current = F32(base, sub + 0x14);
    const float d = Wrap(target - current);
    const float f = F32(base, 0x0047E0A4) * F32(base, 0x0042A880);
    const float u = std::max(f, std::min(std::fabs(d) * F32(base, 0x0046C3B8), most));
    const float next = std::fabs(d) > u ? Wrap(current + (d > 0.0f ? u : -u)) : target;
    SetF32(base, sub + 0x14, next);
    ctx.eax = (ctx.eax & ~0xFFu) | (f > std::fabs(target - next) ? 1u : 0u);
}
} // namespace

void sub_0x002CA020(X86Context& ctx, uint8_t* base) {
    InterpolateKeys(ctx, base, false);
}
TW_TRANSLATED_FUNCTION(0x002CA020, sub_0x002CA020)
void sub_0x002C9B50(X86Context& ctx, uint8_t* base) {
    InterpolateKeys(ctx, base, true);
}
TW_TRANSLATED_FUNCTION(0x002C9B50, sub_0x002C9B50)

// 0xC23B0: the sub-object's angle one step toward +0x88, at most the limit
// times the body's virtual slot 11.
void sub_0x000C23B0(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    const uint32_t sub = U32(base, o + 0x30);
    if (sub != 0) {
        const uint32_t body = U32(base, o + 4);
        ctx.ecx = body;
        const auto r = static_cast<float>(
            CallGuestAddressForX87Result(ctx, base, U32(base, U32(base, body) + 44), {}, GuestConvention::Stdcall));
        ctx.ecx = o;
        PhysicsAngleStep(ctx, base, sub, F32(base, o + 0x88), F32(base, U32(base, sub + 0x60)) * r);
    }
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x000C23B0, sub_0x000C23B0)

// 0xC3580 (direction vector): the same toward the vector's heading.
void sub_0x000C3580(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    const uint32_t sub = U32(base, U32(base, o) + 0x30);
    if (sub != 0) {
        const uint32_t vector = GuestArg(ctx, base, 0);
        const float target = std::atan2(-F32(base, vector), -F32(base, vector + 8));
        PhysicsAngleStep(ctx, base, sub, target, F32(base, U32(base, o + 4) + 0x20) * F32(base, o + 8));
    }
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x000C3580, sub_0x000C3580)

// 0x1CD350 (two words, the step a): the point +0x38 moves toward +0x44 at the
// speed [[+0x28]+0x54]; once there the word +0x50 is 1.
void sub_0x001CD350(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    const float a = ArgF32(ctx, base, 2);
    const float b = F32(base, U32(base, o + 0x28) + 0x54);
    float gap[3];
    for (uint32_t i = 0; i < 3; ++i) gap[i] = F32(base, o + 0x44 + 4 * i) - F32(base, o + 0x38 + 4 * i);
    const float c = std::sqrt(gap[0] * gap[0] + gap[1] * gap[1] + gap[2] * gap[2]);
    if (c <= a * b) {
        for (uint32_t i = 0; i < 3; ++i) SetF32(base, o + 0x38 + 4 * i, F32(base, o + 0x44 + 4 * i));
        GuestStore<uint32_t>(base, o + 0x50, 1);
    } else {
        for (uint32_t i = 0; i < 3; ++i)
            SetF32(base, o + 0x38 + 4 * i, F32(base, o + 0x38 + 4 * i) + gap[i] / c * a * b);
    }
    GuestReturnStdcall(ctx, 3);
}
TW_TRANSLATED_FUNCTION(0x001CD350, sub_0x001CD350)

// 0x115A50: in state 3 the phase timer +0x14 runs down by the frame time and
// restarts at 0.2 s (counting +0x10); the swing +0x38 follows the phase.
void sub_0x00115A50(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    if (U32(base, o) == 3) {
        float t = F32(base, o + 0x14) - F32(base, kGuestFrameTimeAddress);
        if (t <= 0.0f) {
            t += 0.2f;
            GuestStore<int32_t>(base, o + 0x10, GuestLoad<int32_t>(base, o + 0x10) + 1);
        }
        SetF32(base, o + 0x14, t);
        const float c = 0.2f - t;
        float h = F32(base, 0x004F9988) * static_cast<float>(GuestLoad<int32_t>(base, o + 0x10)) +
                  std::sin(c * F32(base, 0x0054BED8)) * (0.5f / F32(base, 0x004F9984) * c * 5.0f);
        if (h > F32(base, 0x004F998C)) h -= F32(base, 0x004F998C);
        SetF32(base, o + 0x38, h);
    }
    ctx.eax = 1;
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x00115A50, sub_0x00115A50)

// 0x3899C0 (out, key a, key b, frame f): the value between two integer key
// frames (frame at +0, value at +4), into the f32 at out.
void sub_0x003899C0(X86Context& ctx, uint8_t* base) {
    const uint32_t out = GuestArg(ctx, base, 0), a = GuestArg(ctx, base, 1), b = GuestArg(ctx, base, 2);
    const float f = ArgF32(ctx, base, 3);
    const auto fa = static_cast<float>(GuestLoad<int32_t>(base, a));
    const auto fb = static_cast<float>(GuestLoad<int32_t>(base, b));
    const float va = F32(base, a + 4), vb = F32(base, b + 4);
    SetF32(base, out, fb == fa ? va : va + (f - fa) / (fb - fa) * (vb - va));
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x003899C0, sub_0x003899C0)

namespace {
// A timer at `offset` run down by the step argument and restarted by the
// period at `periodOffset` once it is out.
void RunDownTimer(const X86Context& ctx, uint8_t* base, uint32_t offset, uint32_t periodOffset) {
    const uint32_t o = ctx.ecx;
    float v = F32(base, o + offset) - ArgF32(ctx, base, 0);
    if (v <= 0.0f) v += F32(base, o + periodOffset);
    SetF32(base, o + offset, v);
}
} // namespace

namespace {
// A routine whose one timer at `Offset` restarts by the period at +0x20.
template <uint32_t Offset>
void RunDownOneTimer(X86Context& ctx, uint8_t* base) {
    RunDownTimer(ctx, base, Offset, 0x20);
    GuestReturnStdcall(ctx, 1);
}
} // namespace

void sub_0x000A0CD0(X86Context& ctx, uint8_t* base) {
    RunDownOneTimer<0x10>(ctx, base);
}
TW_TRANSLATED_FUNCTION(0x000A0CD0, sub_0x000A0CD0)
void sub_0x000A1740(X86Context& ctx, uint8_t* base) {
    RunDownOneTimer<0x10>(ctx, base);
}
TW_TRANSLATED_FUNCTION(0x000A1740, sub_0x000A1740)
void sub_0x000A1C10(X86Context& ctx, uint8_t* base) {
    RunDownOneTimer<0x14>(ctx, base);
}
TW_TRANSLATED_FUNCTION(0x000A1C10, sub_0x000A1C10)
void sub_0x00268C40(X86Context& ctx, uint8_t* base) {
    RunDownTimer(ctx, base, 0x58, 0x60);
    RunDownTimer(ctx, base, 0x54, 0x5C);
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x00268C40, sub_0x00268C40)

// 0x7ED90 (address of an object pointer, a word, the blend d): the object's
// value +0x64 moves the share d toward +0x68.
void sub_0x0007ED90(X86Context& ctx, uint8_t* base) {
    const uint32_t pointer = GuestArg(ctx, base, 0);
    const uint32_t o = pointer != 0 ? U32(base, pointer) : 0;
    if (o != 0) {
        const float d = ArgF32(ctx, base, 2);
        SetF32(base, o + 0x64, F32(base, o + 0x64) + d * (F32(base, o + 0x68) - F32(base, o + 0x64)));
    }
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0007ED90, sub_0x0007ED90)
