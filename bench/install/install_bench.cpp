// Installing a synthetic game (files of 1 KiB to 64 MiB, verified against
// their digests) against what a copy of the same bytes costs anyway:
//  - from a folder, against `cp -r` of the tree and the same flush of the
//    file system that the installation makes before its marker;
//  - from a disc image, against reading each file's byte range from the
//    image and writing it to its file, in the same order, and the same flush.
// The ratio (installation / copy, medians over alternating chunks) is the
// figure to watch: the target is at most 1.2.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <xxhash.h>

#include "install/game_file_table.h"
#include "install/install_engine.h"
#include "os/os.h"
#include "support/compare_in_chunks.h"
#include "xdvdfs_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kKiB = 1024;

std::string Bytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i + 8 <= size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(bytes.data() + i, &x, 8);
    }
    return bytes;
}

// The synthetic game, its list, a folder and an image of it.
struct Game {
    Game() {
        std::string pattern = (fs::temp_directory_path() / "tw-install-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        size_t size = kKiB;
        uint32_t seed = 1;
        for (const char* folder : {"data", "sound/bgm", "movies"}) {
            for (int i = 0; i < 4 && size <= 64 * kKiB * kKiB; ++i, size *= 4, ++seed)
                files.push_back({std::string(folder) + "/file" + std::to_string(seed) + ".bin", Bytes(size, seed)});
        }
        for (int i = 0; i < 24; ++i, ++seed)
            files.push_back({"small/s" + std::to_string(100 + i) + ".bin", Bytes(kKiB << (i % 6), seed)});
        files.push_back({"default.xbe", Bytes(3 * kKiB * kKiB, seed)});
        std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
        xdvdfs::ImageSpec spec;
        for (const auto& f : files) {
            totalBytes += f.data.size();
            paths.push_back(f.path);
            digests.push_back(XXH3_64bits(f.data.data(), f.data.size()));
            const fs::path path = root / "source" / f.path;
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary).write(f.data.data(), static_cast<std::streamsize>(f.data.size()));
            spec.files.push_back({f.path, f.data});
        }
        for (size_t i = 0; i < paths.size(); ++i) rows.push_back({paths[i].c_str(), 1});
        if (!Installer::UseFileTableForTesting({rows, digests}).empty()) std::abort();
        if (!xdvdfs::WriteImage(root / "game.iso", spec, &layout)) std::abort();
        files.clear(); // the bytes are on disk now
    }
    ~Game() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    struct File {
        std::string path;
        std::string data;
    };
    fs::path root;
    std::vector<File> files;
    std::vector<std::string> paths;
    std::vector<GameFileRow> rows;
    std::vector<uint64_t> digests;
    xdvdfs::ImageLayout layout;
    uint64_t totalBytes = 0;
};

Game& TheGame() {
    static Game game;
    return game;
}

void Clear(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
}

double InstallChunk(const fs::path& source, const fs::path& target) {
    Clear(target);
    std::string error;
    bool ok = false;
    const double seconds = Seconds([&] { ok = Installer::Install(source, target, nullptr, error); });
    if (!ok) std::abort();
    return seconds;
}

void BM_InstallFromFolderVsCopy(benchmark::State& state) {
    Game& game = TheGame();
    const fs::path target = game.root / "installed";
    const fs::path copy = game.root / "copied";
    CompareInChunks(
        state, static_cast<double>(game.totalBytes), "install",
        [&] { return InstallChunk(game.root / "source", target); }, "cp_and_flush",
        [&] {
            Clear(copy);
            return Seconds([&] {
                if (os::WaitProcess(
                        os::StartProcess("/bin/cp", {"-r", (game.root / "source").string(), copy.string()}, {})) != 0)
                    std::abort();
                os::SyncFileSystem(copy);
            });
        });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * game.totalBytes));
}

void BM_InstallFromImageVsReadAndWrite(benchmark::State& state) {
    Game& game = TheGame();
    const fs::path image = game.root / "game.iso";
    const fs::path target = game.root / "installed";
    const fs::path copy = game.root / "copied";
    // The same byte ranges in the order the installation reads them: by
    // offset in the image, the marker last.
    struct Range {
        std::string path;
        uint64_t offset;
        uint64_t size;
    };
    std::vector<Range> ranges;
    for (const xdvdfs::TableLayout& table : game.layout.tables)
        for (const xdvdfs::EntryLayout& entry : table.entries)
            if (!entry.directory)
                ranges.push_back({table.folder.empty() ? entry.name : table.folder + "/" + entry.name,
                                  game.layout.SectorOffset(entry.sector), entry.size});
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.offset < b.offset; });
    std::stable_partition(ranges.begin(), ranges.end(), [](const Range& r) { return r.path != "default.xbe"; });
    std::vector<char> buffer(2 << 20);
    CompareInChunks(
        state, static_cast<double>(game.totalBytes), "install", [&] { return InstallChunk(image, target); },
        "read_write_and_flush",
        [&] {
            Clear(copy);
            return Seconds([&] {
                std::ifstream in(image, std::ios::binary);
                for (const Range& r : ranges) {
                    const fs::path path = copy / r.path;
                    fs::create_directories(path.parent_path());
                    std::ofstream out(path, std::ios::binary);
                    in.seekg(static_cast<std::streamoff>(r.offset));
                    for (uint64_t left = r.size; left > 0;) {
                        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
                        in.read(buffer.data(), static_cast<std::streamsize>(chunk));
                        out.write(buffer.data(), static_cast<std::streamsize>(chunk));
                        left -= chunk;
                    }
                    if (!in || !out) std::abort();
                }
                os::SyncFileSystem(copy);
            });
        });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * game.totalBytes));
}

constexpr int64_t kRounds = 12;

} // namespace

int main(int argc, char** argv) {
    InChunks(benchmark::RegisterBenchmark("Install/folder_vs_cp", BM_InstallFromFolderVsCopy), kRounds);
    InChunks(benchmark::RegisterBenchmark("Install/image_vs_read_write", BM_InstallFromImageVsReadAndWrite), kRounds);
    return RunRegisteredBenchmarks(argc, argv);
}
