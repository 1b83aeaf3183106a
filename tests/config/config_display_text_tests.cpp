// The text operations of the setting definitions over the option-text
// tables: the fallbacks, the real tables in every language, the gathered
// texts, and the tables being complete before the first definition exists.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "config_test_support.h"
#include "locale/option_texts.h"
#include "support/option_text_catalog.h"

using namespace config_test;
using namespace option_text_catalog;

namespace {

// What this unit's own static initialiser saw. The test objects are linked
// ahead of the libraries, so it runs before the configuration's initialiser
// (which builds the definitions); the tables must already be complete then.
struct StaticInitView {
    size_t definitions = 0;
    std::vector<size_t> optionRecords;
    size_t valueRecords = 0;
};

// Runs as the initialiser of gSeenDuringStaticInit, before main, so it only records counts and
// leaves the checks to the test. valueRecords adds up the values of every language entry of every
// listed table.
StaticInitView LookDuringStaticInit() {
    StaticInitView view;
    view.definitions = ConfigDefinitions.size(); // constant-initialised: safe to read at any time
    for (const OptionTable& option : OptionTables()) view.optionRecords.push_back(option.table->size());
    for (const ValueTable& table : ValueTables()) {
        for (const auto& [language, values] : table.entries) view.valueRecords += values.size();
    }
    return view;
}

// C++ sets no order for such initialisers across translation units, so this rests on the link
// order. If the definitions came first, the recorded count would not be 0 and the test would stop
// at its ASSERT.
const StaticInitView gSeenDuringStaticInit = LookDuringStaticInit();

// Puts a definition's table pointer back when the test ends.
template <typename T>
struct RestoreOnExit {
    // Refers to the live table pointer, with its old value kept beside it. The destructor also
    // runs when a failed ASSERT leaves the test early.
    T& field;
    T saved;
    ~RestoreOnExit() { field = saved; }
};

class ConfigDisplayTextTest : public testing::Test {
protected:
    void SetUp() override { ResetAllSettings(); }
    void TearDown() override { ResetAllSettings(); }
};

constexpr ELanguage En = ELanguage::English, Ja = ELanguage::Japanese, De = ELanguage::German, Fr = ELanguage::French,
                    Es = ELanguage::Spanish, It = ELanguage::Italian;
constexpr auto kNoSuchLanguage = static_cast<ELanguage>(9);

} // namespace

TEST(OptionTextBuildOrder, TablesAreCompleteBeforeTheFirstDefinitionIsBuilt) {
    // Taken before any definition existed; otherwise it would prove nothing.
    ASSERT_EQ(gSeenDuringStaticInit.definitions, 0u);
    // The parentheses make this 49 elements of 6: each option table has a record for each of the
    // six languages.
    EXPECT_EQ(gSeenDuringStaticInit.optionRecords, std::vector<size_t>(49, 6));
    // The Language setting's table has its six values in English alone; the other tables together
    // have 22 values in each of six languages, so 6 + 132 = 138 records.
    EXPECT_EQ(gSeenDuringStaticInit.valueRecords, 6u + 6u * 22u);
    EXPECT_EQ(ConfigDefinitions.size(), 178u);
}

// The lookup takes the record of the language asked for if there is one, then the English one,
// then the key with an empty description. Name and description come from the same record: German
// with an empty description does not borrow the English one. A null table goes straight to the
// key.
TEST_F(ConfigDisplayTextTest, NameAndDescriptionFallBackToEnglishThenToTheKey) {
    const OptionTextMap withEnglish = {
        {En, {"Name", "Description"}},
        {De, {"Name DE", ""}}, // a present entry with an empty description
        {Fr, {"", ""}},        // a present entry with nothing in it
    };
    const OptionTextMap withoutEnglish = {{De, {"Name DE", "Description DE"}}};
    // Declared after the local tables, so it is destroyed first and the program-wide setting is
    // off them before they go.
    RestoreOnExit<const OptionTextMap*> restore {Config::Hints.OptionTexts, Config::Hints.OptionTexts};
    struct Case {
        const OptionTextMap* table;
        ELanguage language;
        const char* name;
        const char* description;
    } cases[] = {
        {&withEnglish, En, "Name", "Description"},
        {&withEnglish, De, "Name DE", ""}, // only presence decides: no English description
        {&withEnglish, Fr, "", ""},
        {&withEnglish, Ja, "Name", "Description"},
        {&withEnglish, kNoSuchLanguage, "Name", "Description"},
        {&withoutEnglish, De, "Name DE", "Description DE"},
        {&withoutEnglish, It, "Hints", ""},
        {nullptr, De, "Hints", ""},
    };
    for (const Case& c : cases) {
        // c is a reference into cases, so the address difference is the row's index; with a copy
        // it would mean nothing.
        SCOPED_TRACE(std::to_string(&c - cases) + ": language " + std::to_string(static_cast<int>(c.language)));
        Config::Hints.OptionTexts = c.table;
        EXPECT_EQ(Config::Hints.GetDisplayName(c.language), c.name);
        EXPECT_EQ(Config::Hints.GetDisplayDescription(c.language), c.description);
    }
}

// One level deeper than the option texts: the language's entry can be there without a record for
// the value. 4:3 in German finds the German entry, no record in it, and takes the English FOUR
// THIRDS; 16:9 is in neither and shows its file name. Number 9 has no file name either and shows
// N/A.
TEST_F(ConfigDisplayTextTest, ValueLabelAndDescriptionFallBackToEnglishThenToTheFileName) {
    const EnumValueTextMap<EAspectRatio> withEnglish = {
        {En, {{EAspectRatio::Auto, {"AUTO", "Automatic."}}, {EAspectRatio::Ratio4x3, {"FOUR THIRDS", "Old."}}}},
        {De, {{EAspectRatio::Auto, {"AUTOMATISCH", ""}}}}, // empty description, present
        {Fr, {}},                                          // a language entry without values
    };
    const EnumValueTextMap<EAspectRatio> withoutEnglish = {{De, {{EAspectRatio::Auto, {"AUTOMATISCH", "Auto."}}}}};
    RestoreOnExit<const EnumValueTextMap<EAspectRatio>*> restore {Config::AspectRatio.EnumValueTexts,
                                                                  Config::AspectRatio.EnumValueTexts};
    struct Case {
        const EnumValueTextMap<EAspectRatio>* table;
        EAspectRatio value;
        ELanguage language;
        const char* label;
        const char* description;
    } cases[] = {
        {&withEnglish, EAspectRatio::Auto, En, "AUTO", "Automatic."},
        {&withEnglish, EAspectRatio::Auto, De, "AUTOMATISCH", ""},         // no English description
        {&withEnglish, EAspectRatio::Ratio4x3, De, "FOUR THIRDS", "Old."}, // value missing in German
        {&withEnglish, EAspectRatio::Auto, Fr, "AUTO", "Automatic."},      // French has no values
        {&withEnglish, EAspectRatio::Auto, Ja, "AUTO", "Automatic."},      // no Japanese entry
        {&withEnglish, EAspectRatio::Auto, kNoSuchLanguage, "AUTO", "Automatic."},
        {&withEnglish, EAspectRatio::Ratio16x9, De, "16:9", ""}, // nowhere: the file name
        {&withEnglish, static_cast<EAspectRatio>(9), En, "N/A", ""},
        {&withoutEnglish, EAspectRatio::Auto, De, "AUTOMATISCH", "Auto."},
        {&withoutEnglish, EAspectRatio::Auto, Es, "Auto", ""},
        {nullptr, EAspectRatio::Ratio21x9, En, "21:9", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases) + ": language " + std::to_string(static_cast<int>(c.language)));
        Config::AspectRatio.EnumValueTexts = c.table;
        // The display calls take only a language and use the setting's current value, so the value
        // has to be set first.
        Config::AspectRatio.SetValue(c.value);
        EXPECT_EQ(Config::AspectRatio.GetValueDisplayName(c.language), c.label);
        EXPECT_EQ(Config::AspectRatio.GetValueDisplayDescription(c.language), c.description);
    }
}

TEST_F(ConfigDisplayTextTest, EveryListedSettingShowsItsOwnLanguage) {
    size_t withTexts = 0;
    for (IConfigDef* def : ConfigDefinitions) {
        VisitTyped(def, [&](auto& typed) {
            SCOPED_TRACE(std::string(def->GetName()));
            if (!typed.OptionTexts) {
                EXPECT_EQ(def->GetDisplayName(Ja), def->GetName());
                EXPECT_EQ(def->GetDisplayDescription(Ja), "");
                // Leaves the lambda for this definition only; the loop goes on to the next.
                return;
            }
            ++withTexts;
            const OptionTextMap& table = *typed.OptionTexts;
            for (ELanguage language : kAllLanguages) {
                // at() throws when a language is missing, so an incomplete table fails here
                // instead of quietly passing on the English fallback.
                EXPECT_EQ(def->GetDisplayName(language), std::get<0>(table.at(language)));
                EXPECT_EQ(def->GetDisplayDescription(language), std::get<1>(table.at(language)));
            }
            for (ELanguage outside : {static_cast<ELanguage>(0), static_cast<ELanguage>(7)}) {
                EXPECT_EQ(def->GetDisplayName(outside), std::get<0>(table.at(En)));
                EXPECT_EQ(def->GetDisplayDescription(outside), std::get<1>(table.at(En)));
            }
        });
    }
    // Guards against a loop that checked nothing, and matches the 49 tables counted during static
    // initialisation.
    EXPECT_EQ(withTexts, 49u);
}

TEST_F(ConfigDisplayTextTest, EveryLabelledValueShowsItsOwnLanguage) {
    size_t settings = 0;
    for (IConfigDef* def : ConfigDefinitions) {
        VisitTyped(def, [&](auto& typed) {
            using Def = std::remove_reference_t<decltype(typed)>;
            // The value tables belong to enumeration settings; if constexpr keeps the body from
            // being compiled for the other types.
            if constexpr (Def::kIsEnum) {
                if (!typed.EnumValueTexts) return;
                ++settings;
                SCOPED_TRACE(std::string(def->GetName()));
                const auto& table = *typed.EnumValueTexts;
                // The English entry serves as the list of values. entry.at(value) below throws if
                // another language's entry lacks one of them.
                for (const auto& [value, englishRecord] : table.at(En)) {
                    typed.SetValue(value);
                    for (ELanguage language : kAllLanguages) {
                        // LanguageValueTexts holds English alone: every language shows it.
                        const auto& entry = table.contains(language) ? table.at(language) : table.at(En);
                        EXPECT_EQ(def->GetValueDisplayName(language), std::get<0>(entry.at(value)));
                        EXPECT_EQ(def->GetValueDisplayDescription(language), std::get<1>(entry.at(value)));
                    }
                }
                // Language is itself among these settings, so leaving its last value would change
                // the interface language for what follows.
                typed.SetValue(typed.DefaultValue);
            }
        });
    }
    EXPECT_EQ(settings, 11u);

    // Values outside an enumeration have no texts and no file name.
    Config::GraphicsAPI.SetValue(static_cast<EGraphicsAPI>(3));
    EXPECT_EQ(Config::GraphicsAPI.GetValueDisplayName(De), "N/A");
    EXPECT_EQ(Config::GraphicsAPI.GetValueDisplayDescription(De), "");
    Config::CutsceneFramerate.SetValue(static_cast<ECutsceneFramerate>(2));
    EXPECT_EQ(Config::CutsceneFramerate.GetValueDisplayName(It), "N/A");
}

TEST_F(ConfigDisplayTextTest, ValuesWithoutValueTexts) {
    // Enumerations without a table: their file name.
    EXPECT_EQ(Config::WindowState.GetValueDisplayName(Ja), "Normal");
    EXPECT_EQ(Config::WindowState.GetValueDisplayDescription(Ja), "");
    EXPECT_EQ(Config::Key_Start.GetValueDisplayName(En), "RETURN");
    // Numbers and strings: formatted.
    EXPECT_EQ(Config::ResolutionScale.GetValueDisplayName(En), "1");
    EXPECT_EQ(Config::FPS.GetValueDisplayName(De), "60");
    EXPECT_EQ(Config::FPS.GetValueDisplayDescription(En), "");
    Config::GraphicsDevice.SetValue("a\"b");
    // Shown bare: the quotes and escapes belong to the file form.
    EXPECT_EQ(Config::GraphicsDevice.GetValueDisplayName(En), "a\"b");

    // A switch follows the interface language, not the one asked for.
    Config::Language.SetValue(ELanguage::German);
    EXPECT_EQ(Config::Fullscreen.GetValueDisplayName(En), "EIN");
    Config::Fullscreen.SetValue(false);
    EXPECT_EQ(Config::Fullscreen.GetValueDisplayName(Ja), "AUS");
    EXPECT_EQ(Config::Fullscreen.GetValueDisplayDescription(De), "");
    Config::Language.SetValue(ELanguage::English);
    EXPECT_EQ(Config::Fullscreen.GetValueDisplayName(De), "OFF");
    Config::Language.SetValue(ELanguage::Spanish);
    EXPECT_EQ(Config::Vibration2P.GetValueDisplayName(En), "SÍ");
    Config::Language.SetValue(ELanguage::English);
}

TEST_F(ConfigDisplayTextTest, CollectDisplayTextsGathersEveryTextOfBothTables) {
    // A setting with option texts gives 6 languages x 2 texts = 12. A value table adds 2 texts per
    // value and language: AspectRatio has 6 values, so 12 + 6 x 6 x 2 = 84, while Language has its
    // 6 values in English alone, so 12 + 12 = 24. A setting with neither table gives 0.
    const std::pair<IConfigDef*, size_t> counts[] = {
        {&Config::AspectRatio, 84},
        {&Config::Language, 24},
        {&Config::VoiceLanguage, 36},
        {&Config::ControllerIcons, 60},
        {&Config::HorizontalCamera3P, 36},
        {&Config::GraphicsAPI, 48},
        {&Config::FMVAspectRatio, 48},
        {&Config::CutsceneFramerate, 36},
        {&Config::Hints, 12},
        {&Config::StickDeadzone3P, 12},
        {&Config::MaxHUDWidth, 12},
        {&Config::ShowConsole, 0},
        {&Config::WindowState, 0},
        {&Config::Key_A, 0},
        {&Config::Pad2P_B, 0},
    };
    for (const auto& [def, count] : counts) {
        std::vector<std::string_view> texts;
        def->CollectDisplayTexts(texts);
        EXPECT_EQ(texts.size(), count) << def->GetName();
    }

    // Every view points into a table's own strings, whole.
    std::map<const char*, size_t> tableStrings;
    // Keyed by address, so the check below tells a view into the table from one into a copy with
    // the same text; the stored size catches a view cut short.
    ForEachText(
        [&](std::string_view, ELanguage, const std::string& text, bool) { tableStrings[text.data()] = text.size(); });
    std::vector<std::string_view> all = {"kept"};
    for (IConfigDef* def : ConfigDefinitions) def->CollectDisplayTexts(all);
    // One for "kept", 49 x 12 = 588 for names and descriptions, and 348 for the value texts of the
    // 11 settings that have them: 937 in all. Adding an option table or a labelled value changes
    // this sum.
    ASSERT_EQ(all.size(), 1u + 49u * 12u + 12u + 24u + 48u + 4u * 24u + 36u + 72u + 36u + 24u);
    EXPECT_EQ(all.front(), "kept"); // appends
    for (size_t i = 1; i < all.size(); ++i) {
        auto it = tableStrings.find(all[i].data());
        ASSERT_NE(it, tableStrings.end()) << all[i];
        EXPECT_EQ(it->second, all[i].size());
    }

    // Each record's name (label) comes right before its description.
    std::vector<std::string_view> hints;
    Config::Hints.CollectDisplayTexts(hints);
    std::set<ELanguage> seen;
    // Steps over pairs. Matching is by address, so texts that read alike in two languages are not
    // confused, and the order of the languages does not matter.
    for (size_t i = 0; i < hints.size(); i += 2) {
        for (const auto& [language, record] : HintsOptionTexts) {
            if (hints[i].data() != std::get<0>(record).data()) continue;
            EXPECT_EQ(hints[i + 1].data(), std::get<1>(record).data());
            seen.insert(language);
        }
    }
    // Without this count a list in which no name matched would pass, as the continue would skip
    // each check.
    EXPECT_EQ(seen.size(), 6u);
}
