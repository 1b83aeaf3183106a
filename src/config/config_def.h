// Setting definitions: one typed global object per setting, reached by value
// (`Config::FPS.Value`) or generically through IConfigDef (file, options menu,
// mod loader).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// toml++'s table, declared here so that readers of settings need not parse
// the library's headers (config_def.cpp checks that it is the same type).
namespace toml {
inline namespace v3 {
class table;
} // namespace v3
} // namespace toml

#include "config/config_enums.h"
#include "locale/language.h"
#include "locale/option_text_types.h"

template <typename T>
class EnumNameTable;

// The class of a definition: ordinary settings are always written to
// config.toml (unless omitted at their default); hidden ones only when the
// file had them.
constexpr uint32_t kConfigOrdinary = 0;
constexpr uint32_t kConfigHidden = 1;

// The interface every setting answers. Lifetime: the whole process.
class IConfigDef {
public:
    virtual ~IConfigDef() = default;

    // Whether Config::Save leaves the entry out of the file.
    virtual bool IsOmittedFromFile() const = 0;
    // Reads the setting from a parsed file: its section table, then its key,
    // converted by the value type's rules (the default when absent or not
    // accepted). Runs ChangedCallback whenever the section exists; marks
    // LoadedFromFile when the key exists. Main thread, at start-up.
    virtual void LoadFromTable(const toml::table& root) = 0;
    // Sets the value back to the default.
    virtual void ResetToDefault() = 0;
    // Views of the section and key, valid as long as the definition.
    virtual std::string_view GetSection() const = 0;
    virtual std::string_view GetName() const = 0;
    // Localised option name: the entry of `language` in the option texts,
    // else the English entry, else the key. The description likewise, else
    // empty. Only the presence of an entry decides: a present entry's text is
    // returned as stored, even when empty.
    virtual std::string GetDisplayName(ELanguage language) const = 0;
    virtual std::string GetDisplayDescription(ELanguage language) const = 0;
    // The value equals the default (a NaN never does).
    virtual bool IsAtDefault() const = 0;
    // Address of Value; the caller knows its type (IsBoolean tells a bool).
    virtual void* GetValuePointer() = 0;
    // Whether Value is a bool (one byte, 0 or 1).
    virtual bool IsBoolean() const = 0;
    // Label and description of the current value as the options menu shows
    // it. Enumerations: the value's record in the value texts for `language`,
    // else for English, else the file name ("N/A" for an unnamed value) and
    // an empty description; presence decides as above. Switches: Common_On or
    // Common_Off in the current interface language (`language` is unused).
    // Numbers and strings: the formatted value, no description.
    virtual std::string GetValueDisplayName(ELanguage language) const = 0;
    virtual std::string GetValueDisplayDescription(ELanguage language) const = 0;
    // `Name = value` for config.toml, with "[Section]\n" in front when asked;
    // no line end.
    virtual std::string FormatTomlEntry(bool withSection) const = 0;
    // The value as text; quoted: as a TOML value.
    virtual std::string FormatValue(bool quoted) const = 0;
    // Appends views of every text of the option and value tables, each name
    // (label) before its description. The views stay valid until the tables
    // are destroyed at exit, after every definition.
    virtual void CollectDisplayTexts(std::vector<std::string_view>& texts) const = 0;
    // Moves an enumeration value past values in UnavailableValues.
    virtual void SkipUnavailableValues(bool forward) = 0;
    // A change of this setting needs a restart of the program.
    virtual bool NeedsRestart() const = 0;
    // Remembers the current value / tells whether it changed since.
    virtual void TakeSnapshot() = 0;
    virtual bool ChangedSinceSnapshot() const = 0;
};

// Every definition in construction order (the order of config.toml). Filled
// during static initialisation only; read-only afterwards.
extern std::vector<IConfigDef*> ConfigDefinitions;

// Guards the values of std::string settings against a read during a write on
// another thread (see ConfigDef::SetValue).
void LockConfigStrings(bool exclusive);
void UnlockConfigStrings(bool exclusive);

template <typename T, uint32_t N = kConfigOrdinary>
class ConfigDef final : public IConfigDef {
public:
    static constexpr bool kIsEnum = std::is_enum_v<T>;
    using Callback = std::function<void(ConfigDef*)>;

    // A setting without option texts.
    ConfigDef(const char* section, const char* name, T defaultValue, bool restartOnChange = false) requires(!kIsEnum);
    // A setting with option texts (may be null).
    ConfigDef(const char* section, const char* name, const OptionTextMap* optionTexts, T defaultValue,
              bool restartOnChange = false) requires(!kIsEnum);
    // An enumerated setting or key binding: its name table and value texts
    // (both may be null).
    ConfigDef(const char* section, const char* name, const OptionTextMap* optionTexts, T defaultValue,
              const EnumNameTable<T>* enumNames, const EnumValueTextMap<T>* enumValueTexts,
              bool restartOnChange = false) requires(kIsEnum);

    ~ConfigDef() override;
    ConfigDef(const ConfigDef&) = delete;
    ConfigDef& operator=(const ConfigDef&) = delete;

    // Reads Value from any thread while another thread may change it.
    T ReadValue() const {
        if constexpr (kAtomicValue) {
            return std::atomic_ref<T>(const_cast<T&>(Value)).load(std::memory_order_acquire);
        } else {
            LockConfigStrings(false);
            T copy = Value;
            UnlockConfigStrings(false);
            return copy;
        }
    }

    // Changes Value so that other threads reading it meanwhile with ReadValue
    // see the old or the new value, never a torn one. Runs no callback. The
    // thread that changes a setting may keep reading Value directly; every
    // other thread reads a setting that can change while it runs through
    // ReadValue.
    void SetValue(const T& value) {
        if constexpr (kAtomicValue) {
            std::atomic_ref<T>(Value).store(value, std::memory_order_release);
        } else {
            LockConfigStrings(true);
            Value = value;
            UnlockConfigStrings(true);
        }
    }

    bool IsOmittedFromFile() const override;
    void LoadFromTable(const toml::table& root) override;
    void ResetToDefault() override;
    std::string_view GetSection() const override { return Section; }
    std::string_view GetName() const override { return Name; }
    std::string GetDisplayName(ELanguage language) const override;
    std::string GetDisplayDescription(ELanguage language) const override;
    bool IsAtDefault() const override;
    void* GetValuePointer() override { return &Value; }
    bool IsBoolean() const override { return std::is_same_v<T, bool>; }
    std::string GetValueDisplayName(ELanguage language) const override;
    std::string GetValueDisplayDescription(ELanguage language) const override;
    std::string FormatTomlEntry(bool withSection) const override;
    std::string FormatValue(bool quoted) const override;
    void CollectDisplayTexts(std::vector<std::string_view>& texts) const override;
    void SkipUnavailableValues(bool forward) override;
    bool NeedsRestart() const override { return RestartOnChange; }
    void TakeSnapshot() override { SnapshotValue = ReadValue(); }
    bool ChangedSinceSnapshot() const override;

    T SnapshotValue {};
    std::string Section;
    std::string Name;
    const OptionTextMap* OptionTexts = nullptr;
    T DefaultValue;
    T Value;
    std::set<T> UnavailableValues;
    const EnumNameTable<T>* EnumNames = nullptr;
    std::map<T, std::string> EnumNamesByValue;
    const EnumValueTextMap<T>* EnumValueTexts = nullptr;
    Callback ChangedCallback;
    Callback EditBeginCallback;
    Callback EditEndCallback;
    bool LoadedFromFile = false;
    bool RestartOnChange = false;
    bool OmitWhenDefault = false;

private:
    static constexpr bool kAtomicValue = std::is_trivially_copyable_v<T>;
};

// The 21 instantiations the program uses are compiled once, in config_def.cpp.
#define TW_CONFIG_DEF_TYPES(X)                                                                                         \
    X(bool, kConfigOrdinary)                                                                                           \
    X(int, kConfigOrdinary)                                                                                            \
    X(unsigned int, kConfigOrdinary)                                                                                   \
    X(float, kConfigOrdinary)                                                                                          \
    X(long long, kConfigOrdinary)                                                                                      \
    X(std::string, kConfigOrdinary)                                                                                    \
    X(SDL3Scancode, kConfigOrdinary)                                                                                   \
    X(ELanguage, kConfigOrdinary)                                                                                      \
    X(EVoiceLanguage, kConfigOrdinary)                                                                                 \
    X(ECameraRotationMode, kConfigOrdinary)                                                                            \
    X(EControllerIcons, kConfigOrdinary)                                                                               \
    X(EPadButton, kConfigOrdinary)                                                                                     \
    X(EWindowState, kConfigOrdinary)                                                                                   \
    X(EAspectRatio, kConfigOrdinary)                                                                                   \
    X(EFMVAspectRatio, kConfigOrdinary)                                                                                \
    X(ETripleBuffering, kConfigOrdinary)                                                                               \
    X(ECutsceneFramerate, kConfigOrdinary)                                                                             \
    X(EGraphicsAPI, kConfigOrdinary)                                                                                   \
    X(bool, kConfigHidden)                                                                                             \
    X(int, kConfigHidden)                                                                                              \
    X(unsigned int, kConfigHidden)

#define TW_CONFIG_DEF_EXTERN(T, N) extern template class ConfigDef<T, N>;
TW_CONFIG_DEF_TYPES(TW_CONFIG_DEF_EXTERN)
#undef TW_CONFIG_DEF_EXTERN
