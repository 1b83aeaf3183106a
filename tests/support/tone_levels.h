// The tones a player would hear in what SDL's disk audio driver wrote: the
// output as stereo float frames at 48 kHz, and the level of chosen
// frequencies in a stretch of it.
#pragma once

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// The samples of a raw output file (two floats per frame).
inline std::vector<float> Samples(const std::string& raw) {
    std::vector<float> samples(raw.size() / 8 * 2);
    if (!samples.empty()) std::memcpy(samples.data(), raw.data(), samples.size() * 4);
    return samples;
}

// The level of each frequency in frames [first, first + count) of the output:
// the magnitude of that frequency in the Hann-windowed sum of both channels
// (Goertzel), per sample.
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
