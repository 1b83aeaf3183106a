// The program, user and game folders, and the process services built on them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

// Folder that holds the executable (no trailing separator); empty when the
// executable's path cannot be read. Fixed after InitFolders.
extern std::filesystem::path ProgramFolder;

// Folder for configuration, saves and caches: ProgramFolder when a file
// "portable.txt" lies there, else "Tarnwick" in the user's data folder
// ($XDG_DATA_HOME or ~/.local/share). Empty when neither can be determined.
extern std::filesystem::path UserFolder;

// Fills ProgramFolder and UserFolder. Runs during static initialisation,
// before the log can say anything: a failure to look for "portable.txt" is
// kept in FolderSetupError for start-up to report.
void InitFolders();

// Why InitFolders could not decide where the user folder is (a link loop or
// an unreadable folder at "portable.txt"); not set when it could.
extern Error FolderSetupError;

// The user folder for a program folder and a user data folder (the rule of
// InitFolders, without touching the globals). When "portable.txt" cannot be
// looked at, `error` says why and the data folder's place is returned.
std::filesystem::path ComputeUserFolder(const std::filesystem::path& programFolder,
                                        const std::filesystem::path& userDataFolder, Error* error = nullptr);

// Whether `path` exists (a symbolic link is followed). "Not found" errors
// mean absent; any other file-system error (a link loop, a folder that cannot
// be searched, an I/O error) returns false with `error` set ("<path>:
// <reason>", the code the system error number), so the caller can tell the
// player instead of guessing where their files are.
bool PathExists(const std::filesystem::path& path, Error* error);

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
// kept in the file "registry.ini" in the user folder (read only when it is a
// regular file of at most a few MiB; replaced whole). Returns false with
// `error` set when the name is empty, longer than 255 UTF-16 units or holds
// "=" or a line break, when the value holds a line break, when an existing
// file cannot be read (it is then left as it is, with the values it holds),
// or when it cannot be written. `file` selects another file (tests).
bool SetRegistryString(std::string_view name, std::string_view value, Error* error = nullptr);
bool SetRegistryString(const std::filesystem::path& file, std::string_view name, std::string_view value,
                       Error* error = nullptr);
// Reads a value back; empty when absent or when the file cannot be read
// (`error` then says why).
std::string GetRegistryString(const std::filesystem::path& file, std::string_view name, Error* error = nullptr);

// Records the executable's full path as "ExecutableFilePath". The result is
// not used, but a failure is logged (name "WriteExecutablePathToRegistry").
void WriteExecutablePathToRegistry();
