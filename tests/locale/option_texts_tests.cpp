// The real option-text tables: their shape, the copies, the characters and
// the fixed labels and form rules of each group of settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "locale/locale.h"
#include "locale/option_texts.h"
#include "support/option_text_catalog.h"
#include "support/text_checks.h"

using namespace option_text_catalog;
using namespace text_checks;

namespace {

// Short forms for the expectation tables and language conditions below.
constexpr ELanguage En = ELanguage::English, Ja = ELanguage::Japanese, De = ELanguage::German, Fr = ELanguage::French,
                    Es = ELanguage::Spanish, It = ELanguage::Italian;

// Returns a reference into the table itself, not a copy, so callers may compare storage as well as
// text. at() throws for a language the table lacks, which fails the running test instead of adding
// an empty record.
const std::string& Name(const OptionTextMap& table, ELanguage language) {
    return std::get<0>(table.at(language));
}
// The second element of the same record. It shares its name with the value-table overload below;
// the number of arguments decides which one is called.
const std::string& Description(const OptionTextMap& table, ELanguage language) {
    return std::get<1>(table.at(language));
}

// Two lookups, language first and then value, and either throws when its key is absent. T is
// deduced from the table and from the value, so passing a value of another enumeration does not
// compile.
template <typename T>
const std::string& Label(const EnumValueTextMap<T>& table, ELanguage language, T value) {
    return std::get<0>(table.at(language).at(value));
}
// An empty result is legitimate here: some value tables carry labels without descriptions, as the
// describedValues sets in the first test spell out.
template <typename T>
const std::string& Description(const EnumValueTextMap<T>& table, ELanguage language, T value) {
    return std::get<1>(table.at(language).at(value));
}

// A case-sensitive search by bytes. On well-formed UTF-8 it cannot match in the middle of a
// character, so Japanese parts can be searched for as they are. An empty part is found in any
// text.
bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// EXPECT_TRUE does not stop the test: malformed text is recorded as a failure and whatever was
// decoded is still returned. A caller that loops over the result may therefore see few characters
// or none, but the test has already failed by then.
std::vector<char32_t> Decode(std::string_view text) {
    std::vector<char32_t> chars;
    EXPECT_TRUE(DecodeUtf8(text, chars)) << text;
    return chars;
}

// The whole Katakana block, which also holds the long-vowel mark U+30FC, so a label with a
// drawn-out vowel passes. Kanji and Hiragana lie outside it.
bool IsKatakana(char32_t c) {
    return c >= 0x30A0 && c <= 0x30FF;
}

// A lower-case letter of the Latin scripts (ASCII or Latin-1).
bool IsLatinLowerCase(char32_t c) {
    // In Latin-1 the lower-case letters run from U+00DF to U+00FF, with the division sign U+00F7
    // among them, which is no letter and is left out. For example é (U+00E9) is lower case and É
    // (U+00C9) is not.
    return (c >= U'a' && c <= U'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7);
}

// One per-player setting with its four tables in port order: the table of port p is tables[p - 1].
// The setting string only labels failure traces.
struct PortTables {
    const char* setting;
    std::array<const OptionTextMap*, 4> tables;
};

// A setting listed here must have names that start with PortPrefix in each language, and Spanish
// descriptions that end with the player; PortTablesDifferOnlyByThePlayerNumber checks both.
const PortTables kPortTables[] = {
    {"HorizontalCamera",
     {&HorizontalCamera1POptionTexts, &HorizontalCamera2POptionTexts, &HorizontalCamera3POptionTexts,
      &HorizontalCamera4POptionTexts}},
    {"Vibration", {&Vibration1POptionTexts, &Vibration2POptionTexts, &Vibration3POptionTexts, &Vibration4POptionTexts}},
};

// How each language puts the port number in front of a name.
std::string PortPrefix(ELanguage language, int port) {
    // For port 2 the results are "2P" in Japanese, "2SP " in German, "J2 " in French and Spanish,
    // and "2P " in English and Italian. The trailing blank belongs to the prefix; Japanese has
    // none.
    const std::string n = std::to_string(port);
    switch (language) {
    case Ja: return n + "P";
    case De: return n + "SP ";
    case Fr:
    case Es: return "J" + n + " ";
    default: return n + "P ";
    }
}

} // namespace

// Checks the shape of the catalogue before the other tests lean on it. Sizes and keys use ASSERT
// because the lookups after them would throw on a missing language; the texts use EXPECT, so one
// run reports each empty one.
TEST(OptionTexts, EveryTableHoldsItsLanguagesAndValues) {
    ASSERT_EQ(OptionTables().size(), 49u);
    std::set<std::string_view> names;
    // Names and addresses are collected in sets, where a repeat collapses. If one table were
    // listed twice under two names, the address set would end up with 48 elements instead of 49.
    std::set<const OptionTextMap*> addresses;
    for (const OptionTable& option : OptionTables()) {
        SCOPED_TRACE(option.name);
        names.insert(option.name);
        addresses.insert(option.table);
        // Six entries together with the six contains() checks below mean that the table holds
        // exactly these languages and no stray key.
        ASSERT_EQ(option.table->size(), 6u);
        for (ELanguage language : kAllLanguages) {
            ASSERT_TRUE(option.table->contains(language)) << static_cast<int>(language);
            EXPECT_FALSE(Name(*option.table, language).empty());
            EXPECT_FALSE(Description(*option.table, language).empty());
        }
    }
    EXPECT_EQ(names.size(), 49u);
    EXPECT_EQ(addresses.size(), 49u);

    // Which languages and values each value table holds, and whether its
    // descriptions are filled in.
    struct Expected {
        std::string_view name;
        std::vector<ELanguage> languages;
        std::vector<uint32_t> values;
        // The values whose description must be filled in. For values that are not in this set the
        // description must be empty, so an added or a removed description both need a change here.
        std::set<uint32_t> describedValues;
    };
    // kAllLanguages as a vector, so that tables with all languages and the one with English alone
    // can share the languages field.
    const std::vector<ELanguage> all(std::begin(kAllLanguages), std::end(kAllLanguages));
    const Expected expected[] = {
        {"LanguageValueTexts", {En}, {1, 2, 3, 4, 5, 6}, {}},
        {"VoiceLanguageValueTexts", all, {0, 1}, {}},
        {"ControllerIconsValueTexts", all, {0, 1, 2, 3}, {0}},
        {"CameraRotationModeValueTexts", all, {0, 1}, {}},
        {"GraphicsAPIValueTexts", all, {0, 1, 2}, {0, 1, 2}},
        {"AspectRatioValueTexts", all, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
        {"FMVAspectRatioValueTexts", all, {0, 1, 2}, {0, 1, 2}},
        {"CutsceneFramerateValueTexts", all, {0, 1}, {0, 1}},
    };
    const std::vector<ValueTable> tables = ValueTables();
    // Must stop the test on a mismatch, since expected is indexed with the positions of tables in
    // the loop below.
    ASSERT_EQ(tables.size(), std::size(expected));
    size_t records = 0;
    for (size_t t = 0; t < tables.size(); ++t) {
        const ValueTable& table = tables[t];
        const Expected& want = expected[t];
        SCOPED_TRACE(table.name);
        // Rows are paired by position, so the expected list has to keep the order of
        // ValueTables(). A swapped or inserted table stops here rather than being compared with
        // the wrong row.
        ASSERT_EQ(table.name, want.name);
        ASSERT_EQ(table.entries.size(), want.languages.size());
        for (ELanguage language : want.languages) {
            ASSERT_TRUE(table.entries.contains(language)) << static_cast<int>(language);
            const auto& values = table.entries.at(language);
            // Gathered in iteration order and compared as a sequence, so the values must come out
            // ascending, just as they are written in the expected rows.
            std::vector<uint32_t> present;
            for (const auto& [value, record] : values) {
                present.push_back(value);
                EXPECT_FALSE(std::get<0>(*record).empty()) << value;
                // Compares two conditions for equality and so fails both ways: for a described
                // value without text and for a text on a value that should have none. With
                // ControllerIconsValueTexts, value 0 needs a description and values 1 to 3 must
                // not have one.
                EXPECT_EQ(std::get<1>(*record).empty(), !want.describedValues.contains(value)) << value;
                // Counts value records over all tables and languages. The language table gives 6
                // and the seven others have 22 values in each of 6 languages, 132 in all, so the
                // total to reach is 138.
                ++records;
            }
            EXPECT_EQ(present, want.values);
        }
    }
    // 6 + 6*(2 + 4 + 2 + 3 + 6 + 3 + 2)
    EXPECT_EQ(records, 6u + 6u * 22u);
}

// A copy must read the same as its source yet be a separate object. Equal text is checked per
// language with the record comparison, separate storage with the addresses of the characters.
TEST(OptionTexts, StickCopiesEqualTheirSourceRecordByRecordInStorageOfTheirOwn) {
    size_t copies = 0;
    for (const OptionTable& option : OptionTables()) {
        // A null copyOf marks a table that is not a copy.
        if (!option.copyOf) continue;
        SCOPED_TRACE(option.name);
        ++copies;
        // A table named as its own source would pass the text comparison trivially.
        EXPECT_NE(option.table, option.copyOf);
        ASSERT_EQ(option.table->size(), option.copyOf->size());
        for (ELanguage language : kAllLanguages) {
            const OptionTextRecord& copy = option.table->at(language);
            const OptionTextRecord& source = option.copyOf->at(language);
            EXPECT_EQ(copy, source) << static_cast<int>(language);
            // data() points at the characters themselves, so this fails if the two records were
            // one object or shared a buffer. It also holds for short strings kept inside the
            // string object, because the objects differ.
            EXPECT_NE(std::get<0>(copy).data(), std::get<0>(source).data());
            EXPECT_NE(std::get<1>(copy).data(), std::get<1>(source).data());
        }
    }
    // Without this count the test would pass if no table had copyOf set, since the loop would then
    // check nothing.
    EXPECT_EQ(copies, 6u);
    // Shown on one port's page at a time: no port number in any language.
    for (const OptionTextMap* table : {&StickDeadzone1POptionTexts, &StickSensitivity1POptionTexts}) {
        for (ELanguage language : kAllLanguages) {
            const std::string& name = Name(*table, language);
            // find_first_of looks for any one of the four digits, not for the sequence "1234".
            EXPECT_EQ(name.find_first_of("1234"), std::string::npos) << name;
        }
    }
}

// Runs over each text of the catalogue, option tables and value tables alike. The table and
// language go into the trace because the callback sees the texts one after another without other
// context.
TEST(OptionTexts, TextsAreCleanNfcUtf8) {
    size_t texts = 0;
    ForEachText([&](std::string_view table, ELanguage language, const std::string& text, bool) {
        // Counted before the empty texts are skipped, since the total at the end includes the
        // empty value descriptions.
        ++texts;
        if (text.empty()) return;
        SCOPED_TRACE(std::string(table) + " language " + std::to_string(static_cast<int>(language)) + ": " + text);
        // ExpectCleanText reports its own failures and hands back the decoded characters, so the
        // apostrophe check works on code points rather than bytes.
        for (char32_t c : ExpectCleanText(text)) {
            // Apostrophes are ASCII in these tables (French and Italian too).
            EXPECT_FALSE(c == 0x2019 || c == 0x2018) << uint32_t(c);
        }
        // One line each.
        EXPECT_EQ(text.find('\n'), std::string::npos);
        // back() needs a non-empty string, which the early return above ensures.
        EXPECT_NE(text.back(), ' ');
    });
    // Option tables give 49 * 12 = 588 texts, a name and a description in 6 languages. The value
    // tables give two texts for each of their 138 records, 276. Together that is 864, and a
    // smaller count means that the walk skipped something.
    EXPECT_EQ(texts, 49u * 12u + 2u * (6u + 6u * 22u));

    // Precomposed letters are single code points: spot checks per script.
    const std::pair<const std::string*, char32_t> letters[] = {
        {&std::get<0>(LanguageValueTexts.at(En).at(ELanguage::French)), U'Ç'},
        {&Name(WindowSizeOptionTexts, Fr), U'é'},
        {&Name(WindowSizeOptionTexts, Es), U'ó'},
        {&Name(WindowSizeOptionTexts, De), U'ö'},
        {&Name(BrightnessOptionTexts, It), U'à'},
        {&Name(HintsOptionTexts, Ja), U'ヒ'},
        {&Description(ConfirmationPromptOptionTexts, Ja), U'ゲ'},
    };
    // Looks for the letter as one code point. A decomposed text would hold C followed by a
    // combining cedilla instead of Ç, or ケ followed by a combining voiced mark instead of ゲ, and
    // the search would not find it.
    for (const auto& [text, letter] : letters) {
        const std::vector<char32_t> chars = Decode(*text);
        EXPECT_NE(std::find(chars.begin(), chars.end(), letter), chars.end()) << *text;
    }
}

// The flag passed by ForEachText tells the two kinds of text apart: false for names and labels,
// true for descriptions. Empty texts are skipped because value descriptions may be missing, and a
// missing text cannot end with a full stop.
TEST(OptionTexts, NamesAndLabelsHaveNoFullStopAndDescriptionsEndWithOne) {
    ForEachText([&](std::string_view table, ELanguage language, const std::string& text, bool description) {
        if (text.empty()) return;
        SCOPED_TRACE(std::string(table) + " language " + std::to_string(static_cast<int>(language)) + ": " + text);
        if (!description) {
            // Both kinds of full stop are refused in any language, so an ideographic one left in a
            // Latin label is caught too.
            EXPECT_FALSE(text.ends_with(".") || text.ends_with("。"));
        } else if (language == Ja) {
            EXPECT_TRUE(text.ends_with("。"));
        } else {
            EXPECT_TRUE(text.ends_with("."));
        }
    });
}

// The first part covers each value table in each language it has; the loops after it ask more of
// certain Japanese labels.
TEST(OptionTexts, LatinValueLabelsAreCapitalsAndJapaneseOnesAreJapanese) {
    for (const ValueTable& table : ValueTables()) {
        for (const auto& [language, records] : table.entries) {
            for (const auto& [value, record] : records) {
                const std::string& label = std::get<0>(*record);
                SCOPED_TRACE(std::string(table.name) + " language " + std::to_string(static_cast<int>(language)) +
                             ": " + label);
                // The aspect-ratio labels are ratios ("4:3 (Original)").
                if (table.address != &AspectRatioValueTexts) {
                    // Only lower-case Latin letters fail. Digits, blanks, accented capitals, kana
                    // and kanji pass, so the Japanese labels can go through the same loop.
                    for (char32_t c : Decode(label)) EXPECT_FALSE(IsLatinLowerCase(c)) << uint32_t(c);
                }
            }
        }
    }
    for (auto mode : {ECameraRotationMode::Normal, ECameraRotationMode::Reverse}) {
        // Stricter than the two loops below: these labels must be Katakana throughout, so a kanji
        // would fail as well.
        for (char32_t c : Decode(Label(CameraRotationModeValueTexts, Ja, mode))) EXPECT_TRUE(IsKatakana(c));
    }
    for (auto value : {EFMVAspectRatio::Stretched, EFMVAspectRatio::Fit, EFMVAspectRatio::Fill}) {
        // U+3000 is where the CJK punctuation and kana blocks begin. ASCII and Latin-1 letters lie
        // below it, so a label left in English fails, while kana and kanji both pass.
        for (char32_t c : Decode(Label(FMVAspectRatioValueTexts, Ja, value))) EXPECT_GE(c, 0x3000u);
    }
    for (auto value : {ECutsceneFramerate::Original, ECutsceneFramerate::Unlocked}) {
        for (char32_t c : Decode(Label(CutsceneFramerateValueTexts, Ja, value))) EXPECT_GE(c, 0x3000u);
    }
}

// insert() returns false in second when the name is already in the set, so the failure names the
// later of the two settings. The set is made anew per language; the same name in two languages is
// fine.
TEST(OptionTexts, NoTwoSettingsShareANameInALanguage) {
    for (ELanguage language : kAllLanguages) {
        std::set<std::string> names;
        for (const OptionTable& option : OptionTables()) {
            // A copy has the name of its source by design and would always clash with it.
            if (option.copyOf) continue;
            EXPECT_TRUE(names.insert(Name(*option.table, language)).second)
                << option.name << " language " << static_cast<int>(language);
        }
    }
}

// ------------------------------------------------------------ System

TEST(OptionTexts, SystemTexts) {
    // Every language by its own name, in its own script, English entry only.
    const std::pair<ELanguage, const char*> ownNames[] = {{En, "ENGLISH"},  {Ja, "日本語"},  {De, "DEUTSCH"},
                                                          {Fr, "FRANÇAIS"}, {Es, "ESPAÑOL"}, {It, "ITALIANO"}};
    // The second argument is the language of the entry and the third the value being labelled, so
    // this reads six labels from the one English entry.
    for (const auto& [value, label] : ownNames) EXPECT_EQ(Label(LanguageValueTexts, En, value), label);

    // One row per language in the order of kAllLanguages, which must be English, Japanese, German,
    // French, Spanish, Italian for the loop by index to fit. In each row the label for English
    // voices comes first and the one for Japanese voices second.
    const std::pair<const char*, const char*> voices[] = {{"ENGLISH", "JAPANESE"},   {"英語", "日本語"},
                                                          {"ENGLISCH", "JAPANISCH"}, {"ANGLAIS", "JAPONAIS"},
                                                          {"INGLÉS", "JAPONÉS"},     {"INGLESE", "GIAPPONESE"}};
    for (size_t i = 0; i < std::size(voices); ++i) {
        EXPECT_EQ(Label(VoiceLanguageValueTexts, kAllLanguages[i], EVoiceLanguage::English), voices[i].first);
        EXPECT_EQ(Label(VoiceLanguageValueTexts, kAllLanguages[i], EVoiceLanguage::Japanese), voices[i].second);
    }
    // The same language must be spelled alike in the text and voice settings. This compares the
    // English row, and the next check compares the Japanese one with the Japanese own name.
    EXPECT_EQ(Label(VoiceLanguageValueTexts, En, EVoiceLanguage::English),
              Label(LanguageValueTexts, En, ELanguage::English));
    EXPECT_EQ(Label(VoiceLanguageValueTexts, Ja, EVoiceLanguage::Japanese),
              Label(LanguageValueTexts, En, ELanguage::Japanese));

    // The German name stays in English words, so an equal name is expected; the next line makes
    // sure that the description was translated all the same.
    EXPECT_EQ(Name(EnablePartnerIntroOptionTexts, De), "Partner Intro");
    EXPECT_NE(Description(EnablePartnerIntroOptionTexts, De), Description(EnablePartnerIntroOptionTexts, En));
    // Japanese names the objects that give the hints.
    EXPECT_TRUE(Contains(Name(HintsOptionTexts, Ja), "ヒントマーカー"));
    EXPECT_TRUE(Contains(Description(HintsOptionTexts, Ja), "ヒントマーカー"));
    // The GameCube version in every language.
    const std::pair<ELanguage, const char*> gameCube[] = {{En, "GameCube version"},    {Ja, "ゲームキューブ版"},
                                                          {De, "GameCube-Version"},    {Fr, "version GameCube"},
                                                          {Es, "versión de GameCube"}, {It, "versione GameCube"}};
    // Only the phrase is fixed, not the sentence around it, so the descriptions can be reworded as
    // long as they keep it.
    for (const auto& [language, words] : gameCube)
        EXPECT_TRUE(Contains(Description(ConfirmationPromptOptionTexts, language), words)) << words;
}

// ------------------------------------------------------------ Per-player input

// The names carry the player number in each language's form and are the
// same text after it; the descriptions are the same text for the four ports,
// except that the Spanish ones end with the player.
TEST(OptionTexts, PortTablesDifferOnlyByThePlayerNumber) {
    // For each port the player number is cut off the name, and off the Spanish description, and
    // what remains goes into a set. If the four ports agree, each set ends with a single element.
    for (const PortTables& setting : kPortTables) {
        for (ELanguage language : kAllLanguages) {
            SCOPED_TRACE(std::string(setting.setting) + " language " + std::to_string(static_cast<int>(language)));
            std::set<std::string> names, descriptions;
            for (int port = 1; port <= 4; ++port) {
                // Ports count from 1 and the array from 0.
                const std::string& name = Name(*setting.tables[port - 1], language);
                const std::string prefix = PortPrefix(language, port);
                // Has to stop the test: without the prefix, the substr below would cut away part
                // of the real name, or throw if the name were shorter than the prefix.
                ASSERT_TRUE(name.starts_with(prefix)) << name;
                // For example "4P Horizontal Camera" loses "4P " and leaves "Horizontal Camera".
                const std::string rest = name.substr(prefix.size());
                // front() on the next line is undefined for an empty string, so a name that is
                // nothing but its prefix must stop here.
                ASSERT_FALSE(rest.empty());
                EXPECT_NE(rest.front(), ' ') << name; // Japanese: no blank after "nP"
                names.insert(rest);

                // A copy rather than a reference, because the Spanish ending is cut off it below.
                std::string description = Description(*setting.tables[port - 1], language);
                if (language == Es) {
                    // For port 3 this is "del Jugador 3.", with the full stop included. A
                    // description that names the wrong player fails here before the cut.
                    const std::string ending = "del Jugador " + std::to_string(port) + ".";
                    ASSERT_TRUE(description.ends_with(ending)) << description;
                    description.resize(description.size() - ending.size());
                }
                descriptions.insert(description);
            }
            EXPECT_EQ(names.size(), 1u);
            EXPECT_EQ(descriptions.size(), 1u);
        }
    }
    // The loop shows only that the ports agree with each other. These two fix the actual English
    // wording.
    EXPECT_EQ(Name(HorizontalCamera4POptionTexts, En), "4P Horizontal Camera");
    EXPECT_EQ(Name(Vibration3POptionTexts, En), "3P Vibration");
}

TEST(OptionTexts, CameraValueLabels) {
    EXPECT_EQ(Label(CameraRotationModeValueTexts, En, ECameraRotationMode::Normal), "NORMAL");
    EXPECT_EQ(Label(CameraRotationModeValueTexts, En, ECameraRotationMode::Reverse), "REVERSE");
    for (ELanguage language : kAllLanguages) {
        // The languages whose label is the same word, NORMAL. The comparison below works both
        // ways: these three must use it and Japanese, French and Italian must not.
        const bool sharesNormal = language == En || language == De || language == Es;
        EXPECT_EQ(Label(CameraRotationModeValueTexts, language, ECameraRotationMode::Normal) == "NORMAL", sharesNormal)
            << static_cast<int>(language);
    }
}

// ------------------------------------------------------------ Controller

TEST(OptionTexts, ControllerTexts) {
    // Labels that stay the same in each language, indexed by value - 1. Value 0 is the automatic
    // choice, which is translated for Japanese and is checked in
    // AutomaticValuesShareOneLabelPerLanguage.
    const char* const fixed[] = {"XBOX", "PS2", "GAMECUBE"};
    for (ELanguage language : kAllLanguages) {
        SCOPED_TRACE(static_cast<int>(language));
        for (uint32_t value = 1; value <= 3; ++value) {
            EXPECT_EQ(Label(ControllerIconsValueTexts, language, static_cast<EControllerIcons>(value)),
                      fixed[value - 1]);
        }
        // The power by the game's own term in every entry.
        const char* power = language == Ja ? "ヴァンターパワー" : "Vantor Power";
        // Name and description must use the same term, so that a player can connect the two.
        EXPECT_TRUE(Contains(Description(VantorPowerLEDSyncOptionTexts, language), power));
        EXPECT_TRUE(Contains(Name(VantorPowerLEDSyncOptionTexts, language), power));
    }
    // German keeps two English names; their descriptions are German.
    EXPECT_EQ(Name(VantorPowerLEDSyncOptionTexts, De), "Vantor Power LED Sync");
    EXPECT_EQ(Name(ControllerLEDBrightnessOptionTexts, De), "Controller LED Brightness");
    // The names above are English on purpose; comparing the descriptions with the English ones
    // catches a description that was left untranslated along with them.
    EXPECT_NE(Description(VantorPowerLEDSyncOptionTexts, De), Description(VantorPowerLEDSyncOptionTexts, En));
    EXPECT_NE(Description(ControllerLEDBrightnessOptionTexts, De), Description(ControllerLEDBrightnessOptionTexts, En));
}

// Three unrelated enumerations have an automatic value, each with its own table. Changing the word
// in one table means changing it in the other two.
TEST(OptionTexts, AutomaticValuesShareOneLabelPerLanguage) {
    for (ELanguage language : kAllLanguages) {
        const char* automatic = language == Ja ? "自動" : "AUTO";
        EXPECT_EQ(Label(ControllerIconsValueTexts, language, EControllerIcons::Auto), automatic);
        EXPECT_EQ(Label(GraphicsAPIValueTexts, language, EGraphicsAPI::Auto), automatic);
        EXPECT_EQ(Label(AspectRatioValueTexts, language, EAspectRatio::Auto), automatic);
    }
}

// ------------------------------------------------------------ Audio

TEST(OptionTexts, VolumeTexts) {
    // The master volume is not in this list, because its sentence differs from that of the
    // channels.
    const OptionTextMap* const channels[] = {&MusicVolumeOptionTexts, &EffectsVolumeOptionTexts,
                                             &VoicesVolumeOptionTexts, &CutsceneVolumeOptionTexts};
    // The shared sentence of the four channels, and the master volume's.
    struct Case {
        // channelSentence is the beginning of a channel's description, but the end of it in
        // Japanese, where the verb comes last. The French, Spanish and Italian ones stop at "d" so
        // that any form of the following preposition and article fits. volumeWord is matched with
        // its case, so the small l in German finds the word inside a compound but not standing
        // alone.
        ELanguage language;
        const char* channelSentence;
        const char* master;
        const char* volumeWord;
    } cases[] = {
        {Ja, "の音量を調整します。", "全体の音量を調整します。", "ボリューム"},
        {De, "Lautstärke der ", "Lautstärke des gesamten Spiels anpassen.", "lautstärke"},
        {Fr, "Régler le volume d", "Régler le volume général.", "Volume"},
        {Es, "Ajusta el volumen d", "Ajusta el volumen general.", "Volumen"},
        {It, "Regola il volume d", "Regola il volume generale.", "Volume"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        EXPECT_EQ(Description(MasterVolumeOptionTexts, c.language), c.master);
        EXPECT_TRUE(Contains(Name(MasterVolumeOptionTexts, c.language), c.volumeWord));
        for (const OptionTextMap* channel : channels) {
            const std::string& description = Description(*channel, c.language);
            // The condition picks the end or the beginning of the sentence to match, as the cases
            // above are written.
            EXPECT_TRUE(c.language == Ja ? description.ends_with(c.channelSentence)
                                         : description.starts_with(c.channelSentence))
                << description;
            // The Japanese channel labels, such as "BGM", do not contain the word for volume, so
            // there only the master volume's name is checked for it.
            if (c.language != Ja) {
                EXPECT_TRUE(Contains(Name(*channel, c.language), c.volumeWord));
            }
        }
    }
    // Japanese: short labels.
    EXPECT_EQ(Name(MasterVolumeOptionTexts, Ja), "マスターボリューム");
    EXPECT_EQ(Name(MusicVolumeOptionTexts, Ja), "BGM");
    EXPECT_EQ(Name(EffectsVolumeOptionTexts, Ja), "SE");
    EXPECT_EQ(Name(VoicesVolumeOptionTexts, Ja), "ボイス");
    EXPECT_EQ(Name(CutsceneVolumeOptionTexts, Ja), "イベント");
    // The description must open with the same abbreviation that the label shows.
    EXPECT_TRUE(Description(MusicVolumeOptionTexts, Ja).starts_with("BGM"));
    EXPECT_TRUE(Description(EffectsVolumeOptionTexts, Ja).starts_with("SE"));
    EXPECT_TRUE(Name(MusicAttenuationOptionTexts, Ja).starts_with("BGM"));
}

TEST(OptionTexts, VantorPowerMusicQuotesTheOffValue) {
    // English, German, French and Spanish quote the off label their menu
    // shows; Japanese and Italian quote the English one.
    struct Case {
        // The three strings are joined to the quoted text looked for in the description, as „AUS“
        // for German. ownOffLabel says whether the quoted word is also what Localise returns for
        // "Common_Off" in that language.
        ELanguage language;
        const char* open;
        const char* value;
        const char* close;
        bool ownOffLabel;
    } cases[] = {
        {En, "'", "OFF", "'", true}, {Ja, "「", "OFF", "」", false}, {De, "„", "AUS", "“", true},
        {Fr, "'", "NON", "'", true}, {Es, "'", "NO", "'", true},     {It, "'", "OFF", "'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        const std::string& description = Description(IdleVantorPowersMusicOptionTexts, c.language);
        EXPECT_TRUE(Contains(description, std::string(c.open) + c.value + c.close)) << description;
        // Checked in both directions. If the German off label were changed, the quote would no
        // longer match the menu and this fails; if the Japanese or Italian label became "OFF", its
        // false entry here would be out of date and fail too.
        EXPECT_EQ(Localise("Common_Off", c.language) == c.value, c.ownOffLabel);
        const std::string& name = Name(IdleVantorPowersMusicOptionTexts, c.language);
        if (c.language == Ja) {
            // The Japanese name uses the abbreviation from the music volume's label, at its end.
            EXPECT_TRUE(Contains(name, "ヴァンターパワー") && name.ends_with("BGM")) << name;
        } else {
            EXPECT_TRUE(Contains(name, "Vantor Power")) << name;
        }
    }
    EXPECT_EQ(Name(IdleVantorPowersMusicOptionTexts, En), "Vantor Power Music");
}

// Compares each audio table with the 48 others. Unlike NoTwoSettingsShareANameInALanguage it
// covers descriptions too and does not leave out the stick copies, so it catches a sentence pasted
// from a neighbouring setting and never adapted.
TEST(OptionTexts, AudioTextsAreTheirOwn) {
    const OptionTextMap* const audio[] = {&MasterVolumeOptionTexts,    &MusicVolumeOptionTexts,
                                          &EffectsVolumeOptionTexts,   &VoicesVolumeOptionTexts,
                                          &CutsceneVolumeOptionTexts,  &MusicAttenuationOptionTexts,
                                          &MuteOnFocusLostOptionTexts, &IdleVantorPowersMusicOptionTexts};
    for (ELanguage language : kAllLanguages) {
        for (const OptionTextMap* table : audio) {
            for (const OptionTable& other : OptionTables()) {
                // Tables are told apart by address; without this line each one would be compared
                // with itself and fail.
                if (other.table == table) continue;
                EXPECT_NE(Name(*other.table, language), Name(*table, language)) << other.name;
                EXPECT_NE(Description(*other.table, language), Description(*table, language)) << other.name;
            }
        }
    }
}

// ------------------------------------------------------------ Display

TEST(OptionTexts, DisplayTexts) {
    const std::pair<ELanguage, const char*> resolution[] = {{En, "Resolution"}, {Ja, "解像度"},
                                                            {De, "Auflösung"},  {Fr, "Résolution"},
                                                            {Es, "Resolución"}, {It, "Risoluzione"}};
    for (const auto& [language, word] : resolution) EXPECT_EQ(Name(WindowSizeOptionTexts, language), word);
    EXPECT_EQ(Name(MaxHUDWidthOptionTexts, En), "HUD Width");

    for (ELanguage language : kAllLanguages) {
        SCOPED_TRACE(static_cast<int>(language));
        EXPECT_EQ(Label(AspectRatioValueTexts, language, EAspectRatio::Ratio4x3),
                  language == It ? "4:3 (Originale)" : "4:3 (Original)");
        // Values 0 and 1, the automatic choice and 4:3, are left out because their labels contain
        // words that differ between languages. The other four are the same text everywhere.
        for (uint32_t value = 2; value <= 5; ++value) {
            const auto ratio = static_cast<EAspectRatio>(value);
            const std::string& label = Label(AspectRatioValueTexts, language, ratio);
            EXPECT_EQ(label, Label(AspectRatioValueTexts, En, ratio));
            // The description must repeat the label, so a description attached to the wrong ratio
            // fails.
            EXPECT_TRUE(Contains(Description(AspectRatioValueTexts, language, ratio), label));
        }
        // The movie setting's name is the aspect-ratio name with the videos
        // added: "FMV", or a phrase in French and Spanish.
        const std::string& fmv = Name(FMVAspectRatioOptionTexts, language);
        EXPECT_TRUE(Contains(fmv, Name(AspectRatioOptionTexts, language))) << fmv;
        // Fails as well if French or Spanish starts to use the abbreviation, so the exception
        // stays deliberate.
        EXPECT_EQ(Contains(fmv, "FMV"), language != Fr && language != Es) << fmv;
        // Contains() is also true for two equal texts, so this is what proves that something was
        // added to the name.
        EXPECT_NE(fmv, Name(AspectRatioOptionTexts, language));
    }
}

// ------------------------------------------------------------ Rendering

TEST(OptionTexts, RenderingNames) {
    for (ELanguage language : kAllLanguages) {
        SCOPED_TRACE(static_cast<int>(language));
        const bool italian = language == It;
        // An equality between two conditions: English and Italian must have this very name, and
        // the other four must have another one.
        EXPECT_EQ(Name(GraphicsAPIOptionTexts, language) == "Rendering Backend", language == En || italian);
        EXPECT_EQ(Name(VSyncOptionTexts, language) == "V-Sync", language != Ja);
        const std::string& fps = Name(FPSOptionTexts, language);
        // French is handled apart because its abbreviation is neither "FPS" nor a Japanese text;
        // the comparison in the else branch would reject it.
        if (language == Fr) {
            EXPECT_EQ(fps, "IPS");
        } else {
            EXPECT_EQ(fps == "FPS", language != Ja) << fps;
        }
        EXPECT_TRUE(Contains(Name(ShowFPSOptionTexts, language), language == Fr ? "IPS" : "FPS"));
        // Names of graphics interfaces are not translated, so the labels are fixed for each
        // language. The descriptions have to give the name in its usual spelling.
        EXPECT_EQ(Label(GraphicsAPIValueTexts, language, EGraphicsAPI::D3D12), "D3D12");
        EXPECT_EQ(Label(GraphicsAPIValueTexts, language, EGraphicsAPI::Vulkan), "VULKAN");
        EXPECT_TRUE(Contains(Description(GraphicsAPIValueTexts, language, EGraphicsAPI::D3D12), "Direct3D 12"));
        EXPECT_TRUE(Contains(Description(GraphicsAPIValueTexts, language, EGraphicsAPI::Vulkan), "Vulkan"));
    }
}

TEST(OptionTexts, FrameRateWarningHasTheSameFormInEveryLanguage) {
    // What the setting does, then the warning with its threshold.
    const std::pair<ELanguage, const char*> warnings[] = {{En, ". WARNING: "},     {Ja, "。注意："},
                                                          {De, ". WARNUNG: "},     {Fr, ". AVERTISSEMENT : "},
                                                          {Es, ". ADVERTENCIA: "}, {It, ". ATTENZIONE: "}};
    // Each marker begins with the full stop that closes the first sentence and ends with the
    // punctuation and spacing of its language: French has a blank before the colon, Japanese uses
    // full-width signs and no blank.
    for (const auto& [language, warning] : warnings) {
        const std::string& text = Description(FPSOptionTexts, language);
        SCOPED_TRACE(text);
        const size_t at = text.find(warning);
        // The position is used to cut the text below, so a missing warning has to end the test.
        ASSERT_NE(at, std::string::npos);
        const char* stop = language == Ja ? "。" : ".";
        // No full stop before the marker means that exactly one sentence precedes the warning.
        EXPECT_EQ(text.substr(0, at).find(stop), std::string::npos);
        // Searching again from one byte further on finds a second warning if there is one.
        EXPECT_EQ(text.find(warning, at + 1), std::string::npos);
        // The length is in bytes, as are the positions from find(). ". WARNING: " has 11 bytes and
        // "。注意：" has 12, since each of its four characters takes three.
        const std::string after = text.substr(at + std::string_view(warning).size());
        // A blank here would mean two in a row after the colon, or one that Japanese should not
        // have.
        EXPECT_NE(after.front(), ' ');
        EXPECT_TRUE(Contains(after, language == Fr ? "60 IPS" : "60 FPS"));
        // Two sentences: no other full stop before the end.
        EXPECT_EQ(after.find(stop), after.size() - std::string_view(stop).size());
    }
    EXPECT_TRUE(Contains(Description(FPSOptionTexts, En), "WARNING: "));
}

// The search matches capitals, the form in which the other languages write the unit.
TEST(OptionTexts, FrenchWritesIpsNeverFps) {
    size_t french = 0;
    ForEachText([&](std::string_view table, ELanguage language, const std::string& text, bool) {
        if (language != Fr) return;
        ++french;
        EXPECT_FALSE(Contains(text, "FPS")) << table << ": " << text;
    });
    // The option tables alone give 49 * 2 = 98 French texts. Asking for more than that shows that
    // the value tables were walked as well.
    EXPECT_GT(french, 49u * 2u);
}

// ------------------------------------------------------------ Cutscenes and movies

TEST(OptionTexts, CutsceneAndMovieLabels) {
    // One label per language in the order of kAllLanguages, as the loop pairs them by index.
    // English, German, French and Spanish share the word, which is why this label is not part of
    // the distinctness check below.
    const std::array<const char*, 6> original {"ORIGINAL", "オリジナル", "ORIGINAL",
                                               "ORIGINAL", "ORIGINAL",   "ORIGINALE"};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(Label(CutsceneFramerateValueTexts, kAllLanguages[i], ECutsceneFramerate::Original), original[i]);
    // Every other label is different in each language.
    std::vector<std::string> others[4];
    for (ELanguage language : kAllLanguages) {
        others[0].push_back(Label(FMVAspectRatioValueTexts, language, EFMVAspectRatio::Stretched));
        others[1].push_back(Label(FMVAspectRatioValueTexts, language, EFMVAspectRatio::Fit));
        others[2].push_back(Label(FMVAspectRatioValueTexts, language, EFMVAspectRatio::Fill));
        others[3].push_back(Label(CutsceneFramerateValueTexts, language, ECutsceneFramerate::Unlocked));
    }
    // Six labels that collapse to fewer than six in the set mean that two languages share one,
    // most likely because an entry was copied and not translated.
    for (const auto& labels : others) EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(), 6u);
}

TEST(OptionTexts, CutsceneDescriptions) {
    for (ELanguage language : kAllLanguages) {
        SCOPED_TRACE(static_cast<int>(language));
        // French uses its own unit here too, in line with FrenchWritesIpsNeverFps.
        EXPECT_TRUE(Contains(Description(CutsceneFramerateValueTexts, language, ECutsceneFramerate::Original),
                             language == Fr ? "30 IPS" : "30 FPS"));
        // Only Spanish adds, in parentheses, that the videos are not affected.
        EXPECT_EQ(Contains(Description(CutsceneFramerateOptionTexts, language), "("), language == Es);
    }
    // Pins down what the Spanish parentheses talk about; the check in the loop sees only that
    // there are some.
    EXPECT_TRUE(Contains(Description(CutsceneFramerateOptionTexts, Es), "vídeos prerrenderizados"));
    // The Italian entry holds the English sentence itself.
    EXPECT_EQ(Description(CutsceneFramerateValueTexts, It, ECutsceneFramerate::Original),
              "In-game cutscenes run at 30 FPS.");
    // Addresses are compared, not texts: the Italian table has a string of its own, so editing the
    // English one does not change it.
    EXPECT_NE(&Description(CutsceneFramerateValueTexts, It, ECutsceneFramerate::Original),
              &Description(CutsceneFramerateValueTexts, En, ECutsceneFramerate::Original));
    // The other value of the same Italian table is translated, so the English sentence stays
    // limited to the one entry.
    EXPECT_NE(Description(CutsceneFramerateValueTexts, It, ECutsceneFramerate::Unlocked),
              Description(CutsceneFramerateValueTexts, En, ECutsceneFramerate::Unlocked));
}
