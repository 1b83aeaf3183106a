// The mod loader as start-up calls it. What the guest file routines read of
// the mods (their folders, the save redirect, the path redirect) lives in
// kernel/mod_files.h, where the loader fills it in.
#pragma once

#include "kernel/mod_files.h"

namespace ModLoader {

// Reads the active mod profile and the enabled mods. Once, on the main thread,
// after the guest heaps are set up. No mods are loaded in this build yet: the
// call says so in the log (name "Mod Loader").
void Init();

} // namespace ModLoader
