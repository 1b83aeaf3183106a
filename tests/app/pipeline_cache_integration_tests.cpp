// The real tarnwick executable and the pipeline cache file, with graphics
// validation on and on an X server of its own: a first run on a fresh user
// folder compiles the built-in keys (which cover the demo's first scene),
// misses on its second scene and saves the cache file; a second run loads
// the file and misses only where no saved key can help, and its picture
// equals the first run's; a damaged file is told and replaced at the end of
// the run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "guest/demo_drawing.h"
#include "support/child_process.h"
#include "support/count_occurrences.h"
#include "support/process_probe.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "validated_demo_run.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMiss = "CreateGraphicsPipeline: PIPELINE MISS hash=";
constexpr const char* kSecondScene = "[Demo] Drawing the second scene\n";
constexpr const char* kTilesDrawn = "[Demo] Vertex-program tiles drawn"; // the frame's last tiles

struct CacheRun {
    ChildResult result;
    Screenshot shot;
};

// A frame the demo tells of (its progress lines are every 10 frames) well
// after its second scene began: by then the render thread has drawn that
// scene, as the game waits for each frame but the last before it presents.
constexpr const char* kSecondSceneDrawn = "[Demo] Frame 10 of ";

// One run: a screenshot once the second scene has been drawn and the picture
// is steady, then the window closed (the program saves its cache file as at
// the game's own end).
CacheRun RunDemo(const fs::path& dir, const ChildOptions& options) {
    ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, options);
    const auto deadline = std::chrono::steady_clock::now() + ProgramRunLimit();
    // The second scene, and a frame that drew everything (the shader tiles
    // show once their shaders are compiled).
    auto shown = [&] {
        const std::string out = game.Output();
        return out.find(kSecondScene) != std::string::npos && out.find(kTilesDrawn) != std::string::npos &&
               out.find(kSecondSceneDrawn) != std::string::npos;
    };
    while (!shown() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CacheRun run;
    const x11::WindowId window = x11::FindWindowOfProcess(game.Pid());
    if (window) run.shot = SteadyScreenshot(window, dir / "frame.ppm", TakeScreenshot(window, dir / "frame.ppm"));
    run.result = CloseAndWait(game);
    return run;
}

// The hashes of the pipeline misses in `log`, before and after the second
// scene began.
struct Misses {
    std::set<std::string> firstScene, secondScene, all;
};

Misses MissesOf(const std::string& log) {
    Misses misses;
    const size_t sceneAt = log.find(kSecondScene);
    constexpr size_t kHashDigits = 16;
    const std::string_view miss = kMiss;
    for (size_t at = log.find(miss); at != std::string::npos; at = log.find(miss, at + 1)) {
        const std::string hash = log.substr(at + miss.size(), kHashDigits);
        (at < sceneAt ? misses.firstScene : misses.secondScene).insert(hash);
        misses.all.insert(hash);
    }
    return misses;
}

} // namespace

TEST(PipelineCacheRun, ASecondRunLoadsTheSavedKeysAndMissesOnlyWhatNoKeyCovers) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    TempDir dir {"tw-pipeline-cache-run"};
    const ChildOptions options = PrepareValidatedRun(
        dir.path(), kFramesUntilClosed,
        "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = 480\n", {"--progress", "10"});
    const fs::path cacheFile = dir.path() / "data" / "Tarnwick" / "cache" / "pipeline_cache.bin";

    const CacheRun first = RunDemo(dir.path(), options);
    const std::string& out1 = first.result.out;
    ASSERT_EQ(first.result.exitCode, 0) << out1 << first.result.err;
    EXPECT_EQ(out1.find("[Validation]"), std::string::npos) << out1;
    EXPECT_NE(out1.find("[*] PipelineCache: No cache file found at " + cacheFile.string() + "\n"), std::string::npos)
        << out1;
    EXPECT_NE(out1.find("[*] PipelineCache: Static prebuilt "), std::string::npos) << out1;
    const Misses misses1 = MissesOf(out1);
    // The second scene needs pipelines the first did not.
    bool newInSecondScene = false;
    for (const std::string& hash : misses1.secondScene) newInSecondScene |= !misses1.firstScene.contains(hash);
    EXPECT_TRUE(newInSecondScene) << out1;
    EXPECT_NE(out1.find("[*] PipelineCache: Saved "), std::string::npos) << out1;
    ASSERT_TRUE(fs::exists(cacheFile));

    // The second run: every key of the first comes back through the file.
    // What still misses is what no key can bring back: states without a
    // declaration (hashed over their bytes, never saved) and keys whose
    // vertex and pixel shaders are both made at run time (the render
    // thread builds those).
    const CacheRun second = RunDemo(dir.path(), options);
    const std::string& out2 = second.result.out;
    ASSERT_EQ(second.result.exitCode, 0) << out2 << second.result.err;
    EXPECT_EQ(out2.find("[Validation]"), std::string::npos) << out2;
    EXPECT_NE(out2.find("[*] PipelineCache: Loading "), std::string::npos) << out2;
    EXPECT_NE(out2.find("[*] PipelineCache: Precompiled "), std::string::npos) << out2;
    // Nothing but pipelines outlives a run: the second run compiles at run
    // time exactly the shaders the first did, each once, at its first
    // CreateShader.
    const std::map<std::string, size_t> compiled1 = RuntimeCompilations(out1);
    EXPECT_FALSE(compiled1.empty()) << out1;
    EXPECT_EQ(compiled1, RuntimeCompilations(out2)) << out2;
    for (const auto& [shader, count] : compiled1) EXPECT_EQ(count, 1u) << shader << "\n" << out1;
    const Misses misses2 = MissesOf(out2);
    for (const std::string& hash : misses2.all) EXPECT_TRUE(misses1.all.contains(hash)) << hash << "\n" << out2;
    EXPECT_LT(misses2.all.size(), misses1.all.size()) << out2;
    // The built-in keys cover the first scene: whatever it missed in the
    // first run, the saved file cannot spare either.
    for (const std::string& hash : misses1.firstScene) {
        EXPECT_TRUE(misses2.all.contains(hash))
            << hash << ": the demo's first scene needs a pipeline the built-in keys lack; run "
            << "scripts/dump_static_pipelines.sh\n"
            << out1;
    }
    ASSERT_EQ(first.shot.width, 640);
    ASSERT_EQ(second.shot.width, 640);
    EXPECT_TRUE(first.shot.rgb == second.shot.rgb) << out2;

    // A damaged file is told, the run goes on, and the exit writes a whole one.
    std::ofstream(cacheFile, std::ios::binary | std::ios::trunc) << "SPC1damaged";
    const CacheRun third = RunDemo(dir.path(), options);
    const std::string& out3 = third.result.out;
    EXPECT_EQ(third.result.exitCode, 0) << out3 << third.result.err;
    EXPECT_NE(out3.find("[*] PipelineCache: File too small for header (11 bytes)\n"), std::string::npos) << out3;
    EXPECT_EQ(out3.find("[*] PipelineCache: Loading "), std::string::npos) << out3;
    EXPECT_NE(out3.find("[*] PipelineCache: Saved "), std::string::npos) << out3;
    EXPECT_GT(fs::file_size(cacheFile), 12u);
}

// Lines of a log besides the demo's once-a-second clock lines.
size_t LinesBesidesTheClock(const std::string& log) {
    return CountOccurrences(log, "\n") - CountOccurrences(log, "[Demo] Game second ");
}

// The game sets its shaders every frame: a second run announces each
// run-time shader once, and a run four times as long logs no more than the
// short one (before, every setting logged a line or three).
TEST(PipelineCacheRun, ASecondRunsLogDoesNotGrowWithItsFrames) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    TempDir dir {"tw-pipeline-cache-log"};
    const std::string video = "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = 480\n";
    auto run = [&](const char* frames) {
        const ChildOptions options = PrepareValidatedRun(dir.path(), frames, video);
        ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, options);
        return FinishValidatedRun(game);
    };
    const ChildResult first = run("120");
    ASSERT_NE(first.out.find("[*] PipelineCache: Saved "), std::string::npos) << first.out;
    const ChildResult shortRun = run("120");
    const ChildResult longRun = run("480");
    for (const ChildResult* r : {&shortRun, &longRun}) {
        ASSERT_NE(r->out.find("[*] PipelineCache: Loading "), std::string::npos) << r->out;
        const auto announced = ShaderLineCounts(r->out, " NOT in shader cache hash=");
        EXPECT_FALSE(announced.empty()) << r->out;
        const auto compiled = RuntimeCompilations(r->out);
        for (const auto& [shader, count] : announced) {
            EXPECT_EQ(count, 1u) << shader << "\n" << r->out;
            EXPECT_EQ(compiled.count(shader), 1u) << shader << " announced but not compiled\n" << r->out;
        }
        for (const auto& [shader, count] : compiled) EXPECT_EQ(count, 1u) << shader;
    }
    EXPECT_NE(longRun.out.find("[Demo] Finished after 480 frames"), std::string::npos) << longRun.out;
    EXPECT_LE(LinesBesidesTheClock(longRun.out), LinesBesidesTheClock(shortRun.out) + 16)
        << "short run:\n"
        << shortRun.out << "\nlong run:\n"
        << longRun.out;
}
