// UI texts that are used as format strings: which keys they are, what each
// text may contain, and the only sanctioned way to fill them in.
//
// A translated text that reaches snprintf or fmt with a stray "%" or "{" is
// undefined behaviour or an exception in the middle of a frame. So every text
// is checked against its key's format when the table is built, and the
// helpers below format only texts that passed; a text that failed is replaced
// by the English one, and a key that is not a format of the requested kind
// gives MissingString.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "locale/language.h"
#include "locale/locale.h"

// How the callers of a key use its text.
enum class ELocaleFormat : uint8_t {
    Plain,               // shown as it stands: holds no "%", "{" or "}" at all
    FmtInteger,          // fmt style: exactly one "{}", filled with an integer (the player number)
    PrintfDouble,        // printf style: exactly one "%.2f", filled with a double (gibibytes)
    PrintfString,        // printf style: exactly one "%s", filled with a C string
    PrintfIgnoredString, // printf style, given a C string that it does not show: no conversion at all
};

// The format of `key`'s texts: Plain for every key but the few that callers
// format (a key that is not in the table is Plain too). Any thread.
ELocaleFormat LocaleFormatOf(std::string_view key) noexcept;

// The placeholder a text of `format` holds exactly once ("{}", "%.2f", "%s"),
// or the empty view for Plain and PrintfIgnoredString.
std::string_view LocalePlaceholder(ELocaleFormat format) noexcept;

// Whether `text` is safe to use as `format`: it holds the format's placeholder
// exactly once and, apart from it, no "%", "{", "}" and no zero byte. The
// whole check a translated text must pass before it may be formatted.
bool MatchesLocaleFormat(std::string_view text, ELocaleFormat format) noexcept;

// The text of an FmtInteger key (`Options_Category_Gamepad`,
// `Options_Desc_Category_Gamepad`) in `language` (else English) with
// `number` in place of its "{}". MissingString's text for any other key.
// Allocates the result; throws only std::bad_alloc. Any thread.
std::string FormatLocalised(std::string_view key, int number, ELanguage language = CurrentLanguage());

// printf-style formatting of a PrintfDouble key (`Installer_Step_RequiredSpace`,
// `Installer_Step_AvailableSpace`) into `out`: always zero-terminated, cut to
// fit; returns the length written. Never allocates or throws. Any thread.
size_t FormatLocalised(std::span<char> out, std::string_view key, double value,
                       ELanguage language = CurrentLanguage()) noexcept;

// The same for a PrintfString or PrintfIgnoredString key (`IntegrityCheck_Failed`,
// `IntegrityCheck_Success`) with a C string argument (null is taken as "").
size_t FormatLocalised(std::span<char> out, std::string_view key, const char* value,
                       ELanguage language = CurrentLanguage()) noexcept;
