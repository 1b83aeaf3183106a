// The UI font atlas's build (every glyph's distance field, packing, the
// texture) on all of the machine's cores and on two threads, each against
// the same build on one thread, in the same run: the atlas of the program
// (both fonts, Japanese included) built again and again. Reported: ms per
// build of each and their ratio (threads / one thread). The target is that
// the atlas costs under half a second of start-up on a two-core machine:
// the two-thread build's time. Then the program's start-up: the embedded
// atlas unpacked against the same atlas built from the fonts on all cores
// (ratio load / build).
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <memory>

#include "support/compare_in_chunks.h"
#include "ui/font_atlas_builder.h"
#include "ui/ui_font_atlas.h"

namespace {

constexpr int64_t kRounds = 6;

void BuildAgainstOneThread(benchmark::State& state) {
    const auto threads = static_cast<unsigned>(state.range(0));
    auto destroy = [](ImFontAtlas* atlas) { IM_DELETE(atlas); };
    std::unique_ptr<ImFontAtlas, decltype(destroy)> atlas(BuildUiFontAtlas(), destroy);
    auto build = [&](unsigned count) {
        return Seconds([&] {
            if (!BuildDistanceFieldFontAtlas(atlas.get(), count)) state.SkipWithError("the atlas could not be built");
            benchmark::DoNotOptimize(atlas->TexPixelsRGBA32);
        });
    };
    CompareInChunks(
        state, 1, threads ? "two_threads" : "all_cores", [&] { return build(threads); }, "one_thread",
        [&] { return build(1); });
    state.counters["glyphs"] = atlas->Fonts[0]->Glyphs.Size + atlas->Fonts[1]->Glyphs.Size;
}

void LoadAgainstBuild(benchmark::State& state) {
    auto timed = [&](ImFontAtlas* (*make)()) {
        ImFontAtlas* atlas = nullptr;
        const double seconds = Seconds([&] { atlas = make(); });
        if (!atlas->IsBuilt()) state.SkipWithError("no atlas");
        IM_DELETE(atlas);
        return seconds;
    };
    CompareInChunks(
        state, 1, "embedded", [&] { return timed(LoadEmbeddedFontAtlas); }, "built",
        [&] { return timed(BuildUiFontAtlas); });
}

} // namespace

BENCHMARK(BuildAgainstOneThread)
    ->Name("FontAtlas/all_cores_vs_one")
    ->Arg(0)
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BuildAgainstOneThread)
    ->Name("FontAtlas/two_threads_vs_one")
    ->Arg(2)
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LoadAgainstBuild)
    ->Name("FontAtlas/embedded_vs_built")
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
