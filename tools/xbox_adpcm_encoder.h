// Encodes 16-bit PCM as Xbox ADPCM for the demo game's sound data: blocks of
// 65 frames, one 4-byte header per channel (the block's first sample and the
// encoder's step index, reserved byte 0), then 8 sections of one 4-byte group
// of 8 nibbles per channel. The encoder's state carries from block to block;
// each nibble is chosen against the decoder's own expansion, so decoding
// gives back exactly the waveform the encoder tracked.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// `samples` interleaved by channel; a last partial block is padded with its
// channel's final sample. Empty for no channels or no samples.
std::vector<uint8_t> EncodeXboxAdpcm(std::span<const int16_t> samples, uint32_t channels);
