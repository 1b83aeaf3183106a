// Where config.toml lies, its text, and a seam for tests of interrupted
// saves. Config::Load and Config::Save are in config.h.
#pragma once

#include <filesystem>
#include <string>

namespace Config {

// The user folder joined with "config.toml".
std::filesystem::path GetConfigPath();

} // namespace Config

// The whole file as Config::Save writes it: every definition that is not
// omitted, in ConfigDefinitions order, a "[Section]" line before each run of
// one section and an empty line between sections; LF line ends.
std::string BuildConfigText();

// Tests only: when set, Config::Save calls it once the new file is complete
// on disk, just before it replaces config.toml. Null in the program.
extern void (*ConfigBeforeReplaceHook)(const std::filesystem::path& temporary);
