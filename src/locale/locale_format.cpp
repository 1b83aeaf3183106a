#include "locale/locale_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "locale/locale_table.h"

namespace {

struct FormattedKey {
    std::string_view key;
    ELocaleFormat format;
};

// Every key whose text is filled in by its callers.
constexpr FormattedKey kFormattedKeys[] = {
    {"Options_Category_Gamepad", ELocaleFormat::FmtInteger},
    {"Options_Desc_Category_Gamepad", ELocaleFormat::FmtInteger},
    {"Installer_Step_RequiredSpace", ELocaleFormat::PrintfDouble},
    {"Installer_Step_AvailableSpace", ELocaleFormat::PrintfDouble},
    {"IntegrityCheck_Failed", ELocaleFormat::PrintfString},
    // `--install-check` passes both check texts through the same printf call.
    {"IntegrityCheck_Success", ELocaleFormat::PrintfIgnoredString},
};

// The longest prefix of the first `length` bytes of `text` that ends on a
// UTF-8 character boundary: a cut text never shows half a character.
size_t Utf8Prefix(const char* text, size_t length) noexcept {
    size_t lead = length;
    for (size_t back = 0; back < 4 && lead > 0; ++back) {
        const unsigned char c = static_cast<unsigned char>(text[--lead]);
        if ((c & 0xC0) == 0x80) continue; // continuation byte: keep looking
        const size_t need = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        return lead + need <= length ? length : lead;
    }
    return length;
}

// Copies as much of `text` as fits, zero-terminated and never ending inside a
// character; returns the length copied.
size_t CopyTruncated(std::span<char> out, std::string_view text) noexcept {
    if (out.empty()) return 0;
    size_t length = std::min(text.size(), out.size() - 1);
    if (length < text.size()) length = Utf8Prefix(text.data(), length);
    std::memcpy(out.data(), text.data(), length);
    out[length] = '\0';
    return length;
}

// The checked text of `key` in `language` (else English) when the key is one
// of `accepted` formats; null otherwise.
const std::string* FormattableText(std::string_view key, ELanguage language, ELocaleFormat accepted,
                                   ELocaleFormat alsoAccepted) noexcept {
    const LocaleTexts* texts = FindLocaleTexts(key);
    if (!texts || (texts->format != accepted && texts->format != alsoAccepted)) return nullptr;
    return CheckedLocaleText(*texts, language);
}

size_t SnprintfResult(std::span<char> out, int written) noexcept {
    if (written < 0) return CopyTruncated(out, MissingString);
    if (static_cast<size_t>(written) < out.size()) return static_cast<size_t>(written);
    // Cut: end on a character boundary.
    const size_t length = Utf8Prefix(out.data(), out.size() - 1);
    out[length] = '\0';
    return length;
}

} // namespace

ELocaleFormat LocaleFormatOf(std::string_view key) noexcept {
    for (const FormattedKey& entry : kFormattedKeys)
        if (entry.key == key) return entry.format;
    return ELocaleFormat::Plain;
}

std::string_view LocalePlaceholder(ELocaleFormat format) noexcept {
    switch (format) {
    case ELocaleFormat::FmtInteger: return "{}";
    case ELocaleFormat::PrintfDouble: return "%.2f";
    case ELocaleFormat::PrintfString: return "%s";
    case ELocaleFormat::Plain:
    case ELocaleFormat::PrintfIgnoredString: break;
    }
    return {};
}

bool MatchesLocaleFormat(std::string_view text, ELocaleFormat format) noexcept {
    const std::string_view placeholder = LocalePlaceholder(format);
    size_t at = std::string_view::npos;
    if (!placeholder.empty()) {
        at = text.find(placeholder);
        if (at == std::string_view::npos) return false;
    }
    // Outside the one placeholder nothing may look like a conversion or a
    // replacement field to either formatter, and a zero byte would cut the
    // text short in printf.
    for (size_t i = 0; i < text.size(); ++i) {
        if (at != std::string_view::npos && i >= at && i < at + placeholder.size()) continue;
        const char c = text[i];
        if (c == '%' || c == '{' || c == '}' || c == '\0') return false;
    }
    return true;
}

std::string FormatLocalised(std::string_view key, int number, ELanguage language) {
    const std::string* text = FormattableText(key, language, ELocaleFormat::FmtInteger, ELocaleFormat::FmtInteger);
    if (!text) return MissingString;
    // The checked text holds exactly one "{}" and no other brace: replacing
    // it is all that fmt would do, without its exceptions.
    const size_t at = text->find("{}");
    std::string result;
    result.reserve(text->size() + 10);
    result.append(*text, 0, at).append(std::to_string(number)).append(*text, at + 2);
    return result;
}

size_t FormatLocalised(std::span<char> out, std::string_view key, double value, ELanguage language) noexcept {
    if (out.empty()) return 0;
    const std::string* text = FormattableText(key, language, ELocaleFormat::PrintfDouble, ELocaleFormat::PrintfDouble);
    if (!text) return CopyTruncated(out, MissingString);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return SnprintfResult(out, std::snprintf(out.data(), out.size(), text->c_str(), value));
#pragma GCC diagnostic pop
}

size_t FormatLocalised(std::span<char> out, std::string_view key, const char* value, ELanguage language) noexcept {
    if (out.empty()) return 0;
    const std::string* text =
        FormattableText(key, language, ELocaleFormat::PrintfString, ELocaleFormat::PrintfIgnoredString);
    if (!text) return CopyTruncated(out, MissingString);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
    return SnprintfResult(out, std::snprintf(out.data(), out.size(), text->c_str(), value ? value : ""));
#pragma GCC diagnostic pop
}
