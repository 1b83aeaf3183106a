// printf-style formatting of a guest format string with the guest's own
// argument words: the format is read from guest memory and interpreted here,
// never handed to the host's printf, and every argument is taken from the
// guest's 32-bit words (pointers being guest addresses), so a guest string
// can neither read host memory nor write anywhere.
#pragma once

#include <cstdint>
#include <string>

// Successive 32-bit argument words of a guest call, starting at a guest
// address (usually esp + 8 for a variadic routine whose format is the first
// argument, taken in 64 bits so a stack at the top of guest memory does not
// wrap to address 0). Words beyond the end of guest memory read as 0.
class GuestArgumentWords {
public:
    GuestArgumentWords(const uint8_t* base, uint64_t firstWordAddress) : base_(base), next_(firstWordAddress) {}
    uint32_t Next32();
    uint64_t Next64(); // two words, the low one first
    double NextDouble();

private:
    const uint8_t* base_;
    uint64_t next_;
};

// Longest width or precision honoured (larger ones are cut to it), so a
// format cannot make the output arbitrarily large.
constexpr int kGuestFormatMaxField = 4096;

// Formats the guest string at `formatAddress` with the C formatting rules of
// the game's library: flags, width and precision (also as '*'), the length
// prefixes hh, h, l, ll, L, I, I32, I64, q, j, z, t and w, and the
// conversions d i u o x X c C s S e E f F g G a A p n %. Integers are 32-bit
// unless 64-bit by their prefix; floating-point arguments are doubles (two
// words); %s reads a guest byte string and %S, %ls and %ws a guest UTF-16
// string (as UTF-8), "(null)" for address 0; %p prints the guest address in
// eight hex digits; %n consumes its word and writes nothing. Unknown
// conversions are copied as they stand. Strings are never read past the end
// of guest memory. A format address of 0 gives "(null)".
std::string FormatGuestString(const uint8_t* base, uint32_t formatAddress, GuestArgumentWords& args);

// Appends `codePoint` to `out` as UTF-8 (invalid code points as U+FFFD).
void AppendUtf8(std::string& out, char32_t codePoint);
