// Measuring a subject against its baseline in one run: the two run in
// alternating chunks, so both see the same load on the machine.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

// Wall-clock seconds `body` takes: the time of one chunk.
template <typename Body>
double Seconds(Body&& body) {
    auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// For every benchmark iteration runs `subject` and `baseline` once each,
// taking turns at going first (the second of a pair can find caches, threads
// or the clock speed warmed by the first); both return the seconds their
// chunk took, and a chunk is `unitsPerChunk` units of work. The iteration's
// manual time is the subject's. Reports `<subjectName>_ns` and `<baselineName>_ns` per unit and
// `ratio` (subject / baseline; below 1 the subject is faster).
template <typename Subject, typename Baseline>
void CompareInChunks(benchmark::State& state, double unitsPerChunk, const char* subjectName, Subject&& subject,
                     const char* baselineName, Baseline&& baseline) {
    double subjectSeconds = 0, baselineSeconds = 0;
    bool subjectFirst = true;
    for (auto _ : state) {
        double s = 0, b = 0;
        if (subjectFirst) {
            s = subject();
            b = baseline();
        } else {
            b = baseline();
            s = subject();
        }
        subjectFirst = !subjectFirst;
        subjectSeconds += s;
        baselineSeconds += b;
        state.SetIterationTime(s);
    }
    const double units = static_cast<double>(state.iterations()) * unitsPerChunk;
    state.counters[std::string(subjectName) + "_ns"] = subjectSeconds * 1e9 / units;
    state.counters[std::string(baselineName) + "_ns"] = baselineSeconds * 1e9 / units;
    state.counters["ratio"] = subjectSeconds / baselineSeconds;
}
