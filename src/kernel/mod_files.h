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

// One mod whose files take part in redirection. Only what the guest runtime
// reads is here yet; the mod loader adds the rest of the record.
struct ModRecord {
    // Folders that mirror the game folder, in the mod's include order.
    std::vector<std::filesystem::path> includeFolders;
};

// The mods whose files take part in redirection, first enabled first. Filled
// by ModLoader::Init before any guest thread exists and only read afterwards
// (without a lock). Empty until the mod loader is built.
extern std::vector<ModRecord> LoadedMods;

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
