// The real UI text table: every key in six languages, the fixed texts and
// form rules, placeholders and characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "locale/locale.h"
#include "locale/locale_format.h"
#include "locale/locale_table.h"
#include "locale/unlock_message_keys.h"
#include "support/text_checks.h"

using namespace text_checks;

namespace {

// Indices into the texts of a record, counted from 0 with English first. They are one less than
// the ELanguage values, so the two must not be mixed.
constexpr size_t kJapanese = 1, kGerman = 2, kFrench = 3, kSpanish = 4;

struct EnglishText {
    std::string key;
    std::string text;
};

// Every key but the unlock messages, with its English text, in table order:
// tests/locale/data/english_texts.tsv, one "key<TAB>text" line per key, a
// line feed in a text written as \n.
std::vector<EnglishText> ExpectedEnglishTexts() {
    // Binary mode keeps the bytes as they are in the file. If the file cannot be opened the loop
    // reads nothing and the list stays empty, which the tests notice through their key counts.
    std::ifstream in(std::string(TW_TEST_SOURCE_DIR) + "/tests/locale/data/english_texts.tsv", std::ios::binary);
    std::vector<EnglishText> entries;
    for (std::string line; std::getline(in, line);) {
        // The first tab ends the key. A line without one throws, so a damaged or blank line cannot
        // silently drop a key.
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) throw std::runtime_error("bad line: " + line);
        EnglishText entry {line.substr(0, tab), {}};
        for (size_t i = tab + 1; i < line.size(); ++i) {
            // Only a backslash followed by n is an escape; a backslash before anything else, or at
            // the end of the line, is copied as it stands. The extra step of i skips the n, so the
            // four written characters a\nb become three.
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
                entry.text += '\n';
                ++i;
            } else {
                entry.text += line[i];
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Throws for an unknown key instead of returning null, so callers can use the reference directly
// and the test fails with the name of the key.
const LocaleTexts& Texts(std::string_view key) {
    const LocaleTexts* texts = FindLocaleTexts(key);
    if (!texts) throw std::runtime_error("no key " + std::string(key));
    return *texts;
}

// The language is a table index from 0 to 5, not an ELanguage value, and is not range-checked.
const std::string& Text(std::string_view key, size_t language) {
    return Texts(key).texts[language];
}

// Counts matches that do not overlap, since each search resumes behind the last match. The part
// must not be empty: the position would then never advance and the loop would not end.
size_t Count(std::string_view text, std::string_view part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Starts with one empty line, so an empty text gives one line and a closing line feed gives an
// empty last line. A title, a blank line and a message come back as three entries, the middle one
// empty.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n') lines.emplace_back();
        else lines.back().push_back(c);
    }
    return lines;
}

} // namespace

TEST(LocaleTable, HoldsEveryKeyInSixLanguages) {
    const LocaleTable& table = GetLocaleTable();
    std::set<std::string> expected;
    for (const EnglishText& entry : ExpectedEnglishTexts()) expected.insert(entry.key);
    for (const char* key : kUnlockMessageKeys) expected.insert(key);
    // The 126 keys of the data file and the 13 unlock keys add up to 139 only if no key occurs
    // twice, as the set would merge duplicates.
    EXPECT_EQ(expected.size(), 139u);
    EXPECT_EQ(table.size(), 139u);
    // Together with the equal sizes this proves that the table holds these keys and no others.
    for (std::string_view key : expected) EXPECT_TRUE(table.contains(key)) << key;
    for (const auto& [key, record] : table) {
        for (size_t i = 0; i < kLanguageCount; ++i)
            EXPECT_FALSE(record.texts[i].empty()) << key << " language " << i + 1;
        // Compares addresses, not contents: a lookup has to return the string stored in the table.
        // Language values start at 1 and indices at 0, hence the subtraction.
        for (ELanguage language : kAllLanguages)
            EXPECT_EQ(&Localise(key, language), &record.texts[static_cast<size_t>(language) - 1]) << key;
    }
}

TEST(LocaleTable, PlaceholdersAppearOnceAndNothingElseLooksLikeOne) {
    size_t keysWithPlaceholder = 0;
    for (const auto& [key, record] : GetLocaleTable()) {
        const ELocaleFormat format = LocaleFormatOf(key);
        EXPECT_EQ(record.format, format) << key;
        // Six set bits, one per language: no translation in the real table may need the English
        // fallback.
        EXPECT_EQ(record.formatChecked, 0x3F) << key;
        const std::string_view placeholder = LocalePlaceholder(format);
        keysWithPlaceholder += !placeholder.empty();
        // The ignored-string kind is left out on purpose. Its text goes without a conversion, so
        // it must not hold a percent sign at all.
        const bool printf = format == ELocaleFormat::PrintfDouble || format == ELocaleFormat::PrintfString;
        for (const std::string& text : record.texts) {
            EXPECT_TRUE(MatchesLocaleFormat(text, format)) << key << ": " << text;
            // Kinds without a placeholder have to be skipped, because Count does not end for an
            // empty part.
            if (!placeholder.empty()) {
                EXPECT_EQ(Count(text, placeholder), 1u) << key << ": " << text;
            }
            // Counting the bare sign as well as the placeholder finds a stray percent sign next to
            // a correct conversion. The brace counts below do the same for integer texts.
            EXPECT_EQ(Count(text, "%"), printf ? 1u : 0u) << key << ": " << text;
            EXPECT_EQ(Count(text, "{"), format == ELocaleFormat::FmtInteger ? 1u : 0u) << key << ": " << text;
            EXPECT_EQ(Count(text, "}"), format == ELocaleFormat::FmtInteger ? 1u : 0u) << key << ": " << text;
        }
    }
    // Two integer keys, two double keys and one string key; the success text takes an argument but
    // has no placeholder to count.
    EXPECT_EQ(keysWithPlaceholder, 5u);
    EXPECT_EQ(LocaleFormatOf("Options_Category_Gamepad"), ELocaleFormat::FmtInteger);
    EXPECT_EQ(LocaleFormatOf("Options_Desc_Category_Gamepad"), ELocaleFormat::FmtInteger);
    EXPECT_EQ(LocaleFormatOf("Installer_Step_RequiredSpace"), ELocaleFormat::PrintfDouble);
    EXPECT_EQ(LocaleFormatOf("Installer_Step_AvailableSpace"), ELocaleFormat::PrintfDouble);
    EXPECT_EQ(LocaleFormatOf("IntegrityCheck_Failed"), ELocaleFormat::PrintfString);
    EXPECT_EQ(LocaleFormatOf("IntegrityCheck_Success"), ELocaleFormat::PrintfIgnoredString);
}

TEST(LocaleTable, TextsAreCleanNfcUtf8WithoutMarkup) {
    for (const auto& [key, record] : GetLocaleTable()) {
        for (size_t i = 0; i < kLanguageCount; ++i) {
            const std::string& text = record.texts[i];
            // Puts the key, language and text into each failure message, including those raised
            // inside ExpectCleanText.
            SCOPED_TRACE(std::string(key) + " language " + std::to_string(i + 1) + ": " + text);
            ExpectCleanText(text);
            EXPECT_EQ(text.find(" \n"), std::string::npos);
            EXPECT_EQ(text.find("\n "), std::string::npos);
            EXPECT_NE(text.front(), '\n');
            // This text ends in a blank on purpose, which the line break test below requires. The
            // same goes for the closing line feeds of the text excepted next.
            if (key != "Installer_Credits_Message") {
                EXPECT_NE(text.back(), ' ');
            }
            if (key != "Installer_Page_CheckSpace") {
                EXPECT_NE(text.back(), '\n');
            }
        }
    }
}

// The English text of every key is fixed word for word (the unlock messages
// only by their forms, below).
TEST(LocaleTable, EnglishTextsAreExact) {
    const std::vector<EnglishText> expected = ExpectedEnglishTexts();
    // Without the count, an unreadable or shortened data file would leave the loop with little or
    // nothing to compare and the test would still pass.
    EXPECT_EQ(expected.size(), 126u);
    for (const EnglishText& entry : expected) {
        const LocaleTexts* texts = FindLocaleTexts(entry.key);
        // Stops the test here, since the next line dereferences the pointer.
        ASSERT_NE(texts, nullptr) << entry.key;
        EXPECT_EQ(texts->texts[0], entry.text) << entry.key;
    }
}

TEST(LocaleTable, FixedTexts) {
    // Both arrays follow the table order, so i serves as index for the expected word and for the
    // language alike.
    const std::array<const char*, 6> on {"ON", "オン", "EIN", "OUI", "SÍ", "SÌ"};
    const std::array<const char*, 6> off {"OFF", "オフ", "AUS", "NON", "NO", "NO"};
    for (size_t i = 0; i < kLanguageCount; ++i) {
        EXPECT_EQ(Text("Common_On", i), on[i]);
        EXPECT_EQ(Text("Common_Off", i), off[i]);
        EXPECT_EQ(Text("Common_Ok", i), "OK");
    }
    EXPECT_EQ(Text("Common_Yes", kGerman), "Ja");
    EXPECT_EQ(Text("Common_No", kFrench), "Non");
    // The button symbols are part of the Japanese texts and have to match character for character.
    EXPECT_EQ(Text("Input_Button_PS_Cross", kJapanese), "×ボタン");
    EXPECT_EQ(Text("Input_Button_PS_Circle", kJapanese), "〇ボタン");
    EXPECT_EQ(Text("Input_Button_PS_Square", kJapanese), "□ボタン");
    EXPECT_EQ(Text("Input_Button_PS_Triangle", kJapanese), "△ボタン");
    // Groups nothing looks up still answer like every other key.
    for (const char* key : {"Common_Back", "Common_Cancel", "Common_Switch", "Installer_Step_Game"})
        EXPECT_NE(&Localise(key, ELanguage::Italian), &MissingString) << key;
}

TEST(LocaleTable, ProductAndGameNames) {
    for (size_t i = 0; i < kLanguageCount; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_NE(Text("Installer_Page_Introduction", i).find("Tarnwick"), std::string::npos);
        // The game's title: Corvane, in capitals with "™" in the save prompt;
        // in katakana, without the mark, in Japanese.
        const std::string& createSave = Text("Title_Message_CreateSave", i);
        // These two texts write the title in mixed case, or in katakana for Japanese. Only the
        // save prompt uses the capitals.
        for (const char* key : {"Installer_Page_Introduction", "Installer_Message_InvalidFileSelected"}) {
            const std::string& text = Text(key, i);
            EXPECT_NE(text.find(i == kJapanese ? "コルヴェイン" : "Corvane"), std::string::npos) << key;
        }
        // Japanese is also checked for what must be absent, so a half-translated prompt with the
        // Latin title or the mark fails.
        if (i == kJapanese) {
            EXPECT_NE(createSave.find("コルヴェイン"), std::string::npos);
            EXPECT_EQ(createSave.find("™"), std::string::npos);
            EXPECT_EQ(createSave.find("CORVANE"), std::string::npos);
        } else {
            // The line feeds on both sides make sure the title stands alone on its line.
            EXPECT_NE(createSave.find("\nCORVANE™\n"), std::string::npos);
        }
    }
}

TEST(LocaleTable, LineBreaksAndBlanksWhereTheFormsAskForThem) {
    // The same message may break differently by language: one line in English, two in Spanish.
    EXPECT_EQ(Count(Text("Title_Message_Quit", 0), "\n"), 0u);
    EXPECT_EQ(Count(Text("Title_Message_Quit", kSpanish), "\n"), 1u);
    for (size_t i = 0; i < kLanguageCount; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(Text("Installer_Credits_Message", i).back(), ' ');
        EXPECT_TRUE(Text("Installer_Page_CheckSpace", i).ends_with("\n\n"));
        for (const char* key : {"Installer_Step_RequiredSpace", "Installer_Step_AvailableSpace"}) {
            // Only German and French break the line before the number. Counting all line feeds as
            // well shows that this break is the only one.
            const bool breaks = i == kGerman || i == kFrench;
            EXPECT_EQ(Count(Text(key, i), "\n%.2f"), breaks ? 1u : 0u) << key;
            EXPECT_EQ(Count(Text(key, i), "\n"), breaks ? 1u : 0u) << key;
        }
        // The check texts keep their paragraphs: a title, a blank line, the
        // message (or the error line), a blank line, the advice.
        for (const char* key : {"IntegrityCheck_Success", "IntegrityCheck_Failed"}) {
            const std::vector<std::string> lines = Lines(Text(key, i));
            // Has to stop the test on a wrong count, because the next check indexes the second and
            // fourth line.
            ASSERT_EQ(lines.size(), 5u) << key;
            EXPECT_TRUE(lines[1].empty() && lines[3].empty()) << key;
        }
        // The option is something the user types, so it stays untranslated in all six languages.
        EXPECT_NE(Text("IntegrityCheck_Failed", i).find("--install"), std::string::npos);
    }
}

TEST(LocaleTable, UnlockMessagesHaveTheGamesForms) {
    ASSERT_EQ(std::size(kUnlockMessageKeys), 13u);
    // Returns what stands between the first and the last double quote. With a single quote both
    // positions are equal, and with none both are npos, so either case gives an empty string.
    auto quoted = [](std::string_view text) {
        const size_t open = text.find('"'), close = text.rfind('"');
        return open < close && close != std::string_view::npos ? std::string(text.substr(open + 1, close - open - 1))
                                                               : std::string();
    };
    for (size_t k = 0; k < std::size(kUnlockMessageKeys); ++k) {
        const std::string_view key = kUnlockMessageKeys[k];
        const std::string& english = Text(key, 0);
        SCOPED_TRACE(std::string(key) + ": " + english);
        std::string name;
        // The first two keys announce modes and have a form of their own, without quotes. The
        // ending is 10 characters long; asserting it first keeps the subtraction from wrapping,
        // and what remains is the mode name, which may hold no lower-case letter.
        if (k < 2) {
            ASSERT_TRUE(english.ends_with(" unlocked!"));
            const std::string mode = english.substr(0, english.size() - 10);
            EXPECT_TRUE(std::none_of(mode.begin(), mode.end(), [](char c) { return std::islower(c); }));
            continue;
        }
        name = quoted(english);
        // An empty name would make the searches in the other languages succeed for any text.
        ASSERT_FALSE(name.empty());
        // A level 2 message must name the same item as the entry directly before it, so each such
        // key has to follow its level 1 key. The index k - 1 is valid because k is at least 2
        // here.
        if (key.ends_with("Lv2")) {
            EXPECT_EQ(english, "\"" + name + "\" is now Level 2.");
            EXPECT_EQ(quoted(Text(kUnlockMessageKeys[k - 1], 0)), name);
        } else {
            EXPECT_EQ(english, "You unlocked \"" + name + "\".");
        }
        // The item names stay as in English in the four European translations; index 5 is Italian.
        // Japanese is left out of this check.
        for (size_t i : {kGerman, kFrench, kSpanish, size_t(5)})
            EXPECT_NE(Text(key, i).find(name), std::string::npos) << i + 1;
    }
    // Pins the positions the loop relies on: the two modes in front, and a level 2 key right
    // behind its level 1 key, as at 8 and 9.
    EXPECT_STREQ(kUnlockMessageKeys[0], "Unlock_Message_Caldris");
    EXPECT_STREQ(kUnlockMessageKeys[1], "Unlock_Message_ExpertMode");
    EXPECT_STREQ(kUnlockMessageKeys[8], "Unlock_Message_PimbelGunLv1");
    EXPECT_STREQ(kUnlockMessageKeys[9], "Unlock_Message_PimbelGunLv2");
    EXPECT_STREQ(kUnlockMessageKeys[12], "Unlock_Message_CorvaneRifle");
}
