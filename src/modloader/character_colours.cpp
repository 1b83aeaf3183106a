#include "modloader/character_colours.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

#include "base/log.h"
#include "modloader/ini_file.h"
#include "modloader/mod_file_access.h"
#include "modloader/mod_records.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

namespace fs = std::filesystem;

CharacterColourTable JumpBallColours;
CharacterColourTable SpinTrailColours;
thread_local int32_t CurrentCharacterSlot = -1;

// The game's own names are its content and not part of this program; these
// stand in for them, row for row. Rows 1 to 8 carry the initials of the
// suffixes below.
// clang-format off
const std::array<std::string_view, kCharacterCount> CharacterNames = {
    "",        "Sable",  "Tamsin",  "Kestrel", "Aurin",   "Rooke",   "Ostrel", "Vantor", "Ember", "Caldris",
    "",        "",       "",        "Corvane", "Wren",    "Brindle", "Marrow", "Quill",  "Juniper", "Skorrel",
};

const std::array<JumpBallSuffixSlot, 9> JumpBallSuffixSlots = {{
    {"", 14}, {"_S", 1}, {"_T", 2}, {"_K", 3}, {"_A", 4}, {"_R", 5}, {"_O", 6}, {"_V", 7}, {"_E", 8},
}};
// clang-format on

namespace {

constexpr const char* kLogName = "LoadColorSection";
constexpr std::string_view kSpinTrailSection = "SpinTrail";
constexpr std::string_view kJumpBallSection = "JumpBall";

// The game's effect names that take a character colour.
constexpr std::string_view kJumpBallPrefix = "Jump_ball";
constexpr size_t kEffectNameLimit = 32;
constexpr size_t kUnsuffixedNameLength = 10;
constexpr size_t kSuffixedNameLength = 12;
constexpr size_t kSuffixOffset = 10;

// Guest layout the hooks read and write.
constexpr uint32_t kCharacterLinkOffset = 0x28;   // object -> record pointer P; [P] = Q
constexpr uint32_t kCharacterNumberOffset = 0x64; // Q + 0x64: the character number
constexpr uint32_t kEffectColourR = 0x104;
constexpr uint32_t kEffectColourG = 0x108;
constexpr uint32_t kEffectColourB = 0x10C;
constexpr unsigned kColourShift = 22;

// ------------------------------------------------------------ colors.ini

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void SkipSpace(std::string_view s, size_t& at) {
    while (at < s.size() && IsCSpace(s[at])) ++at;
}

// One "%d" of sscanf: white space, a sign, at least one digit. Numbers
// beyond int saturate (sscanf's result would be undefined).
bool ScanInt(std::string_view s, size_t& at, int& out) {
    SkipSpace(s, at);
    size_t p = at;
    const bool negative = p < s.size() && s[p] == '-';
    if (p < s.size() && (s[p] == '-' || s[p] == '+')) ++p;
    if (p >= s.size() || s[p] < '0' || s[p] > '9') return false;
    int64_t value = 0;
    for (; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p)
        value = std::min<int64_t>(value * 10 + (s[p] - '0'), 1LL << 40);
    value = negative ? -value : value;
    out = static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
    at = p;
    return true;
}

// " %d , %d , %d": three numbers with commas between them; text after the
// third is ignored.
bool ScanColour(std::string_view value, int (&rgb)[3]) {
    value = value.substr(0, value.find('\0')); // read as a C string
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            SkipSpace(value, at);
            if (at >= value.size() || value[at] != ',') return false;
            ++at;
        }
        if (!ScanInt(value, at, rgb[i])) return false;
    }
    return true;
}

uint8_t ClampColour(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// The row whose name equals `lowered`, or -1.
int FindCharacter(std::string_view lowered) {
    for (size_t row = 0; row < CharacterNames.size(); ++row)
        if (!CharacterNames[row].empty() && LowerAscii(CharacterNames[row]) == lowered) return static_cast<int>(row);
    return -1;
}

// ------------------------------------------------------------ the hooks

// Whether the u32 at guest `address` can be read or written: page 0 is never
// mapped, and nothing lies past the end of guest memory.
bool GuestWordReachable(uint64_t address) {
    return address >= kGuestPageZeroSize && address + sizeof(uint32_t) <= kGuestMemorySize;
}

uint32_t LoadGuestWord(const uint8_t* base, uint32_t address, bool& ok) {
    if (!ok || !GuestWordReachable(address)) {
        ok = false;
        return 0;
    }
    return GuestLoad<uint32_t>(base, address);
}

// The character the object at `object` works for, or -1.
int32_t CharacterOfObject(const uint8_t* base, uint32_t object) {
    bool ok = true;
    const uint32_t p = LoadGuestWord(base, object + kCharacterLinkOffset, ok);
    const uint32_t q = p ? LoadGuestWord(base, p, ok) : 0;
    if (!ok || q == 0) return -1;
    const int32_t number = static_cast<int32_t>(LoadGuestWord(base, q + kCharacterNumberOffset, ok));
    return ok && number >= 0 && number < int32_t(kCharacterCount) ? number : -1;
}

// The zero-terminated name at guest `address`, at most kEffectNameLimit
// characters; empty when it cannot be read.
std::string_view EffectName(const uint8_t* base, uint32_t address) {
    if (address < kGuestPageZeroSize) return {};
    const size_t room = static_cast<size_t>(kGuestMemorySize - address);
    const char* text = reinterpret_cast<const char*>(base + address);
    return std::string_view(text, strnlen(text, std::min(kEffectNameLimit, room)));
}

// The character slot of an effect name when no character context is set.
int32_t SlotOfEffectName(std::string_view name) {
    if (name.size() == kUnsuffixedNameLength) return JumpBallSuffixSlots[0].slot;
    if (name.size() != kSuffixedNameLength) return -1;
    const std::string_view suffix = name.substr(kSuffixOffset);
    for (const JumpBallSuffixSlot& row : JumpBallSuffixSlots)
        if (!row.suffix.empty() && row.suffix == suffix) return row.slot;
    return -1;
}

} // namespace

void LoadColorSection(const IniFile& ini, std::string_view sectionName, CharacterColourTable& table,
                      const fs::path& path, const std::string& modName) {
    const IniSection* section = ini.GetSection(sectionName);
    if (!section) return;
    for (const auto& [key, value] : section->Entries()) {
        std::string trimmed = key;
        TrimWhitespace(trimmed);
        const int row = FindCharacter(LowerAscii(trimmed));
        if (row < 0) {
            LogError(kLogName, "{}: {}: [{}] unknown character {}", modName, path.string(), sectionName, key);
            continue;
        }
        int rgb[3];
        if (!ScanColour(value, rgb)) continue;
        table.slots[row] = {ClampColour(rgb[0]), ClampColour(rgb[1]), ClampColour(rgb[2]), 1};
    }
}

void LoadColorsIni(const fs::path& path, const std::string& modName) {
    const std::optional<IniFile> ini = ReadOptionalModIni(path, kLogName);
    if (!ini) return;
    LoadColorSection(*ini, kSpinTrailSection, SpinTrailColours, path, modName);
    LoadColorSection(*ini, kJumpBallSection, JumpBallColours, path, modName);
}

void ScopeCharacterColourSlot(X86Context& ctx, uint8_t* base) {
    const int32_t slot = CharacterOfObject(base, static_cast<uint32_t>(ctx.ecx));
    const int32_t outer = CurrentCharacterSlot;
    CurrentCharacterSlot = slot;
    sub_0x0008D1B0(ctx, base);
    CurrentCharacterSlot = outer;
}
TW_GUEST_FUNCTION(0x0008D1B0, ScopeCharacterColourSlot)

void ApplyCharacterColour(X86Context& ctx, uint8_t* base) {
    const uint32_t effect = static_cast<uint32_t>(ctx.ecx);
    const uint32_t nameAddress = GuestArg(ctx, base, 0);
    sub_0x0038F810(ctx, base);

    if (nameAddress == 0) return;
    const std::string_view name = EffectName(base, nameAddress);
    if (name.size() < kUnsuffixedNameLength || !name.starts_with(kJumpBallPrefix)) return;
    const int32_t slot = CurrentCharacterSlot >= 0 ? CurrentCharacterSlot : SlotOfEffectName(name);
    if (slot < 0 || slot >= int32_t(kCharacterCount)) return;
    const CharacterColour colour = JumpBallColours.slots[slot];
    if (colour.set != 1) return;
    if (!GuestWordReachable(uint64_t(effect) + kEffectColourR) ||
        !GuestWordReachable(uint64_t(effect) + kEffectColourB))
        return;
    GuestStore<uint32_t>(base, effect + kEffectColourR, uint32_t(colour.r) << kColourShift);
    GuestStore<uint32_t>(base, effect + kEffectColourG, uint32_t(colour.g) << kColourShift);
    GuestStore<uint32_t>(base, effect + kEffectColourB, uint32_t(colour.b) << kColourShift);
}
TW_GUEST_FUNCTION(0x0038F810, ApplyCharacterColour)
