#include "modloader/mod_loader.h"

#include "base/log.h"

namespace ModLoader {

void Init() {
    LogWarning("Mod Loader", "No mod loader in this build: mods are not loaded.");
}

} // namespace ModLoader
