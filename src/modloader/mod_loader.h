// The mod loader as start-up and the guest file routines call it. Mods live
// in the folder "mods" of the working folder; "mods/.modloader/profiles"
// holds the profiles that choose which of them, and which hidden codes, a
// run enables. Everything start-up decides here holds for the whole run.
#pragma once

#include <filesystem>
#include <string_view>

#include "kernel/mod_files.h"
#include "modloader/mod_records.h"

// What the guest file routines read of the mods (SaveRedirectPath, the
// include folders, the path redirect) lives in kernel/mod_files.h, below the
// mod loader; ModLoader::Init fills it in.

namespace ModLoader {

// Reads the active mod profile and the mods it enables, from the working
// folder ".", and fixes LoadedMods, SaveRedirectPath, HasReplaceEntries, the
// character colours, ArchiveNameTables and the codes for the run. Every
// message goes to the log under "Mod Loader" (and the readers' names); a
// broken profile or mod file is reported and left out, never fatal. Once, on
// the main thread, after the configuration is loaded and the guest heaps are
// set up, before the game executable is loaded.
void Init();

// Init with `workingFolder` in place of "." and `gameFolder` as the game
// folder the archive names are read from (tests).
void InitFrom(const std::filesystem::path& workingFolder, const std::filesystem::path& gameFolder);

} // namespace ModLoader
