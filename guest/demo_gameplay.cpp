/*
 * Builds a small player in guest memory and runs guest gameplay routines on it. StartDemoGameplay
 * clears and links the structures, selects the stage's music and sets kStarted last; until then
 * StepDemoGameplay and DrawDemoGameplay do nothing. Each step fills the controller record, runs
 * the gauge routine and, at intervals, asks for a jump, while drawing only reads the gauge words.
 * The sub_ functions supply the drain, the jump and the music selection as guest routines, sharing
 * the player and state words with the rest.
 */
#include "guest/demo_gameplay.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/log.h"
#include "guest/demo_controllers.h"
#include "guest/demo_drawing.h"
#include "guest/guest_call_site.h"
#include "patches/game_entries.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "ui/game_controller_record.h"

namespace {

constexpr uint32_t kGaugeRoutine = 0x00098670; // this-call on the gauge routine's object
constexpr uint32_t kJumpRoutine = 0x000977D0;  // this-call (one word, the jump kind)
constexpr uint32_t kStageMusicRoutine = 0x0025A850;
// Arguments are counted from 0, so 1 is the second stack word: the call in StepDemoGameplay passes
// {0, 8} and the kind read is 8.
constexpr uint32_t kJumpArgument = 1;
constexpr uint32_t kJumpKindPlain = 8, kJumpKindDash = 6;

// The player's words.
constexpr uint32_t kControlValue = 0x70C, kControlMax = 0x710, kBlastValue = 0x718, kBlastMax = 0x71C;
constexpr uint32_t kUpVector = 232, kControllerLinkWord = 536;
constexpr uint32_t kLinkRecordWord = 16, kLinkPadWord = 20;
constexpr uint32_t kOwnerPlayerWord = 40, kJumpPlayerWord = 4;
// The demo's state.
constexpr uint32_t kStarted = 0, kHeld = 4, kJumps = 8, kFrames = 12;

// The game's own music names (the game's content in its read-only data).
constexpr const char* kGameMusicNameTexts[4] = {"stage_theme.adx", "vocal_612.adx", "vocal_617.adx", "vocal_611.adx"};
constexpr uint32_t kMaxLoggedName = 64;

uint32_t W(const uint8_t* base, uint32_t a) {
    return GuestLoad<uint32_t>(base, a);
}
void SetW(uint8_t* base, uint32_t a, uint32_t v) {
    GuestStore<uint32_t>(base, a, v);
}

// Reading stops at the terminator or after 64 characters, so text without a terminator cannot run
// on through guest memory.
std::string GuestText(const uint8_t* base, uint32_t address) {
    std::string text;
    if (address == 0) return "(none)";
    for (uint32_t i = 0; i < kMaxLoggedName; ++i) {
        const char c = static_cast<char>(base[address + i]);
        if (c == 0) break;
        text += c;
    }
    return text;
}

} // namespace

void StartDemoGameplay(X86Context& ctx, uint8_t* base) {
    // Everything starts at zero, so the writes below fill in only what differs. Both gauge values
    // therefore begin at 0 under a maximum of 240.
    std::memset(base + demo::kGameplayPlayer, 0, demo::kGameplayPlayerSize);
    std::memset(base + demo::kGameplayLink, 0, 0x20);
    std::memset(base + demo::kGaugeOwner, 0, 0x30);
    std::memset(base + demo::kJumpObject, 0, 8);
    std::memset(base + demo::kGameplayState, 0, demo::kGameplayStateSize);
    // The player reaches its input in two hops: its controller link word names this link, and the
    // link names record 0.
    SetW(base, demo::kGameplayLink + kLinkRecordWord, GameControllerRecordAddress(0));
    SetW(base, demo::kGameplayLink + kLinkPadWord, 0);
    const uint32_t player = demo::kGameplayPlayer;
    SetW(base, player + kControllerLinkWord, demo::kGameplayLink);
    GuestStore<float>(base, player + kUpVector + 4, 1.0f); // upright
    GuestStore<int32_t>(base, player + kControlMax, demo::kGaugeMaximum);
    GuestStore<int32_t>(base, player + kBlastMax, demo::kGaugeMaximum);
    SetW(base, demo::kGameStateWord, player);
    SetW(base, demo::kGaugeOwner + kOwnerPlayerWord, player);
    SetW(base, demo::kJumpObject + kJumpPlayerWord, player);
    for (int i = 0; i < 4; ++i) {
        std::memset(base + demo::kGameMusicNames[i], 0, demo::kGameMusicNameSize);
        // The copy leaves out the terminator and relies on the zero fill before it. A name's space
        // must exceed its text: "stage_theme.adx" is 15 characters and needs 16 bytes.
        std::memcpy(base + demo::kGameMusicNames[i], kGameMusicNameTexts[i], std::strlen(kGameMusicNameTexts[i]));
    }

    LogInfo("Demo", "Tuning values: {} {} {}", GuestLoad<float>(base, demo::kTuningFloatA),
            GuestLoad<float>(base, demo::kTuningFloatB), W(base, demo::kTuningWord));
    // The names must already be written, because the routine stores their addresses, and the log
    // below reads the first music word it leaves.
    CallGuestFromGuest(ctx, base, kStageMusicRoutine, {uint32_t(demo::kLoggedStage)}, GuestConvention::Cdecl);
    LogInfo("Demo", "Stage {} music: {} (digit {})", demo::kLoggedStage,
            GuestText(base, W(base, demo::kStageMusicWords[0])),
            static_cast<char>(GuestLoad<uint8_t>(base, demo::kMusicDigitByte)));
    SetW(base, demo::kGameplayState + kStarted, 1);
}

void StepDemoGameplay(X86Context& ctx, uint8_t* base, const XboxInputState& port1) {
    if (W(base, demo::kGameplayState + kStarted) == 0) return;
    // The held word carries over between frames: last frame's value goes into the fill, and the
    // value after it is stored for the next.
    uint32_t held = W(base, demo::kGameplayState + kHeld);
    FillDemoControllerRecord(base, port1, held);
    SetW(base, demo::kGameplayState + kHeld, held);
    // The object goes in ecx, since the argument list holds only stack words. It is set afresh for
    // the jump, which works on a different object.
    ctx.ecx = demo::kGaugeOwner;
    CallGuestFromGuest(ctx, base, kGaugeRoutine, {}, GuestConvention::Stdcall);
    const uint32_t frames = W(base, demo::kGameplayState + kFrames) + 1;
    SetW(base, demo::kGameplayState + kFrames, frames);
    // The count is raised before the test, so jumps fall on frames 20, 40, 60 and so on, not on
    // the first frame.
    if (frames % demo::kJumpInterval == 0) {
        ctx.ecx = demo::kJumpObject;
        CallGuestFromGuest(ctx, base, kJumpRoutine, {0, kJumpKindPlain}, GuestConvention::Stdcall);
    }
}

void DrawDemoGameplay(X86Context& ctx, uint8_t* base) {
    if (W(base, demo::kGameplayState + kStarted) == 0) return;
    const uint32_t player = demo::kGameplayPlayer;
    demo::SolidQuad rects[4];
    uint32_t count = 0;
    auto bar = [&](uint32_t top, uint32_t valueWord, uint32_t maxWord, uint32_t colour) {
        const uint32_t bottom = top + demo::kGaugeBarHeight;
        // The track is queued ahead of the fill so that the fill lies over it. Two bars of at most
        // two rectangles exactly fit `rects`; a third bar needs a larger array.
        rects[count++] = {demo::kGaugeBarLeft, top, demo::kGaugeBarRight, bottom, demo::kGaugeTrackColour};
        const int32_t maximum = GuestLoad<int32_t>(base, player + maxWord);
        // The upper bound is kept at 0 or more because std::clamp requires its bounds in order,
        // even with a negative maximum.
        const int32_t value = std::clamp(GuestLoad<int32_t>(base, player + valueWord), 0, std::max(maximum, 0));
        // With 180 pixels and a maximum of 240, a value of 120 gives 90 pixels, and a value of 1
        // rounds down to 0 and adds no fill. A maximum of 0 skips the division.
        const uint32_t width =
            maximum > 0 ? uint32_t(int64_t(demo::kGaugeBarRight - demo::kGaugeBarLeft) * value / maximum) : 0;
        if (width > 0) rects[count++] = {demo::kGaugeBarLeft, top, demo::kGaugeBarLeft + width, bottom, colour};
    };
    bar(demo::kControlBarTop, kControlValue, kControlMax, demo::kControlBarColour);
    bar(demo::kBlastBarTop, kBlastValue, kBlastMax, demo::kBlastBarColour);
    DrawDemoSolidRects(ctx, base, rects, count);
}

// The gauges' drain, this-call on the gauge routine's object: each gauge of
// its player loses kGaugeDrain, down to 0.
void sub_0x00098570(X86Context& ctx, uint8_t* base) {
    // A null object or an object without a player drains nothing, but the routine still returns
    // normally.
    const uint32_t player = ctx.ecx ? W(base, ctx.ecx + kOwnerPlayerWord) : 0;
    if (player != 0) {
        for (uint32_t word : {kControlValue, kBlastValue}) {
            const int32_t v = GuestLoad<int32_t>(base, player + word);
            // The floor also catches an uneven rest: 1 - 2 becomes 0, not -1. A full gauge of 240
            // empties in 120 drains.
            GuestStore<int32_t>(base, player + word, std::max(0, v - demo::kGaugeDrain));
        }
    }
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x00098570, sub_0x00098570)

// The jump, this-call on the jump's object with (a word, the jump kind):
// logs the kind it was asked for.
void sub_0x000977D0(X86Context& ctx, uint8_t* base) {
    RecordStandInCall(kJumpRoutine, ctx, base, 0);
    const uint32_t kind = GuestArg(ctx, base, kJumpArgument);
    // The count is kept in guest memory, so StartDemoGameplay's clear makes the first jump number
    // 1.
    const uint32_t jumps = W(base, demo::kGameplayState + kJumps) + 1;
    SetW(base, demo::kGameplayState + kJumps, jumps);
    if (kind == kJumpKindPlain) LogInfo("Demo", "Jump {}: jump", jumps);
    else if (kind == kJumpKindDash) LogInfo("Demo", "Jump {}: dash", jumps);
    else LogInfo("Demo", "Jump {}: kind {}", jumps, kind);
    // Pops the two words the caller pushed; the count must match the argument list or the guest
    // stack is left unbalanced.
    GuestReturnStdcall(ctx, 2);
}
TW_TRANSLATED_FUNCTION(0x000977D0, sub_0x000977D0)

// The stage's music (cdecl, the stage number): the game's own names into
// the music words and the digit, then, with the stage in eax, the host's
// alternative names compiled in.
void sub_0x0025A850(X86Context& ctx, uint8_t* base) {
    const uint32_t stage = GuestArg(ctx, base, 0);
    // Each stage music word gets the same first name, whatever the stage number, while the two
    // vocal words get the second and third.
    for (uint32_t word : demo::kStageMusicWords) SetW(base, word, demo::kGameMusicNames[0]);
    SetW(base, demo::kStageVocalWords, demo::kGameMusicNames[1]);
    SetW(base, demo::kStageVocalWords + 4, demo::kGameMusicNames[2]);
    GuestStore<uint8_t>(base, demo::kMusicDigitByte, '2');
    // The swap takes the stage from eax. It runs after the game's own names are stored, since
    // those writes would otherwise replace the names it puts in.
    ctx.eax = stage;
    SwapAltGameplayAudioFiles(&ctx, base);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0025A850, sub_0x0025A850)
