// The unlock detectors of achievements 1 to 16: host logic at six points of
// the game's code, deciding from the game's own memory at that moment. Each
// detection unlocks and saves (AchievementManager::UnlockAndSave); 17 follows
// from the first sixteen by itself.
//
// Three replacements run the game routine they stand in for first (or, for
// 0x1D0900, right after reading its argument) on the caller's own register
// record, so the routine's eax and stack adjustment stand; they never write
// the record. Translated code calls the other three at fixed points.
// Game pointers are followed only into readable guest memory: a link into
// page 0 or past the end of the 4 GiB block counts as 0.
#pragma once

#include <cstdint>

struct X86Context;

// The game data the detectors read.
namespace achievement_data {
constexpr uint32_t kModeWord = 0x005022A4;     // s32 game mode (1 and 6 matter)
constexpr uint32_t kStageWord = 0x0054DDD8;    // stage and result word (202, 400, 700, 710)
constexpr uint32_t kStageTimer = 0x0054DDC4;   // f32 seconds of the current stage
constexpr uint32_t kOutcomeWord = 0x0054DDDC;  // outcome id of mode 1
constexpr uint32_t kVariantWord = 0x0054DDF4;  // variant word (0, 1, 2)
constexpr uint32_t kOutcomeTable = 0x004EB250; // 10 u32 outcome ids
constexpr uint32_t kOutcomeCount = 10;
constexpr uint32_t kCollectionRecordWord = 0x00549640; // -> record whose collection table lies at +0x2D4
constexpr uint32_t kCollectionTableOffset = 0x2D4;
constexpr uint32_t kCollectionRows = 23;
constexpr uint32_t kCollectionRowSize = 96;
constexpr uint32_t kCollectionEntriesPerRow = 5;
constexpr uint32_t kCollectionUnset = 0xFFFFFFFF;
constexpr uint32_t kPlayerLinkOffset = 0x22C; // player object -> first object
constexpr uint32_t kStateLinkOffset = 0x30;   // first object -> state object
constexpr uint32_t kStateWordOffset = 0x10;   // state object's word: 27 for achievement 15
constexpr uint32_t kStateValue = 27;
constexpr uint32_t kRecordCountOffset = 0x16CC; // where 0x237950 stores its count (esi record)
constexpr uint32_t kOutcomeBitsOffset = 0x1710; // u16 outcome bits 0x23D560 sets (esi record)
constexpr float kTimeLimitSeconds = 180.0f;     // achievement 16
constexpr uint32_t kRecordCountThreshold = 70;  // achievement 12: a count above it
} // namespace achievement_data

// Replaces guest 0x1B2C30: runs it, then unlocks 13 when every one of the 115
// entries of the collection table is set.
void UnlockAchievementOnTableComplete(X86Context& ctx, uint8_t* base);

// Replaces guest 0x2378B0: runs it, then unlocks 16 (stage 400, variant 2,
// timer below 180 s) and, in mode 1, the id of the stage's outcome (1 to 10;
// outcome 39 picks 5 or 6 by the variant, or nothing with variant 1).
void UnlockAchievementOnStageClear(X86Context& ctx, uint8_t* base);

// Replaces guest 0x1D0900: reads its first stack argument, runs it, then
// unlocks 15 when that argument was 1, the stage word is 202 and a live
// player's state object holds 27.
void UnlockAchievementOnPlayerState(X86Context& ctx, uint8_t* base);

// Called by translated 0x16EDE0 right before its call of 0x2378B0 in one
// branch of its state switch: mode 6 at stage 700 unlocks 14, mode 1 at stage
// 710 unlocks 11. Reads and writes nothing of the register record.
void UnlockAchievementOnStageResult(X86Context& ctx, uint8_t* base);

// Compiled into translated 0x237950 between the end of its count and the
// store of the count: a count above 70 (unsigned) unlocks 12.
void UnlockAchievementOnRecordCount(uint32_t count);

// Compiled into translated 0x23D560 where it records outcome `outcome` (a
// signed byte) as a bit: 0 to 9 unlocks outcome + 1, anything else nothing.
void UnlockAchievementOnOutcome(int8_t outcome);
