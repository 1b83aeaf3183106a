// The disc-image source on images of the XDVDFS writer: where the volume is
// found, which trees are read and which refused (limits, loops, padding,
// names, nesting, shared tables), and that files stream the writer's bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "install/xiso_file_system.h"
#include "install_test_support.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace install_test;

namespace {

// Every read the reader makes, checked against the image's size.
std::vector<std::pair<uint64_t, uint64_t>> gReads;
void RecordRead(uint64_t offset, uint64_t length) {
    gReads.emplace_back(offset, length);
}

class XisoSourceTest : public testing::Test {
protected:
    void SetUp() override {
        gReads.clear();
        SetXisoReadObserverForTesting(RecordRead);
    }
    void TearDown() override {
        SetXisoReadObserverForTesting(nullptr);
        // No read reached outside the image it was made of.
        if (!fs::exists(image)) return;
        const uint64_t size = fs::file_size(image);
        for (const auto& [offset, length] : gReads)
            EXPECT_LE(offset + length, size) << "read of " << length << " bytes at " << offset;
    }

    // Writes `spec` to the test's image and opens it.
    std::unique_ptr<VirtualFileSystem> Make(const xdvdfs::ImageSpec& spec) {
        std::string error;
        EXPECT_TRUE(xdvdfs::WriteImage(image, spec, &layout, &error)) << error;
        return Open();
    }
    std::unique_ptr<VirtualFileSystem> Open() {
        gReads.clear();
        return XisoFileSystem::create(image);
    }
    static xdvdfs::ImageSpec Files(std::vector<GameFile> files, uint64_t base = 0) {
        xdvdfs::ImageSpec spec;
        spec.base = base;
        for (GameFile& file : files) spec.files.push_back({file.path, std::move(file.data)});
        return spec;
    }
    static std::string Load(const VirtualFileSystem& fileSystem, const char* path, bool* ok = nullptr,
                            size_t bufferSize = 2 << 20) {
        std::string bytes;
        std::vector<uint8_t> buffer(bufferSize);
        const VirtualFileSystem::Entry* entry = fileSystem.find(path);
        if (!entry) {
            ADD_FAILURE() << path << " is not in the catalogue";
            return {};
        }
        const bool result = fileSystem.load(*entry, buffer, [&](const uint8_t* data, size_t length) {
            bytes.append(reinterpret_cast<const char*>(data), length);
            return true;
        });
        if (ok) *ok = result;
        else EXPECT_TRUE(result) << path;
        return bytes;
    }

    TempDir dir {"tw-install-xiso"};
    fs::path image = dir.path() / "game.iso";
    xdvdfs::ImageLayout layout;
};

TEST_F(XisoSourceTest, FilesStreamTheWritersBytes) {
    const std::vector<GameFile> files = {
        {"default.xbe", Bytes(5000, 1)},
        {"empty.bin", ""},
        {"Data/Stage01.bin", Bytes(2048, 2)},
        {"data2/one.bin", Bytes(1, 3)},
        {"Sound/BGM/Title.adx", Bytes(3 << 20, 4)}, // larger than the engine's buffer
    };
    auto fileSystem = Make(Files(files));
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_EQ(fileSystem->entries.size(), files.size());
    for (const GameFile& file : files) {
        SCOPED_TRACE(file.path);
        const VirtualFileSystem::Entry* entry = fileSystem->find(file.path.c_str());
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->hostPath.empty());
        EXPECT_EQ(entry->size, file.data.size());
        if (!file.data.empty()) {
            EXPECT_EQ(entry->offset, layout.DataOffset(file.path));
        }
        EXPECT_EQ(Load(*fileSystem, file.path.c_str()), file.data);
    }
    EXPECT_NE(fileSystem->find("sound/bgm/title.adx"), nullptr);
    EXPECT_EQ(fileSystem->find("sound\\bgm\\title.adx"), nullptr);
    // A small buffer: full chunks, then one shorter.
    std::vector<size_t> chunks;
    std::vector<uint8_t> buffer(2000);
    EXPECT_TRUE(fileSystem->load(*fileSystem->find("default.xbe"), buffer, [&](const uint8_t*, size_t length) {
        chunks.push_back(length);
        return chunks.size() < 10;
    }));
    EXPECT_EQ(chunks, (std::vector<size_t> {2000, 2000, 1000}));
}

TEST_F(XisoSourceTest, FindsTheVolumeAtEachKnownBaseAndByTheScan) {
    for (uint64_t base : {uint64_t {0}, uint64_t {0x18300000}, uint64_t {0xFD90000}, uint64_t {0x2080000},
                          uint64_t {0x50000}, uint64_t {0x10000}}) {
        SCOPED_TRACE(base);
        auto fileSystem = Make(Files({{"default.xbe", Bytes(100, 5)}}, base));
        ASSERT_NE(fileSystem, nullptr);
        ASSERT_NE(fileSystem->find("default.xbe"), nullptr);
        EXPECT_EQ(fileSystem->find("default.xbe")->offset, layout.DataOffset("default.xbe"));
        EXPECT_EQ(Load(*fileSystem, "default.xbe"), Bytes(100, 5));
    }
}

TEST_F(XisoSourceTest, TheKnownBasesAreTriedInOrderBeforeTheScan) {
    // Two volumes in one file: the one at the base tried first is used.
    auto merge = [&](uint64_t first, const char* firstName, uint64_t second, const char* secondName) {
        const fs::path other = dir.path() / "other.iso";
        xdvdfs::ImageLayout otherLayout;
        ASSERT_TRUE(xdvdfs::WriteImage(other, Files({{secondName, "second"}}, second), &otherLayout));
        ASSERT_TRUE(xdvdfs::WriteImage(image, Files({{firstName, "first"}}, first), &layout));
        const std::string bytes = ReadFileText(other).substr(second);
        ASSERT_TRUE(xdvdfs::PatchFile(image, second, bytes));
    };
    const struct {
        uint64_t a;
        uint64_t b;
        const char* winner;
    } cases[] = {
        {0xFD90000, 0x2080000, "a.bin"}, // both known: the earlier in the order
        {0x2080000, 0x50000, "a.bin"},   // a known base before any scanned one
        {0x18300000, 0x50000, "a.bin"},  //
        {0x50000, 0x90000, "a.bin"},     // the scan's first find
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        merge(c.a, "a.bin", c.b, "b.bin");
        auto fileSystem = Open();
        ASSERT_NE(fileSystem, nullptr);
        EXPECT_NE(fileSystem->find(c.winner), nullptr);
        EXPECT_EQ(fileSystem->entries.size(), 1u);
    }
}

TEST_F(XisoSourceTest, SmallImagesAreNotScanned) {
    // 0x20000 bytes whose volume would only be found by a scan: refused, and
    // the only read is the first known base's.
    ASSERT_TRUE(xdvdfs::WriteImage(image, Files({{"a.bin", "a"}}, 0x10000), &layout));
    fs::resize_file(image, 0x20000);
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(gReads, (std::vector<std::pair<uint64_t, uint64_t>> {{0x10000, 20}}));
    // One byte more, and magic at 0x20000 (the scan's first place): found.
    ASSERT_TRUE(xdvdfs::WriteImage(image, Files({{"a.bin", "a"}}, 0x10000), &layout));
    auto fileSystem = Open();
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_NE(fileSystem->find("a.bin"), nullptr);
    // Images with no volume at all, of every small size, are refused.
    for (uint64_t size : {uint64_t {0}, uint64_t {19}, uint64_t {0x10013}, uint64_t {0x20000}, uint64_t {0x20001}}) {
        fs::resize_file(image, 0);
        fs::resize_file(image, size);
        EXPECT_EQ(Open(), nullptr) << size;
    }
}

TEST_F(XisoSourceTest, ImagesUpToTenGibibytesOpen) {
    xdvdfs::ImageSpec spec = Files({{"default.xbe", Bytes(10, 6)}});
    spec.fileSize = xiso::kMaxImageSize;
    auto fileSystem = Make(spec);
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_EQ(fs::file_size(image), 10737418240u);
    EXPECT_EQ(Load(*fileSystem, "default.xbe"), Bytes(10, 6));
    fs::resize_file(image, xiso::kMaxImageSize + 1);
    EXPECT_EQ(Open(), nullptr);
    EXPECT_TRUE(gReads.empty());
}

TEST_F(XisoSourceTest, TheRootMustNotBeSectorZeroOfSizeZero) {
    ASSERT_NE(Make(Files({{"a.bin", "a"}})), nullptr);
    ASSERT_TRUE(xdvdfs::PatchFile(image, layout.RootFieldsOffset(), xdvdfs::U32Bytes(0) + xdvdfs::U32Bytes(0)));
    EXPECT_EQ(Open(), nullptr);
    // An empty root elsewhere is an empty catalogue.
    auto empty = Make(xdvdfs::ImageSpec {});
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(layout.tables[0].sector, 0u);
    EXPECT_EQ(layout.tables[0].size, 0u);
    EXPECT_TRUE(empty->entries.empty());
    // So is a root of size 0 at any sector.
    ASSERT_TRUE(
        xdvdfs::PatchFile(image, layout.RootFieldsOffset(), xdvdfs::U32Bytes(0xFFFFFFFF) + xdvdfs::U32Bytes(0)));
    auto stillEmpty = Open();
    ASSERT_NE(stillEmpty, nullptr);
    EXPECT_TRUE(stillEmpty->entries.empty());
}

TEST_F(XisoSourceTest, LoopingChildLinksEndWithEachEntryOnce) {
    // Names sort a, b, c: b is the root entry, a its left child, c its right.
    const std::vector<GameFile> files = {{"a.bin", "a"}, {"b.bin", "b"}, {"c.bin", "c"}};
    for (const char* target : {"b.bin", "c.bin", "a.bin"}) {
        SCOPED_TRACE(target);
        xdvdfs::ImageSpec spec = Files(files);
        spec.editTable = xdvdfs::Combine({xdvdfs::PointChildAt("", "c.bin", xdvdfs::Child::Left, target),
                                          xdvdfs::PointChildAt("", "a.bin", xdvdfs::Child::Right, "b.bin")});
        auto fileSystem = Make(spec);
        ASSERT_NE(fileSystem, nullptr);
        EXPECT_EQ(fileSystem->entries.size(), 3u);
        EXPECT_EQ(layout.tables[0].entries[0].name, "b.bin");
    }
}

TEST_F(XisoSourceTest, PaddingSlotsAreSkipped) {
    xdvdfs::ImageSpec spec = Files({{"a.bin", "a"}, {"b.bin", "b"}, {"c.bin", "c"}});
    // a becomes padding; c's right child points into the padding after the
    // last entry.
    spec.editTable =
        xdvdfs::Combine({xdvdfs::MarkPadding("", "a.bin"),
                         [](const xdvdfs::ImageLayout&, const xdvdfs::TableLayout& table, std::vector<uint8_t>& bytes) {
                             const xdvdfs::EntryLayout* c = table.Find("c.bin");
                             xdvdfs::PutU16(bytes, c->offset + xdvdfs::kRightField, 0x100);
                         }});
    auto fileSystem = Make(spec);
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_EQ(fileSystem->entries.size(), 2u);
    EXPECT_EQ(fileSystem->find("a.bin"), nullptr);
    EXPECT_NE(fileSystem->find("c.bin"), nullptr);
}

TEST_F(XisoSourceTest, ANamePastItsTableRefusesTheImage) {
    // The root table cut to end exactly at the last entry's name.
    xdvdfs::ImageSpec spec = Files({{"a.bin", "a"}, {"b.bin", "b"}, {"c.bin", "c"}});
    ASSERT_NE(Make(spec), nullptr);
    const xdvdfs::EntryLayout& last = layout.tables[0].entries.back();
    const uint32_t end = last.offset + xdvdfs::kNameField + static_cast<uint32_t>(last.name.size());
    const xdvdfs::TableLayout& root = layout.tables[0];
    ASSERT_TRUE(
        xdvdfs::PatchFile(image, layout.RootFieldsOffset(), xdvdfs::U32Bytes(root.sector) + xdvdfs::U32Bytes(end)));
    auto exact = Open();
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(exact->entries.size(), 3u);
    ASSERT_TRUE(
        xdvdfs::PatchFile(image, layout.RootFieldsOffset(), xdvdfs::U32Bytes(root.sector) + xdvdfs::U32Bytes(end - 1)));
    EXPECT_EQ(Open(), nullptr);
    // A name length that runs past the end of a folder's table (cut by its
    // entry in the root to end at a.bin's name).
    spec = Files({{"Data/a.bin", "a"}, {"Data/b.bin", "b"}});
    auto cutData = [](const xdvdfs::ImageLayout& image, const xdvdfs::TableLayout& table, std::vector<uint8_t>& bytes) {
        if (!table.folder.empty()) return;
        const xdvdfs::EntryLayout* a = image.Table("Data")->Find("a.bin");
        xdvdfs::PutU32(bytes, table.Find("Data")->offset + xdvdfs::kSizeField, a->offset + xdvdfs::kNameField + 5);
    };
    spec.editTable = cutData;
    auto cut = Make(spec);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->entries.size(), 2u);
    spec.editTable = xdvdfs::Combine({cutData, xdvdfs::SetNameLength("Data", "a.bin", 6)});
    EXPECT_EQ(Make(spec), nullptr);
    spec.editTable = xdvdfs::Combine({cutData, xdvdfs::SetNameLength("Data", "a.bin", 255)});
    EXPECT_EQ(Make(spec), nullptr);
    spec.editTable = xdvdfs::Combine({cutData, xdvdfs::SetNameLength("Data", "a.bin", 3)}); // "a.b": still inside
    auto renamed = Make(spec);
    ASSERT_NE(renamed, nullptr);
    EXPECT_NE(renamed->find("data/a.b"), nullptr);
}

TEST_F(XisoSourceTest, NamesThatCannotBePathsAreSkipped) {
    xdvdfs::ImageSpec spec = Files({{"a.bin", "a"}, {"b.bin", "b"}, {"c.bin", "c"}, {"d.bin", "d"}, {"e.bin", "e"}});
    // Rename entries in place: "..", ".", a name with '/', one with '\',
    // and an empty one.
    spec.editTable = [](const xdvdfs::ImageLayout&, const xdvdfs::TableLayout& table, std::vector<uint8_t>& bytes) {
        auto rename = [&](const char* from, const std::string& to) {
            const xdvdfs::EntryLayout* e = table.Find(from);
            bytes[e->offset + xdvdfs::kNameLengthField] = static_cast<uint8_t>(to.size());
            std::copy(to.begin(), to.end(), bytes.begin() + e->offset + xdvdfs::kNameField);
        };
        rename("a.bin", "..");
        rename("b.bin", ".");
        rename("c.bin", "x/y");
        rename("d.bin", "x\\y");
        rename("e.bin", "");
    };
    auto fileSystem = Make(spec);
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_TRUE(fileSystem->entries.empty());
    // Their children are still walked: the tree's other entries remain.
    spec = Files({{"a.bin", "a"}, {"b.bin", "b"}, {"c.bin", "c"}});
    spec.editTable = [](const xdvdfs::ImageLayout&, const xdvdfs::TableLayout& table, std::vector<uint8_t>& bytes) {
        bytes[table.Find("b.bin")->offset + xdvdfs::kNameLengthField] = 2; // "b."
        bytes[table.Find("b.bin")->offset + xdvdfs::kNameField + 1] = '.';
        bytes[table.Find("b.bin")->offset + xdvdfs::kNameField] = '.';
    };
    fileSystem = Make(spec);
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_EQ(fileSystem->entries.size(), 2u);
}

TEST_F(XisoSourceTest, NestingIsReadTo64LevelsBelowTheRoot) {
    auto nested = [](int levels) {
        std::string path;
        for (int i = 1; i <= levels; ++i) path += "d" + std::to_string(i) + "/";
        return path;
    };
    auto fileSystem = Make(Files({{nested(64) + "deep.bin", "deep"}}));
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_EQ(Load(*fileSystem, (nested(64) + "deep.bin").c_str()), "deep");
    EXPECT_EQ(Make(Files({{nested(65) + "deeper.bin", "deeper"}})), nullptr);
    xdvdfs::ImageSpec emptyAt65 = Files({{nested(64) + "deep.bin", "deep"}});
    const std::string folder65 = nested(65);
    emptyAt65.folders.push_back(folder65.substr(0, folder65.size() - 1));
    fileSystem = Make(emptyAt65);
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_EQ(fileSystem->entries.size(), 1u);
}

TEST_F(XisoSourceTest, OfTwoCaseTwinsTheOneHandledLaterWins) {
    // Root entries sort "DATA" before "Data": "Data" is the root entry and is
    // handled first, "DATA" (its left child) later.
    auto fileSystem = Make(Files({{"Data/Stg.one", "first"}, {"DATA/stg.ONE", "second"}}));
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_EQ(fileSystem->entries.size(), 1u);
    ASSERT_NE(fileSystem->find("data/stg.one"), nullptr);
    EXPECT_EQ(fileSystem->find("DATA/STG.ONE")->offset, layout.DataOffset("DATA/stg.ONE"));
    EXPECT_EQ(Load(*fileSystem, "Data/Stg.one"), "second");
}

TEST_F(XisoSourceTest, DataPastTheEndFailsItsLoadWithoutACall) {
    auto fileSystem = Make(Files({{"a.bin", Bytes(4096, 1)}, {"last.bin", Bytes(10000, 2)}}));
    ASSERT_NE(fileSystem, nullptr);
    fs::resize_file(image, layout.DataOffset("last.bin") + 9999);
    fileSystem = Open();
    ASSERT_NE(fileSystem, nullptr);
    int calls = 0;
    std::vector<uint8_t> buffer(4096);
    EXPECT_FALSE(fileSystem->load(*fileSystem->find("last.bin"), buffer, [&](const uint8_t*, size_t) {
        ++calls;
        return true;
    }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Load(*fileSystem, "a.bin"), Bytes(4096, 1));
    // A file of size 0 reads as empty wherever its sector points.
    xdvdfs::ImageSpec spec = Files({{"a.bin", ""}, {"b.bin", "b"}});
    spec.editTable = [](const xdvdfs::ImageLayout&, const xdvdfs::TableLayout& table, std::vector<uint8_t>& bytes) {
        xdvdfs::PutU32(bytes, table.Find("a.bin")->offset + xdvdfs::kSectorField, 0xFFFFFFFF);
    };
    fileSystem = Make(spec);
    ASSERT_NE(fileSystem, nullptr);
    bool ok = false;
    EXPECT_EQ(Load(*fileSystem, "a.bin", &ok), "");
    EXPECT_TRUE(ok);
}

TEST_F(XisoSourceTest, TablesOutsideTheImageOrTheLimitRefuseIt) {
    ASSERT_NE(Make(Files({{"a.bin", "a"}})), nullptr);
    const uint32_t rootSector = layout.tables[0].sector;
    const uint64_t rootAt = layout.SectorOffset(rootSector);
    const uint64_t size = fs::file_size(image);
    const struct {
        uint32_t sector;
        uint64_t tableSize;
        bool grow; // the image is made long enough to hold the table
        bool opens;
    } cases[] = {
        {rootSector, size - rootAt, false, true},      // to the image's last byte
        {rootSector, size - rootAt + 1, false, false}, // one past it
        {0xFFFFFFFF, 2048, false, false},              // far past the end
        {rootSector, 0xFFFFFFFF, true, false},         // a size no image of up to 10 GiB holds here
        {rootSector, xiso::kMaxTableSize, true, true}, // the largest table
        {rootSector, xiso::kMaxTableSize + 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sector) + " " + std::to_string(c.tableSize));
        if (c.grow)
            fs::resize_file(
                image, std::max<uint64_t>(size, rootAt + std::min<uint64_t>(c.tableSize, xiso::kMaxTableSize + 1)));
        ASSERT_TRUE(
            xdvdfs::PatchFile(image, layout.RootFieldsOffset(),
                              xdvdfs::U32Bytes(c.sector) + xdvdfs::U32Bytes(static_cast<uint32_t>(c.tableSize))));
        auto fileSystem = Open();
        EXPECT_EQ(fileSystem != nullptr, c.opens);
        if (fileSystem) {
            EXPECT_NE(fileSystem->find("a.bin"), nullptr);
        }
        fs::resize_file(image, size);
    }
}

TEST_F(XisoSourceTest, ATableReachedTwiceRefusesTheImage) {
    // Two folders sharing one table would be walked once per reference: a
    // few levels of that multiply without end.
    xdvdfs::ImageSpec spec = Files({{"A/x.bin", "x"}, {"B/y.bin", "y"}});
    ASSERT_NE(Make(spec), nullptr);
    spec.editTable = xdvdfs::ShareTable("", "B", "A");
    EXPECT_EQ(Make(spec), nullptr);
    // A folder that leads back to the root's table.
    spec.editTable = [](const xdvdfs::ImageLayout& image, const xdvdfs::TableLayout& table,
                        std::vector<uint8_t>& bytes) {
        if (table.folder != "A") return;
        const xdvdfs::EntryLayout* x = table.Find("x.bin");
        xdvdfs::PutU32(bytes, x->offset + xdvdfs::kSectorField, image.tables[0].sector);
        xdvdfs::PutU32(bytes, x->offset + xdvdfs::kSizeField, image.tables[0].size);
        bytes[x->offset + xdvdfs::kAttributesField] = xdvdfs::kAttributeDirectory;
    };
    EXPECT_EQ(Make(spec), nullptr);
    // Empty folders share sector 0 without harm.
    spec = Files({{"a.bin", "a"}});
    spec.folders = {"E1", "E2", "E3"};
    auto fileSystem = Make(spec);
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_EQ(fileSystem->entries.size(), 1u);
}

TEST_F(XisoSourceTest, TheCatalogueHasAnEntryLimit) {
    // Twelve thousand short names fill one table's reachable offsets; enough
    // folders of them pass the limit.
    constexpr int kPerFolder = 12500;
    auto spec = [](int folders) {
        xdvdfs::ImageSpec s;
        for (int f = 0; f < folders; ++f)
            for (int i = 0; i < kPerFolder; ++i)
                s.files.push_back({"f" + std::to_string(f) + "/" + std::to_string(i), ""});
        return s;
    };
    constexpr int kUnder = static_cast<int>(xiso::kMaxEntries / (kPerFolder + 1));
    auto under = Make(spec(kUnder));
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under->entries.size(), size_t {kUnder} * kPerFolder);
    EXPECT_EQ(Make(spec(kUnder + 1)), nullptr);
}

TEST_F(XisoSourceTest, AFifoNamedLikeAnImageNeverBlocks) {
    special_files::HangGuard guard(60);
    for (const special_files::KindName& kind : special_files::kAllKinds) {
        SCOPED_TRACE(kind.name);
        const fs::path odd = dir.path() / (std::string(kind.name) + ".iso");
        special_files::Make(kind.kind, odd, dir.path() / (std::string("outside-") + kind.name), 1 << 20);
        EXPECT_EQ(XisoFileSystem::create(odd), nullptr);
    }
}

} // namespace
