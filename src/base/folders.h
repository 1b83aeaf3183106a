// The program, user and game folders, and the process services built on them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Folder that holds the executable (no trailing separator); empty when the
// executable's path cannot be read. Fixed after InitFolders.
extern std::filesystem::path ProgramFolder;

// Folder for configuration, saves and caches: ProgramFolder when a file
// "portable.txt" lies there, else "Tarnwick" in the user's data folder
// ($XDG_DATA_HOME or ~/.local/share). Empty when neither can be determined.
extern std::filesystem::path UserFolder;

// Fills ProgramFolder and UserFolder. Runs during static initialisation.
void InitFolders();

// The user folder for a program folder and a user data folder (the rule of
// InitFolders, without touching the globals).
std::filesystem::path ComputeUserFolder(const std::filesystem::path& programFolder,
                                        const std::filesystem::path& userDataFolder);

// Whether `path` exists. "Not found" errors mean absent; any other file-system
// error (a folder that cannot be searched, an I/O error) ends the process
// with "exists: <reason>" on standard error and exit code 1, because guessing
// would send the player's files somewhere unexpected.
bool PathExists(const std::filesystem::path& path);

// Full path of the running executable; empty on failure.
std::filesystem::path GetExecutablePath();

// GetExecutablePath without its file name; empty when there is none.
std::filesystem::path GetExecutableDirectory();

// The game folder relative to the working folder: "./game".
std::string MakeGameDirectory();

// Starts `exe` with `args` in `folder` (empty: the current folder). Arguments
// are passed as a vector, never through a shell. Returns whether it started.
bool StartProcess(const std::filesystem::path& exe, const std::vector<std::string>& args,
                  const std::filesystem::path& folder);

// The per-user registry stand-in: string values under "Software\Tarnwick",
// kept in the file "registry.ini" in the user folder. Returns false when the
// file cannot be written, or the name is empty, longer than 255 UTF-16 units
// or holds "=" or a line break. `file` selects another file (tests).
bool SetRegistryString(std::string_view name, std::string_view value);
bool SetRegistryString(const std::filesystem::path& file, std::string_view name, std::string_view value);
// Reads a value back; empty when absent.
std::string GetRegistryString(const std::filesystem::path& file, std::string_view name);

// Records the executable's full path as "ExecutableFilePath"; the result is ignored.
void WriteExecutablePathToRegistry();
