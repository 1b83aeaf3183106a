/*
 * Expands a printf-style format held in guest memory into a host UTF-8 string. The formatter
 * copies literal text, parses each conversion, takes its arguments in order from the guest
 * argument words, and either hands a rebuilt spec to the host's snprintf or builds and pads the
 * text itself. Guest data is read by guest address with bounds on every access, and each
 * conversion must consume exactly its own words, or all later arguments shift.
 */
#include "kernel/guest_format.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "kernel/guest_string.h"
#include "runtime/guest_memory.h"

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr std::string_view kNullText = "(null)";

// How a length prefix reads the argument: only Long64 takes two words for an integer, and Wide
// matters only to the character and string conversions.
enum class ArgumentSize { Char, Short, Int, Long64, Wide };

// Reads guest bytes from `address` up to a 0 or `limit` characters, never
// past the end of guest memory.
std::string GuestBytes(const uint8_t* base, uint32_t address, size_t limit) {
    return std::string(reinterpret_cast<const char*>(base + address), BoundedGuestStringLength(base, address, limit));
}

// The same for a UTF-16 string, converted to UTF-8; `limit` counts UTF-16 units.
std::string GuestWideString(const uint8_t* base, uint32_t address, size_t limit) {
    std::string out;
    uint64_t at = address;
    for (size_t n = 0; n < limit && at + 2 <= kGuestMemorySize; ++n, at += 2) {
        char32_t unit = GuestLoad<uint16_t>(base, static_cast<uint32_t>(at));
        if (unit == 0) break;
        // A pair is joined only when its second unit is also within the limit and guest memory;
        // otherwise the lone half reaches AppendUtf8, which replaces it.
        if (unit >= 0xD800 && unit < 0xDC00 && n + 1 < limit && at + 4 <= kGuestMemorySize) {
            char32_t low = GuestLoad<uint16_t>(base, static_cast<uint32_t>(at + 2));
            if (low >= 0xDC00 && low < 0xE000) {
                // For 0xD83D 0xDE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The pair uses up
                // two units of the limit, hence the extra steps of at and n.
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                at += 2;
                ++n;
                continue;
            }
        }
        AppendUtf8(out, unit);
    }
    return out;
}

// Pads `text` to `width` with spaces on the left, or on the right with '-'.
void AppendPadded(std::string& out, std::string_view text, int width, bool leftAlign) {
    // Text already as wide as the field is never cut; the pad is then 0.
    size_t pad = width > 0 && size_t(width) > text.size() ? size_t(width) - text.size() : 0;
    if (!leftAlign) out.append(pad, ' ');
    out.append(text);
    if (leftAlign) out.append(pad, ' ');
}

// Formats one host value with a conversion spec built from parsed, checked
// parts (never from guest text).
template <typename T>
void AppendHost(std::string& out, const std::string& spec, T value) {
    // Width and precision are each capped at kGuestFormatMaxField, and the extra 400 bytes cover
    // the up to 309 digits a double can have before its point, with sign and exponent.
    char buffer[2 * kGuestFormatMaxField + 400];
    int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    // snprintf returns the length it wanted to write, which may exceed the buffer, so the copy is
    // clamped to what the buffer holds.
    if (n > 0) out.append(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
}

} // namespace

uint32_t GuestArgumentWords::Next32() {
    // Past the end of guest memory an argument reads as 0, and the position still advances.
    uint32_t value = next_ + 4 <= kGuestMemorySize ? GuestLoad<uint32_t>(base_, static_cast<uint32_t>(next_)) : 0;
    next_ += 4;
    return value;
}

uint64_t GuestArgumentWords::Next64() {
    // The low word comes first. Reading it in its own statement fixes the order, which the
    // operands of | would not.
    uint64_t low = Next32();
    return low | (uint64_t(Next32()) << 32);
}

double GuestArgumentWords::NextDouble() {
    return std::bit_cast<double>(Next64());
}

void AppendUtf8(std::string& out, char32_t c) {
    // Surrogate halves and values above 0x10FFFF have no valid UTF-8 form.
    if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = kReplacementCharacter;
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // For U+20AC the three bytes are E2 82 AC: the top 4 bits, then 6, then 6.
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

std::string FormatGuestString(const uint8_t* base, uint32_t formatAddress, GuestArgumentWords& args) {
    if (formatAddress == 0) return std::string(kNullText);
    const std::string format = GuestBytes(base, formatAddress, SIZE_MAX);
    std::string out;
    size_t i = 0;
    while (i < format.size()) {
        size_t percent = format.find('%', i);
        out.append(format, i, percent == std::string::npos ? std::string::npos : percent - i);
        if (percent == std::string::npos) break;
        const size_t start = percent;
        i = percent + 1;

        // Flags.
        std::string flags;
        while (i < format.size() && std::strchr("-+ #0", format[i])) flags.push_back(format[i++]);
        bool leftAlign = flags.find('-') != std::string::npos;

        // Width and precision, literal or from the arguments.
        auto readNumber = [&]() {
            if (i < format.size() && format[i] == '*') {
                ++i;
                return static_cast<int>(static_cast<int32_t>(args.Next32()));
            }
            long value = 0;
            // Clamping after every digit keeps a long run of digits from overflowing. No digits
            // give 0, so "%.f" has precision 0.
            while (i < format.size() && format[i] >= '0' && format[i] <= '9')
                value = std::min<long>(value * 10 + (format[i++] - '0'), kGuestFormatMaxField);
            return static_cast<int>(value);
        };
        int width = readNumber();
        if (width < 0) { // a negative '*' width means left alignment
            leftAlign = true;
            if (flags.find('-') == std::string::npos) flags.push_back('-');
            // INT32_MIN cannot be negated in an int, so it goes straight to the cap.
            width = width == INT32_MIN ? kGuestFormatMaxField : -width;
        }
        width = std::min(width, kGuestFormatMaxField);
        int precision = -1;
        if (i < format.size() && format[i] == '.') {
            ++i;
            precision = readNumber();
            if (precision < 0) precision = -1; // a negative '*' precision counts as none
            precision = std::min(precision, kGuestFormatMaxField);
        }

        // Length prefix.
        ArgumentSize size = ArgumentSize::Int;
        // Consumes the prefix if the format continues with it; i is at most format.size(), which
        // compare accepts.
        auto take = [&](std::string_view prefix) {
            if (format.compare(i, prefix.size(), prefix) != 0) return false;
            i += prefix.size();
            return true;
        };
        // Longer prefixes are tried before their own beginnings: taking "l" first would leave
        // "%lld" with 'l' as its conversion.
        if (take("I64") || take("ll") || take("q") || take("j") || take("L")) size = ArgumentSize::Long64;
        else if (take("I32") || take("I") || take("z") || take("t")) size = ArgumentSize::Int;
        else if (take("hh")) size = ArgumentSize::Char;
        else if (take("h")) size = ArgumentSize::Short;
        else if (take("l") || take("w")) size = ArgumentSize::Wide; // long is 32-bit; wide for c and s

        if (i >= format.size()) { // a cut-off conversion is copied as it stands
            out.append(format, start, std::string::npos);
            break;
        }
        const char conversion = format[i++];
        // The spec holds resolved numbers instead of '*' and no guest length prefix; each case
        // adds the host's own. "%05.2I64d" becomes "%05.2lld", and "%*d" with width -6 becomes
        // "%-6d".
        std::string spec = "%" + flags;
        if (width > 0) spec += std::to_string(width);
        if (precision >= 0) {
            spec += '.';
            spec += std::to_string(precision);
        }
        switch (conversion) {
        case 'd':
        case 'i':
            if (size == ArgumentSize::Long64) {
                AppendHost(out, spec + "lld", static_cast<long long>(args.Next64()));
            } else {
                int32_t v = static_cast<int32_t>(args.Next32());
                // Short and char arguments still fill a whole word, so the upper bits are dropped
                // here: 0x0001FFFF with "%hd" prints -1.
                if (size == ArgumentSize::Short) v = static_cast<int16_t>(v);
                if (size == ArgumentSize::Char) v = static_cast<int8_t>(v);
                AppendHost(out, spec + "d", static_cast<int>(v));
            }
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            if (size == ArgumentSize::Long64) {
                AppendHost(out, spec + "ll" + conversion, static_cast<unsigned long long>(args.Next64()));
            } else {
                uint32_t v = args.Next32();
                if (size == ArgumentSize::Short) v = static_cast<uint16_t>(v);
                if (size == ArgumentSize::Char) v = static_cast<uint8_t>(v);
                AppendHost(out, spec + conversion, static_cast<unsigned>(v));
            }
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A': AppendHost(out, spec + conversion, args.NextDouble()); break;
        case 'p': {
            // Guest pointers are 32-bit, so they print as eight hex digits plus the terminator,
            // whatever the host's pointer size.
            char text[9];
            std::snprintf(text, sizeof text, "%08X", args.Next32());
            AppendPadded(out, text, width, leftAlign);
            break;
        }
        case 'c':
        case 'C': {
            uint32_t v = args.Next32();
            std::string text;
            // 'c' is narrow unless prefixed with l or w; 'C' is wide unless prefixed with h. The
            // string conversions below follow the same rule.
            bool wide = conversion == 'C' ? size != ArgumentSize::Short : size == ArgumentSize::Wide;
            if (wide) AppendUtf8(text, static_cast<uint16_t>(v));
            else text.push_back(static_cast<char>(v));
            AppendPadded(out, text, width, leftAlign);
            break;
        }
        case 's':
        case 'S': {
            uint32_t address = args.Next32();
            // The precision bounds the read itself, so a guest string without a terminator is not
            // read beyond it. A null string is cut too: "%.3s" gives "(nu".
            size_t limit = precision >= 0 ? size_t(precision) : SIZE_MAX;
            bool wide = conversion == 'S' ? size != ArgumentSize::Short : size == ArgumentSize::Wide;
            std::string text = address == 0 ? std::string(kNullText).substr(0, limit)
                               : wide       ? GuestWideString(base, address, limit)
                                            : GuestBytes(base, address, limit);
            AppendPadded(out, text, width, leftAlign);
            break;
        }
        case 'n':
            // The word is still consumed so that later arguments stay aligned.
            args.Next32(); // never written: a format must not store into memory
            break;
        case '%': out.push_back('%'); break;
        // An unknown conversion is copied from its '%' on, without taking a value for it: "%5y"
        // stays "%5y".
        default: out.append(format, start, i - start); break;
        }
    }
    return out;
}
