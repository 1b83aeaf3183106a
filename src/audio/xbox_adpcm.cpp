/*
 * Expands blocks of 4-bit samples into interleaved 16-bit ones by table lookup. The table, built
 * at compile time, holds the signed difference and the next step index for every step index and
 * nibble; the decoder and the two exported lookups read the same one, so an encoder built on them
 * stays in step. DecodeXboxAdpcm turns the byte count into whole blocks and picks a block loop by
 * channel count. Each block reloads its channels' states from the headers, so a bad block cannot
 * disturb the next.
 */
#include "audio/xbox_adpcm.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int32_t kMaxStepIndex = kXboxAdpcmMaxStepIndex;
constexpr uint32_t kSectionsPerBlock = 8;
constexpr uint32_t kFramesPerSection = 8;
constexpr uint32_t kGroupBytes = 4;
constexpr uint32_t kHeaderBytes = 4;

// clang-format off
// The IMA ADPCM step sizes.
constexpr int32_t kStepTable[kMaxStepIndex + 1] = {
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97,
    107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796,
    876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871,
    5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623,
    27086, 29794, 32767};
// Step-index change per nibble.
constexpr int32_t kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
// clang-format on

// The shift-add expansion of every nibble at every step index, worked out
// once: the signed difference it adds and the step index that follows.
struct NibbleTables {
    int32_t difference[kMaxStepIndex + 1][16];
    uint8_t nextIndex[kMaxStepIndex + 1][16];
};

constexpr NibbleTables MakeNibbleTables() {
    NibbleTables t {};
    for (int32_t index = 0; index <= kMaxStepIndex; ++index) {
        const int32_t step = kStepTable[index];
        for (int32_t n = 0; n < 16; ++n) {
            // Each shift truncates on its own, so the sum cannot be folded into one
            // multiplication: at index 0 (step 7) nibble 7 gives 0 + 7 + 3 + 1 = 11, while 7 * 15
            // / 8 would give 13.
            int32_t diff = step >> 3;
            if (n & 4) diff += step;
            if (n & 2) diff += step >> 1;
            if (n & 1) diff += step >> 2;
            if (n & 8) diff = -diff;
            t.difference[index][n] = diff;
            // The clamp keeps every stored index within the table, so decoding needs no bounds
            // check: index 0 with nibble 0 stays 0, index 88 with nibble 7 stays 88.
            t.nextIndex[index][n] = static_cast<uint8_t>(std::clamp(index + kIndexTable[n], 0, kMaxStepIndex));
        }
    }
    return t;
}
constexpr NibbleTables kNibbles = MakeNibbleTables();

struct ChannelState {
    int32_t predictor;
    uint32_t index;
};

inline int16_t ExpandNibble(ChannelState& s, uint32_t nibble) {
    // The clamped value becomes the new predictor, so the next nibble builds on what was output:
    // 32760 + 11 continues from 32767. The difference must be looked up before the index moves on.
    const int32_t p = std::clamp(s.predictor + kNibbles.difference[s.index][nibble], -32768, 32767);
    s.predictor = p;
    s.index = kNibbles.nextIndex[s.index][nibble];
    return static_cast<int16_t>(p);
}

// `sample` counts 16-bit values, not bytes; the copy lets `out` have any alignment.
inline void PutSample(uint8_t* out, uint64_t sample, int16_t value) {
    std::memcpy(out + 2 * sample, &value, sizeof value);
}

// The header's step index: a signed byte, clamped to the table.
inline uint32_t HeaderIndex(uint8_t byte) {
    // 0xFF reads as -1 and becomes 0; 0x59 (89) becomes 88.
    return static_cast<uint32_t>(std::clamp<int32_t>(static_cast<int8_t>(byte), 0, kMaxStepIndex));
}

// One block of `channels` channels (a compile-time count when kChannels is
// non-zero, so mono and stereo loops unroll) into 65 interleaved frames.
template <int32_t kChannels>
void DecodeBlock(const uint8_t* in, int32_t runtimeChannels, uint8_t* out, ChannelState* states) {
    const uint32_t channels = kChannels ? kChannels : static_cast<uint32_t>(runtimeChannels);
    for (uint32_t c = 0; c < channels; ++c) {
        const uint8_t* header = in + kHeaderBytes * c;
        int16_t first;
        std::memcpy(&first, header, sizeof first);
        states[c] = {first, HeaderIndex(header[2])};
        PutSample(out, c, first);
    }
    const uint8_t* group = in + kHeaderBytes * channels;
    for (uint32_t section = 0; section < kSectionsPerBlock; ++section) {
        // Frame 0 is the header's sample, so section 0 fills frames 1 to 8 and section 7 frames 57
        // to 64.
        const uint64_t firstFrame = 1 + uint64_t(section) * kFramesPerSection;
        // `group` runs on through the channels of a section: stereo data alternates four bytes of
        // channel 0 with four of channel 1.
        for (uint32_t c = 0; c < channels; ++c, group += kGroupBytes) {
            ChannelState& s = states[c];
            for (uint32_t i = 0; i < kGroupBytes; ++i) {
                const uint8_t byte = group[i];
                const uint64_t frame = firstFrame + 2 * i;
                // The low nibble is the earlier frame. In stereo, channel 1's first byte fills
                // frames 1 and 2, which are samples 3 and 5.
                PutSample(out, frame * channels + c, ExpandNibble(s, byte & 0xF));
                PutSample(out, (frame + 1) * channels + c, ExpandNibble(s, byte >> 4));
            }
        }
    }
}

template <int32_t kChannels>
void DecodeBlocks(const uint8_t* in, uint64_t blocks, int32_t channels, uint8_t* out, ChannelState* states) {
    const uint64_t inStride = uint64_t(kXboxAdpcmBlockBytes) * channels;
    const uint64_t outStride = uint64_t(kXboxAdpcmDecodedBlockBytes) * channels;
    for (uint64_t b = 0; b < blocks; ++b, in += inStride, out += outStride)
        DecodeBlock<kChannels>(in, channels, out, states);
}

} // namespace

int32_t XboxAdpcmDifference(uint32_t index, uint32_t nibble) {
    // The caller keeps `index` within 0..88; only the nibble is masked.
    return kNibbles.difference[index][nibble & 0xF];
}

uint32_t XboxAdpcmNextIndex(uint32_t index, uint32_t nibble) {
    return kNibbles.nextIndex[index][nibble & 0xF];
}

uint64_t XboxAdpcmDecodedSize(uint32_t bytes, int32_t channels) {
    if (channels <= 0) return 0;
    // 100 stereo bytes give 100 / 36 / 2 = 1 block, so 260 output bytes; the last 28 source bytes
    // are dropped.
    const uint64_t blocks = bytes / kXboxAdpcmBlockBytes / static_cast<uint32_t>(channels);
    return uint64_t(channels) * blocks * kXboxAdpcmDecodedBlockBytes;
}

int64_t XboxAdpcmScaledSize(int64_t value) {
    // Part blocks count here: 54 gives 1.5 * 130 = 195, where the exact size for one channel is
    // 130.
    return static_cast<int64_t>(static_cast<float>(value) / static_cast<float>(kXboxAdpcmBlockBytes) *
                                static_cast<float>(kXboxAdpcmDecodedBlockBytes));
}

uint64_t DecodeXboxAdpcm(const uint8_t* source, uint32_t bytes, int32_t channels, uint8_t* destination) {
    const uint64_t size = XboxAdpcmDecodedSize(bytes, channels);
    if (size == 0) return 0;
    const uint64_t blocks = size / kXboxAdpcmDecodedBlockBytes / static_cast<uint32_t>(channels);
    // Left unset, since DecodeBlock fills each state from its header before reading it.
    ChannelState pair[2];
    switch (channels) {
    case 1: DecodeBlocks<1>(source, blocks, channels, destination, pair); break;
    case 2: DecodeBlocks<2>(source, blocks, channels, destination, pair); break;
    default: {
        std::unique_ptr<ChannelState[]> states(new ChannelState[static_cast<uint32_t>(channels)]);
        DecodeBlocks<0>(source, blocks, channels, destination, states.get());
        break;
    }
    }
    return size;
}
