#include "base/folders.h"

#include <sstream>

#include "base/log.h"
#include "os/os.h"

namespace fs = std::filesystem;

// Constructed before the program's own initialisers fill them.
__attribute__((init_priority(101))) fs::path ProgramFolder;
__attribute__((init_priority(101))) fs::path UserFolder;
__attribute__((init_priority(101))) Error FolderSetupError;

namespace {
constexpr const char* kRegistryFileName = "registry.ini";
constexpr const char* kRegistryKey = "[Software\\Tarnwick]";
// A value name is converted into a buffer of 256 UTF-16 units, terminator
// included; a longer name is refused.
constexpr size_t kMaxRegistryNameUnits = 255;
// The file holds a line or two; anything near this is not one of ours.
constexpr uint64_t kMaxRegistryFileBytes = 4 * 1024 * 1024;

// UTF-16 units of a UTF-8 text: one per character, two for characters
// beyond the basic plane (four-byte sequences).
size_t Utf16Length(std::string_view text) {
    size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80) continue; // continuation byte
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}
} // namespace

bool PathExists(const fs::path& path, Error* error) {
    std::error_code ec;
    bool exists = fs::exists(path, ec);
    if (ec) {
        Error::SetErrno(error, path.string(), ec.value());
        return false;
    }
    return exists;
}

fs::path GetExecutablePath() {
    return os::ExecutablePath();
}

fs::path GetExecutableDirectory() {
    fs::path exe = GetExecutablePath();
    if (exe.empty() || !exe.has_parent_path()) return {};
    return exe.parent_path();
}

fs::path ComputeUserFolder(const fs::path& programFolder, const fs::path& userDataFolder, Error* error) {
    if (!programFolder.empty() && PathExists(programFolder / "portable.txt", error)) return programFolder;
    if (userDataFolder.empty()) return {};
    return userDataFolder / "Tarnwick";
}

void InitFolders() {
    ProgramFolder = GetExecutableDirectory();
    FolderSetupError.Clear();
    UserFolder = ComputeUserFolder(ProgramFolder, os::UserDataFolder(), &FolderSetupError);
}

std::string MakeGameDirectory() {
    return (fs::path(".") / "game").string();
}

bool StartProcess(const fs::path& exe, const std::vector<std::string>& args, const fs::path& folder) {
    if (exe.empty()) return false;
    return os::StartProcess(exe, args, folder) >= 0;
}

namespace {

// The lines of the registry file, or false with `error` set when a file that
// is there cannot be read. A missing file has no lines.
bool ReadRegistryLines(const fs::path& file, std::vector<std::string>& lines, Error* error) {
    lines.clear();
    std::string text;
    Error reason;
    if (!os::ReadRegularFile(file, kMaxRegistryFileBytes, text, &reason)) {
        if (reason.Code() == ENOENT) return true;
        if (error) *error = std::move(reason);
        return false;
    }
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return true;
}

} // namespace

bool SetRegistryString(const fs::path& file, std::string_view name, std::string_view value, Error* error) {
    if (name.empty() || name.find_first_of("=\n\r") != std::string_view::npos ||
        Utf16Length(name) > kMaxRegistryNameUnits) {
        Error::SetFmt(error, "\"{}\" cannot name a registry value", name);
        return false;
    }
    if (value.find_first_of("\n\r") != std::string_view::npos) {
        Error::SetFmt(error, "the value of \"{}\" holds a line break", name);
        return false;
    }
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    // The other values are kept: a file that cannot be read is not written
    // over with this one value alone.
    std::vector<std::string> old;
    if (!ReadRegistryLines(file, old, error)) return false;
    const std::string prefix = std::string(name) + "=";
    std::string contents = std::string(kRegistryKey) + "\n";
    for (const std::string& line : old) {
        if (line == kRegistryKey || line.empty() || line.rfind(prefix, 0) == 0) continue;
        contents += line + "\n";
    }
    contents += prefix + std::string(value) + "\n";
    return os::ReplaceFileContents(file, contents, error);
}

bool SetRegistryString(std::string_view name, std::string_view value, Error* error) {
    if (UserFolder.empty()) {
        Error::Set(error, "there is no user folder");
        return false;
    }
    return SetRegistryString(UserFolder / kRegistryFileName, name, value, error);
}

std::string GetRegistryString(const fs::path& file, std::string_view name, Error* error) {
    std::vector<std::string> lines;
    if (!ReadRegistryLines(file, lines, error)) return {};
    const std::string prefix = std::string(name) + "=";
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    }
    return {};
}

void WriteExecutablePathToRegistry() {
    Error error;
    if (!SetRegistryString("ExecutableFilePath", GetExecutablePath().string(), &error))
        LogError("WriteExecutablePathToRegistry", "Cannot record where the program lives: {}", error.Message());
}
