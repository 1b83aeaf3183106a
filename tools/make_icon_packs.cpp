// Build step: writes controller-icon packs.
//
//   tw_make_icon_packs pack <output> <hash> <png> [<hash> <png> ...]
//       one pack from {XXH3-64 hash (hex), PNG file} pairs
//   tw_make_icon_packs demo <folder>
//       draws the program's two replacement icons for the demo's button
//       texture (gamecube_button.png, playstation2_button.png) and writes
//       gamecube.pack and playstation2.pack into the folder, each keyed by
//       the XXH3-64 of the button texture's level 0 as the demo fills it
//
// A pack is little-endian: the entry table's offset (8) and the entry count,
// then entries of 24 bytes sorted by hash {u64 hash, u32 image offset, u32
// image size, u32 width, u32 height}, then the images. The game's own icon
// textures are unknown here, so the real game matches nothing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stb_image.h>
#include <stb_image_write.h>
#include <xxhash.h>

#include "guest/demo_textures.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kTableOffset = 8;
constexpr uint32_t kEntrySize = 24;
constexpr int kIconSide = 64;
constexpr int kRgba = 4;

struct PackEntry {
    uint64_t hash;
    std::vector<uint8_t> png;
    uint32_t width, height;
};

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

std::vector<uint8_t> BuildPack(std::vector<PackEntry> entries) {
    std::sort(entries.begin(), entries.end(), [](const PackEntry& a, const PackEntry& b) { return a.hash < b.hash; });
    std::vector<uint8_t> pack(kTableOffset + kEntrySize * entries.size(), 0);
    Put32(pack, 0, kTableOffset);
    Put32(pack, 4, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = kTableOffset + kEntrySize * i;
        std::memcpy(pack.data() + at, &entries[i].hash, sizeof(uint64_t));
        Put32(pack, at + 8, static_cast<uint32_t>(pack.size()));
        Put32(pack, at + 12, static_cast<uint32_t>(entries[i].png.size()));
        Put32(pack, at + 16, entries[i].width);
        Put32(pack, at + 20, entries[i].height);
        pack.insert(pack.end(), entries[i].png.begin(), entries[i].png.end());
    }
    return pack;
}

bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

bool ReadPng(const fs::path& path, uint64_t hash, PackEntry& entry) {
    std::ifstream file(path, std::ios::binary);
    entry.png.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    int width = 0, height = 0, channels = 0;
    if (entry.png.empty() ||
        !stbi_info_from_memory(entry.png.data(), static_cast<int>(entry.png.size()), &width, &height, &channels)) {
        std::fprintf(stderr, "%s is not an image\n", path.c_str());
        return false;
    }
    entry.hash = hash;
    entry.width = static_cast<uint32_t>(width);
    entry.height = static_cast<uint32_t>(height);
    return true;
}

// An icon on a transparent ground: a disc of `disc` with a mark of `mark`,
// 4x4 supersampled at the edges.
template <typename Mark>
std::vector<uint8_t> DrawIcon(const uint8_t (&disc)[3], const uint8_t (&mark)[3], Mark inMark) {
    constexpr int kSamples = 4;
    std::vector<uint8_t> rgba(size_t(kIconSide) * kIconSide * kRgba, 0);
    const float centre = kIconSide / 2.0f, radius = kIconSide / 2.0f - 2.0f;
    for (int y = 0; y < kIconSide; ++y) {
        for (int x = 0; x < kIconSide; ++x) {
            int inDisc = 0, onMark = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const float px = x + (sx + 0.5f) / kSamples - centre, py = y + (sy + 0.5f) / kSamples - centre;
                    if (std::hypot(px, py) > radius) continue;
                    ++inDisc;
                    if (inMark(px / radius, py / radius)) ++onMark;
                }
            }
            uint8_t* texel = &rgba[(size_t(y) * kIconSide + x) * kRgba];
            if (inDisc == 0) continue;
            const float markShare = float(onMark) / inDisc;
            for (int c = 0; c < 3; ++c)
                texel[c] = static_cast<uint8_t>(std::lround(disc[c] + (mark[c] - disc[c]) * markShare));
            texel[3] = static_cast<uint8_t>(std::lround(255.0f * inDisc / (kSamples * kSamples)));
        }
    }
    return rgba;
}

std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> png;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<uint8_t>*>(context);
            out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &png, kIconSide, kIconSide, kRgba, rgba.data(), kIconSide * kRgba);
    return png;
}

int MakeDemoPacks(const fs::path& folder) {
    fs::create_directories(folder);
    // The demo's button texture is one colour, so its swizzled level 0 is
    // its linear one.
    std::vector<uint32_t> button(size_t(demo::kButtonSide) * demo::kButtonSide, demo::kButtonTexel);
    const uint64_t hash = XXH3_64bits(button.data(), button.size() * sizeof(uint32_t));
    const uint8_t gamecubeGreen[3] = {40, 170, 90}, white[3] = {250, 250, 250};
    const uint8_t darkGrey[3] = {50, 50, 60}, crossBlue[3] = {110, 150, 235};
    // A round button with a letter-like bar; a cross on a dark disc.
    const auto bar = [](float x, float y) { return std::fabs(x) < 0.18f && std::fabs(y) < 0.55f; };
    const auto cross = [](float x, float y) {
        return (std::fabs(x - y) < 0.2f || std::fabs(x + y) < 0.2f) && std::fabs(x) < 0.5f && std::fabs(y) < 0.5f;
    };
    struct Icon {
        const char* png;
        const char* pack;
        std::vector<uint8_t> rgba;
    };
    const Icon icons[2] = {{"gamecube_button.png", "gamecube.pack", DrawIcon(gamecubeGreen, white, bar)},
                           {"playstation2_button.png", "playstation2.pack", DrawIcon(darkGrey, crossBlue, cross)}};
    for (const Icon& icon : icons) {
        PackEntry entry {hash, EncodePng(icon.rgba), kIconSide, kIconSide};
        if (!WriteFile(folder / icon.png, entry.png) || !WriteFile(folder / icon.pack, BuildPack({entry}))) {
            std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "demo") return MakeDemoPacks(argv[2]);
    if (argc >= 5 && argc % 2 == 1 && std::string(argv[1]) == "pack") {
        std::vector<PackEntry> entries;
        for (int i = 3; i + 1 < argc; i += 2) {
            PackEntry entry;
            if (!ReadPng(argv[i + 1], std::strtoull(argv[i], nullptr, 16), entry)) return 1;
            entries.push_back(std::move(entry));
        }
        return WriteFile(argv[2], BuildPack(std::move(entries))) ? 0 : 1;
    }
    std::fprintf(stderr,
                 "usage: %s pack <output> <hash> <png> [<hash> <png> ...]\n"
                 "       %s demo <folder>\n",
                 argv[0], argv[0]);
    return 2;
}
