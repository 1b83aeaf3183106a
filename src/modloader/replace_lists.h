// A mod's replacement list: "replace.ini", whose sections name archives of
// the game and whose lines replace archive members by files of the mod
// ('member = file') or add textures to a dictionary member
// ('dictionary.txd += file, folder, ...').
#pragma once

#include <filesystem>

#include "modloader/mod_records.h"

// Reads the replace.ini at `iniPath` (nothing when it does not exist) and
// appends its entries to `mod`, with `fromIncludeFolder` as given. File names
// are taken relative to the replace.ini's folder; a file outside `modFolder`
// (links resolved) is never taken. Rejected lines are logged under
// "LoadReplaceIni" and never stop the file. Main thread, during mod loading.
void LoadReplaceIni(const std::filesystem::path& modFolder, const std::filesystem::path& iniPath, ModRecord& mod,
                    bool fromIncludeFolder);
