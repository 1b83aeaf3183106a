// Directory search on real folders: patterns, listings merged from mod
// include folders, the save area, the find record.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "guest_files_fixture.h"
#include "kernel/directory_search.h"
#include "kernel/guest_file.h"

namespace fs = std::filesystem;

namespace {

// Runs directory searches over real folders and checks the entries reported, the handle, the log
// text and the bytes of the find record. The folder tests go through Search, which loops over the
// guest entries and leaves the last entry in the record, so attribute checks made right after a
// search describe that entry. The layout and pattern tests call WriteFindRecord and
// ParseSearchPattern directly.
constexpr uint32_t kRecordSize = 320;

class DirectorySearchTest : public GuestFilesTest {
protected:
    void SetUp() override {
        GuestFilesTest::SetUp();
        record = GuestBlock(kRecordSize);
    }

    // Runs find-first and find-next to the end through the guest entries:
    // {name, size} of each entry reported, in order; the handle goes to `handle`.
    std::vector<std::pair<std::string, uint64_t>> Search(std::string_view pattern, uint32_t* handle = nullptr) {
        std::vector<std::pair<std::string, uint64_t>> found;
        const uint32_t h = CallStdcall(XapiFindFirstFile, {GuestString(pattern), record});
        if (handle) *handle = h;
        if (h == kInvalidHandleValue) return found;
        // Find-first has already put the first entry into the record, so the body reads it before
        // find-next overwrites it.
        do {
            found.emplace_back(RecordName(), RecordSize());
        } while (CallStdcall(XapiFindNextFile, {h, record}) == 1);
        // A caller that asks for the handle has to close it; otherwise it is closed here.
        if (!handle) {
            EXPECT_EQ(NtClose(h), kStatusSuccess);
        }
        return found;
    }
    std::string RecordName() const { return reinterpret_cast<const char*>(base + record + kFindRecordNameOffset); }
    // The high half of the size comes first, at 28, and the low half at 32, so one 64-bit load
    // would swap them: 0x123456789 is stored as 0x1 and then 0x23456789.
    uint64_t RecordSize() const {
        return (uint64_t(GuestLoad<uint32_t>(base, record + 28)) << 32) | GuestLoad<uint32_t>(base, record + 32);
    }
    uint32_t RecordAttributes() const { return GuestLoad<uint32_t>(base, record); }

    uint32_t record = 0;
};

using Listing = std::vector<std::pair<std::string, uint64_t>>;

Listing Sorted(Listing l) {
    std::sort(l.begin(), l.end());
    return l;
}

} // namespace

// Names are compared without regard to case and the first folder that has one wins: A.BIN from
// inc1 hides a.bin in inc2 and in the game folder, and mod two's b.bin hides the game's. That
// leaves A.BIN, c.bin, b.bin and sub, four entries; z.bin lies in another folder.
TEST_F(DirectorySearchTest, ModFoldersComeFirstAndEachNameIsListedOnce) {
    WriteFile("game/data/a.bin", "abc");
    WriteFile("game/data/b.bin", "bb");
    fs::create_directories("game/data/sub");
    WriteFile("mods/one/inc1/game/data/A.BIN", "mod one's a");
    WriteFile("mods/one/inc2/game/data/c.bin", "c");
    WriteFile("mods/one/inc2/game/data/a.bin", "second include's a");
    WriteFile("mods/two/inc/game/data/b.bin", "mod two's b");
    WriteFile("mods/two/inc/game/other/z.bin", "z");
    // Two mods: the first with two include folders, the second with one.
    ModIncludeFolders = {"mods/one/inc1/game", "mods/one/inc2/game", "mods/two/inc/game"};

    const Listing listing = Search("d:\\data\\*");
    // Mod entries first, in mod and include order; the game folder's own last.
    ASSERT_EQ(listing.size(), 4u);
    EXPECT_EQ(listing[0], (std::pair<std::string, uint64_t> {"A.BIN", 11}));
    // Sorted on both sides, so either order of these two passes.
    EXPECT_EQ(Sorted({listing[1], listing[2]}), Sorted({{"c.bin", 1}, {"b.bin", 11}}));
    EXPECT_EQ(listing[3], (std::pair<std::string, uint64_t> {"sub", 0}));

    // "*.*" is the same folder search.
    EXPECT_EQ(Sorted(Search("d:\\data\\*.*")), Sorted(listing));
    ModIncludeFolders.clear();
}

TEST_F(DirectorySearchTest, PatternsThatAreNotFolderSearchesNameOneEntry) {
    WriteFile("game/data/a.bin", "abc");
    // The lookup ignores case, and the record carries the name as it is on the disk, not as the
    // pattern spells it.
    EXPECT_EQ(Search("d:\\DATA\\A.BIN"), (Listing {{"a.bin", 3}}));
    EXPECT_EQ(RecordAttributes(), 128u);
    EXPECT_EQ(Search("d:\\data"), (Listing {{"data", 0}}));
    EXPECT_EQ(RecordAttributes(), 16u);

    uint32_t h = 0;
    // A wildcard with an extension is not expanded: it is looked up as a literal file name, so
    // a.bin does not match and the failure is logged.
    const std::string log = CaptureLog([&] { EXPECT_TRUE(Search("d:\\data\\*.bin", &h).empty()); });
    EXPECT_EQ(h, kInvalidHandleValue);
    EXPECT_EQ(log, "[XFindFirstFile] File not found: d:\\data\\*.bin (resolved to ./game/data/*.bin)\n");
}

TEST_F(DirectorySearchTest, EmptyOrMissingFoldersFailSilently) {
    fs::create_directories("game/empty");
    uint32_t h = 0;
    const std::string log = CaptureLog([&] {
        EXPECT_TRUE(Search("d:\\empty\\*", &h).empty());
        EXPECT_EQ(h, kInvalidHandleValue);
        EXPECT_TRUE(Search("d:\\nothing\\*", &h).empty());
        EXPECT_EQ(h, kInvalidHandleValue);
    });
    // Unlike a failed lookup of a single name, a folder search that finds nothing logs nothing.
    EXPECT_EQ(log, "");
}

TEST_F(DirectorySearchTest, SaveAreaIsOneFolderWhenASaveExists) {
    WriteFile("user/notes/x.txt", "x");
    uint32_t h = 0;
    // The notes folder exists, but without save/Save.dat the search fails.
    EXPECT_TRUE(Search("u:\\*", &h).empty());
    EXPECT_EQ(h, kInvalidHandleValue);

    WriteFile("user/save/Save.dat", "save");
    EXPECT_EQ(Search("u:\\*"), (Listing {{"save", 0}}));
    EXPECT_EQ(RecordAttributes(), 16u);
    // Only the lower-case drive: "U:\*" lists the user folder itself.
    EXPECT_EQ(Sorted(Search("U:\\*")), (Listing {{"notes", 0}, {"save", 0}}));

    // A folder named like the save file is no save.
    fs::remove_all("user/save");
    fs::create_directories("user/save/Save.dat");
    EXPECT_TRUE(Search("u:\\*").empty());
}

TEST_F(DirectorySearchTest, FindNextAfterTheLastEntryKeepsFailing) {
    WriteFile("game/one/only.bin", "1");
    uint32_t h = 0;
    EXPECT_EQ(Search("d:\\one\\*", &h).size(), 1u);
    std::memset(base + record, 0xAA, kRecordSize);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(CallStdcall(XapiFindNextFile, {h, record}), 0u);
    EXPECT_EQ(base[record], 0xAA);                                    // nothing written
    EXPECT_EQ(WaitForKernelHandle(h, kWaitInfinite), kStatusTimeout); // never signalled
    EXPECT_EQ(NtClose(h), kStatusSuccess);
}

// Bytes 0 to 3 hold the attributes, 4 to 27 zeros, 28 to 35 the size and 44 to 303 the name; the
// 0xAA fill shows that 36 to 43 and 304 to 319 are left alone.
TEST_F(DirectorySearchTest, FindRecordLayout) {
    std::memset(base + record, 0xAA, kRecordSize);
    WriteFindRecord(base + record, {"big.bin", 0x123456789ULL, false});
    EXPECT_EQ(GuestLoad<uint32_t>(base, record), 128u);
    for (uint32_t i = 4; i < 28; ++i) EXPECT_EQ(base[record + i], 0) << i;
    EXPECT_EQ(GuestLoad<uint32_t>(base, record + 28), 0x1u);
    EXPECT_EQ(GuestLoad<uint32_t>(base, record + 32), 0x23456789u);
    for (uint32_t i = 36; i < 44; ++i) EXPECT_EQ(base[record + i], 0xAA) << "reserved " << i;
    EXPECT_EQ(RecordName(), "big.bin");
    for (uint32_t i = 44 + 7; i < 304; ++i) EXPECT_EQ(base[record + i], 0) << i;
    for (uint32_t i = 304; i < kRecordSize; ++i) EXPECT_EQ(base[record + i], 0xAA) << "short name " << i;

    // A name too long for the field is cut and still terminated.
    const std::string longName(300, 'n');
    WriteFindRecord(base + record, {longName, 0, true});
    EXPECT_EQ(GuestLoad<uint32_t>(base, record), 16u);
    // The 260-byte field holds 259 characters and the terminator, which lands at 44 + 259 = 303.
    EXPECT_EQ(RecordName(), longName.substr(0, 259));
    EXPECT_EQ(base[record + 44 + 259], 0);
    EXPECT_EQ(base[record + 304], 0xAA);
}

TEST(SearchPatterns, FolderSearchesEndInAWildcard) {
    struct Case {
        const char* pattern;
        const char* path;
        bool folder;
    };
    // A folder search needs a separator before the wildcard, and both are cut from the path: \*
    // leaves an empty path, while a lone * stays a plain name.
    const Case cases[] = {
        {"d:\\data\\*", "d:\\data", true},
        {"d:/data/*", "d:/data", true},
        {"d:\\data\\*.*", "d:\\data", true},
        {"d:/data/*.*", "d:/data", true},
        {"\\*", "", true},
        {"*", "*", false},
        {"d:\\data\\*.bin", "d:\\data\\*.bin", false},
        {"d:\\data", "d:\\data", false},
    };
    for (const Case& c : cases) {
        SearchPattern p = ParseSearchPattern(c.pattern);
        EXPECT_EQ(p.path, c.path) << c.pattern;
        EXPECT_EQ(p.folderSearch, c.folder) << c.pattern;
    }
}
