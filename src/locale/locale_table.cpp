// The UI text table. Keys are string literals (the table keeps views onto
// them); texts are UTF-8 in the order English, Japanese, German, French,
// Spanish, Italian.
#include "locale/locale_table.h"

#include <absl/container/flat_hash_map.h>

namespace {

struct LocaleEntry {
    std::string_view key;
    LocaleTexts texts;
};

using LocaleTable = absl::flat_hash_map<std::string_view, LocaleTexts>;

LocaleTable BuildLocaleTable() {
    const LocaleEntry entries[] = {
        {"Common_On", {"ON", "オン", "EIN", "OUI", "SÍ", "SÌ"}},
        {"Common_Off", {"OFF", "オフ", "AUS", "NON", "NO", "NO"}},
    };
    LocaleTable table;
    table.reserve(std::size(entries));
    for (const auto& e : entries) table.emplace(e.key, e.texts);
    return table;
}

// Built on first use, which is always before main: the table never changes
// afterwards, so its texts keep their addresses.
const LocaleTable& Table() {
    static const LocaleTable table = BuildLocaleTable();
    return table;
}

// Builds the table during static initialisation, as the first lookup must
// never pay for it.
[[maybe_unused]] const bool gInitLocaleTable = (Table(), true);

} // namespace

const LocaleTexts* FindLocaleTexts(std::string_view key) {
    const LocaleTable& table = Table();
    auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
}

size_t LocaleTableSize() {
    return Table().size();
}

void ForEachLocaleTextImpl(void (*visit)(void*, std::string_view, const LocaleTexts&), void* context) {
    for (const auto& [key, texts] : Table()) visit(context, key, texts);
}
