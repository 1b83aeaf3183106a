/*
 * Makes game steps written for a 60 Hz frame come out the same at other frame lengths. The work
 * rests on the frame scale s, the frame's length in 60 Hz ticks (0.5 at 120 Hz): damping factors
 * are raised to the power s, and whole-number counters gather fractions until a tick is complete.
 * Inserted calls adjust registers or guest memory around a step the game still makes itself, while
 * table entries wrap or replace a whole routine. Fractions live in State(), keyed by guest
 * address. The part smoothing also passes vectors through State(): the capture and interpolation
 * entries fill them, and SmoothPartVelocities uses them after its game routine has run.
 */
#include "patches/delta_time_scaling.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/process_state.h"
#include "config/config.h"
#include "patches/game_entries.h"
#include "patches/patch_conventions.h"
#include "patches/player_slots.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDeg = 0.017453294f; // single precision 0x3C8EFA36
static_assert(std::bit_cast<uint32_t>(kDeg) == 0x3C8EFA36);
constexpr float kTickSeconds = 1.0f / 60.0f;
// Sums of fractions can end just below a whole number; the margin lets such a sum count as the
// tick it stands for.
constexpr float kWholeTickMargin = 0.0001f;
constexpr float kSmallSquare = 0.000001f;
constexpr float kTimerMargin = 0.000001f;

// Guest constants (game data; the patches only combine them).
constexpr uint32_t kDecayFactor = 0x0046A608;
constexpr uint32_t kHorizontalDrag = 0x0046806C;
constexpr uint32_t kDamping = 0x0046B380; // 1 - h of the fall; the follow and turn damping
constexpr uint32_t kGravity = 0x00468030;
constexpr uint32_t kFollowMax = 0x00471B4C;
constexpr uint32_t kFollowSpeedScale = 0x0042A85C;
constexpr uint32_t kFollowStillSquare = 0x00471AA8;
constexpr uint32_t kFollowRateScale = 0x00456784;
constexpr uint32_t kFollowHeight = 0x00471B3C;
constexpr uint32_t kFollowGapLimit = 0x00471B54;
constexpr uint32_t kParentVelocityDefault = 0x005601C4;
constexpr uint32_t kTurnRate = 0x00471B10;
constexpr uint32_t kTurnRateVariant = 0x004721F8;
constexpr uint32_t kTurnDampingVariant = 0x0046C3B8; // also the physics step's damping
constexpr uint32_t kConvertRateK24B880 = 0x00448E48;
constexpr uint32_t kConvertRateK24BA90 = 0x0046BF18;
constexpr uint32_t kSmoothK58 = 0x0051CC1C;
constexpr uint32_t kSmoothK64[2] = {0x0051CC24, 0x0051CC20}; // byte [this+0x5E] 0, not 0
constexpr uint32_t kSmoothK68[2] = {0x0051CC34, 0x0051CC30}; // byte [this+0x5F]
constexpr uint32_t kSmoothK6C[2] = {0x0051CC2C, 0x0051CC28}; // byte [this+0x60]
constexpr uint32_t kPartAcceleration = 0x0042A18C;           // also the key snap's margin
constexpr uint32_t kPartSpeed = 0x0051CCD4;
constexpr uint32_t kPartRows = 0x0051CD10;
constexpr uint32_t kPartRowSize = 172;
constexpr uint32_t kHoldMasks = 0x0047B698; // 8 x u32
constexpr uint32_t kAngleTurn = 0x0047BBC8;
constexpr uint32_t kAngleLow = 0x0047C9F4;
constexpr uint32_t kAngleHigh = 0x0047C080;
constexpr uint32_t kPhysicsStep = 0x0047E0A4;
constexpr uint32_t kPhysicsStepScale = 0x0042A880;
constexpr uint32_t kOscillationScale = 0x004F9988;
constexpr uint32_t kOscillationPeriod = 0x004F9984;
constexpr uint32_t kOscillationWrap = 0x004F998C;
constexpr uint32_t kOscillationFrequency = 0x0054BED8;
constexpr uint32_t kAccumulatedRate = 0x00449BD0;

// Object layout.
constexpr uint32_t kFrameCounterOffset = 12;
constexpr uint32_t kDecayValueOffset = 0x48;
constexpr uint32_t kScaledVelocityOffset = 0x4C;
constexpr uint32_t kMotionPositionOffset = 0x48;
constexpr uint32_t kMotionVelocityOffset = 0x54;
constexpr uint32_t kCountdownOffset = 0x2A4;
constexpr uint32_t kPartsCountdownOffset = 0x44;
constexpr uint32_t kPartOffsets[2] = {0xB8, 0xEC};
constexpr uint32_t kPartVelocityOffset = 0xC;
constexpr uint32_t kPartFlagsOffset = 0x24;
constexpr uint32_t kPartPreviousOffset = 0x11C;
constexpr uint32_t kOtherPointOffsets[2] = {0x1D4, 0x208};
constexpr uint32_t kPartRowIndexOffset = 0x25C;
constexpr uint32_t kHoldHeldOffset = 0x58;
constexpr uint32_t kHoldHeldStride = 40;
constexpr uint32_t kHoldSelector6Offset = 0x194;
constexpr uint32_t kHoldSelector7Offset = 0x198;
constexpr uint16_t kMostHoldTicks = 0x7000;
constexpr uint32_t kHoldGroupA = 0x3C0;
constexpr uint32_t kHoldGroupB = 0x3C0000;
constexpr uint32_t kClampedCounterOffset = 0x11C;
constexpr uint32_t kMostCounterStep = 64;
constexpr uint32_t kPlayerFlagsOffset = 0xAC;

// The unit's host state; the game-loop thread only.
struct HoldRecords {
    HoldCounterRecord records[4][8];
    bool inside = false; // the game routine is running under the patch
    // The raw counters of the last call, and whether any tick count differed
    // from them: an unchanged object with equal counts (a 60 Hz hold, or no
    // button) needs no counting and no writes.
    uint16_t lastRaw[32] = {};
    uint32_t lastObject = 0;
    bool ticksDiffered = false;
};
// The maps outlive a single call and hold what is left of a tick; the part vectors, one row per
// slot, are overwritten by the next capture.
struct DeltaTimeState {
    ObjectStateMap<float, 4096> objectFrameAccumulators;
    ObjectStateMap<float, 4096> decayAccumulators;
    ObjectStateMap<float, 4096> countdownAccumulators;
    ObjectStateMap<float, 4096> rateAccumulators;
    float partStepDelta[2][3] = {};
    float partCapturedDirection[2][3] = {};
    float partOffset[2][3] = {};
    HoldRecords hold;
};

DeltaTimeState& State() {
    static DeltaTimeState state;
    return state;
}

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

struct Vec3 {
    float x, y, z;
    Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float k) const { return {x * k, y * k, z * k}; }
    float Dot(Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
};
Vec3 LoadVec(const uint8_t* base, uint32_t address) {
    return {F32(base, address), F32(base, address + 4), F32(base, address + 8)};
}
void StoreVec(uint8_t* base, uint32_t address, Vec3 v) {
    SetF32(base, address, v.x);
    SetF32(base, address + 4, v.y);
    SetF32(base, address + 8, v.z);
}
Vec3 FromArray(const float v[3]) {
    return {v[0], v[1], v[2]};
}
void ToArray(float out[3], Vec3 v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// -------------------------------------------------- AdvanceObjectFrame etc.

// The frame counter's fraction: at most one count a frame, a count once half
// a tick has gathered.
void AdvanceObjectFrame(X86Context& ctx, uint8_t* base, float s) {
    const uint32_t at = ctx.esi + kFrameCounterOffset;
    const uint16_t c = GuestLoad<uint16_t>(base, at);
    // Spending a tick at half and then subtracting a whole one leaves a debt. At s = 0.5 the sum
    // goes 0.5 (tick, left -0.5), 0 (no tick), 0.5 (tick), so two frames make one count.
    float& a = State().objectFrameAccumulators[ctx.esi];
    a += s;
    if (a < 0.5f) {
        GuestStore<uint16_t>(base, at, static_cast<uint16_t>(c + 1)); // no tick this frame
        return;
    }
    // The cap keeps at most one tick after a long frame: s = 3 leaves 1, not 2.
    a = std::min(1.0f, a - 1.0f);
    // 0xFFFF is what a 16-bit count shows one below zero, so it is put back to 0.
    if (c == 0xFFFF) GuestStore<uint16_t>(base, at, 0);
}

void Decay(X86Context& ctx, uint8_t* base, float s) {
    const uint32_t object = ctx.esi;
    const float k = F32(base, kDecayFactor);
    float v = F32(base, object + kDecayValueOffset);
    float& a = State().decayAccumulators[object];
    const float total = a + s;
    const float n = std::trunc(total);
    // At most 128 ticks are worked off in one frame; what exceeds them stays in the accumulator
    // for the next.
    const float m = std::min(n, 128.0f);
    a = total - m;
    if (n == 0.0f) {
        // The routine's own multiply follows: undone, unless a factor of 0
        // would make the undoing an infinity (the game's step then stands).
        if (k != 0.0f) v /= k;
    } else {
        // Starts at 1 because the routine's own multiply is the last one. A total of 2.5 gives one
        // multiply here, one there, and 0.5 carried over.
        for (int i = 1; i < static_cast<int>(m); ++i) v *= k;
    }
    SetF32(base, object + kDecayValueOffset, v);
    // Once the value has all but vanished its entry is dropped, so the map does not keep finished
    // objects. The reference a must not be used after this.
    if (std::fabs(k * v) < 0.001f) State().decayAccumulators.Erase(object);
}

// The closed form of s damped motion steps, the routine's own step doing the
// last. A factor that makes a divisor 0 leaves the game's step alone.
void IntegrateDampedMotion(X86Context& ctx, uint8_t* base, float s) {
    const uint32_t o = ctx.esi;
    const float k = F32(base, kHorizontalDrag);
    const float h = 1.0f - F32(base, kDamping);
    const float g = F32(base, kGravity);
    if (k == 0.0f || h == 0.0f || 1.0f - k == 0.0f || 1.0f - h == 0.0f) return;
    const Vec3 v = LoadVec(base, o + kMotionVelocityOffset);
    const Vec3 p = LoadVec(base, o + kMotionPositionOffset);
    const float l = std::pow(k, s);
    const float m = std::pow(h, s);
    // Sum of k + k^2 + ... + k^s, the distance covered per unit of starting speed when a step
    // damps first and then moves.
    const float t = (1.0f - l) * k / (1.0f - k);
    // The fall speed at which damping and gravity cancel out; the vertical speed approaches it by
    // the factor h per tick.
    const float fixed = -g / (1.0f - h);
    const float r = fixed + (v.y - fixed) * m;
    // Stores the state one game step before the wanted end. With k = 0.5, s = 2 and speed 8, the
    // position moves by 4 and the speed becomes 4; the routine then halves the speed to 2 and adds
    // it, giving the 4 + 2 of two full ticks.
    const Vec3 nv {v.x * l / k, (g + r) / h, v.z * l / k};
    const Vec3 np {p.x + (v.x * t - v.x * l), p.y + (s * fixed + (v.y - fixed) * h * (1.0f - m) / (1.0f - h) - r),
                   p.z + (v.z * t - v.z * l)};
    StoreVec(base, o + kMotionVelocityOffset, nv);
    StoreVec(base, o + kMotionPositionOffset, np);
}

void ScaleAngularRate(X86Context& ctx, uint8_t* base, float s) {
    const uint32_t o = ctx.edi;
    const uint32_t row = kPartRows + kPartRowSize * U32(base, o + kPartRowIndexOffset);
    // Dividing the angle change by s turns it into a change per tick, so the gain and the limit
    // from the row keep their 60 Hz meaning.
    float r = WrapAngle(F32(base, o + 0x18) - F32(base, o + 0x134)) / s * F32(base, row + 0x60);
    if (F32(base, o + 0x18C) > 0.0f) r += F32(base, row + 0x64) * F32(base, o + 0x84);
    const float most = F32(base, row + 0x68);
    SetF32(base, ctx.esp, std::clamp(r, -most, most));
    const float x = F32(base, ctx.esp + 8);
    const float y = F32(base, ctx.esp + 12);
    if (x > 0.0f && y > 0.0f) {
        // The share x / (x + y) is what compounds, so x is replaced by the value that yields the
        // share to the power s. For x = 3, y = 1, s = 0.5 the share 0.75 becomes 0.866 and x about
        // 6.46. The cap keeps 1 - d above zero.
        const float d = std::min(0.99999f, std::pow(x / (x + y), s));
        SetF32(base, ctx.esp + 8, y * d / (1.0f - d));
    }
}

// --------------------------------------------------------- parts of objects

unsigned PartSlot(uint32_t object, uint32_t part) {
    // A part that is not at the second offset falls into slot 0, so the result can index the
    // arrays whatever address is passed.
    return part == object + kPartOffsets[1] ? 1 : 0;
}

// Reworks the velocity the game routine has just stored, which belongs to a blend by half per
// tick. It needs a > 0 and s > 0 because it divides by both; SmoothPartVelocities checks a and
// leaves frames at 60 Hz alone.
void SmoothVector(uint8_t* base, uint32_t object, unsigned slot, float a, float s) {
    DeltaTimeState& st = State();
    const uint32_t part = object + kPartOffsets[slot];
    const float x = 1.0f / a;
    const float w = a / s - a;
    // What remains of the old velocity after s halvings. At s = 0.5 it is 0.707, and two such
    // frames leave 0.5, as one tick does.
    const float e = std::exp2(-s);
    const bool loose = (GuestLoad<uint8_t>(base, part + kPartFlagsOffset) & 1) != 0;
    // Bit 0 of the part's flags switches the row's constant off and so selects the branch without
    // it.
    const float c = loose ? 0.0f : F32(base, kPartRows + kPartRowSize * U32(base, object + kPartRowIndexOffset));
    const Vec3 p = LoadVec(base, part);
    const Vec3 q = LoadVec(base, object + kOtherPointOffsets[slot]);
    const Vec3 v = LoadVec(base, part + kPartVelocityOffset);
    const Vec3 u = (p - q) * x;
    // Solves v = (vv + u) / 2 for vv, giving back the velocity from before a blend by half with u,
    // the velocity that covers the distance between the two points in this frame.
    const Vec3 vv = v * 2.0f - u;
    Vec3 out = v;
    if (c != 0.0f) {
        const Vec3 d = FromArray(st.partOffset[slot]) + Vec3 {0.0f, a * c, 0.0f};
        const float o = std::sqrt(d.Dot(d));
        // With an offset of almost no length there is no direction to project on, and the game's
        // velocity is kept.
        if (o > kSmallSquare) {
            const float proj = d.Dot(vv) / o;
            const Vec3 b = FromArray(st.partCapturedDirection[slot]);
            const Vec3 toward {u.x + 0.5f * w * (3.75f * vv.x - b.x), u.y + 0.5f * w * (0.6667f * vv.y - b.y),
                               u.z + 0.5f * w * (3.75f * vv.z - b.z)};
            out = vv + ((toward + d * (proj / o)) * 0.5f - vv) * (2.0f * (1.0f - e));
        }
    } else {
        const float l = vv.Dot(vv);
        const float tau = l > kSmallSquare ? std::clamp(u.Dot(vv) / l, 0.0f, 1.0f) : 0.0f;
        // Runs from 1 - e at tau = 0 to exactly one half at tau = 1.
        const float f = (1.0f - e) + (e - 0.5f) * tau;
        const Vec3 wv = vv + (u - vv) * f;
        const float ww = wv.Dot(wv);
        if (ww > kSmallSquare) {
            const Vec3 step = FromArray(st.partStepDelta[slot]);
            const float k = 0.5f * s - f - (s - 1.0f);
            const float pr = wv.Dot(step) * k / ww;
            out = wv + (step * (s - 1.0f) + wv * pr) * x;
        } else {
            out = wv;
        }
    }
    StoreVec(base, part + kPartVelocityOffset, out);
}

void CapturePosition(X86Context& ctx, uint8_t* base, bool withStep) {
    const uint32_t part = GuestArg(ctx, base, 1);
    const unsigned slot = PartSlot(ctx.ecx, part);
    DeltaTimeState& st = State();
    // Must happen before the game routine runs, while the arguments and the part's position are
    // still as the caller left them.
    ToArray(st.partCapturedDirection[slot], LoadVec(base, GuestArg(ctx, base, 2)));
    const Vec3 step = withStep ? LoadVec(base, part) - LoadVec(base, part + kPartPreviousOffset) : Vec3 {};
    ToArray(st.partStepDelta[slot], step);
}

// ------------------------------------------------------------ hold counters

uint32_t HeldWord(const uint8_t* base, uint32_t object, uint32_t pad) {
    return U32(base, object + kHoldHeldOffset + kHoldHeldStride * pad);
}

// Whether a true result of the hold routine stands for `pad`: the asked
// buttons are still held, or one of them had a tick this frame.
bool HoldResultStands(const uint8_t* base, uint32_t object, uint32_t pad, uint32_t g) {
    const uint32_t held = HeldWord(base, object, pad);
    // A combination that is not fully held can still pass below: if all the asked buttons of one
    // group are held, that group is enough by itself.
    if ((g & ~held) == 0) return true;
    const uint32_t groupA = g & kHoldGroupA;
    if (groupA != 0 && (held & groupA) == groupA) return true;
    const uint32_t groupB = g & kHoldGroupB;
    if (groupB != 0 && (held & groupB) == groupB) return true;
    for (unsigned i = 0; i < 8; ++i)
        if (State().hold.records[pad][i].edge && (g & U32(base, kHoldMasks + 4 * i)) != 0) return true;
    return false;
}

// The tick count of one raw counter `u` (frames held, 0 released).
void CountHoldTicks(HoldCounterRecord& r, uint16_t u, float s) {
    // Without a new raw count nothing is added, and the edge of the last count stays set.
    if (u == r.previousRaw) return;
    if (u == 0) {
        r = HoldCounterRecord {};
        return;
    }
    r.edge = 0;
    uint16_t d;
    // The subtraction wraps for a previous count of 0, so a first press fails the test, as does a
    // count lower than the last one: the button was released and pressed again in between.
    if (static_cast<uint16_t>(r.previousRaw - 1) < u) {
        d = static_cast<uint16_t>(u - r.previousRaw);
    } else { // a new press
        r.ticks = 1;
        r.accumulator = 0.0f;
        // A press first seen at a count of 1 has its tick in this frame; a larger first count
        // means that the press began earlier.
        r.edge = u == 1;
        d = static_cast<uint16_t>(u - 1);
    }
    r.previousRaw = u;
    uint32_t n = 0;
    // Frames missed since the last look are added in one go, apart from the newest, which is
    // stepped separately below so that edge tells whether a tick fell in this very frame.
    if (d >= 2) {
        const float total = r.accumulator + static_cast<float>(d - 1) * s;
        n = static_cast<uint32_t>(std::trunc(total + kWholeTickMargin));
        r.accumulator = total - static_cast<float>(n);
    }
    uint32_t m = 0;
    if (d != 0) {
        // At s = 0.5 a held button goes from raw 1 (ticks 1, edge) to raw 2 (ticks 1, no edge) to
        // raw 3 (ticks 2, edge).
        r.accumulator += s;
        m = static_cast<uint32_t>(std::trunc(r.accumulator + kWholeTickMargin));
        r.accumulator -= static_cast<float>(m);
        if (m > 0) r.edge = 1;
    }
    // The cap keeps a very long hold from wrapping the 16-bit count back to a fresh press.
    r.ticks = static_cast<uint16_t>(std::min<uint32_t>(kMostHoldTicks, r.ticks + n + m));
}

// ----------------------------------------------------------------- helpers

void SubstepBetweenKeys(X86Context& ctx, uint8_t* base, bool angle) {
    const uint32_t out = GuestArg(ctx, base, 0);
    const uint32_t a = GuestArg(ctx, base, 1);
    const uint32_t b = GuestArg(ctx, base, 2);
    const float t = ArgF32(ctx, base, 3);
    const float aTime = F32(base, a + 4);
    const float bTime = F32(base, b + 4);
    const float delta = bTime - aTime;
    auto copyFrom = [&](uint32_t key) {
        for (uint32_t i = 0; i < 6; ++i) SetF32(base, out + 8 + 4 * i, F32(base, key + 8 + 4 * i));
    };
    if (delta == 0.0f) {
        // Two keys at one time: no quotient; the later key once its time came.
        copyFrom(t >= bTime ? b : a);
    } else if (std::fabs(delta - kTickSeconds) <= 0.0001f) {
        // Keys one tick apart are a jump that a 60 Hz game never showed half-way, so the earlier
        // key is held until 99.9% of the interval has passed.
        copyFrom((t - aTime) / delta >= 0.999f ? b : a);
    } else {
        const float c = (t - aTime) / delta;
        for (uint32_t i = 0; i < 6; ++i) {
            const float from = F32(base, a + 8 + 4 * i);
            float gap = F32(base, b + 8 + 4 * i) - from;
            // The first of the six values is treated as an angle: a gap beyond either limit is
            // moved by one turn, so the blend takes the short way round.
            if (angle && i == 0) {
                if (gap < F32(base, kAngleLow)) gap += F32(base, kAngleTurn);
                else if (gap > F32(base, kAngleHigh)) gap -= F32(base, kAngleTurn);
            }
            SetF32(base, out + 8 + 4 * i, from + c * gap);
        }
    }
    GuestReturnCdecl(ctx);
}

// The physics step's turn of [sub+0x14] toward `target` with the frame's
// length; the result byte says whether the angle is within one step.
void TurnPhysicsAngle(X86Context& ctx, uint8_t* base, uint32_t sub, float target, float most, float s) {
    const float current = F32(base, sub + 0x14);
    const float d = WrapAngle(target - current);
    const float f = F32(base, kPhysicsStep) * F32(base, kPhysicsStepScale);
    const float ad = std::fabs(d);
    // The damped part of the gap is held to the limit, but a turn of at least s times the smallest
    // step is made even when the limit is lower. This is what lets the angle reach its target in
    // the end.
    const float u = std::max(s * f, std::min(ad * (1.0f - std::pow(1.0f - F32(base, kTurnDampingVariant), s)), most));
    const float next = ad > u ? WrapAngle(current + (d > 0.0f ? u : -u)) : target;
    SetF32(base, sub + 0x14, next);
    // The result occupies the low byte, and the rest of eax is kept as it was.
    ctx.eax = (ctx.eax & ~0xFFu) | (f > std::fabs(target - next) ? 1u : 0u);
}

// The restarted-timer rule on the timer at `at`, which was `before` and is
// `after` (> 0) after the game routine stepped it by `a`.
void RoundTimer(uint8_t* base, uint32_t at, float a, float before, float after, float frameTime, bool fromTwo) {
    // How much the timer loses per 60 Hz tick. Going through a / frameTime keeps this right for a
    // timer that runs slower or faster than real time.
    const float c = a / frameTime * kTickSeconds;
    float n = std::ceil(after / c);
    if (fromTwo) {
        n = std::max(2.0f, n);
        SetF32(base, at, std::max(0.0f, n * c - 2.0f * a - kTimerMargin));
        return;
    }
    n = std::max(1.0f, n);
    const float q = n * c;
    // The part of this frame that lay beyond the old timer's end already belongs to the new
    // period. With a = 1/120 in real time, before = 0.005 and after = 0.04, three ticks (0.05) are
    // granted less 0.00333, about 0.0467.
    const float e = before > 0.0f ? std::max(0.0f, a - before) : 0.0f;
    // The small margin puts the timer just under a whole number of steps, so repeated subtraction
    // does not leave a tiny positive rest that costs one more frame.
    SetF32(base, at, std::max(0.0f, q - std::min(std::max(0.0f, q), e) - kTimerMargin));
}

template <GuestFunction* Routine>
void RoundRenewedTimerAt(X86Context& ctx, uint8_t* base, uint32_t offset, bool fromTwo) {
    const uint32_t o = ctx.ecx;
    const float a = ArgF32(ctx, base, 0);
    const float s = GuestFrameScale(base);
    if (!(a > 0.0f) || RunsAt60Hz(s)) {
        Routine(ctx, base);
        return;
    }
    const float before = F32(base, o + offset);
    Routine(ctx, base);
    const float after = F32(base, o + offset);
    // A timer that merely ran down is left alone; a value above the old one shows that the routine
    // started it again.
    if (after > 0.0f && after > before)
        RoundTimer(base, o + offset, a, before, after, GuestLoad<float>(base, kGuestFrameTimeAddress), fromTwo);
}

template <GuestFunction* Routine, uint32_t KAddress>
void ConvertRate(X86Context& ctx, uint8_t* base) {
    const float s = GuestFrameScale(base);
    const float k = F32(base, KAddress);
    if (!RunsAt60Hz(s) && k > 0.0f) {
        const float p = ArgF32(ctx, base, 0);
        // The argument grows with the frame's length, so dividing by s gives the fraction per
        // tick. For k = 12, p = 1/120 and s = 0.5 it is 0.2; the compounded share 1 - 0.8^0.5 =
        // 0.106, divided by k, becomes the new argument of about 0.0088.
        const float per = std::min(1.0f, k * p / s);
        SetF32(base, ctx.esp + 4, (1.0f - std::pow(1.0f - per, s)) / k);
    }
    Routine(ctx, base);
}

template <GuestFunction* Routine, bool WithStep>
void CapturePositionThen(X86Context& ctx, uint8_t* base) {
    CapturePosition(ctx, base, WithStep);
    Routine(ctx, base);
}

} // namespace

// ------------------------------------------------------------ common rules

float WrapAngle(float x) {
    if (x > kPi) return x - kTwoPi;
    if (x < -kPi) return x + kTwoPi;
    return x;
}

float TurnTowardByDelta(float current, float target, float damping, float maxStep, float s) {
    const float d = WrapAngle(target - current);
    const float r = std::pow(1.0f - damping, s);
    // With d = 0 the quotient is infinite or NaN, and std::min then yields its first argument, so
    // the step is 0. For damping 0.2 and s = 0.5 the share is 0.106 per frame, unless maxStep
    // allows less.
    const float step = d * std::min(1.0f - r, maxStep / std::fabs(d));
    return WrapAngle(current + step);
}

// ---------------------------------------------------------- inserted calls

void AdvanceObjectFrameByDelta(X86Context& ctx, uint8_t* base) {
    const float s = GuestFrameScale(base);
    if (RunsAt60Hz(s)) return;
    AdvanceObjectFrame(ctx, base, s);
}

void ForgetObjectFrameAccumulator(X86Context& ctx, uint8_t*) {
    // Without this, a later object at the same address would start with the old one's fraction.
    State().objectFrameAccumulators.Erase(ctx.esi);
}

void DecayByDelta(X86Context& ctx, uint8_t* base) {
    const float s = GuestFrameScale(base);
    if (RunsAt60Hz(s)) return;
    Decay(ctx, base, s);
}

void IntegrateDampedMotionByDelta(X86Context& ctx, uint8_t* base) {
    const float s = GuestFrameScale(base);
    // A frame of length 0 is let through on purpose of the formula: the stored state is then one
    // step back, and the routine's own step returns it to where it was.
    if (s < 0.0f || std::fabs(s - 1.0f) < 0.0001f) return;
    IntegrateDampedMotion(ctx, base, s);
}

void ScaleAngularRateByDelta(X86Context& ctx, uint8_t* base) {
    const float s = GuestFrameScale(base);
    if (RunsAt60Hz(s)) return;
    ScaleAngularRate(ctx, base, s);
}

void AccumulateRateByDelta(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.esi;
    const float dt = F32(base, U32(base, U32(base, U32(base, o + 0x28) + 0x60)));
    float n = 1.0f;
    if (Config::ExtendedMultiplayer.ReadValue()) {
        const uint8_t bit = U32(base, o + 0x40) == 1 ? 4 : 8;
        const uint32_t players = std::min<uint32_t>(MpPlayerCount, 4);
        unsigned flagged = 0;
        for (uint32_t i = 0; i < players; ++i) {
            const uint32_t player = PlayerSlotObjects[i];
            if (player != 0 && (GuestLoad<uint8_t>(base, player + kPlayerFlagsOffset) & bit) != 0) ++flagged;
        }
        // With two flagged players a call adds half as much; with none flagged the divisor stays
        // 1, so there is no division by zero.
        if (flagged != 0) n = static_cast<float>(flagged);
    }
    float& a = State().rateAccumulators[o];
    a += dt * F32(base, kAccumulatedRate) / n;
    const float whole = std::trunc(a);
    // Whole units go to the game in ecx and the rest waits: additions of 0.4 give 0, 0 and then 1,
    // with 0.2 left.
    ctx.ecx = static_cast<uint32_t>(static_cast<int32_t>(whole));
    a -= whole;
}

// ------------------------------------------------------------ host helper

void CountdownByDelta(uint8_t* base, uint32_t counterAddress) {
    const int32_t n = GuestLoad<int32_t>(base, counterAddress);
    const float s = GuestFrameScale(base);
    if (n > 0 && !RunsAt60Hz(s)) {
        float& a = State().countdownAccumulators[counterAddress];
        const float t = a + s;
        const float m = std::trunc(t + kWholeTickMargin);
        a = t - m;
        const int64_t left = std::max<int64_t>(0, int64_t(n) - static_cast<int64_t>(m));
        // The extra one pays for the game's own decrement that follows. From 5 at s = 0.5 the
        // first frame stores 6 and ends at 5, the second stores 5 and ends at 4.
        GuestStore<int32_t>(base, counterAddress, static_cast<int32_t>(left + 1));
        return;
    }
    ObjectStateMap<float, 4096>& kept = State().countdownAccumulators;
    // A counter that has run out, or a frame at 60 Hz, ends the carry, so the next countdown does
    // not inherit an old fraction.
    if (kept.Size() != 0) kept.Erase(counterAddress);
}

// ------------------------------------------------------------ table entries

void ScaleVelocityForCall(X86Context& ctx, uint8_t* base) {
    const float s = GuestFrameScale(base);
    if (RunsAt60Hz(s)) {
        sub_0x001AD1A0(ctx, base);
        return;
    }
    const uint32_t at = ctx.ecx + kScaledVelocityOffset;
    const Vec3 saved = LoadVec(base, at);
    StoreVec(base, at, saved * s);
    sub_0x001AD1A0(ctx, base);
    // The unscaled vector goes back afterwards, or the scaling would compound from call to call. A
    // change the routine itself makes to it is overwritten.
    StoreVec(base, at, saved);
}

void SmoothFollowByDelta(X86Context& ctx, uint8_t* base) {
    const float s = GuestFrameScale(base);
    if (RunsAt60Hz(s)) {
        sub_0x0024BEC0(ctx, base);
        return;
    }
    const uint32_t o = ctx.ecx;
    const float a = ArgF32(ctx, base, 0);
    const Vec3 v = LoadVec(base, o + 0x1C);
    const Vec3 w = LoadVec(base, o + 0x10C);
    const float maxF = F32(base, kFollowMax);
    float phi = F32(base, o + 0x154);
    const float t = maxF * (1.0f - std::sqrt(v.Dot(v)) * F32(base, kFollowSpeedScale));
    // While the tracked vector is not almost still, the goal cannot exceed the present value, so
    // the share may fall but not rise.
    const float u = w.Dot(w) < F32(base, kFollowStillSquare) ? t : std::min(phi, t);
    phi = std::clamp(u + (phi - u) * std::pow(1.0f - F32(base, kDamping), s), 0.0f, maxF);
    SetF32(base, o + 0x154, phi);
    const uint32_t parent = U32(base, o + 0x7C);
    const Vec3 parentVelocity = LoadVec(base, parent != 0 ? U32(base, parent + 0x28) + 0x98 : kParentVelocityDefault);
    const float perTick = std::clamp((1.0f - phi) * (a / s) * F32(base, kFollowRateScale), 0.0f, 1.0f);
    // A share of 0.2 per tick becomes 0.106 at s = 0.5, and two such frames together cover the
    // same 20% of the gap.
    const float alpha = 1.0f - std::pow(1.0f - perTick, s);
    const Vec3 target {F32(base, o + 4) + v.x / 128.0f, F32(base, o + 8) + F32(base, kFollowHeight) + v.y / 128.0f,
                       F32(base, o + 12) + v.z / 128.0f};
    Vec3 p = LoadVec(base, o + 0x148);
    // The point is first carried along with its parent, so that smoothing works on the remaining
    // gap and not on the parent's own motion.
    const Vec3 c = p + parentVelocity * a;
    p = c + (target - c) * alpha;
    const float lim = F32(base, kFollowGapLimit);
    const float gap = target.y - p.y;
    // Limits how far the height may lag behind: with a gap of 5 and a limit of 2 the point moves 3
    // and a gap of 2 remains.
    p.y = p.y + (gap - std::clamp(gap, -lim, lim));
    StoreVec(base, o + 0x148, p);
    GuestReturnStdcall(ctx, 1);
}

void SmoothTurnByDelta(X86Context& ctx, uint8_t* base) {
    const float s = GuestFrameScale(base);
    if (RunsAt60Hz(s)) {
        sub_0x0024C600(ctx, base);
        return;
    }
    const uint32_t o = ctx.ecx;
    const float a = ArgF32(ctx, base, 0);
    const uint32_t vector = GuestArg(ctx, base, 1);
    const float heading = F32(base, o + 0x11C);
    const float x = F32(base, vector), z = F32(base, vector + 8);
    const float share = F32(base, o + 0x154);
    sub_0x0024C600(ctx, base);
    // An unchanged heading means that the game routine chose not to turn, and that decision is
    // respected. Otherwise its step is discarded and made again from the heading saved before the
    // call.
    if (F32(base, o + 0x11C) == heading) return;
    const float maxStep = a * (1.0f - share) * F32(base, kTurnRate) * kDeg;
    SetF32(base, o + 0x11C, TurnTowardByDelta(heading, std::atan2(-x, -z), F32(base, kDamping), maxStep, s));
}

void SmoothTurnByDeltaVariant(X86Context& ctx, uint8_t* base) {
    const float s = GuestFrameScale(base);
    if (RunsAt60Hz(s)) {
        sub_0x00255780(ctx, base);
        return;
    }
    const uint32_t o = ctx.ecx;
    const float a = ArgF32(ctx, base, 0);
    const float heading = F32(base, o + 0x14);
    const float target = std::atan2(-F32(base, o + 0xF8), -F32(base, o + 0x100));
    // The target and the old heading are read before this call, since the routine may alter the
    // fields they come from.
    sub_0x00255780(ctx, base);
    if (F32(base, o + 0x14) == heading) return;
    const float maxStep = a * F32(base, kTurnRateVariant) * kDeg;
    SetF32(base, o + 0x14, TurnTowardByDelta(heading, target, F32(base, kTurnDampingVariant), maxStep, s));
}

void ConvertRateByDelta24B880(X86Context& ctx, uint8_t* base) {
    ConvertRate<&sub_0x0024B880, kConvertRateK24B880>(ctx, base);
}
void ConvertRateByDelta24BA90(X86Context& ctx, uint8_t* base) {
    ConvertRate<&sub_0x0024BA90, kConvertRateK24BA90>(ctx, base);
}

void SmoothValueByDelta(X86Context& ctx, uint8_t* base) {
    const float s = GuestFrameScale(base);
    if (RunsAt60Hz(s)) {
        sub_0x00243BB0(ctx, base);
        return;
    }
    const uint32_t o = ctx.ecx;
    const uint32_t values[4] = {o + 0x58, o + 0x64, o + 0x68, o + 0x6C};
    const uint32_t ks[4] = {kSmoothK58, kSmoothK64[GuestLoad<uint8_t>(base, o + 0x5E) != 0],
                            kSmoothK68[GuestLoad<uint8_t>(base, o + 0x5F) != 0],
                            kSmoothK6C[GuestLoad<uint8_t>(base, o + 0x60) != 0]};
    float before[4];
    for (int i = 0; i < 4; ++i) before[i] = F32(base, values[i]);
    sub_0x00243BB0(ctx, base);
    for (int i = 0; i < 4; ++i) {
        const float k = F32(base, ks[i]);
        if (!(k > 0.0f)) continue;
        // The fraction of the distance that one game step leaves. With k = 1 it is 0.5; a game
        // step from 10 to 6 at s = 0.5 is scaled by 0.293 / 0.5, giving about 7.66.
        const float q = k / (1.0f + k);
        if (!(1.0f - q > 0.0f)) continue;
        const float after = F32(base, values[i]);
        SetF32(base, values[i], before[i] - (before[i] - after) * (1.0f - std::pow(q, s)) / (1.0f - q));
    }
}

void CapturePositionDelta242240(X86Context& ctx, uint8_t* base) {
    CapturePositionThen<&sub_0x00242240, false>(ctx, base);
}
void CapturePositionDelta242470(X86Context& ctx, uint8_t* base) {
    CapturePositionThen<&sub_0x00242470, true>(ctx, base);
}

void CountdownBeforeCall(X86Context& ctx, uint8_t* base) {
    CountdownByDelta(base, ctx.ecx + kCountdownOffset);
    sub_0x002443F0(ctx, base);
}

void SmoothPartVelocities(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    const float a = ArgF32(ctx, base, 0);
    // The countdown has to be adjusted before the routine, which takes its own step, while the
    // velocities can be reworked only after it has written them.
    CountdownByDelta(base, o + kPartsCountdownOffset);
    sub_0x00246120(ctx, base);
    const float s = GuestFrameScale(base);
    if (!(a > 0.0f) || RunsAt60Hz(s)) return;
    for (unsigned slot = 0; slot < 2; ++slot) SmoothVector(base, o, slot, a, s);
}

void InterpolatePositionByDelta(X86Context& ctx, uint8_t* base) {
    const float a = ArgF32(ctx, base, 0);
    const uint32_t part = GuestArg(ctx, base, 1);
    const uint32_t other = GuestArg(ctx, base, 2);
    const unsigned slot = PartSlot(ctx.ecx, part);
    // Recorded on 60 Hz frames as well, before the routine can move either point.
    ToArray(State().partOffset[slot], LoadVec(base, part) - LoadVec(base, other));
    const float s = GuestFrameScale(base);
    const float g = s > 0.0f ? std::max(0.05f, s) : 1.0f;
    if (g == 1.0f) { // the constants as they are: the game's own step
        sub_0x00245FB0(ctx, base);
        return;
    }
    const Vec3 velocity = LoadVec(base, part + kPartVelocityOffset);
    const float acceleration = F32(base, kPartAcceleration);
    const float speed = F32(base, kPartSpeed);
    // The routine reads its limits from guest memory, so they are scaled for the length of this
    // call: at s = 0.5 the acceleration by 0.25 and the speed by 0.5. They must be restored,
    // because SnapFrameBetweenKeys reads the first one too.
    SetF32(base, kPartAcceleration, acceleration * g * g);
    SetF32(base, kPartSpeed, speed * g);
    sub_0x00245FB0(ctx, base);
    SetF32(base, kPartAcceleration, acceleration);
    SetF32(base, kPartSpeed, speed);
    // The velocity the routine derived from the scaled step is dropped for a part whose flag bit 0
    // is clear.
    if (a > 0.0f && !RunsAt60Hz(s) && (GuestLoad<uint8_t>(base, part + kPartFlagsOffset) & 1) == 0)
        StoreVec(base, part + kPartVelocityOffset, velocity);
}

void ScaleHoldCountersByDelta(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    HoldRecords& hold = State().hold;
    // The routine can come back here while it runs; the counters already hold ticks then, and
    // counting them again would take ticks for raw frames.
    if (o == 0 || hold.inside) {
        sub_0x002A7560(ctx, base);
        return;
    }
    const uint32_t selector = GuestArg(ctx, base, 0);
    const uint32_t g = GuestArg(ctx, base, 1);
    float s = GuestFrameScale(base);
    if (s <= 0.0f) s = 1.0f;
    // The tick counts over the raw counters; only those that differ are
    // written (and given back), so a 60 Hz frame, whose ticks are the frames,
    // writes nothing, and an object seen unchanged is not counted again.
    uint16_t raw[32];
    std::memcpy(raw, base + o, sizeof raw);
    uint32_t replaced = 0; // bit per counter
    // If ticks differed last time the loop has to run even for unchanged raw counts, because the
    // raw values were put back after that call and the ticks must be written again.
    if (o != hold.lastObject || hold.ticksDiffered || std::memcmp(raw, hold.lastRaw, sizeof raw) != 0) {
        std::memcpy(hold.lastRaw, raw, sizeof raw);
        hold.lastObject = o;
        for (unsigned c = 0; c < 32; ++c) {
            HoldCounterRecord& r = hold.records[c / 8][c % 8];
            CountHoldTicks(r, raw[c], s);
            if (r.ticks != raw[c]) {
                GuestStore<uint16_t>(base, o + 2 * c, r.ticks);
                replaced |= 1u << c;
            }
        }
        hold.ticksDiffered = replaced != 0;
    }
    {
        ThreadFlagScope inside(hold.inside);
        sub_0x002A7560(ctx, base);
    }
    // The raw counts return to the object, since the next call compares against them to see how
    // many frames have passed.
    for (unsigned c = 0; replaced != 0; ++c, replaced >>= 1)
        if (replaced & 1) GuestStore<uint16_t>(base, o + 2 * c, raw[c]);
    if ((ctx.eax & 0xFF) == 0) return;
    uint32_t pad = selector;
    // Selectors 6 and 7 take the pad number from the object. A number above 3, from there or given
    // directly, means that one of the four pads is enough.
    if (selector == 6) pad = U32(base, o + kHoldSelector6Offset);
    else if (selector == 7) pad = U32(base, o + kHoldSelector7Offset);
    bool stands = false;
    if (pad <= 3) {
        stands = HoldResultStands(base, o, pad, g);
    } else {
        for (uint32_t each = 0; each < 4 && !stands; ++each) stands = HoldResultStands(base, o, each, g);
    }
    // Turns the result to false by clearing the low byte: on a frame without a tick, a tick count
    // that has not moved would otherwise report the same repeat twice.
    if (!stands) ctx.eax &= ~0xFFu;
}

void ClampCounterStepByDelta(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    const float s = GuestFrameScale(base);
    if (o == 0 || !(s > 0.0f && s < 1.0f)) {
        sub_0x00291B70(ctx, base);
        return;
    }
    const uint32_t before = U32(base, o + kClampedCounterOffset);
    sub_0x00291B70(ctx, base);
    const uint32_t after = U32(base, o + kClampedCounterOffset);
    if (after > before) {
        // The whole new value is divided, not the increase: 3 at s = 0.5 becomes 6, and 40 would
        // become 80 and is held at 64.
        const auto scaled = static_cast<uint32_t>(std::trunc(static_cast<float>(after) / s + 0.5f));
        GuestStore<uint32_t>(base, o + kClampedCounterOffset, std::min(kMostCounterStep, scaled));
    }
}

void SubstepAt60Hz(X86Context& ctx, uint8_t* base) {
    SubstepBetweenKeys(ctx, base, false);
}
void SubstepAt60HzAngle(X86Context& ctx, uint8_t* base) {
    SubstepBetweenKeys(ctx, base, true);
}

void StepPhysicsByDelta(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    const uint32_t sub = U32(base, o + 0x30);
    const float s = GuestFrameScale(base);
    if (sub == 0 || RunsAt60Hz(s)) {
        sub_0x000C23B0(ctx, base);
        return;
    }
    // The body's virtual slot 11, called as the routine calls it.
    const uint32_t body = U32(base, o + 4);
    const uint32_t routine = U32(base, U32(base, body) + 44);
    const uint32_t ecx = ctx.ecx;
    // The virtual call expects its own object in ecx; the caller's value is put back straight
    // after.
    ctx.ecx = body;
    const auto r = static_cast<float>(CallGuestAddressForX87Result(ctx, base, routine, {}, GuestConvention::Stdcall));
    ctx.ecx = ecx;
    const float limit = F32(base, U32(base, sub + 0x60));
    TurnPhysicsAngle(ctx, base, sub, F32(base, o + 0x88), limit * r, s);
    GuestReturnStdcall(ctx, 0);
}

void StepPhysicsByDeltaVariant(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    const uint32_t sub = U32(base, U32(base, o) + 0x30);
    const float s = GuestFrameScale(base);
    if (sub == 0 || RunsAt60Hz(s)) {
        sub_0x000C3580(ctx, base);
        return;
    }
    const uint32_t vector = GuestArg(ctx, base, 0);
    const float target = std::atan2(-F32(base, vector), -F32(base, vector + 8));
    // The limit is taken from the object's own fields, so no virtual call is needed as in
    // StepPhysicsByDelta.
    const float most = F32(base, U32(base, o + 4) + 0x20) * F32(base, o + 8);
    TurnPhysicsAngle(ctx, base, sub, target, most, s);
    GuestReturnStdcall(ctx, 1);
}

void ExtendShortStep(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    const float a = ArgF32(ctx, base, 2);
    if (a > 0.0f && a < kTickSeconds) {
        const float b = F32(base, U32(base, o + 0x28) + 0x54);
        if (b > 0.0f) {
            const Vec3 gap = LoadVec(base, o + 0x44) - LoadVec(base, o + 0x38);
            const float c = std::sqrt(gap.Dot(gap));
            // Steps in when this frame falls short of the goal but a 60 Hz frame would have
            // reached it. With speed 6, distance 0.08 and a = 1/120 the frame covers 0.05 and a
            // tick 0.1, so the step becomes 0.01335, a touch more than needed.
            if (c > a * b && c <= b / 60.0f) SetF32(base, ctx.esp + 12, c / b * 1.001f);
        }
    }
    sub_0x001CD350(ctx, base);
}

void ResyncOscillation(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    const float frameTime = GuestLoad<float>(base, kGuestFrameTimeAddress);
    sub_0x00115A50(ctx, base);
    if (!(frameTime > 0.0f && frameTime < kTickSeconds) || U32(base, o) != 3) return;
    // Moves the timer back onto the tick grid: 0.145 has used 3.3 ticks of its 0.2 seconds, counts
    // as 3, and the curve is taken at 0.15. Frames within one tick therefore get the same height.
    const float ticks = std::max(1.0f, std::floor((0.2f - F32(base, o + 0x14)) * 60.0f + 0.001f));
    const float c = 0.2f - ticks / 60.0f;
    float h = F32(base, kOscillationScale) * static_cast<float>(GuestLoad<int32_t>(base, o + 0x10)) +
              std::sin(c * F32(base, kOscillationFrequency)) * (0.5f / F32(base, kOscillationPeriod) * c * 5.0f);
    const float wrap = F32(base, kOscillationWrap);
    if (h > wrap) h -= wrap;
    SetF32(base, o + 0x38, h);
}

void SnapFrameBetweenKeys(X86Context& ctx, uint8_t* base) {
    const int32_t a = GuestLoad<int32_t>(base, GuestArg(ctx, base, 1));
    const int32_t b = GuestLoad<int32_t>(base, GuestArg(ctx, base, 2));
    // The difference is taken in 64 bits so that extreme key frames cannot overflow. Keys further
    // apart keep their fractional frame.
    if (int64_t(b) - a == 1) {
        const float f = ArgF32(ctx, base, 3);
        // Between keys 10 and 11 the frame 10.5 becomes 10; the later key takes over once the
        // frame is within the margin of 11.
        const float snapped =
            f >= static_cast<float>(b) - F32(base, kPartAcceleration) ? static_cast<float>(b) : static_cast<float>(a);
        SetF32(base, ctx.esp + 16, snapped);
    }
    sub_0x003899C0(ctx, base);
}

void RoundRenewedTimerA0CD0(X86Context& ctx, uint8_t* base) {
    RoundRenewedTimerAt<&sub_0x000A0CD0>(ctx, base, 0x10, false);
}
void RoundRenewedTimerA1740(X86Context& ctx, uint8_t* base) {
    RoundRenewedTimerAt<&sub_0x000A1740>(ctx, base, 0x10, false);
}
void RoundRenewedTimerA1C10(X86Context& ctx, uint8_t* base) {
    RoundRenewedTimerAt<&sub_0x000A1C10>(ctx, base, 0x14, true);
}

void RoundRenewedTimer268C40(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    const float a = ArgF32(ctx, base, 0);
    const float s = GuestFrameScale(base);
    if (!(a > 0.0f) || RunsAt60Hz(s)) {
        sub_0x00268C40(ctx, base);
        return;
    }
    const float before58 = F32(base, o + 0x58);
    const float before54 = F32(base, o + 0x54);
    sub_0x00268C40(ctx, base);
    const float frameTime = GuestLoad<float>(base, kGuestFrameTimeAddress);
    const float after58 = F32(base, o + 0x58);
    if (after58 > 0.0f && after58 > before58) RoundTimer(base, o + 0x58, a, before58, after58, frameTime, false);
    // This timer is compared with where a plain step would have left it, so a restart to a value
    // below the old one is noticed too: from 0.01 with a = 0.008, a result of 0.009 is a restart.
    const float after54 = F32(base, o + 0x54);
    if (after54 > 0.0f && after54 > before54 - a) RoundTimer(base, o + 0x54, a, before54, after54, frameTime, false);
}

void CompoundBlendByDelta(X86Context& ctx, uint8_t* base) {
    const uint32_t pointer = GuestArg(ctx, base, 0);
    const uint32_t o = pointer != 0 ? U32(base, pointer) : 0;
    const uint32_t c = o != 0 ? U32(base, o + 0x60) : 0;
    if (c != 0) {
        const float d = ArgF32(ctx, base, 2);
        const float e = 60.0f * F32(base, c);
        // The object's own frame length in ticks: at 60 Hz the game's blend stands.
        if (d > 0.0f && d < 1.0f && !RunsAt60Hz(e))
            SetF32(base, ctx.esp + 12, d >= e ? 1.0f : 1.0f - std::pow(1.0f - d / e, e));
    }
    sub_0x0007ED90(ctx, base);
}

// ------------------------------------------------------------ for tests

DeltaTimeMapSizes DeltaTimeAccumulatorSizes() {
    DeltaTimeState& st = State();
    return {st.objectFrameAccumulators.Size(), st.decayAccumulators.Size(), st.countdownAccumulators.Size(),
            st.rateAccumulators.Size()};
}

namespace {
float Found(ObjectStateMap<float, 4096>& map, uint32_t key) {
    const float* value = map.Find(key);
    // A missing entry reads as -1, which a frame counter's fraction does not reach: for frame
    // lengths of zero or more it stays at -0.5 or above.
    return value ? *value : -1.0f;
}
} // namespace

float ObjectFrameAccumulator(uint32_t object) {
    return Found(State().objectFrameAccumulators, object);
}
float DecayAccumulator(uint32_t object) {
    return Found(State().decayAccumulators, object);
}
float CountdownAccumulator(uint32_t object) {
    return Found(State().countdownAccumulators, object);
}
float RateAccumulator(uint32_t object) {
    return Found(State().rateAccumulators, object);
}
HoldCounterRecord HoldCounter(unsigned pad, unsigned counter) {
    return State().hold.records[pad][counter];
}
PartVectors PartPairVectors(unsigned slot) {
    PartVectors out;
    const DeltaTimeState& st = State();
    std::memcpy(out.stepDelta, st.partStepDelta[slot], sizeof out.stepDelta);
    std::memcpy(out.capturedDirection, st.partCapturedDirection[slot], sizeof out.capturedDirection);
    std::memcpy(out.offset, st.partOffset[slot], sizeof out.offset);
    return out;
}
void ResetDeltaTimeScaling() {
    DeltaTimeState& st = State();
    st.objectFrameAccumulators.Clear();
    st.decayAccumulators.Clear();
    st.countdownAccumulators.Clear();
    st.rateAccumulators.Clear();
    std::memset(st.partStepDelta, 0, sizeof st.partStepDelta);
    std::memset(st.partCapturedDirection, 0, sizeof st.partCapturedDirection);
    std::memset(st.partOffset, 0, sizeof st.partOffset);
    st.hold = HoldRecords {};
}

TW_GUEST_FUNCTION(0x001AD1A0, ScaleVelocityForCall)
TW_GUEST_FUNCTION(0x0024BEC0, SmoothFollowByDelta)
TW_GUEST_FUNCTION(0x0024C600, SmoothTurnByDelta)
TW_GUEST_FUNCTION(0x00255780, SmoothTurnByDeltaVariant)
TW_GUEST_FUNCTION(0x0024B880, ConvertRateByDelta24B880)
TW_GUEST_FUNCTION(0x0024BA90, ConvertRateByDelta24BA90)
TW_GUEST_FUNCTION(0x00243BB0, SmoothValueByDelta)
TW_GUEST_FUNCTION(0x00242240, CapturePositionDelta242240)
TW_GUEST_FUNCTION(0x00242470, CapturePositionDelta242470)
TW_GUEST_FUNCTION(0x002443F0, CountdownBeforeCall)
TW_GUEST_FUNCTION(0x00246120, SmoothPartVelocities)
TW_GUEST_FUNCTION(0x00245FB0, InterpolatePositionByDelta)
TW_GUEST_FUNCTION(0x002A7560, ScaleHoldCountersByDelta)
TW_GUEST_FUNCTION(0x00291B70, ClampCounterStepByDelta)
TW_GUEST_FUNCTION(0x002C9B50, SubstepAt60HzAngle)
TW_GUEST_FUNCTION(0x002CA020, SubstepAt60Hz)
TW_GUEST_FUNCTION(0x000C23B0, StepPhysicsByDelta)
TW_GUEST_FUNCTION(0x000C3580, StepPhysicsByDeltaVariant)
TW_GUEST_FUNCTION(0x001CD350, ExtendShortStep)
TW_GUEST_FUNCTION(0x00115A50, ResyncOscillation)
TW_GUEST_FUNCTION(0x003899C0, SnapFrameBetweenKeys)
TW_GUEST_FUNCTION(0x000A0CD0, RoundRenewedTimerA0CD0)
TW_GUEST_FUNCTION(0x000A1740, RoundRenewedTimerA1740)
TW_GUEST_FUNCTION(0x000A1C10, RoundRenewedTimerA1C10)
TW_GUEST_FUNCTION(0x00268C40, RoundRenewedTimer268C40)
TW_GUEST_FUNCTION(0x0007ED90, CompoundBlendByDelta)
