// Stand-ins for the translated game routines into which the host's sound and
// music code was compiled: the player creation and its end (the idle music's
// argument), the two routines that play a one-shot sound once per object and
// the sound-start routine that retries a start until the host buffer plays.
// Each does the least its callers rely on, runs the host code at the point
// the translation put it, and is recorded like every stand-in.
#include <cstdint>

#include "guest/stand_in.h"
#include "patches/game_entries.h"
#include "runtime/guest_memory.h"

namespace {

// The player creation's record in ebx carries the idle-music argument.
constexpr uint32_t kCreationIdleArgumentOffset = 16;
constexpr uint32_t kLowestRecord = 0x00010000;
constexpr uint32_t kHighestRecord = 0xFFFF0000;

// 0x3313C0's object (esi): the sound state it asked for, the one it
// acknowledged, and the guest word that holds the starts back.
constexpr uint32_t kRequestedSoundState = 0xB4;
constexpr uint32_t kAcknowledgedSoundState = 0xB8;
constexpr uint32_t kSoundStartHoldWord = 0x00560B98;
constexpr uint32_t kSoundStateStart = 1;

} // namespace

// 0x8E690, the player creation (stdcall, four arguments): the idle music
// follows the new player object. A caller without a creation record (ebx
// outside the guest's data, as the demo's other callers leave it) passes
// argument 0.
void sub_0x0008E690(X86Context& ctx, uint8_t* base) {
    const bool record = ctx.ebx >= kLowestRecord && ctx.ebx <= kHighestRecord;
    const uint32_t argument = record ? GuestLoad<uint32_t>(base, ctx.ebx + kCreationIdleArgumentOffset) : 0;
    StartIdleMusicForPlayer(ctx, base, argument);
    RunStandIn(0x0008E690, ctx, base);
}
TW_TRANSLATED_FUNCTION(0x0008E690, sub_0x0008E690)

// 0x8E9A0, the end of a player creation (this-call): the object goes, and
// its idle music with it.
void sub_0x0008E9A0(X86Context& ctx, uint8_t* base) {
    StopIdleMusicForPlayer(ctx, base);
    RunStandIn(0x0008E9A0, ctx, base);
}
TW_TRANSLATED_FUNCTION(0x0008E9A0, sub_0x0008E9A0)

// 0x20DA10 and 0x20E2E0 (object in esi, cdecl): their one-shot sound, once
// per object.
void sub_0x0020DA10(X86Context& ctx, uint8_t* base) {
    RecordStandInCall(0x0020DA10, ctx, base, 0);
    PlayOneShotSoundOnce(ctx, base);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0020DA10, sub_0x0020DA10)

void sub_0x0020E2E0(X86Context& ctx, uint8_t* base) {
    RecordStandInCall(0x0020E2E0, ctx, base, 0);
    PlayOneShotSoundOnce(ctx, base);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0020E2E0, sub_0x0020E2E0)

// 0x3313C0 (object in esi, cdecl): a start the object asked for and that was
// not acknowledged is asked of its sound (recorded), then acknowledged
// unless the host wants it asked again.
void sub_0x003313C0(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.esi;
    const uint32_t requested = GuestLoad<uint32_t>(base, o + kRequestedSoundState);
    if (requested == kSoundStateStart && requested != GuestLoad<uint32_t>(base, o + kAcknowledgedSoundState) &&
        GuestLoad<uint32_t>(base, kSoundStartHoldWord) != 1) {
        RecordStandInCall(0x003313C0, ctx, base, 0);
        if (!RetrySoundStartUntilPlaying(ctx, base)) GuestStore<uint32_t>(base, o + kAcknowledgedSoundState, requested);
    }
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x003313C0, sub_0x003313C0)
