// The boot options and the thread-safety patches in the real tarnwick
// executable on the demo game: what a player sees in the log when starting
// with --event, --level, --quickboot or the QuickBoot and InfiniteLives
// codes, and the demo's check of what its two threads share.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "demo_game_fixture.h"
#include "support/count_occurrences.h"
#include "support/ordered_lines.h"

namespace fs = std::filesystem;

namespace {

class BootOptionsRun : public DemoGameTest {
protected:
    // A whole run of the program with `--use-cwd` and `args`; it must end well.
    RunResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), "--use-cwd");
        RunResult r = Tarnwick(args);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return r;
    }
    void WriteConfig(const std::string& text) {
        fs::create_directories(UserFolder());
        std::ofstream(UserFolder() / "config.toml", std::ios::trunc) << text;
    }
};

struct Played {
    uint32_t id, parameter;
    bool operator==(const Played&) const = default;
};

std::vector<Played> StoryEvents(const std::string& out) {
    static const std::regex line(R"(\[Demo\] Story event (\d+) \(parameter (\d+)\)\n)");
    std::vector<Played> events;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        events.push_back({static_cast<uint32_t>(std::stoul((*it)[1])), static_cast<uint32_t>(std::stoul((*it)[2]))});
    return events;
}

// What the two threads shared came out whole, whatever else the run did.
void ExpectSharedObjectsWhole(const std::string& out) {
    EXPECT_NE(out.find("[Demo] Object tree check passed: "), std::string::npos) << out;
    EXPECT_NE(out.find("[Demo] Dirty frames all synced: "), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\[Demo\] UI-scene updates: [1-9]\d*, stack empty\n)"))) << out;
    EXPECT_EQ(out.find("instead of 1"), std::string::npos) << out;
    EXPECT_EQ(out.find("was released by a thread that does not hold it"), std::string::npos) << out;
}

// --event all: the start is said, every story event of the table plays once,
// ascending, one per frame, in batches of 64, the first record of an id
// winning; then the sequence is back at the title.
TEST_F(BootOptionsRun, AllStoryEventsPlayAscendingInBatchesOf64) {
    MakeDemo(dir / "game", {"--frames", "140", "--fps", "1000"});
    RunResult r = Run({"--event", "all"});
    EXPECT_EQ(CountOccurrences(r.out, "[*] --event: starting playback\n"), 1u) << r.out;
    EXPECT_TRUE(LinesInOrder(
        r.out, {"[Demo] Title screen\n", "[*] --event: starting playback\n",
                "[Demo] Direct start object 0x0067A100: 0 1\n", "[Demo] Starting the story events (mode 7)\n",
                "[Demo] Story batch of 64\n", "[Demo] Story batch of 64\n", "[Demo] Story batch of 2\n",
                "[Demo] Event sequence ended\n", "[Demo] Story over after 130 events, sequence 1\n"}));
    std::vector<Played> expected;
    for (uint32_t id = 1; id <= 130; ++id) expected.push_back({id, id * 100});
    EXPECT_EQ(StoryEvents(r.out), expected);
    EXPECT_EQ(CountOccurrences(r.out, "[Demo] Story batch of "), 3u) << r.out;
    ExpectSharedObjectsWhole(r.out);
}

// A list plays in the order given; an id that is no story event is said and
// skipped each time. --level starts the level instead of any event.
TEST_F(BootOptionsRun, GivenEventsPlayInOrderAndALevelStartsDirectly) {
    MakeDemo(dir / "game", {"--frames", "8", "--fps", "1000"});
    RunResult events = Run({"--event", "12,500,5,500"});
    EXPECT_EQ(CountOccurrences(events.out, "[*] Event 500 is not a playable story event, skipping it.\n"), 2u)
        << events.out;
    EXPECT_EQ(StoryEvents(events.out), (std::vector<Played> {{12, 1200}, {5, 500}}));
    EXPECT_NE(events.out.find("[Demo] Story over after 2 events, sequence 1\n"), std::string::npos) << events.out;

    RunResult level = Run({"--level", "3"});
    EXPECT_NE(level.out.find("[Demo] Starting level 3\n"), std::string::npos) << level.out;
    EXPECT_EQ(level.out.find("--event"), std::string::npos) << level.out;
    EXPECT_TRUE(StoryEvents(level.out).empty());
    ExpectSharedObjectsWhole(level.out);

    // Both: the level wins.
    RunResult both = Run({"--event", "12", "--level", "4"});
    EXPECT_NE(both.out.find("[Demo] Starting level 4\n"), std::string::npos) << both.out;
    EXPECT_TRUE(StoryEvents(both.out).empty());
}

// Without options the logos and the opening show and the lives change as the
// game says; --quickboot or the QuickBoot code skip the logos and the
// opening, and the InfiniteLives code keeps the lives from falling.
TEST_F(BootOptionsRun, QuickBootSkipsTheLogosAndInfiniteLivesKeepsTheLives) {
    MakeDemo(dir / "game", {"--frames", "2", "--fps", "1000"});
    RunResult plain = Run({});
    EXPECT_TRUE(LinesInOrder(plain.out, {"[Demo] Logo 0\n", "[Demo] Logo 1\n", "[Demo] Logo 2\n", "[Demo] Opening\n",
                                         "[Demo] Title screen\n", "[Demo] Memory unit check answered 1\n",
                                         "[Demo] Lives -1: 2\n", "[Demo] Lives +150: 99\n", "[Demo] Lives -200: 0\n",
                                         "[Demo] Lives +0: 0\n", "[Demo] Title menu (start state 4)\n"}));
    ExpectSharedObjectsWhole(plain.out);

    RunResult quick = Run({"--quickboot"});
    EXPECT_EQ(quick.out.find("[Demo] Logo"), std::string::npos) << quick.out;
    EXPECT_EQ(quick.out.find("[Demo] Opening"), std::string::npos) << quick.out;
    EXPECT_NE(quick.out.find("[Demo] Title screen\n"), std::string::npos) << quick.out;
    EXPECT_NE(quick.out.find("[Demo] Lives -200: 0\n"), std::string::npos) << quick.out;

    WriteConfig("[Codes]\nQuickBoot = true\nInfiniteLives = true\n");
    RunResult codes = Run({});
    EXPECT_EQ(codes.out.find("[Demo] Logo"), std::string::npos) << codes.out;
    EXPECT_EQ(codes.out.find("[Demo] Opening"), std::string::npos) << codes.out;
    EXPECT_TRUE(LinesInOrder(codes.out, {"[Demo] Title screen\n", "[Demo] Lives -1: 3\n", "[Demo] Lives +150: 99\n",
                                         "[Demo] Lives -200: 99\n", "[Demo] Lives +0: 99\n"}));
}

} // namespace
