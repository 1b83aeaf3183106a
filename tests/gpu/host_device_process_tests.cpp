// The device bring-up in child processes: a back end that crashes or throws
// while its device is made starts the program again with the one retry
// argument (exit 0), and on the retry the same failure ends with the
// back-end error and 1; frames played on the real device show their colour
// on the screen. Every test process runs on an X server of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/file_text.h"
#include "support/process_probe.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* kBackendError = "Unable to create a D3D12 (Windows) or Vulkan backend.";

ProbeResult RunProbe(const char* mode, std::vector<std::string> args = {}) {
    setenv("TW_PROBE_BACKEND", mode, 1);
    setenv("TARNWICK_NO_MESSAGE_BOXES", "1", 1);
    args.insert(args.begin(), BinPath("tw_host_device_probe"));
    ProbeResult result = RunOnPipe(args);
    unsetenv("TW_PROBE_BACKEND");
    return result;
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

} // namespace

TEST(HostDeviceRestart, AWorkingBackEndNeedsNoRestart) {
    ProbeResult r = RunProbe("ok");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(CountOf(r.output, "[Probe] Started"), 1u) << r.output;
    EXPECT_NE(r.output.find("[Probe] Device up on Vulkan with GraphicsAPI 0\n"), std::string::npos) << r.output;
}

TEST(HostDeviceRestart, ACrashOrThrowRestartsWithTheRetryArgumentOnly) {
    struct Case {
        const char* mode;
        const char* what;
    };
    for (Case c : {Case {"crash-first", "the Vulkan back end crashed (signal 11)"},
                   Case {"crash", "the Vulkan back end crashed (signal 11)"},
                   Case {"throw", "the Vulkan back end threw driver exception"}}) {
        SCOPED_TRACE(c.mode);
        // The first process ends with 0 once it has started the second, whose
        // output follows on the same pipe.
        ProbeResult r = RunProbe(c.mode);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("[Probe] Started with 0 argument(s)\n"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(std::string("[CreateHostDevice] ") + c.what +
                                "; starting again with the other back end first\n"),
                  std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("[Probe] Started with 1 argument(s): --graphics-api-retry\n"), std::string::npos)
            << r.output;
        EXPECT_EQ(CountOf(r.output, "[Probe] Started"), 2u) << r.output;
        if (std::string(c.mode) == "crash-first") {
            // The retry tries Vulkan first (GraphicsAPI Auto) and keeps it.
            EXPECT_NE(r.output.find("[Probe] Device up on Vulkan with GraphicsAPI 2\n"), std::string::npos) << r.output;
        } else {
            EXPECT_NE(r.output.find(std::string("[CreateHostDevice] ") + c.what + " on the second try as well\n"),
                      std::string::npos)
                << r.output;
            EXPECT_NE(r.output.find(kBackendError), std::string::npos) << r.output;
        }
    }
}

TEST(HostDeviceRestart, TheRetryEndsWithTheBackEndErrorAndOne) {
    for (const char* mode : {"crash", "throw"}) {
        SCOPED_TRACE(mode);
        ProbeResult r = RunProbe(mode, {"--graphics-api-retry"});
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find(kBackendError), std::string::npos) << r.output;
        EXPECT_EQ(CountOf(r.output, "[Probe] Started"), 1u) << r.output;
    }
}

TEST(HostDeviceScreen, AFramePlayedAsTheRenderThreadPlaysItShowsItsClearColour) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    TempDir dir {"tw-device-screen"};
    ChildOptions options;
    options.cwd = dir.path();
    options.env = {{"TW_PROBE_BACKEND", "screen"},
                   {"TARNWICK_GPU_VALIDATION", "1"},
                   {"XDG_DATA_HOME", (dir.path() / "data").string()}};
    ChildProcess probe({BinPath("tw_host_device_probe")}, options);
    auto deadline = std::chrono::steady_clock::now() + ProgramRunLimit();
    while (probe.Output().find("[Probe] Frames shown") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(probe.Output().find("[Probe] Frames shown"), std::string::npos) << probe.Output();
    const std::filesystem::path shot = dir.path() / "screen.ppm";
    ProbeResult taken = RunOnPipe({"/usr/bin/import", "-window", "root", "-depth", "8", "ppm:" + shot.string()});
    std::ofstream(dir.path() / "done").put('\n');
    ChildResult ended = probe.Wait(ProgramRunLimit());
    ASSERT_EQ(taken.exitCode, 0) << taken.output;
    EXPECT_EQ(ended.exitCode, 0) << ended.out << ended.err;
    EXPECT_NE(ended.out.find("[CreateHostDevice] Graphics validation is on"), std::string::npos) << ended.out;
    EXPECT_EQ(ended.out.find("[Validation]"), std::string::npos) << ended.out;

    std::ifstream file(shot, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    file >> magic >> width >> height >> maxValue;
    file.get();
    ASSERT_EQ(magic, "P6");
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    file.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    // The game window is centred on the screen, so its colour is there.
    const size_t centre = (size_t(height / 2) * width + width / 2) * 3;
    EXPECT_NEAR(rgb[centre], 64, 1);
    EXPECT_NEAR(rgb[centre + 1], 128, 1);
    EXPECT_NEAR(rgb[centre + 2], 191, 1);
}
