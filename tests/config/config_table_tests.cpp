// The setting table and the name tables as built before main.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include <fmt/core.h>

#include "config/config.h"
#include "config/config_enum_names.h"
#include "config_test_support.h"
#include "locale/option_texts.h"
#include "support/option_text_catalog.h"

using namespace config_test;

namespace {

// The concrete type of a definition as a short name.
std::string TypeName(IConfigDef* def) {
    std::string name;
    auto is = [&](auto* typed, const char* label) {
        if (typed && name.empty()) name = label;
    };
#define TW_TYPE_NAME(T, N) is(dynamic_cast<ConfigDef<T, N>*>(def), N == kConfigHidden ? "hidden " #T : #T);
    TW_CONFIG_DEF_TYPES(TW_TYPE_NAME)
#undef TW_TYPE_NAME
    // Key bindings hold SDL3's scancode numbers, under that type's name.
    if (name == "SDL3Scancode") name = "SDL_Scancode";
    return name;
}

// The table as built, one line per definition in ConfigDefinitions order:
// position, section, key, type, default (as config.toml writes it; the
// number of an enumeration in brackets), texts, flags, callbacks.
std::vector<std::string> BuiltSettingTable() {
    std::vector<std::string> lines;
    size_t position = 0;
    for (IConfigDef* def : ConfigDefinitions) {
        std::string defaultText, texts, flags, callbacks;
        VisitTyped(def, [&](auto& typed) {
            using Def = std::remove_reference_t<decltype(typed)>;
            auto value = typed.Value;
            typed.Value = typed.DefaultValue;
            defaultText = typed.FormatValue(true);
            typed.Value = value;
            bool values = false;
            if constexpr (Def::kIsEnum) {
                defaultText += fmt::format(" ({})", static_cast<uint32_t>(typed.DefaultValue));
                values = typed.EnumValueTexts != nullptr;
            }
            texts = typed.OptionTexts ? (values ? "option, values" : "option") : "none";
            if (def->NeedsRestart()) flags = "restart";
            if (typed.OmitWhenDefault) flags += flags.empty() ? "omit at default" : ", omit at default";
            if (typed.ChangedCallback) callbacks = "changed callback";
            if (typed.EditBeginCallback || typed.EditEndCallback) {
                callbacks += callbacks.empty() ? "edit callbacks" : ", edit callbacks";
            }
        });
        lines.push_back(fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}", ++position, def->GetSection(), def->GetName(),
                                    TypeName(def), defaultText, texts, flags, callbacks));
    }
    return lines;
}

std::vector<std::string> ReadLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

fs::path DataFile(const char* name) {
    return fs::path(TW_TEST_SOURCE_DIR) / "tests/config/data" / name;
}

// Compares line by line, naming the first lines that differ.
void ExpectSameLines(const std::vector<std::string>& built, const std::vector<std::string>& expected) {
    EXPECT_EQ(built.size(), expected.size());
    int reported = 0;
    for (size_t i = 0; i < std::max(built.size(), expected.size()) && reported < 20; ++i) {
        std::string b = i < built.size() ? built[i] : "(none)";
        std::string e = i < expected.size() ? expected[i] : "(none)";
        if (b != e) {
            ADD_FAILURE() << "line " << i + 1 << "\n  built:    " << b << "\n  expected: " << e;
            ++reported;
        }
    }
}

} // namespace

// Every definition's position, section, key, type and class, default, texts,
// flags and callbacks (after Config::CreateCallbacks), against the table in
// tests/config/data/setting_table.tsv.
TEST(ConfigTable, MatchesTheSettingTable) {
    ResetAllSettings();
    std::vector<std::string> expected = ReadLines(DataFile("setting_table.tsv"));
    ExpectSameLines(BuiltSettingTable(), expected);
}

// Every name table in build order, each (value, name) pair as given, and
// whether the definitions write that name for the value; against
// tests/config/data/name_tables.tsv.
TEST(ConfigTable, MatchesTheNameTables) {
    std::vector<std::string> lines;
    auto add = [&](const char* type, const auto& table, const auto& def) {
        EXPECT_EQ(def.EnumNames, &table) << type;
        table.ForEach([&](const std::string& name, auto value) {
            auto written = def.EnumNamesByValue.find(value);
            bool isWritten = written != def.EnumNamesByValue.end() && written->second == name;
            lines.push_back(fmt::format("{}\t{}\t{}\t{}", type, static_cast<uint32_t>(value), name, isWritten ? 1 : 0));
        });
    };
    add("ELanguage", LanguageNames, Config::Language);
    add("ECameraRotationMode", CameraRotationModeNames, Config::HorizontalCamera1P);
    add("EControllerIcons", ControllerIconsNames, Config::ControllerIcons);
    add("EPadButton", PadButtonNames, Config::Pad1P_A);
    add("SDL_Scancode", ScancodeNames, Config::Key_A);
    add("EVoiceLanguage", VoiceLanguageNames, Config::VoiceLanguage);
    add("EGraphicsAPI", GraphicsAPINames, Config::GraphicsAPI);
    add("EWindowState", WindowStateNames, Config::WindowState);
    add("EAspectRatio", AspectRatioNames, Config::AspectRatio);
    add("ETripleBuffering", TripleBufferingNames, Config::TripleBuffering);
    add("EFMVAspectRatio", FMVAspectRatioNames, Config::FMVAspectRatio);
    add("ECutsceneFramerate", CutsceneFramerateNames, Config::CutsceneFramerate);
    ExpectSameLines(lines, ReadLines(DataFile("name_tables.tsv")));
}

TEST(ConfigTable, DefinitionsPointToTheirTables) {
    // Every definition with option texts reads the table named after its key
    // (the stick tables of players 2 to 4 are copies of their own).
    std::map<std::string, const OptionTextMap*> optionTableByName;
    for (const option_text_catalog::OptionTable& option : option_text_catalog::OptionTables()) {
        optionTableByName[std::string(option.name)] = option.table;
    }
    for (IConfigDef* def : ConfigDefinitions) {
        VisitTyped(def, [&](auto& typed) {
            if (!typed.OptionTexts) return;
            auto it = optionTableByName.find(typed.Name + "OptionTexts");
            ASSERT_NE(it, optionTableByName.end()) << typed.Name;
            EXPECT_EQ(typed.OptionTexts, it->second) << typed.Name;
        });
    }
    EXPECT_EQ(Config::Language.EnumValueTexts, &LanguageValueTexts);
    EXPECT_EQ(Config::Language.EnumNames, &LanguageNames);
    for (auto* def : {&Config::HorizontalCamera1P, &Config::HorizontalCamera2P, &Config::HorizontalCamera3P,
                      &Config::HorizontalCamera4P}) {
        EXPECT_EQ(def->EnumValueTexts, &CameraRotationModeValueTexts);
    }
    EXPECT_EQ(Config::WindowState.EnumValueTexts, nullptr);
    EXPECT_EQ(Config::TripleBuffering.EnumValueTexts, nullptr);
    EXPECT_EQ(Config::Key_A.EnumNames, &ScancodeNames);
    EXPECT_EQ(Config::Pad3P_A.EnumNames, &PadButtonNames);

    // Every definition with texts has option texts of its own; only the
    // four camera settings share their value texts.
    std::map<const void*, int> optionUsers, valueUsers;
    for (IConfigDef* def : ConfigDefinitions) {
        VisitTyped(def, [&](auto& typed) {
            if (typed.OptionTexts) ++optionUsers[typed.OptionTexts];
            if constexpr (std::remove_reference_t<decltype(typed)>::kIsEnum) {
                if (typed.EnumValueTexts) ++valueUsers[typed.EnumValueTexts];
            }
        });
    }
    EXPECT_EQ(optionUsers.size(), 49u);
    EXPECT_EQ(valueUsers.size(), 8u);
    for (const auto& [table, users] : valueUsers) {
        EXPECT_EQ(users, table == &CameraRotationModeValueTexts ? 4 : 1);
    }
}

// Lookups in the name tables are exact, and every definition of a type
// shares its type's table.
TEST(ConfigTable, NameLookupsAreExactAndShared) {
    EWindowState state {};
    ASSERT_TRUE(WindowStateNames.Find("Maximised", state));
    EXPECT_EQ(state, EWindowState::Maximised);
    state = {};
    ASSERT_TRUE(WindowStateNames.Find("Maximized", state));
    EXPECT_EQ(state, EWindowState::Maximised);
    SDL3Scancode code;
    for (const char* name : {"return", "Return", "40", "", "RETURN ", " RETURN", "KP  ENTER"}) {
        EXPECT_FALSE(ScancodeNames.Find(name, code)) << name;
    }
    EGraphicsAPI api;
    EXPECT_FALSE(GraphicsAPINames.Find("VULKAN", api));

    std::map<std::string, const void*> tableOfType;
    for (IConfigDef* def : ConfigDefinitions) {
        VisitTyped(def, [&](auto& typed) {
            if constexpr (std::remove_reference_t<decltype(typed)>::kIsEnum) {
                ASSERT_NE(typed.EnumNames, nullptr) << def->GetName();
                auto [it, first] = tableOfType.emplace(TypeName(def), typed.EnumNames);
                EXPECT_EQ(it->second, typed.EnumNames) << def->GetName();
            }
        });
    }
    EXPECT_EQ(tableOfType.size(), 12u);
}
