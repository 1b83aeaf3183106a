// The archive member pass and member reads on a loaded archive laid out in
// guest memory: sizes written, bytes delivered, what a reload, a changed
// file, a link or an unnamed archive object does.
#include <atomic>
#include <cstring>
#include <thread>

#include "archive_writer.h"
#include "guest/stand_in.h"
#include "mod_test_support.h"
#include "modloader/archive_name_tables.h"
#include "modloader/archive_serving.h"
#include "modloader/guest_path_redirect.h"
#include "runtime/guest_memory.h"
#include "support/guest_entry_call.h"

namespace fs = std::filesystem;

namespace {

// Guest addresses, used as offsets from `base`. All five lie in the 0x100000 bytes that SetUp
// clears from kObject on, so each test starts with a zeroed object, table, data area, destination
// and name.
constexpr uint32_t kObject = 0x00600000;
constexpr uint32_t kTable = 0x00601000;
constexpr uint32_t kData = 0x00610000;
constexpr uint32_t kDestination = 0x00680000;
constexpr uint32_t kName = 0x00690000;

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

class ArchiveServingTest : public ModFolderTest {
public:
    static void SetUpTestSuite() {
        // Guest memory is reserved once and then kept, so a suite that ran earlier in the same
        // program may already have set the base.
        if (!GuestMemoryBase) {
            ASSERT_TRUE(ReserveGuestMemory());
        }
    }

protected:
    void SetUp() override {
        ModFolderTest::SetUp();
        // Every test loads its archive at the same kObject, so what one test recorded for that
        // address must be gone before the next one reads.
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
    void LoadArchive(const std::string& inlineName, const std::vector<ArchiveMember>& members) {
        // Clears what the previous load left, so that a shorter inline name ends in a zero and an
        // empty one reads as no name.
        std::memset(base + kObject, 0, 64);
        std::memcpy(base + kObject, inlineName.data(), inlineName.size());
        GuestStore<uint32_t>(base, kObject + loaded_archive::kOwnedBuffer, kData);
        GuestStore<uint32_t>(base, kObject + loaded_archive::kMemberTable, kTable);
        GuestStore<uint32_t>(base, kTable + loaded_archive::kTableCount, uint32_t(members.size()));
        uint32_t data = kData;
        for (size_t i = 0; i < members.size(); ++i) {
            // The first member has index 2, so n members take indices 2 to n + 1. Indices 0 and 1
            // name no member.
            const uint32_t record = uint32_t(loaded_archive::MemberRecord(kTable, uint32_t(i + 2)));
            std::memset(base + record, 0, loaded_archive::kMemberRecordSize);
            std::memcpy(base + record, members[i].name.data(), members[i].name.size());
            // This is the length of the bytes as passed in. For a packed member the caller has to
            // store the unpacked length afterwards.
            GuestStore<uint32_t>(base, record + loaded_archive::kMemberSize, uint32_t(members[i].data.size()));
            GuestStore<uint32_t>(base, record + loaded_archive::kMemberData, data);
            GuestStore<uint32_t>(base, record + loaded_archive::kMemberFlags, members[i].flags);
            std::memcpy(base + data, members[i].data.data(), members[i].data.size());
            // Leaves a gap of 16 bytes between members: after the 10 bytes of "game bytes" at
            // kData the next one starts at kData + 26.
            data += uint32_t(members[i].data.size() + 16);
        }
    }

    uint32_t SizeOf(uint32_t index) {
        return GuestLoad<uint32_t>(base,
                                   uint32_t(loaded_archive::MemberRecord(kTable, index)) + loaded_archive::kMemberSize);
    }

    // Member `index` as a read delivers it, or "game" when the game reads it.
    std::string Read(int32_t index) {
        // Wipes the start of the destination so that bytes of an earlier read can't pass for
        // delivered ones.
        std::memset(base + kDestination, 0, 0x1000);
        std::optional<uint32_t> n = ServeArchiveMember(base, kObject, index, kDestination);
        // An empty result leaves the read to the game. It differs from a count of 0, which would
        // come back as an empty string.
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
        // The texture travels in the entry as ready native bytes, which is why the merge works
        // although no test writes t.txd.
        addition.addedTextures.push_back({"new", WriteTextureNative({"new", {1, 2, 3, 4}}, kGameDictionaryVersion)});
        mod.AddReplaceEntry(std::move(addition));
        LoadedMods.push_back(std::move(mod));
        // Set by hand because the mod is pushed straight into LoadedMods.
        HasReplaceEntries = true;
    }

    uint8_t* base = nullptr;
};

TEST_F(ArchiveServingTest, TheMemberPassRecordsWhatReadsDeliver) {
    const fs::path file = Mods() / "A" / "demo.bin";
    WriteFile(file, "the mod's bytes");
    AddMod(file);
    const std::vector<uint8_t> txd = WriteSimpleDictionary({{"old", {9, 9}}});
    // The inline name has a backslash, capitals and an extension, while the mod's entry says
    // data/demo. The replacement is found only if the name is brought to that form first; the
    // member name DEMO.BIN likewise has to match demo.bin.
    LoadArchive("Data\\Demo.ONE", {{"DEMO.BIN", Bytes("game bytes"), 0},
                                   {"demo.txd", PackArchiveMember(txd), loaded_archive::kMemberCompressed},
                                   {"other.bin", Bytes("other"), 0}});
    // Index 3 is the packed demo.txd. LoadArchive stored its packed length, but the size field has
    // to give the unpacked one.
    GuestStore<uint32_t>(base, uint32_t(loaded_archive::MemberRecord(kTable, 3)) + loaded_archive::kMemberSize,
                         uint32_t(txd.size()));
    const std::string log = CaptureLog([&] { ApplyArchiveReplacements(base, kObject); });

    // The game's texture stays first and the mod's is appended. A read of member 3 must deliver
    // exactly these bytes.
    const std::vector<uint8_t> merged = WriteSimpleDictionary({{"old", {9, 9}}, {"new", {1, 2, 3, 4}}});
    // 15 is the length of "the mod's bytes", in place of the 10 of "game bytes". other.bin has no
    // entry and keeps its 5.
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
    // 4 is a member without a replacement, 0 and 1 lie below the first member, and 5 is one past
    // the last. The negative values would become huge indices if they were taken as unsigned.
    for (int32_t index : {4, 0, 1, -1, 5, INT32_MIN}) EXPECT_EQ(Read(index), "game") << index;

    // A file that grows is delivered up to the recorded size; one that
    // shrinks delivers what is left.
    WriteFile(file, "the mod's bytes and more");
    // The file now holds 24 bytes, but the size field told the game 15, so the read has to stop
    // there.
    EXPECT_EQ(Read(2), "the mod's bytes");
    WriteFile(file, "short");
    EXPECT_EQ(Read(2), "short");
    fs::remove(file);
    // A file that is gone hands the read back to the game instead of delivering zero bytes.
    EXPECT_EQ(Read(2), "game");

    // Loading the object again from an archive nobody touches drops it all.
    LoadArchive("data/else.one", {{"demo.bin", Bytes("game bytes"), 0}});
    ApplyArchiveReplacements(base, kObject);
    // 10 is what LoadArchive wrote for "game bytes". No entry matches data/else, so the pass
    // leaves the field as it is.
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
    // The name must be remembered before the pass, which depends on it when the inline name is
    // empty. Drive, backslashes and capitals still lead to the data/demo entry.
    RememberArchiveFileName(base, kObject, kName);
    ApplyArchiveReplacements(base, kObject);
    EXPECT_EQ(Read(2), "mod");
    EXPECT_EQ(Read(3), "mod");

    // A replacement reached through a final link is never opened.
    fs::remove(file);
    // The target is written just below, so when the pass runs the link does lead to a real file.
    // The refusal is then due to the link and not to a missing file.
    fs::create_symlink(Mods() / "A" / "elsewhere.bin", file);
    WriteFile(Mods() / "A" / "elsewhere.bin", "linked");
    LoadArchive("", {{"demo.bin", Bytes("game"), 0}, {"Demo.BIN", Bytes("twin"), 0}}); // keeps its file name
    ApplyArchiveReplacements(base, kObject);
    // 4 is the length of "game". The pass leaves the size alone too, so the size and the bytes the
    // game reads still belong together.
    EXPECT_EQ(SizeOf(2), 4u);
    EXPECT_EQ(Read(2), "game");
}

TEST_F(ArchiveServingTest, WithoutReplaceEntriesNothingChanges) {
    // No mod is added and HasReplaceEntries is not set here, so both the size and the read stay
    // the game's.
    LoadArchive("data/demo.one", {{"demo.bin", Bytes("game"), 0}});
    ApplyArchiveReplacements(base, kObject);
    EXPECT_EQ(SizeOf(2), 4u);
    EXPECT_EQ(Read(2), "game");
}

TEST_F(ArchiveServingTest, ReadsRacingReloadsDeliverWholeMembers) {
    // none.bin is never written. The mod matters here for its texture addition to demo.txd.
    AddMod(Mods() / "A" / "none.bin");
    // A texture of 4000 bytes makes each copy longer, which gives a reload more chance to land in
    // the middle of one.
    const std::vector<uint8_t> txd = WriteSimpleDictionary({{"old", std::vector<uint8_t>(4000, 7)}});
    LoadArchive("data/demo.one", {{"demo.txd", txd, 0}});
    const std::vector<uint8_t> merged =
        WriteSimpleDictionary({{"old", std::vector<uint8_t>(4000, 7)}, {"new", {1, 2, 3, 4}}});
    CaptureLog([&] {
        // The first pass ends before the thread starts, so the member is recorded from the first
        // read on and an empty result counts as a failure.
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
        // Only this thread writes to kDestination, so a mismatch comes from the bytes served and
        // not from two readers sharing the buffer.
        while (!done) {
            std::optional<uint32_t> n = ServeArchiveMember(base, kObject, 2, kDestination);
            // The object always has its member recorded, and whole.
            if (!n || *n != merged.size() || std::memcmp(base + kDestination, merged.data(), *n) != 0) {
                ADD_FAILURE() << "a read delivered " << (n ? std::to_string(*n) : "nothing");
                // Leaves only the loop, so the join below is still reached. Destroying a thread
                // that is still joinable would end the program.
                break;
            }
        }
        reloads.join();
    });
}

// ------------------------------------------------------------- the hooks

constexpr uint32_t kStackTop = 0x00700000;
constexpr uint32_t kOpen = 0x0001F7F0, kLoad = 0x0001F360, kRead = 0x0001F570, kCompletion = 0x0001F470;

TEST_F(ArchiveServingTest, HooksServeThroughTheGameRoutinesConventions) {
    ResetStandIns();
    const fs::path file = Mods() / "A" / "demo.bin";
    WriteFile(file, "the mod's bytes");
    AddMod(file);
    LoadArchive("", {{"demo.bin", Bytes("game bytes"), 0}});
    std::memcpy(base + kName, "d:\\data\\demo.one", 17);

    // The object goes in ecx and the name's address is the one stack argument.
    X86Context open = ContextWithStackArgs(base, kStackTop, {kName}, kObject);
    RememberLoadedFileName(open, base);
    EXPECT_EQ(StandInCallCount(kOpen), 1u);
    EXPECT_EQ(open.eax, 1u); // the game routine's result
    // 8 is the return address plus the one argument, which the callee removes.
    EXPECT_EQ(open.esp, kStackTop + 8);

    // Here the object is a stack argument. The inline name is empty, so the size of 15 below
    // depends on the name the open hook has just remembered; without that call it would stay 10.
    X86Context load = ContextWithStackArgs(base, kStackTop, {kObject}, 0);
    ApplyArchiveReplacementsHook(load, base);
    EXPECT_EQ(StandInCallCount(kLoad), 1u);
    EXPECT_EQ(SizeOf(2), 15u);

    struct Case {
        int32_t index;
        uint32_t completion;
        bool served;
    };
    // The archive has a single member, at index 2. Index 1 lies below it, 3 past it and -1 is
    // negative, so those three go to the game.
    for (const Case c : {Case {2, 0x00650000, true}, Case {2, 0, true}, Case {1, 0x00650000, false},
                         Case {3, 0x00650000, false}, Case {-1, 0, false}}) {
        const uint64_t reads = StandInCallCount(kRead), completions = StandInCallCount(kCompletion);
        X86Context read =
            ContextWithStackArgs(base, kStackTop, {uint32_t(c.index), kDestination, c.completion, 77}, kObject);
        // A marker value, so the 15 expected below can't have been there before the call.
        read.eax = 0xEAEAEAEA;
        ReadArchiveMemberHook(read, base);
        // A served read skips the game's routine altogether; any other read runs it exactly once.
        EXPECT_EQ(StandInCallCount(kRead), reads + (c.served ? 0 : 1)) << c.index;
        // The return address and four arguments make 4 + 4 * 4 = 20 bytes. Both ways through the
        // hook must remove the same amount, or the caller's stack would be off.
        EXPECT_EQ(read.esp, kStackTop + 20) << c.index;
        if (!c.served) continue;
        EXPECT_EQ(read.eax, 15u);
        EXPECT_EQ(std::memcmp(base + kDestination, "the mod's bytes", 15), 0);
        // A served read must still report completion, since the game's routine did not run to do
        // it. A completion value of 0 means there is nothing to report to.
        EXPECT_EQ(StandInCallCount(kCompletion), completions + (c.completion ? 1 : 0));
        if (!c.completion) continue;
        const std::optional<StandInCall> call = LastStandInCall(kCompletion);
        ASSERT_TRUE(call);
        // The completion routine gets the caller's completion value, the bytes delivered and the
        // read's fourth argument, 77, passed through unchanged.
        EXPECT_EQ(call->args[0], c.completion);
        EXPECT_EQ(call->args[1], 15u);
        EXPECT_EQ(call->args[2], 77u);
    }
}

TEST_F(ArchiveServingTest, VoiceStartsOfReplacedMembersGoByName) {
    constexpr uint32_t kByIndex = 0x0032A860, kByName = 0x0032A920, kStream = 0x00650100;
    // Done at both ends of the test, as it looks up a redirected path and must neither inherit nor
    // leave such state.
    ModLoader::ResetRedirection();
    const fs::path file = Mods() / "A" / "m1.adx";
    ModRecord mod = NamedMod("A");
    mod.AddReplaceEntry(Entry("*.afs", "m1.adx", file, true));
    LoadedMods.push_back(std::move(mod));
    HasReplaceEntries = true;
    // Indices into this list start at 0, unlike the archive members above, so index 1 is M1.adx.
    // Its capital M still has to match the entry's m1.adx.
    ArchiveNameTables["sound/voice_e.afs"] = {"M0.adx", "M1.adx"};
    // With an empty list no index can be turned into a name, so such starts have to stay with the
    // index routine.
    ArchiveNameTables["sound/voice_j.afs"] = {};
    std::memcpy(base + kName, "sound\\voice_e.afs", 18);
    std::memcpy(base + kName + 32, "SOUND/voice_j.afs", 18);
    // Two neighbouring name pointers picked by language: language 0 reads 0x0051DD9C, and language
    // 1 reads 4 bytes further on. That gives voice_j for 0 and voice_e for 1.
    GuestStore<uint32_t>(base, 0x0051DDA0, kName);
    GuestStore<uint32_t>(base, 0x0051DD9C, kName + 32);

    struct Seen {
        uint32_t esi, edi, ebx, esp;
    };
    Seen byIndex {}, byName {};
    std::string name;
    struct Case {
        const char* what;
        uint32_t language, mode, index;
        bool byName;
    };
    // Only language 1, mode 0, index 1 goes by name. Index 2 is past the two names, and mode 1
    // keeps even the replaced member on the index routine.
    const Case cases[] = {
        {"replaced member", 1, 0, 1, true},  {"member no mod replaces", 1, 0, 0, false},
        {"past the names", 1, 0, 2, false},  {"another mode", 1, 1, 1, false},
        {"empty name list", 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        ResetStandIns();
        ScriptStandIn(kByIndex, [&](X86Context& x, uint8_t*) {
            byIndex = {x.esi, x.edi, x.ebx, x.esp};
            // Spoils the three registers, so the checks after the call pass only if the hook
            // itself puts the caller's values back.
            x.ebx = x.esi = x.edi = 0xDEAD;
            return 0x1234u;
        });
        ScriptStandIn(kByName, [&](X86Context& x, uint8_t* b) {
            byName = {x.esi, x.edi, x.ebx, x.esp};
            // edi points at the name in the hook's stack frame, so it is copied while the call is
            // still running.
            name = reinterpret_cast<const char*>(b + x.edi);
            return 0x5678u;
        });
        GuestStore<uint32_t>(base, 0x0054DD8C, c.language);
        X86Context ctx = ContextWithStackArgs(base, kStackTop, {kStream, c.mode, c.index}, 0, 0xAAAA);
        ctx.ebx = 0xB0;
        ctx.esi = 0x51;
        ctx.edi = 0xD1;
        RedirectVoiceStreamHook(ctx, base);
        // Only the return address is removed; the three arguments stay for the caller to clean up.
        EXPECT_EQ(ctx.esp, kStackTop + 4) << c.what;
        EXPECT_EQ(ctx.ebx, 0xB0u) << c.what;
        EXPECT_EQ(ctx.esi, 0x51u) << c.what;
        EXPECT_EQ(ctx.edi, 0xD1u) << c.what;
        EXPECT_EQ(StandInCallCount(kByName), c.byName ? 1u : 0u) << c.what;
        EXPECT_EQ(StandInCallCount(kByIndex), c.byName ? 0u : 1u) << c.what;
        if (c.byName) {
            // The start by name keeps the caller's eax and drops the routine's 0x5678, whereas the
            // start by index passes on the routine's 0x1234.
            EXPECT_EQ(ctx.eax, 0xAAAAu);
            EXPECT_EQ(name, "sound/voice_e.afs/M1.adx");
            EXPECT_EQ(byName.esi, kStream);
            // The name starts 272 bytes below the entry stack and the stack pointer stands at 304
            // below. The name thus lies 32 bytes above the pointer, where the callee's pushes
            // can't overwrite it.
            EXPECT_EQ(byName.edi, kStackTop - 272);
            EXPECT_EQ(byName.esp, kStackTop - 304);
            const std::optional<StandInCall> call = LastStandInCall(kByName);
            ASSERT_TRUE(call);
            EXPECT_EQ(call->args[0], 0u);
            EXPECT_EQ(call->args[1], 0xFFFFFu);
            // The game's later open of that name reaches the mod's file.
            EXPECT_EQ(ModLoader::RedirectGuestPath("sound/voice_e.afs/M1.adx"), file);
        } else {
            EXPECT_EQ(ctx.eax, 0x1234u) << c.what;
            EXPECT_EQ(byIndex.esi, kStream) << c.what;
            EXPECT_EQ(byIndex.ebx, c.mode) << c.what;
            EXPECT_EQ(byIndex.edi, c.index) << c.what;
            // Four words lie below the entry stack at this point, the first of them, at -4, being
            // the caller's ebx.
            EXPECT_EQ(byIndex.esp, kStackTop - 16) << c.what;
            EXPECT_EQ(GuestLoad<uint32_t>(base, kStackTop - 4), 0xB0u) << c.what;
        }
    }
    ResetStandIns();
    ModLoader::ResetRedirection();
}

} // namespace
