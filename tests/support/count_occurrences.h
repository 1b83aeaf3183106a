// How often a piece of text occurs in a log or an output (overlapping
// occurrences counted), for tests that check how many times a line was
// written.
#pragma once

#include <cstddef>
#include <string_view>

inline size_t CountOccurrences(std::string_view text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
    return count;
}
