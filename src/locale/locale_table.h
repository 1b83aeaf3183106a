// LocaleTable: every UI text key with its six texts, built before main.
#pragma once

#include <array>
#include <string>
#include <string_view>

// The six texts of one key, indexed by ELanguage - 1.
using LocaleTexts = std::array<std::string, 6>;

// The texts of `key` (exact, case-sensitive match), or null.
const LocaleTexts* FindLocaleTexts(std::string_view key);

// Calls `visit(key, texts)` for every key (tests and start-up checks).
template <typename Visit>
void ForEachLocaleText(Visit&& visit);

// Number of keys in the table.
size_t LocaleTableSize();

// Implementation detail of ForEachLocaleText.
void ForEachLocaleTextImpl(void (*visit)(void* context, std::string_view key, const LocaleTexts& texts), void* context);

template <typename Visit>
void ForEachLocaleText(Visit&& visit) {
    ForEachLocaleTextImpl(
        [](void* context, std::string_view key, const LocaleTexts& texts) { (*static_cast<Visit*>(context))(key, texts); },
        &visit);
}
