/*
 * Has the game's own routine set up two named effects, one after the other, in the same block of
 * guest memory, and logs the three colour words found there after each.
 */
#include "guest/demo_effects.h"

#include <cstring>

#include "base/log.h"
#include "guest/demo_layout.h"
#include "guest/guest_call_site.h"
#include "runtime/guest_memory.h"

namespace {

constexpr const char* kEffectNames[] = {"Jump_ball0", "Jump_ball0_S"};
constexpr uint32_t kNameOffset = 0x120; // the name's text, after the effect object

} // namespace

void ShowDemoEffectColours(X86Context& ctx, uint8_t* base, uint32_t scratch) {
    const uint32_t name = scratch + kNameOffset;
    for (const char* effectName : kEffectNames) {
        // Clearing the block keeps the first effect's colour words from showing up in the second's
        // log line.
        std::memset(base + scratch, 0, demo::kEffectObjectSize);
        std::memcpy(base + name, effectName, std::strlen(effectName) + 1);
        // The routine takes the effect object in ecx, so the caller's value is kept and put back.
        const uint32_t callerEcx = ctx.ecx;
        ctx.ecx = scratch;
        CallGuestFromGuest(ctx, base, demo::kEffectSetupRoutine, {name}, GuestConvention::Stdcall);
        ctx.ecx = callerEcx;
        const uint32_t r = GuestLoad<uint32_t>(base, scratch + demo::kEffectColourWords);
        const uint32_t g = GuestLoad<uint32_t>(base, scratch + demo::kEffectColourWords + 4);
        const uint32_t b = GuestLoad<uint32_t>(base, scratch + demo::kEffectColourWords + 8);
        LogInfo("Demo", "Effect {} colour words: 0x{:08X} 0x{:08X} 0x{:08X}", effectName, r, g, b);
    }
}
