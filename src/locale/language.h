// The six interface languages. Every localised table of the program is keyed
// by these numbers; there is no value 0.
#pragma once

#include <cstdint>

enum class ELanguage : uint32_t {
    English = 1,
    Japanese = 2,
    German = 3,
    French = 4,
    Spanish = 5,
    Italian = 6,
};

constexpr ELanguage kAllLanguages[] = {ELanguage::English, ELanguage::Japanese, ELanguage::German,
                                       ELanguage::French,  ELanguage::Spanish,  ELanguage::Italian};
