// What the installer's tests share: file contents, sources of both kinds
// made from one set of files, a list of the game's files of the test's own,
// and a record of a folder tree to prove that nothing in it changed.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <xxhash.h>

#include "install/game_file_table.h"
#include "support/file_text.h"
#include "xdvdfs_writer.h"

namespace install_test {

namespace fs = std::filesystem;

// `size` bytes that differ from file to file (`seed`) and from place to place.
inline std::string Bytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>(x);
    }
    return bytes;
}

inline uint64_t Digest(const std::string& bytes) {
    return XXH3_64bits(bytes.data(), bytes.size());
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file of a test game: its list path and content.
struct GameFile {
    std::string path;
    std::string data;
};

// Puts a list of the test's own in place of the built-in one for the
// object's life: one row per file with the file's digest (and `extra`
// digests for a path, when given).
class ScopedFileTable {
public:
    explicit ScopedFileTable(const std::vector<GameFile>& files,
                             const std::map<std::string, std::vector<uint64_t>>& extra = {}) {
        std::map<std::string, std::vector<uint64_t>> rows;
        for (const GameFile& file : files) rows[file.path].push_back(Digest(file.data));
        for (const auto& [path, digests] : extra) rows[path].insert(rows[path].end(), digests.begin(), digests.end());
        for (const auto& [path, digests] : rows) {
            paths_.push_back(path);
            digests_.insert(digests_.end(), digests.begin(), digests.end());
        }
        size_t i = 0;
        for (const auto& [path, digests] : rows) rows_.push_back({paths_[i++].c_str(), digests.size()});
        const std::string problem = Installer::UseFileTableForTesting({rows_, digests_});
        EXPECT_EQ(problem, "");
    }
    ~ScopedFileTable() { Installer::UseBuiltInFileTable(); }
    ScopedFileTable(const ScopedFileTable&) = delete;
    ScopedFileTable& operator=(const ScopedFileTable&) = delete;

private:
    std::vector<std::string> paths_;
    std::vector<GameFileRow> rows_;
    std::vector<uint64_t> digests_;
};

// The two kinds of game source.
enum class SourceKind { Folder, Image };

inline const char* NameOf(SourceKind kind) {
    return kind == SourceKind::Folder ? "Folder" : "Image";
}

// Writes `files` as a source of `kind` at `path` (a folder, or an image
// file); `layout` receives the image's layout. Files are laid out in the
// image in the order given.
inline void MakeSource(SourceKind kind, const fs::path& path, const std::vector<GameFile>& files,
                       xdvdfs::ImageLayout* layout = nullptr) {
    if (kind == SourceKind::Folder) {
        fs::create_directories(path);
        for (const GameFile& file : files) WriteFile(path / file.path, file.data);
        return;
    }
    xdvdfs::ImageSpec spec;
    for (const GameFile& file : files) spec.files.push_back({file.path, file.data});
    std::string error;
    ASSERT_TRUE(xdvdfs::WriteImage(path, spec, layout, &error)) << error;
}

// Everything of a folder tree that an installer could change: each entry's
// type, permissions, size, content digest and link target, by path.
inline std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> tree;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) continue;
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_size);
        if (S_ISLNK(st.st_mode)) what += " -> " + fs::read_symlink(path, ec).string();
        if (S_ISREG(st.st_mode)) what += " " + std::to_string(Digest(ReadFileText(path)));
        tree[path.lexically_relative(root).string()] = what;
    }
    return tree;
}

// The names in `folder` (and below) that look like an installer's new file.
inline std::vector<std::string> Temporaries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().find(".tmp-") != std::string::npos)
            names.push_back(it->path().lexically_relative(folder).string());
    return names;
}

} // namespace install_test
