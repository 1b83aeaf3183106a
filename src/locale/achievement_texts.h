// The achievement texts: for each achievement 1 to 17 and each of the six
// languages a name, the text shown while it is locked (what to do) and the
// text shown once it is unlocked (what was done). Built once before main
// from constant data, never changed, read without a lock from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <absl/container/flat_hash_map.h>

#include "locale/language.h"

// One achievement's texts in one language (UTF-8).
struct AchievementText {
    std::string name;
    std::string lockedText;
    std::string unlockedText;
};

// FNV-1a 64 of `size` bytes.
uint64_t Fnv1a64(const void* bytes, size_t size);

// Hashes a key as the FNV-1a 64 of its little-endian bytes (4 for an id or
// a language, 2 for a 16-bit id).
struct AchievementKeyHash {
    size_t operator()(uint32_t key) const { return static_cast<size_t>(Fnv1a64(&key, sizeof key)); }
    size_t operator()(ELanguage key) const { return (*this)(static_cast<uint32_t>(key)); }
    size_t operator()(uint16_t key) const { return static_cast<size_t>(Fnv1a64(&key, sizeof key)); }
};

using AchievementLanguageTexts = absl::flat_hash_map<ELanguage, AchievementText, AchievementKeyHash>;
using AchievementTextMap = absl::flat_hash_map<uint32_t, AchievementLanguageTexts, AchievementKeyHash>;

// Every achievement's texts: ids 1 to 17, each in all six languages.
extern const AchievementTextMap AchievementTextTable;

// The texts of an achievement without texts: "<missing string>" three times
// (MissingString's text).
extern const AchievementText MissingAchievementText;

// The texts of achievement `id` in `language`, else in English, else
// MissingAchievementText. The reference stays valid for the whole run. Any
// thread.
const AchievementText& GetAchievementText(uint32_t id, ELanguage language);

// The same in the current interface language (CurrentLanguage).
const AchievementText& GetAchievementText(uint32_t id);

// The texts of `id` in exactly `language`, or null when the table has none
// (no English or "<missing string>" in its place). Any thread.
const AchievementText* FindAchievementText(uint32_t id, ELanguage language);
