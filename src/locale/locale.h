// The UI text table and its lookup.
#pragma once

#include <string>
#include <string_view>

#include "locale/language.h"

// "<missing string>": returned whenever there is no text. Other subsystems
// show the same object wherever they have no text of their own.
extern const std::string MissingString;

// The key's text in the current interface language, else in English, else
// MissingString. Never allocates, throws or logs; the reference stays valid,
// at the same address, for the whole run. Any thread.
const std::string& Localise(std::string_view key);

// The same for an explicit language (the current one is not read).
const std::string& Localise(std::string_view key, ELanguage language);

// The current interface language: a 32-bit atomic read of the value bound
// with BindLanguageSource (the `Language` setting's value); English until one
// is bound. The value may lie outside 1..6 (lookups then fall back to English).
ELanguage CurrentLanguage();

// Makes CurrentLanguage read `value`. The configuration binds its `Language`
// setting here when the setting is constructed; the value must live for the
// whole run, and writers from other threads store it atomically.
void BindLanguageSource(const ELanguage* value);
