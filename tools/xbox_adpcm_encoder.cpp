/*
 * Compresses PCM by trying all sixteen nibbles for each sample and keeping the closest.
 * EncodeXboxAdpcm walks blocks and channels with one output pointer, while EncodeSample advances
 * that channel's state, so a channel's samples must be encoded in time order.
 */
#include "xbox_adpcm_encoder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio/xbox_adpcm.h"

namespace {

constexpr uint32_t kSections = 8;
constexpr uint32_t kGroupBytes = 4;

struct EncoderState {
    int32_t predictor = 0;
    uint32_t index = 0;
};

// The nibble whose expansion lands closest to `target`, and the state after it.
uint8_t EncodeSample(EncoderState& s, int32_t target) {
    uint8_t best = 0;
    int64_t bestError = INT64_MAX;
    for (uint8_t nibble = 0; nibble < 16; ++nibble) {
        const int32_t value = std::clamp(s.predictor + XboxAdpcmDifference(s.index, nibble), -32768, 32767);
        const int64_t error = std::abs(int64_t(value) - target);
        // The strict comparison keeps the lowest nibble on a tie.
        if (error < bestError) {
            bestError = error;
            best = nibble;
        }
    }
    s.predictor = std::clamp(s.predictor + XboxAdpcmDifference(s.index, best), -32768, 32767);
    s.index = XboxAdpcmNextIndex(s.index, best);
    return best;
}

} // namespace

std::vector<uint8_t> EncodeXboxAdpcm(std::span<const int16_t> samples, uint32_t channels) {
    if (channels == 0 || samples.size() < channels) return {};
    const size_t frames = samples.size() / channels;
    // Rounds up, so 66 frames take two blocks. The division above drops an incomplete last frame.
    const size_t blocks = (frames + kXboxAdpcmBlockFrames - 1) / kXboxAdpcmBlockFrames;
    auto sample = [&](size_t frame, uint32_t channel) {
        return samples[std::min(frame, frames - 1) * channels + channel];
    };
    std::vector<EncoderState> states(channels);
    std::vector<uint8_t> out(blocks * kXboxAdpcmBlockBytes * channels);
    uint8_t* at = out.data();
    for (size_t b = 0; b < blocks; ++b) {
        const size_t first = b * kXboxAdpcmBlockFrames;
        for (uint32_t c = 0; c < channels; ++c, at += 4) {
            const int16_t head = sample(first, c);
            // The predictor restarts from the exact sample, which stops error from carrying over,
            // while the step index continues.
            states[c].predictor = head;
            std::memcpy(at, &head, 2);
            at[2] = static_cast<uint8_t>(states[c].index);
            at[3] = 0;
        }
        for (uint32_t section = 0; section < kSections; ++section)
            for (uint32_t c = 0; c < channels; ++c)
                for (uint32_t i = 0; i < kGroupBytes; ++i, ++at) {
                    // The header holds frame `first`, so nibbles start one later: section 1, byte
                    // 2 covers first + 13 in the low nibble and first + 14 in the high one.
                    const size_t frame = first + 1 + section * 8 + 2 * i;
                    const uint8_t low = EncodeSample(states[c], sample(frame, c));
                    const uint8_t high = EncodeSample(states[c], sample(frame + 1, c));
                    *at = static_cast<uint8_t>(low | high << 4);
                }
    }
    return out;
}
