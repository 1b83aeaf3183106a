#include "base/folders.h"

#include <cstdio>
#include <fstream>

#include "base/log.h"
#include "os/os.h"

namespace fs = std::filesystem;

// Constructed before the program's own initialisers fill them.
__attribute__((init_priority(101))) fs::path ProgramFolder;
__attribute__((init_priority(101))) fs::path UserFolder;

namespace {
constexpr const char* kRegistryFileName = "registry.ini";
constexpr const char* kRegistryKey = "[Software\\Tarnwick]";
// A value name is converted into a buffer of 256 UTF-16 units, terminator
// included; a longer name is refused.
constexpr size_t kMaxRegistryNameUnits = 255;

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

bool PathExists(const fs::path& path) {
    std::error_code ec;
    bool exists = fs::exists(path, ec);
    if (ec) {
        std::fprintf(stderr, "exists: %s\n", ec.message().c_str());
        os::QuickExit(1);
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

fs::path ComputeUserFolder(const fs::path& programFolder, const fs::path& userDataFolder) {
    if (!programFolder.empty() && PathExists(programFolder / "portable.txt")) return programFolder;
    if (userDataFolder.empty()) return {};
    return userDataFolder / "Tarnwick";
}

void InitFolders() {
    ProgramFolder = GetExecutableDirectory();
    UserFolder = ComputeUserFolder(ProgramFolder, os::UserDataFolder());
}

std::string MakeGameDirectory() {
    return (fs::path(".") / "game").string();
}

bool StartProcess(const fs::path& exe, const std::vector<std::string>& args, const fs::path& folder) {
    if (exe.empty()) return false;
    return os::StartProcess(exe, args, folder) >= 0;
}

namespace {

// Lines of the registry file other than the value `name`.
std::vector<std::string> ReadRegistryLinesExcept(const fs::path& file, std::string_view name) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    std::string line;
    std::string prefix = std::string(name) + "=";
    while (std::getline(in, line)) {
        if (line == kRegistryKey || line.empty()) continue;
        if (line.rfind(prefix, 0) == 0) continue;
        lines.push_back(line);
    }
    return lines;
}

} // namespace

bool SetRegistryString(const fs::path& file, std::string_view name, std::string_view value) {
    if (name.empty() || name.find_first_of("=\n\r") != std::string_view::npos) return false;
    if (Utf16Length(name) > kMaxRegistryNameUnits) return false;
    if (value.find_first_of("\n\r") != std::string_view::npos) return false;
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    std::vector<std::string> lines = ReadRegistryLinesExcept(file, name);
    lines.push_back(std::string(name) + "=" + std::string(value));

    std::string contents = std::string(kRegistryKey) + "\n";
    for (const auto& l : lines) contents += l + "\n";
    return os::ReplaceFileContents(file, contents);
}

bool SetRegistryString(std::string_view name, std::string_view value) {
    if (UserFolder.empty()) return false;
    return SetRegistryString(UserFolder / kRegistryFileName, name, value);
}

std::string GetRegistryString(const fs::path& file, std::string_view name) {
    std::ifstream in(file);
    std::string line;
    std::string prefix = std::string(name) + "=";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    }
    return {};
}

void WriteExecutablePathToRegistry() {
    SetRegistryString("ExecutableFilePath", GetExecutablePath().string());
}
