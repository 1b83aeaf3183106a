// The mod profiles: "profiles.json", which picks the active profile, and the
// profile file, which lists the enabled mods and codes. Both are standard
// JSON written by a mod manager or by hand, so everything in them is checked
// before any of it is used.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Deeper nesting than any profile has; refused before parsing, so a file of
// brackets cannot make the parser build millions of nested values.
constexpr size_t kProfileMaxNesting = 64;

// What a profile file enables.
struct ModProfile {
    std::vector<std::string> enabledMods;  // "EnabledMods", in load order
    std::vector<std::string> enabledCodes; // the strings of "EnabledCodes", in order
    bool hasCodes = false;                 // "EnabledCodes" is an array
};

// The profile file that the text of "profiles.json" selects: the "Filename"
// of element "ProfileIndex" (0 when absent; a boolean counts as 0 or 1, a
// fraction is cut off) of "ProfilesList". Returns false with `problem` set
// (in words, without the file's name) when the text is not JSON, not an
// object, has a wrong type, an index outside the list or the signed 32-bit
// range, no string "Filename", or a "Filename" that is not a relative name
// inside the profiles folder (IsModFolderName).
bool ParseProfileIndex(std::string_view text, std::string& filename, std::string& problem);

// The contents of a profile file. A JSON null enables nothing. Returns false
// with `problem` set when the text is not JSON, neither an object nor null,
// or its "EnabledMods" is not an array of strings. "EnabledCodes" elements
// that are not strings are left out; an "EnabledCodes" that is not an array
// enables no code.
bool ParseModProfile(std::string_view text, ModProfile& profile, std::string& problem);

// Whether `name` names something inside the folder it is joined to (not the
// folder itself): relative, no ".." component, no NUL byte, at least one
// component other than ".". Nested names ("pack/ModA") are accepted.
bool IsModFolderName(std::string_view name);
