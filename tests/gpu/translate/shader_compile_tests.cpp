// The translated shaders' compile routine and the template parts: the exact
// argument vectors, one compiler per thread, failures, and cutting the
// templates at their markers.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gpu/translate/shader_compile.h"
#include "gpu/translate/shader_template_parts.h"

namespace {

// A compiler that remembers what it was asked and answers as scripted; it
// counts how many were made and how many are alive.
std::atomic<int> CompilersMade {0};
// Atomic, as compilers are made and destroyed on the threads the tests start.
std::atomic<int> CompilersAlive {0};
// Null on a new thread, so calls are recorded just where a test has pointed it at its own list.
thread_local std::vector<std::vector<std::string>>* tArguments = nullptr;

class RecordingCompiler final : public HlslCompiler {
public:
    RecordingCompiler() {
        ++CompilersMade;
        ++CompilersAlive;
    }
    ~RecordingCompiler() override { --CompilersAlive; }
    // The source text is the script: "fail" gives an error with a message, "silent" an error
    // without one, and anything else succeeds with four bytes.
    std::unique_ptr<HlslResult> Compile(std::string_view source, std::span<const std::string> arguments,
                                        HlslIncludeHandler*) override {
        // Copied into strings, because the span borrows the caller's arguments and the list is
        // read after the call.
        if (tArguments) tArguments->emplace_back(arguments.begin(), arguments.end());
        if (source == "fail") {
            return std::make_unique<HlslResult>(kHlslStatusFailed, nullptr,
                                                std::make_shared<HlslBlob>(std::vector<uint8_t> {'b', 'a', 'd', '\n'}));
        }
        if (source == "silent") return std::make_unique<HlslResult>(kHlslStatusFailed, nullptr, nullptr);
        return std::make_unique<HlslResult>(kHlslStatusSuccess,
                                            std::make_shared<HlslBlob>(std::vector<uint8_t> {1, 2, 3, 4}), nullptr);
    }
};

std::unique_ptr<HlslCompiler> MakeRecordingCompiler() {
    return std::make_unique<RecordingCompiler>();
}

class CompileRoutine : public testing::Test {
protected:
    // The factory is asked when a thread makes its first compiler, so a thread that already has
    // one does not notice the change. The tests of this fixture therefore compile on threads of
    // their own.
    void SetUp() override { SetHlslCompilerFactory(MakeRecordingCompiler); }
    void TearDown() override { SetHlslCompilerFactory(nullptr); }
};

// Compiles on a new thread (so the factory applies) and returns what the
// compiler saw.
std::vector<std::string> ArgumentsOf(std::string_view profile, bool spirv) {
    // The thread fills this local list through tArguments. It is read after join, so it needs no
    // lock.
    std::vector<std::vector<std::string>> seen;
    std::thread([&] {
        tArguments = &seen;
        std::shared_ptr<HlslBlob> blob;
        EXPECT_EQ(CompileHlsl("ok", profile, &blob, spirv), kHlslStatusSuccess);
        EXPECT_NE(blob, nullptr);
    }).join();
    return seen.empty() ? std::vector<std::string> {} : seen[0];
}

} // namespace

TEST_F(CompileRoutine, PassesTheArgumentsInOrder) {
    using Args = std::vector<std::string>;
    // The vertex target alone gets -fvk-invert-y, because clip space y points the other way in
    // Vulkan than in Direct3D. The order of the arguments is part of the check.
    EXPECT_EQ(ArgumentsOf("vs_6_0", true), (Args {"-T vs_6_0", "-HV 2021", "-all-resources-bound", "-spirv",
                                                  "-fvk-use-dx-layout", "-fvk-invert-y", "-Qstrip_debug", "-I hlsl"}));
    EXPECT_EQ(ArgumentsOf("ps_6_0", true), (Args {"-T ps_6_0", "-HV 2021", "-all-resources-bound", "-spirv",
                                                  "-fvk-use-dx-layout", "-Qstrip_debug", "-I hlsl"}));
    const Args dxil = {
        "-T vs_6_0",     "-HV 2021", "-all-resources-bound", "-Wno-ignored-attributes", "-Qstrip_reflect",
        "-Qstrip_debug", "-I hlsl"};
    EXPECT_EQ(ArgumentsOf("vs_6_0", false), dxil);
    EXPECT_EQ(ArgumentsOf("ps_6_0", false)[0], "-T ps_6_0");
    // Only a profile beginning with "ps_" is a pixel target.
    EXPECT_EQ(ArgumentsOf("xps_6_0", false), dxil);
}

TEST_F(CompileRoutine, OneCompilerPerThreadReleasedAtItsEnd) {
    // The counter runs on through the whole process, so the checks below compare with its value at
    // the start.
    const int made = CompilersMade;
    std::thread([] {
        for (int i = 0; i < 3; ++i) {
            std::shared_ptr<HlslBlob> blob;
            CompileHlsl("ok", "vs_6_0", &blob, true);
        }
        // Read on the thread itself, while its compiler still exists: three compiles have made
        // one.
        EXPECT_EQ(CompilersAlive, 1);
    }).join();
    EXPECT_EQ(CompilersMade, made + 1);
    // A thread's thread_local objects are destroyed before join returns, so the count is already
    // back at 0.
    EXPECT_EQ(CompilersAlive, 0);
    std::thread first([] {
        std::shared_ptr<HlslBlob> blob;
        CompileHlsl("ok", "ps_6_0", &blob, true);
    });
    std::thread second([] {
        std::shared_ptr<HlslBlob> blob;
        CompileHlsl("ok", "ps_6_0", &blob, true);
    });
    first.join();
    second.join();
    // One from the first thread and one from each of the two later ones; a compiler is not handed
    // on, even if the second thread starts after the first has ended.
    EXPECT_EQ(CompilersMade, made + 3);
}

TEST_F(CompileRoutine, AFailureGivesNoBlobAndTheMessageOnStandardError) {
    std::thread([] {
        // Starts with a blob, so the null check below proves that a failure clears what the caller
        // passed in.
        std::shared_ptr<HlslBlob> blob = std::make_shared<HlslBlob>(std::vector<uint8_t> {9});
        Error error;
        testing::internal::CaptureStderr();
        // The literal pins the number behind kHlslStatusFailed; the cast is needed because the
        // status is signed and 0x80004005 has its top bit set.
        EXPECT_EQ(CompileHlsl("fail", "ps_6_0", &blob, true, &error), static_cast<int32_t>(0x80004005u));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "bad\n");
        EXPECT_EQ(blob, nullptr);
        EXPECT_EQ(error.Message(), "bad\n");
        EXPECT_EQ(error.Code(), kHlslStatusFailed);
        // Without a message nothing is written.
        testing::internal::CaptureStderr();
        EXPECT_EQ(CompileHlsl("silent", "vs_6_0", &blob, true), kHlslStatusFailed);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(blob, nullptr);
    }).join();
}

// Runs on the main thread. The tests above compile on threads of their own, so the recording
// compiler has not settled here.
TEST(CompileRoutineWithTheRealCompiler, ErrorsAreTheCompilersOwnText) {
    std::shared_ptr<HlslBlob> blob;
    testing::internal::CaptureStderr();
    EXPECT_EQ(CompileHlsl("float4 main() : SV_Target { return nothing; }", "ps_6_0", &blob, true), kHlslStatusFailed);
    const std::string message = testing::internal::GetCapturedStderr();
    // Looks for the unknown name alone, so the compiler's wording around it may change.
    EXPECT_NE(message.find("nothing"), std::string::npos) << message;
    EXPECT_EQ(blob, nullptr);
    // The same thread compiles again with its compiler.
    EXPECT_EQ(CompileHlsl("float4 main() : SV_Target { return 1; }", "ps_6_0", &blob, true), kHlslStatusSuccess);
    ASSERT_NE(blob, nullptr);
    // A SPIR-V module begins with a header of five words, 20 bytes, so a larger blob has
    // instructions too.
    EXPECT_GT(blob->GetBufferSize(), 20u);
}

TEST(ShaderTemplates, ThePixelTemplateSplitsAtItsMarkers) {
    const std::string state(kPixelHardcodedStateMarker), program(kVertexProgramMarker);
    // The markers bring their own line ends, which is why none is added after them here.
    const std::string text = "head\n    " + state + "middle\n  " + program + "tail\n";
    PixelTemplateParts parts = SplitPixelTemplateText(text);
    EXPECT_EQ(parts.head, "head\n    "); // the indentation stays before the marker
    EXPECT_EQ(parts.middle, "middle\n  ");
    EXPECT_EQ(parts.tail, "tail\n");
    // Nothing but the two markers is lost: putting them back gives the text again.
    EXPECT_EQ(parts.head + state + parts.middle + program + parts.tail, text);
    // A marker without its line end is no marker; a missing one gives an
    // empty part and the search goes on from where it was.
    parts = SplitPixelTemplateText("a // <HARDCODED STATE GOES HERE> b\n" + program + "c");
    EXPECT_EQ(parts.head, "");
    EXPECT_EQ(parts.middle, "a // <HARDCODED STATE GOES HERE> b\n");
    EXPECT_EQ(parts.tail, "c");
    parts = SplitPixelTemplateText("x" + state + "y");
    EXPECT_EQ(parts.head, "x");
    // The state marker was found but the program marker was not, so the middle is empty and all
    // the rest goes to the tail.
    EXPECT_EQ(parts.middle, "");
    EXPECT_EQ(parts.tail, "y");
    parts = SplitPixelTemplateText("nothing to cut");
    EXPECT_EQ(parts.head + parts.middle, "");
    EXPECT_EQ(parts.tail, "nothing to cut");
    // The second marker is searched after the first.
    parts = SplitPixelTemplateText(program + "x" + state + "y");
    // The program marker ahead of the state marker is passed over and stays in the head as plain
    // text; after the state marker there is none left to find.
    EXPECT_EQ(parts.head, program + "x");
    EXPECT_EQ(parts.middle, "");
    EXPECT_EQ(parts.tail, "y");
}

TEST(ShaderTemplates, InstallingThePixelTemplateCutsThePartsAgain) {
    const ShaderTemplateParts& before = CurrentShaderTemplateParts();
    EXPECT_EQ(before.builtVersion, before.templateVersion);
    // Copied to a number, because before is a reference and the parts behind it may change when
    // they are cut again.
    const int32_t version = before.templateVersion;
    EXPECT_EQ(before.vertexCommon, std::string(VertexCommonHlsl()));
    SetPixelShaderTemplate("A\n" + std::string(kPixelHardcodedStateMarker) + "B\n" + std::string(kVertexProgramMarker) +
                           "C\n");
    const ShaderTemplateParts& after = CurrentShaderTemplateParts();
    // Installing adds one to the template version; asking for the parts then brings the built
    // version level with it.
    EXPECT_EQ(after.templateVersion, version + 1);
    EXPECT_EQ(after.builtVersion, version + 1);
    EXPECT_EQ(after.pixelHead, "A\n");
    EXPECT_EQ(after.pixelMiddle, "B\n");
    EXPECT_EQ(after.pixelTail, "C\n");
    // The vertex templates are cut at one marker, so the two parts with the marker between them
    // must give back the full template of each type.
    for (size_t type = 0; type < after.vertexParts.size(); ++type) {
        EXPECT_EQ(std::string(after.vertexParts[type].before) + std::string(kVertexProgramMarker) +
                      std::string(after.vertexParts[type].after),
                  VertexTemplateHlsl(static_cast<VertexShaderType>(type)));
    }
}
