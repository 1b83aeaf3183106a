// The member names of the game's archives that the mods' replacement lists
// name: read once at the end of mod loading, kept for the voice-stream
// archives (found by member index at run time), and checked against every
// replacement entry so a mod author sees misspelt names at start-up.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

// Archive key (NormaliseArchivePath of the path relative to the game folder)
// of every ".afs" archive that an entry names -> its lower-cased member
// names in archive order (empty when they could not be read). Filled by
// BuildArchiveNameTables; read without a lock afterwards.
extern absl::flat_hash_map<std::string, std::vector<std::string>> ArchiveNameTables;

// The archive key of `file`, a file of `gameFolder`: its path relative to
// the folder (the folder and the file's own folder made weakly canonical; a
// linked file keeps its name), '/'-separated, normalised. False when either
// cannot be made canonical.
bool ArchiveKeyOf(const std::filesystem::path& file, const std::filesystem::path& gameFolder, std::string& key);

// The archive name step: walks `gameFolder` (subfolders too, folder links not
// followed), reads the member names of every ".one" and ".afs" file (any
// letter case) that an entry of LoadedMods names, enters the ".afs" ones in
// ArchiveNameTables, and logs every entry whose member is in no archive its
// archive name matches ("Mod Loader", level 3). Only headers and name lists
// are read. Main thread, at the end of mod loading.
void BuildArchiveNameTables(const std::filesystem::path& gameFolder);
