// Guest path resolution against its baseline, the host's own existence test
// of the already-resolved path: what the case-insensitive walk, the save-id
// filter and the per-thread buffer cost on top of the system calls an open
// makes anyway. And what mods add, each against the same work without them
// in one run (CompareInChunks):
// - ModsCached: the resolution of a game path with 8 mods loaded (the mods'
//   answer cached for the thread) against no mods; target ratio at most 1.1.
//   Reported beside it: a path a mod supplies, answered from the cache.
// - ModsFirstLookup: the first lookup of a game path over 8 mods of 2
//   include folders each (every folder probed), against the resolution
//   without mods; reported.
// - PatchDictionary: a 2 MiB dictionary of 64 textures patched with 8
//   additions (4 replacing, 4 appended) against copying the member into a
//   fresh buffer; target ratio at most 3.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "base/folders.h"
#include "kernel/guest_path.h"
#include "kernel/mod_files.h"
#include "modloader/guest_path_redirect.h"
#include "modloader/mod_records.h"
#include "modloader/texture_patch.h"
#include "runtime/guest_memory.h"
#include "support/compare_in_chunks.h"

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

// ------------------------------------------------------------------ mods

constexpr int kMods = 8;
constexpr int kIncludeFolders = 2;
constexpr const char* kGamePath = "d:\\data\\stage01\\textures\\ground.bin";
constexpr const char* kModPath = "d:\\data\\stage01\\mod_only.bin";
constexpr int kRounds = 30;

// 8 mods beside the tree's game folder, each with 2 include folders and a
// game folder (all present, none holding the game path); the first mod's
// first include folder holds kModPath.
void LoadEightMods() {
    TheTree();
    if (!LoadedMods.empty()) return;
    for (int m = 0; m < kMods; ++m) {
        ModRecord mod;
        mod.name = "Mod" + std::to_string(m);
        mod.folder = fs::absolute("mods") / mod.name;
        for (int i = 0; i < kIncludeFolders; ++i) {
            mod.includeFolders.push_back(mod.folder / ("inc" + std::to_string(i)) / "game");
            fs::create_directories(mod.includeFolders.back() / "data" / "stage01");
        }
        mod.gameFolder = mod.folder / "game";
        fs::create_directories(mod.gameFolder / "data");
        LoadedMods.push_back(std::move(mod));
    }
    std::ofstream(LoadedMods[0].includeFolders[0] / "data" / "stage01" / "mod_only.bin") << "m";
}

constexpr double kLookups = 2000;

double ResolveChunk(const char* guest, bool mods) {
    SetGuestPathRedirect(mods ? &ModLoader::RedirectGuestPath : nullptr);
    fs::path out;
    return Seconds([&] {
        for (int i = 0; i < int(kLookups); ++i) {
            ResolvePath(out, guest, false);
            benchmark::DoNotOptimize(out);
        }
    });
}

void ModsCached(benchmark::State& state) {
    LoadEightMods();
    CompareInChunks(
        state, kLookups, "eight_mods", [] { return ResolveChunk(kGamePath, true); }, "no_mods",
        [] { return ResolveChunk(kGamePath, false); }, "mod_file", [] { return ResolveChunk(kModPath, true); });
    SetGuestPathRedirect(nullptr);
}

constexpr double kFirstLookups = 200;

void ModsFirstLookup(benchmark::State& state) {
    LoadEightMods();
    CompareInChunks(
        state, kFirstLookups, "first_lookup",
        [] {
            SetGuestPathRedirect(&ModLoader::RedirectGuestPath);
            fs::path out;
            double seconds = 0;
            for (int i = 0; i < int(kFirstLookups); ++i) {
                ModLoader::ResetRedirection(); // the thread's answers forgotten, outside the timing
                seconds += Seconds([&] {
                    ResolvePath(out, kGamePath, false);
                    benchmark::DoNotOptimize(out);
                });
            }
            return seconds;
        },
        "no_mods", [] { return ResolveChunk(kGamePath, false) * kFirstLookups / kLookups; });
    SetGuestPathRedirect(nullptr);
}

// The dictionary member in guest memory and the 8 additions.
struct PatchInput {
    static constexpr int kTextures = 64;
    static constexpr size_t kRaster = 32 * 1024; // 64 x 32 KiB: 2 MiB
    static constexpr uint32_t kAddress = 0x00800000;

    PatchInput() {
        if (!GuestMemoryBase && !ReserveGuestMemory()) std::abort();
        std::vector<DictionaryTexture> textures;
        for (int t = 0; t < kTextures; ++t)
            textures.push_back({"tex" + std::to_string(t), std::vector<uint8_t>(kRaster, uint8_t(t)), 5});
        const std::vector<uint8_t> dictionary = WriteSimpleDictionary(textures);
        std::memcpy(GuestMemoryBase + kAddress, dictionary.data(), dictionary.size());
        member = {uint32_t(dictionary.size()), kAddress, 0};
        for (int a = 0; a < 8; ++a) {
            ReplaceEntry entry;
            entry.archive = "data/stage";
            entry.name = "stage.txd";
            entry.isTextureAddition = true;
            const std::string name = a < 4 ? "tex" + std::to_string(a * 9) : "new" + std::to_string(a);
            entry.addedTextures.push_back(
                {name, WriteTextureNative({name, std::vector<uint8_t>(kRaster, 0xEE), 5}, kGameDictionaryVersion)});
            additions.push_back(std::move(entry));
        }
        for (const ReplaceEntry& entry : additions) pointers.push_back(&entry);
    }
    ArchiveMemberView member;
    std::vector<ReplaceEntry> additions;
    std::vector<const ReplaceEntry*> pointers;
};

constexpr double kPatches = 10;

void PatchDictionary(benchmark::State& state) {
    static PatchInput input;
    CompareInChunks(
        state, kPatches, "patch",
        [] {
            return Seconds([] {
                for (int i = 0; i < int(kPatches); ++i) {
                    SharedBytes bytes =
                        PatchTextureDictionary("data/stage", nullptr, GuestMemoryBase, input.member, input.pointers);
                    if (!bytes) std::abort();
                    benchmark::DoNotOptimize(bytes->data());
                }
            });
        },
        "copy",
        [] {
            return Seconds([] {
                for (int i = 0; i < int(kPatches); ++i) {
                    auto bytes = std::make_shared<std::vector<uint8_t>>(
                        GuestMemoryBase + input.member.data, GuestMemoryBase + input.member.data + input.member.size);
                    benchmark::DoNotOptimize(bytes->data());
                }
            });
        });
}

} // namespace

BENCHMARK(ModsCached)
    ->Name("Mods/cached_game_path")
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ModsFirstLookup)
    ->Name("Mods/first_lookup")
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(PatchDictionary)
    ->Name("Mods/patch_dictionary")
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
