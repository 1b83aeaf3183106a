// Interface code looks its texts up every frame: a lookup should cost about
// one hash of the key. Baseline: hashing the same keys and nothing else.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include <absl/hash/hash.h>

#include "locale/locale.h"
#include "locale/locale_format.h"

namespace {

// Times text lookups by key against a loop that only hashes the same keys, so the difference in
// items per second is what a lookup adds to its hash. A missing key and a formatted text are timed
// on their own, one call per iteration.
constexpr std::string_view kKeys[] = {
    "Common_Select",          "Options_Desc_NotAvailableHardware", "Input_Button_RightStickRight",
    "Options_Category_Video", "Title_Message_UpdateAvailable",     "Common_Exit",
};

void BM_HashKeysOnly(benchmark::State& state) {
    for (auto _ : state)
        for (std::string_view key : kKeys) benchmark::DoNotOptimize(absl::Hash<std::string_view>()(key));
    // Each iteration goes through all six keys, so 1000 iterations count as 6000 items and the
    // rate is per key, not per pass.
    state.SetItemsProcessed(state.iterations() * std::size(kKeys));
}
BENCHMARK(BM_HashKeysOnly);

void BM_Localise(benchmark::State& state) {
    ELanguage language = ELanguage::German;
    BindLanguageSource(&language);
    for (auto _ : state)
        for (std::string_view key : kKeys) benchmark::DoNotOptimize(&Localise(key));
    state.SetItemsProcessed(state.iterations() * std::size(kKeys));
    // The bound pointer is to a local of this function, so it is unbound before that local goes
    // out of scope.
    BindLanguageSource(nullptr);
}
BENCHMARK(BM_Localise);

// One lookup per iteration and no item count: compare its time with a sixth of an iteration of the
// loops over kKeys.
void BM_LocaliseMissingKey(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(&Localise("Options_Desc_NoSuchText"));
}
BENCHMARK(BM_LocaliseMissingKey);

void BM_FormatSpaceText(benchmark::State& state) {
    std::array<char, 128> buffer;
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatLocalised(buffer, "Installer_Step_RequiredSpace", 12.34, ELanguage::French));
}
BENCHMARK(BM_FormatSpaceText);

} // namespace

BENCHMARK_MAIN();
