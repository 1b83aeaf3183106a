/*
 * Checks how command-line tokens become a ParsedCommandLine, and how that result reaches the
 * process-wide settings. Parse feeds a token list to the parser and, unless told otherwise, lets a
 * start level displace the events. A table of cases covers --level and --event through one
 * parameterized test that compares level, ids, play-all flag and warnings. Separate tests cover
 * the result before the level wins, the plain flags, the video driver and the copy into the
 * globals.
 */
#include <gtest/gtest.h>

#include <climits>
#include <numeric>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "base/process_state.h"
#include "support/test_names.h"

namespace {

// The tokens start at the first option, with no program name in front. Passing false for
// preferLevel shows what the parser collected before a level drops the events.
ParsedCommandLine Parse(std::vector<std::string> tokens, bool preferLevel = true) {
    // Growing the outer vector moves the inner vectors but leaves their string elements where they
    // are, so pointers from earlier calls stay valid too.
    static std::vector<std::vector<std::string>> keep; // sdlVideoDriver points into the tokens
    keep.push_back(std::move(tokens));
    std::vector<char*> argv;
    for (auto& t : keep.back()) argv.push_back(t.data());
    ParsedCommandLine o = ParseCommandLine(argv);
    if (preferLevel) PreferLevelOverEvents(o);
    return o;
}

// Both ends are included, so Range(300, 304) has five ids; last must not be below first.
std::vector<int32_t> Range(int32_t first, int32_t last) {
    std::vector<int32_t> v(static_cast<size_t>(last - first + 1));
    std::iota(v.begin(), v.end(), first);
    return v;
}

// The fields after tokens are the state after the level has won; level is -1 when none was given.
struct LevelEventCase {
    const char* name;
    std::vector<std::string> tokens;
    int32_t level;
    std::vector<int32_t> events;
    bool playAll;
    std::vector<std::string> warnings;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name when a parameter is
// shown.
void PrintTo(const LevelEventCase& c, std::ostream* os) {
    *os << c.name;
}

// These must stay above kCases, whose rows copy them during initialization in order of definition.
// The warnings are compared as whole strings.
const std::string kNoLevel = "No argument was specified for --level. Option will be ignored.";
const std::string kNoEvent = "No argument was specified for --event. Option will be ignored.";
const std::string kNoValidEvent = "No valid event id was specified for --event. Option will be ignored.";
const std::string kNoDriver = "No argument was specified for --sdl-video-driver. Option will be ignored.";

std::vector<int32_t> Concat(std::vector<int32_t> a, const std::vector<int32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Event lists are read piece by piece up to the first one that is no number: "10-7,3,x,9" gives 7
// to 10 and 3, and loses the 9. If the first piece fails, nothing is kept and a warning follows.
// The limit of 256 counts ids over all pieces: 0-250 uses 251, so 300-400 adds only 300 to 304 and
// the 7 is dropped.
const LevelEventCase kCases[] = {
    {"nothing", {}, -1, {}, false, {}},
    {"level", {"--level", "5"}, 5, {}, false, {}},
    {"short level", {"-l", "12"}, 12, {}, false, {}},
    {"negative level", {"-l", "-3"}, -3, {}, false, {}},
    {"level not a number", {"--level", "abc"}, 0, {}, false, {}},
    {"level with trailing text", {"--level", "7x"}, 7, {}, false, {}},
    {"level beyond 32 bits clamps", {"--level", "99999999999"}, INT32_MAX, {}, false, {}},
    {"level without value", {"--level"}, -1, {}, false, {kNoLevel}},
    {"level takes the next option as its value", {"--level", "--install"}, 0, {}, false, {}},
    {"events and ranges", {"--event", "10-7,3,x,9"}, -1, {7, 8, 9, 10, 3}, false, {}},
    {"short event", {"-e", "4"}, -1, {4}, false, {}},
    {"at most 256 ids", {"--event", "0-1000"}, -1, Range(0, 255), false, {}},
    {"the limit spans pieces", {"--event", "0-250,300-400,7"}, -1, Concat(Range(0, 250), Range(300, 304)), false, {}},
    {"a huge range stops at the limit",
     {"--event", "-2147483648-2147483647"},
     -1,
     Range(INT32_MIN, INT32_MIN + 255),
     false,
     {}},
    {"reversed range", {"--event", "5-2"}, -1, {2, 3, 4, 5}, false, {}},
    {"negative range", {"--event", "-2-1"}, -1, {-2, -1, 0, 1}, false, {}},
    {"dangling dash is one id", {"--event", "3-"}, -1, {3}, false, {}},
    {"duplicates kept", {"--event", "5,5"}, -1, {5, 5}, false, {}},
    {"events accumulate over tokens", {"--event", "3", "-e", "4-5"}, -1, {3, 4, 5}, false, {}},
    {"all in any case", {"--event", "ALL"}, -1, {}, true, {}},
    {"all-ish is garbage", {"--event", "allx"}, -1, {}, false, {kNoValidEvent}},
    {"garbage event", {"--event", "x,1"}, -1, {}, false, {kNoValidEvent}},
    {"empty first piece", {"--event", ",5"}, -1, {}, false, {kNoValidEvent}},
    {"event without value", {"--event"}, -1, {}, false, {kNoEvent}},
    {"level wins over events", {"--level", "5", "--event", "3"}, 5, {}, false, {}},
    {"level wins over all", {"-e", "all", "-l", "2"}, 2, {}, false, {}},
    // The level's value token is then looked at as an option itself.
    {"level value read as event option", {"--level", "-e", "4"}, 0, {}, false, {}},
    {"garbage tokens", {"foo", "--INSTALL", "-install", "--event=3", "-L", "1"}, -1, {}, false, {}},
};

class CommandLineLevelsAndEvents : public testing::TestWithParam<LevelEventCase> {};

TEST_P(CommandLineLevelsAndEvents, Parses) {
    const LevelEventCase& c = GetParam();
    ParsedCommandLine o = Parse(c.tokens);
    EXPECT_EQ(o.startLevel, c.level);
    EXPECT_EQ(o.eventIds, c.events);
    EXPECT_EQ(o.playAllEvents, c.playAll);
    EXPECT_EQ(o.warnings, c.warnings);
    // No row may turn install on, including the one where --install is consumed as the level's
    // value and those with a wrong case or a single dash.
    EXPECT_FALSE(o.install);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineLevelsAndEvents, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LevelEventCase>& info) {
                             // The row names contain spaces and dashes, which GoogleTest does not
                             // accept in test names, so they are converted first.
                             return TestNameFrom(info.param.name);
                         });

TEST(CommandLine, LevelValueTokenCarriesOnToEvents) {
    // Before the level wins: "--level -e 4" reads level 0 from "-e", then
    // takes "-e" as the event option with 4.
    ParsedCommandLine o = Parse({"--level", "-e", "4"}, false);
    EXPECT_EQ(o.startLevel, 0);
    EXPECT_EQ(o.eventIds, std::vector<int32_t> {4});
}

TEST(CommandLine, Flags) {
    // --install is given twice to show that repeating a flag neither toggles it back nor warns.
    ParsedCommandLine o = Parse({"--install", "--use-cwd", "--install-check", "--graphics-api-retry", "--quickboot",
                                 "--dump-pipeline-cache", "--install"});
    EXPECT_TRUE(o.install);
    EXPECT_TRUE(o.useCwd);
    EXPECT_TRUE(o.installCheck);
    EXPECT_TRUE(o.graphicsApiRetry);
    EXPECT_TRUE(o.quickBoot);
    EXPECT_TRUE(o.dumpPipelineCache);
    EXPECT_TRUE(o.warnings.empty());
}

TEST(CommandLine, VideoDriver) {
    ParsedCommandLine o = Parse({"--sdl-video-driver", "x11", "--quickboot"});
    ASSERT_NE(o.sdlVideoDriver, nullptr);
    EXPECT_STREQ(o.sdlVideoDriver, "x11");
    EXPECT_TRUE(o.quickBoot);

    // The driver option takes the next token even when it looks like an option, and that token is
    // then not acted on as a flag.
    o = Parse({"--sdl-video-driver", "--install"});
    EXPECT_STREQ(o.sdlVideoDriver, "--install");
    EXPECT_FALSE(o.install);

    // As the last token the option has no value: the pointer stays null and one warning is left.
    o = Parse({"--quickboot", "--sdl-video-driver"});
    EXPECT_EQ(o.sdlVideoDriver, nullptr);
    EXPECT_EQ(o.warnings, std::vector<std::string> {kNoDriver});
}

TEST(CommandLine, AppliedToProcessState) {
    ParsedCommandLine o = Parse({"--quickboot", "--dump-pipeline-cache", "--event", "1-3"});
    ApplyCommandLine(o);
    EXPECT_TRUE(CommandLineQuickBoot);
    EXPECT_TRUE(CommandLineDumpPipelineCache);
    // Without --level the global receives -1, the same "no level" value the parser reports.
    EXPECT_EQ(CommandLineStartLevel, -1);
    EXPECT_EQ(CommandLineEventIds, (std::vector<int32_t> {1, 2, 3}));
    EXPECT_FALSE(CommandLinePlayAllEvents);
}

} // namespace
