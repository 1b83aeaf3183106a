// The reader of the mods' INI files (mod.ini, config.ini, replace.ini,
// colors.ini). Its grammar is its own, and mod files depend on it: nothing
// is trimmed, ';' starts a comment anywhere on a line, a backslash takes the
// next character literally ("\r" and "\n" give CR and LF), a section header
// needs its '[' in the first column and ends at the line's last unescaped
// ']', the first unescaped '=' splits a key from its value, repeated headers
// merge and a repeated key keeps its last value. A CR right before a LF is
// dropped; no byte-order mark is recognised.
//
// The reader never reports a malformed line: what it cannot read it leaves
// out, and every lookup has a default. Sections, and the keys of a section,
// are enumerated in the order of their first appearance in the file, so a
// mod acts alike on every run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "base/error.h"

// The largest INI (and JSON) file of a mod that is read: far above any real
// one, low enough that a huge file cannot exhaust start-up.
constexpr uint64_t kModTextFileLimit = 4u << 20;

// One section: keys and values as byte strings, compared exactly.
class IniSection {
public:
    using Entry = std::pair<std::string, std::string>;

    bool Has(std::string_view key) const;
    // A copy of the value, or of `fallback` when the key is absent.
    std::string GetString(std::string_view key, std::string_view fallback) const;
    // Absent: `fallback`. A one-character value is true only when it is "1",
    // a four-character one only when it is "true" in any letter case; any
    // other length is false.
    bool GetBool(std::string_view key, bool fallback) const;
    // Absent: `fallback`. Otherwise converted as strtoll does in `base`
    // (leading white space, a sign, digits up to the first non-digit); no
    // digit, or a number outside the signed 64-bit range, gives `fallback`;
    // else the low 32 bits of the number.
    int GetInt(std::string_view key, int base, int fallback) const;

    // Every key and its value, in the order of the key's first appearance.
    const std::vector<Entry>& Entries() const { return entries_; }

    // Sets `key` to `value` (a key already there keeps its place).
    void Set(std::string key, std::string value);

private:
    std::vector<Entry> entries_;
    absl::flat_hash_map<std::string, size_t> index_;
};

// A parsed INI file. Main thread, during mod loading; not shared.
class IniFile {
public:
    using Section = std::pair<std::string, std::unique_ptr<IniSection>>;

    // An empty reader: no sections at all (as for a file that cannot be read).
    IniFile() = default;
    // Reads the regular file at `path` (at most kModTextFileLimit bytes; a
    // FIFO or device is refused, never waited on) and parses it. When it
    // cannot be read the reader stays empty and `error` says why.
    explicit IniFile(const std::filesystem::path& path, Error* error = nullptr);

    // Parses `text` into this reader (once, on an empty reader).
    void Parse(std::string_view text);

    // The section of exactly that name, or null. Valid while the reader lives.
    const IniSection* GetSection(std::string_view name) const;
    // The value, or a copy of `fallback` when the section or key is absent.
    std::string GetString(std::string_view section, std::string_view key, std::string_view fallback) const;
    // IniSection::GetInt in base 10, or `fallback` when the section is absent.
    int GetInt(std::string_view section, std::string_view key, int fallback) const;

    // Every section, in the order of its first header ("" first, when the
    // file was parsed).
    const std::vector<Section>& Sections() const { return sections_; }

private:
    IniSection& SectionNamed(std::string name);

    std::vector<Section> sections_;
    absl::flat_hash_map<std::string, size_t> index_;
};
