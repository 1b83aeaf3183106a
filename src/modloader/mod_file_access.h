// How the mod loader looks at a mod's files: every file is outside input, so
// a failure to look at one is said and the file taken as missing; nothing
// is ever waited on (the readers take regular files only).
#pragma once

#include <filesystem>
#include <optional>

#include "base/error.h"
#include "modloader/ini_file.h"

// Whether something exists at `path` (links followed). A failure to look
// other than absence (a link loop, a folder that cannot be searched) is
// logged under `logName` and counts as absence.
bool ModPathExists(const std::filesystem::path& path, const char* logName);

// Logs, under `logName`, that a file that exists could not be read (`error`
// names it and says why) and is taken as missing.
void LogUnreadableModFile(const char* logName, const Error& error);

// The INI file at `path`, or nothing when there is none or it cannot be read
// (then logged under `logName`, as above).
std::optional<IniFile> ReadOptionalModIni(const std::filesystem::path& path, const char* logName);
