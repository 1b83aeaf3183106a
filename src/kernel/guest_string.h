// Guest byte strings and the game's letter-case rule: its names and texts
// compare without case for the ASCII letters only, every other byte as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/guest_memory.h"

// ASCII case changes (other bytes unchanged), as the game's library makes them.
inline char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
inline char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// ASCII lower case of `text`.
std::string AsciiLower(std::string_view text);

// Whether `a` and `b` are the same once their ASCII letters are lowered.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Length of the guest string at guest `address`: up to its 0 byte, at most
// `limit` bytes, never reading past the end of guest memory (a string that
// runs to the end is cut there). `address` is not 0: null is the caller's to
// refuse. Any thread.
uint32_t BoundedGuestStringLength(const uint8_t* base, uint32_t address, uint64_t limit = kGuestMemorySize);
