// What the guest file routines read of the mods: the mods' folders, the
// save redirect and the redirect of single files. The values live here, in
// the lowest layer that reads them; the mod loader (src/modloader), above,
// fills them in at start-up and installs its path redirect.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

// Host path of the main save file chosen by the last enabled mod that
// redirects the save, or empty when none does. Set by ModLoader::Init before
// the game runs and not changed afterwards.
extern std::filesystem::path SaveRedirectPath;

// Every kept mod's include folders (folders that mirror the game folder),
// first enabled mod first, each mod's in its include order. Filled by
// ModLoader::Init from its LoadedMods before any guest thread exists and only
// read afterwards (without a lock), by the directory search.
extern std::vector<std::filesystem::path> ModIncludeFolders;

// The redirect of one guest path (see RedirectGuestPath).
using GuestPathRedirect = std::filesystem::path (*)(std::string_view guestPath);

// Installs the mod loader's redirect. Main thread, before any guest thread
// exists; null removes it.
void SetGuestPathRedirect(GuestPathRedirect redirect);

// The host path of the mod file that replaces the file the game names by
// `guestPath` (its drive part, up to the first ":\", ignored; '\' and '/'
// alike; letter case ignored), or empty when no mod replaces it. Never fails.
// Any guest thread. With no redirect installed (no mods loaded) it answers
// empty at once.
std::filesystem::path RedirectGuestPath(std::string_view guestPath);
