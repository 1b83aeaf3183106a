// The two kinds of constant option-text tables the setting definitions point
// to: names and descriptions of settings, and labels and descriptions of
// enumeration values, each keyed by language.
#pragma once

#include <string>
#include <tuple>
#include <unordered_map>

#include "locale/language.h"

// (name or label, description), UTF-8.
using OptionTextRecord = std::tuple<std::string, std::string>;

// A setting's name and description in each language.
using OptionTextMap = std::unordered_map<ELanguage, OptionTextRecord>;

// For an enumeration T: per language, each value's label and description.
template <typename T>
using EnumValueTextMap = std::unordered_map<ELanguage, std::unordered_map<T, OptionTextRecord>>;
