// The mod loader as start-up and the guest file routines call it. Mods live
// in the folder "mods" of the working folder; "mods/.modloader/profiles"
// holds the profiles that choose which of them, and which hidden codes, a
// run enables. Everything start-up decides here holds for the whole run.
#pragma once

#include <filesystem>
#include <string_view>

#include "modloader/mod_records.h"

// Host path of the main save file chosen by the last enabled mod that
// redirects the save ("save/Save.dat" in its folder), or empty when none
// does. Set by ModLoader::Init before the game runs, only when the file stays
// inside its mod's folder with links resolved; not changed afterwards.
extern std::filesystem::path SaveRedirectPath;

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

// The host path of the mod file that replaces the file the game names by
// `guestPath` (its drive part, up to the first ":\", ignored; '\' and '/'
// alike; letter case ignored), or empty when no mod replaces it. Never fails.
// Any guest thread. Until the run-time half of the mod loader is built, no
// loose file is redirected and the answer is always empty.
std::filesystem::path RedirectGuestPath(std::string_view guestPath);
