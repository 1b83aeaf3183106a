// Where config.toml lies, and a seam for tests of interrupted saves.
// Config::Load and Config::Save are in config.h.
#pragma once

#include <filesystem>

namespace Config {

// The user folder joined with "config.toml".
std::filesystem::path GetConfigPath();

} // namespace Config

// Tests only: when set, Config::Save calls it once the new file is complete
// on disk, just before it replaces config.toml. Null in the program.
extern void (*ConfigBeforeReplaceHook)(const std::filesystem::path& temporary);
