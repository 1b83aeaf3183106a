// Character colours: a mod's "colors.ini" recolours a character-specific
// effect. Start-up fills two tables indexed by the game's character number;
// two hooks apply the "JumpBall" one while the game runs: one records, per
// thread, which character the game is working for, the other overwrites the
// colour of a newly set-up effect whose name begins with "Jump_ball".
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/x86_context.h"

class IniFile;

constexpr size_t kCharacterCount = 20;

// One slot: a colour and whether a colors.ini gave it (0 or 1).
struct CharacterColour {
    uint8_t r = 0, g = 0, b = 0, set = 0;
};
static_assert(sizeof(CharacterColour) == 4);

struct CharacterColourTable {
    std::array<CharacterColour, kCharacterCount> slots {};
};

// Filled from the sections "JumpBall" and "SpinTrail" at start-up, then only
// read. Nothing reads SpinTrailColours during a run.
extern CharacterColourTable JumpBallColours;
extern CharacterColourTable SpinTrailColours;

// The name of each character number, compared without regard to letter
// case; rows 0, 10, 11 and 12 have none. Row 14 is the character of effect
// names without a suffix; rows 1 to 8 those of the suffixes.
extern const std::array<std::string_view, kCharacterCount> CharacterNames;

// The suffixes of 12-character "Jump_ball" effect names and their characters
// (the empty suffix stands for a 10-character name).
struct JumpBallSuffixSlot {
    std::string_view suffix;
    int32_t slot;
};
extern const std::array<JumpBallSuffixSlot, 9> JumpBallSuffixSlots;

// The character the game is working for on this thread, -1 for none. Set
// only while the game routine at 0x8D1B0 runs on the thread.
extern thread_local int32_t CurrentCharacterSlot;

// Reads the colors.ini at `path` (nothing when it does not exist) into both
// tables: "SpinTrail", then "JumpBall". Later files overwrite the slots they
// set. Main thread, during mod loading.
void LoadColorsIni(const std::filesystem::path& path, const std::string& modName);

// Applies the section `sectionName` of `ini` to `table`: 'name = R, G, B'
// lines, names in any letter case, numbers clamped to 0..255. Unknown names
// are logged under "LoadColorSection"; malformed values are skipped.
void LoadColorSection(const IniFile& ini, std::string_view sectionName, CharacterColourTable& table,
                      const std::filesystem::path& path, const std::string& modName);

// The hook of the game routine at 0x8D1B0 (ecx: the object): runs it with
// this thread's CurrentCharacterSlot set to the object's character (its
// pointer chain at +0x28, then +0x64; -1 when a link is 0 or the number is
// outside 0..19), restoring the outer value afterwards. Any game thread.
void ScopeCharacterColourSlot(X86Context& ctx, uint8_t* base);

// The hook of the game routine at 0x38F810 (ecx: the effect, [esp+4]: its
// name): runs it, then gives a "Jump_ball" effect (10 to 32 characters) the
// colour of its character, when a mod set one, as R, G and B shifted left by
// 22 bits at +0x104, +0x108 and +0x10C. Any game thread.
void ApplyCharacterColour(X86Context& ctx, uint8_t* base);
