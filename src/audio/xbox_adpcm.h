// Xbox ADPCM: the console's 4-bit IMA ADPCM variant in blocks of 36 bytes per
// channel (wave format tag 0x0069). A block holds one 4-byte header per
// channel (first sample, step index, a reserved byte), then 8 sections of one
// 4-byte group per channel; it decodes to 65 frames of signed 16-bit samples,
// interleaved by channel. Every block starts afresh from its headers.
#pragma once

#include <cstdint>

constexpr uint16_t kXboxAdpcmFormatTag = 0x0069;
constexpr uint32_t kXboxAdpcmBlockBytes = 36;         // source bytes per channel and block
constexpr uint32_t kXboxAdpcmBlockFrames = 65;        // frames per block
constexpr uint32_t kXboxAdpcmDecodedBlockBytes = 130; // output bytes per channel and block
constexpr uint32_t kXboxAdpcmMaxStepIndex = 88;

// The shift-add expansion of `nibble` at step index `index` (0..88): the
// signed difference it adds to the predictor (before clamping to 16 bits),
// and the step index that follows. An encoder predicts with these so its
// output decodes exactly as it intended.
int32_t XboxAdpcmDifference(uint32_t index, uint32_t nibble);
uint32_t XboxAdpcmNextIndex(uint32_t index, uint32_t nibble);

// Output bytes for `bytes` source bytes of `channels` channels, computed
// exactly: channels x whole blocks x 130; 0 when no whole block is there or
// `channels` is not positive. Bytes beyond whole blocks are not counted.
uint64_t XboxAdpcmDecodedSize(uint32_t bytes, int32_t channels);

// The game's single-precision size conversion, value / 36 x 130 truncated
// toward zero. Used for a buffer's target size and its loop region; it can
// differ from XboxAdpcmDecodedSize (partial blocks, float rounding above
// 2^24).
int64_t XboxAdpcmScaledSize(int64_t value);

// Decodes the whole blocks of `bytes` source bytes of `channels` channels
// into `destination`, which must hold XboxAdpcmDecodedSize(bytes, channels)
// bytes. Returns the bytes written (that size); 0 when nothing decodes. Any
// thread; no state is kept between calls.
uint64_t DecodeXboxAdpcm(const uint8_t* source, uint32_t bytes, int32_t channels, uint8_t* destination);
