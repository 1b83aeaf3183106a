/*
 * Turns the text of the two profile JSON files into checked values, without touching the file
 * system. Both parsers go through Parse, which measures nesting before the JSON library runs and
 * puts its exceptions into `problem` as text; after that, types are tested before each conversion.
 * The index parser yields one file name that has passed IsModFolderName, whereas the "EnabledMods"
 * names are handed on as written, so the caller has to test each one before joining it to a
 * folder.
 */
#include "modloader/mod_profiles.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace {

// The deepest nesting of arrays and objects in `text` (strings skipped).
size_t NestingDepth(std::string_view text) {
    // Brackets are counted but not paired up, so mismatched ones are left for the parser to
    // report. The text [{"a":"]"}] gives 2, as the bracket inside the string is skipped.
    size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is consumed unread: an escaped quote does not end
            // the string, and an escaped backslash does not escape the quote after it.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth test above keeps a stray closing bracket from wrapping the unsigned count.
            --depth;
        }
    }
    return deepest;
}

bool Parse(std::string_view text, json& document, std::string& problem) {
    // Has to come before json::parse, which would already build the nested values. 64 levels pass,
    // 65 are refused.
    if (NestingDepth(text) > kProfileMaxNesting) {
        problem = fmt::format("nested deeper than {} levels", kProfileMaxNesting);
        return false;
    }
    try {
        document = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        problem = fmt::format("not valid JSON ({})", e.what());
        return false;
    }
    return true;
}

// "ProfileIndex" as a signed 32-bit integer, or nothing with `problem` set.
std::optional<int64_t> ProfileIndex(const json& document, std::string& problem) {
    auto it = document.find("ProfileIndex");
    if (it == document.end()) return 0;
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    // The library's is_number_integer is true for unsigned numbers too, so this case goes first:
    // read as int64_t, 18446744073709551615 would become -1 and pass the range test.
    if (it->is_number_unsigned()) {
        const uint64_t v = it->get<uint64_t>();
        if (v <= uint64_t(kMax)) return int64_t(v);
    } else if (it->is_number_integer()) {
        const int64_t v = it->get<int64_t>();
        if (v >= kMin && v <= kMax) return v;
    } else if (it->is_number_float()) {
        // Cut off before the range test, so 1.9 gives 1 and 2147483647.5 is still accepted. The
        // test also keeps values that int64_t cannot hold away from the cast, where the result
        // would be undefined.
        const double v = std::trunc(it->get<double>());
        if (v >= double(kMin) && v <= double(kMax)) return int64_t(v);
    } else {
        problem = "\"ProfileIndex\" is neither a number nor a boolean";
        return std::nullopt;
    }
    problem = fmt::format("\"ProfileIndex\" {} is outside the signed 32-bit range", it->dump());
    return std::nullopt;
}

} // namespace

// Judges the text alone, one '/'-separated component at a time. "pack/ModA" passes; "a/../b" fails
// although it would stay inside; "./" fails because neither of its components names anything.
bool IsModFolderName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return false;
    bool names = false; // a component other than "." and ""
    size_t at = 0;
    while (at <= name.size()) {
        size_t end = name.find('/', at);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(at, end - at);
        if (part == "..") return false;
        names = names || (!part.empty() && part != ".");
        at = end + 1;
    }
    return names;
}

bool ParseProfileIndex(std::string_view text, std::string& filename, std::string& problem) {
    json document;
    if (!Parse(text, document, problem)) return false;
    if (!document.is_object()) {
        problem = "not a JSON object";
        return false;
    }
    const std::optional<int64_t> index = ProfileIndex(document, problem);
    if (!index) return false;
    auto list = document.find("ProfilesList");
    if (list == document.end() || !list->is_array()) {
        problem = "\"ProfilesList\" is missing or not an array";
        return false;
    }
    if (*index < 0 || uint64_t(*index) >= list->size()) {
        problem = fmt::format("\"ProfilesList\" has no element {}", *index);
        return false;
    }
    const json& element = (*list)[size_t(*index)];
    // For an element that is no object, `name` is only a placeholder iterator; the next condition
    // tests is_object first, so it is not dereferenced.
    auto name = element.is_object() ? element.find("Filename") : element.end();
    if (!element.is_object() || name == element.end() || !name->is_string()) {
        problem = fmt::format("element {} of \"ProfilesList\" has no string \"Filename\"", *index);
        return false;
    }
    std::string value = name->get<std::string>();
    if (!IsModFolderName(value)) {
        problem = fmt::format("\"Filename\" \"{}\" does not name a file inside the profiles folder", value);
        return false;
    }
    // Written only after the last check, so a refused text leaves the caller's `filename` as it
    // was.
    filename = std::move(value);
    return true;
}

bool ParseModProfile(std::string_view text, ModProfile& profile, std::string& problem) {
    // Cleared before parsing, so nothing of an earlier profile survives and a refused text leaves
    // an empty one.
    profile = ModProfile {};
    json document;
    if (!Parse(text, document, problem)) return false;
    if (document.is_null()) return true;
    if (!document.is_object()) {
        problem = "neither a JSON object nor null";
        return false;
    }
    if (auto mods = document.find("EnabledMods"); mods != document.end()) {
        if (!mods->is_array()) {
            problem = "\"EnabledMods\" is not an array";
            return false;
        }
        for (size_t i = 0; i < mods->size(); ++i) {
            if (!(*mods)[i].is_string()) {
                // Drops the names collected so far: ["A", 5] fails at element 1 and must not leave
                // "A" enabled.
                profile = ModProfile {};
                problem = fmt::format("element {} of \"EnabledMods\" is not a string", i);
                return false;
            }
            profile.enabledMods.push_back((*mods)[i].get<std::string>());
        }
    }
    if (auto codes = document.find("EnabledCodes"); codes != document.end() && codes->is_array()) {
        // Set for an empty array too, so it records that the list is there, not that it names a
        // code.
        profile.hasCodes = true;
        for (const json& code : *codes)
            if (code.is_string()) profile.enabledCodes.push_back(code.get<std::string>());
    }
    return true;
}
