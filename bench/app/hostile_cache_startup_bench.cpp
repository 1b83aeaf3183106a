// A whole run of the real executable (start-up, one demo frame, the exit
// saves) with a hostile pipeline cache file in place against the same run
// without one, in alternating chunks; target ratio at most 2. The hostile
// file holds as many keys as a cache may: a third copies of one built-in key,
// a third keys that cannot be built (an integer colour target), a third
// keys of shaders no run has met.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "d3d/static_pipeline_keys.h"
#include "gpu/translate/pipeline_cache_file.h"
#include "support/child_process.h"
#include "support/compare_in_chunks.h"
#include "support/process_probe.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<PipelineCacheKey> HostileKeys() {
    const PipelineCacheKey base = StaticPipelineKeys()[0];
    std::vector<PipelineCacheKey> keys(kMaxPipelineCacheEntries, base);
    const uint32_t integerTarget = static_cast<uint32_t>(plume::RenderFormat::R8G8B8A8_UINT);
    for (uint32_t i = 0; i < kMaxPipelineCacheEntries; ++i) {
        PipelineCacheKey& key = keys[i];
        switch (i % 3) {
        case 0: break; // a copy
        case 1:
            std::memcpy(reinterpret_cast<uint8_t*>(&key) + KeyOffsetOfStateField(offsetof(PipelineState, colorFormat)),
                        &integerTarget, sizeof integerTarget);
            key.pixelShaderHash = base.pixelShaderHash + i;
            break;
        case 2: key.pixelShaderHash = 0x5EED000000000000ull + i; break;
        }
    }
    return keys;
}

void HostileCacheStartup(benchmark::State& bench) {
    if (!std::getenv("DISPLAY")) {
        bench.SkipWithError("needs an X display: run it through tests/support/run_on_own_x_server.sh");
        return;
    }
    TempDir dir {"tw-hostile-cache-bench"};
    ProbeResult made = RunOnPipe({BinPath("tw_make_demo_game"), (dir.path() / "game").string(), "--frames", "1",
                                  "--fps", "60", "--progress", "0"});
    if (made.exitCode != 0) {
        bench.SkipWithError(("the demo writer failed: " + made.output).c_str());
        return;
    }
    const fs::path user = dir.path() / "data" / "Tarnwick", cache = user / "cache" / "pipeline_cache.bin";
    const fs::path hostile = dir.path() / "hostile.bin";
    fs::create_directories(user);
    std::ofstream(user / "config.toml")
        << "[Video]\nFullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = 480\n";
    WritePipelineCacheFile(hostile, HostileKeys());
    ChildOptions options;
    options.cwd = dir.path();
    options.env = {{"TARNWICK_NO_MESSAGE_BOXES", "1"},
                   {"SDL_AUDIODRIVER", "dummy"},
                   {"XDG_DATA_HOME", (dir.path() / "data").string()}};
    bool failed = false;
    auto run = [&](bool withHostileFile) {
        std::error_code ec;
        fs::remove(cache, ec);
        if (withHostileFile) {
            fs::create_directories(cache.parent_path());
            fs::copy_file(hostile, cache, fs::copy_options::overwrite_existing, ec);
        }
        return Seconds([&] {
            ChildResult r = ChildProcess({BinPath("tarnwick"), "--use-cwd"}, options).Wait(kProgramRunLimit);
            failed = failed || r.exitCode != 0;
        });
    };
    CompareInChunks(
        bench, 1, "hostile_cache_run", [&] { return run(true); }, "no_cache_run", [&] { return run(false); });
    if (failed) bench.SkipWithError("a run of tarnwick failed");
}

BENCHMARK(HostileCacheStartup)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
