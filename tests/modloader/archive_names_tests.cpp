// The archives' member names: the AFS and ONE readers at their limits, and
// the walk of the game folder that keeps the voice archives' names and
// tells a mod author which replacement entries match no archive.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "mod_test_support.h"
#include "modloader/archive_directory.h"
#include "modloader/archive_name_tables.h"
#include "support/guarded_bytes.h"
#include "support/special_files.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;

// Members without data, named prefix0, prefix1 and so on. Members(3) gives m0, m1 and m2, so the
// last name of n members is always prefix followed by n - 1.
std::vector<ArchiveMember> Members(size_t count, const std::string& prefix = "m") {
    std::vector<ArchiveMember> members(count);
    for (size_t i = 0; i < count; ++i) members[i].name = prefix + std::to_string(i);
    return members;
}

// Overwrites four bytes in the byte order of the host. memcpy lets the offset be unaligned;
// nothing checks the range, so at + 4 must not exceed the size of b.
void PutU32(Bytes& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

// Reads `bytes` from memory that ends at a page that faults.
bool ReadGuarded(const Bytes& bytes, bool afs, Names& names) {
    // Declared before the source that reads from it, so it also outlives it. The exact size is
    // passed on: a reader that goes past it touches the faulting page and crashes instead of
    // quietly reading stray bytes.
    GuardedSource guarded(bytes);
    MemoryArchiveSource source(guarded.data(), bytes.size());
    return afs ? ReadAfsMemberNames(source, names) : ReadOneMemberNames(source, names);
}

// Names come back in the order of the members, not sorted: a.adx stays last.
TEST(ArchiveDirectory, ReadsNamesLowerCasedInArchiveOrder) {
    std::vector<ArchiveMember> members = {{"V_Intro.ADX", {1, 2, 3}}, {"b.adx", {4}}, {"A.adx", {}}};
    Names names;
    ASSERT_TRUE(ReadGuarded(WriteAfsArchive(members), true, names));
    EXPECT_EQ(names, (Names {"v_intro.adx", "b.adx", "a.adx"}));
    ASSERT_TRUE(ReadGuarded(WriteOneArchive(members), false, names));
    EXPECT_EQ(names, (Names {"v_intro.adx", "b.adx", "a.adx"}));
    // An archive without members is a success with an empty list, not a failure. names still holds
    // three entries from the call before, so this also shows that the reader clears them.
    ASSERT_TRUE(ReadGuarded(WriteAfsArchive({}), true, names));
    EXPECT_TRUE(names.empty());
}

// The names have 32 and 44 characters and fill their fields to the end, so a reader cannot count
// on a closing zero. The short second member shows that the long name did not spill into the next
// one.
TEST(ArchiveDirectory, FullLengthNamesAreTakenWhole) {
    const std::string afsName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";             // 32
    const std::string oneName = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH"; // 44
    Names names;
    ASSERT_TRUE(ReadGuarded(WriteAfsArchive({{afsName, {}}, {"next", {}}}), true, names));
    EXPECT_EQ(names, (Names {"abcdefghijklmnopqrstuvwxyz012345", "next"}));
    ASSERT_TRUE(ReadGuarded(WriteOneArchive({{oneName, {}}, {"next", {}}}), false, names));
    EXPECT_EQ(names, (Names {"abcdefghijklmnopqrstuvwxyz0123456789abcdefgh", "next"}));
}

// Each limit is tested on both sides: 65536 AFS members and 16384 ONE members are read, one more
// is refused. The refused call starts with a full list from the call before and must leave it
// empty.
TEST(ArchiveDirectory, CountsUpToTheFormatsLimitAreRead) {
    Names names;
    EXPECT_TRUE(ReadGuarded(WriteAfsArchive(Members(65536)), true, names));
    ASSERT_EQ(names.size(), 65536u);
    EXPECT_EQ(names.back(), "m65535");
    EXPECT_FALSE(ReadGuarded(WriteAfsArchive(Members(65537)), true, names));
    EXPECT_TRUE(names.empty());

    EXPECT_TRUE(ReadGuarded(WriteOneArchive(Members(16384)), false, names));
    ASSERT_EQ(names.size(), 16384u);
    EXPECT_EQ(names.back(), "m16383");
    EXPECT_FALSE(ReadGuarded(WriteOneArchive(Members(16385)), false, names));
    EXPECT_TRUE(names.empty());
}

// Each case starts from a valid three-member archive and breaks one thing, mostly by a single
// byte, so that a check which is off by one shows up.
TEST(ArchiveDirectory, DamagedArchivesGiveNoNames) {
    ArchiveLayout afsLayout, oneLayout;
    const Bytes afs = WriteAfsArchive(Members(3), &afsLayout);
    const Bytes one = WriteOneArchive(Members(3), &oneLayout);
    struct Case {
        const char* what;
        Bytes bytes;
        bool afs;
    };
    std::vector<Case> cases;
    Bytes b = afs;
    PutU32(b, 0, 0x00534640);
    cases.push_back({"wrong magic", b, true});
    b = afs;
    // The name table's entry holds its offset and, four bytes later, its size. Three members need
    // 48 * 3 = 144 bytes, and this claims 143.
    PutU32(b, afsLayout.tableOffset + 4, 48 * 3 - 1);
    cases.push_back({"name table one byte short of 48 per member", b, true});
    b = afs;
    // The table needs 144 bytes and is placed at size - 143, so it would end one byte past the
    // file.
    PutU32(b, afsLayout.tableOffset, static_cast<uint32_t>(afs.size() - 48 * 3 + 1));
    cases.push_back({"name table past the end", b, true});
    b = afs;
    // Added in 32 bits, this offset and the table's 144 bytes wrap round to 143, which looks like
    // a place inside the file. The bounds check has to work without that overflow.
    PutU32(b, afsLayout.tableOffset, 0xFFFFFFFF);
    cases.push_back({"name table offset at 4 GiB", b, true});
    cases.push_back({"AFS cut in its entries", Bytes(afs.begin(), afs.begin() + 20), true});
    cases.push_back({"AFS of 7 bytes", Bytes(afs.begin(), afs.begin() + 7), true});
    b = one;
    PutU32(b, oneLayout.countOffset, 4);
    // Four entries of 56 bytes after a header of 176 need 400 bytes; the file gets 399.
    b.resize(176 + 56 * 4 - 1);
    cases.push_back({"ONE entries cut", b, false});
    cases.push_back({"ONE header cut", Bytes(one.begin(), one.begin() + 175), false});
    b = one;
    // Multiplied by 56 this count does not fit in 32 bits, so a size worked out in that width
    // would come out far too small.
    PutU32(b, oneLayout.countOffset, 0xFFFFFFFF);
    cases.push_back({"ONE count at the maximum", b, false});
    for (const Case& c : cases) {
        // Filled beforehand so that the check below can tell a cleared list from one the reader
        // never touched.
        Names names = {"left over"};
        EXPECT_FALSE(ReadGuarded(c.bytes, c.afs, names)) << c.what;
        EXPECT_TRUE(names.empty()) << c.what;
    }
}

TEST(ArchiveDirectory, FilesAreReadWithoutWaitingOnThem) {
    TempDir dir;
    WriteBytes(dir.path() / "v.afs", WriteAfsArchive(Members(2)));
    Names names;
    FileArchiveSource file(dir.path() / "v.afs");
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(ReadAfsMemberNames(file, names));
    EXPECT_EQ(names, (Names {"m0", "m1"}));

    ASSERT_EQ(mkfifo((dir.path() / "f.afs").c_str(), 0644), 0);
    // Set up before the pipe is opened: an ordinary open for reading waits until somebody opens
    // the other end for writing, which never happens here.
    special_files::HangGuard guard(60);
    FileArchiveSource fifo(dir.path() / "f.afs");
    EXPECT_FALSE(fifo.IsOpen());
    // A source that did not open may still be handed to a reader, which then returns false. The
    // missing file below is treated the same way.
    EXPECT_FALSE(ReadAfsMemberNames(fifo, names));
    FileArchiveSource missing(dir.path() / "none.afs");
    EXPECT_FALSE(ReadOneMemberNames(missing, names));
}

// -------------------------------------------------------- the walk

class ArchiveWalkTest : public ModFolderTest {
protected:
    // A kept mod named `name` with entries {archive group, member, addition}.
    void AddMod(const std::string& name, const std::vector<std::tuple<std::string, std::string, bool>>& entries) {
        ModRecord mod = NamedMod(name);
        for (const auto& [group, member, addition] : entries) {
            const std::string archive = NormaliseArchivePath(group);
            // The last argument marks the archive path as a pattern. It is decided by the archive
            // alone; wildcards in the member name do not count.
            ReplaceEntry e = Entry(archive, member, "file", archive.find_first_of("*?") != std::string::npos);
            e.isTextureAddition = addition;
            mod.AddReplaceEntry(std::move(e));
        }
        // Entries go straight into the globals that the walk uses. Mods are appended, so the
        // expected log lines have to follow the order of the AddMod calls.
        LoadedMods.push_back(std::move(mod));
        HasReplaceEntries = true;
    }
    // Runs the walk over the test's game folder and returns what it logged, which the tests
    // compare whole, so an unexpected extra line fails too.
    std::string Walk() {
        return CaptureLog([&] { BuildArchiveNameTables(Game()); });
    }
    // The exact log line for one unmatched entry. An addition shows as "+=" right after the
    // member, as in "[data/x] icons.txd+= matched no archive".
    static std::string NoMatch(const std::string& mod, const std::string& archive, const std::string& member,
                               bool addition = false) {
        return "[Mod Loader] " + mod + ": [" + archive + "] " + member + (addition ? "+=" : "") +
               " matched no archive, check the names\n";
    }
};

// Shows how an entry's path meets a file on disk: case and slash direction do not matter, and
// "data/x" and "DATA\X.one" both reach X.ONE. The backup file is a valid archive inside, but its
// extension keeps it from being taken as one.
TEST_F(ArchiveWalkTest, FindsArchivesInAnyCaseAndSubfolder) {
    WriteBytes(Game() / "data" / "X.ONE", WriteOneArchive({{"Obj.TXD", {1}}, {"b.bin", {}}}));
    WriteBytes(Game() / "sound" / "voice" / "x.Afs", WriteAfsArchive({{"V1.adx", {}}, {"v2.adx", {}}}));
    WriteBytes(Game() / "sound" / "other.afs", WriteAfsArchive({{"o.adx", {}}}));
    WriteBytes(Game() / "data" / "x.one.bak", WriteOneArchive({{"bak.bin", {}}}));
    AddMod("A", {{"data/x", "obj.txd", false},
                 {"DATA\\X.one", "b.bin", false},
                 {"sound/voice/x.afs", "v2.adx", false},
                 {"sound/voice/x", "v1.adx", false}, // an ".afs" archive needs its extension
                 {"data/x.one.bak", "bak.bin", false},
                 {"data/x", "icons.txd", true}});
    // One line for each entry without a match, in the order in which the mod lists them.
    EXPECT_EQ(Walk(), NoMatch("A", "sound/voice/x", "v1.adx") + NoMatch("A", "data/x.one.bak", "bak.bin") +
                          NoMatch("A", "data/x", "icons.txd", true));
    ASSERT_EQ(ArchiveNameTables.size(), 1u); // only the named .afs archive was read
    EXPECT_EQ(ArchiveNameTables.at("sound/voice/x.afs"), (Names {"v1.adx", "v2.adx"}));
}

// A pattern entry is satisfied when one of the archives it covers has the member: star*.adx is
// only in voice_e.afs, yet P's entry for it is not reported. Q asks for it in voice_j.afs alone
// and is.
TEST_F(ArchiveWalkTest, PatternsAndMembersAreMatchedAsWritten) {
    WriteBytes(Game() / "voice_e.afs", WriteAfsArchive({{"hello.adx", {}}, {"star*.adx", {}}}));
    WriteBytes(Game() / "voice_j.afs", WriteAfsArchive({{"hello.adx", {}}}));
    AddMod("P", {{"*.afs", "hello.adx", false},
                 {"voice_?.afs", "star*.adx", false},
                 {"voice_?.afs", "st*.adx", false}, // '*' in a member name is just a character
                 {"zz*", "hello.adx", false}});     // matches no archive file at all
    AddMod("Q", {{"voice_j.afs", "star*.adx", false}});
    EXPECT_EQ(Walk(), NoMatch("P", "voice_?.afs", "st*.adx") + NoMatch("P", "zz*", "hello.adx") +
                          NoMatch("Q", "voice_j.afs", "star*.adx"));
    // Both voice archives are kept although P reaches them through patterns; the keys are the real
    // paths.
    EXPECT_EQ(ArchiveNameTables.size(), 2u);
    EXPECT_EQ(ArchiveNameTables.at("voice_j.afs"), (Names {"hello.adx"}));
}

TEST_F(ArchiveWalkTest, UnreadableVoiceArchivesAreEnteredEmptyAndReported) {
    Bytes badMagic = WriteAfsArchive({{"a.adx", {}}});
    badMagic[0] = 'X';
    WriteBytes(Game() / "magic.afs", badMagic);
    // One member more than the format allows, so the whole archive is refused, even though the a0
    // that the mod asks for is in it.
    WriteBytes(Game() / "many.afs", WriteAfsArchive(Members(65537, "a")));
    ArchiveLayout layout;
    Bytes small = WriteAfsArchive({{"a.adx", {}}, {"b.adx", {}}}, &layout);
    // Two members need a name table of 96 bytes, and this claims 95.
    PutU32(small, layout.tableOffset + 4, 95);
    WriteBytes(Game() / "small.afs", small);
    AddMod("U", {{"magic.afs", "a.adx", false}, {"many.afs", "a0", false}, {"small.afs", "b.adx", false}});
    EXPECT_EQ(Walk(),
              NoMatch("U", "magic.afs", "a.adx") + NoMatch("U", "many.afs", "a0") + NoMatch("U", "small.afs", "b.adx"));
    ASSERT_EQ(ArchiveNameTables.size(), 3u);
    // An archive that was found but could not be read keeps its key with an empty list, unlike one
    // that was never found, which has no key.
    for (const auto& [key, names] : ArchiveNameTables) EXPECT_TRUE(names.empty()) << key;
}

TEST_F(ArchiveWalkTest, LinksToFoldersAreNotFollowedAndOddFilesNotOpened) {
    WriteBytes(dir.path() / "elsewhere" / "far.afs", WriteAfsArchive({{"far.adx", {}}}));
    // The links are made directly in the game folder, so it has to exist first.
    fs::create_directories(Game());
    fs::create_directory_symlink(dir.path() / "elsewhere", Game() / "linked");
    // A link to a file is read, under the name it has in the game folder.
    fs::create_symlink(dir.path() / "elsewhere" / "far.afs", Game() / "near.afs");
    ASSERT_EQ(mkfifo((Game() / "fifo.afs").c_str(), 0644), 0);
    AddMod("L", {{"linked/far.afs", "far.adx", false}, {"near.afs", "far.adx", false}, {"fifo.afs", "x", false}});
    // Must be in place before the walk, which would otherwise hang the run if it opened the pipe.
    special_files::HangGuard guard(60);
    EXPECT_EQ(Walk(), NoMatch("L", "linked/far.afs", "far.adx") + NoMatch("L", "fifo.afs", "x"));
    // Only the linked file is entered. The pipe gets no entry at all, not even an empty one like
    // the damaged archives above.
    ASSERT_EQ(ArchiveNameTables.size(), 1u);
    EXPECT_EQ(ArchiveNameTables.at("near.afs"), (Names {"far.adx"}));
}

// The test puts nothing into the game folder. The log holds the unmatched entry and no further
// message about the folder.
TEST_F(ArchiveWalkTest, AMissingGameFolderEndsTheWalkQuietly) {
    AddMod("M", {{"a.afs", "x", false}});
    EXPECT_EQ(Walk(), NoMatch("M", "a.afs", "x"));
    EXPECT_TRUE(ArchiveNameTables.empty());
}

TEST(ArchiveKey, IsTheNormalisedPathInsideTheGameFolder) {
    TempDir dir;
    const fs::path game = dir.path() / "game";
    fs::create_directories(game / "Sub");
    std::string key;
    // The file need not exist; only its folder was created. The key is relative to the game
    // folder, in lower case, and loses the .one extension, while the .afs below keeps its own.
    ASSERT_TRUE(ArchiveKeyOf(game / "Sub" / "A.ONE", game, key));
    EXPECT_EQ(key, "sub/a");
    // Both paths contain a "." part, so comparing them as plain text would not place the file
    // inside the folder.
    ASSERT_TRUE(ArchiveKeyOf(game / "." / "v.afs", dir.path() / "." / "game", key));
    EXPECT_EQ(key, "v.afs");
    // A linked folder on the way is resolved; a linked file keeps its own name.
    fs::create_directory_symlink(game / "Sub", dir.path() / "alias");
    ASSERT_TRUE(ArchiveKeyOf(dir.path() / "alias" / "x.afs", game, key));
    EXPECT_EQ(key, "sub/x.afs");
    fs::create_symlink(dir.path() / "target.afs", game / "Link.AFS");
    // The link points outside the game folder to a file that is not there. Resolving it fully
    // would lose the game folder, so the key comes from the link's own name.
    ASSERT_TRUE(ArchiveKeyOf(game / "Link.AFS", game, key));
    EXPECT_EQ(key, "link.afs");
}

} // namespace
