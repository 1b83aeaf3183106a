// Translating a vertex program and compiling it, against compiling the same
// finished text alone, in the same run: the cost translation adds to the
// compile a game thread waits for. Programs: the pass-through program and
// programs of random instruction words (every field value decodes and
// compiles: registers the console lacks get their defined forms). Reported:
// ns per program of each and their ratio (translate and compile / compile);
// the target is at most 1.05.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "gpu/translate/hlsl_compile.h"
#include "gpu/translate/passthrough_vertex_program.h"
#include "gpu/translate/vertex_program_hlsl.h"
#include "gpu/translate/vertex_shader_compiler.h"
#include "support/compare_in_chunks.h"

namespace {

constexpr uint32_t kRandomPrograms = 7;
constexpr uint32_t kEndOfProgram = 1;

using Store = std::array<VertexProgramInstruction, kVertexProgramSlotCount>;

// Stores with one program at slot 0 each.
std::vector<Store> Programs() {
    std::vector<Store> stores(1 + kRandomPrograms);
    std::copy(kPassThroughVertexProgram.begin(), kPassThroughVertexProgram.end(), stores[0].begin());
    std::mt19937 rng(0x5EED);
    for (uint32_t p = 1; p < stores.size(); ++p) {
        const uint32_t length = 4 + p * 3;
        for (uint32_t i = 0; i < length; ++i) {
            stores[p][i] = {0, uint32_t(rng()), uint32_t(rng()), uint32_t(rng()) & ~kEndOfProgram};
        }
        stores[p][length - 1][3] |= kEndOfProgram;
    }
    return stores;
}

bool Compiles(const std::string& text) {
    std::shared_ptr<HlslBlob> blob;
    return CompileHlsl(text, "vs_6_0", &blob, true) == kHlslStatusSuccess;
}

void TranslateAndCompileAgainstCompile(benchmark::State& state) {
    const std::vector<Store> stores = Programs();
    std::vector<std::string> texts;
    for (const Store& store : stores) texts.push_back(TranslateVertexShaderToHlsl(store, 0, {}));
    bool compiled = true;

    auto subject = [&] {
        return Seconds([&] {
            for (const Store& store : stores) {
                VertexProgramSource source;
                ReadVertexProgram(store, 0, {}, &source);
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
    CompareInChunks(state, double(stores.size()), "translate_compile", subject, "compile", baseline);
    if (!compiled) state.SkipWithError("a program did not compile");
}

} // namespace

BENCHMARK(TranslateAndCompileAgainstCompile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
