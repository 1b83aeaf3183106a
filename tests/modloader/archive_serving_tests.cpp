// The archive member pass and member reads on a loaded archive laid out in
// guest memory: sizes written, bytes delivered, what a reload, a changed
// file, a link, an unnamed archive object or a damaged table does, whose
// file wins under whose additions; the hooks around the demo game's own archive and voice
// routines, and voice starts racing lookups of their path.
#include <sys/mman.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <random>
#include <thread>

#include "archive_writer.h"
#include "guest/demo_files.h"
#include "guest/demo_layout.h"
#include "kernel/mod_files.h"
#include "mod_test_support.h"
#include "modloader/archive_name_tables.h"
#include "modloader/archive_serving.h"
#include "modloader/guest_path_redirect.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "support/file_text.h"
#include "support/guest_entry_call.h"
#include "support/guest_heaps.h"

namespace fs = std::filesystem;

namespace {

// Clear of the image, of GuestLookupTable's rows and of the heaps.
constexpr uint32_t kObject = 0x01400000;
constexpr uint32_t kTable = 0x01401000;
constexpr uint32_t kData = 0x01410000;
constexpr uint32_t kDestination = 0x01480000;
constexpr uint32_t kName = 0x01490000;

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

class ArchiveServingTest : public ModFolderTest {
public:
    static void SetUpTestSuite() {
        SetUpGuestHeaps();
        FillGuestLookupTable(GuestFunctionTable);
    }

protected:
    void SetUp() override {
        ModFolderTest::SetUp();
        ResetArchiveServing();
        base = GuestMemoryBase;
        std::memset(base + kObject, 0, 0x100000);
    }
    void TearDown() override {
        ResetArchiveServing();
        ModFolderTest::TearDown();
    }

    // Lays out archive `inlineName` with `members` (name, bytes, flags), as
    // the game's load leaves it.
    // The member table lies at `table`.
    void LoadArchive(const std::string& inlineName, const std::vector<ArchiveMember>& members,
                     uint32_t table = kTable) {
        std::memset(base + kObject, 0, 64);
        std::memcpy(base + kObject, inlineName.data(), inlineName.size());
        GuestStore<uint32_t>(base, kObject + loaded_archive::kOwnedBuffer, kData);
        GuestStore<uint32_t>(base, kObject + loaded_archive::kMemberTable, table);
        GuestStore<uint32_t>(base, table + loaded_archive::kTableCount, uint32_t(members.size()));
        uint32_t data = kData;
        for (size_t i = 0; i < members.size(); ++i) {
            const uint32_t record = uint32_t(loaded_archive::MemberRecord(table, uint32_t(i + 2)));
            std::memset(base + record, 0, loaded_archive::kMemberRecordSize);
            std::memcpy(base + record, members[i].name.data(), members[i].name.size());
            GuestStore<uint32_t>(base, record + loaded_archive::kMemberSize, uint32_t(members[i].data.size()));
            GuestStore<uint32_t>(base, record + loaded_archive::kMemberData, data);
            GuestStore<uint32_t>(base, record + loaded_archive::kMemberFlags, members[i].flags);
            std::memcpy(base + data, members[i].data.data(), members[i].data.size());
            data += uint32_t(members[i].data.size() + 16);
        }
    }

    uint32_t SizeOf(uint32_t index) {
        const uint32_t table = GuestLoad<uint32_t>(base, kObject + loaded_archive::kMemberTable);
        return GuestLoad<uint32_t>(base,
                                   uint32_t(loaded_archive::MemberRecord(table, index)) + loaded_archive::kMemberSize);
    }

    // Member `index` as a read delivers it, or "game" when the game reads it.
    std::string Read(int32_t index) {
        std::memset(base + kDestination, 0, 0x1000);
        std::optional<uint32_t> n = ServeArchiveMember(base, kObject, index, kDestination);
        if (!n) return "game";
        return std::string(reinterpret_cast<const char*>(base + kDestination), *n);
    }

    // A mod replacing data/demo's demo.bin by `file` and adding texture "new"
    // to its demo.txd.
    void AddMod(const fs::path& file) {
        ModRecord mod = NamedMod("A");
        mod.AddReplaceEntry(Entry("data/demo", "demo.bin", file));
        ReplaceEntry addition = Entry("data/demo", "demo.txd", Mods() / "A" / "t.txd");
        addition.isTextureAddition = true;
        addition.addedTextures.push_back({"new", WriteTextureNative({"new", {1, 2, 3, 4}}, kGameDictionaryVersion)});
        mod.AddReplaceEntry(std::move(addition));
        LoadedMods.push_back(std::move(mod));
        HasReplaceEntries = true;
    }

    uint8_t* base = nullptr;
};

TEST_F(ArchiveServingTest, TheMemberPassRecordsWhatReadsDeliver) {
    const fs::path file = Mods() / "A" / "demo.bin";
    WriteFile(file, "the mod's bytes");
    AddMod(file);
    const std::vector<uint8_t> txd = WriteSimpleDictionary({{"old", {9, 9}}});
    LoadArchive("Data\\Demo.ONE", {{"DEMO.BIN", Bytes("game bytes"), 0},
                                   {"demo.txd", PackArchiveMember(txd), loaded_archive::kMemberCompressed},
                                   {"other.bin", Bytes("other"), 0}});
    GuestStore<uint32_t>(base, uint32_t(loaded_archive::MemberRecord(kTable, 3)) + loaded_archive::kMemberSize,
                         uint32_t(txd.size()));
    const std::string log = CaptureLog([&] { ApplyArchiveReplacements(base, kObject); });

    const std::vector<uint8_t> merged = WriteSimpleDictionary({{"old", {9, 9}}, {"new", {1, 2, 3, 4}}});
    EXPECT_EQ(SizeOf(2), 15u);
    EXPECT_EQ(SizeOf(3), merged.size());
    EXPECT_EQ(SizeOf(4), 5u);
    std::string readLog;
    readLog = CaptureLog([&] {
        EXPECT_EQ(Read(2), "the mod's bytes");
        EXPECT_EQ(Read(3), std::string(merged.begin(), merged.end()));
    });
    EXPECT_NE(readLog.find("Loading file: \"" + file.string() + "\""), std::string::npos) << readLog;
    EXPECT_NE(readLog.find("Loading merged file: \"demo.txd\""), std::string::npos) << readLog;
    EXPECT_NE(log.find("[data/demo] demo.txd: 2 textures, 1 added by mods"), std::string::npos) << log;
    for (int32_t index : {4, 0, 1, -1, 5, INT32_MIN}) EXPECT_EQ(Read(index), "game") << index;

    // A file that grows is delivered up to the recorded size; one that
    // shrinks delivers what is left.
    WriteFile(file, "the mod's bytes and more");
    EXPECT_EQ(Read(2), "the mod's bytes");
    WriteFile(file, "short");
    EXPECT_EQ(Read(2), "short");
    fs::remove(file);
    EXPECT_EQ(Read(2), "game");

    // Loading the object again from an archive nobody touches drops it all.
    LoadArchive("data/else.one", {{"demo.bin", Bytes("game bytes"), 0}});
    ApplyArchiveReplacements(base, kObject);
    EXPECT_EQ(SizeOf(2), 10u);
    EXPECT_EQ(Read(2), "game");
}

TEST_F(ArchiveServingTest, UnnamedObjectsLinksAndCaseTwins) {
    const fs::path file = Mods() / "A" / "demo.bin";
    WriteFile(file, "mod");
    AddMod(file);
    // Without an inline name and never opened by name: nothing is served.
    LoadArchive("", {{"demo.bin", Bytes("game"), 0}, {"Demo.BIN", Bytes("twin"), 0}});
    ApplyArchiveReplacements(base, kObject);
    EXPECT_EQ(SizeOf(2), 4u);
    EXPECT_EQ(Read(2), "game");
    // Opened by name: both case twins are served the same file.
    std::memcpy(base + kName, "D:\\DATA\\demo.one", 17);
    RememberArchiveFileName(base, kObject, kName);
    ApplyArchiveReplacements(base, kObject);
    EXPECT_EQ(Read(2), "mod");
    EXPECT_EQ(Read(3), "mod");

    // A replacement reached through a final link is never opened.
    fs::remove(file);
    fs::create_symlink(Mods() / "A" / "elsewhere.bin", file);
    WriteFile(Mods() / "A" / "elsewhere.bin", "linked");
    LoadArchive("", {{"demo.bin", Bytes("game"), 0}, {"Demo.BIN", Bytes("twin"), 0}}); // keeps its file name
    ApplyArchiveReplacements(base, kObject);
    EXPECT_EQ(SizeOf(2), 4u);
    EXPECT_EQ(Read(2), "game");
}

TEST_F(ArchiveServingTest, WithoutReplaceEntriesNothingChanges) {
    LoadArchive("data/demo.one", {{"demo.bin", Bytes("game"), 0}});
    ApplyArchiveReplacements(base, kObject);
    EXPECT_EQ(SizeOf(2), 4u);
    EXPECT_EQ(Read(2), "game");
}

TEST_F(ArchiveServingTest, ReadsRacingReloadsDeliverWholeMembers) {
    AddMod(Mods() / "A" / "none.bin");
    const std::vector<uint8_t> txd = WriteSimpleDictionary({{"old", std::vector<uint8_t>(4000, 7)}});
    LoadArchive("data/demo.one", {{"demo.txd", txd, 0}});
    const std::vector<uint8_t> merged =
        WriteSimpleDictionary({{"old", std::vector<uint8_t>(4000, 7)}, {"new", {1, 2, 3, 4}}});
    CaptureLog([&] {
        ApplyArchiveReplacements(base, kObject);
        std::atomic<bool> done {false};
        std::thread reloads([&] {
            for (int i = 0; i < 300; ++i) {
                // Each pass patches the game's bytes afresh and publishes new
                // shared bytes while reads may still hold the old ones.
                GuestStore<uint32_t>(base,
                                     uint32_t(loaded_archive::MemberRecord(kTable, 2)) + loaded_archive::kMemberSize,
                                     uint32_t(txd.size()));
                ApplyArchiveReplacements(base, kObject);
            }
            done = true;
        });
        while (!done) {
            std::optional<uint32_t> n = ServeArchiveMember(base, kObject, 2, kDestination);
            // The object always has its member recorded, and whole.
            if (!n || *n != merged.size() || std::memcmp(base + kDestination, merged.data(), *n) != 0) {
                ADD_FAILURE() << "a read delivered " << (n ? std::to_string(*n) : "nothing");
                break;
            }
        }
        reloads.join();
    });
}

// The member pass and reads over damaged tables and records: a table laid
// out against the end of guest memory (a no-access page after it where that
// address is free), its count, sizes, data addresses, flags and bytes
// rewritten with fixed seeds (named on failure). Nothing is read or written
// outside guest memory, and a read delivers at most the size the pass
// recorded, which its record then holds.
TEST_F(ArchiveServingTest, DamagedTablesAndRecordsStayInsideGuestMemory) {
    void* guard =
        mmap(base + kGuestMemorySize, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    const fs::path file = Mods() / "A" / "demo.bin";
    WriteFile(file, "the mod's bytes");
    AddMod(file);
    const std::vector<uint8_t> txd = WriteSimpleDictionary({{"old", {9, 9}}, {"new", {5}}});
    const std::vector<ArchiveMember> members = {{"demo.bin", Bytes("game bytes"), 0},
                                                {"demo.txd", PackArchiveMember(txd), loaded_archive::kMemberCompressed},
                                                {"other.bin", Bytes("other"), 0}};
    const auto tableBytes = uint32_t(loaded_archive::MemberRecord(0, uint32_t(members.size()) + 2));
    const auto table = uint32_t(kGuestMemorySize - tableBytes);
    LoadArchive("data/demo.one", members, table);
    GuestStore<uint32_t>(base, uint32_t(loaded_archive::MemberRecord(table, 3)) + loaded_archive::kMemberSize,
                         uint32_t(txd.size()));
    const std::vector<uint8_t> pristine(base + table, base + kGuestMemorySize);

    // The u32 fields worth rewriting: the count and each record's size,
    // data address and flags. Data addresses stay off the guest's null page,
    // which the game never keeps data in (reading it faults, with or without
    // mods).
    struct Field {
        uint32_t address;
        bool isAddress;
    };
    std::vector<Field> fields = {{table + loaded_archive::kTableCount, false}};
    for (uint32_t i = 2; i < members.size() + 2; ++i) {
        const auto record = uint32_t(loaded_archive::MemberRecord(table, i));
        fields.push_back({record + loaded_archive::kMemberSize, false});
        fields.push_back({record + loaded_archive::kMemberData, true});
        fields.push_back({record + loaded_archive::kMemberFlags, false});
    }
    const uint32_t values[] = {0,          1,          2,          3,     0x7FFFFFFF, 0x80000000,
                               0xFFFFFFFF, 0xFFFFFFF0, 0xFFFFFFFC, table, kData,      0x10000};
    const uint32_t addresses[] = {kGuestPageZeroSize, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                  0xFFFFFFF0,         0xFFFFFFFC, table,      kData + 1};
    CaptureLog([&] {
        for (uint32_t seed = 0; seed < 3000; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            std::mt19937 rng(seed);
            std::memcpy(base + table, pristine.data(), pristine.size());
            for (int change = 1 + int(rng() % 4); change > 0; --change) {
                if (rng() % 3 == 0) base[table + rng() % tableBytes] ^= uint8_t(1u << (rng() % 8));
                else if (const Field& field = fields[rng() % fields.size()]; field.isAddress)
                    GuestStore<uint32_t>(base, field.address, addresses[rng() % std::size(addresses)]);
                else GuestStore<uint32_t>(base, field.address, values[rng() % std::size(values)]);
            }
            ApplyArchiveReplacements(base, kObject);
            const uint32_t count = GuestLoad<uint32_t>(base, table + loaded_archive::kTableCount);
            for (int32_t index : {-1, 0, 1, 2, 3, 4, 5, INT32_MAX}) {
                for (uint32_t destination : {kDestination, uint32_t(kGuestMemorySize - 8)}) {
                    const std::optional<uint32_t> n = ServeArchiveMember(base, kObject, index, destination);
                    if (!n) continue;
                    ASSERT_GE(index, 2);
                    ASSERT_LT(uint64_t(index), uint64_t(count) + 2);
                    EXPECT_LE(*n, SizeOf(uint32_t(index))) << index;
                    EXPECT_LE(uint64_t(destination) + *n, kGuestMemorySize) << index;
                }
            }
        }
    });
    if (guard != MAP_FAILED) munmap(guard, 4096);
}

// ------------------------------------------------------------- the hooks
// The game's own routines they wrap are the demo game's (guest/demo_archives.h).

constexpr uint32_t kStackTop = 0x01600000;
constexpr uint32_t kCompletionObject = 0x01450000;

// Puts the bytes of `file` at kData as the file the archive object owns, the
// way the game's open by name leaves it.
void OwnFile(uint8_t* base, const std::vector<uint8_t>& file) {
    std::memset(base + kObject, 0, 64);
    std::memcpy(base + kData, file.data(), file.size());
    GuestStore<uint32_t>(base, kObject + loaded_archive::kOwnedBuffer, kData);
    GuestStore<uint32_t>(base, kObject + demo::kArchiveFileSize, uint32_t(file.size()));
}

TEST_F(ArchiveServingTest, HooksServeThroughTheGameRoutinesConventions) {
    const fs::path file = Mods() / "A" / "demo.bin";
    WriteFile(file, "the mod's bytes");
    AddMod(file);
    OwnFile(base, WriteOneArchive({{"demo.bin", Bytes("game bytes"), 0}, {"other.bin", Bytes("other"), 0}}));
    std::memcpy(base + kName, "d:\\data\\demo.one", 17);

    // The game's open finds no such file here: its result stays, the object
    // keeps its file, and the name is remembered all the same.
    X86Context open = ContextWithStackArgs(base, kStackTop, {kName}, kObject, 0xEAEAEAEA);
    CaptureLog([&] { RememberLoadedFileName(open, base); });
    EXPECT_EQ(open.eax, 0u);
    EXPECT_EQ(open.esp, kStackTop + 8);
    EXPECT_EQ(GuestLoad<uint32_t>(base, kObject + loaded_archive::kOwnedBuffer), kData);

    // The game's load lays the file out as the member table; then the
    // member pass writes the replacement's size into its record.
    X86Context load = ContextWithStackArgs(base, kStackTop, {kObject});
    ApplyArchiveReplacementsHook(load, base);
    EXPECT_EQ(load.eax, 2u);
    EXPECT_EQ(load.esp, kStackTop + 8);
    ASSERT_NE(GuestLoad<uint32_t>(base, kObject + loaded_archive::kMemberTable), 0u);
    EXPECT_EQ(SizeOf(2), 15u);
    EXPECT_EQ(SizeOf(3), 5u);

    struct Case {
        int32_t index;
        uint32_t completion;
        const char* delivered; // nullptr: nothing read
    };
    for (const Case c : {Case {2, kCompletionObject, "the mod's bytes"}, Case {2, 0, "the mod's bytes"},
                         Case {3, kCompletionObject, "other"}, Case {1, kCompletionObject, nullptr},
                         Case {4, 0, nullptr}, Case {-1, kCompletionObject, nullptr}}) {
        std::memset(base + kCompletionObject, 0, 12);
        std::memset(base + kDestination, 0, 64);
        X86Context read = ContextWithStackArgs(base, kStackTop, {uint32_t(c.index), kDestination, c.completion, 77},
                                               kObject, 0xEAEAEAEA);
        const std::string log = CaptureLog([&] { ReadArchiveMemberHook(read, base); });
        EXPECT_EQ(read.esp, kStackTop + 20) << c.index;
        const uint32_t n = c.delivered ? uint32_t(strlen(c.delivered)) : 0;
        EXPECT_EQ(read.eax, n) << c.index;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(base + kDestination)), c.delivered ? c.delivered : "")
            << c.index;
        // The read completes on the completion object with (bytes, value).
        const bool completes = c.delivered && c.completion;
        EXPECT_EQ(GuestLoad<uint32_t>(base, kCompletionObject), completes ? 1u : 0u) << c.index;
        EXPECT_EQ(GuestLoad<uint32_t>(base, kCompletionObject + 4), completes ? n : 0u) << c.index;
        EXPECT_EQ(GuestLoad<uint32_t>(base, kCompletionObject + 8), completes ? 77u : 0u) << c.index;
        // Only the mod's member is told as served.
        EXPECT_EQ(log.find("Loading file") != std::string::npos, c.index == 2) << c.index << log;
    }
}

// A later mod's file under an earlier mod's additions: the later mod's
// dictionary is the base, the earlier mod's textures are merged into it; and
// without the addition the later mod's file is served as it is.
TEST_F(ArchiveServingTest, AnEarlierModsTexturesMergeIntoALaterModsFile) {
    ModRecord early = NamedMod("Early");
    ReplaceEntry addition = Entry("data/demo", "demo.txd", Mods() / "Early" / "add.txd");
    addition.isTextureAddition = true;
    addition.addedTextures.push_back({"ring", WriteTextureNative({"ring", {7, 7, 7, 7}}, kGameDictionaryVersion)});
    addition.addedTextures.push_back({"new", WriteTextureNative({"new", {1, 2, 3}}, kGameDictionaryVersion)});
    early.AddReplaceEntry(std::move(addition));
    const fs::path laterFile = Mods() / "Later" / "demo.txd";
    WriteBytes(laterFile, WriteSimpleDictionary({{"panel", {5, 5}}, {"ring", {6, 6}}}));
    ModRecord later = NamedMod("Later");
    later.AddReplaceEntry(Entry("data/demo", "demo.txd", laterFile));
    LoadedMods.push_back(std::move(early));
    LoadedMods.push_back(std::move(later));
    HasReplaceEntries = true;

    LoadArchive("data/demo.one", {{"demo.txd", WriteSimpleDictionary({{"ring", {9, 9}}}), 0}});
    const std::string log = CaptureLog([&] { ApplyArchiveReplacements(base, kObject); });
    const std::vector<uint8_t> merged =
        WriteSimpleDictionary({{"panel", {5, 5}}, {"ring", {7, 7, 7, 7}}, {"new", {1, 2, 3}}});
    EXPECT_EQ(SizeOf(2), merged.size());
    EXPECT_EQ(Read(2), std::string(merged.begin(), merged.end()));
    EXPECT_NE(log.find("[data/demo] demo.txd: texture ring replaced"), std::string::npos) << log;
    EXPECT_NE(log.find("[data/demo] " + laterFile.string() + ": 3 textures, 1 added by mods"), std::string::npos)
        << log;

    // The later mod alone: its file is served whole.
    LoadedMods.erase(LoadedMods.begin());
    ApplyArchiveReplacements(base, kObject);
    const std::string plain = ReadFileText(laterFile);
    EXPECT_EQ(SizeOf(2), plain.size());
    EXPECT_EQ(Read(2), plain);
}

TEST_F(ArchiveServingTest, VoiceStartsOfReplacedMembersGoByName) {
    ModLoader::ResetRedirection();
    SetGuestPathRedirect(&ModLoader::RedirectGuestPath);
    const fs::path file = Mods() / "A" / "m1.adx";
    const std::string voice = "the mod's voice line";
    WriteFile(file, voice);
    ModRecord mod = NamedMod("A");
    mod.AddReplaceEntry(Entry("*.afs", "m1.adx", file, true));
    LoadedMods.push_back(std::move(mod));
    HasReplaceEntries = true;
    ArchiveNameTables["sound/voice_e.afs"] = {"M0.adx", "M1.adx"};
    ArchiveNameTables["sound/voice_j.afs"] = {};
    // No such archive in this test's game folder: the game's start by index
    // reads nothing (its result 0) but records how it was started.
    std::memcpy(base + kName, "sound\\voice_e.afs", 18);
    std::memcpy(base + kName + 32, "SOUND/voice_j.afs", 18);
    GuestStore<uint32_t>(base, demo::kVoiceArchiveNamePointers + 4, kName);
    GuestStore<uint32_t>(base, demo::kVoiceArchiveNamePointers, kName + 32);

    struct Case {
        const char* what;
        uint32_t language, mode, index;
        bool byName;
    };
    const Case cases[] = {
        {"replaced member", 1, 0, 1, true},  {"member no mod replaces", 1, 0, 0, false},
        {"past the names", 1, 0, 2, false},  {"another mode", 1, 1, 1, false},
        {"empty name list", 0, 0, 1, false},
    };
    constexpr uint32_t kStream = 0x01450100;
    for (const Case& c : cases) {
        std::memset(base + kStream, 0, demo::kVoiceStreamSize);
        GuestStore<uint32_t>(base, kStackTop - 4, 0);
        GuestStore<uint32_t>(base, demo::kVoiceLanguageWord, c.language);
        X86Context ctx = ContextWithStackArgs(base, kStackTop, {kStream, c.mode, c.index}, 0, 0xAAAA);
        ctx.ebx = 0xB0;
        ctx.esi = 0x51;
        ctx.edi = 0xD1;
        const std::string log = CaptureLog([&] { RedirectVoiceStreamHook(ctx, base); });
        EXPECT_EQ(ctx.esp, kStackTop + 4) << c.what;
        EXPECT_EQ(ctx.ebx, 0xB0u) << c.what;
        EXPECT_EQ(ctx.esi, 0x51u) << c.what;
        EXPECT_EQ(ctx.edi, 0xD1u) << c.what;
        auto stream = [&](uint32_t field) { return GuestLoad<uint32_t>(base, kStream + field); };
        EXPECT_EQ(stream(demo::kVoiceStartedBy), c.byName ? demo::kVoiceStartedByName : demo::kVoiceStartedByIndex)
            << c.what;
        if (c.byName) {
            // Started by the member's name from the path buffer 272 bytes
            // below the caller's stack, with (0, 0xFFFFF) above the fresh
            // context's return slot; the caller's eax stays. The game's open
            // of that name reached the mod's file.
            EXPECT_EQ(ctx.eax, 0xAAAAu);
            EXPECT_EQ(stream(demo::kVoiceName), kStackTop - 272);
            EXPECT_STREQ(reinterpret_cast<const char*>(base + kStackTop - 272), "sound/voice_e.afs/M1.adx");
            EXPECT_EQ(stream(demo::kVoiceOffset), 0u);
            EXPECT_EQ(stream(demo::kVoiceLength), 0xFFFFFu);
            EXPECT_EQ(stream(demo::kVoiceBytes), voice.size());
            EXPECT_EQ(stream(demo::kVoiceChecksum),
                      demo::ByteChecksum(reinterpret_cast<const uint8_t*>(voice.data()), voice.size()));
            EXPECT_NE(log.find("[Mod Loader] Loading file: \"" + file.string() + "\""), std::string::npos) << log;
        } else {
            // The game's start by index, with esi, ebx and edi as it takes
            // them and the caller's kept on the stack around it; its eax
            // is the result.
            EXPECT_EQ(ctx.eax, 0u) << c.what;
            EXPECT_EQ(stream(demo::kVoiceMode), c.mode) << c.what;
            EXPECT_EQ(stream(demo::kVoiceIndex), c.index) << c.what;
            EXPECT_EQ(GuestLoad<uint32_t>(base, kStackTop - 4), 0xB0u) << c.what;
            EXPECT_EQ(log.find("Loading file"), std::string::npos) << c.what << log;
        }
    }
    SetGuestPathRedirect(nullptr);
    ModLoader::ResetRedirection();
}

// Voice starts entering their path into RedirectMap while another thread
// looks that path up (every spelling a lookup of its own, past its thread's
// cache): each answer is the mod's file or, before the first start, empty.
TEST_F(ArchiveServingTest, VoiceStartsRaceLookups) {
    ModLoader::ResetRedirection();
    SetGuestPathRedirect(&ModLoader::RedirectGuestPath);
    const fs::path file = Mods() / "A" / "m1.adx";
    WriteFile(file, "voice");
    ModRecord mod = NamedMod("A");
    mod.AddReplaceEntry(Entry("sound/voice_e.afs", "m1.adx", file));
    LoadedMods.push_back(std::move(mod));
    HasReplaceEntries = true;
    ArchiveNameTables["sound/voice_e.afs"] = {"m0.adx", "m1.adx"};
    std::memcpy(base + kName, "d:\\sound\\voice_e.afs", 21);
    GuestStore<uint32_t>(base, demo::kVoiceArchiveNamePointers + 4, kName);
    GuestStore<uint32_t>(base, demo::kVoiceLanguageWord, 1);
    constexpr uint32_t kStream = 0x01450100;
    std::memset(base + kStream, 0, demo::kVoiceStreamSize);

    CaptureLog([&] {
        std::atomic<bool> started {false}, done {false};
        std::thread starts([&] {
            for (int i = 0; i < 64; ++i) {
                X86Context ctx = ContextWithStackArgs(base, kStackTop, {kStream, 0, 1});
                RedirectVoiceStreamHook(ctx, base);
                started = true;
            }
            done = true;
        });
        // Spellings of the path by the letter case of its letters: each a
        // cache key of its own, all the same RedirectMap key.
        const std::string path = "sound/voice_e.afs/m1.adx";
        std::vector<size_t> letters;
        for (size_t c = 0; c < path.size(); ++c)
            if (std::isalpha(static_cast<unsigned char>(path[c]))) letters.push_back(c);
        for (uint32_t spelling = 0; !done && spelling < (1u << letters.size()); ++spelling) {
            std::string guest = path;
            for (size_t bit = 0; bit < letters.size(); ++bit)
                if (spelling >> bit & 1) guest[letters[bit]] = char(std::toupper(guest[letters[bit]]));
            const bool after = started;
            const fs::path answer = ModLoader::RedirectGuestPath(guest);
            if (answer != file && (after || !answer.empty())) {
                ADD_FAILURE() << guest << " answered \"" << answer.string() << "\"";
                break;
            }
        }
        starts.join();
    });
    EXPECT_EQ(GuestLoad<uint32_t>(base, kStream + demo::kVoiceStarts), 64u);
    EXPECT_EQ(GuestLoad<uint32_t>(base, kStream + demo::kVoiceBytes), 5u);
    SetGuestPathRedirect(nullptr);
    ModLoader::ResetRedirection();
}

} // namespace
