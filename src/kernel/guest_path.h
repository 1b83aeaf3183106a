// Guest paths: the game names its files by Xbox paths, "d:\..." for the game
// disc and "u:\..." for the user's save area. ResolvePath maps such a path to
// a host path: through the mod loader's redirection first, then through a
// small table of drive roots.
//
// Host rules on top of the game's: each component is matched against the
// host folder without regard to letter case (the game's names ignore case,
// Linux names do not), and a guest path never leaves its root: ".." and
// symbolic links that lead outside are refused.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// One drive of the root table.
struct PathRoot {
    std::string prefix;                  // "d:", "u:": compared without case; empty for the default entry
    std::filesystem::path root;          // where the path's components are appended
    std::filesystem::path alternateRoot; // taken at the first component the filter drops; empty: none
    bool (*filter)(std::string_view component) = nullptr; // components it accepts are dropped
};

// The drives and the entry for paths whose drive matches none.
struct PathRoots {
    std::vector<PathRoot> drives;
    PathRoot fallback;
};

// Whether a "u:" component is part of the game's save-area naming (a title or
// save id of at least 8 hexadecimal digits, or "save" in any case) rather
// than a folder of its own.
bool IsSaveIdComponent(std::string_view component);

// Folder of the save files: the folder of the mod-redirected save file when
// `allowRedirect` and a mod redirects it, else the user folder's "save".
std::filesystem::path GetSaveRoot(bool allowRedirect);

// The main save file: SaveRedirectPath when a mod redirects it, else
// "Save.dat" in the user folder's "save".
std::filesystem::path GetSaveFilePath();

// The root table from the current folders: "d:" the game folder; "u:" the
// user folder, switching to the save root (as it is now) at the first
// save-id component; other drives and paths without a drive the game folder.
PathRoots BuildPathRoots();

// Resolves `guestPath` into `out` and returns `out`. A mod's replacement
// wins (logged as "Loading file" when `logRedirect`); otherwise the drive's
// root with the components appended, each matched to an existing entry
// without regard to case. A path that would leave its root ("..", a symbolic
// link leading outside, a NUL byte) is refused: `out` is empty and the refusal
// is logged. The root table is built on the first call with a drive and kept
// for the run. Any thread.
std::filesystem::path& ResolvePath(std::filesystem::path& out, std::string_view guestPath, bool logRedirect);

// ResolvePath against a given table.
std::filesystem::path& ResolvePathIn(const PathRoots& roots, std::filesystem::path& out, std::string_view guestPath,
                                     bool logRedirect);

// ResolvePath without the mods' redirect: the game's own file or folder (the
// directory search lists a folder of the game and merges the mods' copies of
// it itself).
std::filesystem::path& ResolveGamePath(std::filesystem::path& out, std::string_view guestPath);
