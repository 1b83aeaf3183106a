// The real tarnwick executable starts its UI with the font atlas the build
// made from Debian's fonts and embedded: it tells the glyph count, texture
// size and the few milliseconds the unpacking took, start-up and the UI start-up find both fonts by their names, and
// the font texture is made on a validated device. The test process runs on an X server of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "support/child_process.h"
#include "support/process_probe.h"
#include "support/temp_dir.h"

TEST(FontAtlasRun, TheProgramStartsWithTheEmbeddedAtlasAndFindsBothFonts) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    TempDir dir {"tw-font-atlas-run"};
    ProbeResult made = RunOnPipe({BinPath("tw_make_demo_game"), (dir.path() / "game").string(), "--frames", "2",
                                  "--fps", "60", "--progress", "0"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    ChildOptions options;
    options.cwd = dir.path();
    options.env = {{"TARNWICK_NO_MESSAGE_BOXES", "1"},
                   {"TARNWICK_GPU_VALIDATION", "1"},
                   {"SDL_AUDIODRIVER", "dummy"},
                   {"XDG_DATA_HOME", (dir.path() / "data").string()}};
    ChildResult r = ChildProcess({BinPath("tarnwick"), "--use-cwd"}, options).Wait(ProgramRunLimit());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m,
                                  std::regex(R"(\[LoadEmbeddedFontAtlas\] Loaded the UI font atlas: (\d+) glyphs in 2 )"
                                             R"(fonts, (\d+)x(\d+) texels, in (\d+) ms\n)")))
        << r.out;
    // Two fonts of ASCII, Latin-1 and Extended-A, punctuation, kana, full-width
    // forms and about 3,000 kanji each.
    EXPECT_GT(std::stoi(m[1]), 7000);
    EXPECT_LE(std::stoi(m[2]), 4096);
    EXPECT_LE(std::stoi(m[3]), 4096);
    // Neither the message window's nor the pause overlay's lookup missed.
    EXPECT_EQ(r.out.find("is not in the font atlas"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("font is not used"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Cannot use the font"), std::string::npos) << r.out;
    // The atlas is made before the game's first frame.
    EXPECT_LT(r.out.find("[LoadEmbeddedFontAtlas]"), r.out.find("[Demo] Starting the game loop")) << r.out;
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("could not be made"), std::string::npos) << r.out;
}
