// The setting table: the name tables, then all 178 definitions in the order
// of config.toml. Everything here is built by this unit's static initialiser,
// in the order it is written, before main; the definitions are destroyed at
// exit in reverse, then the name tables, then ConfigDefinitions.
#include "config/config.h"

#include <cstdint>
#include <initializer_list>

#include "config/config_enum_names.h"
#include "locale/locale.h"
#include "locale/option_texts.h"

namespace {

// Gives a name to the trailing true that a definition can pass as its last constructor argument,
// which would otherwise be an unlabelled bool. Five definitions pass it: Language,
// ControllerIcons, GraphicsDevice, GraphicsAPI and OstrelMod. In OstrelMod it comes straight after
// the default value, so "false, kRestart" is two separate bools; swapping them would still compile
// but would turn the code on by default.
constexpr bool kRestart = true;

// Marks a setting that is left out of config.toml while at its default
// (and not read from the file); done right after its construction.
template <typename Def>
bool OmitAtDefault(Def& def) {
    // This is a plain write to a member of a finished object, so the call has to come after the
    // definition it marks. Placed above it, the write would land before the constructor had run,
    // and the constructor would then build the object over it.
    def.OmitWhenDefault = true;
    // The result carries no information. It exists because a bare call cannot stand at namespace
    // scope, while a variable's initialiser can, so each use stores this true in a static bool
    // that nothing reads and that is therefore marked maybe_unused.
    return true;
}

// SDL3's scancode names, as runs of consecutive scancodes.
EnumNameTable<SDL3Scancode> BuildScancodeNames() {
    // Run must stay a plain aggregate. Brace-initialising its initializer_list member directly
    // keeps each hidden array of names alive as long as runs itself; with a user-written
    // constructor those arrays would die at the end of the declaration and the loop below would
    // read freed storage. The names themselves are string literals and live for the whole program.
    struct Run {
        uint32_t first;
        std::initializer_list<const char*> names;
    };
    // clang-format off
    const Run runs[] = {
        {0, {"???"}},
        {4,
         {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V",
          "W", "X", "Y", "Z", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "RETURN", "ESCAPE", "BACKSPACE", "TAB",
          "SPACE", "MINUS", "EQUALS", "LEFT BRACKET", "RIGHT BRACKET", "BACKSLASH", "NON-US HASH", "SEMICOLON",
          "APOSTROPHE", "GRAVE", "COMMA", "PERIOD", "SLASH", "CAPS LOCK", "F1", "F2", "F3", "F4", "F5", "F6", "F7",
          "F8", "F9", "F10", "F11", "F12", "PRINT SCREEN", "SCROLL LOCK", "PAUSE", "INSERT", "HOME", "PAGE UP",
          "DELETE", "END", "PAGE DOWN", "RIGHT", "LEFT", "DOWN", "UP", "NUM LOCK", "KP DIVIDE", "KP MULTIPLY",
          "KP MINUS", "KP PLUS", "KP ENTER", "KP 1", "KP 2", "KP 3", "KP 4", "KP 5", "KP 6", "KP 7", "KP 8", "KP 9",
          "KP 0", "KP PERIOD", "NON-US BACKSLASH", "APPLICATION", "POWER", "KP EQUALS", "F13", "F14", "F15", "F16",
          "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24", "EXECUTE", "HELP", "MENU", "SELECT", "STOP",
          "AGAIN", "UNDO", "CUT", "COPY", "PASTE", "FIND", "MUTE", "VOLUME UP", "VOLUME DOWN"}},
        {133,
         {"KP COMMA", "KP EQUALS AS400", "INTERNATIONAL 1", "INTERNATIONAL 2", "INTERNATIONAL 3", "INTERNATIONAL 4",
          "INTERNATIONAL 5", "INTERNATIONAL 6", "INTERNATIONAL 7", "INTERNATIONAL 8", "INTERNATIONAL 9", "LANG 1",
          "LANG 2", "LANG 3", "LANG 4", "LANG 5", "LANG 6", "LANG 7", "LANG 8", "LANG 9", "ALT ERASE", "SYS REQ",
          "CANCEL", "CLEAR", "PRIOR", "RETURN 2", "SEPARATOR", "OUT", "OPER", "CLEAR AGAIN", "CR SEL", "EX SEL"}},
        {176,
         {"KP 00", "KP 000", "THOUSANDS SEPARATOR", "DECIMAL SEPARATOR", "CURRENCY UNIT", "CURRENCY SUBUNIT",
          "KP LEFT PAREN", "KP RIGHT PAREN", "KP LEFT BRACE", "KP RIGHT BRACE", "KP TAB", "KP BACKSPACE", "KP A",
          "KP B", "KP C", "KP D", "KP E", "KP F", "KP XOR", "KP POWER", "KP PERCENT", "KP LESS", "KP GREATER",
          "KP AMPERSAND", "KP DBL AMPERSAND", "KP VERTICAL BAR", "KP DBL VERTICAL BAR", "KP COLON", "KP HASH",
          "KP SPACE", "KP AT", "KP EXCLAM", "KP MEM STORE", "KP MEM RECALL", "KP MEM CLEAR", "KP MEM ADD",
          "KP MEM SUBTRACT", "KP MEM MULTIPLY", "KP MEM DIVIDE", "KP PLUS/MINUS", "KP CLEAR", "KP CLEAR ENTRY",
          "KP BINARY", "KP OCTAL", "KP DECIMAL", "KP HEXADECIMAL"}},
        {224, {"LEFT CTRL", "LEFT SHIFT", "LEFT ALT", "LEFT SUPER", "RIGHT CTRL", "RIGHT SHIFT", "RIGHT ALT", "RIGHT SUPER"}},
        {257, {"MODE", "SLEEP"}},
        {262, {"AUDIO PLAY"}},
        {265, {"AUDIO FAST FORWARD", "AUDIO REWIND", "AUDIO NEXT", "AUDIO PREV", "AUDIO STOP", "EJECT"}},
        {272, {"MEDIA SELECT"}},
        {280,
         {"AC SEARCH", "AC HOME", "AC BACK", "AC FORWARD", "AC STOP", "AC REFRESH", "AC BOOKMARKS", "SOFT LEFT",
          "SOFT RIGHT", "CALL", "END CALL"}},
    };
    // clang-format on
    EnumNameIndex index;
    // Codes between two runs get no name at all. The run that starts at 4 ends with VOLUME DOWN at
    // 129 and the next starts at 133, so 130 to 132 are absent from the index. A name inserted in
    // or dropped from the middle of a run shifts every later name in that run by one, but leaves
    // the other runs alone.
    for (const Run& run : runs) {
        // Counting restarts at each run's own first code. In the run from 4, "A" is 4, "Z" is 29,
        // "1" is 30, "0" is 39 and "RETURN" is 40; digits follow the order 1 to 9 and then 0, so
        // they cannot be computed from the digit's value.
        uint32_t code = run.first;
        for (const char* name : run.names) index.Add(name, code++);
    }
    // The index is a local that is finished with here, so it is moved into the table instead of
    // being copied; it must not be used after this point.
    return EnumNameTable<SDL3Scancode>(std::move(index));
}

} // namespace

// Stands ahead of every definition so that it is constructed before the first of them and
// destroyed after the last. The common base pointer lets settings of different value types share
// one list. The vector does not own what it points to: the settings are static objects, so nothing
// may delete an entry.
std::vector<IConfigDef*> ConfigDefinitions;

// ------------------------------------------------------------- name tables

const EnumNameTable<ELanguage> LanguageNames = {
    {"English", ELanguage::English}, {"Japanese", ELanguage::Japanese}, {"German", ELanguage::German},
    {"French", ELanguage::French},   {"Spanish", ELanguage::Spanish},   {"Italian", ELanguage::Italian},
};

// A const object at namespace scope is private to its unit unless an extern declaration has been
// seen first, so a new table that other units need must also be declared in a header included
// above. Definitions hold the table's address, which is why one table can serve all four camera
// settings.
const EnumNameTable<ECameraRotationMode> CameraRotationModeNames = {
    {"Normal", ECameraRotationMode::Normal},
    {"Reverse", ECameraRotationMode::Reverse},
};

// The strings are what config.toml holds, so they are a file format and not display text; the
// wording shown for a value comes separately from ControllerIconsValueTexts. Changing a string
// here means that files already saved with the old one no longer match.
const EnumNameTable<EControllerIcons> ControllerIconsNames = {
    {"Auto", EControllerIcons::Auto},
    {"Xbox", EControllerIcons::Xbox},
    {"PlayStation2", EControllerIcons::PlayStation2},
    {"Gamecube", EControllerIcons::Gamecube},
};

// File names do not follow the enumerators letter for letter: LeftShoulder is "LB", LeftStick is
// "LS" and Misc1 is "MISC". The paddles alternate sides, so "PADDLE 1" and "PADDLE 3" are on the
// right and "PADDLE 2" and "PADDLE 4" on the left. Triggers appear beside the digital buttons, so
// a binding can swap one for the other, and "NONE" lets a file store EPadButton::None.
const EnumNameTable<EPadButton> PadButtonNames = {
    {"A", EPadButton::A},
    {"B", EPadButton::B},
    {"X", EPadButton::X},
    {"Y", EPadButton::Y},
    {"BACK", EPadButton::Back},
    {"GUIDE", EPadButton::Guide},
    {"START", EPadButton::Start},
    {"LS", EPadButton::LeftStick},
    {"RS", EPadButton::RightStick},
    {"LB", EPadButton::LeftShoulder},
    {"RB", EPadButton::RightShoulder},
    {"DPAD UP", EPadButton::DPadUp},
    {"DPAD DOWN", EPadButton::DPadDown},
    {"DPAD LEFT", EPadButton::DPadLeft},
    {"DPAD RIGHT", EPadButton::DPadRight},
    {"MISC", EPadButton::Misc1},
    {"PADDLE 1", EPadButton::RightPaddle1},
    {"PADDLE 2", EPadButton::LeftPaddle1},
    {"PADDLE 3", EPadButton::RightPaddle2},
    {"PADDLE 4", EPadButton::LeftPaddle2},
    {"TOUCHPAD", EPadButton::Touchpad},
    {"LT", EPadButton::LeftTrigger},
    {"RT", EPadButton::RightTrigger},
    {"NONE", EPadButton::None},
};

// Built by a function because the names come as numbered runs instead of name and value pairs. It
// has to precede the [Bindings] definitions, which take its address, so that it is complete before
// the first of them is constructed and still exists when the last is destroyed.
const EnumNameTable<SDL3Scancode> ScancodeNames = BuildScancodeNames();

// The position in this list does not choose the default. Japanese comes first here, yet
// VoiceLanguage starts as English because its definition names that enumerator.
const EnumNameTable<EVoiceLanguage> VoiceLanguageNames = {
    {"Japanese", EVoiceLanguage::Japanese},
    {"English", EVoiceLanguage::English},
};

// No entry depends on the platform, so a config.toml that says "D3D12" is understood in every
// build. Whether that API can be used on the machine has to be decided by the code that reads the
// setting.
const EnumNameTable<EGraphicsAPI> GraphicsAPINames = {
    {"Auto", EGraphicsAPI::Auto},
    {"D3D12", EGraphicsAPI::D3D12},
    {"Vulkan", EGraphicsAPI::Vulkan},
};

// Both spellings read; the one given last is written.
const EnumNameTable<EWindowState> WindowStateNames = {
    {"Normal", EWindowState::Normal},
    {"Maximised", EWindowState::Maximised},
    {"Maximized", EWindowState::Maximised},
};

// An enumerator cannot begin with a digit or contain a colon, so Ratio16x9 and its kind are paired
// with the usual written form, here "16:9". The match is by text: a ratio such as "8:5" is not an
// entry even though it equals 16:10.
const EnumNameTable<EAspectRatio> AspectRatioNames = {
    {"Auto", EAspectRatio::Auto},        {"4:3", EAspectRatio::Ratio4x3}, {"16:9", EAspectRatio::Ratio16x9},
    {"16:10", EAspectRatio::Ratio16x10}, {"5:4", EAspectRatio::Ratio5x4}, {"21:9", EAspectRatio::Ratio21x9},
};

// Three states, so this cannot be a bool setting: "Auto" is distinct from both fixed choices. "On"
// and "Off" are names in this table, not the true and false that the bool settings use.
const EnumNameTable<ETripleBuffering> TripleBufferingNames = {
    {"Auto", ETripleBuffering::Auto},
    {"On", ETripleBuffering::On},
    {"Off", ETripleBuffering::Off},
};

// One name for each value, so unlike WindowStateNames the order of the entries does not affect
// which spelling is written.
const EnumNameTable<EFMVAspectRatio> FMVAspectRatioNames = {
    {"Stretched", EFMVAspectRatio::Stretched},
    {"Fit", EFMVAspectRatio::Fit},
    {"Fill", EFMVAspectRatio::Fill},
};

// Gives the file a word instead of a frame rate. The number in FPS is a separate setting, and
// neither definition refers to the other.
const EnumNameTable<ECutsceneFramerate> CutsceneFramerateNames = {
    {"Original", ECutsceneFramerate::Original},
    {"Unlocked", ECutsceneFramerate::Unlocked},
};

// ------------------------------------------------------------- definitions

// [System]
ConfigDef<ELanguage> Config::Language("System", "Language", &LanguageOptionTexts, ELanguage::English, &LanguageNames,
                                      &LanguageValueTexts, kRestart);
// Localise follows this setting from now on.
[[maybe_unused]] static const bool gLanguageBound = (BindLanguageSource(&Config::Language.Value), true);
// Separate from Language in every respect: it has its own enum with two languages where Language
// has six, it is not the source bound for Localise, and it does not carry kRestart. Changing the
// text language therefore leaves this value as it was.
ConfigDef<EVoiceLanguage> Config::VoiceLanguage("System", "VoiceLanguage", &VoiceLanguageOptionTexts,
                                                EVoiceLanguage::English, &VoiceLanguageNames, &VoiceLanguageValueTexts);
// The usual form for a bool: section, key, option texts, default. No name table or value texts are
// passed, because those arguments belong to the enum form.
ConfigDef<bool> Config::Subtitles("System", "Subtitles", &SubtitlesOptionTexts, true);
ConfigDef<bool> Config::Hints("System", "Hints", &HintsOptionTexts, true);
ConfigDef<bool> Config::AchievementNotifications("System", "AchievementNotifications",
                                                 &AchievementNotificationsOptionTexts, true);
// The section and key strings together identify the value in config.toml, while the C++ name is
// only for the program. Renaming the variable is harmless to saved files; renaming the string
// leaves the old entry unmatched.
ConfigDef<bool> Config::ConfirmationPrompt("System", "ConfirmationPrompt", &ConfirmationPromptOptionTexts, true);
ConfigDef<bool> Config::EnablePartnerIntro("System", "EnablePartnerIntro", &EnablePartnerIntroOptionTexts, true);
// The short form, with no option texts at all. The bool follows the key directly, so this entry
// supplies no localised name or description, unlike the others in [System].
ConfigDef<bool> Config::ShowConsole("System", "ShowConsole", false);

// [Input]
ConfigDef<ECameraRotationMode> Config::HorizontalCamera1P("Input", "HorizontalCamera1P", &HorizontalCamera1POptionTexts,
                                                          ECameraRotationMode::Normal, &CameraRotationModeNames,
                                                          &CameraRotationModeValueTexts);
// Each player has a separate object with a separate key, but all four share one name table and one
// set of value texts. A new rotation mode is therefore added once, in CameraRotationModeNames and
// CameraRotationModeValueTexts, and not once for each player.
ConfigDef<ECameraRotationMode> Config::HorizontalCamera2P("Input", "HorizontalCamera2P", &HorizontalCamera2POptionTexts,
                                                          ECameraRotationMode::Normal, &CameraRotationModeNames,
                                                          &CameraRotationModeValueTexts);
ConfigDef<ECameraRotationMode> Config::HorizontalCamera3P("Input", "HorizontalCamera3P", &HorizontalCamera3POptionTexts,
                                                          ECameraRotationMode::Normal, &CameraRotationModeNames,
                                                          &CameraRotationModeValueTexts);
// The settings of players 3 and 4 are marked in this way throughout the table, while those of
// players 1 and 2 are not. A file saved with players 3 and 4 untouched thus contains no keys for
// them. The mark sits directly below its definition so that the two are moved or removed together.
[[maybe_unused]] static const bool gHorizontalCamera3POmitAtDefault = OmitAtDefault(Config::HorizontalCamera3P);
ConfigDef<ECameraRotationMode> Config::HorizontalCamera4P("Input", "HorizontalCamera4P", &HorizontalCamera4POptionTexts,
                                                          ECameraRotationMode::Normal, &CameraRotationModeNames,
                                                          &CameraRotationModeValueTexts);
// Every mark needs a variable name of its own, since they all share this unit's scope. The pattern
// is g, then the setting's name, then OmitAtDefault.
[[maybe_unused]] static const bool gHorizontalCamera4POmitAtDefault = OmitAtDefault(Config::HorizontalCamera4P);
ConfigDef<bool> Config::Vibration1P("Input", "Vibration1P", &Vibration1POptionTexts, true);
ConfigDef<bool> Config::Vibration2P("Input", "Vibration2P", &Vibration2POptionTexts, true);
ConfigDef<bool> Config::Vibration3P("Input", "Vibration3P", &Vibration3POptionTexts, true);
// The omission goes by the value and not by whether the user has touched it. Vibration3P starts as
// true, so switching it to false puts the key in the file and switching it back to true takes it
// out at the next save.
[[maybe_unused]] static const bool gVibration3POmitAtDefault = OmitAtDefault(Config::Vibration3P);
ConfigDef<bool> Config::Vibration4P("Input", "Vibration4P", &Vibration4POptionTexts, true);
[[maybe_unused]] static const bool gVibration4POmitAtDefault = OmitAtDefault(Config::Vibration4P);
// Off by default, while its neighbours for vibration are on. It is a single setting for the whole
// program and not one for each player, so it has no mark for omission.
ConfigDef<bool> Config::AllowBackgroundInput("Input", "AllowBackgroundInput", &AllowBackgroundInputOptionTexts, false);
// Auto is stored as a value in its own right, so the file records that the choice was left open
// and not which icon set it led to. The code that picks the icons has to resolve Auto itself.
ConfigDef<EControllerIcons> Config::ControllerIcons("Input", "ControllerIcons", &ControllerIconsOptionTexts,
                                                    EControllerIcons::Auto, &ControllerIconsNames,
                                                    &ControllerIconsValueTexts, kRestart);
ConfigDef<bool> Config::VantorPowerLEDSync("Input", "VantorPowerLEDSync", &VantorPowerLEDSyncOptionTexts, true);
// A fraction and not a percentage: 0.25f is a quarter. Nothing in this definition states a minimum
// or maximum, so limits cannot be read off this table.
ConfigDef<float> Config::ControllerLEDBrightness("Input", "ControllerLEDBrightness",
                                                 &ControllerLEDBrightnessOptionTexts, 0.25f);
// With a default of 0.0f this setting starts at its neutral end, and the matching sensitivities
// start at 1.0f. A scale and a threshold have different neutral values, so the two groups must not
// be given a common default.
ConfigDef<float> Config::StickDeadzone1P("Input", "StickDeadzone1P", &StickDeadzone1POptionTexts, 0.0f);
ConfigDef<float> Config::StickDeadzone2P("Input", "StickDeadzone2P", &StickDeadzone2POptionTexts, 0.0f);
ConfigDef<float> Config::StickDeadzone3P("Input", "StickDeadzone3P", &StickDeadzone3POptionTexts, 0.0f);
// Once this value is omitted, the file holds no record of what the default was at the time.
// Changing 0.0f in the definition above would therefore go unnoticed in older files, whereas
// StickDeadzone1P, which has no mark, is written even at its default.
[[maybe_unused]] static const bool gStickDeadzone3POmitAtDefault = OmitAtDefault(Config::StickDeadzone3P);
ConfigDef<float> Config::StickDeadzone4P("Input", "StickDeadzone4P", &StickDeadzone4POptionTexts, 0.0f);
[[maybe_unused]] static const bool gStickDeadzone4POmitAtDefault = OmitAtDefault(Config::StickDeadzone4P);
// Players are told apart by the digit in the key alone. The section is the same "Input" for all
// four, so dropping or repeating a digit would give two settings the same place in the file.
ConfigDef<float> Config::StickSensitivity1P("Input", "StickSensitivity1P", &StickSensitivity1POptionTexts, 1.0f);
ConfigDef<float> Config::StickSensitivity2P("Input", "StickSensitivity2P", &StickSensitivity2POptionTexts, 1.0f);
ConfigDef<float> Config::StickSensitivity3P("Input", "StickSensitivity3P", &StickSensitivity3POptionTexts, 1.0f);
// The default 1.0f has an exact binary form, as has the 0.0f of the dead zones, so a value set
// back to it is the same float and not merely a close one.
[[maybe_unused]] static const bool gStickSensitivity3POmitAtDefault = OmitAtDefault(Config::StickSensitivity3P);
ConfigDef<float> Config::StickSensitivity4P("Input", "StickSensitivity4P", &StickSensitivity4POptionTexts, 1.0f);
[[maybe_unused]] static const bool gStickSensitivity4POmitAtDefault = OmitAtDefault(Config::StickSensitivity4P);

// [Bindings]
ConfigDef<SDL3Scancode> Config::Key_A("Bindings", "Key_A", nullptr, MakeSDL3Scancode(27), &ScancodeNames, nullptr);
// The numbers are SDL scancodes and can be looked up in BuildScancodeNames: the letters start at
// 4, so 6 is the third letter and this setting is written as "C". By the same count Key_A is "X"
// (27), Key_X is "Z" (29) and Key_Y is "S" (22). The name of the setting is the pad button being
// imitated, not the key pressed.
ConfigDef<SDL3Scancode> Config::Key_B("Bindings", "Key_B", nullptr, MakeSDL3Scancode(6), &ScancodeNames, nullptr);
ConfigDef<SDL3Scancode> Config::Key_X("Bindings", "Key_X", nullptr, MakeSDL3Scancode(29), &ScancodeNames, nullptr);
ConfigDef<SDL3Scancode> Config::Key_Y("Bindings", "Key_Y", nullptr, MakeSDL3Scancode(22), &ScancodeNames, nullptr);
// The four directions default to the cluster T, G, F, H: 23 is up, 10 down, 9 left and 11 right.
// Scancodes name a position on the keyboard and not the character printed there, so the cluster
// keeps its shape on other layouts.
ConfigDef<SDL3Scancode> Config::Key_DPadUp("Bindings", "Key_DPadUp", nullptr, MakeSDL3Scancode(23), &ScancodeNames,
                                           nullptr);
ConfigDef<SDL3Scancode> Config::Key_DPadDown("Bindings", "Key_DPadDown", nullptr, MakeSDL3Scancode(10), &ScancodeNames,
                                             nullptr);
ConfigDef<SDL3Scancode> Config::Key_DPadLeft("Bindings", "Key_DPadLeft", nullptr, MakeSDL3Scancode(9), &ScancodeNames,
                                             nullptr);
ConfigDef<SDL3Scancode> Config::Key_DPadRight("Bindings", "Key_DPadRight", nullptr, MakeSDL3Scancode(11),
                                              &ScancodeNames, nullptr);
// Past the letters and digits the same run goes on with "RETURN" at 40, "ESCAPE" at 41 and
// "BACKSPACE" at 42, so Start is Return and Back is Backspace.
ConfigDef<SDL3Scancode> Config::Key_Start("Bindings", "Key_Start", nullptr, MakeSDL3Scancode(40), &ScancodeNames,
                                          nullptr);
ConfigDef<SDL3Scancode> Config::Key_Back("Bindings", "Key_Back", nullptr, MakeSDL3Scancode(42), &ScancodeNames,
                                         nullptr);
// Scancode 20 is Q, and Key_RightTrigger's 26 is W. A key is either down or up, so code that
// imitates an analogue trigger with it has no partial pull to report.
ConfigDef<SDL3Scancode> Config::Key_LeftTrigger("Bindings", "Key_LeftTrigger", nullptr, MakeSDL3Scancode(20),
                                                &ScancodeNames, nullptr);
ConfigDef<SDL3Scancode> Config::Key_RightTrigger("Bindings", "Key_RightTrigger", nullptr, MakeSDL3Scancode(26),
                                                 &ScancodeNames, nullptr);
// Scancode 8 is E, and 7 for the right bumper is D. The codes follow the alphabet and not the
// position of the keys, so adjacent numbers do not mean adjacent keys.
ConfigDef<SDL3Scancode> Config::Key_LeftBumper("Bindings", "Key_LeftBumper", nullptr, MakeSDL3Scancode(8),
                                               &ScancodeNames, nullptr);
ConfigDef<SDL3Scancode> Config::Key_RightBumper("Bindings", "Key_RightBumper", nullptr, MakeSDL3Scancode(7),
                                                &ScancodeNames, nullptr);
// Scancodes 54 and 55 are "COMMA" and "PERIOD", which are neighbours both in the table and on the
// keyboard.
ConfigDef<SDL3Scancode> Config::Key_LeftThumb("Bindings", "Key_LeftThumb", nullptr, MakeSDL3Scancode(54),
                                              &ScancodeNames, nullptr);
ConfigDef<SDL3Scancode> Config::Key_RightThumb("Bindings", "Key_RightThumb", nullptr, MakeSDL3Scancode(55),
                                               &ScancodeNames, nullptr);
// The left stick uses the arrow keys, whose codes run right 79, left 80, down 81, up 82. That is
// the reverse of the order in which the four settings are defined, so the numbers fall from here
// on.
ConfigDef<SDL3Scancode> Config::Key_LeftStickUp("Bindings", "Key_LeftStickUp", nullptr, MakeSDL3Scancode(82),
                                                &ScancodeNames, nullptr);
ConfigDef<SDL3Scancode> Config::Key_LeftStickDown("Bindings", "Key_LeftStickDown", nullptr, MakeSDL3Scancode(81),
                                                  &ScancodeNames, nullptr);
ConfigDef<SDL3Scancode> Config::Key_LeftStickLeft("Bindings", "Key_LeftStickLeft", nullptr, MakeSDL3Scancode(80),
                                                  &ScancodeNames, nullptr);
ConfigDef<SDL3Scancode> Config::Key_LeftStickRight("Bindings", "Key_LeftStickRight", nullptr, MakeSDL3Scancode(79),
                                                   &ScancodeNames, nullptr);
// The right stick uses I, K, J, L for up, down, left and right, which are 12, 14, 13 and 15.
// Sorting these numbers would swap down and left. With these, the 24 keyboard defaults are all
// different, so no key starts out doing two jobs.
ConfigDef<SDL3Scancode> Config::Key_RightStickUp("Bindings", "Key_RightStickUp", nullptr, MakeSDL3Scancode(12),
                                                 &ScancodeNames, nullptr);
ConfigDef<SDL3Scancode> Config::Key_RightStickDown("Bindings", "Key_RightStickDown", nullptr, MakeSDL3Scancode(14),
                                                   &ScancodeNames, nullptr);
ConfigDef<SDL3Scancode> Config::Key_RightStickLeft("Bindings", "Key_RightStickLeft", nullptr, MakeSDL3Scancode(13),
                                                   &ScancodeNames, nullptr);
ConfigDef<SDL3Scancode> Config::Key_RightStickRight("Bindings", "Key_RightStickRight", nullptr, MakeSDL3Scancode(15),
                                                    &ScancodeNames, nullptr);

// [Bindings1P]
ConfigDef<EPadButton> Config::Pad1P_A("Bindings1P", "Pad1P_A", nullptr, EPadButton::A, &PadButtonNames, nullptr);
// Both option text arguments are nullptr throughout the binding sections, so these settings carry
// no localised name or value texts; the key and the name from PadButtonNames are all they have.
// There is no keyboard counterpart for each player: [Bindings] exists once, the pad sections four
// times.
ConfigDef<EPadButton> Config::Pad1P_B("Bindings1P", "Pad1P_B", nullptr, EPadButton::B, &PadButtonNames, nullptr);
ConfigDef<EPadButton> Config::Pad1P_X("Bindings1P", "Pad1P_X", nullptr, EPadButton::X, &PadButtonNames, nullptr);
ConfigDef<EPadButton> Config::Pad1P_Y("Bindings1P", "Pad1P_Y", nullptr, EPadButton::Y, &PadButtonNames, nullptr);
// Triggers are bound as buttons through the same enum, and the file shows "LT" for this default.
// Exchanging it with a shoulder button is a matter of writing "LB" here and "LT" under
// Pad1P_White.
ConfigDef<EPadButton> Config::Pad1P_LeftTrigger("Bindings1P", "Pad1P_LeftTrigger", nullptr, EPadButton::LeftTrigger,
                                                &PadButtonNames, nullptr);
ConfigDef<EPadButton> Config::Pad1P_RightTrigger("Bindings1P", "Pad1P_RightTrigger", nullptr, EPadButton::RightTrigger,
                                                 &PadButtonNames, nullptr);
ConfigDef<EPadButton> Config::Pad1P_Start("Bindings1P", "Pad1P_Start", nullptr, EPadButton::Start, &PadButtonNames,
                                          nullptr);
ConfigDef<EPadButton> Config::Pad1P_Back("Bindings1P", "Pad1P_Back", nullptr, EPadButton::Back, &PadButtonNames,
                                         nullptr);
// The stick directions have no pad bindings, only keyboard ones, so each pad section has 16
// entries where [Bindings] has 24.
ConfigDef<EPadButton> Config::Pad1P_DPadUp("Bindings1P", "Pad1P_DPadUp", nullptr, EPadButton::DPadUp, &PadButtonNames,
                                           nullptr);
ConfigDef<EPadButton> Config::Pad1P_DPadDown("Bindings1P", "Pad1P_DPadDown", nullptr, EPadButton::DPadDown,
                                             &PadButtonNames, nullptr);
ConfigDef<EPadButton> Config::Pad1P_DPadLeft("Bindings1P", "Pad1P_DPadLeft", nullptr, EPadButton::DPadLeft,
                                             &PadButtonNames, nullptr);
ConfigDef<EPadButton> Config::Pad1P_DPadRight("Bindings1P", "Pad1P_DPadRight", nullptr, EPadButton::DPadRight,
                                              &PadButtonNames, nullptr);
// White and Black are the only pad settings whose names differ in kind from their defaults: White
// starts as the left shoulder, written "LB", and Black as the right one, written "RB". The
// keyboard section calls the corresponding pair Key_LeftBumper and Key_RightBumper.
ConfigDef<EPadButton> Config::Pad1P_White("Bindings1P", "Pad1P_White", nullptr, EPadButton::LeftShoulder,
                                          &PadButtonNames, nullptr);
ConfigDef<EPadButton> Config::Pad1P_Black("Bindings1P", "Pad1P_Black", nullptr, EPadButton::RightShoulder,
                                          &PadButtonNames, nullptr);
ConfigDef<EPadButton> Config::Pad1P_LeftThumb("Bindings1P", "Pad1P_LeftThumb", nullptr, EPadButton::LeftStick,
                                              &PadButtonNames, nullptr);
ConfigDef<EPadButton> Config::Pad1P_RightThumb("Bindings1P", "Pad1P_RightThumb", nullptr, EPadButton::RightStick,
                                               &PadButtonNames, nullptr);

// [Bindings2P]
ConfigDef<EPadButton> Config::Pad2P_A("Bindings2P", "Pad2P_A", nullptr, EPadButton::A, &PadButtonNames, nullptr);
// The section name changes along with the key, so "Pad2P_B" lives in [Bindings2P]. When a block is
// copied for another player, the C++ name, the section and the key must all be changed; a missed
// string would still compile and would direct two objects to one entry.
ConfigDef<EPadButton> Config::Pad2P_B("Bindings2P", "Pad2P_B", nullptr, EPadButton::B, &PadButtonNames, nullptr);
ConfigDef<EPadButton> Config::Pad2P_X("Bindings2P", "Pad2P_X", nullptr, EPadButton::X, &PadButtonNames, nullptr);
ConfigDef<EPadButton> Config::Pad2P_Y("Bindings2P", "Pad2P_Y", nullptr, EPadButton::Y, &PadButtonNames, nullptr);
ConfigDef<EPadButton> Config::Pad2P_LeftTrigger("Bindings2P", "Pad2P_LeftTrigger", nullptr, EPadButton::LeftTrigger,
                                                &PadButtonNames, nullptr);
ConfigDef<EPadButton> Config::Pad2P_RightTrigger("Bindings2P", "Pad2P_RightTrigger", nullptr, EPadButton::RightTrigger,
                                                 &PadButtonNames, nullptr);
ConfigDef<EPadButton> Config::Pad2P_Start("Bindings2P", "Pad2P_Start", nullptr, EPadButton::Start, &PadButtonNames,
                                          nullptr);
ConfigDef<EPadButton> Config::Pad2P_Back("Bindings2P", "Pad2P_Back", nullptr, EPadButton::Back, &PadButtonNames,
                                         nullptr);
ConfigDef<EPadButton> Config::Pad2P_DPadUp("Bindings2P", "Pad2P_DPadUp", nullptr, EPadButton::DPadUp, &PadButtonNames,
                                           nullptr);
ConfigDef<EPadButton> Config::Pad2P_DPadDown("Bindings2P", "Pad2P_DPadDown", nullptr, EPadButton::DPadDown,
                                             &PadButtonNames, nullptr);
ConfigDef<EPadButton> Config::Pad2P_DPadLeft("Bindings2P", "Pad2P_DPadLeft", nullptr, EPadButton::DPadLeft,
                                             &PadButtonNames, nullptr);
ConfigDef<EPadButton> Config::Pad2P_DPadRight("Bindings2P", "Pad2P_DPadRight", nullptr, EPadButton::DPadRight,
                                              &PadButtonNames, nullptr);
// The defaults are the same for every player, so what separates player 2 from player 1 is the
// setting object and not the button it holds.
ConfigDef<EPadButton> Config::Pad2P_White("Bindings2P", "Pad2P_White", nullptr, EPadButton::LeftShoulder,
                                          &PadButtonNames, nullptr);
ConfigDef<EPadButton> Config::Pad2P_Black("Bindings2P", "Pad2P_Black", nullptr, EPadButton::RightShoulder,
                                          &PadButtonNames, nullptr);
ConfigDef<EPadButton> Config::Pad2P_LeftThumb("Bindings2P", "Pad2P_LeftThumb", nullptr, EPadButton::LeftStick,
                                              &PadButtonNames, nullptr);
ConfigDef<EPadButton> Config::Pad2P_RightThumb("Bindings2P", "Pad2P_RightThumb", nullptr, EPadButton::RightStick,
                                               &PadButtonNames, nullptr);

// [Bindings3P]
ConfigDef<EPadButton> Config::Pad3P_A("Bindings3P", "Pad3P_A", nullptr, EPadButton::A, &PadButtonNames, nullptr);
// In this section every setting is marked, so while player 3 keeps all default bindings there is
// not a single key to write for [Bindings3P].
[[maybe_unused]] static const bool gPad3P_AOmitAtDefault = OmitAtDefault(Config::Pad3P_A);
ConfigDef<EPadButton> Config::Pad3P_B("Bindings3P", "Pad3P_B", nullptr, EPadButton::B, &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad3P_BOmitAtDefault = OmitAtDefault(Config::Pad3P_B);
ConfigDef<EPadButton> Config::Pad3P_X("Bindings3P", "Pad3P_X", nullptr, EPadButton::X, &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad3P_XOmitAtDefault = OmitAtDefault(Config::Pad3P_X);
ConfigDef<EPadButton> Config::Pad3P_Y("Bindings3P", "Pad3P_Y", nullptr, EPadButton::Y, &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad3P_YOmitAtDefault = OmitAtDefault(Config::Pad3P_Y);
ConfigDef<EPadButton> Config::Pad3P_LeftTrigger("Bindings3P", "Pad3P_LeftTrigger", nullptr, EPadButton::LeftTrigger,
                                                &PadButtonNames, nullptr);
// Marks are independent of each other. Rebinding only this trigger makes only Pad3P_LeftTrigger
// appear in the file, and the other fifteen stay out, so a partly filled section is normal.
[[maybe_unused]] static const bool gPad3P_LeftTriggerOmitAtDefault = OmitAtDefault(Config::Pad3P_LeftTrigger);
ConfigDef<EPadButton> Config::Pad3P_RightTrigger("Bindings3P", "Pad3P_RightTrigger", nullptr, EPadButton::RightTrigger,
                                                 &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad3P_RightTriggerOmitAtDefault = OmitAtDefault(Config::Pad3P_RightTrigger);
ConfigDef<EPadButton> Config::Pad3P_Start("Bindings3P", "Pad3P_Start", nullptr, EPadButton::Start, &PadButtonNames,
                                          nullptr);
[[maybe_unused]] static const bool gPad3P_StartOmitAtDefault = OmitAtDefault(Config::Pad3P_Start);
ConfigDef<EPadButton> Config::Pad3P_Back("Bindings3P", "Pad3P_Back", nullptr, EPadButton::Back, &PadButtonNames,
                                         nullptr);
[[maybe_unused]] static const bool gPad3P_BackOmitAtDefault = OmitAtDefault(Config::Pad3P_Back);
ConfigDef<EPadButton> Config::Pad3P_DPadUp("Bindings3P", "Pad3P_DPadUp", nullptr, EPadButton::DPadUp, &PadButtonNames,
                                           nullptr);
[[maybe_unused]] static const bool gPad3P_DPadUpOmitAtDefault = OmitAtDefault(Config::Pad3P_DPadUp);
ConfigDef<EPadButton> Config::Pad3P_DPadDown("Bindings3P", "Pad3P_DPadDown", nullptr, EPadButton::DPadDown,
                                             &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad3P_DPadDownOmitAtDefault = OmitAtDefault(Config::Pad3P_DPadDown);
ConfigDef<EPadButton> Config::Pad3P_DPadLeft("Bindings3P", "Pad3P_DPadLeft", nullptr, EPadButton::DPadLeft,
                                             &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad3P_DPadLeftOmitAtDefault = OmitAtDefault(Config::Pad3P_DPadLeft);
ConfigDef<EPadButton> Config::Pad3P_DPadRight("Bindings3P", "Pad3P_DPadRight", nullptr, EPadButton::DPadRight,
                                              &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad3P_DPadRightOmitAtDefault = OmitAtDefault(Config::Pad3P_DPadRight);
ConfigDef<EPadButton> Config::Pad3P_White("Bindings3P", "Pad3P_White", nullptr, EPadButton::LeftShoulder,
                                          &PadButtonNames, nullptr);
// The comparison concerns this setting's own default, LeftShoulder, and not EPadButton::None. A
// binding deliberately set to "NONE" differs from the default and is therefore written.
[[maybe_unused]] static const bool gPad3P_WhiteOmitAtDefault = OmitAtDefault(Config::Pad3P_White);
ConfigDef<EPadButton> Config::Pad3P_Black("Bindings3P", "Pad3P_Black", nullptr, EPadButton::RightShoulder,
                                          &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad3P_BlackOmitAtDefault = OmitAtDefault(Config::Pad3P_Black);
ConfigDef<EPadButton> Config::Pad3P_LeftThumb("Bindings3P", "Pad3P_LeftThumb", nullptr, EPadButton::LeftStick,
                                              &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad3P_LeftThumbOmitAtDefault = OmitAtDefault(Config::Pad3P_LeftThumb);
ConfigDef<EPadButton> Config::Pad3P_RightThumb("Bindings3P", "Pad3P_RightThumb", nullptr, EPadButton::RightStick,
                                               &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad3P_RightThumbOmitAtDefault = OmitAtDefault(Config::Pad3P_RightThumb);

// [Bindings4P]
ConfigDef<EPadButton> Config::Pad4P_A("Bindings4P", "Pad4P_A", nullptr, EPadButton::A, &PadButtonNames, nullptr);
// OmitAtDefault is a template because settings of different value types are unrelated classes to
// it; the type is deduced from the argument, so the same call works here for a pad binding and
// earlier for a float or a bool.
[[maybe_unused]] static const bool gPad4P_AOmitAtDefault = OmitAtDefault(Config::Pad4P_A);
ConfigDef<EPadButton> Config::Pad4P_B("Bindings4P", "Pad4P_B", nullptr, EPadButton::B, &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad4P_BOmitAtDefault = OmitAtDefault(Config::Pad4P_B);
ConfigDef<EPadButton> Config::Pad4P_X("Bindings4P", "Pad4P_X", nullptr, EPadButton::X, &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad4P_XOmitAtDefault = OmitAtDefault(Config::Pad4P_X);
ConfigDef<EPadButton> Config::Pad4P_Y("Bindings4P", "Pad4P_Y", nullptr, EPadButton::Y, &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad4P_YOmitAtDefault = OmitAtDefault(Config::Pad4P_Y);
ConfigDef<EPadButton> Config::Pad4P_LeftTrigger("Bindings4P", "Pad4P_LeftTrigger", nullptr, EPadButton::LeftTrigger,
                                                &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad4P_LeftTriggerOmitAtDefault = OmitAtDefault(Config::Pad4P_LeftTrigger);
ConfigDef<EPadButton> Config::Pad4P_RightTrigger("Bindings4P", "Pad4P_RightTrigger", nullptr, EPadButton::RightTrigger,
                                                 &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad4P_RightTriggerOmitAtDefault = OmitAtDefault(Config::Pad4P_RightTrigger);
ConfigDef<EPadButton> Config::Pad4P_Start("Bindings4P", "Pad4P_Start", nullptr, EPadButton::Start, &PadButtonNames,
                                          nullptr);
[[maybe_unused]] static const bool gPad4P_StartOmitAtDefault = OmitAtDefault(Config::Pad4P_Start);
ConfigDef<EPadButton> Config::Pad4P_Back("Bindings4P", "Pad4P_Back", nullptr, EPadButton::Back, &PadButtonNames,
                                         nullptr);
[[maybe_unused]] static const bool gPad4P_BackOmitAtDefault = OmitAtDefault(Config::Pad4P_Back);
ConfigDef<EPadButton> Config::Pad4P_DPadUp("Bindings4P", "Pad4P_DPadUp", nullptr, EPadButton::DPadUp, &PadButtonNames,
                                           nullptr);
[[maybe_unused]] static const bool gPad4P_DPadUpOmitAtDefault = OmitAtDefault(Config::Pad4P_DPadUp);
ConfigDef<EPadButton> Config::Pad4P_DPadDown("Bindings4P", "Pad4P_DPadDown", nullptr, EPadButton::DPadDown,
                                             &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad4P_DPadDownOmitAtDefault = OmitAtDefault(Config::Pad4P_DPadDown);
ConfigDef<EPadButton> Config::Pad4P_DPadLeft("Bindings4P", "Pad4P_DPadLeft", nullptr, EPadButton::DPadLeft,
                                             &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad4P_DPadLeftOmitAtDefault = OmitAtDefault(Config::Pad4P_DPadLeft);
ConfigDef<EPadButton> Config::Pad4P_DPadRight("Bindings4P", "Pad4P_DPadRight", nullptr, EPadButton::DPadRight,
                                              &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad4P_DPadRightOmitAtDefault = OmitAtDefault(Config::Pad4P_DPadRight);
ConfigDef<EPadButton> Config::Pad4P_White("Bindings4P", "Pad4P_White", nullptr, EPadButton::LeftShoulder,
                                          &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad4P_WhiteOmitAtDefault = OmitAtDefault(Config::Pad4P_White);
ConfigDef<EPadButton> Config::Pad4P_Black("Bindings4P", "Pad4P_Black", nullptr, EPadButton::RightShoulder,
                                          &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad4P_BlackOmitAtDefault = OmitAtDefault(Config::Pad4P_Black);
ConfigDef<EPadButton> Config::Pad4P_LeftThumb("Bindings4P", "Pad4P_LeftThumb", nullptr, EPadButton::LeftStick,
                                              &PadButtonNames, nullptr);
[[maybe_unused]] static const bool gPad4P_LeftThumbOmitAtDefault = OmitAtDefault(Config::Pad4P_LeftThumb);
ConfigDef<EPadButton> Config::Pad4P_RightThumb("Bindings4P", "Pad4P_RightThumb", nullptr, EPadButton::RightStick,
                                               &PadButtonNames, nullptr);
// The last mark in the table. Everything after it has no mark and keeps its key in the file even
// at its default.
[[maybe_unused]] static const bool gPad4P_RightThumbOmitAtDefault = OmitAtDefault(Config::Pad4P_RightThumb);

// [Audio]
ConfigDef<float> Config::MasterVolume("Audio", "MasterVolume", &MasterVolumeOptionTexts, 1.0f);
// Each volume is held as it stands. Nothing here scales music, effects, voices or cutscenes by
// MasterVolume, so code that mixes sound has to combine the two values itself. With all five at
// 1.0f, any product of them is 1.0f again.
ConfigDef<float> Config::MusicVolume("Audio", "MusicVolume", &MusicVolumeOptionTexts, 1.0f);
ConfigDef<float> Config::EffectsVolume("Audio", "EffectsVolume", &EffectsVolumeOptionTexts, 1.0f);
ConfigDef<float> Config::VoicesVolume("Audio", "VoicesVolume", &VoicesVolumeOptionTexts, 1.0f);
ConfigDef<float> Config::CutsceneVolume("Audio", "CutsceneVolume", &CutsceneVolumeOptionTexts, 1.0f);
// A policy switch kept apart from the volumes, so muting on loss of focus need not overwrite a
// stored volume with 0 and then restore it.
ConfigDef<bool> Config::MuteOnFocusLost("Audio", "MuteOnFocusLost", &MuteOnFocusLostOptionTexts, true);
ConfigDef<bool> Config::IdleVantorPowersMusic("Audio", "IdleVantorPowersMusic", &IdleVantorPowersMusicOptionTexts,
                                              true);
// The only bool in [Audio] that is off by default; the two above it start on.
ConfigDef<bool> Config::MusicAttenuation("Audio", "MusicAttenuation", &MusicAttenuationOptionTexts, false);

// [Video]
ConfigDef<std::string> Config::GraphicsDevice("Video", "GraphicsDevice", "", kRestart);
// The default is a named marker and not a coordinate. Code that reads either position must
// recognise or pass on kWindowPositionCentred before doing arithmetic with it. Positions are
// signed ints, since a window can lie left of or above the primary monitor.
ConfigDef<int> Config::WindowX("Video", "WindowX", kWindowPositionCentred);
ConfigDef<int> Config::WindowY("Video", "WindowY", kWindowPositionCentred);
// Width and height are two independent settings, and the starting pair 640 by 480 has the shape
// 4:3. Nothing here keeps them in proportion, so changing one alone changes the shape of the
// window.
ConfigDef<int> Config::WindowWidth("Video", "WindowWidth", 640);
ConfigDef<int> Config::WindowHeight("Video", "WindowHeight", 480);
// An enum setting without option texts still needs its name table, because that is what turns the
// value into file text. The two nullptr arguments are not interchangeable with it: the first
// stands for the option texts, the last for the value texts.
ConfigDef<EWindowState> Config::WindowState("Video", "WindowState", nullptr, EWindowState::Normal, &WindowStateNames,
                                            nullptr);
// Stored as an index, with 0 as the default. A saved index can outlive the monitor it referred to,
// so it should be checked against the displays present before use.
ConfigDef<int> Config::Monitor("Video", "Monitor", &MonitorOptionTexts, 0);
ConfigDef<bool> Config::Fullscreen("Video", "Fullscreen", &FullscreenOptionTexts, true);
// Auto is the default and is kept as such in the file, so the ratio follows whatever the reading
// code derives at run time. This is independent of FMVAspectRatio, which has its own enum and its
// own default, Fit.
ConfigDef<EAspectRatio> Config::AspectRatio("Video", "AspectRatio", &AspectRatioOptionTexts, EAspectRatio::Auto,
                                            &AspectRatioNames, &AspectRatioValueTexts);
// Signed, because its default is -1. Code that uses the value as an index has to handle that case
// first, as a conversion to an unsigned type would turn -1 into the largest value of that type.
ConfigDef<int> Config::WindowSize("Video", "WindowSize", &WindowSizeOptionTexts, -1);
// A factor, so 1.0f leaves a size unchanged and 0.5f would halve each dimension, which leaves a
// quarter of the pixels.
ConfigDef<float> Config::ResolutionScale("Video", "ResolutionScale", &ResolutionScaleOptionTexts, 1.0f);
ConfigDef<EFMVAspectRatio> Config::FMVAspectRatio("Video", "FMVAspectRatio", &FMVAspectRatioOptionTexts,
                                                  EFMVAspectRatio::Fit, &FMVAspectRatioNames,
                                                  &FMVAspectRatioValueTexts);
// The default is 0.0f, so this value must not be used as a divisor without a check.
ConfigDef<float> Config::MaxHUDWidth("Video", "MaxHUDWidth", &MaxHUDWidthOptionTexts, 0.0f);
ConfigDef<bool> Config::VSync("Video", "VSync", &VSyncOptionTexts, true);
// Has names for the file but no localised texts, although VSync just above has them. The two are
// separate settings, and this definition does not link them.
ConfigDef<ETripleBuffering> Config::TripleBuffering("Video", "TripleBuffering", nullptr, ETripleBuffering::Auto,
                                                    &TripleBufferingNames, nullptr);
// A rate in whole frames per second: 60 gives about 16.7 milliseconds for a frame. Code that turns
// it into a duration has to divide in floating point or in a finer unit, since 1000 / 60 in whole
// numbers gives 16 and runs slightly fast.
ConfigDef<int> Config::FPS("Video", "FPS", &FPSOptionTexts, 60);
ConfigDef<ECutsceneFramerate> Config::CutsceneFramerate("Video", "CutsceneFramerate", &CutsceneFramerateOptionTexts,
                                                        ECutsceneFramerate::Original, &CutsceneFramerateNames,
                                                        &CutsceneFramerateValueTexts);
// The default is the middle of the range from 0 to 1, so unlike the volumes it starts with equal
// distance to either side of it.
ConfigDef<float> Config::Brightness("Video", "Brightness", &BrightnessOptionTexts, 0.5f);
ConfigDef<float> Config::BloomIntensity("Video", "BloomIntensity", &BloomIntensityOptionTexts, 0.7f);
// The u suffix gives the literal the setting's own unsigned type. A negative number has no
// representation here, so it must be rejected before it is stored and not after.
ConfigDef<unsigned int> Config::AnisotropicFiltering("Video", "AnisotropicFiltering", 16u);
// The fullest form of an enum definition: option texts, default, name table, value texts and the
// trailing flag. GraphicsDevice in the same section carries the flag too, in the shorter form for
// a plain string.
ConfigDef<EGraphicsAPI> Config::GraphicsAPI("Video", "GraphicsAPI", &GraphicsAPIOptionTexts, EGraphicsAPI::Auto,
                                            &GraphicsAPINames, &GraphicsAPIValueTexts, kRestart);
ConfigDef<bool> Config::ShowFPS("Video", "ShowFPS", &ShowFPSOptionTexts, false);
// The 0.7f has no exact binary form, so code should not compare this value for equality with the
// double 0.7; the two differ.
ConfigDef<float> Config::ProfilerFontScale("Video", "ProfilerFontScale", 0.7f);
ConfigDef<unsigned int> Config::MaxFrameLatency("Video", "MaxFrameLatency", 2u);

// [Codes]
ConfigDef<bool, kConfigHidden> Config::QuickBoot("Codes", "QuickBoot", false);
// The second template argument is part of the type, so the declaration in the Config namespace has
// to carry kConfigHidden as well; if only one side has it, the two disagree and the unit does not
// compile. No code in this section has option texts, and every bool in it starts as false.
ConfigDef<bool, kConfigHidden> Config::InfiniteLives("Codes", "InfiniteLives", false);
ConfigDef<bool, kConfigHidden> Config::AllStagesUnlocked("Codes", "AllStagesUnlocked", false);
ConfigDef<bool, kConfigHidden> Config::UseOfficialTitleOnTitleBar("Codes", "UseOfficialTitleOnTitleBar", false);
ConfigDef<bool, kConfigHidden> Config::EasyCaldrisUnlock("Codes", "EasyCaldrisUnlock", false);
ConfigDef<bool, kConfigHidden> Config::InfiniteAmmo("Codes", "InfiniteAmmo", false);
ConfigDef<bool, kConfigHidden> Config::FillVantorControlGaugeOnInput("Codes", "FillVantorControlGaugeOnInput", false);
ConfigDef<bool, kConfigHidden> Config::FillVantorBlastGaugeOnInput("Codes", "FillVantorBlastGaugeOnInput", false);
ConfigDef<bool, kConfigHidden> Config::VacuumAnyEnemy("Codes", "VacuumAnyEnemy", false);
ConfigDef<bool, kConfigHidden> Config::VacuumGivePointsOnFireSuck("Codes", "VacuumGivePointsOnFireSuck", false);
ConfigDef<bool, kConfigHidden> Config::XboxEarlyTargetBehavior("Codes", "XboxEarlyTargetBehavior", false);
ConfigDef<bool, kConfigHidden> Config::HoldLTForceJumpDash("Codes", "HoldLTForceJumpDash", false);
// The only entry in [Codes] that passes kRestart. The two settings below whose names begin with
// Ostrel are separate and do not carry it.
ConfigDef<bool, kConfigHidden> Config::OstrelMod("Codes", "OstrelMod", false, kRestart);
ConfigDef<bool, kConfigHidden>
    Config::OstrelModOriginalExpertRingDropBehavior("Codes", "OstrelModOriginalExpertRingDropBehavior", false);
ConfigDef<bool, kConfigHidden> Config::OstrelOriginalElecCodeEnemySpeed("Codes", "OstrelOriginalElecCodeEnemySpeed",
                                                                        false);
ConfigDef<bool, kConfigHidden> Config::ExtendedMultiplayer("Codes", "ExtendedMultiplayer", false);
// An unsigned count that starts at 2 although ExtendedMultiplayer above starts as false. The count
// therefore says nothing about whether the mode is on, and readers have to test the bool as well.
ConfigDef<unsigned int, kConfigHidden> Config::ExtendedMultiplayerPlayerCount("Codes", "ExtendedMultiplayerPlayerCount",
                                                                              2u);
// All four character ids start at -1 and are signed for that reason, in contrast to the unsigned
// player count above. With the default count of 2, the ids for the third and fourth player still
// exist and hold -1.
ConfigDef<int, kConfigHidden> Config::ExtendedMultiplayerP1CharId("Codes", "ExtendedMultiplayerP1CharId", -1);
ConfigDef<int, kConfigHidden> Config::ExtendedMultiplayerP2CharId("Codes", "ExtendedMultiplayerP2CharId", -1);
ConfigDef<int, kConfigHidden> Config::ExtendedMultiplayerP3CharId("Codes", "ExtendedMultiplayerP3CharId", -1);
ConfigDef<int, kConfigHidden> Config::ExtendedMultiplayerP4CharId("Codes", "ExtendedMultiplayerP4CharId", -1);
ConfigDef<bool, kConfigHidden> Config::PlayAsBattleCharacters("Codes", "PlayAsBattleCharacters", false);
ConfigDef<bool, kConfigHidden> Config::CorvaneAndroidsNoEmbeddedWeapons("Codes", "CorvaneAndroidsNoEmbeddedWeapons",
                                                                        false);
// The qualified name only compiles if config.h has already declared it in the Config namespace. To
// add a code, declare it there first and then define it here, at the place where its key should
// appear in config.toml.
ConfigDef<bool, kConfigHidden> Config::SelectModeExpertStages("Codes", "SelectModeExpertStages", false);
ConfigDef<bool, kConfigHidden>
    Config::SelectModeEnableCaldrisSkorrelSlots("Codes", "SelectModeEnableCaldrisSkorrelSlots", false);
ConfigDef<bool, kConfigHidden> Config::SkipLoadingAnyEvents("Codes", "SkipLoadingAnyEvents", false);
ConfigDef<bool, kConfigHidden> Config::SingleFrameInvulnRecovery("Codes", "SingleFrameInvulnRecovery", false);
// The last of the hidden settings. Being constructed late, it is among the first to be destroyed
// at exit, so code that runs during static destruction in other units cannot count on it.
ConfigDef<bool, kConfigHidden> Config::AllPartnersCanHomingAttack("Codes", "AllPartnersCanHomingAttack", false);

// [Update]
ConfigDef<bool> Config::CheckForUpdates("Update", "CheckForUpdates", true);
// A long long has at least 64 bits, so this can hold numbers beyond 2147483647, where a 32-bit int
// ends. As the last definition it is also the last key in the file and the first setting to be
// destroyed at exit.
ConfigDef<long long> Config::LastChecked("Update", "LastChecked", 0);
