// Loading and saving config.toml: the only code that knows the file.
#include "config/config_file.h"

#include <mutex>
#include <sstream>
#include <string>
#include <system_error>

#include <toml++/toml.h>

#include "base/folders.h"
#include "base/log.h"
#include "config/config.h"
#include "os/os.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kConfigFileName = "config.toml";

// A configuration file is a few kilobytes; anything near this is not one.
constexpr uint64_t kMaxConfigFileBytes = 4 * 1024 * 1024;

// Names tried for the player's copy of a file that could not be loaded:
// "config.toml.broken", then "config.toml.broken.1" and on; an existing one
// is never overwritten.
constexpr const char* kKeptSuffix = ".broken";
constexpr int kMaxKeptCopies = 1000;

bool gCallbacksCreated = false;

// One save at a time: the options menu, a quit and the installer may save
// from different threads.
std::mutex gSaveLock;

// Set by Load when a file was there but could not be read or parsed: the
// next save first keeps the player's file beside it. Guarded by gSaveLock.
bool gKeepFileBeforeSave = false;

fs::path KeptCopyName(const fs::path& path, int n) {
    fs::path name = path;
    name += kKeptSuffix;
    if (n > 0) name += "." + std::to_string(n);
    return name;
}

// Keeps the player's file at `path` under the first free kept-copy name,
// byte for byte: as a second link to the same file when it is one (which
// needs no read access and survives the save renaming a new file over
// `path`), else as a copy. Returns the copy's path, or empty with `error` set.
fs::path KeepPlayerFile(const fs::path& path, Error* error) {
    std::error_code ec;
    const bool isLink = fs::is_symlink(fs::symlink_status(path, ec));
    for (int n = 0; n < kMaxKeptCopies; ++n) {
        fs::path kept = KeptCopyName(path, n);
        if (fs::exists(fs::symlink_status(kept, ec))) continue;
        // A link to a link would follow the save to its new contents: copy what it points to.
        if (!isLink) {
            fs::create_hard_link(path, kept, ec);
            if (!ec) return kept;
            if (ec == std::errc::file_exists) continue;
        }
        fs::copy_file(path, kept, fs::copy_options::none, ec);
        if (!ec) return kept;
        if (ec == std::errc::file_exists) continue;
        Error::SetFmt(error, "{} cannot be kept as {}: {}", path.string(), kept.string(), ec.message());
        return {};
    }
    Error::SetFmt(error, "{} cannot be kept: {} kept copies exist already", path.string(), kMaxKeptCopies);
    return {};
}

// The parser's own account of the error (what went wrong, and where) as one line.
std::string DescribeParseError(const toml::parse_error& error) {
    std::ostringstream stream;
    stream << error;
    std::string line;
    for (char c : std::move(stream).str()) {
        if (c != '\n' && c != '\t') {
            line += c;
        } else if (!line.empty() && line.back() != ' ') {
            line += ' ';
        }
    }
    return line;
}

// The whole file: every definition that is not omitted, in ConfigDefinitions
// order, a "[Section]" line before each run of one section and an empty line
// between sections; LF line ends.
std::string BuildConfigText() {
    std::string text;
    std::string_view section;
    for (const IConfigDef* def : ConfigDefinitions) {
        if (def->IsOmittedFromFile()) continue;
        bool newSection = def->GetSection() != section;
        if (newSection && !section.empty()) text += '\n';
        text += def->FormatTomlEntry(newSection);
        text += '\n';
        section = def->GetSection();
    }
    return text;
}

} // namespace

void (*ConfigBeforeReplaceHook)(const std::filesystem::path& temporary) = nullptr;

fs::path Config::GetConfigPath() {
    return UserFolder / kConfigFileName;
}

void Config::Load() {
    if (!gCallbacksCreated) {
        CreateCallbacks();
        gCallbacksCreated = true;
    }

    fs::path path = GetConfigPath();
    {
        std::lock_guard lock(gSaveLock);
        gKeepFileBeforeSave = false;
    }
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) {
        Save();
        return;
    }

    // A file that cannot be read or parsed changes no setting, as an empty
    // one would: no definition finds its section, so none runs its callback.
    // It is the player's, though: the next save keeps it beside the new one.
    std::string text;
    Error readError;
    if (!os::ReadRegularFile(path, kMaxConfigFileBytes, text, &readError)) {
        LogError("*", "Failed to read configuration: {}", readError.Message());
        std::lock_guard lock(gSaveLock);
        gKeepFileBeforeSave = true;
        return;
    }

    toml::table root;
    try {
        root = toml::parse(std::string_view(text), std::string_view(path.string()));
    } catch (const toml::parse_error& error) {
        LogError("*", "Failed to parse configuration: {}", DescribeParseError(error));
        std::lock_guard lock(gSaveLock);
        gKeepFileBeforeSave = true;
        return;
    }
    for (IConfigDef* def : ConfigDefinitions) def->LoadFromTable(root);
}

void Config::Save() {
    std::lock_guard lock(gSaveLock);
    LogInfo("*", "Saving configuration...");

    fs::path path = GetConfigPath();
    std::error_code ec;
    if (path.has_parent_path()) {
        // The folder's own error, not the later "no such file" of the new file in it.
        fs::create_directories(path.parent_path(), ec);
        if (ec) {
            LogError("*", "Failed to write configuration.");
            LogError("*", "cannot create the folder {}: {}", path.parent_path().string(), ec.message());
            return;
        }
    }

    // The file that failed to load is still the player's: keep it before
    // anything is written over it, or write nothing. Only a regular file has
    // content to keep; anything else (a FIFO, a device, a link loop) is
    // never replaced, and the save below says so.
    if (gKeepFileBeforeSave && fs::is_regular_file(fs::status(path, ec))) {
        Error keepError;
        fs::path kept = KeepPlayerFile(path, &keepError);
        if (kept.empty()) {
            LogError("*", "Failed to write configuration.");
            LogError("*", "{}; the file is left as it is", keepError.Message());
            return;
        }
        LogWarning("*", "The configuration that could not be loaded is kept as {}", kept.string());
    }
    gKeepFileBeforeSave = false;

    std::string text = BuildConfigText();
    Error reason;
    if (!os::ReplaceFileContents(path, text, &reason, ConfigBeforeReplaceHook)) {
        LogError("*", "Failed to write configuration.");
        LogError("*", "{}", reason.Message());
    }
}
