// The install engine: copies the game's files from a game source (an
// extracted game folder or an Xbox disc image) into the game folder, proving
// every file against the list of the game's files and their accepted XXH3-64
// digests, and rolls a failed installation back; the same check without
// copying verifies an installed game folder.
//
// Free functions, run on the calling thread (the wizard's workers, or main
// for --install-check); they lock nothing and report failure as false plus a
// message in the caller's `error`, whose whole content the message replaces.
// They never throw for I/O errors. The messages:
//   "File {} is missing."                       "Unable to read the game source."
//   "Unable to read the install folder."        "Very funny -_- pick a different folder."
//   "Unable to create the install folder."      "Unable to create the folder for {}."
//   "Unable to create file {}."                 "Failed to write file {}."
//   "Failed to read file {}."                   "File {} does not match any known version."
// ({} is a path of the list).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "install/virtual_file_system.h"

namespace Installer {

// One file to check or install: its list path, the row's accepted digests
// and the file's entry in the source.
struct FileEntry {
    const char* path;
    const uint64_t* digests;
    size_t digestCount;
    const VirtualFileSystem::Entry* source;
};

// What an installation made, so that a failed one can be undone.
struct Journal {
    std::filesystem::path root; // the install folder
    // Every file this run made, in order: the new file being written (each
    // file is written beside its place and renamed into it once verified),
    // and each verified file renamed into a place that held nothing before.
    // A file that replaced an earlier one is not listed: it stays.
    std::vector<std::filesystem::path> files;
    // The folder part (text before the last '/') of every written path that
    // has one, each once.
    std::unordered_set<std::string> folders;
    // The folders below `root` (as "a" and "a/b") that this run created; only
    // these are removed again.
    std::unordered_set<std::string> createdFolders;
};

// A progress report: the bytes processed so far over the total of all listed
// files, and the list path of the current file ("" in the closing report).
// `file` stays valid for the whole run.
struct Progress {
    float fraction;
    const char* file;
};

using ProgressCallback = std::function<void(const Progress&)>;

// An opened source and the total size in bytes of the listed files, for the
// wizard to show before it installs.
struct SourceInfo {
    std::unique_ptr<VirtualFileSystem> fileSystem;
    uint64_t totalSize = 0;
};

// The source to open for `source`: the folder of a file whose extension is
// ".xbe" in any letter case (the current folder for a bare file name),
// otherwise `source` itself.
std::filesystem::path NormaliseSource(const std::filesystem::path& source);

// A disc image when `source` is not a folder; a folder holding a
// "default.xbe" that is not a folder; else null with `error` set.
std::unique_ptr<VirtualFileSystem> OpenGameSource(const std::filesystem::path& source, std::string& error);

// Appends every file of the list, found in `fileSystem`, to `list`, ordered by
// source offset (a disc image is read front to back) with "default.xbe" last.
// False with "File {} is missing." at the first file of the list that the
// source lacks (the rows before it stay appended).
bool BuildFileList(const VirtualFileSystem& fileSystem, std::vector<FileEntry>& list, std::string& error);

// Reads every file of `list` once, in order, through one 2 MiB buffer,
// checking its digest; with a `journal`, writes it into the journal's root
// too (beside its place, renamed into it once verified; "default.xbe" after
// everything before it is flushed to the disk). Reports at each file's start,
// every 16 MiB, and {1.0, ""} at the end. On failure what was written stays
// for the caller's rollback.
bool CheckFiles(const VirtualFileSystem& fileSystem, const std::vector<FileEntry>& list, Journal* journal,
                const ProgressCallback& progress, std::string& error);

// Opens the normalised `source` into `info` and adds up the sizes of the
// listed files; false with the first missing file (the opened source stays
// in `info`) or an unreadable source. For the wizard's source check.
bool ComputeSourceSize(const std::filesystem::path& source, SourceInfo& info, std::string& error);

// Installs the game from `source` into `installFolder`: the marker
// "default.xbe" is removed first and written last, so it is only there when
// every file is. A failure removes every file and folder this run created
// (files that were there before stay, old or replaced by verified copies)
// and leaves no "default.xbe". `progress` runs on the calling thread.
bool Install(const std::filesystem::path& source, const std::filesystem::path& installFolder,
             const ProgressCallback& progress, std::string& error);

// Verifies the installation in `installFolder` against the list; files the
// list does not name are ignored.
bool CheckInstallFolder(const std::filesystem::path& installFolder, const ProgressCallback& progress,
                        std::string& error);

} // namespace Installer
