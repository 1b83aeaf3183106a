// The mod loader as start-up calls it.
#pragma once

#include <filesystem>

// Host path of the main save file chosen by the last enabled mod that
// redirects the save, or empty when none does. Set by ModLoader::Init before
// the game runs and not changed afterwards.
extern std::filesystem::path SaveRedirectPath;

namespace ModLoader {

// Reads the active mod profile and the enabled mods. Once, on the main thread,
// after the guest heaps are set up. No mods are loaded in this build yet.
void Init();

} // namespace ModLoader
