#include "modloader/mod_loader.h"

#include "base/log.h"

std::filesystem::path SaveRedirectPath;
std::vector<ModRecord> LoadedMods;

namespace ModLoader {

void Init() {
    LogWarning("Mod Loader", "No mod loader in this build: mods are not loaded.");
}

} // namespace ModLoader

std::filesystem::path RedirectGuestPath(std::string_view) {
    // No mod supplies files until the mod loader fills LoadedMods.
    return {};
}
