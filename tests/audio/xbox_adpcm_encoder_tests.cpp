// The build's Xbox ADPCM encoder (the demo's sound data): what it writes
// decodes, through the program's decoder, to the waveform it was given
// (within the 4-bit format's noise: better than 20 dB on a busy tone).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/xbox_adpcm.h"
#include "xbox_adpcm_encoder.h"

namespace {

std::vector<int16_t> Tone(uint32_t frames, uint32_t channels) {
    std::vector<int16_t> samples(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            samples[size_t(i) * channels + c] =
                static_cast<int16_t>(12000 * std::sin(0.02 * (c + 1) * i) + 6000 * std::sin(0.31 * i));
    return samples;
}

} // namespace

TEST(XboxAdpcmEncoder, DecodesBackToItsInput) {
    for (uint32_t channels : {1u, 2u, 4u}) {
        const uint32_t frames = 65 * 40 + 17; // a partial last block
        const std::vector<int16_t> input = Tone(frames, channels);
        const std::vector<uint8_t> adpcm = EncodeXboxAdpcm(input, channels);
        ASSERT_EQ(adpcm.size(), 41u * 36 * channels);
        std::vector<int16_t> output(XboxAdpcmDecodedSize(static_cast<uint32_t>(adpcm.size()), channels) / 2);
        ASSERT_EQ(DecodeXboxAdpcm(adpcm.data(), static_cast<uint32_t>(adpcm.size()), static_cast<int32_t>(channels),
                                  reinterpret_cast<uint8_t*>(output.data())),
                  output.size() * 2);
        double signal = 0, noise = 0;
        for (size_t i = 0; i < input.size(); ++i) {
            signal += double(input[i]) * input[i];
            noise += double(input[i] - output[i]) * (input[i] - output[i]);
        }
        EXPECT_GT(10 * std::log10(signal / noise), 20.0) << channels << " channels";
        // Each block opens with its first input frame and a reserved byte of 0;
        // the padding repeats the last frame.
        for (uint32_t b = 0; b < 41; ++b)
            for (uint32_t c = 0; c < channels; ++c) {
                EXPECT_EQ(output[size_t(b) * 65 * channels + c],
                          input[std::min<size_t>(b * 65, frames - 1) * channels + c]);
                EXPECT_EQ(adpcm[size_t(b) * 36 * channels + 4 * c + 3], 0);
            }
    }
    EXPECT_TRUE(EncodeXboxAdpcm({}, 2).empty());
    const std::vector<int16_t> one = {5};
    EXPECT_TRUE(EncodeXboxAdpcm(one, 0).empty());
    EXPECT_EQ(EncodeXboxAdpcm(one, 1).size(), 36u);
}
