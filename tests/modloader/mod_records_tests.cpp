// The mod loader's records and helpers: archive names, member keys, the
// pattern rule and the path helpers that keep a mod's files in its folder.
#include <gtest/gtest.h>

#include <xxhash.h>

#include <filesystem>
#include <string>

#include "mod_test_support.h"
#include "modloader/mod_records.h"

namespace fs = std::filesystem;

namespace {

// Checks the helpers that turn what a mod author writes into names, keys and paths the loader can
// compare. Most tests walk a table of inputs and expected results and print the input when a row
// fails. Archive names and patterns are checked as text, member names as hashes that index a mod's
// entries, and paths first as text and then against real folders and links.
TEST(ModRecords, NormaliseArchivePathGivesOneFormPerArchive) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Chr\\Obj.ONE", "chr/obj"},
        {"d:/chr/obj.one", "chr/obj"},
        {"D:\\Chr\\Obj.one", "chr/obj"},
        {"./x.one", "x"},
        {"././x.one", "x"},
        {".one", ""},
        {"one", "one"},
        {"x.one.bak", "x.one.bak"},
        {"voice/e.afs", "voice/e.afs"},
        {"VOICE/E.AFS", "voice/e.afs"},
        {"//x", "x"},
        {"./", ""},
        {".", "."},
        {"/./x", "./x"}, // slashes go after the "./" pairs
        {"a:/b:/c", "b:/c"},
        {":/x", "x"},
        {"stg*/obj.one", "stg*/obj"},
        {"", ""},
    };
    // Only one drive prefix and one ".one" ending come off: "a:/b:/c" keeps "b:/c", and
    // "x.one.bak" is left whole because the ending is not last.
    for (const auto& c : cases) EXPECT_EQ(NormaliseArchivePath(c.in), c.out) << c.in;
}

// The key is the XXH3 hash of the lower-cased name, so every lookup has to go through
// HashMemberName.
TEST(ModRecords, MemberKeysIgnoreLetterCase) {
    EXPECT_EQ(HashMemberName("Ring.TXD"), HashMemberName("ring.txd"));
    EXPECT_EQ(HashMemberName("ring.txd"), XXH3_64bits("ring.txd", 8));
    EXPECT_NE(HashMemberName("ring.txd"), HashMemberName("ring.txd "));
    // The key must cover all 100 characters; a name cut short while being lower-cased would hash
    // differently.
    const std::string longName(100, 'A');
    EXPECT_EQ(HashMemberName(longName), XXH3_64bits(std::string(100, 'a').data(), 100));
}

// A star takes any run, even an empty one or one with slashes, and a question mark takes exactly
// one character. For "a*b" on "abab", stopping at the first b leaves "ab" over, so the star has to
// grow to "ba".
TEST(ModRecords, ThePatternRuleMatchesWholeNames) {
    const struct {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"*.afs", "voice/e.afs", true},
        {"voice/?.afs", "voice/e.afs", true},
        {"voice/?.afs", "voice/ee.afs", false},
        {"stg*", "stg0100/obj", true},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"a", "", false},
        {"**", "abc", true},
        {"a*", "a", true},
        {"*a", "ba", true},
        {"*a", "ab", false},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbYcZ", false},
        {"a*b", "abab", true},
        {"?", "", false},
        {"x?z", "x/z", true},
        {"obj", "obj", true},
        {"obj", "obj2", false},
        {"*b?", "abbc", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchArchivePattern(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;

    ReplaceEntry exact = Entry("voice/e.afs", "a");
    EXPECT_TRUE(ArchiveNameMatches(exact, "voice/e.afs"));
    // Without the pattern flag the two names are compared as plain text, so wildcards in the
    // archive name asked for mean nothing.
    EXPECT_FALSE(ArchiveNameMatches(exact, "voice/?.afs"));
    ReplaceEntry pattern = Entry("voice/?.afs", "a", {}, true);
    EXPECT_TRUE(ArchiveNameMatches(pattern, "voice/j.afs"));
}

TEST(ModRecords, TrimWhitespaceTakesBlanksTabsAndLineEnds) {
    const struct {
        std::string in, out;
    } cases[] = {
        {" \t\r\n", ""}, {"", ""}, {" a b ", "a b"}, {"\ta\n", "a"}, {"\va\f", "\va\f"}, {"x", "x"},
    };
    for (const auto& c : cases) {
        // TrimWhitespace works in place, so each row is copied out of the const table first.
        std::string s = c.in;
        TrimWhitespace(s);
        EXPECT_EQ(s, c.out) << "[" << c.in << "]";
    }
}

// The join is purely textual. In "mods/a" plus "../../../etc" two steps up cancel the two folders
// and the third stays, giving "../etc"; an absolute second part replaces the folder altogether.
// Whether the result lies inside the mod is a separate question for IsPathInsideFolder.
TEST(ModRecords, JoinModPathNormalisesWithoutTouchingFiles) {
    EXPECT_EQ(JoinModPath("mods/a", "sub\\file.txd"), fs::path("mods/a/sub/file.txd"));
    EXPECT_EQ(JoinModPath("./mods/a", "game"), fs::path("mods/a/game"));
    EXPECT_EQ(JoinModPath("mods/a", "x/../y//z"), fs::path("mods/a/y/z"));
    EXPECT_EQ(JoinModPath("mods/a", "../../../etc"), fs::path("../etc"));
    EXPECT_EQ(JoinModPath("mods/a", "/etc/passwd"), fs::path("/etc/passwd"));
    EXPECT_EQ(JoinModPath("mods/a", ""), fs::path("mods/a/"));
}

TEST(ModRecords, IsPathInsideFolderFollowsLinks) {
    TempDir dir;
    const fs::path mod = dir.path() / "mods" / "a";
    fs::create_directories(mod / "sub");
    fs::create_directories(dir.path() / "mods" / "afoo");
    fs::create_directories(dir.path() / "outside");
    fs::create_symlink(dir.path() / "outside", mod / "out");
    fs::create_symlink("sub", mod / "in");
    // The two links point at each other, so resolving either never ends at a real file; such a
    // path counts as outside.
    fs::create_symlink("loop2", mod / "loop1");
    fs::create_symlink("loop1", mod / "loop2");
    // Parts that do not exist yet may still count as inside. The last row needs its explicit
    // length of 11 to keep the text after the zero byte: read as a C string it would end at "sub",
    // which is inside.
    const struct {
        fs::path path;
        bool inside;
    } cases[] = {
        {mod, true},
        {mod / ".", true},
        {mod / "sub" / "x.txd", true},
        {mod / "missing" / "deeper", true},
        {mod / "..", false},
        {mod / "sub" / ".." / ".." / "a" / "sub", true},
        {mod / ".." / "a2", false},
        {mod / "..foo", true},
        {dir.path() / "mods" / "afoo", false}, // shares the folder's name as a prefix only
        {mod / "out" / "file", false},
        {mod / "in" / "file", true},
        {mod / "loop1" / "file", false},
        {"/", false},
        {fs::path(mod.string() + std::string("/sub\0/../..", 11)), false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsPathInsideFolder(mod, c.path), c.inside) << c.path;
    // The folder given relative to the working folder.
    EXPECT_TRUE(IsPathInsideFolder(fs::relative(mod), mod / "sub"));
}

TEST(ModRecords, AddReplaceEntryIndexesByMemberName) {
    ModRecord mod;
    mod.AddReplaceEntry(Entry("a.afs", "x.adx", "f1"));
    mod.AddReplaceEntry(Entry("b", "y.txd", "f2"));
    mod.AddReplaceEntry(Entry("c", "x.adx", "f3"));
    ASSERT_EQ(mod.replaceEntries.size(), 3u);
    // The index holds positions in adding order and ignores the archive, so a user of it still has
    // to compare archive names.
    EXPECT_EQ(mod.replaceIndex.at(HashMemberName("X.ADX")), (std::vector<uint32_t> {0, 2}));
    EXPECT_EQ(mod.replaceIndex.at(HashMemberName("y.txd")), (std::vector<uint32_t> {1}));
    EXPECT_EQ(mod.replaceEntries[2].path, fs::path("f3"));
}

TEST(ModRecords, TheLoadedArchiveLayoutIsTheGames) {
    using namespace loaded_archive;
    EXPECT_EQ(MemberRecord(0x1000, kFirstMember), 0x1000u + 52 + 2 * 56);
    EXPECT_EQ(kMemberSize + 4, kMemberData);
    EXPECT_EQ(kMemberData + 4, kMemberFlags);
    EXPECT_EQ(kMemberFlags + 4, kMemberRecordSize);
    // The sum needs 64 bits; cut to 32 it would come out as 0xFFFFFFFB.
    EXPECT_EQ(MemberRecord(0xFFFFFFFF, 0xFFFFFFFF), 0xFFFFFFFFull + 52 + 56ull * 0xFFFFFFFF); // no wrap
    EXPECT_EQ(ModLoader::GameDirectory, "./game");
}

} // namespace
