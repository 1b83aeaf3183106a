/*
 * Computes a size factor for the current split-screen viewport and shrinks the HUD quad to fit a
 * player's viewport. Both functions ask MpSplitScreenExtended first, so with the switch off or
 * fewer than three players the factor is 1 and the quad is untouched. Record 0 is the reference
 * that records 1 to 4 are measured against.
 */
#include "patches/split_screen.h"

#include "base/process_state.h"
#include "config/config.h"
#include "runtime/guest_memory.h"

using namespace split_screen;

bool MpSplitScreenExtended() {
    return mp::SwitchOn() && MpPlayerCount >= 3u;
}

float MpViewportFactor(const uint8_t* base) {
    if (!MpSplitScreenExtended()) return 1.0f;
    const uint32_t v = mp::Word(base, kCurrentViewport);
    if (v < 1 || v > 4) return 1.0f;
    const int32_t hv = mp::Load<int32_t>(base, ViewportRecord(v) + kViewportHeight);
    const int32_t h = mp::Load<int32_t>(base, ViewportRecord(0) + kViewportHeight);
    const float bv = 1.25f * mp::Float(base, ViewportRecord(v) + kFactorB);
    const float b0 = mp::Float(base, ViewportRecord(0) + kFactorB);
    // Written as a negated test so that a NaN factor also ends in 1.
    if (!(hv > 0 && h > 0 && bv > 0.0f && b0 > 0.0f)) return 1.0f;
    // Heights 360 of 720 with both stored factors at 1 give 0.5 / 1.25 = 0.4.
    const float s = static_cast<float>(hv) / static_cast<float>(h) * b0 / bv;
    return s < 1.0f ? s : 1.0f;
}

bool MpScaleHudForViewport(X86Context& ctx, uint8_t* base) {
    if (!MpSplitScreenExtended()) return false;
    const uint32_t indexAddress = mp::Pointer(base, ctx.edi, 4);
    if (indexAddress == 0) return false;
    const uint32_t index = mp::Word(base, indexAddress);
    if (index > 3) return false;
    const uint32_t record = ViewportRecord(index + 1);
    const float x2 = static_cast<float>(mp::Load<int32_t>(base, record + kHudX));
    const float y2 = static_cast<float>(mp::Load<int32_t>(base, record + kHudY));
    const float w2 = static_cast<float>(mp::Load<int32_t>(base, record + kHudWidth));
    const float h2 = static_cast<float>(mp::Load<int32_t>(base, record + kHudHeight));
    const float full = static_cast<float>(mp::Load<int32_t>(base, ViewportRecord(0) + kHudHeight));
    if (h2 > 0.0f && full > 0.0f && h2 < full) {
        const float k = h2 / full;
        const float cx = x2 + 0.5f * w2;
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t vertex = kHudQuad + kHudQuadStride * i;
            const float x = mp::Float(base, vertex);
            const float y = mp::Float(base, vertex + 4);
            mp::Store<float>(base, vertex, cx + k * (x - cx));
            // The baseline terms cancel apart from rounding, leaving y2 + k * (y - y2): with k 0.5
            // and y2 360, y 460 becomes 410. In x the quad shrinks towards the viewport's centre
            // instead.
            mp::Store<float>(base, vertex + 4, (k * kHudBaseline + y2) + k * (y - (y2 + kHudBaseline)));
        }
    }
    // Also true when the height test failed and the quad was left as it was.
    return true;
}
