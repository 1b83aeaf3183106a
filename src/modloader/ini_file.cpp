/*
 * Turns INI text into ordered sections of key/value pairs and answers typed lookups on them.
 * Parsing cuts the text into lines, resolves escapes and comments in each, then either switches
 * the current section or stores a pair in it. Sections and entries both live in a vector that
 * keeps file order, beside a hash index from name to position; nothing is ever erased, so those
 * positions stay valid. Lookups must follow parsing, since they only read what it stored.
 */
#include "modloader/ini_file.h"

#include <cerrno>
#include <cstdlib>

#include "os/os.h"

namespace {

// Abseil's own string view, which this Debian build keeps apart from std's.
absl::string_view Key(std::string_view s) {
    return absl::string_view(s.data(), s.size());
}

// Reads four characters unchecked, so the caller must pass at least that many; GetBool tests for a
// length of exactly 4 first.
bool EqualsTrueIgnoringCase(std::string_view value) {
    constexpr std::string_view kTrue = "true";
    for (size_t i = 0; i < kTrue.size(); ++i) {
        char c = value[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kTrue[i]) return false;
    }
    return true;
}

// One line after escapes and comments, with what the scan noted.
struct ProcessedLine {
    std::string text;
    size_t firstEquals = std::string::npos; // first unescaped '='
    size_t lastBracket = std::string::npos; // last unescaped ']'
};

// The noted positions are offsets into the processed text, not the raw line, because each escape
// shortens it. For `a\=b=c;d` the text is `a=b=c` and firstEquals is 3, giving key `a=b` and value
// `c`.
ProcessedLine ProcessLine(std::string_view line) {
    ProcessedLine out;
    out.text.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ';') break;
        if (c == '\\') {
            if (++i == line.size()) break; // a backslash that ends the line is dropped
            const char taken = line[i];
            // Appending here skips the tests below, so an escaped '=' or ']' is never noted as a
            // separator.
            out.text += taken == 'r' ? '\r' : taken == 'n' ? '\n' : taken;
            continue;
        }
        if (c == '=' && out.firstEquals == std::string::npos) out.firstEquals = out.text.size();
        if (c == ']') out.lastBracket = out.text.size();
        out.text += c;
    }
    return out;
}

} // namespace

// ----------------------------------------------------------- IniSection

bool IniSection::Has(std::string_view key) const {
    return index_.contains(Key(key));
}

std::string IniSection::GetString(std::string_view key, std::string_view fallback) const {
    auto it = index_.find(Key(key));
    return std::string(it == index_.end() ? fallback : std::string_view(entries_[it->second].second));
}

bool IniSection::GetBool(std::string_view key, bool fallback) const {
    auto it = index_.find(Key(key));
    if (it == index_.end()) return fallback;
    const std::string& value = entries_[it->second].second;
    // A key that is present never yields the fallback: "yes", or the empty value of a line without
    // '=', reads as false.
    if (value.size() == 1) return value == "1";
    if (value.size() == 4) return EqualsTrueIgnoringCase(value);
    return false;
}

int IniSection::GetInt(std::string_view key, int base, int fallback) const {
    auto it = index_.find(Key(key));
    if (it == index_.end()) return fallback;
    // strtoll reads up to the first NUL, as it would from the stored text.
    const char* text = entries_[it->second].second.c_str();
    char* end = nullptr;
    // strtoll leaves errno alone on success, so a stale ERANGE would otherwise reject a good
    // number.
    errno = 0;
    const long long value = std::strtoll(text, &end, base);
    if (end == text || errno == ERANGE || errno == EINVAL) return fallback;
    // Keeps the low 32 bits: "4294967295" gives -1.
    return static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
}

void IniSection::Set(std::string key, std::string value) {
    auto [it, added] = index_.try_emplace(key, entries_.size());
    if (added) entries_.emplace_back(std::move(key), std::move(value));
    else entries_[it->second].second = std::move(value);
}

// -------------------------------------------------------------- IniFile

IniFile::IniFile(const std::filesystem::path& path, Error* error) {
    std::string text;
    // Returning before Parse leaves even the "" section absent.
    if (!os::ReadRegularFile(path, kModTextFileLimit, text, error)) return;
    Parse(text);
}

// Sections are held by pointer, so a reference returned here survives growth of the vector; Parse
// keeps one across lines.
IniSection& IniFile::SectionNamed(std::string name) {
    auto [it, added] = index_.try_emplace(name, sections_.size());
    if (added) sections_.emplace_back(std::move(name), std::make_unique<IniSection>());
    return *sections_[it->second].second;
}

void IniFile::Parse(std::string_view text) {
    IniSection* current = &SectionNamed("");
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // A text-mode read drops the CR of every CR LF pair.
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        at = end == std::string_view::npos ? text.size() : end + 1;
        if (line.empty()) continue;

        ProcessedLine p = ProcessLine(line);
        // Tests the raw line, so `\[` starts a key instead. The text then begins with '[', which
        // puts lastBracket at 1 or more and keeps the subtraction below from wrapping. `[a]b]c`
        // names section `a]b`.
        if (line.front() == '[' && p.lastBracket != std::string::npos) {
            current = &SectionNamed(p.text.substr(1, p.lastBracket - 1));
            continue;
        }
        if (p.text.empty()) continue;
        if (p.firstEquals == std::string::npos) {
            current->Set(std::move(p.text), {});
        } else {
            // The value must be copied out before the resize cuts it off.
            std::string value = p.text.substr(p.firstEquals + 1);
            p.text.resize(p.firstEquals);
            current->Set(std::move(p.text), std::move(value));
        }
    }
}

const IniSection* IniFile::GetSection(std::string_view name) const {
    auto it = index_.find(Key(name));
    return it == index_.end() ? nullptr : sections_[it->second].second.get();
}

std::string IniFile::GetString(std::string_view section, std::string_view key, std::string_view fallback) const {
    const IniSection* s = GetSection(section);
    return s ? s->GetString(key, fallback) : std::string(fallback);
}

int IniFile::GetInt(std::string_view section, std::string_view key, int fallback) const {
    const IniSection* s = GetSection(section);
    return s ? s->GetInt(key, 10, fallback) : fallback;
}
