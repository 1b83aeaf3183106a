#include "patches/value_tweens.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "patches/patch_conventions.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

namespace {

constexpr float kEndMargin = 0.0001f; // the last step ends this much before the duration
constexpr uint32_t kValueCount3 = 3;

struct TweenMaps {
    ObjectStateMap<float, 4096> accumulators; // TweenAccumulators: key = the tween
    ObjectStateMap<double, 4096> fractions;   // TweenFractions: key = the tween, or a rate field
};
TweenMaps& Maps() {
    static TweenMaps maps;
    return maps;
}

float Float(const uint8_t* base, uint32_t address) {
    return GuestLoad<float>(base, address);
}
int32_t Bits(const uint8_t* base, uint32_t address) {
    return GuestLoad<int32_t>(base, address);
}
uint32_t RateField(uint32_t tween, uint32_t value) {
    return tween + kTweenRateOffset + 4 * value;
}

// The rest of a last step that ends inside a frame of step d < 1, e being the
// elapsed steps before it: d when it fits, else what is left (at least 0).
float PartialStep(float d, float duration, float e) {
    const float rest = duration - kEndMargin - e;
    return d < rest ? d : std::max(0.0f, rest);
}

// The end of a tween: the done bit, when the owner enables it and there is a
// word to receive it. Always 0 (the routine's "ended").
uint32_t Finish(uint8_t* base, uint32_t tween) {
    const uint32_t owner = GuestLoad<uint32_t>(base, tween + kTweenOwnerOffset);
    const uint32_t signal = GuestLoad<uint32_t>(base, tween + kTweenSignalOffset);
    if (owner != 0 && GuestLoad<uint8_t>(base, owner + kTweenOwnerSignalByte) != 0 && signal != 0)
        GuestStore<uint32_t>(base, signal, GuestLoad<uint32_t>(base, signal) | 1);
    return 0;
}

// The end of a value's run: above 1.5 (bits as i32 at or above the
// ceiling) it is clamped; at or below the zero line it loses `targetField`
// (the single value's target address) or, with none, becomes 0.0; either way
// its rate stops. Whether the value stopped.
bool StopAtRangeEnds(uint8_t* base, uint32_t value, uint32_t rateField, int32_t bits, bool zeroLine,
                     uint32_t targetField) {
    if (bits >= kTweenCeilingBits) {
        GuestStore<int32_t>(base, value, kTweenClampBits);
    } else if (zeroLine && bits <= kTweenFloorBits) {
        if (targetField) GuestStore<uint32_t>(base, targetField, 0);
        else GuestStore<float>(base, value, 0.0f);
    } else {
        return false;
    }
    GuestStore<int32_t>(base, rateField, 0);
    return true;
}

// A whole step of d >= 1 for one value: its bits grow by trunc(d x rate),
// then the range ends apply.
void WholeStep(uint8_t* base, uint32_t value, uint32_t rateField, float d, uint32_t targetField) {
    const int32_t rate = Bits(base, rateField);
    const int32_t bits = AddToFloatBits(base, value, TruncateToInt32(d * static_cast<float>(rate)));
    StopAtRangeEnds(base, value, rateField, bits, true, targetField);
}

// A fractional step of one bit-tween value at `value` whose rate is at
// `rateField`, its fraction carried under `key`: the whole part of rate x
// step + the fraction is added to the bits; above 1.5 the value is clamped,
// and a falling value that reached zero loses `targetField` (the single
// value's target address) or, with none, becomes 0.0. Either way its rate
// stops and its fraction goes.
void CarryFraction(uint8_t* base, uint32_t value, uint32_t rateField, uint32_t key, float step, uint32_t targetField) {
    const int32_t rate = Bits(base, rateField);
    if (rate == 0) return;
    double& fraction = Maps().fractions[key];
    const double x = static_cast<double>(step) * rate + fraction;
    const int32_t n = TruncateToInt32(x);
    fraction = x - n;
    const int32_t bits = n != 0 ? AddToFloatBits(base, value, n) : Bits(base, value);
    if (StopAtRangeEnds(base, value, rateField, bits, rate < 0, targetField)) Maps().fractions.Erase(key);
}

} // namespace

int32_t TruncateToInt32(double value) {
    // NaN fails both tests.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t AddToFloatBits(uint8_t* base, uint32_t address, int32_t n) {
    const uint32_t bits = GuestLoad<uint32_t>(base, address) + static_cast<uint32_t>(n);
    GuestStore<uint32_t>(base, address, bits);
    return static_cast<int32_t>(bits);
}

// ------------------------------------------------------------ single value

void TweenFraction(uint8_t* base, uint32_t tween, uint32_t target, float step) {
    CarryFraction(base, target, RateField(tween, 0), tween, step, tween + kTweenTargetOffset);
}

uint32_t TweenStep(X86Context& ctx, uint8_t* base) {
    const uint32_t t = ctx.ecx;
    const float d = std::bit_cast<float>(GuestArg(ctx, base, 0));
    const uint32_t target = GuestLoad<uint32_t>(base, t + kTweenTargetOffset);
    if (target == 0) {
        Maps().fractions.Erase(t);
        return Finish(base, t);
    }
    if (GuestLoad<uint8_t>(base, t + kTweenStartedOffset) == 0) {
        GuestStore<uint8_t>(base, t + kTweenStartedOffset, 1);
        return 1;
    }
    const float e = Float(base, t + kTweenElapsedOffset);
    const float duration = Float(base, t + kTweenDurationOffset);
    const float elapsed = e + d;
    GuestStore<float>(base, t + kTweenElapsedOffset, elapsed);
    if (elapsed <= duration) {
        const uint32_t rateField = RateField(t, 0);
        const int32_t rate = Bits(base, rateField);
        if (rate == 0) return 1;
        if (d >= 1.0f) WholeStep(base, target, rateField, d, t + kTweenTargetOffset);
        else TweenFraction(base, t, target, d);
        return 1;
    }
    if (d < 1.0f) {
        const float m = PartialStep(d, duration, e);
        if (m > 0.0f) TweenFraction(base, t, target, m);
    }
    Maps().fractions.Erase(t);
    return Finish(base, t);
}

void StepTweenByDelta(X86Context& ctx, uint8_t* base) {
    const uint32_t t = ctx.ecx;
    const float d = std::bit_cast<float>(GuestArg(ctx, base, 0));
    if (d >= 1.0f) {
        ctx.eax = TweenStep(ctx, base);
    } else {
        float& a = Maps().accumulators[t];
        a += d;
        if (a < 1.0f) {
            ctx.eax = 1;
        } else {
            // The rest is kept: dropping it would step on every later frame.
            a -= 1.0f;
            GuestStore<float>(base, ctx.esp + 4, 1.0f);
            ctx.eax = TweenStep(ctx, base);
            if (ctx.eax == 0) Maps().accumulators.Erase(t);
        }
    }
    GuestReturnStdcall(ctx, 1);
}

// ------------------------------------------------------------- three values

void TweenFraction3(uint8_t* base, uint32_t value, uint32_t rateField, float step) {
    CarryFraction(base, value, rateField, rateField, step, 0);
}

void StepTween3ByDelta(X86Context& ctx, uint8_t* base) {
    const uint32_t t = ctx.ecx;
    const float d = std::bit_cast<float>(GuestArg(ctx, base, 0));
    GuestReturnStdcall(ctx, 1);
    const uint32_t target = GuestLoad<uint32_t>(base, t + kTweenTargetOffset);
    if (target == 0) {
        ctx.eax = Finish(base, t);
        return;
    }
    if (GuestLoad<uint8_t>(base, t + kTweenStartedOffset) == 0) {
        GuestStore<uint8_t>(base, t + kTweenStartedOffset, 1);
        ctx.eax = 1;
        return;
    }
    const float e = Float(base, t + kTweenElapsedOffset);
    const float duration = Float(base, t + kTweenDurationOffset);
    const float elapsed = e + d;
    GuestStore<float>(base, t + kTweenElapsedOffset, elapsed);
    if (elapsed <= duration) {
        for (uint32_t v = 0; v < kValueCount3; ++v) {
            const uint32_t value = target + 4 * v, rateField = RateField(t, v);
            if (Bits(base, rateField) == 0) continue;
            if (d >= 1.0f) WholeStep(base, value, rateField, d, 0);
            else TweenFraction3(base, value, rateField, d);
        }
        ctx.eax = 1;
        return;
    }
    if (d < 1.0f) {
        const float m = PartialStep(d, duration, e);
        if (m > 0.0f)
            for (uint32_t v = 0; v < kValueCount3; ++v) TweenFraction3(base, target + 4 * v, RateField(t, v), m);
    }
    for (uint32_t v = 0; v < kValueCount3; ++v) Maps().fractions.Erase(RateField(t, v));
    ctx.eax = Finish(base, t);
}

// ------------------------------------------------------------ float tweens

namespace {

// The float tween routine `routine` on the caller's context, then the rest
// of a last step that ended inside the frame for `values` values.
void FixPartialStep(X86Context& ctx, uint8_t* base, GuestFunction* routine, uint32_t values) {
    const uint32_t t = ctx.ecx;
    const float a = std::bit_cast<float>(GuestArg(ctx, base, 0));
    const uint32_t target = GuestLoad<uint32_t>(base, t + kTweenTargetOffset);
    const bool started = GuestLoad<uint8_t>(base, t + kTweenStartedOffset) != 0;
    const float elapsedBefore = Float(base, t + kTweenElapsedOffset);
    routine(ctx, base);
    if (target == 0 || !started || ctx.eax != 0 || !(a < 1.0f)) return;
    const float duration = Float(base, t + kTweenDurationOffset);
    const float m = std::min(a, std::max(0.0f, duration - kEndMargin - elapsedBefore));
    if (!(m > 0.0f)) return;
    for (uint32_t v = 0; v < values; ++v) {
        const uint32_t value = target + 4 * v;
        GuestStore<float>(base, value, Float(base, value) + m * Float(base, RateField(t, v)));
    }
}

} // namespace

void FixPartialStepByDelta(X86Context& ctx, uint8_t* base) {
    FixPartialStep(ctx, base, &sub_0x00315220, 1);
}

void FixPartialStep3ByDelta(X86Context& ctx, uint8_t* base) {
    FixPartialStep(ctx, base, &sub_0x00316240, kValueCount3);
}

size_t TweenAccumulatorCount() {
    return Maps().accumulators.Size();
}
size_t TweenFractionCount() {
    return Maps().fractions.Size();
}
void ResetValueTweens() {
    Maps().accumulators.Clear();
    Maps().fractions.Clear();
}

TW_GUEST_FUNCTION(0x00316BC0, StepTweenByDelta)
TW_GUEST_FUNCTION(0x003167D0, StepTween3ByDelta)
TW_GUEST_FUNCTION(0x00315220, FixPartialStepByDelta)
TW_GUEST_FUNCTION(0x00316240, FixPartialStep3ByDelta)
