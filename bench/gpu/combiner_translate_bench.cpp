// Translating a pixel-shader definition and compiling it, against compiling
// the same finished text alone, in the same run: the cost the register-
// combiner translation adds to the compile a game thread waits for.
// Definitions: a one-stage modulate (the shape most draws use), a full
// eight-stage definition with every portion used, and random words for every
// stage and final-combiner input of the console's allowed values. Reported:
// ns per definition of each and their ratio (translate and compile /
// compile); the target is at most 1.05.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "gpu/translate/combiner_hlsl.h"
#include "support/compare_in_chunks.h"

namespace {

constexpr uint32_t kRandomDefinitions = 6;
// Register codes the combiner stages read and write (no 6, 7, sum, prod).
constexpr uint32_t kStageRegisters[] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13};
constexpr uint32_t kStageOutputs[] = {0, 4, 5, 8, 9, 10, 11, 12, 13};

uint32_t InputByte(std::mt19937& rng, bool final) {
    const uint32_t reg = kStageRegisters[rng() % std::size(kStageRegisters)];
    const uint32_t mapping = final ? (rng() & 1) << 5 : rng() & 0xE0;
    return reg | (rng() & 0x10) | mapping;
}

uint32_t InputsWord(std::mt19937& rng, bool final) {
    return InputByte(rng, final) << 24 | InputByte(rng, final) << 16 | InputByte(rng, final) << 8 |
           InputByte(rng, final);
}

uint32_t OutputsWord(std::mt19937& rng) {
    auto out = [&] { return kStageOutputs[rng() % std::size(kStageOutputs)]; };
    return out() | out() << 4 | out() << 8 | (rng() & 7) << 15 | (rng() & 1) << 14;
}

struct Case {
    PixelShaderDefinition definition;
    PixelTranslationState state;
};

std::vector<Case> Definitions() {
    std::vector<Case> cases;
    Case modulate {};
    modulate.definition.combinerCount = 1;
    modulate.definition.rgbInputs[0] = 0x08040000;
    modulate.definition.rgbOutputs[0] = 0x00000C00;
    modulate.definition.alphaInputs[0] = 0x18140000;
    modulate.definition.alphaOutputs[0] = 0x00000C00;
    modulate.state.textureModes = 1;
    modulate.state.textureKind[0] = 3;
    modulate.state.fogEnable = true;
    cases.push_back(modulate);
    std::mt19937 rng(0x5EED);
    for (uint32_t n = 0; n <= kRandomDefinitions; ++n) {
        Case c {};
        PixelShaderDefinition& w = c.definition;
        w.combinerCount = (n == 0 ? 8 : 1 + rng() % 8) | (rng() & 0x11100);
        for (uint32_t i = 0; i < 8; ++i) {
            w.rgbInputs[i] = InputsWord(rng, false);
            w.rgbOutputs[i] = OutputsWord(rng);
            w.alphaInputs[i] = InputsWord(rng, false);
            w.alphaOutputs[i] = OutputsWord(rng);
        }
        w.finalCombinerInputsABCD = InputsWord(rng, true);
        w.finalCombinerInputsEFG = InputsWord(rng, true) & 0xFFFFFF00;
        c.state.textureModes = 1 | (rng() % 5) << 5 | 2 << 10 | 4 << 15;
        c.state.textureKind[0] = c.state.textureKind[1] = 3;
        c.state.textureKind[2] = 4;
        cases.push_back(c);
    }
    return cases;
}

void TranslateAndCompileAgainstCompile(benchmark::State& state) {
    const std::vector<Case> cases = Definitions();
    std::vector<std::string> texts;
    for (const Case& c : cases) texts.push_back(TranslatePixelShader(c.definition, c.state).hlsl);
    bool compiled = true;

    auto subject = [&] {
        return Seconds([&] {
            for (const Case& c : cases) {
                compiled &= CompilePixelShaderHlsl(TranslatePixelShader(c.definition, c.state).hlsl, true) != nullptr;
            }
        });
    };
    auto baseline = [&] {
        return Seconds([&] {
            for (const std::string& text : texts) compiled &= CompilePixelShaderHlsl(text, true) != nullptr;
        });
    };
    CompareInChunks(state, double(cases.size()), "translate_compile", subject, "compile", baseline);
    if (!compiled) state.SkipWithError("a definition did not compile");
}

} // namespace

BENCHMARK(TranslateAndCompileAgainstCompile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
