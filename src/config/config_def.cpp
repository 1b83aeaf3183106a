// The operations of every setting definition, compiled once for the 21
// value types the program uses.
#include "config/config_def.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <shared_mutex>
#include <sstream>

#include <fmt/core.h>
#include <toml++/toml.h>

#include "base/log.h"
#include "config/enum_name_table.h"
#include "locale/locale.h"

static_assert(std::is_same_v<toml::table, toml::v3::table>,
              "config_def.h declares toml++'s table in the wrong namespace");

namespace {

std::shared_mutex gStringValueLock;

// Integers in this range convert to a float without loss.
constexpr int64_t kFloatExactInteger = 16'777'216;

template <typename T>
constexpr bool kIsInteger = std::is_same_v<T, int> || std::is_same_v<T, unsigned int> || std::is_same_v<T, long long>;

// A TOML number as the integer setting type T, or nothing when it is out of
// T's range or (for a float) not a finite whole number.
template <typename T>
bool IntegerFromNode(const toml::node& node, T& out) {
    if (auto b = node.as_boolean()) {
        out = b->get() ? 1 : 0;
        return true;
    }
    if (auto i = node.as_integer()) {
        int64_t v = i->get();
        if (v < static_cast<int64_t>(std::numeric_limits<T>::min())) return false;
        if constexpr (!std::is_same_v<T, long long>) {
            if (v > static_cast<int64_t>(std::numeric_limits<T>::max())) return false;
        }
        out = static_cast<T>(v);
        return true;
    }
    if (auto f = node.as_floating_point()) {
        double d = f->get();
        if (!std::isfinite(d) || std::trunc(d) != d) return false;
        // The limits as doubles: 2^63 itself is outside long long.
        double lo = static_cast<double>(std::numeric_limits<T>::min());
        if (d < lo) return false;
        if constexpr (std::is_same_v<T, long long>) {
            if (d >= 9223372036854775808.0) return false;
        } else {
            if (d > static_cast<double>(std::numeric_limits<T>::max())) return false;
        }
        out = static_cast<T>(d);
        return true;
    }
    return false;
}

// The value a TOML node gives a setting of type T, or nothing when the
// node's type or value is not accepted (the caller then takes the default).
template <typename T>
std::optional<T> ConvertNode(const toml::node& node, const EnumNameTable<T>* names) {
    if constexpr (std::is_same_v<T, bool>) {
        if (auto b = node.as_boolean()) return b->get();
        if (auto i = node.as_integer()) return i->get() != 0;
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, float>) {
        if (auto i = node.as_integer()) {
            int64_t v = i->get();
            if (v < -kFloatExactInteger || v > kFloatExactInteger) return std::nullopt;
            return static_cast<float>(v);
        }
        if (auto f = node.as_floating_point()) {
            double d = f->get();
            if (!std::isfinite(d)) return static_cast<float>(d);
            float rounded = static_cast<float>(d);
            // Beyond the largest float only what still rounds to it is taken:
            // the shortest text of FLT_MAX itself lies a little above it.
            if (std::fabs(d) > FLT_MAX && std::isinf(rounded)) return std::nullopt;
            return rounded;
        }
        return std::nullopt;
    } else if constexpr (kIsInteger<T>) {
        T out {};
        if (IntegerFromNode(node, out)) return out;
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (auto s = node.as_string()) return s->get();
        return std::nullopt;
    } else {
        static_assert(std::is_enum_v<T>);
        auto s = node.as_string();
        T value;
        if (s && names && names->Find(s->get(), value)) return value;
        return std::nullopt;
    }
}

// A TOML value as the player wrote it, on one line and cut short, for a log line.
std::string DescribeNode(const toml::node& node) {
    constexpr size_t kMaxShown = 60;
    std::ostringstream stream;
    node.visit([&](const auto& n) { stream << n; });
    std::string text;
    for (char c : std::move(stream).str()) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        text += c;
    }
    if (text.size() > kMaxShown) text = text.substr(0, kMaxShown) + "...";
    return text;
}

// Length of the valid UTF-8 sequence at text[i], or 0 when it is not one.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    size_t length;
    uint32_t min;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) {
        length = 2;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    uint32_t code = c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// A TOML basic string. Bytes that are not UTF-8 become U+FFFD, as a TOML
// reader would reject the whole file for them.
std::string QuoteTomlString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += '\t'; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += fmt::format("\\u{:04X}", c);
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
    return out;
}

// The shortest text that reads back as the same float. A whole number beyond
// 2^24 gets ".0": written as an integer it would read back as the default.
std::string FormatFloat(float value) {
    std::string text = fmt::format("{}", value);
    if (std::fabs(value) > static_cast<float>(kFloatExactInteger) &&
        text.find_first_not_of("-0123456789") == std::string::npos) {
        text += ".0";
    }
    return text;
}

// The value's text record in `language`, else in English; null when neither has one.
template <typename T>
const OptionTextRecord* FindValueText(const EnumValueTextMap<T>* texts, ELanguage language, T value) {
    if (!texts) return nullptr;
    for (ELanguage candidate : {language, ELanguage::English}) {
        auto values = texts->find(candidate);
        if (values == texts->end()) continue;
        auto it = values->second.find(value);
        if (it != values->second.end()) return &it->second;
    }
    return nullptr;
}

// The option-text record in `language`, else in English; null when neither has one.
const OptionTextRecord* FindOptionText(const OptionTextMap* texts, ELanguage language) {
    if (!texts) return nullptr;
    auto it = texts->find(language);
    if (it == texts->end()) it = texts->find(ELanguage::English);
    return it == texts->end() ? nullptr : &it->second;
}

} // namespace

void LockConfigStrings(bool exclusive) {
    if (exclusive) {
        gStringValueLock.lock();
    } else {
        gStringValueLock.lock_shared();
    }
}

void UnlockConfigStrings(bool exclusive) {
    if (exclusive) {
        gStringValueLock.unlock();
    } else {
        gStringValueLock.unlock_shared();
    }
}

template <typename T, uint32_t N>
ConfigDef<T, N>::ConfigDef(const char* section, const char* name, T defaultValue,
                           bool restartOnChange) requires(!kIsEnum)
    : ConfigDef(section, name, nullptr, std::move(defaultValue), restartOnChange) {
}

template <typename T, uint32_t N>
ConfigDef<T, N>::ConfigDef(const char* section, const char* name, const OptionTextMap* optionTexts, T defaultValue,
                           bool restartOnChange) requires(!kIsEnum)
    : Section(section), Name(name), OptionTexts(optionTexts), DefaultValue(defaultValue),
      Value(std::move(defaultValue)), RestartOnChange(restartOnChange) {
    ConfigDefinitions.push_back(this);
}

template <typename T, uint32_t N>
ConfigDef<T, N>::ConfigDef(const char* section, const char* name, const OptionTextMap* optionTexts, T defaultValue,
                           const EnumNameTable<T>* enumNames, const EnumValueTextMap<T>* enumValueTexts,
                           bool restartOnChange) requires(kIsEnum)
    : Section(section), Name(name), OptionTexts(optionTexts), DefaultValue(defaultValue), Value(defaultValue),
      EnumNames(enumNames), EnumValueTexts(enumValueTexts), RestartOnChange(restartOnChange) {
    // The name given last for a value is the one written.
    if (EnumNames) {
        EnumNames->ForEach([this](const std::string& entryName, T value) { EnumNamesByValue[value] = entryName; });
    }
    ConfigDefinitions.push_back(this);
}

namespace {

// The text of `value` as a value of `def`: what FormatValue gives for it.
template <typename T, uint32_t N>
std::string FormatValueText(const ConfigDef<T, N>& def, const T& value, bool quoted) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, float>) {
        return FormatFloat(value);
    } else if constexpr (kIsInteger<T>) {
        return fmt::format("{}", value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return quoted ? QuoteTomlString(value) : value;
    } else {
        auto it = def.EnumNamesByValue.find(value);
        std::string name = it == def.EnumNamesByValue.end() ? "N/A" : it->second;
        return quoted ? "\"" + name + "\"" : name;
    }
}

} // namespace

template <typename T, uint32_t N>
ConfigDef<T, N>::~ConfigDef() = default;

template <typename T, uint32_t N>
bool ConfigDef<T, N>::IsOmittedFromFile() const {
    if constexpr (N == kConfigHidden) {
        return !LoadedFromFile;
    } else {
        return OmitWhenDefault && IsAtDefault() && !LoadedFromFile;
    }
}

template <typename T, uint32_t N>
void ConfigDef<T, N>::LoadFromTable(const toml::table& root) {
    const toml::node* sectionNode = root.get(Section);
    const toml::table* section = sectionNode ? sectionNode->as_table() : nullptr;
    if (!section) return;
    const toml::node* node = section->get(Name);
    std::optional<T> value;
    if (node) {
        value = ConvertNode<T>(*node, EnumNames);
        // The next save writes the default over what the player wrote: say why.
        if (!value) {
            LogWarning("*", "{} = {} in section {} is not usable; {} is set to its default, {}", Name,
                       DescribeNode(*node), Section, Name, FormatValueText(*this, DefaultValue, true));
        }
    }
    SetValue(value ? *value : DefaultValue);
    if (ChangedCallback) ChangedCallback(this);
    if (node) LoadedFromFile = true;
}

template <typename T, uint32_t N>
void ConfigDef<T, N>::ResetToDefault() {
    SetValue(DefaultValue);
    if constexpr (kIsEnum) SkipUnavailableValues(false);
}

template <typename T, uint32_t N>
std::string ConfigDef<T, N>::GetDisplayName(ELanguage language) const {
    const OptionTextRecord* record = FindOptionText(OptionTexts, language);
    return record ? std::get<0>(*record) : Name;
}

template <typename T, uint32_t N>
std::string ConfigDef<T, N>::GetDisplayDescription(ELanguage language) const {
    const OptionTextRecord* record = FindOptionText(OptionTexts, language);
    return record ? std::get<1>(*record) : std::string();
}

template <typename T, uint32_t N>
bool ConfigDef<T, N>::IsAtDefault() const {
    return ReadValue() == DefaultValue;
}

template <typename T, uint32_t N>
bool ConfigDef<T, N>::ChangedSinceSnapshot() const {
    return SnapshotValue != ReadValue();
}

template <typename T, uint32_t N>
std::string ConfigDef<T, N>::GetValueDisplayName(ELanguage language) const {
    if constexpr (kIsEnum) {
        if (const OptionTextRecord* record = FindValueText(EnumValueTexts, language, ReadValue())) {
            return std::get<0>(*record);
        }
        return FormatValue(false);
    } else if constexpr (std::is_same_v<T, bool>) {
        return Localise(ReadValue() ? "Common_On" : "Common_Off");
    } else {
        return FormatValue(false);
    }
}

template <typename T, uint32_t N>
std::string ConfigDef<T, N>::GetValueDisplayDescription(ELanguage language) const {
    if constexpr (kIsEnum) {
        if (const OptionTextRecord* record = FindValueText(EnumValueTexts, language, ReadValue())) {
            return std::get<1>(*record);
        }
    }
    return {};
}

template <typename T, uint32_t N>
std::string ConfigDef<T, N>::FormatTomlEntry(bool withSection) const {
    std::string text;
    if (withSection) {
        text += '[';
        text += Section;
        text += "]\n";
    }
    text += Name;
    text += " = ";
    text += FormatValue(true);
    return text;
}

template <typename T, uint32_t N>
std::string ConfigDef<T, N>::FormatValue(bool quoted) const {
    return FormatValueText(*this, ReadValue(), quoted);
}

template <typename T, uint32_t N>
void ConfigDef<T, N>::CollectDisplayTexts(std::vector<std::string_view>& texts) const {
    if (OptionTexts) {
        for (const auto& [language, record] : *OptionTexts) {
            texts.push_back(std::get<0>(record));
            texts.push_back(std::get<1>(record));
        }
    }
    if constexpr (kIsEnum) {
        if (EnumValueTexts) {
            for (const auto& [language, values] : *EnumValueTexts) {
                for (const auto& [value, record] : values) {
                    texts.push_back(std::get<0>(record));
                    texts.push_back(std::get<1>(record));
                }
            }
        }
    }
}

template <typename T, uint32_t N>
void ConfigDef<T, N>::SkipUnavailableValues(bool forward) {
    if constexpr (kIsEnum) {
        if (EnumNamesByValue.empty() || UnavailableValues.empty()) return;
        if (UnavailableValues.size() >= EnumNamesByValue.size()) {
            // Every named value unavailable (only named values may be listed).
            return;
        }
        auto it = EnumNamesByValue.find(ReadValue());
        if (it == EnumNamesByValue.end()) return;
        while (UnavailableValues.count(it->first)) {
            if (forward) {
                if (++it == EnumNamesByValue.end()) it = EnumNamesByValue.begin();
            } else {
                if (it == EnumNamesByValue.begin()) it = EnumNamesByValue.end();
                --it;
            }
        }
        SetValue(it->first);
    } else {
        (void)forward;
    }
}

#define TW_CONFIG_DEF_INSTANTIATE(T, N) template class ConfigDef<T, N>;
TW_CONFIG_DEF_TYPES(TW_CONFIG_DEF_INSTANTIATE)
#undef TW_CONFIG_DEF_INSTANTIATE
