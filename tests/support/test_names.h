// Names for parameterised test cases.
#pragma once

#include <cctype>
#include <string>

// `text` as a GoogleTest name: letters and digits kept, everything else '_'.
inline std::string TestNameFrom(const std::string& text) {
    std::string name;
    for (char ch : text) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}
