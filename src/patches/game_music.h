// The host features that act on the game's sound data: the idle music of a
// player object (setting IdleVantorPowersMusic), and the stage sound-bank
// hook that loads a bank the game lacks for three stages and repairs the loop
// points of a few sounds in the game's sound table. The voice-language
// reload is the audio layer's (audio/voice_language.h). Game threads, no
// locks.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// The argument of the game's idle-music routines while a player object
// exists, -1 when none does. Game threads.
extern int32_t IdleMusicArgument;
// Whether the host has the idle music switched on. Game threads.
extern bool IdleMusicApplied;
// Guest address of the extra stage sound bank once loaded (kept for the run).
extern uint32_t StageSoundBankAddress;

// The game's idle-music routines (one stack argument each).
constexpr uint32_t kIdleMusicOnRoutine = 0x0025A720;
constexpr uint32_t kIdleMusicOffRoutine = 0x0025A790;
// While either holds, switching the idle music on waits.
constexpr uint32_t kIdleMusicBlockByte = 0x0054DDF0;
constexpr uint32_t kIdleMusicBlockFlags = 0x0054DEC8; // bit 1 (value 2)
// Under OstrelMod the idle music of this stage takes argument 7.
constexpr uint32_t kGuestStageWord = 0x0054DDD8;
constexpr uint32_t kOstrelIdleStage = 710;
constexpr int32_t kOstrelIdleArgument = 7;

// The sound bank hook's game data.
constexpr uint32_t kGuestLanguageWordForBanks = 0x0054DD88; // the language the bank set-up reads
constexpr uint32_t kBankLoaderObjectWord = 0x00537768;
constexpr uint32_t kBankLoadRoutine = 0x0001A330; // this-call on the loader (name, 0)
constexpr char kStageSoundBankName[] = "sound/bank7b.pac";
constexpr uint32_t kSoundTableRecordSize = 32;
constexpr uint32_t kStageBankFirstRecord = 0x00557318;  // from the bank's first entry of type 0
constexpr uint32_t kStageBankSecondRecord = 0x00557338; // from its first entry of type 1
constexpr uint32_t kStageBankLoadedSize = 0x1442C;

// Sound-table record fields.
constexpr uint32_t kSoundRecordHeader = 0x00;
constexpr uint32_t kSoundRecordData = 0x04;
constexpr uint32_t kSoundRecordSize = 0x08;
constexpr uint32_t kSoundRecordFlags = 0x0C; // bit 0: loops
constexpr uint32_t kSoundRecordLoopStart = 0x10;
constexpr uint32_t kSoundRecordLoopLength = 0x14;
constexpr uint32_t kSoundRecordHeaderCopy = 0x1C;

// The samples crossfaded before a moved loop end.
constexpr uint32_t kLoopCrossfadeSamples = 512;

// 0x25A960, hook, then the routine: brings the idle music to the setting
// while a player object exists (switching on waits while the game blocks
// it; switching off calls 0x25A790 at once).
void ApplyIdleMusicOption(X86Context& ctx, uint8_t* base);

// 0x25F420, hook with (kind, stage) on the stack: the routine runs with the
// language word at 0 under Japanese voices; then for kind 7 the extra bank
// (stages 601, 604, 700) and the loop repairs, for kind 3 the loop moves
// with their crossfade.
void PatchStageSoundBank(X86Context& ctx, uint8_t* base);

// Loop moves of kind 3, with the crossfade where the boundary samples
// differ: the part of PatchStageSoundBank after the routine. Any game thread.
void MoveStageSoundLoops(uint8_t* base);

// Back to the start-of-run values. Tests only.
void ResetGameMusicState();
