// Finding the game's files on the host. The game names its files without
// regard to letter case while Linux file names are case-sensitive, and a
// guest path must never reach outside the folder it is resolved in, also not
// through a symbolic link.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// The name of the entry of `folder` that `name`, known not to exist under its
// exact spelling, matches in another ASCII letter case (the byte-wise
// smallest when several differ only in case), else empty. `status` (when
// given) receives the found entry's own status (links not followed). Folder
// listings are cached for the whole run; a cached name that no longer exists,
// or a name missing from the cached listing, reads the folder again, so files
// created or removed since are seen. A folder that cannot be read matches
// nothing. Any thread.
std::string FindEntryInOtherCase(const std::filesystem::path& folder, std::string_view name,
                                 std::filesystem::file_status* status = nullptr);

// Forgets every cached folder listing (tests).
void ClearFolderEntryCache();

// The absolute path the host reaches when it opens `path`: every symbolic
// link on it followed (a dangling link by its text, since creating a file
// through it would create the target), "." and ".." resolved, components that
// do not exist kept as written. Empty when the links loop or cannot be read;
// `error` then says why (ELOOP for a loop). Relative paths are taken from the
// working folder. Any thread.
std::filesystem::path ResolveHostLinks(const std::filesystem::path& path, std::error_code* error = nullptr);

// Whether `path` is `root` or lies inside it once both have their links
// resolved (ResolveHostLinks). False when either cannot be resolved, with
// `error` saying why; `error` stays clear when the answer is a plain no.
bool HostPathInside(const std::filesystem::path& root, const std::filesystem::path& path,
                    std::error_code* error = nullptr);

// The status of `path` (links followed). "Not found", also of a folder on the
// way, is an answer (file_type::not_found) and leaves `error` clear; `error`
// holds only the failures that say nothing about the file (no permission to
// look, an I/O error).
std::filesystem::file_status PathStatus(const std::filesystem::path& path, std::error_code& error);
