// The operations of the setting definitions, on the program's own settings.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include <toml++/toml.h>

#include "config/config.h"
#include "config_test_support.h"
#include "locale/locale.h"

using namespace config_test;

namespace {

// The second argument is just the name toml++ gives the source in its error messages; no file is
// opened. Malformed text throws toml::parse_error, so a typing mistake fails the test.
toml::table Parse(std::string_view text) {
    return toml::parse(text, std::string_view("test.toml"));
}

bool LoadedFromFile(IConfigDef* def) {
    bool loaded = false;
    VisitTyped(def, [&](auto& typed) { loaded = typed.LoadedFromFile; });
    return loaded;
}

// The settings are objects shared by the whole program, so a value written in one test would still
// be there in the next. Resetting before each test makes it independent of what ran earlier in the
// process, and resetting after it hands the defaults on.
class ConfigDefTest : public testing::Test {
protected:
    void SetUp() override { ResetAllSettings(); }
    void TearDown() override { ResetAllSettings(); }
};

} // namespace

// What a key's TOML value loads as, by setting type: the value when the type
// and range are accepted, otherwise the default; the key counts as read
// either way.
TEST_F(ConfigDefTest, LoadConvertsEachTypeOrFallsBackToTheDefault) {
    // The row's toml text is pasted raw behind the key, so it carries its own quotes. A rejected
    // row tells something only where a conversion would differ from the default: ShowFPS starts as
    // false, so 1.0 and [true] would show as true if a bool took them.
    struct Case {
        const char* section;
        const char* key;
        // The number rows sit on the edges of each type. A float takes whole numbers up to 2^24 =
        // 16777216, up to which each integer has an exact float; 16777217 has none and gives 0.5.
        // An int takes a TOML float that is whole and in range: 30.0 gives 30, while 30.5 and
        // 2147483648.0, one past the maximum, give 60. An unsigned -1 gives the default 2 and does
        // not wrap round to 4294967295.
        const char* toml;
        // Too large a float such as 1e39 falls back, while 1e-50 is accepted and underflows to 0.
        // "Maximised" and "Maximized" both load as one value, which is formatted with the z.
        const char* loaded; // FormatValue(false) afterwards
    } cases[] = {
        // bool (default true)
        {"Video", "Fullscreen", "false", "false"},
        {"Video", "Fullscreen", "0", "false"},
        {"Video", "Fullscreen", "2", "true"},
        {"Video", "Fullscreen", "-1", "true"},
        {"Video", "ShowFPS", "0.0", "false"},
        {"Video", "ShowFPS", "1.0", "false"},
        {"Video", "ShowFPS", "\"true\"", "false"},
        {"Video", "ShowFPS", "[true]", "false"},
        // float (default 0.5)
        {"Video", "Brightness", "1", "1"},
        {"Video", "Brightness", "0.7", "0.7"},
        {"Video", "Brightness", "16777216", "16777216"},
        {"Video", "Brightness", "-16777216", "-16777216"},
        {"Video", "Brightness", "16777217", "0.5"},
        {"Video", "Brightness", "-16777217", "0.5"},
        {"Video", "Brightness", "1e39", "0.5"},
        {"Video", "Brightness", "-1e39", "0.5"},
        {"Video", "Brightness", "3.4028235e38", "3.4028235e+38"},
        {"Video", "Brightness", "1e-50", "0"},
        {"Video", "Brightness", "inf", "inf"},
        {"Video", "Brightness", "-inf", "-inf"},
        {"Video", "Brightness", "nan", "nan"},
        {"Video", "Brightness", "true", "0.5"},
        {"Video", "Brightness", "\"1\"", "0.5"},
        {"Video", "Brightness", "1979-05-27", "0.5"},
        // int (default 60)
        {"Video", "FPS", "true", "1"},
        {"Video", "FPS", "false", "0"},
        {"Video", "FPS", "2147483647", "2147483647"},
        {"Video", "FPS", "-2147483648", "-2147483648"},
        {"Video", "FPS", "2147483648", "60"},
        {"Video", "FPS", "-2147483649", "60"},
        {"Video", "FPS", "30.0", "30"},
        {"Video", "FPS", "30.5", "60"},
        {"Video", "FPS", "-2147483648.0", "-2147483648"},
        {"Video", "FPS", "2147483648.0", "60"},
        {"Video", "FPS", "inf", "60"},
        {"Video", "FPS", "nan", "60"},
        {"Video", "FPS", "\"30\"", "60"},
        {"Video", "FPS", "0x20", "32"},
        // unsigned int (default 2)
        {"Video", "MaxFrameLatency", "-1", "2"},
        {"Video", "MaxFrameLatency", "2.5", "2"},
        {"Video", "MaxFrameLatency", "3.0", "3"},
        {"Video", "MaxFrameLatency", "4294967295", "4294967295"},
        {"Video", "MaxFrameLatency", "4294967296", "2"},
        {"Video", "MaxFrameLatency", "-0.0", "0"},
        {"Video", "MaxFrameLatency", "true", "1"},
        // long long (default 0)
        {"Update", "LastChecked", "9223372036854775807", "9223372036854775807"},
        {"Update", "LastChecked", "-9223372036854775808", "-9223372036854775808"},
        {"Update", "LastChecked", "1.5e3", "1500"},
        {"Update", "LastChecked", "-9.223372036854775808e18", "-9223372036854775808"},
        {"Update", "LastChecked", "9.223372036854775808e18", "0"},
        {"Update", "LastChecked", "1.5", "0"},
        {"Update", "LastChecked", "true", "1"},
        {"Update", "LastChecked", "\"5\"", "0"},
        // std::string (default empty)
        {"Video", "GraphicsDevice", "\"GPU \\\"0\\\" \\\\ \\u00e9\"", "GPU \"0\" \\ \xC3\xA9"},
        {"Video", "GraphicsDevice", "'C:\\raw'", "C:\\raw"},
        {"Video", "GraphicsDevice", "1", ""},
        {"Video", "GraphicsDevice", "true", ""},
        // enumerations: exact names only
        {"System", "Language", "\"Italian\"", "Italian"},
        {"System", "Language", "\"english\"", "English"},
        {"System", "Language", "\"German\"", "German"},
        {"System", "Language", "1", "English"},
        {"System", "Language", "\"\"", "English"},
        {"System", "Language", "\" German\"", "English"},
        {"System", "VoiceLanguage", "\"Japanese\"", "Japanese"},
        {"Video", "WindowState", "\"Maximised\"", "Maximized"},
        {"Video", "WindowState", "\"Maximized\"", "Maximized"},
        {"Video", "GraphicsAPI", "\"VULKAN\"", "Auto"},
        {"Video", "GraphicsAPI", "\"Vulkan\"", "Vulkan"},
        {"Video", "AspectRatio", "\"16:10\"", "16:10"},
        {"Video", "AspectRatio", "\"N/A\"", "Auto"},
        {"Bindings1P", "Pad1P_A", "\"NONE\"", "NONE"},
        {"Bindings1P", "Pad1P_A", "\"PADDLE 1\"", "PADDLE 1"},
        {"Bindings1P", "Pad1P_White", "\"lb\"", "LB"},
        {"Bindings", "Key_Start", "\"KP ENTER\"", "KP ENTER"},
        {"Bindings", "Key_A", "\"Return\"", "X"},
        {"Bindings", "Key_A", "\"END CALL\"", "END CALL"},
        {"Bindings", "Key_A", "27", "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.section << "." << c.key << " = " << c.toml);
        IConfigDef* def = FindDef(c.section, c.key);
        ASSERT_NE(def, nullptr);
        // Many rows share one key, so the previous row's result has to go first. Otherwise a load
        // that did nothing could still pass on the value left behind.
        ResetAllSettings();
        def->LoadFromTable(Parse(fmt::format("[{}]\n{} = {}\n", c.section, c.key, c.toml)));
        // Comparing the formatted text lets one table cover all the types. It also makes nan
        // checkable, since a NaN compared as a number is unequal even to itself.
        EXPECT_EQ(def->FormatValue(false), c.loaded);
        EXPECT_TRUE(LoadedFromFile(def));
    }
    // The numbers behind the names.
    ResetAllSettings();
    toml::table root = Parse("[System]\nLanguage = \"Italian\"\nVoiceLanguage = \"Japanese\"\n"
                             "[Bindings]\nKey_Start = \"KP ENTER\"\n[Bindings1P]\nPad1P_A = \"PADDLE 1\"\n");
    for (IConfigDef* def : ConfigDefinitions) def->LoadFromTable(root);
    EXPECT_EQ(static_cast<uint32_t>(Config::Language.Value), 6u);
    // The same name has different numbers in the two settings: "Japanese" is 0 here, while the
    // Language setting's Japanese is 2. Numbers must not be carried over from one to the other.
    EXPECT_EQ(static_cast<uint32_t>(Config::VoiceLanguage.Value), 0u);
    EXPECT_EQ(static_cast<uint32_t>(Config::Key_Start.Value), 88u);
    EXPECT_EQ(static_cast<uint32_t>(Config::Pad1P_A.Value), 16u);
}

// The fallback is the default, never the value held before the load.
TEST_F(ConfigDefTest, RejectedValueGivesTheDefaultNotTheOldValue) {
    // 144 is neither the default nor anything the file offers, so the 60 below can only come from
    // the fallback.
    Config::FPS.Value = 144;
    Config::FPS.LoadFromTable(Parse("[Video]\nFPS = \"fast\"\n"));
    EXPECT_EQ(Config::FPS.Value, 60);
}

// LoadFromTable has three outcomes here. Without a section table it leaves value, flag and
// callback untouched. With the section but not the key it sets the default and calls the callback,
// leaving the flag. With the key it also sets the flag, even when the value is rejected. The
// callback runs whether or not the value changed: the last [Video] load finds 0.5, leaves 0.5 and
// still counts as the third call.
TEST_F(ConfigDefTest, MissingSectionOrKeyAndTheChangedCallback) {
    int calls = 0;
    // The lambda refers to the local counter, so it must not be called through the program-wide
    // setting once this test has returned.
    Config::Brightness.ChangedCallback = [&](ConfigDef<float>* def) {
        EXPECT_EQ(def, &Config::Brightness);
        ++calls;
    };

    // No section, or a section that is not a table: nothing happens.
    Config::Brightness.Value = 0.9f;
    Config::Brightness.LoadFromTable(Parse("[Audio]\nBrightness = 0.1\n"));
    Config::Brightness.LoadFromTable(Parse("Video = 5\n"));
    Config::Brightness.LoadFromTable(Parse("Video = [1, 2]\n"));
    EXPECT_EQ(Config::Brightness.Value, 0.9f);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(Config::Brightness.LoadedFromFile);

    // The section without the key: the default, the callback, not read.
    Config::Brightness.LoadFromTable(Parse("[Video]\nFPS = 30\n"));
    EXPECT_EQ(Config::Brightness.Value, 0.5f);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(Config::Brightness.LoadedFromFile);

    // A rejected value still counts as read, and LoadedFromFile never goes back.
    Config::Brightness.LoadFromTable(Parse("[Video]\nBrightness = \"x\"\n"));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(Config::Brightness.LoadedFromFile);
    Config::Brightness.LoadFromTable(Parse("[Video]\n"));
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(Config::Brightness.LoadedFromFile);

    // Keys are compared exactly.
    Config::Brightness.Value = 0.9f;
    // Loading does not clear the flag, so it is cleared by hand; the key read above would
    // otherwise make the last check fail.
    Config::Brightness.LoadedFromFile = false;
    // [video] is a different table from [Video], so its 0.1 is not seen. [Video] is found but
    // holds only brightness, which counts as a missing key: the value goes from 0.9 to 0.5 and the
    // flag stays false.
    Config::Brightness.LoadFromTable(Parse("[video]\nBrightness = 0.1\n[Video]\nbrightness = 0.2\n"));
    EXPECT_EQ(Config::Brightness.Value, 0.5f);
    EXPECT_FALSE(Config::Brightness.LoadedFromFile);
}

// FormatValue(false) gives the bare text, FormatValue(true) the form for the file, which adds
// quotes to names and strings. Floats are written so that the load rules accept them again: 2e7
// written as the integer 20000000 is beyond 2^24 and would load as the default, so it gets ".0",
// while 16777216 can stay whole.
TEST_F(ConfigDefTest, FormatValueAndEntry) {
    struct Case {
        IConfigDef* def;
        std::function<void()> set;
        const char* plain;
        const char* quoted;
    } cases[] = {
        {&Config::ResolutionScale, [] { Config::ResolutionScale.Value = 1.0f; }, "1", "1"},
        {&Config::ResolutionScale, [] { Config::ResolutionScale.Value = 0.5f; }, "0.5", "0.5"},
        {&Config::BloomIntensity, [] {}, "0.7", "0.7"},
        {&Config::Brightness, [] { Config::Brightness.Value = 1e20f; }, "1e+20", "1e+20"},
        {&Config::Brightness, [] { Config::Brightness.Value = 1e-5f; }, "1e-05", "1e-05"},
        // A whole float beyond 2^24 keeps a fraction so it reads back as itself.
        {&Config::Brightness, [] { Config::Brightness.Value = 2e7f; }, "20000000.0", "20000000.0"},
        {&Config::Brightness, [] { Config::Brightness.Value = -2e7f; }, "-20000000.0", "-20000000.0"},
        {&Config::Brightness, [] { Config::Brightness.Value = 16777216.0f; }, "16777216", "16777216"},
        {&Config::Brightness, [] { Config::Brightness.Value = -INFINITY; }, "-inf", "-inf"},
        {&Config::Brightness, [] { Config::Brightness.Value = NAN; }, "nan", "nan"},
        {&Config::Fullscreen, [] { Config::Fullscreen.Value = false; }, "false", "false"},
        {&Config::WindowX, [] {}, "805240832", "805240832"},
        {&Config::WindowSize, [] {}, "-1", "-1"},
        {&Config::LastChecked, [] { Config::LastChecked.Value = std::numeric_limits<long long>::min(); },
         "-9223372036854775808", "-9223372036854775808"},
        {&Config::Language, [] {}, "English", "\"English\""},
        {&Config::WindowState, [] { Config::WindowState.Value = EWindowState::Maximised; }, "Maximized",
         "\"Maximized\""},
        {&Config::Key_A, [] { Config::Key_A.Value = MakeSDL3Scancode(130); }, "N/A", "\"N/A\""},
        {&Config::Pad1P_A, [] { Config::Pad1P_A.Value = static_cast<EPadButton>(24); }, "N/A", "\"N/A\""},
        {&Config::GraphicsDevice, [] { Config::GraphicsDevice.Value = "a \"b\" \\c"; }, "a \"b\" \\c",
         "\"a \\\"b\\\" \\\\c\""},
        {&Config::GraphicsDevice, [] { Config::GraphicsDevice.Value = std::string("\b\t\n\f\r\x01\x1f\x7f", 8); },
         "\b\t\n\f\r\x01\x1f\x7f", "\"\\b\t\\n\\f\\r\\u0001\\u001F\\u007F\""},
        // Bytes that are not UTF-8 would make the whole file unreadable.
        {&Config::GraphicsDevice, [] { Config::GraphicsDevice.Value = "GPU \xC3\xA9 \xFF\xC3"; },
         "GPU \xC3\xA9 \xFF\xC3", "\"GPU \xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD\""},
        {&Config::GraphicsDevice, [] { Config::GraphicsDevice.Value = "\xED\xA0\x80"; }, "\xED\xA0\x80",
         "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) {
        ResetAllSettings();
        c.set();
        SCOPED_TRACE(c.def->GetName());
        EXPECT_EQ(c.def->FormatValue(false), c.plain);
        EXPECT_EQ(c.def->FormatValue(true), c.quoted);
    }

    ResetAllSettings();
    EXPECT_EQ(Config::Language.FormatTomlEntry(true), "[System]\nLanguage = \"English\"");
    EXPECT_EQ(Config::Language.FormatTomlEntry(false), "Language = \"English\"");
    EXPECT_EQ(Config::GraphicsDevice.FormatTomlEntry(false), "GraphicsDevice = \"\"");
    EXPECT_EQ(Config::ResolutionScale.FormatTomlEntry(true), "[Video]\nResolutionScale = 1");
}

TEST_F(ConfigDefTest, Snapshots) {
    // Before the first snapshot the comparison is with the zero value.
    EXPECT_TRUE(Config::Fullscreen.ChangedSinceSnapshot());
    // Fullscreen defaults to true and so differs from the zero value false; ShowFPS defaults to
    // false and equals it.
    EXPECT_FALSE(Config::ShowFPS.ChangedSinceSnapshot());
    for (IConfigDef* def : ConfigDefinitions) def->TakeSnapshot();
    for (IConfigDef* def : ConfigDefinitions) EXPECT_FALSE(def->ChangedSinceSnapshot()) << def->GetName();
    // The comparison is by value and not by a mark set on writing: going from 60 to 120 and back
    // counts as unchanged.
    Config::FPS.Value = 120;
    EXPECT_TRUE(Config::FPS.ChangedSinceSnapshot());
    Config::FPS.Value = 60;
    EXPECT_FALSE(Config::FPS.ChangedSinceSnapshot());

    // A NaN never equals: not at the default, and always changed.
    Config::Brightness.Value = NAN;
    Config::Brightness.TakeSnapshot();
    EXPECT_TRUE(Config::Brightness.ChangedSinceSnapshot());
    EXPECT_FALSE(Config::Brightness.IsAtDefault());
}

TEST_F(ConfigDefTest, OmittedEntries) {
    // Ordinary with omit-at-default: written once changed or read.
    EXPECT_TRUE(Config::Vibration3P.IsOmittedFromFile());
    Config::Vibration3P.Value = false;
    EXPECT_FALSE(Config::Vibration3P.IsOmittedFromFile());
    Config::Vibration3P.Value = true;
    EXPECT_TRUE(Config::Vibration3P.IsOmittedFromFile());
    Config::Vibration3P.LoadedFromFile = true;
    EXPECT_FALSE(Config::Vibration3P.IsOmittedFromFile());
    // Ordinary without the flag: always written.
    EXPECT_FALSE(Config::Vibration2P.IsOmittedFromFile());
    // Hidden: only once read, whatever the value.
    Config::ExtendedMultiplayer.Value = true;
    EXPECT_TRUE(Config::ExtendedMultiplayer.IsOmittedFromFile());
    // The load puts the value back to false but sets LoadedFromFile, and that flag alone brings a
    // hidden entry into the file.
    Config::ExtendedMultiplayer.LoadFromTable(Parse("[Codes]\nExtendedMultiplayer = false\n"));
    EXPECT_FALSE(Config::ExtendedMultiplayer.IsOmittedFromFile());
    // The mod loader switches hidden bools through the untyped pointer.
    *static_cast<bool*>(Config::QuickBoot.GetValuePointer()) = true;
    // The pointer leads to Value itself, not to a copy. The caller has to know the type: the cast
    // is right only because QuickBoot holds a bool.
    EXPECT_TRUE(Config::QuickBoot.Value);
}

// SkipUnavailableValues moves the current value through the six ratios, 0 to 5, until one is not
// in UnavailableValues: forwards for true, backwards for false, wrapping at the ends.
TEST_F(ConfigDefTest, SkipUnavailableValues) {
    auto& def = Config::AspectRatio;
    auto set = [&](uint32_t v) { def.Value = static_cast<EAspectRatio>(v); };
    auto value = [&] { return static_cast<uint32_t>(def.Value); };
    auto unavailable = [&](std::initializer_list<uint32_t> values) {
        def.UnavailableValues.clear();
        for (uint32_t v : values) def.UnavailableValues.insert(static_cast<EAspectRatio>(v));
    };

    unavailable({1, 2});
    set(1);
    // 1 and 2 are barred, so 1 steps over 2 to 3; backwards, 2 steps over 1 to 0.
    def.SkipUnavailableValues(true);
    EXPECT_EQ(value(), 3u);
    set(2);
    def.SkipUnavailableValues(false);
    EXPECT_EQ(value(), 0u);
    // Wrapping at both ends.
    unavailable({5});
    set(5);
    def.SkipUnavailableValues(true);
    EXPECT_EQ(value(), 0u);
    unavailable({0});
    set(0);
    def.SkipUnavailableValues(false);
    EXPECT_EQ(value(), 5u);
    // ResetToDefault steps backwards off an unavailable default.
    def.ResetToDefault();
    // The set is still {0} and the default is 0, so the reset goes one step back and wraps to 5.
    EXPECT_EQ(value(), 5u);
    // Nothing to do: all unavailable, or a value without a name.
    unavailable({0, 1, 2, 3, 4, 5});
    set(3);
    // With no free value the search has to end and leave 3 in place; a loop that stopped only on a
    // free value would not return.
    def.SkipUnavailableValues(true);
    EXPECT_EQ(value(), 3u);
    unavailable({1});
    set(9);
    def.SkipUnavailableValues(true);
    EXPECT_EQ(value(), 9u);
    // Other types are left alone.
    Config::FPS.Value = 5;
    Config::FPS.SkipUnavailableValues(true);
    EXPECT_EQ(Config::FPS.Value, 5);
}

// The interface language follows the Language setting from static
// initialisation on.
TEST_F(ConfigDefTest, LocaliseFollowsTheLanguageSetting) {
    Config::Language.SetValue(ELanguage::French);
    EXPECT_EQ(CurrentLanguage(), ELanguage::French);
    EXPECT_EQ(Localise("Common_On"), "OUI");
    // Loading from a file moves the interface language as SetValue does, with no further call
    // needed before Localise.
    Config::Language.LoadFromTable(Parse("[System]\nLanguage = \"Spanish\"\n"));
    EXPECT_EQ(Localise("Common_On"), "SÍ");
}

// A setting the UI changes while other threads read it: every read sees a
// whole old or new value (also for strings, whose change reallocates).
TEST_F(ConfigDefTest, ValuesChangedWhileOtherThreadsReadThem) {
    const std::string shortName = "short";
    // 200 characters go beyond the small buffer a std::string holds within itself, so they live on
    // the heap, and a reader not kept apart from the writer could meet memory being replaced.
    const std::string longName(200, 'x');
    std::atomic<bool> stop {false};
    std::atomic<int> bad {0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        // The readers use ReadValue and the writer SetValue; touching Value directly from several
        // threads would be a data race. The locals captured by reference live until the join
        // below.
        readers.emplace_back([&] {
            while (!stop.load()) {
                std::string device = Config::GraphicsDevice.ReadValue();
                // Empty is allowed because the readers may run before the first SetValue, while
                // the default still stands.
                if (device != shortName && device != longName && !device.empty()) ++bad;
                float scale = Config::ResolutionScale.ReadValue();
                if (scale != 1.0f && scale != 0.5f) ++bad;
                ELanguage language = CurrentLanguage();
                if (language != ELanguage::English && language != ELanguage::German) ++bad;
                std::string text = Config::GraphicsDevice.FormatValue(true);
                if (text.size() < 2) ++bad;
            }
        });
    }
    for (int i = 0; i < 5000; ++i) {
        Config::GraphicsDevice.SetValue(i % 2 ? shortName : longName);
        Config::ResolutionScale.SetValue(i % 2 ? 0.5f : 1.0f);
        Config::Language.SetValue(i % 2 ? ELanguage::German : ELanguage::English);
    }
    // The join must come before bad is read and before the locals go out of scope; destroying a
    // thread that is still joinable ends the program.
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(bad.load(), 0);
}
