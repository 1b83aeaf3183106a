/*
 * Reads the listed files from a folder or a disc image, hashes them on the way and, when
 * installing, writes the same bytes to new files that take their final places only after their
 * digests matched. Install opens the source, builds the ordered list and hands a Journal to
 * CheckFiles; CheckInstallFolder runs the same check without a journal, so nothing is written. The
 * journal is the state the helpers share: OpenOutput and PlaceOutput record in it what the run has
 * made, and RollBack works from that record after a failure.
 */
#include "install/install_engine.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <fmt/core.h>
#include <xxhash.h>

#include "base/log.h"
#include "install/file_table_rules.h"
#include "install/game_file_table.h"
#include "install/xiso_file_system.h"
#include "os/os.h"

namespace Installer {

namespace {

namespace fs = std::filesystem;

constexpr size_t kBufferSize = 2 * 1024 * 1024;
constexpr uint64_t kReportInterval = 16 * 1024 * 1024;
constexpr const char* kMarker = "default.xbe";

// The folder part of a list path (text before its last '/'), or empty.
std::string_view FolderPart(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

float Fraction(uint64_t processed, uint64_t total) {
    // A total of 0 gives 0 instead of a division by zero. The quotient is taken in double because
    // a float holds whole byte counts exactly only up to 2^24.
    return total == 0 ? 0.0f : static_cast<float>(static_cast<double>(processed) / static_cast<double>(total));
}

// Owns one xxHash state; copying is off because two owners would free it twice.
struct HashState {
    HashState() : state(XXH3_createState()) {}
    ~HashState() { XXH3_freeState(state); }
    HashState(const HashState&) = delete;
    HashState& operator=(const HashState&) = delete;
    XXH3_state_t* state;
};

// Creates `folder` (a list folder, "a" or "a/b") and its missing parents
// below the journal's root, noting the ones made.
bool CreateFolders(Journal& journal, std::string_view folder) {
    // For "a/b" the first pass finds the '/' at 1 and makes "a"; the second finds none, so substr
    // takes the whole text, makes "a/b" and ends the loop. A folder that already exists is neither
    // an error nor noted, which keeps RollBack away from it.
    for (size_t end = 0; end != std::string_view::npos;) {
        end = folder.find('/', end + 1);
        const std::string part(folder.substr(0, end));
        std::error_code ec;
        const bool created = fs::create_directory(journal.root / part, ec);
        if (ec) return false;
        if (created) journal.createdFolders.insert(part);
    }
    return true;
}

// Makes the folder of `path` and the new file beside its place that the
// file's bytes go to.
bool OpenOutput(Journal& journal, const char* path, os::FileWriter& writer, std::string& error) {
    const std::string_view folder = FolderPart(path);
    // The insert succeeds only for the first file of a folder, so later files skip the creation.
    if (!folder.empty() && journal.folders.emplace(folder).second && !CreateFolders(journal, folder)) {
        error = fmt::format("Unable to create the folder for {}.", path);
        return false;
    }
    fs::path temporary = os::CreateFileBeside(journal.root / path, writer);
    if (temporary.empty()) {
        error = fmt::format("Unable to create file {}.", path);
        return false;
    }
    // Noted before any byte is written, so that RollBack finds the file after a failed read, write
    // or digest check.
    journal.files.push_back(std::move(temporary));
    return true;
}

// Renames the verified new file (the journal's last) into the place of
// `path`: whatever was there, a link included, is replaced, never written
// through. The marker goes in only once every file before it is on the disk.
bool PlaceOutput(Journal& journal, const char* path, std::string& error) {
    const fs::path target = journal.root / path;
    if (std::strcmp(path, kMarker) == 0 && !os::SyncFileSystem(journal.root)) {
        error = fmt::format("Failed to write file {}.", path);
        return false;
    }
    std::error_code ec;
    // Asked before the rename, after which the target exists in any case. symlink_status does not
    // follow links, so a dangling link counts as existing; so does a place whose status cannot be
    // read, and RollBack then leaves the file there.
    const bool existed = fs::symlink_status(target, ec).type() != fs::file_type::not_found;
    if (!os::RenameOver(journal.files.back(), target)) {
        error = fmt::format("Unable to create file {}.", path);
        return false;
    }
    // The temporary name is gone after the rename. Its entry gives way to the target, but only if
    // the place was empty; a replaced file must survive a rollback.
    journal.files.pop_back();
    if (!existed) journal.files.push_back(target);
    return true;
}

// Removes what a failed installation made: its files, then each folder it
// created that is empty now, walking up towards the root.
void RollBack(const Journal& journal) {
    std::error_code ec;
    for (const fs::path& file : journal.files) fs::remove(file, ec);
    for (const std::string& folder : journal.folders) {
        std::string part = folder;
        // `p` and `part` name the same folder and climb together: "a/b", then "a", then the root,
        // which is not removed. A folder that still holds something cannot be removed and ends the
        // walk. The order of the set does not matter: if "a" comes up while "a/b" is still in it,
        // the later walk from "a/b" removes both.
        for (fs::path p = journal.root / part; p != journal.root; p = p.parent_path()) {
            if (!journal.createdFolders.contains(part) || !fs::remove(p, ec)) break;
            part = std::string(FolderPart(part));
        }
    }
}

// Removes the new files that an installation killed part-way left in the
// install folder and the list's folders.
void RemoveLeftovers(const fs::path& root, const std::vector<FileEntry>& list) {
    // The empty entry is the install folder itself, where files without a folder part go.
    std::unordered_set<std::string> folders {""};
    for (const FileEntry& file : list)
        for (std::string_view folder = FolderPart(file.path); !folder.empty(); folder = FolderPart(folder))
            folders.emplace(folder);
    for (const std::string& folder : folders) {
        Error error;
        for (const fs::path& removed : os::RemoveLeftoverReplacementFiles(root / folder, &error))
            LogInfo("Installer", "Removed {}, left by an installation that ended early", removed.string());
        if (error) LogWarning("Installer", "{}", error.Message());
    }
}

} // namespace

fs::path NormaliseSource(const fs::path& source) {
    // Only the name is looked at, not the disk: "game/Default.XBE" gives "game".
    if (AsciiLowerCase(source.extension().string()) != ".xbe") return source;
    // A bare file name lies in the current folder.
    return source.has_parent_path() ? source.parent_path() : fs::path(".");
}

std::unique_ptr<VirtualFileSystem> OpenGameSource(const fs::path& source, std::string& error) {
    std::error_code ec;
    std::unique_ptr<VirtualFileSystem> fileSystem;
    if (!fs::is_directory(source, ec)) {
        fileSystem = XisoFileSystem::create(source);
    } else {
        const fs::file_status marker = fs::status(source / kMarker, ec);
        if (ec || !fs::exists(marker) || fs::is_directory(marker)) {
            error = fmt::format("File {} is missing.", kMarker);
            return nullptr;
        }
        fileSystem = DirectoryFileSystem::create(source);
    }
    if (!fileSystem) error = "Unable to read the game source.";
    return fileSystem;
}

bool BuildFileList(const VirtualFileSystem& fileSystem, std::vector<FileEntry>& list, std::string& error) {
    const FileTable table = ActiveFileTable();
    const size_t first = list.size();
    // Walks the flat digest array in step with the rows: counts of 2 and 1 give the rows the
    // offsets 0 and 2. This must happen in table order, before the sort. The entries point into
    // the table and `fileSystem`, so both must outlive the list.
    const uint64_t* digests = table.digests.data();
    for (const GameFileRow& row : table.rows) {
        const VirtualFileSystem::Entry* entry = fileSystem.find(row.path);
        if (!entry) {
            error = fmt::format("File {} is missing.", row.path);
            return false;
        }
        list.push_back({row.path, digests, static_cast<size_t>(row.digestCount), entry});
        digests += row.digestCount;
    }
    const auto mine = list.begin() + static_cast<ptrdiff_t>(first);
    std::stable_sort(mine, list.end(),
                     [](const FileEntry& a, const FileEntry& b) { return a.source->offset < b.source->offset; });
    // The stable partition moves the marker to the end and keeps the offset order of the rest.
    // PlaceOutput relies on it: its flush before the marker covers only files already placed.
    std::stable_partition(mine, list.end(), [](const FileEntry& f) { return std::strcmp(f.path, kMarker) != 0; });
    return true;
}

bool CheckFiles(const VirtualFileSystem& fileSystem, const std::vector<FileEntry>& list, Journal* journal,
                const ProgressCallback& progress, std::string& error) {
    uint64_t total = 0;
    for (const FileEntry& file : list) total += file.source->size;
    uint64_t processed = 0;
    uint64_t lastReported = 0;
    auto report = [&](const char* path) {
        if (progress) progress(Progress {Fraction(processed, total), path});
    };
    std::vector<uint8_t> buffer(kBufferSize);
    HashState hash;

    for (const FileEntry& file : list) {
        os::FileWriter writer;
        if (journal && !OpenOutput(*journal, file.path, writer, error)) return false;
        // The interval counts anew from each file's own first report, so a file shorter than 16
        // MiB is reported only once.
        lastReported = processed;
        report(file.path);
        XXH3_64bits_reset(hash.state);
        bool writeFailed = false;
        const bool loaded = fileSystem.load(*file.source, buffer, [&](const uint8_t* data, size_t length) {
            XXH3_64bits_update(hash.state, data, length);
            if (journal && !writer.Write(data, length)) {
                writeFailed = true;
                return false;
            }
            processed += length;
            if (processed - lastReported >= kReportInterval) {
                lastReported = processed;
                report(file.path);
            }
            return true;
        });
        // Tested before `loaded`, because a failed write also ends the load early and would
        // otherwise be reported as a read failure. Closing comes before the digest check and the
        // rename, so an error that shows only on closing still keeps the file out of its place.
        if (journal && (!writer.Close() || writeFailed)) {
            error = fmt::format("Failed to write file {}.", file.path);
            return false;
        }
        if (!loaded) {
            error = fmt::format("Failed to read file {}.", file.path);
            return false;
        }
        const uint64_t digest = XXH3_64bits_digest(hash.state);
        if (std::find(file.digests, file.digests + file.digestCount, digest) == file.digests + file.digestCount) {
            error = fmt::format("File {} does not match any known version.", file.path);
            return false;
        }
        if (journal && !PlaceOutput(*journal, file.path, error)) return false;
    }
    // Sent apart from Fraction, which would give 0 for a list whose files are all empty.
    if (progress) progress(Progress {1.0f, ""});
    return true;
}

bool ComputeSourceSize(const fs::path& source, SourceInfo& info, std::string& error) {
    // Cleared first, so that a reused `info` does not keep an earlier source or size when this one
    // fails to open.
    info.fileSystem.reset();
    info.totalSize = 0;
    info.fileSystem = OpenGameSource(NormaliseSource(source), error);
    if (!info.fileSystem) return false;
    for (const GameFileRow& row : ActiveFileTable().rows) {
        const VirtualFileSystem::Entry* entry = info.fileSystem->find(row.path);
        if (!entry) {
            error = fmt::format("File {} is missing.", row.path);
            return false;
        }
        info.totalSize += entry->size;
    }
    return true;
}

bool Install(const fs::path& originalSource, const fs::path& installFolder, const ProgressCallback& progress,
             std::string& error) {
    const fs::path source = NormaliseSource(originalSource);
    std::error_code ec;
    // An install folder that does not exist yet makes `equivalent` report an error, which counts
    // as a different folder. Without this test, installing would remove the marker of its own
    // source.
    if (fs::equivalent(source, installFolder, ec) && !ec) {
        error = "Very funny -_- pick a different folder.";
        return false;
    }
    std::unique_ptr<VirtualFileSystem> fileSystem = OpenGameSource(source, error);
    if (!fileSystem) return false;
    std::vector<FileEntry> list;
    // Runs before the install folder is touched, so a source that lacks a file changes nothing
    // there.
    if (!BuildFileList(*fileSystem, list, error)) return false;
    fs::create_directories(installFolder, ec);
    if (ec) {
        error = "Unable to create the install folder.";
        return false;
    }
    RemoveLeftovers(installFolder, list);
    // Goes before the first file is replaced: a run cut short leaves old and new files mixed, and
    // the marker would make them look complete.
    fs::remove(installFolder / kMarker, ec);

    Journal journal {installFolder, {}, {}, {}};
    const bool ok = CheckFiles(*fileSystem, list, &journal, progress, error);
    if (!ok) RollBack(journal);
    return ok;
}

bool CheckInstallFolder(const fs::path& installFolder, const ProgressCallback& progress, std::string& error) {
    std::unique_ptr<VirtualFileSystem> fileSystem = DirectoryFileSystem::create(installFolder);
    if (!fileSystem) {
        error = "Unable to read the install folder.";
        return false;
    }
    std::vector<FileEntry> list;
    return BuildFileList(*fileSystem, list, error) && CheckFiles(*fileSystem, list, nullptr, progress, error);
}

} // namespace Installer
