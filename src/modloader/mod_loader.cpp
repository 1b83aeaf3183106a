#include "modloader/mod_loader.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include <absl/container/flat_hash_map.h>

#include "base/log.h"
#include "config/config.h"
#include "config/config_def.h"
#include "kernel/host_path_lookup.h"
#include "modloader/archive_name_tables.h"
#include "modloader/character_colours.h"
#include "modloader/guest_path_redirect.h"
#include "modloader/ini_file.h"
#include "modloader/mod_file_access.h"
#include "modloader/mod_profiles.h"
#include "modloader/replace_lists.h"
#include "os/os.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogName = "Mod Loader";

// Mod identifiers that switch a hidden setting on.
constexpr std::string_view kOstrelModId = "trnwk.ostrel";
constexpr std::string_view kMultiplayerModId = "trnwk.multiplayer";

constexpr std::string_view kCodesSection = "Codes";
constexpr std::string_view kIncludeDirKey = "IncludeDir";
// The include index is a 16-bit counter in mod.ini's format: no more
// folders than that are looked at, whatever the count says.
constexpr uint32_t kMaxIncludeFolders = 0x10000;

// ------------------------------------------------------------- profiles

void LogRejectedProfile(const fs::path& file, std::string_view problem) {
    LogError(kLogName, "{}: {}; no mods or codes are loaded", file.string(), problem);
}

// The text of a profile JSON file, or nothing (logged) when it cannot be read.
std::optional<std::string> ReadProfileText(const fs::path& file) {
    std::string text;
    Error error;
    if (os::ReadRegularFile(file, kModTextFileLimit, text, &error)) return text;
    LogError(kLogName, "{}; no mods or codes are loaded", error.Message());
    return std::nullopt;
}

// The active profile, or nothing: no profile file, or one that is broken
// (logged).
std::optional<ModProfile> ReadActiveProfile(const fs::path& workingFolder) {
    const fs::path profiles = workingFolder / "mods" / ".modloader" / "profiles";
    fs::path file;
    if (const fs::path index = profiles / "profiles.json"; ModPathExists(index, kLogName)) {
        const std::optional<std::string> text = ReadProfileText(index);
        if (!text) return std::nullopt;
        std::string name, problem;
        if (!ParseProfileIndex(*text, name, problem)) {
            LogRejectedProfile(index, problem);
            return std::nullopt;
        }
        file = profiles / name;
    } else if (const fs::path fallback = profiles / "Default.json"; ModPathExists(fallback, kLogName)) {
        file = fallback;
    } else {
        return std::nullopt;
    }

    const std::optional<std::string> text = ReadProfileText(file);
    if (!text) return std::nullopt;
    ModProfile profile;
    std::string problem;
    if (!ParseModProfile(*text, profile, problem)) {
        LogRejectedProfile(file, problem);
        return std::nullopt;
    }
    return profile;
}

// ------------------------------------------------------------------ mods

// The include-folder values config.ini sets: for each "IncludeDir" key, the
// value of the first section (in the file's order) that has it.
absl::flat_hash_map<std::string, std::string> IncludeOverrides(const fs::path& modFolder) {
    absl::flat_hash_map<std::string, std::string> overrides;
    const std::optional<IniFile> config = ReadOptionalModIni(modFolder / "config.ini", kLogName);
    if (!config) return overrides;
    for (const auto& [sectionName, section] : config->Sections())
        for (const auto& [key, value] : section->Entries())
            if (key.starts_with(kIncludeDirKey)) overrides.try_emplace(key, value);
    return overrides;
}

void ReadIncludeFolders(const IniFile& modIni, const fs::path& modFolder, ModRecord& record) {
    if (!modIni.GetSection("Config")) return;
    const int count = modIni.GetInt("Config", "IncludeDirCount", 0);
    if (count <= 0) return;
    const absl::flat_hash_map<std::string, std::string> overrides = IncludeOverrides(modFolder);
    const uint32_t folders = std::min<uint32_t>(static_cast<uint32_t>(count), kMaxIncludeFolders);
    for (uint32_t n = 0; n < folders; ++n) {
        const std::string key = std::string(kIncludeDirKey) + std::to_string(n);
        auto over = overrides.find(key);
        const std::string value = over != overrides.end() ? over->second : modIni.GetString("Config", key, "");
        if (value.empty() || !IsPathInsideFolder(modFolder, JoinModPath(modFolder, value))) continue;
        LogSuccess(kLogName, "Mod {} use config folder {}", record.name, value);
        record.includeFolders.push_back(JoinModPath(modFolder, value + "/game"));
    }
}

// Takes the mod's save file as the run's save, unless it leads outside the
// mod's folder (a link in the mod could point it anywhere).
void RedirectSave(const fs::path& modFolder, const ModRecord& record) {
    const fs::path save = modFolder / "save" / "Save.dat";
    std::error_code why;
    if (!HostPathInside(modFolder, save, &why)) {
        LogError(kLogName, "Mod {} does not redirect the save: {} {}", record.name, save.string(),
                 why ? why.message() : "leads outside the mod's folder");
        return;
    }
    SaveRedirectPath = save;
    LogSuccess(kLogName, "Mod {} redirects the save to {}", record.name, SaveRedirectPath.parent_path().string());
}

void ApplySpecialModId(const std::string& modId) {
    if (modId == kOstrelModId) Config::OstrelMod.Value = true;
    if (modId == kMultiplayerModId) Config::ExtendedMultiplayer.Value = true;
}

// The steps for one entry of "EnabledMods".
void LoadMod(const fs::path& modsFolder, const std::string& entry) {
    if (!IsModFolderName(entry)) {
        LogError(kLogName, "\"{}\" of \"EnabledMods\" is not a folder inside \"mods\"; it is skipped", entry);
        return;
    }
    const fs::path modFolder = modsFolder / entry;
    const fs::path modIniPath = modFolder / "mod.ini";
    if (!ModPathExists(modFolder, kLogName) || !ModPathExists(modIniPath, kLogName)) return;
    Error error;
    const IniFile modIni(modIniPath, &error);
    if (error) {
        LogError(kLogName, "{}; the mod is skipped", error.Message());
        return;
    }

    const IniSection& info = *modIni.GetSection("");
    ModRecord record;
    record.folder = modFolder;
    record.name = info.GetString("Name", "");
    LogSuccess(kLogName, "Loading: \"{}\"", record.name);
    record.author = info.GetString("Author", "");
    record.description = info.GetString("Description", "");
    record.version = info.GetString("Version", "");
    record.modId = info.GetString("ModID", "");
    record.redirectMainSave = info.GetBool("RedirectMainSave", false);

    if (fs::path game = JoinModPath(modFolder, "game"); ModPathExists(game, kLogName))
        record.gameFolder = std::move(game);
    ReadIncludeFolders(modIni, modFolder, record);
    if (record.redirectMainSave) RedirectSave(modFolder, record);
    ApplySpecialModId(record.modId);

    // Every replace.ini of the mod before any of its colors.ini.
    LoadReplaceIni(modFolder, modFolder / "replace.ini", record, false);
    for (const fs::path& include : record.includeFolders)
        LoadReplaceIni(modFolder, include.parent_path() / "replace.ini", record, true);
    LoadColorsIni(modFolder / "colors.ini", record.name);
    for (const fs::path& include : record.includeFolders)
        LoadColorsIni(include.parent_path() / "colors.ini", record.name);

    const bool keep = !record.gameFolder.empty() || !record.includeFolders.empty() || !record.replaceEntries.empty();
    if (!keep) return;
    if (!record.replaceEntries.empty()) HasReplaceEntries = true;
    LoadedMods.push_back(std::move(record));
}

// ----------------------------------------------------------------- codes

// Switches on the hidden boolean codes the profile names that config.toml
// does not set; other names are unknown codes.
void EnableCodes(const ModProfile& profile) {
    if (!profile.hasCodes) return;
    absl::flat_hash_map<std::string_view, IConfigDef*> table;
    for (IConfigDef* def : ConfigDefinitions)
        if (def->IsOmittedFromFile() && def->GetSection() == kCodesSection) table.try_emplace(def->GetName(), def);
    for (const std::string& code : profile.enabledCodes) {
        auto it = table.find(code);
        // A code is a switch: a number or a character id is no code.
        if (it == table.end() || !it->second->IsBoolean()) {
            LogSuccess(kLogName, "Unknown code: \"{}\"", code);
            continue;
        }
        LogSuccess(kLogName, "Loading code: \"{}\"", code);
        *static_cast<bool*>(it->second->GetValuePointer()) = true;
    }
}

} // namespace

namespace ModLoader {

void Init() {
    InitFrom(".", GameDirectory);
}

void InitFrom(const fs::path& workingFolder, const fs::path& gameFolder) {
    const std::optional<ModProfile> profile = ReadActiveProfile(workingFolder);
    if (!profile) return;
    const fs::path modsFolder = workingFolder / "mods";
    for (const std::string& entry : profile->enabledMods) LoadMod(modsFolder, entry);
    // The guest runtime's directory search reads the include folders from
    // its own list, below the mod loader.
    ModIncludeFolders.clear();
    for (const ModRecord& mod : LoadedMods)
        ModIncludeFolders.insert(ModIncludeFolders.end(), mod.includeFolders.begin(), mod.includeFolders.end());
    if (HasReplaceEntries) BuildArchiveNameTables(gameFolder);
    // Without mods the guest file routines never ask.
    SetGuestPathRedirect(LoadedMods.empty() ? nullptr : &RedirectGuestPath);
    EnableCodes(*profile);
}

} // namespace ModLoader
