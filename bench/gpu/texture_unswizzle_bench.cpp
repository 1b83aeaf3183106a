// UnswizzleBox (masked increments, no bit interleaving per texel) against the
// per-texel bit-interleaving reference of the tests, in the same run: a
// 1024x1024 level of 32-bit texels and a 128x128x128 volume of 8-bit texels.
// Reported: ns per texel of each and their ratio (UnswizzleBox / reference);
// the target is at most 0.25 (at least 4x faster).
#include <benchmark/benchmark.h>

#include <vector>

#include "gpu/texture_unswizzle.h"
#include "morton_reference.h"
#include "support/compare_in_chunks.h"

namespace {

constexpr int64_t kRounds = 20;

void UnswizzleAgainstReference(benchmark::State& state) {
    const auto width = static_cast<uint32_t>(state.range(0));
    const auto height = static_cast<uint32_t>(state.range(1));
    const auto depth = static_cast<uint32_t>(state.range(2));
    const auto elementBytes = static_cast<uint32_t>(state.range(3));
    const uint64_t texels = uint64_t(width) * height * depth;
    std::vector<uint8_t> source(texels * elementBytes);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 131 + 7);
    std::vector<uint8_t> destination(source.size()), expected(source.size());
    const uint32_t rowPitch = width * elementBytes;
    const uint32_t slicePitch = rowPitch * height;

    auto subject = [&] {
        return Seconds([&] {
            UnswizzleBox(source.data(), source.size(), width, height, depth, elementBytes, destination.data(), rowPitch,
                         slicePitch);
            benchmark::DoNotOptimize(destination.data());
        });
    };
    auto reference = [&] {
        return Seconds([&] {
            morton_reference::Unswizzle(source.data(), source.size(), width, height, depth, elementBytes,
                                        expected.data(), rowPitch, slicePitch);
            benchmark::DoNotOptimize(expected.data());
        });
    };
    CompareInChunks(state, double(texels), "unswizzle", subject, "reference", reference);
    if (destination != expected) state.SkipWithError("UnswizzleBox and the reference disagree");
}

} // namespace

BENCHMARK(UnswizzleAgainstReference)
    ->Name("Unswizzle/level_1024x1024_32bit")
    ->Args({1024, 1024, 1, 4})
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(UnswizzleAgainstReference)
    ->Name("Unswizzle/volume_128x128x128_8bit")
    ->Args({128, 128, 128, 1})
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
