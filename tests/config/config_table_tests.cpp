// The setting table and the name tables as built before main.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "config/config.h"
#include "config/config_enum_names.h"
#include "config_test_support.h"
#include "locale/option_texts.h"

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
    return name;
}

bool HasOmitFlag(IConfigDef* def) {
    bool omit = false;
    VisitTyped(def, [&](auto& typed) { omit = typed.OmitWhenDefault; });
    return omit;
}

bool HasOptionTexts(IConfigDef* def) {
    bool has = false;
    VisitTyped(def, [&](auto& typed) { has = typed.OptionTexts != nullptr; });
    return has;
}

bool HasValueTexts(IConfigDef* def) {
    bool has = false;
    VisitTyped(def, [&](auto& typed) {
        if constexpr (std::remove_reference_t<decltype(typed)>::kIsEnum) has = typed.EnumValueTexts != nullptr;
    });
    return has;
}

} // namespace

TEST(ConfigTable, CountsByTypeClassTextsAndFlags) {
    ASSERT_EQ(ConfigDefinitions.size(), 178u);
    std::map<std::string, int> byType;
    int options = 0, values = 0, hidden = 0, restart = 0, omit = 0;
    for (IConfigDef* def : ConfigDefinitions) {
        std::string type = TypeName(def);
        ASSERT_FALSE(type.empty()) << def->GetName();
        ++byType[type];
        options += HasOptionTexts(def);
        values += HasValueTexts(def);
        hidden += type.rfind("hidden", 0) == 0;
        restart += def->NeedsRestart();
        omit += HasOmitFlag(def);
    }
    EXPECT_EQ(options, 49);
    EXPECT_EQ(values, 11);
    EXPECT_EQ(hidden, 28);
    EXPECT_EQ(restart, 5);
    EXPECT_EQ(omit, 40);
    std::map<std::string, int> expected = {
        {"EPadButton", 64},         {"SDL3Scancode", 24},     {"bool", 19},           {"hidden bool", 23},
        {"float", 19},              {"int", 7},               {"hidden int", 4},      {"unsigned int", 2},
        {"hidden unsigned int", 1}, {"ECameraRotationMode", 4}, {"ELanguage", 1},    {"EVoiceLanguage", 1},
        {"EControllerIcons", 1},    {"EWindowState", 1},      {"EAspectRatio", 1},    {"EFMVAspectRatio", 1},
        {"ETripleBuffering", 1},    {"ECutsceneFramerate", 1}, {"EGraphicsAPI", 1},   {"long long", 1},
        {"std::string", 1},
    };
    EXPECT_EQ(byType, expected);
}

TEST(ConfigTable, SectionsStandTogetherInFileOrder) {
    std::vector<std::string_view> sections;
    std::map<std::string_view, int> counts;
    std::set<std::pair<std::string_view, std::string_view>> keys;
    for (IConfigDef* def : ConfigDefinitions) {
        if (sections.empty() || sections.back() != def->GetSection()) sections.push_back(def->GetSection());
        ++counts[def->GetSection()];
        EXPECT_TRUE(keys.insert({def->GetSection(), def->GetName()}).second) << def->GetName();
    }
    EXPECT_EQ(sections, (std::vector<std::string_view> {"System", "Input", "Bindings", "Bindings1P", "Bindings2P",
                                                         "Bindings3P", "Bindings4P", "Audio", "Video", "Codes",
                                                         "Update"}));
    EXPECT_EQ(counts["System"], 8);
    EXPECT_EQ(counts["Input"], 20);
    EXPECT_EQ(counts["Bindings"], 24);
    for (auto s : {"Bindings1P", "Bindings2P", "Bindings3P", "Bindings4P"}) EXPECT_EQ(counts[s], 16) << s;
    EXPECT_EQ(counts["Audio"], 8);
    EXPECT_EQ(counts["Video"], 24);
    EXPECT_EQ(counts["Codes"], 28);
    EXPECT_EQ(counts["Update"], 2);

    // Spot checks of positions (1-based as in the table).
    auto at = [](size_t position) { return ConfigDefinitions[position - 1]; };
    EXPECT_EQ(at(1), &Config::Language);
    EXPECT_EQ(at(29), &Config::Key_A);
    EXPECT_EQ(at(53), &Config::Pad1P_A);
    EXPECT_EQ(at(116), &Config::Pad4P_RightThumb);
    EXPECT_EQ(at(125), &Config::GraphicsDevice);
    EXPECT_EQ(at(149), &Config::QuickBoot);
    EXPECT_EQ(at(176), &Config::AllPartnersCanHomingAttack);
    EXPECT_EQ(at(178), &Config::LastChecked);
}

TEST(ConfigTable, DefinitionsPointToTheirTables) {
    EXPECT_EQ(Config::Language.OptionTexts, &LanguageOptionTexts);
    EXPECT_EQ(Config::Language.EnumValueTexts, &LanguageValueTexts);
    EXPECT_EQ(Config::Language.EnumNames, &LanguageNames);
    EXPECT_EQ(Config::MaxHUDWidth.OptionTexts, &MaxHUDWidthOptionTexts);
    EXPECT_EQ(Config::StickDeadzone3P.OptionTexts, &StickDeadzone3POptionTexts);
    EXPECT_NE(Config::StickDeadzone3P.OptionTexts, Config::StickDeadzone1P.OptionTexts);
    EXPECT_EQ(*Config::StickDeadzone3P.OptionTexts, *Config::StickDeadzone1P.OptionTexts);
    EXPECT_EQ(*Config::StickSensitivity4P.OptionTexts, *Config::StickSensitivity1P.OptionTexts);
    for (auto* def : {&Config::HorizontalCamera1P, &Config::HorizontalCamera2P, &Config::HorizontalCamera3P,
                      &Config::HorizontalCamera4P}) {
        EXPECT_EQ(def->EnumValueTexts, &CameraRotationModeValueTexts);
    }
    EXPECT_EQ(Config::WindowState.EnumValueTexts, nullptr);
    EXPECT_EQ(Config::TripleBuffering.EnumValueTexts, nullptr);
    EXPECT_EQ(Config::Key_A.EnumNames, &ScancodeNames);
    EXPECT_EQ(Config::Pad3P_A.EnumNames, &PadButtonNames);

    // Every option table has its English texts, none empty.
    for (IConfigDef* def : ConfigDefinitions) {
        if (!HasOptionTexts(def)) continue;
        EXPECT_FALSE(def->GetDisplayName(ELanguage::English).empty()) << def->GetName();
        EXPECT_FALSE(def->GetDisplayDescription(ELanguage::English).empty()) << def->GetName();
    }
    EXPECT_EQ(Config::HorizontalCamera4P.GetDisplayName(ELanguage::English), "4P Horizontal Camera");
    EXPECT_EQ(Config::IdleVantorPowersMusic.GetDisplayName(ELanguage::English), "Vantor Power Music");
    EXPECT_EQ(Config::GraphicsAPI.GetDisplayName(ELanguage::English), "Rendering Backend");
}

TEST(ConfigTable, NameTables) {
    EXPECT_EQ(ScancodeNames.size(), 234u);
    std::map<uint32_t, std::string> scancodes;
    ScancodeNames.ForEach([&](const std::string& name, SDL3Scancode code) {
        EXPECT_TRUE(scancodes.emplace(static_cast<uint32_t>(code), name).second) << name;
    });
    EXPECT_EQ(scancodes.size(), 234u);
    std::map<uint32_t, std::string> spots = {
        {0, "???"},        {4, "A"},         {40, "RETURN"},      {88, "KP ENTER"},    {129, "VOLUME DOWN"},
        {133, "KP COMMA"}, {164, "EX SEL"},  {176, "KP 00"},      {215, "KP PLUS/MINUS"}, {217, "KP CLEAR ENTRY"}, {221, "KP HEXADECIMAL"},
        {224, "LEFT CTRL"}, {231, "RIGHT SUPER"}, {257, "MODE"}, {258, "SLEEP"},     {262, "AUDIO PLAY"},
        {270, "EJECT"},    {272, "MEDIA SELECT"}, {280, "AC SEARCH"}, {290, "END CALL"},
    };
    for (const auto& [code, name] : spots) EXPECT_EQ(scancodes[code], name) << code;
    for (uint32_t code : {1u, 3u, 130u, 132u, 165u, 175u, 222u, 223u, 232u, 256u, 259u, 261u, 263u, 264u, 271u, 273u,
                          279u, 291u}) {
        EXPECT_EQ(scancodes.count(code), 0u) << code;
    }

    // Both spellings read; the one written is "Maximized", whatever the order
    // of the lookup map.
    EWindowState state;
    ASSERT_TRUE(WindowStateNames.Find("Maximised", state));
    EXPECT_EQ(state, EWindowState::Maximised);
    ASSERT_TRUE(WindowStateNames.Find("Maximized", state));
    EXPECT_EQ(Config::WindowState.EnumNamesByValue.at(EWindowState::Maximised), "Maximized");

    EXPECT_EQ(PadButtonNames.size(), 24u);
    EXPECT_EQ(Config::Pad2P_A.EnumNamesByValue.size(), 24u);
    EXPECT_EQ(LanguageNames.size(), 6u);
    EXPECT_EQ(AspectRatioNames.size(), 6u);
    EXPECT_EQ(Config::VoiceLanguage.EnumNamesByValue.at(EVoiceLanguage::Japanese), "Japanese");
    EXPECT_EQ(Config::CutsceneFramerate.EnumNamesByValue.at(ECutsceneFramerate::Unlocked), "Unlocked");
    EXPECT_EQ(Config::TripleBuffering.EnumNamesByValue.at(ETripleBuffering::Off), "Off");
    EXPECT_EQ(Config::FMVAspectRatio.EnumNamesByValue.at(EFMVAspectRatio::Stretched), "Stretched");
    EXPECT_EQ(Config::ControllerIcons.EnumNamesByValue.at(EControllerIcons::PlayStation2), "PlayStation2");
    EXPECT_EQ(Config::GraphicsAPI.EnumNamesByValue.at(EGraphicsAPI::D3D12), "D3D12");
    EXPECT_EQ(Config::HorizontalCamera2P.EnumNamesByValue.at(ECameraRotationMode::Reverse), "Reverse");
    SDL3Scancode code;
    EXPECT_FALSE(ScancodeNames.Find("return", code));
    EXPECT_FALSE(ScancodeNames.Find("40", code));
}
