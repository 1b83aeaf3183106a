// The keyboard on its controller port for real: a probe program under an X
// server of its own, typed into by xdotool.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/ordered_lines.h"
#include "support/process_probe.h"

namespace {

TEST(KeyboardPort, TypedKeysReachTheKeyboardsPortUnderX) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/Xvfb")) << "Xvfb is a test package (scripts/install-deps.sh)";
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/xdotool")) << "xdotool is a test package (scripts/install-deps.sh)";
    ProbeResult r = RunOnPipe({TW_TEST_SOURCE_DIR "/tests/support/run_on_own_x_server.sh", "--screen", "640x480x24",
                               BinPath("tw_keyboard_port_probe")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(LinesInOrder(r.output, {
                                           "focused\n",
                                           // Ctrl+3, typed once: one line, and the keyboard moves.
                                           "[*] Keyboard now controlling PORT 3\n",
                                           "keyboard port 3\n",
                                           // X (A), E (left bumper: White), Return (Start) and the
                                           // up arrow (left stick up) held, on port 3 only; port 1
                                           // has no gamepad and the keyboard left it.
                                           "port 3 result 0 buttons 0x10 A 255 White 255 left (0, 32767)\n",
                                           "port 1 result 0 buttons 0x00 A 0 White 0 left (0, 0)\n",
                                           "released\n",
                                       }));
    EXPECT_EQ(r.output.find("Keyboard now controlling PORT 3", r.output.find("PORT 3") + 1), std::string::npos)
        << r.output;
}

} // namespace
