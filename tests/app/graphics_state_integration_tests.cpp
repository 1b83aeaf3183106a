// The real tarnwick executable on the demo game, with the program's
// validation switch on: the demo sets render states both ways, switches
// vertex formats, loads its two vertex programs from memory and from a push
// buffer and selects them through the entries, the inline variables and
// SetVertexShaderImpl. The log shows what the host made of it: the prebuilt
// program found in the table once, the other translated and compiled once
// and found again, states and constants queued, nothing missed, and not one
// validation message. Every test process runs on an X server of its own.
#include <gtest/gtest.h>

#include <xxhash.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "guest/demo_vertex_programs.h"
#include "support/child_process.h"
#include "support/count_occurrences.h"
#include "support/process_probe.h"
#include "support/temp_dir.h"

namespace {

template <typename Program>
std::string HashText(const Program& program) {
    return fmt::format("{:016X}", XXH3_64bits(program.data(), sizeof program));
}

} // namespace

TEST(GraphicsStateRun, TheDemosShadersStatesAndConstantsReachTheHost) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    TempDir dir {"tw-graphics-state"};
    ProbeResult made =
        RunOnPipe({BinPath("tw_make_demo_game"), (dir.path() / "game").string(), "--frames", "2", "--progress", "0"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    ChildOptions options;
    options.cwd = dir.path();
    options.env = {{"TARNWICK_NO_MESSAGE_BOXES", "1"},
                   {"TARNWICK_GPU_VALIDATION", "1"},
                   {"SDL_AUDIODRIVER", "dummy"},
                   {"XDG_DATA_HOME", (dir.path() / "data").string()}};
    ChildResult r = ChildProcess({BinPath("tarnwick"), "--use-cwd"}, options).Wait(ProgramRunLimit());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string& log = r.out;

    const std::string prebuilt = HashText(demo::kPrebuiltVertexProgram);
    const std::string runTime = HashText(demo::kRunTimeVertexProgram);
    // The pipeline cache's start-up made the prebuilt program's record with
    // its shader, so CreateShader takes it as it is.
    EXPECT_NE(log.find("[*] PrecompileShaders: 1 shaders in "), std::string::npos) << log;
    EXPECT_EQ(CountOccurrences(log, "[*] CreateShader: VS cache entry found but NO pre-compiled GuestShader hash=" +
                                        prebuilt + " (creating new)\n"),
              0u)
        << log;
    // Selected twice: translated, compiled and told once.
    EXPECT_EQ(CountOccurrences(log, "[*] CreateShader: VS NOT in shader cache hash=" + runTime +
                                        " (falling back to runtime compilation)\n"),
              1u)
        << log;
    EXPECT_EQ(CountOccurrences(log, "[*] CreateShader: VS RUNTIME compilation hash=" + runTime + " -> "), 1u) << log;
    // No other shader line about these two programs than those two (the
    // frames' shader tiles use programs of their own; the prebuilt one needs
    // none). The built-in keys' pipelines waiting for the run-time program
    // are told apart when it is made.
    auto shaderLines = [&](const std::string& hash) {
        return CountOccurrences(log, "hash=" + hash) -
               CountOccurrences(log, "PipelineCache: Compiling 1 deferred pipelines for VS runtime hash=" + hash);
    };
    EXPECT_EQ(shaderLines(prebuilt) + shaderLines(runTime), 2u) << log;
    for (const char* line : {
             "[Demo] Render states sent before a draw: 4, before the next: 0; D3DRS_PSCONSTANT0_0 holds 0xFF102030\n",
             "[Demo] Vertex formats: FVF 0x152 mode 0, FVF 0x104 mode 1 (the pass-through program in slots 0-11)\n",
             "[Demo] Vertex programs: the prebuilt one at slot 0 mode 2, the run-time one at slot 20 mode 2; both "
             "selected again\n",
             "[Demo] Vertex constant runs sent before a draw: 2\n",
             "[Demo] Every Direct3D entry left the stack as it found it\n",
             "[Demo] Finished after 2 frames\n",
         }) {
        EXPECT_EQ(CountOccurrences(log, line), 1u) << line << "\n" << log;
    }
    for (const char* absent : {"RenderState_Simple could not be found", "SlotIndexAddress", "NV2A method", "NV2A_",
                               "nothing is drawn", "[Validation]", "The prebuilt shaders cannot be used"}) {
        EXPECT_EQ(log.find(absent), std::string::npos) << absent << "\n" << log;
    }
    EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err; // no compiler message
}
