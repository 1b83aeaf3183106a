// Measuring a subject against its baseline in one run: they run in
// alternating chunks, so both see the same load on the machine, and the
// figures are medians over the chunks, so a chunk that met a burst of load
// from other processes does not move them.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Wall-clock seconds `body` takes: the time of one chunk.
template <typename Body>
double Seconds(Body&& body) {
    auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

namespace compare_in_chunks_detail {

struct Contender {
    std::string name;
    std::function<double()> chunk; // seconds one chunk took
    std::vector<double> seconds;   // per benchmark iteration
};

// The value below which `fraction` of `values` lie (values are copied).
inline double Quantile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double at = fraction * static_cast<double>(values.size() - 1);
    const auto below = static_cast<size_t>(at);
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

// Every iteration runs one chunk of each contender, the starting one
// rotating (the later ones can find caches, threads or the clock speed
// warmed by the earlier). contenders[0] is the subject, [1] the baseline.
inline void Run(benchmark::State& state, double unitsPerChunk, std::vector<Contender>& contenders) {
    size_t first = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < contenders.size(); ++k) {
            Contender& c = contenders[(first + k) % contenders.size()];
            c.seconds.push_back(c.chunk());
        }
        first = (first + 1) % contenders.size();
        state.SetIterationTime(contenders[0].seconds.back());
    }
    for (const Contender& c : contenders) {
        std::vector<double> ns;
        for (double s : c.seconds) ns.push_back(s * 1e9 / unitsPerChunk);
        state.counters[c.name + "_ns"] = Quantile(ns, 0.5);
    }
    // Ratios per iteration: both chunks of a pair ran under nearly the same load.
    auto ratios = [&](const Contender& against) {
        std::vector<double> r;
        for (size_t i = 0; i < against.seconds.size(); ++i) r.push_back(contenders[0].seconds[i] / against.seconds[i]);
        return r;
    };
    std::vector<double> r = ratios(contenders[1]);
    state.counters["ratio"] = Quantile(r, 0.5);
    state.counters["ratio_iqr"] = Quantile(r, 0.75) - Quantile(r, 0.25);
    for (size_t k = 2; k < contenders.size(); ++k)
        state.counters[contenders[k].name + "_ratio"] = Quantile(ratios(contenders[k]), 0.5);
}

} // namespace compare_in_chunks_detail

// For every benchmark iteration runs `subject` and `baseline` once each,
// taking turns at going first; both return the seconds their chunk took, and
// a chunk is `unitsPerChunk` units of work. The iteration's manual time is
// the subject's. Reports the medians over the iterations: `<subjectName>_ns`
// and `<baselineName>_ns` per unit, `ratio` (subject / baseline of the same
// iteration; below 1 the subject is faster) and `ratio_iqr`, the spread of
// that ratio between its quartiles (how noisy the run was).
template <typename Subject, typename Baseline>
void CompareInChunks(benchmark::State& state, double unitsPerChunk, const char* subjectName, Subject&& subject,
                     const char* baselineName, Baseline&& baseline) {
    std::vector<compare_in_chunks_detail::Contender> contenders {{subjectName, subject, {}},
                                                                 {baselineName, baseline, {}}};
    compare_in_chunks_detail::Run(state, unitsPerChunk, contenders);
}

// The same with a third contender that is only reported beside them:
// `<otherName>_ns` and `<otherName>_ratio` (subject / other, median).
template <typename Subject, typename Baseline, typename Other>
void CompareInChunks(benchmark::State& state, double unitsPerChunk, const char* subjectName, Subject&& subject,
                     const char* baselineName, Baseline&& baseline, const char* otherName, Other&& other) {
    std::vector<compare_in_chunks_detail::Contender> contenders {
        {subjectName, subject, {}}, {baselineName, baseline, {}}, {otherName, other, {}}};
    compare_in_chunks_detail::Run(state, unitsPerChunk, contenders);
}

// Sets a benchmark up to run as CompareInChunks expects: `rounds` iterations
// (chunk pairs), timed by the chunks themselves, shown in milliseconds.
inline benchmark::internal::Benchmark* InChunks(benchmark::internal::Benchmark* benchmark, int64_t rounds) {
    return benchmark->Iterations(rounds)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// The end of a benchmark main that registers its benchmarks itself.
inline int RunRegisteredBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
