// The UI text lookup: every host interface text is named by a key and turned
// into words, in the current interface language, at the moment it is shown.
#pragma once

#include <string>
#include <string_view>

#include "locale/language.h"

// "<missing string>": returned whenever there is no text. Other subsystems
// show the same object wherever they have no text of their own. Constructed
// ahead of every ordinary static initialiser, so it is usable from them.
extern const std::string MissingString;

// The key's text in the current interface language, else in English, else
// MissingString. The key is compared byte for byte (case and length count).
// Never allocates, throws or logs; the reference stays valid, at the same
// address, for the whole run. Any thread.
const std::string& Localise(std::string_view key) noexcept;

// The same for an explicit language (the current one is not read).
const std::string& Localise(std::string_view key, ELanguage language) noexcept;

// The current interface language: a 32-bit atomic read of the value bound
// with BindLanguageSource (the `Language` setting's value); English until one
// is bound. The value may lie outside 1..6 (lookups then fall back to English).
ELanguage CurrentLanguage() noexcept;

// Makes CurrentLanguage read `value` (null: back to English). The
// configuration binds its `Language` setting here when the setting is
// constructed; the value must live for the whole run, and writers on other
// threads store it with a 32-bit atomic store (std::atomic_ref) so that a
// reader sees either the old or the new language, never a torn value.
void BindLanguageSource(const ELanguage* value) noexcept;
