// A back end that crashes or throws while its device is made: the program
// starts again with the one retry argument and ends with 0; on the retry the
// same failure ends with the back-end error and 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/process_probe.h"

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
