// Loose mod files standing in for the game's: a guest path the game opens is
// looked up in the mods' include and game folders (the mod enabled latest
// first) and in the map of paths the voice-stream hook enters at run time.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>

// Guest paths in normal form (drive part up to the first ":\" stripped, '/'
// for '\', ASCII lower case) -> the host file that stands for each. Only
// grows during a run; read and written under RedirectMapMutex, which is never
// held together with another lock of the mod loader.
extern absl::flat_hash_map<std::string, std::filesystem::path> RedirectMap;
extern std::mutex RedirectMapMutex;

namespace ModLoader {

// `guestPath` without its drive part: everything up to and including the
// first ":\" dropped; a path without it is kept whole ("d:/x", "d:x").
std::string_view StripGuestDrive(std::string_view guestPath);

// The key of `guestPath` in RedirectMap: drive stripped, '/' for '\', ASCII
// lower case.
std::string RedirectMapKey(std::string_view guestPath);

// The host path of the mod file or folder that replaces `guestPath`, or
// empty when none does. Answers (also empty ones) are kept per thread for
// the rest of the thread's life under XXH3-64 of the stripped path, so a
// repeated open costs one hash lookup. A candidate that would leave its mod
// folder (a ".." or absolute component, a symbolic link out of the mod) never
// matches; a FIFO, device or socket is absent; a failure to look other than
// absence is logged once and counts as absent. Any guest thread; never
// fails. Empty at once while no mod is loaded.
std::filesystem::path RedirectGuestPath(std::string_view guestPath);

// Forgets the calling thread's cached answers, empties RedirectMap and lets
// the next unreadable probe be told again (tests).
void ResetRedirection();

} // namespace ModLoader
