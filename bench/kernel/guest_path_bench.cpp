// Guest path resolution against its baseline, the host's own existence test
// of the already-resolved path: what the case-insensitive walk, the save-id
// filter and the per-thread buffer cost on top of the system calls an open
// makes anyway.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/folders.h"
#include "kernel/guest_path.h"

namespace fs = std::filesystem;

namespace {

// A game folder and a user folder in a temporary folder that is the working
// folder for the whole run.
struct Tree {
    Tree() {
        std::string pattern = (fs::temp_directory_path() / "tw-path-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        fs::current_path(root);
        fs::create_directories("game/data/stage01/textures");
        std::ofstream("game/data/stage01/textures/ground.bin") << "x";
        fs::create_directories("user/save");
        std::ofstream("user/save/Save.dat") << "s";
        UserFolder = "user";
    }
    ~Tree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
};

Tree& TheTree() {
    static Tree tree;
    return tree;
}

void Resolve(benchmark::State& state, const char* guest) {
    TheTree();
    fs::path out;
    for (auto _ : state) {
        ResolvePath(out, guest, false);
        benchmark::DoNotOptimize(out);
    }
}

void BM_Baseline_HostExists(benchmark::State& state) {
    TheTree();
    const fs::path host = "./game/data/stage01/textures/ground.bin";
    for (auto _ : state) {
        std::error_code ec;
        benchmark::DoNotOptimize(fs::exists(host, ec));
    }
}
BENCHMARK(BM_Baseline_HostExists);

void BM_ResolveExactCase(benchmark::State& state) {
    Resolve(state, "d:\\data\\stage01\\textures\\ground.bin");
}
BENCHMARK(BM_ResolveExactCase);

void BM_ResolveOtherCase(benchmark::State& state) {
    Resolve(state, "D:\\DATA\\Stage01\\Textures\\GROUND.BIN");
}
BENCHMARK(BM_ResolveOtherCase);

void BM_ResolveSave(benchmark::State& state) {
    Resolve(state, "u:\\4D530064\\ABCDEF0123456789\\Save.dat");
}
BENCHMARK(BM_ResolveSave);

} // namespace

BENCHMARK_MAIN();
