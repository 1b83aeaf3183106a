// The extended multiplayer's per-player hooks in the real executable (a
// 640x480 window on an X server of its own, validation on): the demo
// written with --players 4 --scripted-pads 4 --player-hooks, a mod with the
// id "trnwk.multiplayer" that switches the ExtendedMultiplayer code on. What
// the players do, and what the demo's log must then tell, in order:
// - player 3 walks left into a trigger that the game's own test (which
//   looks at the first player only) misses: the host's pass over the extra
//   players sets it off;
// - player 4 presses Start: the game's pause check (which reads the first
//   player's pad) finds nobody, the host's search over every player finds
//   port 3, and the pause menu follows that port;
// - player 4 then presses B and knocks itself out: the host takes it down
//   instead of the game's state request, and 2.5 time units later the
//   upkeep respawns it at the anchor the respawn points give a fourth
//   player (through the game's respawn routine), sends it the message of
//   kind 311 through its class table and resets its counter;
// - player 1 presses X, its toggle: every player's linked object gets the
//   flags 0x2C00.
// The per-frame work is part of this build: no line says otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "guest/demo_player_hooks.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/ordered_lines.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "validated_demo_run.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCounterReset = "[Demo] Split screen: player 4 counter A reset to 0";
constexpr const char* kLinkedFlags = "[Demo] Split screen: linked object flags 0x2c00 0x2c00 0x2c00 0x2c00";

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The mod whose id switches the code on, enabled by the active profile.
void WriteMultiplayerMod(const fs::path& dir) {
    const fs::path profiles = dir / "mods" / ".modloader" / "profiles";
    WriteText(profiles / "profiles.json", R"({"ProfileIndex": 0, "ProfilesList": [{"Filename": "main.json"}]})");
    WriteText(profiles / "main.json", R"({"EnabledMods": ["Multiplayer"]})");
    WriteText(dir / "mods" / "Multiplayer" / "mod.ini", "Name=Four players\nModID=trnwk.multiplayer\n");
}

class PlayerHooksRun : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    }
};

TEST_F(PlayerHooksRun, FourPlayersTriggerKnockOutRespawnAndToggle) {
    TempDir dir {"tw-player-hooks"};
    WriteMultiplayerMod(dir.path());
    const std::string config = "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = 480\n"
                               "[Input]\nAllowBackgroundInput = true\n"
                               "[Codes]\nExtendedMultiplayerPlayerCount = 4\n";
    ChildOptions options = PrepareValidatedRun(dir.path(), kFramesUntilClosed, config,
                                               {"--players", "4", "--scripted-pads", "4", "--player-hooks"});
    ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, options);
    const bool done = WaitFor(
        [&] {
            const std::string out = game.Output();
            return out.find(kCounterReset) != std::string::npos && out.find(kLinkedFlags) != std::string::npos;
        },
        ProgramRunLimit());
    EXPECT_TRUE(done) << game.Output();
    const ChildResult result = CloseAndWait(game);
    const std::string& log = result.out;
    EXPECT_EQ(result.exitCode, 0) << log << result.err;
    EXPECT_EQ(log.find("[Validation]"), std::string::npos) << log;
    EXPECT_EQ(log.find("not part of this build"), std::string::npos) << log;

    // Player 3 at the left edge of its viewport: only the extra pass finds it.
    EXPECT_TRUE(
        LinesInOrder(log, {"[Demo] Scripted pad 3: left stick pushed",
                           "[Demo] Split screen: player 3 set the trigger off; the game's own test missed it"}));
    // Respawn record 32 lies at (40, 0, 10) from record 0 at the origin: the
    // fourth player's anchor is two such steps further, (120, 0, 30).
    static_assert(demo::kRespawnRecord32[0] == 40.0f && demo::kRespawnRecord32[2] == 10.0f);
    EXPECT_TRUE(LinesInOrder(
        log, {"[Demo] Scripted pad 4: Start down", "[Demo] Split screen: pause pressed; the pause menu follows port 3",
              "[Demo] Scripted pad 4: B down", "[Demo] Split screen: player 4 knocks itself out",
              "[Demo] Split screen: player 4 down", "[Demo] Split screen: player 4 respawned at (120, 0, 30)",
              "[Demo] Split screen: player 4 got message 311 of class 0x4494dc", kCounterReset}));
    EXPECT_EQ(log.find("the game asks for state 9"), std::string::npos) << log;
    // One press, one pause: the menu's opening forgot who paused.
    const std::string pause = "the pause menu follows port";
    EXPECT_EQ(log.find(pause, log.find(pause) + 1), std::string::npos) << log;
    EXPECT_TRUE(LinesInOrder(log, {"[Demo] Scripted pad 1: X down", kLinkedFlags}));
    // Exactly one flip: the flags were set once and not cleared again.
    EXPECT_EQ(log.find("[Demo] Split screen: linked object flags 0x0"), std::string::npos) << log;
}

} // namespace
