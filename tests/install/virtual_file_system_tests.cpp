// The folder source: what it catalogues (case, separators, links, denied
// folders, odd files), how a file streams through the caller's buffer, and
// that a failing walk gives no catalogue at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install/virtual_file_system.h"
#include "install_test_support.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;
using namespace install_test;

namespace {

// What a load delivered: each chunk's length and all bytes.
struct Loaded {
    bool result = false;
    // Kept apart from the joined bytes, so a test can check where the chunks were cut as well as
    // what they held.
    std::vector<size_t> chunks;
    std::string bytes;
};

// The sink answers true until `acceptChunks` chunks have come. With 2, the first call compares 1 <
// 2 and goes on, the second compares 2 < 2 and stops. The chunk that gets the false answer is
// still recorded.
Loaded Load(const VirtualFileSystem& fileSystem, const VirtualFileSystem::Entry& entry, size_t bufferSize,
            size_t acceptChunks = SIZE_MAX) {
    Loaded loaded;
    std::vector<uint8_t> buffer(bufferSize);
    loaded.result = fileSystem.load(entry, buffer, [&](const uint8_t* data, size_t length) {
        loaded.chunks.push_back(length);
        // Copied out because `buffer` is local to this function and holds only one chunk's worth
        // at a time.
        loaded.bytes.append(reinterpret_cast<const char*>(data), length);
        return loaded.chunks.size() < acceptChunks;
    });
    return loaded;
}

class DirectorySourceTest : public testing::Test {
protected:
    // Declared before `root`, whose initializer reads it; members are initialized in the order
    // they are declared. `root` itself does not exist until a test writes into it.
    TempDir dir {"tw-install-folder"};
    fs::path root = dir.path() / "source";
};

TEST_F(DirectorySourceTest, StreamsEachFileInChunksOfTheBuffer) {
    constexpr size_t kBuffer = 8;
    const struct {
        const char* name;
        size_t size;
        // The expected cuts are full buffers and then the remainder: 3 * 8 + 5 = 29 bytes come as
        // 8, 8, 8, 5. An exact multiple has no empty chunk at the end, and an empty file gives no
        // chunk at all yet still counts as loaded.
        std::vector<size_t> chunks;
    } cases[] = {
        {"empty.bin", 0, {}},
        {"one.bin", 1, {1}},
        {"exact.bin", kBuffer, {kBuffer}},
        {"larger.bin", 3 * kBuffer + 5, {kBuffer, kBuffer, kBuffer, 5}},
        {"two.bin", 2 * kBuffer, {kBuffer, kBuffer}},
    };
    // The index doubles as the seed, so the same content can be made again below for the
    // comparison.
    for (size_t i = 0; i < std::size(cases); ++i) WriteFile(root / cases[i].name, Bytes(cases[i].size, i));
    auto fileSystem = DirectoryFileSystem::create(root);
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_EQ(fileSystem->entries.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const VirtualFileSystem::Entry* entry = fileSystem->find(cases[i].name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->size, cases[i].size);
        EXPECT_EQ(entry->offset, 0u);
        EXPECT_EQ(entry->hostPath, root / cases[i].name);
        const Loaded loaded = Load(*fileSystem, *entry, kBuffer);
        EXPECT_TRUE(loaded.result);
        EXPECT_EQ(loaded.chunks, cases[i].chunks);
        EXPECT_EQ(loaded.bytes, Bytes(cases[i].size, i));
    }
}

TEST_F(DirectorySourceTest, AFalseAnswerStopsTheLoadAtOnce) {
    WriteFile(root / "file.bin", Bytes(40, 1));
    auto fileSystem = DirectoryFileSystem::create(root);
    ASSERT_NE(fileSystem, nullptr);
    // 40 bytes would take five chunks of 8. The sink refuses at the second, so the load reports
    // false and the last 24 bytes are never delivered.
    const Loaded loaded = Load(*fileSystem, *fileSystem->find("file.bin"), 8, 2);
    EXPECT_FALSE(loaded.result);
    EXPECT_EQ(loaded.chunks, (std::vector<size_t> {8, 8}));
}

TEST_F(DirectorySourceTest, FindsPathsInAnyCaseButOnlyWithSlashes) {
    WriteFile(root / "Stg0911" / "STG0911_fx.one", "fx");
    // A name holding a backslash counts as a folder separator, as it would
    // be on the game's own platform.
    WriteFile(root / "Data\\Stage.bin", "stage");
    auto fileSystem = DirectoryFileSystem::create(root);
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_EQ(fileSystem->entries.size(), 2u);
    for (const char* path : {"stg0911/stg0911_fx.one", "STG0911/STG0911_FX.ONE", "Stg0911/sTg0911_Fx.OnE"}) {
        const VirtualFileSystem::Entry* entry = fileSystem->find(path);
        ASSERT_NE(entry, nullptr) << path;
        EXPECT_EQ(entry->hostPath, root / "Stg0911" / "STG0911_fx.one");
    }
    // Only the catalogued names have their backslashes turned into slashes. A lookup folds case
    // but leaves separators as they are, so callers must pass slashes.
    EXPECT_EQ(fileSystem->find("stg0911\\stg0911_fx.one"), nullptr);
    EXPECT_EQ(fileSystem->find("Stg0911"), nullptr); // folders have no entries
    ASSERT_NE(fileSystem->find("data/stage.bin"), nullptr);
    // On disk this is one file in `root` with a backslash in its name. That it loads shows the
    // changed separator affects the lookup path only, not the path used to open the file.
    EXPECT_EQ(Load(*fileSystem, *fileSystem->find("DATA/STAGE.BIN"), 64).bytes, "stage");
    EXPECT_EQ(fileSystem->find("data\\stage.bin"), nullptr);
}

// Needs a host file system that tells case apart; otherwise both writes would land in the same
// file.
TEST_F(DirectorySourceTest, OfTwoCaseTwinsTheOneTheWalkMeetsLaterWins) {
    WriteFile(root / "Data" / "Stg.one", "first");
    WriteFile(root / "DATA" / "stg.ONE", "second");
    // The walk's order is the folder listing's: find which one comes later.
    fs::path later;
    // The last regular file seen here is the expected winner. This relies on an unchanged tree
    // being listed in the same order by both walks.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) later = entry.path();
    auto fileSystem = DirectoryFileSystem::create(root);
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_EQ(fileSystem->entries.size(), 1u);
    ASSERT_NE(fileSystem->find("data/stg.one"), nullptr);
    EXPECT_EQ(fileSystem->find("data/stg.one")->hostPath, later);
}

TEST_F(DirectorySourceTest, FollowsLinksToFilesButNeverEntersLinkedFolders) {
    const fs::path outside = dir.path() / "outside";
    WriteFile(outside / "target.bin", Bytes(100, 3));
    WriteFile(outside / "folder" / "inner.bin", "inner");
    WriteFile(root / "plain.bin", "plain");
    fs::create_symlink(outside / "target.bin", root / "linked.bin");
    fs::create_symlink(outside / "folder", root / "linkedfolder");
    fs::create_symlink(dir.path() / "nothing", root / "dangling.bin");
    fs::create_directories(root / "loop");
    // The target is relative to the folder holding the link, so `loop/up` leads back to `root`. A
    // walk that entered linked folders would go round in circles.
    fs::create_directory_symlink("..", root / "loop" / "up");
    auto fileSystem = DirectoryFileSystem::create(root);
    ASSERT_NE(fileSystem, nullptr);
    // Just plain.bin and linked.bin. The dangling link is left out without failing the walk.
    EXPECT_EQ(fileSystem->entries.size(), 2u);
    ASSERT_NE(fileSystem->find("linked.bin"), nullptr);
    // The size is the target's, not that of the link itself, since a load compares it with what it
    // opens.
    EXPECT_EQ(fileSystem->find("linked.bin")->size, 100u);
    EXPECT_EQ(Load(*fileSystem, *fileSystem->find("linked.bin"), 64).bytes, Bytes(100, 3));
    EXPECT_EQ(fileSystem->find("linkedfolder/inner.bin"), nullptr);
    EXPECT_EQ(fileSystem->find("dangling.bin"), nullptr);
}

// Neither link can ever be resolved, which is an error rather than a plain "not found" as with a
// dangling link. The whole catalogue is refused, although plain.bin could be read.
TEST_F(DirectorySourceTest, ALinkLoopLeavesNoCatalogue) {
    WriteFile(root / "plain.bin", "plain");
    fs::create_symlink("b", root / "a");
    fs::create_symlink("a", root / "b");
    EXPECT_EQ(DirectoryFileSystem::create(root), nullptr);
}

TEST_F(DirectorySourceTest, FoldersThatDenyAccessAreSkipped) {
    WriteFile(root / "open" / "file.bin", "open");
    WriteFile(root / "closed" / "hidden.bin", "hidden");
    fs::permissions(root / "closed", fs::perms::none);
    // The temporary folder lies above `root`, so the unprivileged user must be able to pass
    // through it to reach the tree.
    fs::permissions(dir.path(), fs::perms::all);
    unprivileged::GiveAway(root);
    unprivileged::Run([&] {
        auto fileSystem = DirectoryFileSystem::create(root);
        ASSERT_NE(fileSystem, nullptr);
        EXPECT_EQ(fileSystem->entries.size(), 1u);
        EXPECT_NE(fileSystem->find("open/file.bin"), nullptr);
        EXPECT_EQ(fileSystem->find("closed/hidden.bin"), nullptr);
    });
    // Gives access back so the folder can be listed and emptied again. A failed ASSERT above
    // leaves only the lambda, so it does not skip this line.
    fs::permissions(root / "closed", fs::perms::owner_all);
}

// Faults the tests inject into the walk (as root no real one can be made).
fs::path gFaultAt;
DirectoryWalkStep gFaultStep;

// Fails only when both the step and the path match; an empty error code lets the walk go on. The
// wanted fault sits in globals because the function is given nothing but the step and the path.
std::error_code InjectedFault(DirectoryWalkStep step, const fs::path& path) {
    if (step == gFaultStep && path == gFaultAt) return std::make_error_code(std::errc::io_error);
    return {};
}

TEST_F(DirectorySourceTest, AnyWalkOrStatusFailureLeavesNoCatalogue) {
    WriteFile(root / "a.bin", "a");
    WriteFile(root / "sub" / "b.bin", "b");
    WriteFile(root / "sub" / "deeper" / "c.bin", "c");
    // Without a fault the same tree gives a catalogue, so the nulls below come from the injected
    // errors.
    ASSERT_NE(DirectoryFileSystem::create(root), nullptr);
    for (DirectoryWalkStep step : {DirectoryWalkStep::Advance, DirectoryWalkStep::Status}) {
        for (const fs::path& at : {root / "a.bin", root / "sub", root / "sub" / "deeper" / "c.bin"}) {
            SCOPED_TRACE(at.string() + (step == DirectoryWalkStep::Advance ? " advance" : " status"));
            gFaultAt = at;
            gFaultStep = step;
            SetDirectoryWalkFaultForTesting(InjectedFault);
            // EXPECT rather than ASSERT, so that a failure still reaches the line that removes the
            // hook; left in place, it would act on later walks too.
            EXPECT_EQ(DirectoryFileSystem::create(root), nullptr);
            SetDirectoryWalkFaultForTesting(nullptr);
        }
    }
    EXPECT_EQ(DirectoryFileSystem::create(dir.path() / "missing"), nullptr);
}

// No file of the source can make the installer wait: FIFOs and devices are
// not catalogued, and a file that turned into one, or changed its size,
// after the walk fails its load at once.
TEST_F(DirectorySourceTest, OddFilesNeverBlockAndAreNeverRead) {
    // A plain open of a FIFO for reading waits for a writer, so a mistake here would hang instead
    // of failing. The guard therefore exists before the first odd file is made.
    special_files::HangGuard guard(60);
    using special_files::Kind;
    for (const special_files::KindName& kind : special_files::kAllKinds) {
        SCOPED_TRACE(kind.name);
        const fs::path caseRoot = root / kind.name;
        const fs::path outside = dir.path() / (std::string("outside-") + kind.name);
        // An unreadable file is still regular, so it is catalogued; its lack of permission shows
        // only when it is loaded.
        const bool regular = kind.kind == Kind::Unreadable || kind.kind == Kind::Oversized;
        // In the folder when it is walked: only a regular file is catalogued,
        // and a link loop is a failure to tell what an entry is.
        WriteFile(caseRoot / "good.bin", "good");
        special_files::Make(kind.kind, caseRoot / "odd.bin", outside, 1 << 20);
        auto withOdd = DirectoryFileSystem::create(caseRoot);
        if (kind.kind == Kind::LinkLoop) {
            EXPECT_EQ(withOdd, nullptr);
        } else {
            ASSERT_NE(withOdd, nullptr);
            EXPECT_EQ(withOdd->find("odd.bin") != nullptr, regular);
            EXPECT_NE(withOdd->find("good.bin"), nullptr);
        }
        // Put in place of a catalogued file: its load fails at once unless it
        // is a regular file of the catalogued size that can be read.
        fs::remove_all(caseRoot);
        WriteFile(caseRoot / "good.bin", "good");
        // The catalogue is taken while good.bin is still a plain file of 4 bytes, so the load
        // below works from an entry that no longer matches the disk.
        auto fileSystem = DirectoryFileSystem::create(caseRoot);
        ASSERT_NE(fileSystem, nullptr);
        fs::remove(caseRoot / "good.bin");
        // The size 4 is the length of "good", so the Oversized kind matches the catalogued size
        // here and is expected to load.
        special_files::Make(kind.kind, caseRoot / "good.bin", outside / "again", 4, "good");
        const Loaded loaded = Load(*fileSystem, *fileSystem->find("good.bin"), 4096);
        // Root reads files whatever their permission bits say, so the outcome for the unreadable
        // kind depends on who runs the test.
        const bool readable =
            kind.kind == Kind::Oversized || (kind.kind == Kind::Unreadable && unprivileged::RunningAsRoot());
        EXPECT_EQ(loaded.result, readable);
        EXPECT_EQ(loaded.chunks.size(), readable ? 1u : 0u);
    }
}

TEST_F(DirectorySourceTest, AFileWhoseSizeChangedSinceTheWalkIsNotRead) {
    WriteFile(root / "file.bin", Bytes(64, 1));
    auto fileSystem = DirectoryFileSystem::create(root);
    ASSERT_NE(fileSystem, nullptr);
    // The same seed makes the first 64 bytes identical, so only the length tells the two files
    // apart.
    WriteFile(root / "file.bin", Bytes(65, 1));
    const Loaded loaded = Load(*fileSystem, *fileSystem->find("file.bin"), 16);
    EXPECT_FALSE(loaded.result);
    // The size must be checked before the first chunk goes out; a check after reading would
    // already have delivered data.
    EXPECT_TRUE(loaded.chunks.empty());
    fs::remove(root / "file.bin");
    // The old catalogue still lists the file, so the lookup succeeds and it is the load that
    // reports the missing file.
    EXPECT_FALSE(Load(*fileSystem, *fileSystem->find("file.bin"), 16).result);
}

} // namespace
