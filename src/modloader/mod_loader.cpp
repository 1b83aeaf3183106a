#include "modloader/mod_loader.h"

std::filesystem::path SaveRedirectPath;
std::vector<ModRecord> LoadedMods;

namespace ModLoader {

void Init() {}

} // namespace ModLoader

std::filesystem::path RedirectGuestPath(std::string_view) {
    // No mod supplies files until the mod loader fills LoadedMods.
    return {};
}
