// What a player hears in the program's sound output, written by SDL's disk
// driver as 48 kHz stereo float frames: the samples of a raw output file and
// the level of chosen frequencies over a stretch of it.
#pragma once

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// The level of each frequency in frames [first, first + count) of the output
// (stereo float frames at 48 kHz): the magnitude of that frequency in the
// Hann-windowed sum of both channels (Goertzel), per sample.
inline std::map<double, double> ToneLevels(const std::vector<float>& samples, size_t first, size_t count,
                                           const std::vector<double>& frequencies) {
    std::map<double, double> levels;
    for (double f : frequencies) {
        const double w = 2 * M_PI * f / 48000.0, c = 2 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (size_t i = 0; i < count; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(count - 1));
            const size_t at = first + i;
            const double s0 = (double(samples[2 * at]) + samples[2 * at + 1]) * hann + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        levels[f] = std::sqrt(s1 * s1 + s2 * s2 - c * s1 * s2) / double(count);
    }
    return levels;
}

// The float samples of a raw output file (whole stereo frames only).
inline std::vector<float> Samples(const std::string& raw) {
    std::vector<float> samples(raw.size() / 8 * 2);
    if (!samples.empty()) std::memcpy(samples.data(), raw.data(), samples.size() * 4);
    return samples;
}
