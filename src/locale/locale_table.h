// LocaleTable: every UI text key with its six texts, built before main and
// read-only afterwards. Only the lookup, the format helpers and the tests read
// it directly; everything else goes through Localise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include "locale/language.h"
#include "locale/locale_format.h"

constexpr size_t kLanguageCount = std::size(kAllLanguages);

// One key's texts and what its callers do with them.
struct LocaleTexts {
    // UTF-8, indexed by ELanguage - 1 (English first); owned by the table.
    std::array<std::string, kLanguageCount> texts;
    // How callers use the texts (LocaleFormatOf the key).
    ELocaleFormat format = ELocaleFormat::Plain;
    // Bit ELanguage - 1 is set when that text passed MatchesLocaleFormat
    // when the record was made. Only texts with their bit set are formatted.
    uint8_t formatChecked = 0;
};

// The slot of `language` in LocaleTexts::texts; English's (0) for values
// outside 1..6, which every lookup treats as English.
constexpr size_t LocaleTextSlot(ELanguage language) noexcept {
    const uint32_t number = static_cast<uint32_t>(language);
    return number >= 1 && number <= kLanguageCount ? number - 1 : 0;
}

// The process-wide table: key (a view onto the key's string literal) to texts.
using LocaleTable = absl::flat_hash_map<std::string_view, LocaleTexts>;

// Makes the record of `key` from its six texts (English, Japanese, German,
// French, Spanish, Italian) and checks each text against the key's format.
LocaleTexts MakeLocaleTexts(std::string_view key, const std::array<std::string_view, kLanguageCount>& texts);

// The table, complete from static initialisation on; never changes, so the
// texts keep their addresses until the process ends. Any thread.
const LocaleTable& GetLocaleTable() noexcept;

// The texts of `key` (exact, case-sensitive byte match), or null. Any thread.
const LocaleTexts* FindLocaleTexts(std::string_view key) noexcept;

// The text of `language` when it passed its format check, else the English
// one when that passed, else null. Values outside 1..6 count as English.
const std::string* CheckedLocaleText(const LocaleTexts& texts, ELanguage language) noexcept;
