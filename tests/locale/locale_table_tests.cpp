// The real UI text table: every key in six languages, the fixed texts and
// form rules, placeholders and characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "locale/locale.h"
#include "locale/locale_format.h"
#include "locale/locale_table.h"
#include "locale/unlock_message_keys.h"
#include "support/text_checks.h"

using namespace text_checks;

namespace {

constexpr size_t kJapanese = 1, kGerman = 2, kFrench = 3, kSpanish = 4;

// Every key other subsystems look up, by area.
const char* const kExpectedKeys[] = {
    "Options_Category_System", "Options_Desc_Category_System", "Options_Category_Input", "Options_Desc_Category_Input",
    "Options_Category_Audio", "Options_Desc_Category_Audio", "Options_Category_Video", "Options_Desc_Category_Video",
    "Options_Value_Max", "Options_Value_Custom", "Options_Value_AllScreens", "Options_Desc_OSNotSupported",
    "Options_Name_CustomizeInput", "Options_Desc_CustomizeInput", "Options_Category_Keyboard",
    "Options_Desc_Category_Keyboard", "Options_Category_Gamepad", "Options_Desc_Category_Gamepad",
    "Options_Desc_BindKey", "Options_Desc_BindButton", "Options_Desc_BindKeyListening",
    "Options_Desc_BindButtonListening",
    "Input_Button_LeftTrigger", "Input_Button_RightTrigger", "Input_Button_DPadUp", "Input_Button_DPadDown",
    "Input_Button_DPadLeft", "Input_Button_DPadRight", "Input_Button_White", "Input_Button_Black",
    "Input_Button_LeftStickClick", "Input_Button_RightStickClick", "Input_Button_LeftStickUp",
    "Input_Button_LeftStickDown", "Input_Button_LeftStickLeft", "Input_Button_LeftStickRight",
    "Input_Button_RightStickUp", "Input_Button_RightStickDown", "Input_Button_RightStickLeft",
    "Input_Button_RightStickRight", "Input_Button_PS_Cross", "Input_Button_PS_Circle", "Input_Button_PS_Square",
    "Input_Button_PS_Triangle",
    "Input_Key_Return", "Input_Key_Escape", "Input_Key_Backspace", "Input_Key_Space", "Input_Key_Up",
    "Input_Key_Down", "Input_Key_Left", "Input_Key_Right", "Input_Key_LeftCtrl", "Input_Key_RightCtrl",
    "Input_Key_LeftShift", "Input_Key_RightShift", "Input_Key_LeftAlt", "Input_Key_RightAlt",
    "Options_Name_SoundTest", "Options_Desc_SoundTest", "Options_Desc_SoundTest_Track", "Options_Value_Playing",
    "Options_Desc_NotAvailable", "Options_Desc_NotAvailableFullscreen", "Options_Desc_NotAvailableWindowed",
    "Options_Desc_NotAvailableHardware", "Options_Message_Restart",
    "Pause_Menu_Continue", "Pause_Menu_Restart", "Pause_Menu_Options", "Pause_Menu_Quit",
    "Achievements_Name", "Achievements_Unlock",
    "Installer_Header_Browse", "Installer_Page_SelectLanguage", "Installer_Page_Introduction",
    "Installer_Page_SelectGame", "Installer_Page_NoFileSelected", "Installer_Page_CheckSpace",
    "Installer_Step_RequiredSpace", "Installer_Step_AvailableSpace", "Installer_Page_Installing",
    "Installer_Credits_Message", "Installer_Page_Compiling", "Installer_Page_InstallSucceeded",
    "Installer_Page_InstallFailed", "Installer_Step_Game", "Installer_Button_Next", "Installer_Button_Retry",
    "Installer_Button_Back", "Installer_Button_Quit", "Installer_Button_PlayGame",
    "Installer_Message_InvalidFileSelected",
    "Title_Message_Quit", "Title_Message_CreateSave", "Title_Message_CreateSaveFailed", "Title_Message_SaveDamaged",
    "Title_Message_SaveDamagedNoA", "Title_Message_SaveFailed", "Title_Message_OverwriteSave",
    "Legacy_Options_Message_OverwriteSave", "Legacy_Options_Message_LoadSaveOK", "Title_Message_LoadSave",
    "Title_Message_ContinueWithoutSave", "Pause_Message_Restart", "Pause_Message_Quit",
    "Title_Message_UpdateAvailable", "Video_BackendError", "System_MemoryAllocationFailed",
    "IntegrityCheck_Success", "IntegrityCheck_Failed",
    "Common_On", "Common_Off", "Common_Yes", "Common_No", "Common_Ok", "Common_Select", "Common_Back",
    "Common_Quit", "Common_Cancel", "Common_Reset", "Common_Exit", "Common_Switch", "Common_File",
    "Common_Install",
};

const LocaleTexts& Texts(std::string_view key) {
    const LocaleTexts* texts = FindLocaleTexts(key);
    if (!texts) throw std::runtime_error("no key " + std::string(key));
    return *texts;
}

const std::string& Text(std::string_view key, size_t language) { return Texts(key).texts[language]; }

size_t Count(std::string_view text, std::string_view part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n') lines.emplace_back();
        else lines.back().push_back(c);
    }
    return lines;
}

// The English name of a button or key from its key: the part after the
// prefix, without "PS_", split into words at capitals, in capitals, with
// DPad written D-PAD.
std::string EnglishNameFromKey(std::string_view key) {
    std::string_view name = key.substr(key.find('_', key.find('_') + 1) + 1);
    if (name.starts_with("PS_")) name.remove_prefix(3);
    std::string words;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name.substr(i).starts_with("DPad")) {
            words += words.empty() ? "D-PAD" : " D-PAD";
            i += 3;
            continue;
        }
        if (std::isupper(static_cast<unsigned char>(name[i])) && !words.empty()) words += ' ';
        words += static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    }
    return words;
}

} // namespace

TEST(LocaleTable, HoldsEveryKeyInSixLanguages) {
    const LocaleTable& table = GetLocaleTable();
    std::set<std::string_view> expected(std::begin(kExpectedKeys), std::end(kExpectedKeys));
    for (const char* key : kUnlockMessageKeys) expected.insert(key);
    EXPECT_EQ(expected.size(), 138u);
    EXPECT_EQ(table.size(), 138u);
    for (std::string_view key : expected) EXPECT_TRUE(table.contains(key)) << key;
    size_t texts = 0;
    for (const auto& [key, record] : table) {
        for (size_t i = 0; i < kLanguageCount; ++i) {
            EXPECT_FALSE(record.texts[i].empty()) << key << " language " << i + 1;
            texts += !record.texts[i].empty();
        }
        for (ELanguage language : kAllLanguages)
            EXPECT_EQ(&Localise(key, language), &record.texts[static_cast<size_t>(language) - 1]) << key;
    }
    EXPECT_EQ(texts, 828u);
}

TEST(LocaleTable, PlaceholdersAppearOnceAndNothingElseLooksLikeOne) {
    size_t keysWithPlaceholder = 0;
    for (const auto& [key, record] : GetLocaleTable()) {
        const ELocaleFormat format = LocaleFormatOf(key);
        EXPECT_EQ(record.format, format) << key;
        EXPECT_EQ(record.formatChecked, 0x3F) << key;
        const std::string_view placeholder = LocalePlaceholder(format);
        keysWithPlaceholder += !placeholder.empty();
        const bool printf = format == ELocaleFormat::PrintfDouble || format == ELocaleFormat::PrintfString;
        for (const std::string& text : record.texts) {
            EXPECT_TRUE(MatchesLocaleFormat(text, format)) << key << ": " << text;
            if (!placeholder.empty()) {
                EXPECT_EQ(Count(text, placeholder), 1u) << key << ": " << text;
            }
            EXPECT_EQ(Count(text, "%"), printf ? 1u : 0u) << key << ": " << text;
            EXPECT_EQ(Count(text, "{"), format == ELocaleFormat::FmtInteger ? 1u : 0u) << key << ": " << text;
            EXPECT_EQ(Count(text, "}"), format == ELocaleFormat::FmtInteger ? 1u : 0u) << key << ": " << text;
        }
    }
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
            SCOPED_TRACE(std::string(key) + " language " + std::to_string(i + 1) + ": " + text);
            EXPECT_EQ(text.find_first_of("[]"), std::string::npos);
            std::vector<char32_t> chars;
            ASSERT_TRUE(DecodeUtf8(text, chars));
            for (char32_t c : chars) {
                EXPECT_FALSE(IsControl(c)) << uint32_t(c);
                EXPECT_FALSE(IsCombiningMark(c)) << uint32_t(c);
                EXPECT_FALSE(IsSpecialBlank(c)) << uint32_t(c);
            }
            EXPECT_EQ(text.find("  "), std::string::npos);
            EXPECT_EQ(text.find(" \n"), std::string::npos);
            EXPECT_EQ(text.find("\n "), std::string::npos);
            EXPECT_NE(text.front(), ' ');
            EXPECT_NE(text.front(), '\n');
            if (key != "Installer_Credits_Message") {
                EXPECT_NE(text.back(), ' ');
            }
            if (key != "Installer_Page_CheckSpace") {
                EXPECT_NE(text.back(), '\n');
            }
        }
    }
}

TEST(LocaleTable, ButtonAndKeyNamesFollowTheirKeysInEnglish) {
    size_t names = 0;
    for (const auto& [key, record] : GetLocaleTable()) {
        if (!key.starts_with("Input_Button_") && !key.starts_with("Input_Key_")) continue;
        ++names;
        EXPECT_EQ(record.texts[0], EnglishNameFromKey(key)) << key;
    }
    EXPECT_EQ(names, 36u);
    EXPECT_EQ(Text("Input_Button_LeftTrigger", 0), "LEFT TRIGGER");
    EXPECT_EQ(Text("Input_Button_DPadUp", 0), "D-PAD UP");
    EXPECT_EQ(Text("Input_Button_PS_Cross", 0), "CROSS");
    EXPECT_EQ(Text("Input_Key_LeftCtrl", 0), "LEFT CTRL");
    EXPECT_EQ(Text("Input_Key_Space", 0), "SPACE");
    EXPECT_EQ(Text("Input_Button_PS_Cross", kJapanese), "×ボタン");
    EXPECT_EQ(Text("Input_Button_PS_Circle", kJapanese), "〇ボタン");
    EXPECT_EQ(Text("Input_Button_PS_Square", kJapanese), "□ボタン");
    EXPECT_EQ(Text("Input_Button_PS_Triangle", kJapanese), "△ボタン");
}

TEST(LocaleTable, FixedTexts) {
    const std::array<const char*, 6> on {"ON", "オン", "EIN", "OUI", "SÍ", "SÌ"};
    const std::array<const char*, 6> off {"OFF", "オフ", "AUS", "NON", "NO", "NO"};
    for (size_t i = 0; i < kLanguageCount; ++i) {
        EXPECT_EQ(Text("Common_On", i), on[i]);
        EXPECT_EQ(Text("Common_Off", i), off[i]);
        EXPECT_EQ(Text("Common_Ok", i), "OK");
    }
    EXPECT_EQ(Text("Common_Yes", 0), "Yes");
    EXPECT_EQ(Text("Common_Yes", kGerman), "Ja");
    EXPECT_EQ(Text("Common_No", kFrench), "Non");
    EXPECT_EQ(Text("Installer_Credits_Message", 0), "Credits: ");
    EXPECT_EQ(Text("Title_Message_ContinueWithoutSave", 0), "Continue without saving ?");
    EXPECT_EQ(Text("Installer_Page_Introduction", 0),
              "Welcome to Tarnwick!\n\nYou'll need an Xbox copy of\nCorvane in order to\nproceed with the installation.");
    EXPECT_EQ(Text("Title_Message_CreateSave", 0),
              "There is no Game Data on your PC.\nCORVANE™\nsupports an autosave feature.\nDo you want to create "
              "Game Data?");
    EXPECT_EQ(Text("Installer_Page_CheckSpace", 0), "The content will be installed to the program's folder.\n\n");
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
        for (const char* key : {"Installer_Page_Introduction", "Installer_Message_InvalidFileSelected"}) {
            const std::string& text = Text(key, i);
            EXPECT_NE(text.find(i == kJapanese ? "コルヴェイン" : "Corvane"), std::string::npos) << key;
        }
        if (i == kJapanese) {
            EXPECT_NE(createSave.find("コルヴェイン"), std::string::npos);
            EXPECT_EQ(createSave.find("™"), std::string::npos);
            EXPECT_EQ(createSave.find("CORVANE"), std::string::npos);
        } else {
            EXPECT_NE(createSave.find("\nCORVANE™\n"), std::string::npos);
        }
    }
}

TEST(LocaleTable, LineBreaksAndBlanksWhereTheFormsAskForThem) {
    EXPECT_EQ(Count(Text("Title_Message_Quit", 0), "\n"), 0u);
    EXPECT_EQ(Count(Text("Title_Message_Quit", kSpanish), "\n"), 1u);
    for (size_t i = 0; i < kLanguageCount; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(Text("Installer_Credits_Message", i).back(), ' ');
        EXPECT_TRUE(Text("Installer_Page_CheckSpace", i).ends_with("\n\n"));
        for (const char* key : {"Installer_Step_RequiredSpace", "Installer_Step_AvailableSpace"}) {
            const bool breaks = i == kGerman || i == kFrench;
            EXPECT_EQ(Count(Text(key, i), "\n%.2f"), breaks ? 1u : 0u) << key;
            EXPECT_EQ(Count(Text(key, i), "\n"), breaks ? 1u : 0u) << key;
        }
        // The check texts keep their paragraphs: a title, a blank line, the
        // message (or the error line), a blank line, the advice.
        for (const char* key : {"IntegrityCheck_Success", "IntegrityCheck_Failed"}) {
            const std::vector<std::string> lines = Lines(Text(key, i));
            ASSERT_EQ(lines.size(), 5u) << key;
            EXPECT_TRUE(lines[1].empty() && lines[3].empty()) << key;
        }
        EXPECT_NE(Text("IntegrityCheck_Failed", i).find("--install"), std::string::npos);
    }
}

TEST(LocaleTable, UnlockMessagesHaveTheGamesForms) {
    ASSERT_EQ(std::size(kUnlockMessageKeys), 13u);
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
        if (k < 2) {
            ASSERT_TRUE(english.ends_with(" unlocked!"));
            const std::string mode = english.substr(0, english.size() - 10);
            EXPECT_TRUE(std::none_of(mode.begin(), mode.end(), [](char c) { return std::islower(c); }));
            continue;
        }
        name = quoted(english);
        ASSERT_FALSE(name.empty());
        if (key.ends_with("Lv2")) {
            EXPECT_EQ(english, "\"" + name + "\" is now Level 2.");
            EXPECT_EQ(quoted(Text(kUnlockMessageKeys[k - 1], 0)), name);
        } else {
            EXPECT_EQ(english, "You unlocked \"" + name + "\".");
        }
        for (size_t i : {kGerman, kFrench, kSpanish, size_t(5)})
            EXPECT_NE(Text(key, i).find(name), std::string::npos) << i + 1;
    }
    EXPECT_STREQ(kUnlockMessageKeys[0], "Unlock_Message_Caldris");
    EXPECT_STREQ(kUnlockMessageKeys[1], "Unlock_Message_ExpertMode");
    EXPECT_STREQ(kUnlockMessageKeys[8], "Unlock_Message_PimbelGunLv1");
    EXPECT_STREQ(kUnlockMessageKeys[9], "Unlock_Message_PimbelGunLv2");
    EXPECT_STREQ(kUnlockMessageKeys[12], "Unlock_Message_CorvaneRifle");
}
