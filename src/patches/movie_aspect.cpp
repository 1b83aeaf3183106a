#include "patches/movie_aspect.h"

#include "gpu/aspect_ratio.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

namespace {

enum { kOffsetX, kOffsetY, kWidth, kHeight, kUA, kVA, kUB, kVB, kArgumentCount };

// The offset the squeezed quad is really drawn at: about the pixel centre,
// scaled by the factor; unchanged without a squeeze or without an offset.
float SqueezedOffset(float offset, float factor) {
    return (factor >= 1.0f || offset == 0.0f) ? offset : (offset + 0.5f) * factor - 0.5f;
}

} // namespace

void FixUiTexCoordArguments(float args[8]) {
    // `!(x == 0)` so that a NaN size counts as not 0, as the game's compare does.
    if (!(args[kWidth] == 0.0f)) {
        const float o = SqueezedOffset(args[kOffsetX], AspectParams::horizontalFactor);
        const float d = (args[kUB] - args[kUA]) * (o / args[kWidth]);
        args[kOffsetX] = 0.0f;
        args[kUA] -= d;
        args[kUB] -= d;
    }
    if (!(args[kHeight] == 0.0f)) {
        const float o = SqueezedOffset(args[kOffsetY], AspectParams::verticalFactor);
        const float d = (o / args[kHeight]) * (args[kVB] - args[kVA]);
        args[kOffsetY] = 0.0f;
        args[kVA] -= d;
        args[kVB] -= d;
    }
}

void FixScaledUiTexCoords(X86Context& ctx, uint8_t* base) {
    float args[kArgumentCount];
    for (unsigned i = 0; i < kArgumentCount; ++i) args[i] = GuestLoad<float>(base, ctx.esp + 4 + 4 * i);
    FixUiTexCoordArguments(args);
    for (unsigned i = 0; i < kArgumentCount; ++i) GuestStore<float>(base, ctx.esp + 4 + 4 * i, args[i]);
    sub_0x003258A0(ctx, base);
}

TW_GUEST_FUNCTION(0x003258A0, FixScaledUiTexCoords)
