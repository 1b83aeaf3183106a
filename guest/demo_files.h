// The demo game's files: the data files the build writes into its game
// folder, and its save. The writer (tools/) and the demo (guest/) share these
// formats.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace demo {

// Data files, relative to the game folder, with the guest paths the demo
// opens them by (the game's own letter case, which the host folder need not
// share).
constexpr const char* kDataFile = "data/demo.bin";
constexpr const char* kDataFileGuestPath = "D:\\Data\\Demo.BIN";
constexpr const char* kCreditsFile = "data/credits.txt";
constexpr const char* kCreditsText = "Tarnwick demo game: made by the build, for the build.\n";
constexpr const char* kDataFolderPattern = "d:\\data\\*";

// demo.bin: a header, then `valueCount` u32 values, little-endian.
constexpr uint32_t kDataMagic = 0x46445754; // "TWDF"
struct DataHeader {
    uint32_t magic;
    uint32_t valueCount;
    uint32_t checksum; // sum of the values, modulo 2^32
    uint32_t reserved;
};
static_assert(sizeof(DataHeader) == 16);
constexpr uint32_t kDataValueCount = 1024;

inline uint32_t DataValue(uint32_t i) {
    return i * 2654435761u ^ 0x5A5A5A5Au;
}

inline uint32_t DataChecksum(const uint32_t* values, uint32_t count) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum += values[i];
    return sum;
}

inline std::vector<uint8_t> MakeDataFile() {
    std::vector<uint32_t> values(kDataValueCount);
    for (uint32_t i = 0; i < kDataValueCount; ++i) values[i] = DataValue(i);
    DataHeader header {kDataMagic, kDataValueCount, DataChecksum(values.data(), kDataValueCount), 0};
    std::vector<uint8_t> bytes(sizeof header + values.size() * 4);
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + sizeof header, values.data(), values.size() * 4);
    return bytes;
}

// The game's two kinds of archive, as the writer lays them out
// (tools/archive_writer.h): a ".one" archive of named members holding a
// texture dictionary, and an ".afs" voice archive of indexed members.
constexpr const char* kArchiveFile = "data/demo.one";
constexpr const char* kArchiveFileGuestPath = "d:\\data\\demo.one";
constexpr const char* kArchiveDictionaryMember = "demo.txd";
constexpr const char* kArchiveLayoutMember = "layout.bin";
constexpr const char* kDictionaryTextures[] = {"ring", "panel"};
constexpr const char* kVoiceArchiveFile = "sound/voice_e.afs";
constexpr const char* kVoiceArchiveGuestPath = "d:\\sound\\voice_e.afs";
constexpr const char* kVoiceMembers[] = {"v_intro.adx", "v_goal.adx"};
// The voice member the demo starts (by index, as the game does).
constexpr uint32_t kStartedVoiceMember = 1;

// The dictionary texture the demo draws (a format tile): kDictionaryTextureSide
// texels square, A8R8G8B8 little-endian, row by row, as the raster of its
// texture chunk in demo.txd; the game's texels are DictionaryTexel.
constexpr const char* kDictionaryTexture = "demo_tex";
constexpr uint32_t kDictionaryTextureSide = 4;
constexpr uint32_t kDictionaryTextureBytes = kDictionaryTextureSide * kDictionaryTextureSide * 4;
constexpr uint32_t DictionaryTexel(uint32_t x, uint32_t y) {
    return 0xFF000000u | (200 - 40 * x) << 16 | (30 + 50 * y) << 8 | (60 + 30 * (x ^ y));
}
inline std::vector<uint8_t> DictionaryRaster(uint32_t (*texel)(uint32_t x, uint32_t y)) {
    std::vector<uint8_t> raster(kDictionaryTextureBytes);
    for (uint32_t y = 0; y < kDictionaryTextureSide; ++y) {
        for (uint32_t x = 0; x < kDictionaryTextureSide; ++x) {
            const uint32_t value = texel(x, y);
            std::memcpy(raster.data() + 4 * (y * kDictionaryTextureSide + x), &value, 4);
        }
    }
    return raster;
}

// The checksum the demo logs of every file and member it reads (FNV-1a, 32
// bits), so a run's log tells whose bytes it got.
inline uint32_t ByteChecksum(const uint8_t* data, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

// The looped Xbox ADPCM sound, encoded by the build: a header, then
// `dataBytes` bytes of Xbox ADPCM blocks (36 bytes per channel). The loop
// region is given in those source bytes, as the game gives it.
constexpr const char* kSoundFile = "sound/loop.xba";
constexpr const char* kSoundFileGuestPath = "d:\\sound\\loop.xba";
constexpr uint32_t kSoundMagic = 0x41535754; // "TWSA"
struct SoundFileHeader {
    uint32_t magic;
    uint16_t channels;
    uint16_t reserved;
    uint32_t rate; // Hz
    uint32_t dataBytes;
    uint32_t loopStart; // bytes of the Xbox ADPCM data
    uint32_t loopLength;
};
static_assert(sizeof(SoundFileHeader) == 24);
constexpr uint16_t kSoundChannels = 2;
constexpr uint32_t kSoundRate = 32000;
constexpr uint32_t kSoundBlocks = 492;         // about one second
constexpr uint32_t kSoundLoopFirstBlock = 100; // the loop region, in whole blocks
constexpr uint32_t kSoundLoopBlocks = 300;

// The save: one record under the game's title and save ids in the save area.
constexpr const char* kSaveGuestPath = "u:\\54574D44\\0123456789ABCDEF\\Save.dat";
constexpr uint32_t kSaveMagic = 0x56535754; // "TWSV"
struct SaveRecord {
    uint32_t magic;
    uint32_t runs;   // completed runs of the demo
    uint32_t frames; // frames of the last run
    uint32_t check;  // magic + runs + frames
};
static_assert(sizeof(SaveRecord) == 16);

inline bool SaveRecordValid(const SaveRecord& r) {
    return r.magic == kSaveMagic && r.check == r.magic + r.runs + r.frames;
}

} // namespace demo
