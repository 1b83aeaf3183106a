// Xbox ADPCM decoding: the edge cases of the format, and random blocks
// decoded bit for bit as sox decodes the same blocks labelled as IMA ADPCM
// (tag 0x0011, which shares the block layout and the shift-add expansion);
// ffmpeg, which reads tag 0x0069 itself, confirms sample counts and each
// block's first frame.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "audio/xbox_adpcm.h"
#include "support/file_text.h"
#include "support/process_probe.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// One channel's 4-byte block header.
void PutHeader(std::vector<uint8_t>& block, uint32_t channel, int16_t sample, uint8_t index, uint8_t reserved = 0) {
    std::memcpy(&block[4 * channel], &sample, 2);
    block[4 * channel + 2] = index;
    block[4 * channel + 3] = reserved;
}

std::vector<int16_t> Decode(const std::vector<uint8_t>& source, int32_t channels) {
    std::vector<int16_t> out(XboxAdpcmDecodedSize(static_cast<uint32_t>(source.size()), channels) / 2 + 1, 0x7A7A);
    const uint64_t n = DecodeXboxAdpcm(source.data(), static_cast<uint32_t>(source.size()), channels,
                                       reinterpret_cast<uint8_t*>(out.data()));
    EXPECT_EQ(n, XboxAdpcmDecodedSize(static_cast<uint32_t>(source.size()), channels));
    EXPECT_EQ(out.back(), 0x7A7A) << "wrote past the decoded size";
    out.resize(n / 2);
    return out;
}

// `blocks` random blocks: header samples anywhere, indices 0..88, reserved
// byte 0, random nibbles.
std::vector<uint8_t> RandomBlocks(uint32_t blocks, uint32_t channels, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> data(size_t(blocks) * kXboxAdpcmBlockBytes * channels);
    for (uint32_t b = 0; b < blocks; ++b) {
        uint8_t* block = &data[size_t(b) * kXboxAdpcmBlockBytes * channels];
        for (uint32_t i = 0; i < kXboxAdpcmBlockBytes * channels; ++i) block[i] = static_cast<uint8_t>(random());
        for (uint32_t c = 0; c < channels; ++c) {
            block[4 * c + 2] = static_cast<uint8_t>(random() % 89);
            block[4 * c + 3] = 0;
        }
    }
    return data;
}

// A WAV file of the blocks under `tag`, with the IMA ADPCM format extension
// (65 samples per block).
void WriteAdpcmWave(const fs::path& path, uint16_t tag, uint16_t channels, const std::vector<uint8_t>& data) {
    auto u16 = [](std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
    auto u32 = [](std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    const uint32_t rate = 22050;
    const uint16_t blockAlign = static_cast<uint16_t>(kXboxAdpcmBlockBytes * channels);
    std::string fmt;
    u16(fmt, tag);
    u16(fmt, channels);
    u32(fmt, rate);
    u32(fmt, rate * blockAlign / kXboxAdpcmBlockFrames);
    u16(fmt, blockAlign);
    u16(fmt, 4); // bits per sample
    u16(fmt, 2); // extension size
    u16(fmt, kXboxAdpcmBlockFrames);
    std::string file = "RIFF";
    u32(file, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + data.size()));
    file += "WAVEfmt ";
    u32(file, static_cast<uint32_t>(fmt.size()));
    file += fmt;
    file += "data";
    u32(file, static_cast<uint32_t>(data.size()));
    file.append(reinterpret_cast<const char*>(data.data()), data.size());
    std::ofstream(path, std::ios::binary) << file;
}

std::vector<int16_t> ReadSamples(const fs::path& path) {
    const std::string bytes = ReadFileText(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

} // namespace

TEST(XboxAdpcm, EdgeCasesOfTheFormat) {
    // Header 1000 at index 0 with zero nibbles: step 7 adds 0 every time.
    {
        std::vector<uint8_t> block(36, 0);
        PutHeader(block, 0, 1000, 0);
        std::vector<int16_t> out = Decode(block, 1);
        ASSERT_EQ(out.size(), 65u);
        for (int16_t s : out) EXPECT_EQ(s, 1000);
    }
    // Nibble 7 at index 88 clamps up, nibble 15 clamps down.
    for (auto [nibble, expected] : {std::pair<uint8_t, int16_t> {0x77, 32767}, {0xFF, -32768}}) {
        std::vector<uint8_t> block(36, nibble);
        PutHeader(block, 0, 0, 88);
        std::vector<int16_t> out = Decode(block, 1);
        EXPECT_EQ(out[1], expected) << int(nibble);
        EXPECT_EQ(out[64], expected) << int(nibble);
    }
    // The index byte is signed and clamped: 0xFF starts at 0 (step 7), 0x60
    // at 88 (step 32767). Nibble 1 adds step/8 + step/4.
    for (auto [indexByte, expected] : {std::pair<uint8_t, int16_t> {0xFF, 1}, {0x60, 12286}, {0x58, 12286}}) {
        std::vector<uint8_t> block(36, 0);
        PutHeader(block, 0, 0, indexByte);
        block[4] = 0x01;
        EXPECT_EQ(Decode(block, 1)[1], expected) << int(indexByte);
    }
    // The reserved byte changes nothing.
    {
        std::vector<uint8_t> a = RandomBlocks(1, 1, 7), b = a;
        b[3] = 0xA5;
        EXPECT_EQ(Decode(a, 1), Decode(b, 1));
    }
    // No state crosses blocks: a block decodes the same after any other.
    {
        std::vector<uint8_t> first = RandomBlocks(1, 2, 1), second = RandomBlocks(1, 2, 2);
        std::vector<uint8_t> both = first;
        both.insert(both.end(), second.begin(), second.end());
        std::vector<int16_t> alone = Decode(second, 2), after = Decode(both, 2);
        EXPECT_TRUE(std::equal(alone.begin(), alone.end(), after.begin() + 130));
    }
    // Stereo: left from the first header and the first group of each section.
    {
        std::vector<uint8_t> block(72, 0);
        PutHeader(block, 0, -5, 0);
        PutHeader(block, 1, 300, 0);
        block[8] = 0x04;  // first left nibble: +7 +0
        block[12] = 0x0C; // first right nibble: -(7 + 0)
        std::vector<int16_t> out = Decode(block, 2);
        ASSERT_EQ(out.size(), 130u);
        EXPECT_EQ(out[0], -5);
        EXPECT_EQ(out[1], 300);
        EXPECT_EQ(out[2], -5 + 7);
        EXPECT_EQ(out[3], 300 - 7);
    }
}

TEST(XboxAdpcm, SizesTable) {
    const struct {
        uint32_t bytes;
        int32_t channels;
        uint64_t decoded;
        int64_t scaled;
    } cases[] = {
        {720, 1, 2600, 2600}, // 20 whole blocks
        {100, 1, 260, 361},   // two blocks decode; the rest is ignored, the game's size is not
        {72, 2, 260, 260},    // one stereo block
        {71, 2, 0, 256},      // less than one block per channel decodes nothing
        {35, 1, 0, 126},
        {0, 1, 0, 0},
        {720, 0, 0, 2600}, // no channels
        {720, -1, 0, 2600},
        {36 * 4 * 3, 4, 4 * 3 * 130, 1560},
        {9'292'068, 1, 33'554'690, 33'554'688}, // single precision is 2 bytes short here
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XboxAdpcmDecodedSize(c.bytes, c.channels), c.decoded) << c.bytes << " x" << c.channels;
        EXPECT_EQ(XboxAdpcmScaledSize(c.bytes), c.scaled) << c.bytes;
        std::vector<uint8_t> source(c.bytes, 0);
        std::vector<uint8_t> out(c.decoded + 1);
        EXPECT_EQ(DecodeXboxAdpcm(source.data(), c.bytes, c.channels, out.data()), c.decoded);
    }
    // Loop regions convert like sizes, signed.
    EXPECT_EQ(XboxAdpcmScaledSize(36), 130);
    EXPECT_EQ(XboxAdpcmScaledSize(72), 260);
    EXPECT_EQ(XboxAdpcmScaledSize(-1), -3);
}

TEST(XboxAdpcm, RandomBlocksMatchSoxBitForBit) {
    TempDir dir("tw-adpcm");
    for (uint16_t channels : {1, 2, 4}) {
        const uint32_t blocks = 200;
        std::vector<uint8_t> data = RandomBlocks(blocks, channels, 100 + channels);
        const fs::path wave = dir.path() / ("ima" + std::to_string(channels) + ".wav");
        const fs::path raw = dir.path() / ("ima" + std::to_string(channels) + ".raw");
        WriteAdpcmWave(wave, 0x0011, channels, data);
        ProbeResult r = RunOnPipe(
            {"/usr/bin/sox", wave.string(), "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", raw.string()});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::vector<int16_t> reference = ReadSamples(raw);
        std::vector<int16_t> ours = Decode(data, channels);
        ASSERT_EQ(ours.size(), size_t(blocks) * kXboxAdpcmBlockFrames * channels);
        ASSERT_EQ(reference.size(), ours.size()) << channels;
        size_t differing = 0;
        for (size_t i = 0; i < ours.size(); ++i) differing += ours[i] != reference[i];
        EXPECT_EQ(differing, 0u) << channels << " channels";
    }
}

TEST(XboxAdpcm, FfmpegReadsTheSameSampleCountsAndBlockStarts) {
    TempDir dir("tw-adpcm");
    // ffmpeg refuses tag 0x0069 with more than two channels.
    for (uint16_t channels : {1, 2}) {
        const uint32_t blocks = 50;
        std::vector<uint8_t> data = RandomBlocks(blocks, channels, 200 + channels);
        const fs::path wave = dir.path() / ("xbox" + std::to_string(channels) + ".wav");
        const fs::path raw = dir.path() / ("xbox" + std::to_string(channels) + ".raw");
        WriteAdpcmWave(wave, kXboxAdpcmFormatTag, channels, data);
        ProbeResult r = RunOnPipe({"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", wave.string(), "-f", "s16le",
                                   "-acodec", "pcm_s16le", raw.string()});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::vector<int16_t> reference = ReadSamples(raw);
        std::vector<int16_t> ours = Decode(data, channels);
        ASSERT_EQ(reference.size(), ours.size()) << channels;
        for (uint32_t b = 0; b < blocks; ++b)
            for (uint32_t c = 0; c < channels; ++c) {
                const size_t at = size_t(b) * kXboxAdpcmBlockFrames * channels + c;
                EXPECT_EQ(ours[at], reference[at]) << "block " << b << " channel " << c;
            }
    }
}
