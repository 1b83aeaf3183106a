/*
 * Checks how a log message gets its colour, its layout and its way to standard output. The first
 * tests call the level and line functions directly. The next two run a helper program as a child,
 * once on a pipe and once on a pseudo-terminal, since the escape codes appear only on the latter.
 * The last one clears the console flag and expects no output.
 */
#include <gtest/gtest.h>

#include "base/log.h"
#include "support/process_probe.h"

TEST(Log, LevelAttributes) {
    struct Case {
        uint32_t level;
        uint16_t attribute;
    } cases[] = {{0, 7}, {1, 0xA}, {2, 0xE}, {3, 0xC}, {4, 7}, {5, 7}, {0xFFFFFFFF, 7}};
    // Only levels 1 to 3 have their own attribute; every other value tried, up to the largest
    // 32-bit one, gives 7.
    for (auto c : cases) EXPECT_EQ(LogLevelAttribute(c.level), c.attribute) << c.level;
}

TEST(Log, LineFormat) {
    EXPECT_EQ(FormatLogLine("hello", 0, "Name", false), "[Name] hello\n");
    EXPECT_EQ(FormatLogLine("hello", 0, nullptr, false), "hello\n");
    // A message that already ends in a newline leaves an empty line after it.
    EXPECT_EQ(FormatLogLine("done\n", 1, "*", false), "[*] done\n\n");
    // Braces in the message are text, not format fields.
    EXPECT_EQ(FormatLogLine("{} {0}", 0, nullptr, false), "{} {0}\n");
    EXPECT_EQ(FormatLogLine("bad", 3, "X", true), "\x1b[91m[X] bad\n\x1b[0m");
}

static const char* kPlainProbeOutput = "[Probe] information\n"
                                       "[Probe] success\n"
                                       "[Probe] warning\n"
                                       "[Probe] error\n"
                                       "level 5\n"
                                       "[*] ends with newline\n\n";

TEST(Log, PlainTextOnAPipe) {
    ProbeResult r = RunOnPipe({BinPath("tw_test_helper"), "log"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, kPlainProbeOutput);
}

// Each message carries its own colour and reset. Level 5 has no colour, so it opens with the plain
// reset code, as information lines do.
TEST(Log, ColoursOnATerminal) {
    ProbeResult r = RunOnPty({BinPath("tw_test_helper"), "log"});
    EXPECT_EQ(r.exitCode, 0);
    // The terminal turns "\n" into "\r\n".
    std::string expected = "\x1b[0m[Probe] information\r\n\x1b[0m"
                           "\x1b[92m[Probe] success\r\n\x1b[0m"
                           "\x1b[93m[Probe] warning\r\n\x1b[0m"
                           "\x1b[91m[Probe] error\r\n\x1b[0m"
                           "\x1b[0mlevel 5\r\n\x1b[0m"
                           "\x1b[0m[*] ends with newline\r\n\r\n\x1b[0m";
    EXPECT_EQ(r.output, expected);
}

TEST(Log, SilentWithoutConsole) {
    ConsoleAttached = false;
    testing::internal::CaptureStdout();
    LogInfo("X", "not shown");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
