/*
 * Two separate features share this code. The first follows a player object: starting stores the
 * argument for the game's idle-music routines, a hook compares the setting with IdleMusicApplied
 * on each pass and switches the music on or off, and stopping uses the stored argument a last
 * time. The second wraps the game's sound-bank set-up: once the game has filled its sound table,
 * records are completed or given new loop points, depending on the set-up kind. Table edits are
 * guarded by checks on the record's present contents, so a record holding some other sound is left
 * as it is.
 */
#include "patches/game_music.h"

#include <cstring>

#include "config/config.h"
#include "patches/game_entries.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

int32_t IdleMusicArgument = -1;
bool IdleMusicApplied = false;
// Zero means not loaded, which is what makes LoadStageSoundBank try again on a later stage set-up.
uint32_t StageSoundBankAddress = 0;

namespace {

// The name block of the extra bank: taken once, kept for the run, so a load
// that failed is tried again without a new block.
uint32_t StageSoundBankName = 0;

// The stage set-up kinds and the stages that lack their bank.
constexpr uint32_t kKindStage = 7;
constexpr uint32_t kKindLoopMoves = 3;
constexpr uint32_t kStagesWithExtraBank[] = {601, 604, 700};

// Sound bank layout.
constexpr uint32_t kBankEntryCount = 0x00;
// The entry table and data area are stored as offsets from the start of the bank; an entry's
// header is in turn an offset into the data area.
constexpr uint32_t kBankEntryTable = 0x04;
constexpr uint32_t kBankDataArea = 0x0C;
constexpr uint32_t kBankEntrySize = 16;
constexpr uint32_t kBankEntryType = 1;
constexpr uint32_t kBankEntryHeader = 4;
constexpr uint32_t kSoundHeaderDataOffset = 0x20;
constexpr uint32_t kSoundHeaderSizeOffset = 0x1C;
// Loop points are byte offsets into the sample data. This loop ends at 4 + 0x1441C = 0x14420, 12
// bytes before the end of the 0x1442C-byte sound.
constexpr uint32_t kStageBankLoopStart = 4;
constexpr uint32_t kStageBankLoopLength = 0x1441C;
constexpr uint32_t kLoopsFlag = 1;

// The size identifies the sound: a row applies only while its record holds data of exactly this
// size.
struct LoopRepair {
    uint32_t record;
    bool needsHeaderOne; // the u16 at the header must be 1
    uint32_t size, loopStart, loopLength;
};
// The first row is also the extra bank's second record. After LoadStageSoundBank it already has
// the loop flag and is passed over; the row serves when the record has the right size but no loop.
constexpr LoopRepair kLoopRepairs[] = {
    {0x00557338, false, 0x1442C, 4, 0x1441C},
    {0x00557378, false, 0x1442C, 4, 0x1441C},
    {0x00557938, true, 0x1B94E, 0x17F2A, 0x3A20},
};

// The old loop points are part of the match, so a record that has been moved no longer fits its
// row and is not crossfaded a second time.
struct LoopMove {
    uint32_t record, size, startBefore, lengthBefore, startAfter, lengthAfter;
};
// The first row moves the loop end from 0x2E2E4 to 0x2E2DE, three samples earlier, and the start
// 294 bytes later.
constexpr LoopMove kLoopMoves[] = {
    {0x005534D8, 0x2E2E8, 0x1E4D0, 0xFE14, 0x1E5F6, 0xFCE8},
    {0x00553518, 0x2DE68, 0x1CC26, 0x1123C, 0x1CF40, 0x10C20},
};

uint32_t U32(const uint8_t* base, uint32_t address) {
    return GuestLoad<uint32_t>(base, address);
}

bool IdleMusicBlocked(const uint8_t* base) {
    return GuestLoad<uint8_t>(base, kIdleMusicBlockByte) != 0 || (GuestLoad<uint8_t>(base, kIdleMusicBlockFlags) & 2);
}

// The data-area address of the bank's first entry of `type`, 0 for none.
uint32_t FirstEntryOfType(const uint8_t* base, uint32_t bank, uint8_t type) {
    const uint32_t count = U32(base, bank + kBankEntryCount);
    const uint32_t table = GuestOffset(bank, U32(base, bank + kBankEntryTable));
    const uint32_t data = GuestOffset(bank, U32(base, bank + kBankDataArea));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = table + kBankEntrySize * i;
        if (GuestLoad<uint8_t>(base, entry + kBankEntryType) == type)
            return GuestOffset(data, U32(base, entry + kBankEntryHeader));
    }
    return 0;
}

// For a header at 0x00600000 the data address becomes 0x00600020 and the size is read from
// 0x0060001C. Flags and loop fields are not touched; a caller that wants a loop sets them
// afterwards.
void FillRecordFromHeader(uint8_t* base, uint32_t record, uint32_t header) {
    GuestStore<uint32_t>(base, record + kSoundRecordHeader, header);
    GuestStore<uint32_t>(base, record + kSoundRecordData, header + kSoundHeaderDataOffset);
    GuestStore<uint32_t>(base, record + kSoundRecordSize, U32(base, header + kSoundHeaderSizeOffset));
    GuestStore<uint32_t>(base, record + kSoundRecordHeaderCopy, header);
}

// Loads the extra bank once (a null loader or heap block, or a failed load,
// skips) and points the stage's two records at its sounds.
void LoadStageSoundBank(X86Context& ctx, uint8_t* base) {
    if (StageSoundBankAddress == 0) {
        const uint32_t loader = U32(base, kBankLoaderObjectWord);
        if (loader == 0) return;
        if (StageSoundBankName == 0) {
            // The guest routine needs the name at a guest address, so it is copied to the guest
            // heap; sizeof includes the closing zero.
            void* block = GuestHeap::Alloc(sizeof kStageSoundBankName);
            if (!block) return;
            std::memcpy(block, kStageSoundBankName, sizeof kStageSoundBankName);
            StageSoundBankName = HostToGuest(block);
        }
        StageSoundBankAddress = CallGuestAddress(ctx, base, kBankLoadRoutine, {StageSoundBankName, 0}, loader);
        if (StageSoundBankAddress == 0) return;
    }
    const uint32_t x = FirstEntryOfType(base, StageSoundBankAddress, 0);
    const uint32_t y = FirstEntryOfType(base, StageSoundBankAddress, 1);
    // Both sounds must be found before either record is written, so the pair is never half
    // replaced.
    if (x == 0 || y == 0) return;
    FillRecordFromHeader(base, kStageBankFirstRecord, x);
    FillRecordFromHeader(base, kStageBankSecondRecord, y);
    const uint32_t second = kStageBankSecondRecord;
    // Only the loop bit is added; the record's other flag bits stay.
    GuestStore<uint32_t>(base, second + kSoundRecordFlags, U32(base, second + kSoundRecordFlags) | kLoopsFlag);
    GuestStore<uint32_t>(base, second + kSoundRecordLoopStart, kStageBankLoopStart);
    GuestStore<uint32_t>(base, second + kSoundRecordLoopLength, kStageBankLoopLength);
}

void RepairStageLoops(uint8_t* base) {
    for (const LoopRepair& r : kLoopRepairs) {
        const uint32_t header = U32(base, r.record + kSoundRecordHeader);
        const uint32_t flags = U32(base, r.record + kSoundRecordFlags);
        // An empty record, one that already loops, or one with another sound's size is skipped.
        // Because the flag is set below, a second pass changes nothing.
        if (header == 0 || (flags & kLoopsFlag) || U32(base, r.record + kSoundRecordSize) != r.size) continue;
        if (r.needsHeaderOne && GuestLoad<uint16_t>(base, header) != 1) continue;
        GuestStore<uint32_t>(base, r.record + kSoundRecordLoopStart, r.loopStart);
        GuestStore<uint32_t>(base, r.record + kSoundRecordLoopLength, r.loopLength);
        GuestStore<uint32_t>(base, r.record + kSoundRecordFlags, flags | kLoopsFlag);
    }
}

int16_t Sample(const uint8_t* base, uint32_t address) {
    return GuestLoad<int16_t>(base, address);
}

// The 512 samples before the loop end move toward the 512 before its start,
// when the two samples before each boundary differ.
void CrossfadeLoopEnd(uint8_t* base, uint32_t data, uint32_t start, uint32_t end) {
    if (Sample(base, data + end - 2) == Sample(base, data + start - 2) &&
        Sample(base, data + end - 4) == Sample(base, data + start - 4))
        return;
    const uint32_t dst = data + end - 2 * kLoopCrossfadeSamples;
    const uint32_t src = data + start - 2 * kLoopCrossfadeSamples;
    for (uint32_t i = 0; i < kLoopCrossfadeSamples; ++i) {
        const int32_t d = Sample(base, dst + 2 * i);
        const int32_t difference = Sample(base, src + 2 * i) - d;
        // Multiplying before dividing keeps the fraction, and 65535 * 512 still fits 32 bits. With
        // d = 100 and a source of 612, the first sample becomes 101 and the last 612, so the final
        // samples equal those before the loop start.
        const int32_t step = difference * static_cast<int32_t>(i + 1) / static_cast<int32_t>(kLoopCrossfadeSamples);
        GuestStore<int16_t>(base, dst + 2 * i, static_cast<int16_t>(d + step));
    }
}

} // namespace

void ApplyIdleMusicOption(X86Context& ctx, uint8_t* base) {
    const bool wanted = Config::IdleVantorPowersMusic.ReadValue();
    // While the game blocks the music, IdleMusicApplied stays false, so the difference remains and
    // the next call tries again. Switching off does not look at the block.
    if (IdleMusicArgument >= 0 && wanted != IdleMusicApplied) {
        const auto argument = static_cast<uint32_t>(IdleMusicArgument);
        if (!wanted) {
            CallGuestAddress(ctx, base, kIdleMusicOffRoutine, {argument});
            IdleMusicApplied = false;
        } else if (!IdleMusicBlocked(base)) {
            CallGuestAddress(ctx, base, kIdleMusicOnRoutine, {argument});
            IdleMusicApplied = true;
        }
    }
    sub_0x0025A960(ctx, base);
}

// The argument is stored even with the setting off, so that ApplyIdleMusicOption can switch the
// music on later for the same player object.
void StartIdleMusicForPlayer(X86Context& ctx, uint8_t* base, uint32_t gameArgument) {
    const bool ostrelStage = Config::OstrelMod.ReadValue() && U32(base, kGuestStageWord) == kOstrelIdleStage;
    IdleMusicArgument = ostrelStage ? kOstrelIdleArgument : static_cast<int32_t>(gameArgument);
    IdleMusicApplied = Config::IdleVantorPowersMusic.ReadValue();
    if (IdleMusicApplied) CallGuestAddress(ctx, base, kIdleMusicOnRoutine, {static_cast<uint32_t>(IdleMusicArgument)});
}

void StopIdleMusicForPlayer(X86Context& ctx, uint8_t* base) {
    // The routine that switches the music off takes the argument it was
    // switched on with, not the "no player" value.
    const int32_t argument = IdleMusicArgument;
    // Cleared even when the music is off; otherwise ApplyIdleMusicOption would go on acting for a
    // player object that is gone.
    IdleMusicArgument = -1;
    if (!IdleMusicApplied) return;
    IdleMusicApplied = false;
    CallGuestAddress(ctx, base, kIdleMusicOffRoutine, {static_cast<uint32_t>(argument)});
}

void MoveStageSoundLoops(uint8_t* base) {
    for (const LoopMove& m : kLoopMoves) {
        const uint32_t header = U32(base, m.record + kSoundRecordHeader);
        if (header == 0 || GuestLoad<uint16_t>(base, header) != 1) continue;
        if (U32(base, m.record + kSoundRecordSize) != m.size) continue;
        if (U32(base, m.record + kSoundRecordLoopStart) != m.startBefore ||
            U32(base, m.record + kSoundRecordLoopLength) != m.lengthBefore)
            continue;
        GuestStore<uint32_t>(base, m.record + kSoundRecordLoopStart, m.startAfter);
        GuestStore<uint32_t>(base, m.record + kSoundRecordLoopLength, m.lengthAfter);
        // The new end is start plus length, here the moved values, so the fade lands just before
        // the point where playback now jumps back.
        CrossfadeLoopEnd(base, U32(base, m.record + kSoundRecordData), m.startAfter, m.startAfter + m.lengthAfter);
    }
}

void PatchStageSoundBank(X86Context& ctx, uint8_t* base) {
    // Both arguments are read before the game routine runs, as its return may take them off the
    // guest stack.
    const uint32_t kind = GuestArg(ctx, base, 0);
    const uint32_t stage = GuestArg(ctx, base, 1);
    const uint32_t language = U32(base, kGuestLanguageWordForBanks);
    if (Config::VoiceLanguage.ReadValue() == EVoiceLanguage::Japanese)
        GuestStore<uint32_t>(base, kGuestLanguageWordForBanks, 0);
    sub_0x0025F420(ctx, base);
    // The language word is put back whatever the setting, so the zero is visible only during the
    // bank set-up.
    GuestStore<uint32_t>(base, kGuestLanguageWordForBanks, language);

    if (kind == kKindStage) {
        bool extraBankStage = false;
        for (uint32_t s : kStagesWithExtraBank) extraBankStage |= s == stage;
        // A second record of the expected size already holds the sound, so no load is needed.
        // Loading comes before the repairs because it rewrites a record they examine.
        if (extraBankStage && U32(base, kStageBankSecondRecord + kSoundRecordSize) != kStageBankLoadedSize)
            LoadStageSoundBank(ctx, base);
        RepairStageLoops(base);
    } else if (kind == kKindLoopMoves) {
        MoveStageSoundLoops(base);
    }
}

void ResetGameMusicState() {
    IdleMusicArgument = -1;
    IdleMusicApplied = false;
    StageSoundBankAddress = 0;
    StageSoundBankName = 0;
}

TW_GUEST_FUNCTION(0x0025A960, ApplyIdleMusicOption)
TW_GUEST_FUNCTION(0x0025F420, PatchStageSoundBank)
