// Translating a vertex program and compiling it, against compiling the same
// finished text alone, in the same run: the cost translation adds to the
// compile a game thread waits for. Programs: the pass-through program, the
// demo game's programs (the skinned one through its two-bone template) and
// programs of random instruction words (every field value decodes and
// compiles: registers the console lacks get their defined forms). Reported:
// ns per program of each and their ratio (translate and compile / compile);
// the target is at most 1.05.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "gpu/translate/passthrough_vertex_program.h"
#include "gpu/translate/shader_compile.h"
#include "gpu/translate/vertex_program_hlsl.h"
#include "gpu/vertex_element.h"
#include "guest/demo_vertex_programs.h"
#include "support/compare_in_chunks.h"

namespace {

constexpr uint32_t kRandomPrograms = 7;
constexpr uint32_t kEndOfProgram = 1;

using Store = std::array<VertexProgramInstruction, kVertexProgramSlotCount>;

// A program at slot 0 of a store, with the declaration its template is
// chosen from.
struct Program {
    Store store {};
    std::vector<VertexElement> declaration;
};

template <size_t N>
Program DemoProgram(const std::array<std::array<uint32_t, 4>, N>& words, std::vector<VertexElement> declaration = {}) {
    Program program;
    std::copy(words.begin(), words.end(), program.store.begin());
    program.declaration = std::move(declaration);
    return program;
}

std::vector<Program> Programs() {
    std::vector<Program> programs;
    programs.push_back(DemoProgram(kPassThroughVertexProgram));
    for (const Program& demoProgram :
         {DemoProgram(demo::kPrebuiltVertexProgram), DemoProgram(demo::kRunTimeVertexProgram),
          DemoProgram(demo::kBuiltInScaleProgram), DemoProgram(demo::kBuiltInBlendProgram),
          DemoProgram(demo::kHazardProgram), DemoProgram(demo::kPushBufferProgram), DemoProgram(demo::kViewportProgram),
          // Bone indices (SHORT2) on stream 1 choose the two-bone template.
          DemoProgram(demo::kSkinnedProgram, {{1, 0, vertex_element_type::kShort2, 0, 0, 0}, kVertexElementEnd})}) {
        programs.push_back(demoProgram);
    }
    std::mt19937 rng(0x5EED);
    for (uint32_t p = 1; p <= kRandomPrograms; ++p) {
        Program random;
        const uint32_t length = 4 + p * 3;
        for (uint32_t i = 0; i < length; ++i) {
            random.store[i] = {0, uint32_t(rng()), uint32_t(rng()), uint32_t(rng()) & ~kEndOfProgram};
        }
        random.store[length - 1][3] |= kEndOfProgram;
        programs.push_back(std::move(random));
    }
    return programs;
}

bool Compiles(const std::string& text) {
    std::shared_ptr<HlslBlob> blob;
    return CompileHlsl(text, "vs_6_0", &blob, true) == kHlslStatusSuccess;
}

void TranslateAndCompileAgainstCompile(benchmark::State& state) {
    const std::vector<Program> programs = Programs();
    std::vector<std::string> texts;
    for (const Program& p : programs) texts.push_back(TranslateVertexShaderToHlsl(p.store, 0, p.declaration));
    bool compiled = true;

    auto subject = [&] {
        return Seconds([&] {
            for (const Program& p : programs) {
                VertexProgramSource source;
                ReadVertexProgram(p.store, 0, p.declaration, &source);
                const std::string text = BuildVertexShaderHlsl(source.type, source.program, source.hash);
                compiled &= Compiles(text);
            }
        });
    };
    auto baseline = [&] {
        return Seconds([&] {
            for (const std::string& text : texts) compiled &= Compiles(text);
        });
    };
    CompareInChunks(state, double(programs.size()), "translate_compile", subject, "compile", baseline);
    if (!compiled) state.SkipWithError("a program did not compile");
}

} // namespace

BENCHMARK(TranslateAndCompileAgainstCompile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
