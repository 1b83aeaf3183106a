// What the mod loader tests share: a fresh state of everything start-up
// fixes for a run, a mods tree in a temporary working folder, and file
// writing helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/config_def.h"
#include "modloader/archive_name_tables.h"
#include "modloader/character_colours.h"
#include "modloader/mod_loader.h"
#include "modloader/mod_records.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// A mod record named `name`.
inline ModRecord NamedMod(std::string name) {
    ModRecord mod;
    mod.name = std::move(name);
    return mod;
}

// A plain replacement entry.
inline ReplaceEntry Entry(std::string archive, std::string name, std::filesystem::path path = {},
                          bool archiveIsPattern = false) {
    ReplaceEntry e;
    e.archive = std::move(archive);
    e.name = std::move(name);
    e.path = std::move(path);
    e.archiveIsPattern = archiveIsPattern;
    return e;
}

// Everything ModLoader::Init fixes, back to its state before start-up.
inline void ResetModLoaderState() {
    LoadedMods.clear();
    HasReplaceEntries = false;
    SaveRedirectPath.clear();
    ArchiveNameTables.clear();
    JumpBallColours = {};
    SpinTrailColours = {};
    for (IConfigDef* def : ConfigDefinitions)
        if (def->GetSection() == "Codes") def->ResetToDefault();
    // The codes tests mark as set by config.toml.
    Config::InfiniteLives.LoadedFromFile = false;
}

// A temporary working folder with "mods" and "game" in it, and the state
// reset around each test.
class ModFolderTest : public testing::Test {
protected:
    void SetUp() override { ResetModLoaderState(); }
    void TearDown() override { ResetModLoaderState(); }

    std::filesystem::path Mods() const { return dir.path() / "mods"; }
    std::filesystem::path Game() const { return dir.path() / "game"; }
    std::filesystem::path Profiles() const { return Mods() / ".modloader" / "profiles"; }

    // Writes Default.json enabling `mods` (JSON array text) and `codes`.
    void WriteDefaultProfile(const std::string& modsArray, const std::string& codesArray = "") {
        std::string json = "{\"EnabledMods\": " + modsArray;
        if (!codesArray.empty()) json += ", \"EnabledCodes\": " + codesArray;
        WriteFile(Profiles() / "Default.json", json + "}");
    }

    // Runs ModLoader::InitFrom on the folder and returns the log.
    std::string Init() {
        return CaptureLog([&] { ModLoader::InitFrom(dir.path(), Game()); });
    }

    TempDir dir {"tw-mods"};
};
