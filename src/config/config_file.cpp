// Loading and saving config.toml: the only code that knows the file.
#include "config/config_file.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include <toml++/toml.h>

#include "base/folders.h"
#include "base/log.h"
#include "config/config.h"
#include "os/os.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kConfigFileName = "config.toml";

bool gCallbacksCreated = false;

// One save at a time: the options menu, a quit and the installer may save
// from different threads.
std::mutex gSaveLock;

// Reads the whole file; false when it cannot be opened or read.
bool ReadWholeFile(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return false;
    text = std::move(buffer).str();
    return true;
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
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) {
        Save();
        return;
    }

    // A file that cannot be read changes nothing, as an empty one would:
    // no definition finds its section, so none runs its callback.
    std::string text;
    if (!ReadWholeFile(path, text)) return;

    toml::table root;
    try {
        root = toml::parse(std::string_view(text), std::string_view(path.string()));
    } catch (const toml::parse_error& error) {
        LogError("*", "Failed to parse configuration: {}", DescribeParseError(error));
        return;
    }
    for (IConfigDef* def : ConfigDefinitions) def->LoadFromTable(root);
}

void Config::Save() {
    std::lock_guard lock(gSaveLock);
    LogInfo("*", "Saving configuration...");

    fs::path path = GetConfigPath();
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);

    std::string text = BuildConfigText();
    std::string reason;
    if (!os::ReplaceFileContents(path, text, &reason, ConfigBeforeReplaceHook)) {
        LogError("*", "Failed to write configuration.");
        LogError("*", "{}", reason);
    }
}
