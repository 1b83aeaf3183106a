// Build step: writes the demo game into a game folder.
//
//   tw_make_demo_game <game folder> [--frames N] [--fps N] [--progress N]
//                     [--debug-keys] [--scripted-pad] [--file-table <file>]
//
// The folder receives default.xbe, the demo's data files (data, textures,
// credits) and its sound. With --scripted-pad the demo drives a virtual
// gamepad of its own on port 1. With --file-table, a C++ table of the
// folder's files and their XXH3-64 digests ({"path", 0x...ULL}, rows in
// ascending byte order of the path) is written for the installer's list.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <xxhash.h>

#include "guest/demo_files.h"
#include "guest/demo_textures.h"
#include "os/os.h"
#include "xbe_writer.h"
#include "xbox_adpcm_encoder.h"

namespace fs = std::filesystem;

namespace {

uint32_t ParseCount(const char* option, const char* text) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    if (!*text || *end || v > 0xFFFFFFFFul) {
        std::fprintf(stderr, "tw_make_demo_game: %s needs a number, not \"%s\"\n", option, text);
        std::exit(2);
    }
    return static_cast<uint32_t>(v);
}

// The demo's looped sound: a soft stereo chord (a different note on each
// side), encoded as Xbox ADPCM, with its loop region in source bytes.
std::vector<uint8_t> MakeSoundFile() {
    constexpr double kPi = 3.14159265358979323846;
    const uint32_t frames = demo::kSoundBlocks * 65;
    std::vector<int16_t> samples(size_t(frames) * demo::kSoundChannels);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / demo::kSoundRate;
        samples[2 * i] = static_cast<int16_t>(6000 * std::sin(2 * kPi * 220.0 * t) + 3000 * std::sin(2 * kPi * 330.0 * t));
        samples[2 * i + 1] = static_cast<int16_t>(6000 * std::sin(2 * kPi * 277.2 * t));
    }
    const std::vector<uint8_t> adpcm = EncodeXboxAdpcm(samples, demo::kSoundChannels);
    const uint32_t blockBytes = 36u * demo::kSoundChannels;
    const demo::SoundFileHeader header {demo::kSoundMagic, demo::kSoundChannels, 0, demo::kSoundRate,
                                        static_cast<uint32_t>(adpcm.size()), demo::kSoundLoopFirstBlock * blockBytes,
                                        demo::kSoundLoopBlocks * blockBytes};
    std::vector<uint8_t> file(sizeof header + adpcm.size());
    std::memcpy(file.data(), &header, sizeof header);
    std::memcpy(file.data() + sizeof header, adpcm.data(), adpcm.size());
    return file;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tw_make_demo_game <game folder> [--frames N] [--fps N] [--progress N] "
                             "[--debug-keys] [--scripted-pad] [--file-table <file>]\n");
        return 2;
    }
    fs::path folder = argv[1];
    demo::Config config {demo::kConfigMagic, demo::kDefaultFrameCount, demo::kDefaultFramesPerSecond,
                         demo::kDefaultProgressInterval};
    bool debugKeys = false;
    fs::path fileTable;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--frames" && hasValue) config.frameCount = ParseCount("--frames", argv[++i]);
        else if (a == "--fps" && hasValue) config.framesPerSecond = ParseCount("--fps", argv[++i]);
        else if (a == "--progress" && hasValue) config.progressInterval = ParseCount("--progress", argv[++i]);
        else if (a == "--file-table" && hasValue) fileTable = argv[++i];
        else if (a == "--debug-keys") debugKeys = true;
        else if (a == "--scripted-pad") config.flags |= demo::kConfigFlagScriptedPad;
        else {
            std::fprintf(stderr, "tw_make_demo_game: unknown or incomplete option \"%s\"\n", a.c_str());
            return 2;
        }
    }
    if (config.framesPerSecond == 0) {
        std::fprintf(stderr, "tw_make_demo_game: --fps must be at least 1\n");
        return 2;
    }

    std::error_code ec;
    fs::create_directories(folder, ec);
    std::vector<uint8_t> xbe = WriteXbe(MakeDemoXbeSpec(config, debugKeys));
    std::vector<uint8_t> data = demo::MakeDataFile();
    std::vector<uint8_t> sound = MakeSoundFile();
    std::vector<uint8_t> textures = demo::MakeTextureFile();
    const std::string credits = demo::kCreditsText;
    // The game's files, in ascending byte order of their paths.
    const std::vector<std::pair<std::string, std::string>> files = {
        {demo::kCreditsFile, credits},
        {demo::kDataFile, std::string(data.begin(), data.end())},
        {demo::kTextureFile, std::string(textures.begin(), textures.end())},
        {"default.xbe", std::string(xbe.begin(), xbe.end())},
        {demo::kSoundFile, std::string(sound.begin(), sound.end())},
    };
    for (const auto& [name, bytes] : files) {
        const fs::path path = folder / name;
        fs::create_directories(path.parent_path(), ec);
        Error error;
        if (!os::ReplaceFileContents(path, bytes, &error)) {
            std::fprintf(stderr, "tw_make_demo_game: %s\n", error.Message().c_str());
            return 1;
        }
    }

    if (!fileTable.empty()) {
        std::string table = "// Generated by tw_make_demo_game: the demo game's files and their XXH3-64 digests.\n";
        for (const auto& [name, bytes] : files) {
            char row[160];
            std::snprintf(row, sizeof row, "{\"%s\", 0x%016llXULL},\n", name.c_str(),
                          static_cast<unsigned long long>(XXH3_64bits(bytes.data(), bytes.size())));
            table += row;
        }
        if (fileTable.has_parent_path()) fs::create_directories(fileTable.parent_path(), ec);
        std::ifstream old(fileTable, std::ios::binary);
        std::string previous((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
        Error error;
        if (previous != table && !os::ReplaceFileContents(fileTable, table, &error)) {
            std::fprintf(stderr, "tw_make_demo_game: %s\n", error.Message().c_str());
            return 1;
        }
    }
    return 0;
}
