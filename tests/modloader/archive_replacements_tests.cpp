// Which replace.ini entry wins a member, and the order texture additions are
// merged in, over two mods' lists.
#include "mod_test_support.h"
#include "modloader/archive_replacements.h"

namespace {

// The member is fixed to demo.txd, so entries differ just in what ranks them: the archive text,
// the include-folder origin and the addition flag. `path` is a label that the tests read back, not
// a file on disk.
ReplaceEntry Ranked(std::string archive, std::string path, bool fromInclude, bool addition = false) {
    const bool pattern = archive.find_first_of("*?") != std::string::npos;
    ReplaceEntry e = Entry(std::move(archive), "demo.txd", path, pattern);
    e.fromIncludeFolder = fromInclude;
    e.isTextureAddition = addition;
    return e;
}

class ArchiveReplacementTest : public ModFolderTest {
protected:
    // A mod holding `entries`, enabled after those before.
    void AddMod(std::vector<ReplaceEntry> entries) {
        // Named after its position: m0 on an empty list, then m1. That position is also what
        // decides which mod is the later one.
        ModRecord mod = NamedMod("m" + std::to_string(LoadedMods.size()));
        for (ReplaceEntry& e : entries) mod.AddReplaceEntry(std::move(e));
        LoadedMods.push_back(std::move(mod));
    }
    // Turns the null of a failed lookup into "none", so a miss compares as text like any label.
    static std::string PathOf(const ReplaceEntry* e) { return e ? e->path.string() : "none"; }
};

TEST_F(ArchiveReplacementTest, TheBestEntryOfTheLatestModThatHasOneWins) {
    // Spelled in another case than the entries' demo.txd, so the matches below also depend on the
    // hash ignoring case.
    const uint64_t key = HashMemberName("Demo.TXD");
    struct Case {
        const char* what;
        std::vector<std::vector<ReplaceEntry>> mods;
        std::string archive;
        std::string expected;
    };
    // In the equal-length case both patterns have 9 characters and first differ at the sixth,
    // where '*' (0x2A) sorts below 'd' (0x64).
    const Case cases[] = {
        {"latest mod",
         {{Ranked("data/demo", "early", false)}, {Ranked("data/demo", "late", false)}},
         "data/demo",
         "late"},
        {"a later mod without a match leaves it to the earlier",
         {{Ranked("data/demo", "early", false)}, {Ranked("data/other", "late", false)}},
         "data/demo",
         "early"},
        {"include folder beats the mod's own",
         {{Ranked("data/demo", "own", false), Ranked("data/*", "include", true)}},
         "data/demo",
         "include"},
        {"exact beats pattern",
         {{Ranked("data/demo", "exact", false), Ranked("data/d*", "pattern", false)}},
         "data/demo",
         "exact"},
        {"longer pattern", {{Ranked("*", "short", false), Ranked("data/*", "long", false)}}, "data/demo", "long"},
        {"equal length: byte-wise smaller",
         {{Ranked("data/d?mo", "q", false), Ranked("data/*emo", "star", false)}},
         "data/demo",
         "star"},
        {"additions never replace", {{Ranked("data/demo", "add", false, true)}}, "data/demo", "none"},
        {"no match", {{Ranked("data/demo", "x", false)}}, "data/else", "none"},
    };
    for (const Case& c : cases) {
        // Mods left from the case before would rank as earlier ones and could answer where "none"
        // is expected.
        LoadedMods.clear();
        for (const std::vector<ReplaceEntry>& mod : c.mods) AddMod(mod);
        EXPECT_EQ(PathOf(FindArchiveReplacement(c.archive, key)), c.expected) << c.what;
    }
    // Runs against the mod the last case left. Its entry does match data/demo, so the miss can
    // come only from the member name.
    EXPECT_EQ(PathOf(FindArchiveReplacement("data/demo", HashMemberName("other.txd"))), "none");
}

TEST_F(ArchiveReplacementTest, AdditionsComeInMergeOrder) {
    AddMod({Ranked("data/demo", "a-include", true, true), Ranked("data/demo", "a-exact", false, true),
            Ranked("data/*", "a-pattern", false, true), Ranked("data/demo", "a-plain", false, false),
            Ranked("*", "a-star", false, true), Ranked("data/d?mo", "a-q", false, true),
            Ranked("data/*emo", "a-staremo", false, true), Ranked("data/else", "a-else", false, true)});
    // Two entries of equal rank keep the order they were added in, and both follow everything from
    // the earlier mod.
    AddMod({Ranked("data/demo", "b-exact", false, true), Ranked("data/demo", "b-exact2", false, true)});
    std::vector<std::string> order;
    for (const ReplaceEntry* e : CollectTextureAdditions("data/demo", HashMemberName("demo.txd")))
        order.push_back(e->path.string());
    const std::vector<std::string> expected = {"a-star",  "a-pattern", "a-q",     "a-staremo",
                                               "a-exact", "a-include", "b-exact", "b-exact2"};
    EXPECT_EQ(order, expected);
}

} // namespace
