// Checks shared by the tests of the text tables (UI texts, option texts):
// strict UTF-8 decoding and the characters the text layout accepts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace text_checks {

// Decodes UTF-8 strictly (no overlongs, surrogates or values past U+10FFFF);
// false on any malformed sequence.
inline bool DecodeUtf8(std::string_view text, std::vector<char32_t>& out) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = text[i];
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = text[i + k];
            if ((next >> 6) != 2) return false;
            c = (c << 6) | (next & 0x3F);
        }
        static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kMinimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        out.push_back(c);
        i += length;
    }
    return true;
}

// A combining mark: our scripts are all precomposed in NFC, so one of these
// (accents, kana voicing marks) would mean decomposed text.
constexpr bool IsCombiningMark(char32_t c) {
    return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x3099 || c == 0x309A;
}

// Non-breaking and other special blanks: the layout only knows the plain ones.
constexpr bool IsSpecialBlank(char32_t c) {
    return c == 0xA0 || c == 0x202F || c == 0x205F || c == 0x3000 || (c >= 0x2000 && c <= 0x200B);
}

// A control character other than the line feed.
constexpr bool IsControl(char32_t c) {
    return c != U'\n' && (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F));
}

// Checks the rules every interface text keeps, reporting each broken one
// (the caller's SCOPED_TRACE names the text): strict UTF-8, precomposed (no
// combining mark), no control character but the line feed, no special blank,
// no "[" or "]" (the annotated-text drawer reads them as markup), no double
// blank and no blank in front. Returns the decoded characters (empty when
// the text is not UTF-8) for the table's own rules.
inline std::vector<char32_t> ExpectCleanText(std::string_view text) {
    std::vector<char32_t> chars;
    if (!DecodeUtf8(text, chars)) {
        ADD_FAILURE() << "not UTF-8";
        return {};
    }
    for (char32_t c : chars) {
        EXPECT_FALSE(IsControl(c)) << uint32_t(c);
        EXPECT_FALSE(IsCombiningMark(c)) << uint32_t(c);
        EXPECT_FALSE(IsSpecialBlank(c)) << uint32_t(c);
    }
    EXPECT_EQ(text.find_first_of("[]"), std::string_view::npos);
    EXPECT_EQ(text.find("  "), std::string_view::npos);
    EXPECT_FALSE(text.starts_with(' '));
    return chars;
}

} // namespace text_checks
