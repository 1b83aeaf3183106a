/*
 * Compares and lowers text through LowerAscii alone, and measures guest strings without leaving
 * guest memory.
 */
#include "kernel/guest_string.h"

#include <algorithm>
#include <cstring>

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

uint32_t BoundedGuestStringLength(const uint8_t* base, uint32_t address, uint64_t limit) {
    // With the default limit, an address 16 bytes before the end of guest memory gives a room of
    // 16, returned when no 0 byte turns up.
    const uint64_t room = std::min<uint64_t>(limit, kGuestMemorySize - address);
    const void* nul = std::memchr(base + address, 0, room);
    return static_cast<uint32_t>(nul ? static_cast<const uint8_t*>(nul) - (base + address) : room);
}
