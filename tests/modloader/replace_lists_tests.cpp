// replace.ini: archive groups, plain entries, texture additions, and every
// line that is turned away, with the exact log lines a mod author sees.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "mod_test_support.h"
#include "modloader/replace_lists.h"
#include "support/special_files.h"

namespace fs = std::filesystem;

namespace {

// Runs LoadReplaceIni on real files in a temporary mods tree and compares the captured log and the
// resulting entries exactly. A test writes the files it needs, loads a replace.ini through the
// fixture, then inspects the fixture's one mod record, which keeps growing if a test loads twice.
// Dictionary supplies texture dictionaries whose textures differ only in name, so the order of the
// names shows the order of reading.
std::vector<uint8_t> Dictionary(const std::vector<std::string>& names, uint32_t version = 0x1c020037) {
    std::vector<DictionaryTexture> textures;
    for (const std::string& n : names) textures.push_back({n, std::vector<uint8_t>(8, 0x5A), 5});
    return WriteSimpleDictionary(textures, version);
}

// GoogleTest builds a new fixture for each test, so the record starts empty every time. The folder
// is called "M" while the record is "Sample Mod", so the expected log lines show that the record's
// name is printed, not the folder's.
class ReplaceListTest : public ModFolderTest {
protected:
    fs::path ModFolder() const { return Mods() / "M"; }
    fs::path Ini() const { return ModFolder() / "replace.ini"; }
    // Gives a path in the normalised form the log uses; an empty argument gives the mod folder
    // with a trailing slash.
    std::string P(const std::string& relative) const { return (ModFolder() / relative).lexically_normal().string(); }

    // Loads `text` as the mod folder's replace.ini; returns the log.
    std::string Load(const std::string& text, bool fromIncludeFolder = false) {
        // The old replace.ini is overwritten, but entries from an earlier load stay in the record.
        WriteFile(Ini(), text);
        return LoadFile(Ini(), fromIncludeFolder);
    }
    // Loads a file without writing it first, for a replace.ini that is missing, special or in
    // another folder. The mod folder passed on is the same in each case.
    std::string LoadFile(const fs::path& ini, bool fromIncludeFolder) {
        return CaptureLog([&] { LoadReplaceIni(ModFolder(), ini, mod, fromIncludeFolder); });
    }
    // Lists entries as "archive:name" in the order they were added.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const ReplaceEntry& e : mod.replaceEntries) names.push_back(e.archive + ":" + e.name);
        return names;
    }

    ModRecord mod = NamedMod("Sample Mod");
};

TEST_F(ReplaceListTest, PlainEntriesNameAMemberAndAFileOfTheMod) {
    WriteFile(ModFolder() / "files" / "new.dds", "pixels");
    WriteFile(ModFolder() / "voice.adx", "voice");
    // The C++ literal puts two backslashes into the file, and the ini text reads them as one.
    // Blanks and tabs around group names, keys and values are dropped.
    const std::string log = Load("[Chr\\\\Obj.ONE]\nSample.DDS = files\\\\new.dds\n"
                                 "[  *.afs  ]\n V_Intro.ADX\t=  voice.adx \n");
    EXPECT_EQ(log, "");
    ASSERT_EQ(mod.replaceEntries.size(), 2u);
    const ReplaceEntry& dds = mod.replaceEntries[0];
    EXPECT_EQ(dds.archive, "chr/obj");
    EXPECT_EQ(dds.name, "sample.dds");
    EXPECT_EQ(dds.path, ModFolder() / "files" / "new.dds");
    EXPECT_FALSE(dds.archiveIsPattern);
    EXPECT_FALSE(dds.fromIncludeFolder);
    EXPECT_FALSE(dds.isTextureAddition);
    const ReplaceEntry& voice = mod.replaceEntries[1];
    EXPECT_EQ(voice.archive, "*.afs");
    EXPECT_EQ(voice.name, "v_intro.adx");
    // The star in the group name alone makes this a pattern entry; nothing else in the line marks
    // it.
    EXPECT_TRUE(voice.archiveIsPattern);
    EXPECT_EQ(mod.replaceIndex.at(HashMemberName("V_INTRO.adx")), (std::vector<uint32_t> {1}));
}

TEST_F(ReplaceListTest, LinesOutsideAGroupAreRejectedOneByOne) {
    const std::string ini = Ini().string();
    // A group whose name normalises to nothing counts as no group: "[//]" loses its slashes and
    // "[.one]" its ending. Lines starting with "#" are skipped without a message, even after a
    // leading blank.
    const std::string log = Load("a.dds=x\n#c=d\n[   ]\nb.dds=x\n[//]\n c.dds =x\n[.one]\nd.dds=x\n[ok]\n # foo=1\n");
    EXPECT_EQ(log, "[LoadReplaceIni] Sample Mod: " + ini + ": a.dds is not under an [archive] group\n" +
                       "[LoadReplaceIni] Sample Mod: " + ini + ": b.dds is not under an [archive] group\n" +
                       "[LoadReplaceIni] Sample Mod: " + ini + ": c.dds is not under an [archive] group\n" +
                       "[LoadReplaceIni] Sample Mod: " + ini + ": d.dds is not under an [archive] group\n");
    EXPECT_TRUE(mod.replaceEntries.empty());
}

TEST_F(ReplaceListTest, FilesThatAreNotThereOrNotFilesAreReported) {
    fs::create_directories(ModFolder() / "folder");
    fs::create_directories(dir.path() / "elsewhere");
    WriteFile(dir.path() / "elsewhere" / "real.dds", "x");
    WriteFile(ModFolder() / "target.dds", "x");
    // The link's target is a regular file within the mod, so it is the link itself that gets
    // refused.
    fs::create_symlink(ModFolder() / "target.dds", ModFolder() / "link.dds");
    ASSERT_EQ(mkfifo((ModFolder() / "fifo.dds").c_str(), 0644), 0);
    // Opening a FIFO for reading can block until a writer appears, so the guard has to exist
    // before the load starts.
    special_files::HangGuard guard(60);
    // Away.dds and Abs.dds lead to a file that exists outside the mod: they add no entry, and the
    // expected log holds no line for them. Gone.dds points outside too, but at nothing, and is
    // reported as missing.
    const std::string log = Load("[Data\\\\A.one]\n"
                                 "Empty.dds = \n"
                                 "Folder.dds = folder\n"
                                 "Missing.dds = missing.dds\n"
                                 "Link.dds = link.dds\n"
                                 "Fifo.dds = fifo.dds\n"
                                 "Away.dds = ../../elsewhere/real.dds\n"
                                 "Gone.dds = ../../elsewhere/gone.dds\n"
                                 "Abs.dds = " +
                                 (dir.path() / "elsewhere" / "real.dds").string() + "\n");
    // Messages quote the group as the author wrote it, with its capitals and ".one", not in the
    // normalised form used for matching.
    const std::string head = "[LoadReplaceIni] Sample Mod: [Data\\A.one] ";
    EXPECT_EQ(log, head + "Empty.dds: file does not exist: " + P("") + "\n" + head +
                       "Folder.dds: file does not exist: " + P("folder") + "\n" + head +
                       "Missing.dds: file does not exist: " + P("missing.dds") + "\n" + head +
                       "Link.dds: file does not exist: " + P("link.dds") + "\n" + head +
                       "Fifo.dds: file does not exist: " + P("fifo.dds") + "\n" + head +
                       "Gone.dds: file does not exist: " + (dir.path() / "elsewhere" / "gone.dds").string() + "\n");
    // The streamed part is evaluated only when the check fails, so Names()[0] is not read from an
    // empty list.
    EXPECT_TRUE(mod.replaceEntries.empty()) << Names()[0];
}

TEST_F(ReplaceListTest, TextureAdditionsReadTheirDictionariesInListOrder) {
    WriteBytes(ModFolder() / "a.txd", Dictionary({"Ring", "panel"}));
    // A dictionary with another RW version is logged but still used, as "sky" among the added
    // textures shows.
    WriteBytes(ModFolder() / "b.txd", Dictionary({"sky"}, 0x1c020065));
    // Empty items between or after commas are skipped without a message.
    const std::string log = Load("[data/demo.one]\nIcons.TXD += a.txd, ,b.txd,\n");
    EXPECT_EQ(log, "[LoadReplaceIni] Sample Mod: " + P("b.txd") +
                       ": RW version 0x1c020065 does not match the game (0x1c020037)\n");
    ASSERT_EQ(mod.replaceEntries.size(), 1u);
    const ReplaceEntry& e = mod.replaceEntries[0];
    EXPECT_EQ(e.archive, "data/demo");
    EXPECT_EQ(e.name, "icons.txd");
    EXPECT_TRUE(e.isTextureAddition);
    // One entry covers the whole list, and its path is that of the first dictionary.
    EXPECT_EQ(e.path, ModFolder() / "a.txd");
    ASSERT_EQ(e.addedTextures.size(), 3u);
    EXPECT_EQ(e.addedTextures[0].name, "ring");
    EXPECT_EQ(e.addedTextures[1].name, "panel");
    EXPECT_EQ(e.addedTextures[2].name, "sky");
}

TEST_F(ReplaceListTest, AFolderGivesItsDictionariesInPathOrder) {
    // Files are created with "z" before "a", so the expected order cannot come from creation
    // order. Only regular files directly in the folder that end in .txd, in any letter case, are
    // read: the subfolder, the folder named dir.txd and the link are passed over.
    const fs::path folder = ModFolder() / "pack";
    WriteBytes(folder / "z.txd", Dictionary({"z"}));
    WriteBytes(folder / "a.TXD", Dictionary({"a"}));
    WriteBytes(folder / "m.txd.bak", Dictionary({"bak"}));
    WriteBytes(folder / "note.txt", Dictionary({"note"}));
    WriteBytes(folder / "sub" / "deep.txd", Dictionary({"deep"}));
    fs::create_directories(folder / "dir.txd");
    WriteBytes(ModFolder() / "linked.txd", Dictionary({"linked"}));
    fs::create_symlink(ModFolder() / "linked.txd", folder / "k.txd");
    const std::string log = Load("[x]\npack.txd += pack\n");
    EXPECT_EQ(log, "");
    ASSERT_EQ(mod.replaceEntries.size(), 1u);
    std::vector<std::string> names;
    for (const TextureNative& t : mod.replaceEntries[0].addedTextures) names.push_back(t.name);
    EXPECT_EQ(names, (std::vector<std::string> {"a", "z"}));
    EXPECT_EQ(mod.replaceEntries[0].path, folder / "a.TXD");
}

TEST_F(ReplaceListTest, AdditionsThatCannotWorkAreReported) {
    WriteBytes(ModFolder() / "ok.txd", Dictionary({"t"}));
    WriteFile(ModFolder() / "broken.txd", "not a dictionary at all, but long enough");
    // This dictionary is well formed but holds a texture for platform 8, so it fails at the
    // texture and gets a different message from broken.txd.
    WriteBytes(ModFolder() / "pc.txd",
               WriteTextureDictionary({0x1c020037, 0, 1, {WriteTextureNative({"t", {}, 8}, 1)}}));
    WriteBytes(dir.path() / "outside.txd", Dictionary({"out"}));
    // Each bad file in the list gets its own line, and a last line says that no texture was left,
    // so Bad.txd adds no entry. The outside file exists and has no line of its own.
    const std::string log = Load("[g]\n"
                                 "Icons.dds += ok.txd\n"
                                 "+ = ok.txd\n"
                                 ".TXD += ok.txd\n"
                                 "Bad.txd += missing.txd, broken.txd, pc.txd, ../../outside.txd\n");
    const std::string head = "[LoadReplaceIni] Sample Mod: [g] ";
    EXPECT_EQ(log, head + "Icons.dds+= only works on .txd files\n" + head + "+= only works on .txd files\n" + head +
                       "Bad.txd: file does not exist: " + P("missing.txd") + "\n" + head + "Bad.txd: " +
                       P("broken.txd") + ": not a texture dictionary\n" + head + "Bad.txd: " + P("pc.txd") +
                       ": texture is not Xbox platform (platform 8)\n" + head + "Bad.txd+=: no texture to add\n");
    // The name check looks only at the ending, so a bare ".TXD" passes and becomes the one entry.
    EXPECT_EQ(Names(), (std::vector<std::string> {"g:.txd"}));
}

TEST_F(ReplaceListTest, IncludeFolderEntriesShareTheMembersKey) {
    WriteFile(ModFolder() / "a.dds", "x");
    WriteFile(ModFolder() / "extra" / "b.dds", "y");
    // The main list is loaded first, so its entry takes position 0 and the include folder's takes
    // position 1. The second does not replace the first: both stay under one key, told apart by
    // fromIncludeFolder.
    Load("[g]\nsame.dds = a.dds\n");
    WriteFile(ModFolder() / "extra" / "replace.ini", "[g]\nSAME.dds = b.dds\n");
    LoadFile(ModFolder() / "extra" / "replace.ini", true);
    ASSERT_EQ(mod.replaceEntries.size(), 2u);
    EXPECT_FALSE(mod.replaceEntries[0].fromIncludeFolder);
    EXPECT_TRUE(mod.replaceEntries[1].fromIncludeFolder);
    EXPECT_EQ(mod.replaceEntries[1].path, ModFolder() / "extra" / "b.dds"); // relative to its own replace.ini
    EXPECT_EQ(mod.replaceIndex.at(HashMemberName("same.dds")), (std::vector<uint32_t> {0, 1}));
}

TEST_F(ReplaceListTest, AMissingOrOddReplaceIniAddsNothing) {
    // A missing replace.ini is normal and logs nothing. This has to run before the FIFO is made at
    // the same path.
    EXPECT_EQ(LoadFile(Ini(), false), "");
    fs::create_directories(ModFolder());
    ASSERT_EQ(mkfifo(Ini().c_str(), 0644), 0);
    special_files::HangGuard guard(60);
    EXPECT_EQ(LoadFile(Ini(), false),
              "[LoadReplaceIni] " + Ini().string() + ": not a regular file (a FIFO); it is taken as missing\n");
    EXPECT_TRUE(mod.replaceEntries.empty());
}

} // namespace
