/*
 * Adjusts the game's menu routines by changing an argument, a guest byte or a host flag around the
 * translated body. The flags link hooks that don't call each other directly: one wrapper raises a
 * flag and runs its routine, and another hook reads it if reached during that call. Each flag must
 * therefore be set before the routine and dropped after it. The table at the end ties the hooks to
 * guest addresses.
 */
#include "patches/game_menu_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "config/config.h"
#include "gpu/aspect_ratio.h"
#include "patches/game_menu_flags.h"
#include "patches/pause_menu_overlay.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

using namespace game_menu;

namespace {

// Runs `routine` with ConfirmationSkip = not ConfirmationPrompt (or false
// when `show` says the prompt stays), false after.
void RunWithConfirmationSkip(X86Context& ctx, uint8_t* base, void (*routine)(X86Context&, uint8_t*), bool show) {
    // Assigned rather than saved and restored, so a wrapped call nested in another leaves the flag
    // false for the rest of the outer routine.
    ConfirmationSkip = !show && !Config::ConfirmationPrompt.ReadValue();
    routine(ctx, base);
    ConfirmationSkip = false;
}

float NudgedScreenCoord(const uint8_t* base, float v) {
    const uint32_t record = GuestLoad<uint32_t>(base, kNudgeRecordWord);
    if (record == 0) return v;
    const float scale = GuestLoad<uint32_t>(base, GuestOffset(record, kNudgeRecordMode)) == kUnscaledViewMode
                            ? 1.0f
                            : GuestLoad<float>(base, kNudgeScale);
    const float shorter = std::min(GuestLoad<float>(base, kViewWidth), GuestLoad<float>(base, kViewHeight));
    // Dividing by the shorter side keeps the step constant in view units: at scale 1 in a 640 x
    // 480 view, v drops by 0.06 / 480 = 0.000125.
    const float product = scale * shorter;
    return product == 0 ? v : v - kNudgeStep / product;
}

float CentredScreenCoord(const uint8_t* base, float v) {
    const uint32_t overlay = GuestLoad<uint32_t>(base, kMovieOverlayWord);
    if (overlay != 0 && GuestLoad<uint8_t>(base, GuestOffset(overlay, kMovieOverlayShown)) != 0 &&
        Config::FMVAspectRatio.ReadValue() == EFMVAspectRatio::Fit)
        return v;
    const float vf = AspectParams::verticalFactor;
    // Written as a negation so that a NaN factor also leaves v alone.
    if (!(vf < 1)) return v;
    const float height = GuestLoad<float>(base, kViewHeight);
    const float shorter = std::min(GuestLoad<float>(base, kViewWidth), height);
    const float centre = shorter == 0 ? 0.5f : 0.5f * height / shorter;
    // Spreads v away from the centre: in a 640 x 480 view with factor 0.75, the centre is 0.5 and
    // v = 0.2 becomes 0.5 - 0.3 / 0.75 = 0.1.
    return centre + (v - centre) / vf;
}

} // namespace

void RunWithCoordNudgeFlag(X86Context& ctx, uint8_t* base) {
    CoordNudgeFlag = true;
    sub_0x00282F80(ctx, base);
    CoordNudgeFlag = false;
}

float AdjustedScreenCoord(const uint8_t* base, float v) {
    // The nudge wins when both flags are set, so the two adjustments never add up.
    if (CoordNudgeFlag) return NudgedScreenCoord(base, v);
    if (CoordCentreFlag) return CentredScreenCoord(base, v);
    return v;
}

void AdjustScreenCoordForAspect(X86Context& ctx, uint8_t* base) {
    // The extra 4 skips the return address, putting the argument at esp + 20; it is rewritten in
    // place for the routine to read.
    const uint32_t at = ctx.esp + 4 + 4 * kCoordArgument;
    GuestStore<float>(base, at, AdjustedScreenCoord(base, GuestLoad<float>(base, at)));
    sub_0x0001E930(ctx, base);
}

void RemapMenuState(X86Context& ctx, uint8_t* base) {
    if (GuestLoad<uint32_t>(base, ctx.ecx) == kRemappedMenuState)
        GuestStore<uint32_t>(base, ctx.ecx, kMenuStateInstead);
    sub_0x002A6530(ctx, base);
}

void SkipQuitConfirmation(X86Context& ctx, uint8_t* base) {
    RunWithConfirmationSkip(ctx, base, &sub_0x0005A7B0, false);
}

void SkipRestartConfirmation(X86Context& ctx, uint8_t* base) {
    RunWithConfirmationSkip(ctx, base, &sub_0x0005A750, false);
}

void SkipConfirmationPrompt(X86Context& ctx, uint8_t* base) {
    const uint32_t prompt = GuestArg(ctx, base, 0);
    RunWithConfirmationSkip(ctx, base, &sub_0x002A6D00, prompt == kAlwaysShownPromptA || prompt == kAlwaysShownPromptB);
}

void AnswerSkippedPrompt(X86Context& ctx, uint8_t* base) {
    if (!ConfirmationSkip) {
        sub_0x002A5B60(ctx, base);
        return;
    }
    SetGuestResult(ctx, kPromptGoAhead);
    GuestReturnStdcall(ctx, kPromptArgumentWords);
}

void RestoreAfterMessageSkip(X86Context& ctx, uint8_t* base) {
    static_assert(kSavedContextBytes == offsetof(X86Context, hostThreadBlock));
    uint8_t saved[kSavedContextBytes];
    std::memcpy(saved, &ctx, kSavedContextBytes);
    const uint32_t chainHead = GuestLoad<uint32_t>(base, ctx.fsBase);
    sub_0x002A6020(ctx, base);
    if (!MessageTextSkipped) return;
    // The snapshot's esp still points at the return address, so adding 4 pops it and leaves any
    // arguments to the caller. The chain head lives in guest memory, outside the snapshot, and
    // needs its own restore.
    std::memcpy(&ctx, saved, kSavedContextBytes);
    ctx.esp += 4;
    GuestStore<uint32_t>(base, ctx.fsBase, chainHead);
    MessageTextSkipped = false;
}

uint8_t RescaledFadeAlpha(uint8_t value, uint8_t reference) {
    const float v = value / 255.0f;
    const float r = reference / 255.0f;
    // Also protects the division below, since r < v <= 1 keeps 1 - r positive. For value 200 and
    // reference 100, the result is 100 / 155 x 255, rounded to 165.
    if (!(r < v)) return 0;
    return static_cast<uint8_t>(std::lround((v - r) / (1 - r) * 255.0f));
}

void FadeColourFix(X86Context& ctx, uint8_t* base) {
    const uint8_t value = GuestLoad<uint8_t>(base, kMessageFadeAlpha);
    const uint8_t reference = MessageAlphaReference;
    // Cleared before the routine runs, so a reference set during it survives for the next call.
    MessageAlphaReference = 0;
    GuestStore<uint8_t>(base, kMessageFadeAlpha, RescaledFadeAlpha(value, reference));
    sub_0x002A57E0(ctx, base);
    // Puts the unscaled byte back, otherwise the next call would rescale an already rescaled
    // value.
    GuestStore<uint8_t>(base, kMessageFadeAlpha, value);
}

TW_GUEST_FUNCTION(0x00282F80, RunWithCoordNudgeFlag)
TW_GUEST_FUNCTION(0x0001E930, AdjustScreenCoordForAspect)
TW_GUEST_FUNCTION(0x002A6530, RemapMenuState)
TW_GUEST_FUNCTION(0x0005A7B0, SkipQuitConfirmation)
TW_GUEST_FUNCTION(0x0005A750, SkipRestartConfirmation)
TW_GUEST_FUNCTION(0x002A6D00, SkipConfirmationPrompt)
TW_GUEST_FUNCTION(0x002A5B60, AnswerSkippedPrompt)
TW_GUEST_FUNCTION(0x002A6020, RestoreAfterMessageSkip)
TW_GUEST_FUNCTION(0x002A57E0, FadeColourFix)
