// Helpers shared by the configuration tests: a scratch user folder, the
// settings put back to their just-constructed state, log capture and files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "base/folders.h"
#include "base/log.h"
#include "config/config.h"
#include "config/config_file.h"
#include "support/log_capture.h"

namespace config_test {

namespace fs = std::filesystem;

// Calls visit(def) with `def` as its concrete ConfigDef type.
template <typename Visit>
bool VisitTyped(IConfigDef* def, Visit&& visit) {
    bool found = false;
#define TW_TRY_TYPE(T, N)                                                                                              \
    if (!found) {                                                                                                      \
        if (auto* typed = dynamic_cast<ConfigDef<T, N>*>(def)) {                                                       \
            visit(*typed);                                                                                             \
            found = true;                                                                                              \
        }                                                                                                              \
    }
    TW_CONFIG_DEF_TYPES(TW_TRY_TYPE)
#undef TW_TRY_TYPE
    return found;
}

// Every setting as after static initialisation and the first Config::Load's
// callbacks: default value, zero snapshot, not loaded from a file, no
// unavailable values, only the program's own callbacks.
inline void ResetAllSettings() {
    for (IConfigDef* def : ConfigDefinitions) {
        ASSERT_TRUE(VisitTyped(def, [](auto& typed) {
            typed.Value = typed.DefaultValue;
            typed.SnapshotValue = {};
            typed.LoadedFromFile = false;
            typed.UnavailableValues.clear();
            typed.ChangedCallback = nullptr;
            typed.EditBeginCallback = nullptr;
            typed.EditEndCallback = nullptr;
        }));
    }
    Config::CreateCallbacks();
}

// The definition of section/key, or null.
inline IConfigDef* FindDef(std::string_view section, std::string_view key) {
    for (IConfigDef* def : ConfigDefinitions) {
        if (def->GetSection() == section && def->GetName() == key) return def;
    }
    return nullptr;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A fresh user folder under the system's temporary folder, removed
// afterwards, with the settings reset and the log switched on.
class ConfigTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tw-config-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        savedUserFolder_ = UserFolder;
        UserFolder = root_ / "user";
        ResetAllSettings();
    }

    void TearDown() override {
        ConfigBeforeReplaceHook = nullptr;
        UserFolder = savedUserFolder_;
        ResetAllSettings();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path ConfigPath() const { return Config::GetConfigPath(); }

    // Writes config.toml (creating the user folder) with `text`.
    void WriteConfig(std::string_view text) {
        fs::create_directories(UserFolder);
        WriteFile(ConfigPath(), text);
    }

    // Runs `action` and returns what it logged.
    template <typename Action>
    std::string Logged(Action&& action) {
        return CaptureLog(std::forward<Action>(action));
    }

    fs::path root_;
    fs::path savedUserFolder_;
};

} // namespace config_test
