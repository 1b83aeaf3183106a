/*
 * Turns values found in guest memory into unlocks. The three replacements registered at the bottom
 * call the translated routine and judge the memory it leaves behind, while the other three
 * detectors test values at the moment they are called. Fixed addresses are loaded directly;
 * addresses built from game pointers pass Readable or ReadLink first. No detector remembers an
 * earlier unlock, so a condition that still holds calls UnlockAndSave again.
 */
#include "achievements/unlock_conditions.h"

#include <cmath>

#include "achievements/achievement_manager.h"
#include "patches/player_slots.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

using namespace achievement_data;

namespace {

// Whether `size` bytes at guest `address` can be read: not in page 0 and not
// past the end of the block (a game link that points there would fault).
bool Readable(uint32_t address, uint32_t size) {
    // The sum needs 64 bits: address 0xFFFFFFFE with size 4 gives 0x100000002 and is refused,
    // where a 32-bit sum would wrap to 2 and pass.
    return address >= kGuestPageZeroSize && uint64_t(address) + size <= kGuestMemorySize;
}

// The u32 at `address`, or 0 when it cannot be read.
uint32_t ReadLink(const uint8_t* base, uint32_t address) {
    return Readable(address, 4) ? GuestLoad<uint32_t>(base, address) : 0;
}

uint32_t StageWord(const uint8_t* base) {
    return GuestLoad<uint32_t>(base, kStageWord);
}
int32_t ModeWord(const uint8_t* base) {
    return GuestLoad<int32_t>(base, kModeWord);
}

// The achievement that the outcome index i of mode 1 gives, or 0 for none.
uint16_t OutcomeAchievement(uint32_t outcome, uint32_t index, uint32_t variant) {
    // The table position gives the id, so index 0 is achievement 1 and index 9 is 10. Outcome 39
    // ignores its position.
    if (outcome != 39) return static_cast<uint16_t>(index + 1);
    if (variant == 0) return 5;
    if (variant == 1) return 0;
    return 6;
}

} // namespace

void UnlockAchievementOnTableComplete(X86Context& ctx, uint8_t* base) {
    sub_0x001B2C30(ctx, base);
    const uint32_t record = GuestLoad<uint32_t>(base, kCollectionRecordWord);
    if (record == 0) return;
    const uint32_t table = record + kCollectionTableOffset; // wraps as the game's arithmetic does
    // The span ends at the last row's fifth entry, not at a full row: 22 x 96 + 4 x 5 = 2132
    // bytes.
    const uint32_t span = (kCollectionRows - 1) * kCollectionRowSize + 4 * kCollectionEntriesPerRow;
    if (table < record || !Readable(table, span)) return;
    uint16_t set = 0;
    for (uint32_t row = 0; row < kCollectionRows; ++row) {
        for (uint32_t entry = 0; entry < kCollectionEntriesPerRow; ++entry) {
            if (GuestLoad<uint32_t>(base, table + row * kCollectionRowSize + 4 * entry) != kCollectionUnset) ++set;
        }
    }
    if (set >= kCollectionRows * kCollectionEntriesPerRow) AchievementManager::UnlockAndSave(13);
}

void UnlockAchievementOnStageClear(X86Context& ctx, uint8_t* base) {
    sub_0x002378B0(ctx, base);
    const uint32_t variant = GuestLoad<uint32_t>(base, kVariantWord);
    const float timer = GuestLoad<float>(base, kStageTimer);
    // A NaN timer compares false, so it never passes.
    if (StageWord(base) == 400 && variant == 2 && timer < kTimeLimitSeconds) AchievementManager::UnlockAndSave(16);
    if (ModeWord(base) != 1) return;
    const uint32_t outcome = GuestLoad<uint32_t>(base, kOutcomeWord);
    for (uint32_t i = 0; i < kOutcomeCount; ++i) {
        // The first match ends the search, even when it gives no achievement (outcome 39 with
        // variant 1).
        if (GuestLoad<uint32_t>(base, kOutcomeTable + 4 * i) != outcome) continue;
        if (const uint16_t id = OutcomeAchievement(outcome, i, variant)) AchievementManager::UnlockAndSave(id);
        return;
    }
}

void UnlockAchievementOnPlayerState(X86Context& ctx, uint8_t* base) {
    // At entry the first argument lies just above the return address. It is read now because the
    // routine may move esp or reuse that stack slot.
    const uint32_t argument = ReadLink(base, ctx.esp + 4);
    sub_0x001D0900(ctx, base);
    if (argument != 1 || StageWord(base) != 202) return;
    for (const uint32_t player : PlayerSlotObjects) {
        if (player == 0) continue;
        const uint32_t first = ReadLink(base, player + kPlayerLinkOffset);
        if (first == 0) continue;
        const uint32_t state = ReadLink(base, first + kStateLinkOffset);
        if (state == 0) continue;
        // One matching player is enough. An unreadable word comes back as 0, which cannot equal
        // 27.
        if (ReadLink(base, state + kStateWordOffset) == kStateValue) {
            AchievementManager::UnlockAndSave(15);
            return;
        }
    }
}

void UnlockAchievementOnStageResult(X86Context&, uint8_t* base) {
    const int32_t mode = ModeWord(base);
    const uint32_t stage = StageWord(base);
    if (mode == 6 && stage == 700) AchievementManager::UnlockAndSave(14);
    else if (mode == 1 && stage == 710) AchievementManager::UnlockAndSave(11);
}

void UnlockAchievementOnRecordCount(uint32_t count) {
    if (count > kRecordCountThreshold) AchievementManager::UnlockAndSave(12);
}

void UnlockAchievementOnOutcome(int8_t outcome) {
    // Sign extension makes a negative outcome huge (-1 becomes 0xFFFFFFFF), so the single upper
    // bound rejects it too.
    const uint32_t n = static_cast<uint32_t>(static_cast<int32_t>(outcome));
    if (n <= 9) AchievementManager::UnlockAndSave(static_cast<uint16_t>(n + 1));
}

TW_GUEST_FUNCTION(0x001B2C30, UnlockAchievementOnTableComplete)
TW_GUEST_FUNCTION(0x001D0900, UnlockAchievementOnPlayerState)
TW_GUEST_FUNCTION(0x002378B0, UnlockAchievementOnStageClear)
