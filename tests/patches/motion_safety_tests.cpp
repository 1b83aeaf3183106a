// The motion swap on laid-out guest motion data, through the program's real
// function table: skeleton records, the skeleton-name list and two motion
// tables as the game keeps them, models of four skeletons, and the six
// wrappers around the stand-ins of their routines (which see the chosen id in
// the slot while they run).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "game_records.h"
#include "guest/stand_in.h"
#include "patches/game_entries.h"
#include "patches/motion_safety.h"
#include "runtime/guest_heap.h"

using namespace patch_test;

namespace {

constexpr uint32_t kArena = kScratch; // everything the builder lays out
// SetUp clears this whole range before each test, so a field the builder does not write reads as
// zero.
constexpr uint32_t kArenaSize = 0x20000;

// Skeleton ids.
constexpr uint32_t kMain = 1, kEnemy = 2, kStranger = 3, kCousin = 4, kNoRecord = 5;

// A bump allocator over the arena. Nothing is freed; each test gets a new fixture and with it a
// fresh start at kArena.
class GuestData {
public:
    uint32_t Take(uint32_t size) {
        const uint32_t at = next_;
        // Rounds up to 16 bytes, so a request for 20 takes 32 and every block stays aligned.
        // Running past the arena is reported as a test failure but does not stop the write that
        // follows.
        next_ += (size + 15) & ~15u;
        EXPECT_LE(next_, kArena + kArenaSize);
        return at;
    }
    uint32_t String(const std::string& s) {
        const uint32_t at = Take(uint32_t(s.size()) + 1);
        std::memcpy(GuestMemoryBase + at, s.c_str(), s.size() + 1);
        return at;
    }

private:
    uint32_t next_ = kArena;
};

// One bone as Block lays it out: the id at the start of the bone's 112 bytes and the flags two
// bytes after. The flags decide how many channels the bone adds.
struct Bone {
    uint16_t id, flags;
};

class MotionSafety : public testing::Test {
protected:
    static void SetUpTestSuite() {
        SetUpGuestHeaps();
        FillGuestLookupTable(GuestFunctionTable);
    }
    void SetUp() override {
        ResetMotionSafety();
        ResetStandIns();
        Zero(kArena, kArenaSize);
        // Empties the list heads and the model tree's word, so a test sees no data except what is
        // laid out after this point.
        for (uint32_t w : {kSkeletonRecordsWord, kSkeletonNamesWord, kMotionTablesWord, kModelMapWord}) SetWord(w, 0);
        // pc (main): eight bones of three channels each (24); en: shares
        // five of pc's bone ids, 0x400 bones (3 each) x 5 = 15; zz: bones 50-57,
        // none of pc's; cc: pc's bones 1-6 and two of its own (6 of 8).
        std::vector<Bone> pc, en, zz, cc;
        for (uint16_t i = 1; i <= 8; ++i) pc.push_back({i, 0x0007});
        for (uint16_t i = 1; i <= 5; ++i) en.push_back({i, 0x0400});
        for (uint16_t i = 50; i <= 57; ++i) zz.push_back({i, 0x0038});
        // The ids come out as 1-6, 67 and 68. The last two stay below 100 because larger ids are
        // left out of the bone comparison. The flags 0x0078 are the 0x38 bits plus 0x40, which
        // cancels them.
        for (uint16_t i = 1; i <= 8; ++i) cc.push_back({uint16_t(i <= 6 ? i : 60 + i), 0x0078}); // 0x40: none
        // Two blocks: pc and en in the first, zz and cc in the second.
        const uint32_t second = Block({{kStranger, zz}, {kCousin, cc}}, 0);
        // The second block is built first because the first one stores its address as the next
        // link.
        SetWord(kSkeletonRecordsWord, Block({{kMain, pc}, {kEnemy, en}}, second));
        // Names (the main one last).
        uint32_t names = 0;
        // Each entry is put in front of the earlier ones, so the finished list reads en, zz, cc,
        // pc and a search for the main skeleton has to walk all of it.
        for (auto [id, name] : {std::pair {kMain, "pc"}, {kCousin, "cc"}, {kStranger, "zz"}, {kEnemy, "en"}})
            names = NameEntry(id, name, names);
        SetWord(kSkeletonNamesWord, names);
        // Table 1 from id 100, table 2 from id 200.
        const uint32_t table2 = Table(200, {{"en_jump", kEnemy, 15}, {"cc_walk", kCousin, 0}}, 0);
        // The first table covers ids 100 to 106 and the second 200 and 201, so 150 falls between
        // them and 999 past both.
        SetWord(kMotionTablesWord, Table(100,
                                         {
                                             {"pc_run", kMain, 24},     // 100
                                             {"en_run", kEnemy, 15},    // 101
                                             {"pc_walk", kMain, 24},    // 102
                                             {"en_walk", kEnemy, 14},   // 103: one track short
                                             {"pc_jump", kMain, 24},    // 104
                                             {"", 0, 0},                // 105: no name, no record
                                             {"zz_run", kStranger, 24}, // 106
                                         },
                                         table2));
        // Each model points at +8 to a skeleton with its id at +0 and its name at +12. "nn" gets a
        // model and a name but no skeleton record, for the case where nothing can be measured.
        for (auto [id, name] :
             {std::pair {kMain, "pc"}, {kEnemy, "en"}, {kStranger, "zz"}, {kCousin, "cc"}, {kNoRecord, "nn"}}) {
            const uint32_t s = data.Take(64);
            SetWord(s, id);
            // Three bytes are the two letters and the terminator.
            std::memcpy(GuestMemoryBase + s + 12, name, 3);
            const uint32_t model = data.Take(64);
            SetWord(model + 8, s);
            models[id] = model;
        }
    }

    // Lays out one block of skeleton records: the count at +0, the address of the records at +16
    // and the next block at +20. The records lie back to back with sizes that depend on their bone
    // counts, so a reader has to step through them in turn.
    uint32_t Block(std::vector<std::pair<uint32_t, std::vector<Bone>>> skeletons, uint32_t next) {
        uint32_t size = 0;
        for (auto& [id, bones] : skeletons) size += 48 + 112 * uint32_t(bones.size());
        const uint32_t records = data.Take(size), block = data.Take(24);
        SetWord(block, uint32_t(skeletons.size()));
        SetWord(block + 16, records);
        SetWord(block + 20, next);
        uint32_t record = records;
        for (auto& [id, bones] : skeletons) {
            // The addresses used elsewhere start 4 bytes into each record's space; the offsets 6,
            // 44 and 46 are counted from there.
            const uint32_t r = record + 4;
            SetWord(r, id);
            GuestStore<uint16_t>(GuestMemoryBase, r + 6, uint16_t(bones.size()));
            for (size_t i = 0; i < bones.size(); ++i) {
                GuestStore<uint16_t>(GuestMemoryBase, r + 44 + 112 * uint32_t(i), bones[i].id);
                GuestStore<uint16_t>(GuestMemoryBase, r + 46 + 112 * uint32_t(i), bones[i].flags);
            }
            // Must match the size reserved above: eight bones take 48 + 112 * 8 = 944 bytes, and
            // the next record starts right after.
            record += 48 + 112 * uint32_t(bones.size());
        }
        return block;
    }
    // Puts one entry in front of `next`: id at +0, address of the name at +4, next link at +16. A
    // `next` of 0 ends the list.
    uint32_t NameEntry(uint32_t id, const char* name, uint32_t next) {
        const uint32_t e = data.Take(20);
        SetWord(e, id);
        SetWord(e + 4, data.String(name));
        SetWord(e + 16, next);
        return e;
    }
    struct Motion {
        std::string name;
        uint32_t skeleton, tracks;
    };
    // A motion record of `tracks` track headers of 12 bytes (the last with
    // byte 7 zero) for skeleton `skeleton`, whose name is the motion name's
    // prefix up to its underscore.
    uint32_t Record(const Motion& m) {
        // The stored size covers the 52-byte head as well as the tracks, so 24 tracks give 52 +
        // 288 = 340. The track count is bounded by this size.
        const uint32_t size = 52 + 12 * m.tracks;
        const uint32_t record = data.Take(size);
        SetWord(record + 4, m.skeleton);
        SetWord(record + 8, size);
        // "en_run" gives "en". A name without an underscore would be stored whole, because substr
        // then takes everything.
        const std::string prefix = m.name.substr(0, m.name.find('_'));
        std::memcpy(GuestMemoryBase + record + 20, prefix.c_str(), prefix.size() + 1);
        for (uint32_t t = 0; t < m.tracks; ++t) {
            SetWord(record + 52 + 12 * t, 12);
            // Byte 7 is non-zero while another header follows, so the last header ends the count
            // even if the size would allow more.
            GuestStore<uint8_t>(GuestMemoryBase, record + 52 + 12 * t + 7, t + 1 < m.tracks ? 1 : 0);
        }
        return record;
    }
    // A table holds its first id at +0, its entry count at +2, the next table at +12 and its
    // entries at +16. An entry is 12 bytes, name address then record address, and a motion's id is
    // the first id plus its index.
    uint32_t Table(uint16_t first, const std::vector<Motion>& motions, uint32_t next) {
        const uint32_t table = data.Take(20), entries = data.Take(12 * uint32_t(motions.size()));
        GuestStore<uint16_t>(GuestMemoryBase, table, first);
        GuestStore<uint16_t>(GuestMemoryBase, table + 2, uint16_t(motions.size()));
        SetWord(table + 12, next);
        SetWord(table + 16, entries);
        for (size_t i = 0; i < motions.size(); ++i) {
            // The entry keeps its place in the numbering with both addresses zero; that is what id
            // 105 finds.
            if (motions[i].name.empty()) continue;
            SetWord(entries + 12 * uint32_t(i), data.String(motions[i].name));
            SetWord(entries + 12 * uint32_t(i) + 4, Record(motions[i]));
        }
        return table;
    }

    // The id chosen for `model` asking for `id`, and what was returned.
    uint16_t Choose(uint32_t model, uint16_t id) {
        // A new slot for each choice, so an earlier result cannot be mistaken for this one.
        const uint32_t slot = data.Take(4);
        GuestStore<uint16_t>(GuestMemoryBase, slot, id);
        // The function hands back the requested id and leaves its choice in the slot. The wrappers
        // need both: the routine reads the slot, and the old id goes back afterwards.
        EXPECT_EQ(SelectMotionIfSkeletonFits(GuestMemoryBase, model, slot), id) << "the requested id comes back";
        return GuestLoad<uint16_t>(GuestMemoryBase, slot);
    }

    GuestData data;
    // Indexed by skeleton id from 1 to 5; element 0 stays unused.
    uint32_t models[6] = {};
};

TEST_F(MotionSafety, TheChoiceFollowsTheModelsSkeleton) {
    struct Case {
        const char* what;
        uint32_t skeleton;
        uint16_t asked, chosen;
    };
    const Case cases[] = {
        {"another skeleton's motion: its own in the same table", kEnemy, 100, 101},
        {"its own in another table", kEnemy, 104, 200},
        {"its own does not fit, and the asked one is the main skeleton's: kept", kEnemy, 102, 102},
        {"its own by the same tail", kStranger, 101, 106},
        {"no own motion and bones unlike the main skeleton's: kept", kStranger, 200, 200},
        {"no own motion, bones like the main skeleton's: the main skeleton's", kCousin, 101, 100},
        {"the same skeleton", kMain, 100, 100},
        {"the model's own skeleton's motion", kEnemy, 101, 101},
        {"an id outside every table", kEnemy, 999, 999},
        {"between the tables", kEnemy, 150, 150},
        {"an entry without a name or record", kEnemy, 105, 105},
        {"no skeleton record: nothing fits", kNoRecord, 100, 100},
        {"id 0", kEnemy, 0, 0},
    };
    // For example, en asking for 100, pc_run, keeps the tail "_run" and finds en_run at 101, whose
    // 15 tracks equal en's 15 channels. For 102 it finds en_walk with 14 tracks and keeps 102. cc
    // asking for 101 has no cc_run, but shares enough bones with pc to get pc_run, 100.
    for (const Case& c : cases) EXPECT_EQ(Choose(models[c.skeleton], c.asked), c.chosen) << c.what;
}

TEST_F(MotionSafety, AModelWithoutASkeletonNameRecordOrNoModelKeepsTheId) {
    // Fresh arena memory is zero, so this model's skeleton address at +8 is null.
    const uint32_t bare = data.Take(16);
    EXPECT_EQ(Choose(bare, 100), 100);
    const uint32_t slot = data.Take(4);
    GuestStore<uint16_t>(GuestMemoryBase, slot, 100);
    EXPECT_EQ(SelectMotionIfSkeletonFits(GuestMemoryBase, 0, slot), 100);
}

TEST_F(MotionSafety, AMisfitIsWarnedWithItsNameAndTheRequestKept) {
    testing::internal::CaptureStdout();
    // The flag is raised for the choice that logs while standard output is captured, and put back
    // at once because it is global to the program.
    const bool attached = ConsoleAttached.exchange(true);
    // pc_walk leads to en_walk, whose 14 tracks fall one short of en's 15 channels.
    EXPECT_EQ(Choose(models[kEnemy], 102), 102);
    ConsoleAttached = attached;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[*] Motion en_walk does not fit its skeleton, keeping the original for safety."),
              std::string::npos)
        << out;
}

TEST_F(MotionSafety, CandidatesUpTo95CharactersAreTried) {
    // A pc motion whose tail makes "en" + tail 95 or 96 characters long, and
    // the en motions of those names.
    const std::string tail95 = "_" + std::string(92, 'x'), tail96 = "_" + std::string(93, 'x');
    const uint32_t table = Table(300,
                                 {{"pc" + tail95, kMain, 24},
                                  {"en" + tail95, kEnemy, 15},
                                  {"pc" + tail96, kMain, 24},
                                  {"en" + tail96, kEnemy, 15}},
                                 Word(kMotionTablesWord));
    // Puts the new table, ids 300 to 303, in front of the existing chain. Both en motions have 15
    // tracks and would fit, so the length of the name is all that separates the two requests.
    SetWord(kMotionTablesWord, table);
    EXPECT_EQ(Choose(models[kEnemy], 300), 301) << "95 characters";
    EXPECT_EQ(Choose(models[kEnemy], 302), 302) << "96 characters are not tried";
}

TEST_F(MotionSafety, TheChannelsAndTracksAreCountedAsTheGameDoes) {
    // pc has eight bones with flags 0x7, three channels each; en reaches 15 through a different
    // bit, five bones with 0x400 at three each.
    EXPECT_EQ(SkeletonChannelCount(GuestMemoryBase, FindSkeletonRecord(GuestMemoryBase, kMain)), 24u);
    EXPECT_EQ(SkeletonChannelCount(GuestMemoryBase, FindSkeletonRecord(GuestMemoryBase, kEnemy)), 15u);
    EXPECT_EQ(SkeletonChannelCount(GuestMemoryBase, FindSkeletonRecord(GuestMemoryBase, kStranger)), 24u);
    EXPECT_EQ(SkeletonChannelCount(GuestMemoryBase, FindSkeletonRecord(GuestMemoryBase, kCousin)), 0u)
        << "0x40 drops the 0x38 bits";
    EXPECT_EQ(SkeletonChannelCount(GuestMemoryBase, 0), 0u);
    // Track headers: sizes under 8 or past the data end the count; byte 7
    // zero ends it after that header; the count stops at 65,535.
    const uint32_t m = Record({"pc_x", kMain, 5});
    EXPECT_EQ(MotionTrackCount(GuestMemoryBase, m), 5u);
    // Breaks the third of five headers, so the two before it are still counted.
    SetWord(m + 52 + 12 * 2, 4);
    EXPECT_EQ(MotionTrackCount(GuestMemoryBase, m), 2u) << "a header under 8 bytes";
    // The third header starts at 52 + 24 = 76; with a size of 48 it would end at 124, past the
    // record's 112 bytes.
    SetWord(m + 52 + 12 * 2, 12 * 4);
    EXPECT_EQ(MotionTrackCount(GuestMemoryBase, m), 2u) << "a header past the data";
    SetWord(m + 52 + 12 * 2, 12);
    // The record now ends at 95. Three headers reach 88, and the 7 bytes left cannot hold another.
    SetWord(m + 8, 52 + 12 * 3 + 7);
    EXPECT_EQ(MotionTrackCount(GuestMemoryBase, m), 3u) << "fewer than 8 bytes left";
    // A size of 0 is smaller than the record's head, so there is no room for any header.
    SetWord(m + 8, 0);
    EXPECT_EQ(MotionTrackCount(GuestMemoryBase, m), 0u);
    // The arena's 131,072 bytes cannot hold this record of 560,052. Headers of 8 bytes, the
    // smallest size that counts, keep it as short as possible.
    void* block = GuestHeap::Alloc(52 + 8 * 70000); // past the arena: 70,000 headers
    ASSERT_NE(block, nullptr);
    const uint32_t big = HostToGuest(block);
    SetWord(big + 8, 52 + 8 * 70000);
    for (uint32_t t = 0; t < 70000; ++t) {
        SetWord(big + 52 + 8 * t, 8);
        // A non-zero byte 7 in every header, the last included, leaves neither the end mark nor
        // the size to stop the count before its limit.
        GuestStore<uint8_t>(GuestMemoryBase, big + 52 + 8 * t + 7, 1);
    }
    EXPECT_EQ(MotionTrackCount(GuestMemoryBase, big), 65535u);
    GuestHeap::Free(block);
}

TEST_F(MotionSafety, BonesShareAtThreeInFourAndIdsOf100OrMoreAlwaysShare) {
    const uint32_t pc = FindSkeletonRecord(GuestMemoryBase, kMain);
    const uint32_t en = FindSkeletonRecord(GuestMemoryBase, kEnemy);
    const uint32_t zz = FindSkeletonRecord(GuestMemoryBase, kStranger);
    const uint32_t cc = FindSkeletonRecord(GuestMemoryBase, kCousin);
    EXPECT_TRUE(SkeletonsShareBones(GuestMemoryBase, en, pc)) << "all of en's in pc";
    // The test runs one way: it asks how many of the first skeleton's bones the second has. All
    // five of en's are in pc, but 5 of pc's 8 is 62.5%, under the 75% needed.
    EXPECT_FALSE(SkeletonsShareBones(GuestMemoryBase, pc, en)) << "5 of 8";
    EXPECT_TRUE(SkeletonsShareBones(GuestMemoryBase, cc, pc)) << "6 of 8 = 3 in 4";
    EXPECT_FALSE(SkeletonsShareBones(GuestMemoryBase, zz, pc));
    EXPECT_TRUE(SkeletonsShareBones(GuestMemoryBase, 0, pc)) << "no bones";
    EXPECT_FALSE(SkeletonsShareBones(GuestMemoryBase, pc, 0)) << "the other has none";
    // Every bone id 100 or more: nothing to compare, they share.
    const uint32_t high = Block({{9, {{100, 7}, {250, 7}, {4000, 7}}}}, 0);
    // The block keeps its records' address at +16, and the first record's id lies 4 bytes in, as
    // Block wrote it.
    const uint32_t r = Word(high + 16) + 4;
    EXPECT_TRUE(SkeletonsShareBones(GuestMemoryBase, r, zz));
    // Even a missing second skeleton passes here, unlike for pc above, because no bone of the
    // first is left to compare.
    EXPECT_TRUE(SkeletonsShareBones(GuestMemoryBase, r, 0));
}

TEST_F(MotionSafety, TheMainSkeletonIsFoundByNameAndRecordsByIdAcrossBlocks) {
    EXPECT_EQ(FindMainSkeletonId(GuestMemoryBase), kMain);
    EXPECT_EQ(Word(FindSkeletonRecord(GuestMemoryBase, kCousin)), kCousin) << "in the second block";
    EXPECT_EQ(FindSkeletonRecord(GuestMemoryBase, 77), 0u);
    // With the name list empty, no entry names the main skeleton, though its record still exists.
    SetWord(kSkeletonNamesWord, 0);
    EXPECT_EQ(FindMainSkeletonId(GuestMemoryBase), 0u);
    // Without the main skeleton the fallback is gone.
    EXPECT_EQ(Choose(models[kCousin], 101), 101);
}

TEST_F(MotionSafety, ALoopedChainEndsAfter4096Nodes) {
    // The second table's next link points at itself.
    const uint32_t first = Word(kMotionTablesWord);
    const uint32_t second = Word(first + 12);
    // Asking for 999 matches no table, so the search follows the links until the node limit ends
    // it; without that limit this test would hang.
    SetWord(second + 12, second);
    EXPECT_EQ(Choose(models[kEnemy], 999), 999);
    // en's entry stands first in the list. Linking it to itself cuts off the others, so the search
    // uses up its limit and reports no main skeleton.
    SetWord(Word(kSkeletonNamesWord) + 16, Word(kSkeletonNamesWord));
    EXPECT_EQ(FindMainSkeletonId(GuestMemoryBase), 0u) << "en's entry loops: pc is never reached";
}

// ------------------------------------------------------------- wrappers

class MotionWrappers : public MotionSafety {
protected:
    void SetUp() override {
        // The base set-up must come first: it clears the arena and builds the models this one
        // extends.
        MotionSafety::SetUp();
        model = models[kEnemy];
        // Four states of 304 bytes, reached from the model's +16. The arrays at +44 and +40 each
        // hold four 32-bit state numbers.
        states = data.Take(304 * 4);
        SetWord(model + 16, states);
        links = data.Take(16);
        layers = data.Take(16);
        SetWord(model + 44, links);
        SetWord(model + 40, layers);
    }
    // The default offset, 272, is where a state keeps its motion id; the layer tests use 296
    // instead. Slot(3, 296) is states + 912 + 296, still inside the four states.
    uint32_t Slot(uint32_t state, uint32_t offset = 272) { return states + 304 * state + offset; }
    void SetId(uint32_t at, uint16_t id) { GuestStore<uint16_t>(GuestMemoryBase, at, id); }
    uint16_t Id(uint32_t at) { return GuestLoad<uint16_t>(GuestMemoryBase, at); }
    // Runs `entry` whose routine is `routine`; returns the ids at `watched`
    // as the routine saw them, and checks the stack effect.
    std::vector<uint16_t> Run(GuestFunction* entry, uint32_t routine, std::initializer_list<uint32_t> args,
                              std::vector<uint32_t> watched, uint32_t ecx = 0) {
        std::vector<uint16_t> seen;
        // Reads the watched ids while the routine runs, the one moment the swap is visible; before
        // and after the call memory holds the requested ids.
        ScriptStandIn(routine, [&](X86Context&, uint8_t*) {
            for (uint32_t at : watched) seen.push_back(Id(at));
            return 0u;
        });
        X86Context ctx = ThreadContext(0);
        const uint32_t slot = Call(entry, ctx, args, ecx);
        const StandInRoutine* r = FindStandInRoutine(routine);
        // The wrapper must leave the stack as its routine would: a stdcall routine with two
        // argument words removes 4 + 8 = 12 bytes, any other just the 4 of the return address.
        EXPECT_EQ(ctx.esp - slot, r->convention == GuestConvention::Stdcall ? 4 + 4 * r->argumentWords : 4u);
        // The script refers to the local `seen` and `watched`, so it has to go before this
        // function returns.
        ScriptStandIn(routine, {});
        EXPECT_EQ(StandInCallCount(routine), 1u);
        // Clears the call count, so several runs in one test can each expect exactly one call.
        ResetStandIns();
        return seen;
    }
    uint32_t model = 0, states = 0, links = 0, layers = 0;
};

TEST_F(MotionWrappers, StateSetWritesBackAndAlsoTheCopyWhenItHeldTheChosenId) {
    SetId(Slot(1), 100);
    // The routine copies the chosen id into +24, as the game's does.
    ScriptStandIn(0x0036FC90, {});
    std::vector<uint16_t> seen;
    ScriptStandIn(0x0036FC90, [&](X86Context&, uint8_t*) {
        seen.push_back(Id(Slot(1)));
        // By now the slot holds 101, so the copy takes the swapped id, and the wrapper has to undo
        // it in both places.
        SetId(Slot(1) + 24, Id(Slot(1)));
        return 0u;
    });
    X86Context ctx = ThreadContext(0);
    const uint32_t at = Call(&ApplySafeMotionSwap_36FC90, ctx, {model, 1});
    EXPECT_EQ(ctx.esp - at, 4u);
    EXPECT_EQ(seen, std::vector<uint16_t> {101});
    EXPECT_EQ(Id(Slot(1)), 100);
    EXPECT_EQ(Id(Slot(1) + 24), 100) << "the copy held the chosen id";
    // A copy holding something else stays.
    ScriptStandIn(0x0036FC90, [&](X86Context&, uint8_t*) {
        // 555 is neither the requested nor the chosen id; writing 100 back over it would lose a
        // value the routine set on purpose.
        SetId(Slot(1) + 24, 555);
        return 0u;
    });
    Call(&ApplySafeMotionSwap_36FC90, ctx, {model, 1});
    EXPECT_EQ(Id(Slot(1) + 24), 555);
    // Removes the script, which refers to this test's locals, before they go out of scope.
    ScriptStandIn(0x0036FC90, {});
}

TEST_F(MotionWrappers, TheLinkedStateIsSwappedUnlessThereIsNone) {
    SetId(Slot(0), 100);
    SetId(Slot(2), 104);
    // The array at model + 44 is indexed by state: entry 0 says that state 0 is linked to state 2,
    // so both ids are swapped, 100 to 101 and 104 to 200.
    GuestStore<int32_t>(GuestMemoryBase, links + 0, 2);
    EXPECT_EQ(Run(&ApplySafeMotionSwap_36E3B0, 0x0036E3B0, {model, 0}, {Slot(0), Slot(2)}),
              (std::vector<uint16_t> {101, 200}));
    EXPECT_EQ(Id(Slot(0)), 100);
    EXPECT_EQ(Id(Slot(2)), 104);
    // -1 means no linked state. State 2 still holds 104, and the routine must now see it
    // unswapped.
    GuestStore<int32_t>(GuestMemoryBase, links + 0, -1);
    EXPECT_EQ(Run(&ApplySafeMotionSwap_36E3B0, 0x0036E3B0, {model, 0}, {Slot(0), Slot(2)}),
              (std::vector<uint16_t> {101, 104}));
    EXPECT_EQ(Id(Slot(0)), 100);
}

TEST_F(MotionWrappers, LayerMotionsSwapOnlyForStatesWithBitFour) {
    for (auto [entry, routine] :
         {std::pair {&ApplySafeMotionSwap_376DC0, 0x00376DC0u}, std::pair {&ApplySafeMotionSwap_376FE0, 0x00376FE0u}}) {
        SCOPED_TRACE(routine);
        // Layer 1 leads to state 3 through the array at model + 40, so the argument 1 is a layer
        // number and not a state number.
        GuestStore<int32_t>(GuestMemoryBase, layers + 4, 3);
        SetId(Slot(3, 296), 100);
        SetWord(Slot(3, 144), 0x4);
        EXPECT_EQ(Run(entry, routine, {model, 1}, {Slot(3, 296)}), std::vector<uint16_t> {101});
        EXPECT_EQ(Id(Slot(3, 296)), 100);
        // Other bits are set but 0x4 is not, so a check for any non-zero value would swap here by
        // mistake.
        SetWord(Slot(3, 144), 0x3);
        EXPECT_EQ(Run(entry, routine, {model, 1}, {Slot(3, 296)}), std::vector<uint16_t> {100});
        GuestStore<int32_t>(GuestMemoryBase, layers + 4, -1);
        // The bit is set again, so the layer's -1 is the sole reason for not swapping.
        SetWord(Slot(3, 144), 0x4);
        EXPECT_EQ(Run(entry, routine, {model, 1}, {Slot(3, 296)}), std::vector<uint16_t> {100});
    }
}

TEST_F(MotionWrappers, ObjectMotionsSwapTheSecondIdUnlessItIsNegative) {
    const uint32_t object = data.Take(1100);
    // These routines receive the object in ecx and take no stack arguments; the model is found
    // through the object's +1000.
    SetWord(object + 1000, model);
    for (auto [entry, routine] :
         {std::pair {&ApplySafeMotionSwap_93190, 0x00093190u}, std::pair {&ApplySafeMotionSwap_934D0, 0x000934D0u}}) {
        SCOPED_TRACE(routine);
        SetId(object + 1088, 100);
        // The second id fills a whole 32-bit word, unlike the 16-bit one at +1088, which leaves
        // room for -1 as "none".
        SetWord(object + 1092, 104);
        EXPECT_EQ(Run(entry, routine, {}, {object + 1088, object + 1092}, object), (std::vector<uint16_t> {101, 200}));
        EXPECT_EQ(Id(object + 1088), 100);
        EXPECT_EQ(Word(object + 1092), 104u);
        // Read as 16 bits, as the script does, the untouched -1 appears as 0xFFFF. The first id
        // must still be swapped and restored.
        SetWord(object + 1092, 0xFFFFFFFF);
        EXPECT_EQ(Run(entry, routine, {}, {object + 1088, object + 1092}, object),
                  (std::vector<uint16_t> {101, 0xFFFF}));
        EXPECT_EQ(Id(object + 1088), 100);
        EXPECT_EQ(Word(object + 1092), 0xFFFFFFFFu);
    }
}

// --------------------------------------------------- fill and model change

TEST_F(MotionSafety, MotionRecordsWithoutASkeletonIdGetTheirNamedSkeletonsAfterALoad) {
    // cc_walk's record has skeleton id 0 and names "cc".
    const uint32_t table2 = Word(Word(kMotionTablesWord) + 12);
    // Follows the second table's entries at +16 to its second entry, 12 bytes on, and takes the
    // record address at +4 there.
    const uint32_t record = Word(Word(table2 + 16) + 12 + 4);
    SetWord(record + 4, 0);
    // A return of 0 stands for a failed load, after which the wrapper must not touch the records.
    ScriptStandIn(0x00366B60, [](X86Context&, uint8_t*) { return 0u; });
    X86Context ctx = ThreadContext(0);
    Call(&FillMissingMotionSkeletonIds, ctx, {});
    EXPECT_EQ(Word(record + 4), 0u) << "a failed load changes nothing";
    ScriptStandIn(0x00366B60, {});
    Call(&FillMissingMotionSkeletonIds, ctx, {});
    EXPECT_EQ(Word(record + 4), kCousin);
}

TEST_F(MotionSafety, AModelChangeTakesTheModelFromTheTreeAndRaisesTheFlagOnThisThreadOnly) {
    // The tree: head (nil), root 50 with children 20 and 80; 80's value has
    // elements {0, 0, 1}.
    const uint32_t map = data.Take(16), head = data.Take(32);
    SetWord(kModelMapWord, map);
    SetWord(map + 4, head);
    // Marks the head as the nil node. Searches end at a node with this byte set, not at a null
    // address.
    GuestStore<uint8_t>(GuestMemoryBase, head + 21, 1);
    // A node has its left child at +0, right child at +8, key at +12 and value at +16. Both
    // children start out as the head, which makes a new node a leaf.
    auto node = [&](uint32_t key, uint32_t value) {
        const uint32_t n = data.Take(32);
        SetWord(n + 0, head);
        SetWord(n + 8, head);
        SetWord(n + 12, key);
        SetWord(n + 16, value);
        return n;
    };
    const uint32_t value = data.Take(48), elements = data.Take(44 + 60 * 3);
    // The value holds its element count at +40 and their address at +36.
    SetWord(value + 40, 3);
    SetWord(value + 36, elements);
    // Elements are 60 bytes apart with the tested word at +44, so this sets it for element 2: 44 +
    // 2 * 60.
    SetWord(elements + 44 + 120, 1);
    const uint32_t root = node(50, 0), left = node(20, 0), right = node(80, value);
    SetWord(head + 4, root);
    SetWord(root + 0, left);
    SetWord(root + 8, right);

    const uint32_t object = data.Take(2200);
    SetWord(object + 2012, 80);
    // A stale value, different from 80, so that the overwrite can be seen.
    SetWord(object + 2124, 7);
    // otherThread starts at the value the test rejects, so a script that did not run would be
    // noticed.
    bool during = false, otherThread = true;
    uint32_t skeletonArgument = 0;
    ScriptStandIn(0x0009C420, [&](X86Context& c, uint8_t* base) {
        during = ModelChangeFlag != 0;
        // The thread is joined at once, so it reads the flag while the change is still in progress
        // and its references to the locals stay valid.
        std::thread([&] { otherThread = ModelChangeFlag != 0; }).join();
        // The routine asks for a skeleton through 0x369BB0 while it changes.
        X86Context inner = c;
        // Runs on a copy of the context, so the nested call leaves the outer routine's registers
        // and stack pointer alone.
        Call(&UseMainSkeletonWhileChanging, inner, {kEnemy});
        skeletonArgument = LastStandInCall(0x00369BB0)->args[0];
        (void)base;
        return 0u;
    });
    X86Context ctx = ThreadContext(0);
    Call(&NoteModelChange, ctx, {}, object);
    EXPECT_EQ(Word(object + 2124), 80u);
    // Elements 0 and 1 have a zero word and element 2 does not, so the stored number is 2 + 2 = 4.
    EXPECT_EQ(Word(object + 2128), 4u) << "element 2, + 2";
    EXPECT_FALSE(during) << "taken over: no longer changing";
    EXPECT_FALSE(otherThread);

    // A model the tree lacks: the flag holds during the routine and the
    // skeleton routine is asked for the main skeleton.
    SetWord(object + 2012, 60);
    // The search for 60 goes right from 50 to 80, then left into the nil head, and ends without a
    // match.
    Call(&NoteModelChange, ctx, {}, object);
    EXPECT_TRUE(during);
    EXPECT_FALSE(otherThread) << "the flag is this thread's own";
    EXPECT_EQ(skeletonArgument, kMain);
    EXPECT_EQ(ModelChangeFlag, 0) << "cleared after the routine";
    // A failed search leaves the field as the first call wrote it.
    EXPECT_EQ(Word(object + 2124), 80u);
    // Ends the script, whose references are to this test's locals, before the last call is made
    // outside any change.
    ScriptStandIn(0x0009C420, {});

    // Outside a change the argument stays.
    Call(&UseMainSkeletonWhileChanging, ctx, {kEnemy});
    EXPECT_EQ(LastStandInCall(0x00369BB0)->args[0], kEnemy);
}

} // namespace
