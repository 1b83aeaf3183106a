/*
 * Turns a failure to look at or read a mod's file into a log line plus the result that absence
 * gives, so callers handle one empty case.
 */
#include "modloader/mod_file_access.h"

#include "base/folders.h"
#include "base/log.h"

bool ModPathExists(const std::filesystem::path& path, const char* logName) {
    Error error;
    if (PathExists(path, &error)) return true;
    if (error) LogUnreadableModFile(logName, error);
    return false;
}

void LogUnreadableModFile(const char* logName, const Error& error) {
    LogError(logName, "{}; it is taken as missing", error.Message());
}

std::optional<IniFile> ReadOptionalModIni(const std::filesystem::path& path, const char* logName) {
    // Tested first, so an absent optional file returns without a read error being logged.
    if (!ModPathExists(path, logName)) return std::nullopt;
    Error error;
    IniFile ini(path, &error);
    if (error) {
        LogUnreadableModFile(logName, error);
        return std::nullopt;
    }
    return ini;
}
