// Format texts: the check every translation must pass, and the formatting
// helpers over the real table and over deliberately broken translations.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "locale/locale.h"
#include "locale/locale_format.h"
#include "locale/locale_table.h"

namespace {

// Formats into a 128-byte buffer and hands the result back as a string. The returned length leaves
// out the terminator, so the byte at that index must be the zero. Building the string from the
// length instead of the zero would let a stray zero inside the text show up in a comparison.
std::string FormatDouble(std::string_view key, double value, ELanguage language) {
    std::array<char, 128> buffer;
    const size_t length = FormatLocalised(buffer, key, value, language);
    EXPECT_EQ(buffer[length], '\0');
    return std::string(buffer.data(), length);
}

// Works like FormatDouble for texts that take a message. The buffer is larger because the check
// texts run over several paragraphs, and value may be null, which one test below relies on.
std::string FormatString(std::string_view key, const char* value, ELanguage language) {
    std::array<char, 512> buffer;
    const size_t length = FormatLocalised(buffer, key, value, language);
    EXPECT_EQ(buffer[length], '\0');
    return std::string(buffer.data(), length);
}

} // namespace

// A text passes only if it holds exactly the conversion its kind asks for and no other percent
// sign or brace. Since the text itself becomes the format, a second or different conversion would
// read an argument that was never passed.
TEST(MatchesLocaleFormat, AcceptsOnlyTheOnePlaceholder) {
    struct Case {
        std::string_view text;
        ELocaleFormat format;
        bool ok;
    };
    using enum ELocaleFormat;
    // Some rows guard against a plain substring search. "%%.2f" contains "%.2f", yet printf would
    // print a percent sign and take no argument. The view of 12 bytes carries a zero after the
    // first %s: a check that stopped there would accept it, so the whole view has to be examined.
    const Case cases[] = {
        {"Plain text.", Plain, true},
        {"100%", Plain, false},
        {"{}", Plain, false},
        {"a } b", Plain, false},
        {"{}P GAMEPAD", FmtInteger, true},
        {"J{} MANETTE", FmtInteger, true},
        {"GAMEPAD", FmtInteger, false},
        {"{}{}", FmtInteger, false},
        {"{0}P", FmtInteger, false},
        {"{:d}P", FmtInteger, false},
        {"{{}}", FmtInteger, false},
        {"{}P 100%", FmtInteger, false},
        {"Space: %.2f GiB", PrintfDouble, true},
        {"Space:\n%.2f GiB", PrintfDouble, true},
        {"Space: %f GiB", PrintfDouble, false},
        {"Space: %.2f GiB (%.2f)", PrintfDouble, false},
        {"Space: %%.2f GiB", PrintfDouble, false},
        {"Space: %.2f GiB 50%", PrintfDouble, false},
        {"Space: %s", PrintfDouble, false},
        {"Space: %.2f {}", PrintfDouble, false},
        {"Error: %s", PrintfString, true},
        {"Error: %s %s", PrintfString, false},
        {"Error: %d", PrintfString, false},
        {"Error: %n%s", PrintfString, false},
        {"Error: %ls", PrintfString, false},
        {"Error", PrintfString, false},
        {std::string_view("Error: %s\0%s", 12), PrintfString, false},
        {"All good.", PrintfIgnoredString, true},
        {"All good: %s", PrintfIgnoredString, false},
        {"100% good.", PrintfIgnoredString, false},
    };
    // The format is streamed as a number because a scoped enum has no stream output of its own.
    for (const Case& c : cases)
        EXPECT_EQ(MatchesLocaleFormat(c.text, c.format), c.ok) << c.text << " as " << int(c.format);
}

// The integer overload returns a string instead of filling a buffer. Word order differs by
// language, so the number lands where the translation puts its braces: 3 gives "3P GAMEPAD" in
// English but "J3 MANETTE" in French.
TEST(FormatLocalised, GamepadPagesTakeThePlayerNumber) {
    EXPECT_EQ(FormatLocalised("Options_Category_Gamepad", 3, ELanguage::English), "3P GAMEPAD");
    EXPECT_EQ(FormatLocalised("Options_Category_Gamepad", 3, ELanguage::French), "J3 MANETTE");
    EXPECT_EQ(FormatLocalised("Options_Desc_Category_Gamepad", 2, ELanguage::English), "Customize 2P gamepad buttons.");
    // The wording is left open here. What counts is that the number appears and no brace survives
    // formatting.
    for (ELanguage language : kAllLanguages) {
        const std::string text = FormatLocalised("Options_Desc_Category_Gamepad", 4, language);
        EXPECT_NE(text.find('4'), std::string::npos) << text;
        EXPECT_EQ(text.find_first_of("{}"), std::string::npos) << text;
    }
    // The overload without a language argument reads the bound variable. It is a local, so it has
    // to be unbound before the test returns, or later lookups would read a dead variable.
    ELanguage bound = ELanguage::French;
    BindLanguageSource(&bound);
    EXPECT_EQ(FormatLocalised("Options_Category_Gamepad", 1), "J1 MANETTE");
    BindLanguageSource(nullptr);
}

TEST(FormatLocalised, SpaceTextsTakeGibibytes) {
    // Two decimals are printed whatever the value: 2.5 is padded to 2.50 and 123.456 is rounded to
    // 123.46.
    EXPECT_EQ(FormatDouble("Installer_Step_RequiredSpace", 2.5, ELanguage::English), "Required space: 2.50 GiB");
    EXPECT_EQ(FormatDouble("Installer_Step_AvailableSpace", 123.456, ELanguage::English),
              "Available space: 123.46 GiB");
    // German and French put the number on a line of its own, so the line feed comes directly
    // before it.
    for (ELanguage language : {ELanguage::German, ELanguage::French}) {
        const std::string text = FormatDouble("Installer_Step_RequiredSpace", 2.5, language);
        EXPECT_NE(text.find("\n2.50 "), std::string::npos) << text;
    }
    // Language 7 lies just past the six and gets the English text, as in a plain lookup.
    EXPECT_EQ(FormatDouble("Installer_Step_RequiredSpace", 2.5, static_cast<ELanguage>(7)), "Required space: 2.50 GiB");
}

TEST(FormatLocalised, CheckTextsTakeTheErrorMessage) {
    for (ELanguage language : kAllLanguages) {
        // The text opens with a title and a blank line, so the error line starts right after the
        // first pair of line feeds. It is cut out up to the next line feed and must end with the
        // message.
        const std::string failed = FormatString("IntegrityCheck_Failed", "X", language);
        const size_t third = failed.find("\n\n") + 2;
        const std::string line = failed.substr(third, failed.find('\n', third) - third);
        EXPECT_TRUE(line.ends_with("X")) << line;
        // The success text accepts the same argument but ignores it, so the result equals the
        // unformatted text.
        EXPECT_EQ(FormatString("IntegrityCheck_Success", "X", language), Localise("IntegrityCheck_Success", language));
    }
    // In English the error line starts at offset 32, and "Error: X" with its line feed is nine
    // bytes long.
    EXPECT_EQ(FormatString("IntegrityCheck_Failed", "X", ELanguage::English).substr(32, 9), "Error: X\n");
    // A message holding conversions is only ever an argument, never a format.
    const std::string tricky = FormatString("IntegrityCheck_Failed", "%s %n %d", ELanguage::German);
    EXPECT_NE(tricky.find("Fehler: %s %n %d\n"), std::string::npos);
    // A null message prints as nothing, leaving the label followed by the line feed.
    EXPECT_NE(FormatString("IntegrityCheck_Failed", nullptr, ELanguage::English).find("Error: \n"), std::string::npos);
}

TEST(FormatLocalised, CutsToTheBufferAndAlwaysTerminates) {
    std::array<char, 9> small;
    // The filler shows that the terminator was written by the call. Nine bytes hold the eight
    // letters of "Required" and the zero.
    small.fill('#');
    EXPECT_EQ(FormatLocalised(small, "Installer_Step_RequiredSpace", 2.5, ELanguage::English), 8u);
    EXPECT_STREQ(small.data(), "Required");
    // An empty span has no room even for the terminator, so nothing may be written and the length
    // is 0.
    EXPECT_EQ(FormatLocalised(std::span<char>(), "Installer_Step_RequiredSpace", 2.5, ELanguage::English), 0u);
    std::array<char, 512> big;
    const std::string longMessage(2000, 'e');
    EXPECT_EQ(FormatLocalised(big, "IntegrityCheck_Failed", longMessage.c_str(), ELanguage::English), 511u);
    EXPECT_EQ(big[511], '\0');
    // A cut never splits a character: the message is two-byte characters,
    // and the cut backs off to the last whole one.
    const size_t prefix = Localise("IntegrityCheck_Failed", ELanguage::English).find("%s");
    // This also catches a failed search, since npos is far above 300. Below that limit the 600
    // bytes of accents are sure to overrun the buffer.
    ASSERT_LT(prefix, 300u);
    std::string accents;
    for (int i = 0; i < 300; ++i) accents += "\xC3\xA9"; // é
    // Halving and doubling rounds the remaining room down to whole two-byte characters. A prefix
    // of 39 leaves 472 bytes, which hold 236 characters; a prefix of 40 leaves 471, which hold
    // 235, or 470 bytes.
    const size_t expected = prefix + (511 - prefix) / 2 * 2;
    EXPECT_EQ(FormatLocalised(big, "IntegrityCheck_Failed", accents.c_str(), ELanguage::English), expected);
    // The last byte kept must be the second byte of the character. A lone first byte here would
    // mean a split one.
    EXPECT_EQ(big[expected - 1], '\xA9');
    EXPECT_EQ(big[expected], '\0');
    // A three-byte character that does not fit is left out whole.
    std::vector<char> room(prefix + 3); // room for two of its bytes and the terminator
    EXPECT_EQ(FormatLocalised(room, "IntegrityCheck_Failed", "\xE3\x81\x82", ELanguage::English), prefix);
    EXPECT_EQ(room[prefix], '\0');
    // The same for a plain copy: the missing-key text into a tiny buffer.
    std::array<char, 3> tiny;
    // An unknown key yields the missing-string text, which is cut like any other: two characters
    // and the zero.
    EXPECT_EQ(FormatLocalised(tiny, "No_Such_Key", "x", ELanguage::English), 2u);
    EXPECT_STREQ(tiny.data(), "<m");
}

// The kind of argument must match the kind of the key, or printf would read a value of the wrong
// type. A mismatch in either direction, a text without a placeholder and an unknown key all give
// the same missing-string text.
TEST(FormatLocalised, KeysOfAnotherKindGiveMissingString) {
    EXPECT_EQ(FormatDouble("Common_Yes", 1.0, ELanguage::English), MissingString);
    EXPECT_EQ(FormatDouble("IntegrityCheck_Failed", 1.0, ELanguage::English), MissingString);
    EXPECT_EQ(FormatString("Installer_Step_RequiredSpace", "x", ELanguage::English), MissingString);
    EXPECT_EQ(FormatString("No_Such_Key", "x", ELanguage::English), MissingString);
    EXPECT_EQ(FormatLocalised("Installer_Step_RequiredSpace", 3, ELanguage::English), MissingString);
    EXPECT_EQ(FormatLocalised("Common_Yes", 3, ELanguage::English), MissingString);
}

TEST(CheckedLocaleText, ABrokenTranslationFallsBackToEnglish) {
    // The key decides the expected format; the six texts follow in table order: English, Japanese,
    // German, French, Spanish, Italian.
    const LocaleTexts texts = MakeLocaleTexts(
        "IntegrityCheck_Failed", {"Error: %s", "エラー：%s", "Fehler: %s%n", "Erreur : %s", "Error: %d", "Errore: %s"});
    EXPECT_EQ(texts.format, ELocaleFormat::PrintfString);
    // Bit i is set when text i passed the check. Bits 0, 1, 3 and 5 are set; German (bit 2) fails
    // on its extra %n and Spanish (bit 4) on %d.
    EXPECT_EQ(texts.formatChecked, 0b101011);
    EXPECT_EQ(*CheckedLocaleText(texts, ELanguage::Japanese), "エラー：%s");
    EXPECT_EQ(*CheckedLocaleText(texts, ELanguage::German), "Error: %s");
    EXPECT_EQ(*CheckedLocaleText(texts, ELanguage::Spanish), "Error: %s");
    EXPECT_EQ(*CheckedLocaleText(texts, static_cast<ELanguage>(0)), "Error: %s");

    // With no text passing, English included, there is nothing left to fall back to, so the result
    // is null for a language whose own text failed as well as for English.
    const LocaleTexts broken = MakeLocaleTexts("Installer_Step_RequiredSpace", {"%d", "%s", "{}", "", "%.2f%%", "x"});
    EXPECT_EQ(broken.formatChecked, 0);
    EXPECT_EQ(CheckedLocaleText(broken, ELanguage::English), nullptr);
    EXPECT_EQ(CheckedLocaleText(broken, ELanguage::Italian), nullptr);
}
