// Motions played on models whose skeleton they do not fit. The game's motion
// ids name motions made for one skeleton; a model of another skeleton asked
// to play one deforms or crashes. Before the game routines that set a
// model's motion, the requested id is swapped for the same motion made for
// the model's skeleton (or for the main skeleton, whose bones most models
// share) when one exists and its tracks fit, and the requested id is put back
// after the routine.
//
// Guest formats (all read, none written except the motion slots and the
// skeleton ids the fill writes):
// - skeleton records: chain of blocks at [0x57C43C] {u32 count, ... u32 first
//   record +16, u32 next +20}; records of 48 + 112 n bytes (n the u16 at +10);
//   R = record + 4: id u32 at R, bone count u16 at R + 6, bone i's id at
//   R + 44 + 112 i and flags u16 at R + 46 + 112 i (the id is read as the
//   u16 below the flags: a u32 there would carry the flags, and no bone
//   with a flag would ever count as shared);
// - skeleton names: chain at [0x57C440] {u32 id, u32 name address, ..., next
//   +16};
// - motion tables: chain at [0x57C690] {u16 first id, u16 count, next +12,
//   entries +16}, entries of 12 bytes {name address, motion record M}; M: its
//   skeleton id +4, data size +8, skeleton name (32 characters) +20, track
//   headers from +52;
// - a model A: its skeleton-name record S at [A + 8] (id +0, name +12).
//
// Every walk stops after 4,096 nodes (motion data can come from mods).
// Game threads; nothing here is shared but ModelChangeFlag, which is each
// host thread's own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/x86_context.h"

// The main skeleton's name: the player character's, whose bones the other
// human models share (game data).
constexpr std::string_view kMainSkeletonName = "pc";

// The longest motion name tried as a replacement.
constexpr size_t kMaxMotionNameLength = 95;

constexpr uint32_t kSkeletonRecordsWord = 0x0057C43C;
constexpr uint32_t kSkeletonNamesWord = 0x0057C440;
constexpr uint32_t kMotionTablesWord = 0x0057C690;
constexpr uint32_t kModelMapWord = 0x00541C5C;

// Set on this thread while 0x9C420 runs for an object whose model changes.
extern thread_local uint8_t ModelChangeFlag;

// ----------------------------------------------------------- the choice
// (SelectMotionIfSkeletonFits, the entry translated code calls, is declared
// in game_entries.h.)

// The motion id of an entry named `name` for skeleton `skeletonId` in
// `table`, then in every other table of the chain, whose track count equals
// `skeleton`'s channel count; 0 when none (a name match that does not fit is
// logged as a warning).
uint16_t FindFittingMotion(const uint8_t* base, uint32_t table, std::string_view name, uint32_t skeletonId,
                           uint32_t skeleton);
// The same within one table.
uint16_t MotionFitsSkeleton(const uint8_t* base, uint32_t table, std::string_view name, uint32_t skeletonId,
                            uint32_t skeleton);
// A skeleton's animated channels: per bone popcount(flags & 0x387), 3 when
// flags & 0x400, and popcount(flags & 0x38) unless flags & 0x40. `skeleton`
// is an R address; 0 has none.
uint32_t SkeletonChannelCount(const uint8_t* base, uint32_t skeleton);
// A motion record's track headers, counted as the game walks them.
uint32_t MotionTrackCount(const uint8_t* base, uint32_t motion);
// Whether `a`'s bones below id 100 occur in `b` for at least three in four
// (true when `a` has no bones; R addresses, 0 has none).
bool SkeletonsShareBones(const uint8_t* base, uint32_t a, uint32_t b);
// The first skeleton record (R) with id `id`, 0 when none.
uint32_t FindSkeletonRecord(const uint8_t* base, uint32_t id);
// The main skeleton's id from the name list, 0 when it is not there.
uint32_t FindMainSkeletonId(const uint8_t* base);

// ----------------------------------------------------------------- hooks

// The six wrappers around the routines that set a model's motion
// (0x36FC90, 0x36E3B0, 0x376DC0, 0x376FE0, 0x93190, 0x934D0): the chosen id
// in the motion slots for the routine, the requested ids written back after.
void ApplySafeMotionSwap_36FC90(X86Context& ctx, uint8_t* base);
void ApplySafeMotionSwap_36E3B0(X86Context& ctx, uint8_t* base);
void ApplySafeMotionSwap_376DC0(X86Context& ctx, uint8_t* base);
void ApplySafeMotionSwap_376FE0(X86Context& ctx, uint8_t* base);
void ApplySafeMotionSwap_93190(X86Context& ctx, uint8_t* base);
void ApplySafeMotionSwap_934D0(X86Context& ctx, uint8_t* base);

// 0x366B60, wrapper: after a successful load (eax not 0), motion records
// without a skeleton id get the id of the skeleton named as theirs.
void FillMissingMotionSkeletonIds(X86Context& ctx, uint8_t* base);

// 0x9C420, wrapper (object in ecx): an object whose model word (+2012)
// differs from its current one (+2124) takes it over when the model map holds
// it, with the index of its first active element + 2 at +2128;
// ModelChangeFlag tells 0x369BB0 during the routine that the model changes.
void NoteModelChange(X86Context& ctx, uint8_t* base);

// (UseMainSkeletonWhileChanging, 0x369BB0, is in game_entries.h: translated
// code also calls it directly.)

// Forgets the one-time walk reports. For tests.
void ResetMotionSafety();
