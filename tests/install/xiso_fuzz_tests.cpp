// Damaged and hostile disc images, thousands of them from a fixed seed (shown
// with any failure): the reader never crashes, never reads outside the image,
// never allocates past its caps; and each image that opens is installed into
// a sentinel tree, where nothing outside the install folder may change and
// the installation either verifies or ends with one of the engine's messages
// and leaves the install folder as it found it.
//
// This file is also built with AddressSanitizer into a binary of its own,
// which maps no guest memory (the sanitizer's shadow lies where the guest's
// block would).
#include <gtest/gtest.h>

#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "install/install_engine.h"
#include "install/xiso_file_system.h"
#include "install_test_support.h"
#include "support/temp_dir.h"

// ----------------------------------------------------- allocation accounting

namespace {
std::atomic<int64_t> gLiveBytes {0};
std::atomic<int64_t> gPeakBytes {0};

void* Allocate(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    const int64_t live = gLiveBytes += static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = gPeakBytes.load();
    while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {}
    return p;
}

void Release(void* p) {
    if (!p) return;
    gLiveBytes -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}
} // namespace

void* operator new(size_t size) {
    return Allocate(size);
}
void* operator new[](size_t size) {
    return Allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, size_t) noexcept {
    Release(p);
}

namespace {

namespace fs = std::filesystem;
using namespace install_test;

constexpr uint32_t kSeed = 0x57A11CE;
constexpr int kImages = 5000;
// What opening one image may hold at most beyond what was live before.
constexpr int64_t kAllocationCap = 32 << 20;

// Reads outside the image being opened, counted by the reader's observer.
uint64_t gImageSize = 0;
int gOutsideReads = 0;
void CheckRead(uint64_t offset, uint64_t length) {
    if (offset > gImageSize || length > gImageSize - offset) ++gOutsideReads;
}

// A private folder on a memory file system when there is one: thousands of
// installations flush their file system each.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code ec;
        const fs::path shm = "/dev/shm";
        std::string pattern = ((fs::is_directory(shm, ec) ? shm : fs::temp_directory_path()) / "tw-xiso-fuzz-XXXXXX");
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::vector<GameFile> FuzzGame() {
    return {
        {"Data/Stage1.bin", Bytes(3000, 1)},
        {"Data/sub/deep.bin", Bytes(70, 2)},
        {"c.bin", Bytes(2048, 3)},
        {"default.xbe", Bytes(500, 4)},
        {"empty.bin", ""},
        {"zz/last.bin", Bytes(5, 5)},
    };
}

// Every message the engine may end an installation with for this game.
std::set<std::string> Messages(const std::vector<GameFile>& files) {
    std::set<std::string> messages = {"Unable to read the game source.", "Unable to read the install folder.",
                                      "Very funny -_- pick a different folder.",
                                      "Unable to create the install folder."};
    for (const GameFile& file : files) {
        for (const char* format :
             {"File {} is missing.", "Unable to create the folder for {}.", "Unable to create file {}.",
              "Failed to write file {}.", "Failed to read file {}.", "File {} does not match any known version."})
            messages.insert(fmt::format(fmt::runtime(format), file.path));
    }
    return messages;
}

// The tree outside the install folder (and the image, checked on its own).
std::map<std::string, std::string> Outside(const fs::path& root) {
    std::map<std::string, std::string> tree = Snapshot(root);
    for (auto it = tree.begin(); it != tree.end();)
        it = it->first == "game" || it->first.rfind("game/", 0) == 0 || it->first == "image.iso" ? tree.erase(it)
                                                                                                 : std::next(it);
    return tree;
}

class XisoFuzz : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.path().empty());
        SetXisoReadObserverForTesting(CheckRead);
    }
    void TearDown() override { SetXisoReadObserverForTesting(nullptr); }
    ScratchFolder scratch;
};

TEST_F(XisoFuzz, DamagedImagesNeverCrashReadOutsideOrEscape) {
    const std::vector<GameFile> files = FuzzGame();
    ScopedFileTable table(files);
    const std::set<std::string> messages = Messages(files);
    const fs::path root = scratch.path();
    const fs::path image = root / "image.iso";
    const fs::path game = root / "game";
    WriteFile(root / "sentinel" / "player.txt", "the player's own");
    WriteFile(root / "sentinel" / "Data" / "Stage1.bin", "not the game's");
    fs::create_symlink("../sentinel", root / "sentinel" / "loop");

    xdvdfs::ImageLayout layout;
    xdvdfs::ImageSpec spec;
    for (const GameFile& file : files) spec.files.push_back({file.path, file.data});
    spec.folders = {"Data/empty"};
    std::string error;
    ASSERT_TRUE(xdvdfs::WriteImage(image, spec, &layout, &error)) << error;
    const std::string base = ReadFileText(image);

    // Where damage goes: every table's every entry, and the descriptor.
    struct Place {
        uint64_t at = 0;              // byte offset in the image of the entry (or of the root fields)
        uint32_t sector = 0;          // the table's own sector
        uint32_t parent = 0;          // the sector of the table above (the root's own for the root)
        uint32_t size = 0;            // the table's size
        uint32_t offset = 0;          // the entry's offset in its table
        std::vector<uint32_t> others; // the offsets of every entry of the table
        bool descriptor = false;
    };
    std::vector<Place> places;
    places.push_back({layout.RootFieldsOffset(),
                      xdvdfs::kDescriptorSector,
                      layout.tables[0].sector,
                      layout.tables[0].size,
                      0,
                      {},
                      true});
    for (const xdvdfs::TableLayout& t : layout.tables) {
        const size_t slash = t.folder.rfind('/');
        const xdvdfs::TableLayout* up =
            t.folder.empty() ? &t : layout.Table(slash == std::string::npos ? "" : t.folder.substr(0, slash));
        std::vector<uint32_t> offsets;
        for (const xdvdfs::EntryLayout& e : t.entries) offsets.push_back(e.offset);
        for (const xdvdfs::EntryLayout& e : t.entries)
            places.push_back(
                {layout.SectorOffset(t.sector) + e.offset, t.sector, up->sector, t.size, e.offset, offsets, false});
    }

    const auto outsideBefore = Outside(root);
    int opened = 0;
    int installed = 0;
    for (int n = 0; n < kImages; ++n) {
        const uint32_t seed = kSeed + static_cast<uint32_t>(n);
        SCOPED_TRACE(fmt::format("image {} (seed {:#x})", n, seed));
        std::mt19937 rng(seed);
        auto pick = [&](uint64_t count) {
            return static_cast<uint64_t>(std::uniform_int_distribution<uint64_t>(0, count - 1)(rng));
        };
        std::string bytes = base;
        auto put16 = [&](uint64_t at, uint32_t v) {
            if (at + 2 <= bytes.size())
                for (int i = 0; i < 2; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
        };
        auto put32 = [&](uint64_t at, uint32_t v) {
            if (at + 4 <= bytes.size())
                for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
        };
        const int damages = 1 + static_cast<int>(pick(3));
        for (int d = 0; d < damages; ++d) {
            const Place& place = places[pick(places.size())];
            // Interesting values of a field: zero, all ones, itself, its parent, anything.
            const uint32_t values[] = {0,
                                       0xFFFF,
                                       0xFFFFFFFF,
                                       place.sector,
                                       place.parent,
                                       place.size,
                                       static_cast<uint32_t>(rng()),
                                       static_cast<uint32_t>(pick(64)) * 4};
            const uint32_t value = values[pick(std::size(values))];
            if (place.descriptor) {
                put32(place.at + 4 * pick(2), value);
                continue;
            }
            switch (pick(6)) {
            case 0: // a random byte of the table
                bytes[layout.SectorOffset(place.sector) + pick(place.size)] = static_cast<char>(rng());
                break;
            case 1: { // a child link: none, padding, itself, another entry of the table, anything
                const uint32_t links[] = {0, 0xFFFF, place.offset / 4, place.others[pick(place.others.size())] / 4,
                                          static_cast<uint32_t>(rng())};
                put16(place.at + 2 * pick(2), links[pick(std::size(links))]);
                break;
            }
            case 2: put32(place.at + 4 + 4 * pick(2), value); break;
            case 3: bytes[place.at + 12] = static_cast<char>(pick(2) ? 0x10 : rng()); break;
            case 4: bytes[place.at + 13] = static_cast<char>(pick(2) ? 255 : rng()); break;
            case 5: { // a name that is no file name
                static const std::string names[] = {
                    "..", ".", "/x", "a\\b", std::string("a\0b", 3), std::string(1, '\0'), "", std::string(255, 'n')};
                const std::string& name = names[pick(std::size(names))];
                bytes[place.at + 13] = static_cast<char>(name.size());
                for (size_t i = 0; i < name.size() && place.at + 14 + i < bytes.size(); ++i)
                    bytes[place.at + 14 + i] = name[i];
                break;
            }
            }
        }
        WriteFile(image, bytes);
        gImageSize = bytes.size();
        gOutsideReads = 0;
        const int64_t liveBefore = gLiveBytes.load();
        gPeakBytes = liveBefore;
        std::unique_ptr<VirtualFileSystem> fileSystem = XisoFileSystem::create(image);
        EXPECT_LE(gPeakBytes.load() - liveBefore, kAllocationCap);
        EXPECT_EQ(gOutsideReads, 0);
        if (!fileSystem) continue;
        ++opened;
        // Every catalogued file streams, or fails, inside the image.
        std::vector<uint8_t> buffer(4096);
        for (const auto& [key, entry] : fileSystem->entries)
            fileSystem->load(entry, buffer, [](const uint8_t*, size_t) { return true; });
        EXPECT_EQ(gOutsideReads, 0);
        fileSystem.reset();

        std::string message;
        const bool ok = Installer::Install(image, game, nullptr, message);
        EXPECT_EQ(gOutsideReads, 0);
        EXPECT_EQ(ReadFileText(image), bytes);
        if (ok) {
            ++installed;
            EXPECT_TRUE(Installer::CheckInstallFolder(game, nullptr, message)) << message;
            EXPECT_EQ(Temporaries(game), std::vector<std::string> {});
        } else {
            EXPECT_TRUE(messages.count(message)) << message;
            std::error_code ec;
            EXPECT_TRUE(!fs::exists(game) || fs::is_empty(game, ec)) << message;
        }
        fs::remove_all(game);
        if (testing::Test::HasFailure()) break;
    }
    EXPECT_EQ(Outside(root), outsideBefore);
    // The damage is neither always fatal nor always harmless.
    EXPECT_GT(opened, kImages / 10);
    EXPECT_GT(installed, 0);
    EXPECT_LT(installed, opened);
    std::printf("%d of %d images opened, %d installed\n", opened, kImages, installed);
}

// Tables nested to the limit, each claiming the largest size: what the
// reader holds at once stays small, since only what child offsets can reach
// is read.
TEST_F(XisoFuzz, DeepTablesOfTheLargestSizeStayUnderTheCaps) {
    std::string path;
    for (int i = 1; i <= 64; ++i) path += "d" + std::to_string(i) + "/";
    xdvdfs::ImageSpec spec;
    spec.files = {{path + "deep.bin", "deep"}};
    spec.fileSize = 64 << 20;
    spec.editTable = [](const xdvdfs::ImageLayout&, const xdvdfs::TableLayout& table, std::vector<uint8_t>& bytes) {
        for (const xdvdfs::EntryLayout& e : table.entries)
            if (e.directory) xdvdfs::PutU32(bytes, e.offset + xdvdfs::kSizeField, xiso::kMaxTableSize);
    };
    const fs::path image = scratch.path() / "deep.iso";
    xdvdfs::ImageLayout layout;
    std::string error;
    ASSERT_TRUE(xdvdfs::WriteImage(image, spec, &layout, &error)) << error;
    gImageSize = fs::file_size(image);
    gOutsideReads = 0;
    const int64_t liveBefore = gLiveBytes.load();
    gPeakBytes = liveBefore;
    std::unique_ptr<VirtualFileSystem> fileSystem = XisoFileSystem::create(image);
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_NE(fileSystem->find((path + "deep.bin").c_str()), nullptr);
    EXPECT_LE(gPeakBytes.load() - liveBefore, kAllocationCap);
    EXPECT_EQ(gOutsideReads, 0);
}

} // namespace
