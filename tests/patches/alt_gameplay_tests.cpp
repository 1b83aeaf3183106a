// The alternative-gameplay hooks on guest memory: the start-up data, the
// stage music table, the cooldown's boundary, the per-pad mode toggle with
// the state check and the button override (slot 6 of the state object is a
// fake of this file), the animation table, and AllocGuestString from two
// threads and on a full heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "game_records.h"
#include "guest/stand_in.h"
#include "patches/alt_gameplay.h"
#include "patches/game_entries.h"
#include "patches/startup_patches.h"
#include "runtime/guest_call.h"
#include "runtime/guest_heap.h"
#include "support/scoped_setting.h"

using namespace patch_test;

namespace {

// Calls the hooks directly with hand-made register contexts, then reads back guest memory,
// registers and recorded calls to see what they did. SetUp builds one chain of guest records, from
// object to player to pad record and state object, that the state check and the button override
// walk; tests then change single words of it. Toggles and cooldown ends live in the hooks between
// calls, so they are reset before and after each test. Image-wide tests fill the image with a
// pattern, take a snapshot and compare bytes afterwards. The guest heaps are set up once for the
// suite, so the string tests free the blocks they take.
constexpr uint32_t kImageBegin = 0x00010000, kImageEnd = 0x0067E8C0;
// Four pad records of 44 bytes each: the word at +0 holds the held buttons the override reads, the
// 16 bits at +8 the new presses the toggle reads.
constexpr uint32_t kRecords = 0x00541A68;
constexpr uint32_t kStageTimer = 0x0054DDC4;

// Slot 6 of the state objects: answers gSlotResults in turn (the last one
// from then on) and counts its calls and how they were made.
constexpr uint32_t kSlot6Routine = 0x00400020;
// The answers for the next calls. With {7, 5} the first call gets 7, the second 5 and a third 5
// again.
std::vector<uint32_t> gSlotResults;
struct SlotCall {
    uint32_t ecx, esp;
};
std::vector<SlotCall> gSlotCalls;
void Slot6(X86Context& ctx, uint8_t*) {
    gSlotCalls.push_back({ctx.ecx, ctx.esp});
    // The call is recorded first, so the call count is at least 1 here. With no answers set,
    // size() - 1 wraps to the largest size_t, min keeps the call index, and the next line answers
    // 0 without indexing.
    const size_t i = std::min(gSlotCalls.size() - 1, gSlotResults.size() - 1);
    ctx.eax = gSlotResults.empty() ? 0 : gSlotResults[i];
    GuestReturnStdcall(ctx, 0);
}
const GuestFunctionRow kFakes[] = {{kSlot6Routine, &Slot6}, {0, nullptr}};

// A player on pad 1 with its state object S (its table's slot 6 the fake).
constexpr uint32_t kPlayer = kScratch + 0x1000, kLink = kScratch + 0x1800, kState = kScratch + 0x1900,
                   kStateTable = kScratch + 0x1A00, kObject = kScratch + 0x2000;
// Not pad 0, so a hook that took the first record regardless of the player's link would read the
// wrong buttons.
constexpr uint32_t kPad = 1;

class AltGameplay : public testing::Test {
protected:
    static void SetUpTestSuite() { SetUpGuestHeaps(); }
    void SetUp() override {
        // Makes the guest address kSlot6Routine resolve to Slot6, so a call through the state
        // object's table lands in the fake.
        FillGuestLookupTable(kFakes);
        ResetStandIns();
        ResetAltGameplay();
        gSlotResults = {0};
        gSlotCalls.clear();
        // Has to come before the words below, which lie in this same scratch range.
        Zero(kScratch, 0x10000);
        Zero(kRecords, 4 * 44);
        // The pad is found in two steps: player + 536 leads to the link, and link + 16 to the
        // pad's record.
        SetWord(kPlayer + 536, kLink);
        SetWord(kLink + 16, kRecords + 44 * kPad);
        SetWord(kPlayer + 568, kState);
        SetWord(kState, kStateTable);
        // Slot 6 of a table of 4-byte entries is at 6 * 4 = 24.
        SetWord(kStateTable + 24, kSlot6Routine);
        SetWord(kObject + 40, kPlayer); // the state check's this
        SetWord(kObject + 88, kPlayer); // the override's object
    }
    void TearDown() override { ResetAltGameplay(); }
    // Stores the press and runs the toggle hook once on that pad's record, as a single new press
    // would.
    void Press(uint32_t pad, uint16_t pressed) {
        GuestStore<uint16_t>(GuestMemoryBase, kRecords + 44 * pad + 8, pressed);
        ToggleAltModeOnPress(GuestMemoryBase, kRecords + 44 * pad);
    }
    // The state check's bool and esp effect.
    bool StateCheck() {
        X86Context ctx = ThreadContext(0);
        const uint32_t slot = Call(&AltGameplayStateCheck, ctx, {}, kObject, 0x12345678);
        // The hook pops its return address and nothing else.
        EXPECT_EQ(ctx.esp, slot + 4);
        // Only the low byte is the bool: a false answer can come back as 0x0300, which is not zero
        // as a whole word.
        return (ctx.eax & 0xFF) != 0;
    }
};

// Returns a copy, so later writes to guest memory leave it alone. The byte for a guest address is
// at index address - kImageBegin.
std::vector<uint8_t> Image() {
    return std::vector<uint8_t>(GuestMemoryBase + kImageBegin, GuestMemoryBase + kImageEnd);
}
// Fills the image with a pattern, so copies and writes show.
void Pattern() {
    // The multiplier is odd, so different addresses get different words modulo 2^32 and a copy
    // from the wrong place is noticed. The pad records lie inside this range too, so a test must
    // fill in its buttons after this runs.
    for (uint32_t a = kImageBegin; a < kImageEnd; a += 4) SetWord(a, a * 2654435761u);
}

// ------------------------------------------------------------ setting off

TEST_F(AltGameplay, OffNothingInTheImageChangesAndEveryHookIsNeutral) {
    ScopedSetting off(Config::OstrelMod, false);
    Pattern();
    SetWord(kObject + 1056, 0x55);
    SetFloat(kObject + 1084, 3.0f);
    // A toggle press and the override's buttons on the player's pad.
    GuestStore<uint16_t>(GuestMemoryBase, kRecords + 44 * kPad + 8, 0x20);
    SetWord(kRecords + 44 * kPad, 0x1008);
    // Taken after the buttons are laid out, so the test's own writes do not count as changes.
    const std::vector<uint8_t> before = Image();
    ApplyAltGameplayData();
    X86Context ctx = ThreadContext(0);
    // One stage from each of several branches of the music choice, all of which write words when
    // the setting is on.
    for (int32_t stage : {600, 611, 614, 617}) {
        ctx.eax = uint32_t(stage);
        SwapAltGameplayAudioFiles(&ctx, GuestMemoryBase);
    }
    // A non-zero eax with a fresh object would make the cooldown return true if the setting were
    // on.
    ctx.eax = 1;
    ctx.esi = kObject;
    EXPECT_FALSE(AltGameplayCooldown(&ctx, GuestMemoryBase));
    ToggleAltModeOnPress(GuestMemoryBase, kRecords + 44 * kPad);
    EXPECT_FALSE(AltModeToggle[kPad]);
    X86Context scaled = ThreadContext(0);
    Call(&ScaleFloatForAltGameplay, scaled, {});
    // The override and the animation table: laid out to change, but off.
    gSlotResults = {5};
    ctx.edi = 4;
    AltGameplayButtonOverride(&ctx, GuestMemoryBase);
    EXPECT_EQ(Image(), before);
    EXPECT_EQ(Word(kObject + 1056), 0x55u);
    EXPECT_EQ(Float(kObject + 1084), 3.0f);
    // The hook still runs the game's routine once with the setting off.
    EXPECT_EQ(StandInCallCount(0x002621A0), 1u);
    // The state check with state 5 is the game's: false.
    AltModeToggle[kPad] = true;
    EXPECT_FALSE(StateCheck());
    // The count covers the override above as well: the override asked nothing, and the state check
    // stopped after its first answer although the toggle was on.
    EXPECT_EQ(gSlotCalls.size(), 1u);
}

// ------------------------------------------------------------- start-up

TEST_F(AltGameplay, TheStartUpDataIsWrittenExactly) {
    ScopedSetting on(Config::OstrelMod, true);
    Pattern();
    const std::vector<uint8_t> before = Image();
    ApplyAltGameplayData();
    std::vector<bool> expected(kImageEnd - kImageBegin, false); // bytes that may change
    // Marks bytes by guest address, using the same index as the snapshots.
    auto mark = [&](uint32_t address, uint32_t size) {
        for (uint32_t i = 0; i < size; ++i) expected[address + i - kImageBegin] = true;
    };
    // Each row is source block, target block, source word, target word. The word follows its
    // 16-byte block directly, so the first row moves 20 bytes in a run: 0x449DD0..0x449DE3 to
    // 0x44A00C..0x44A01F.
    const uint32_t copies[5][4] = {{0x449DD0, 0x44A00C, 0x449DE0, 0x44A01C},
                                   {0x449E28, 0x44A038, 0x449E38, 0x44A048},
                                   {0x449DA4, 0x44A064, 0x449DB4, 0x44A074},
                                   {0x449E80, 0x44A090, 0x449E90, 0x44A0A0},
                                   {0x449EAC, 0x44A0BC, 0x449EBC, 0x44A0CC}};
    for (const auto& c : copies) {
        // Compared with the snapshot, so the target must hold what the source held before the
        // call.
        EXPECT_EQ(std::memcmp(GuestMemoryBase + c[1], before.data() + (c[0] - kImageBegin), 16), 0) << std::hex << c[1];
        uint32_t word;
        std::memcpy(&word, before.data() + (c[2] - kImageBegin), 4);
        EXPECT_EQ(Word(c[3]), word) << std::hex << c[3];
        mark(c[1], 16);
        mark(c[3], 4);
    }
    const std::pair<uint32_t, float> floats[] = {
        {0x448414, 25.0f},   {0x4EBE4C, 36.0f},  {0x4ED69C, 4.0f},   {0x448708, 75.0f},   {0x448268, 16.0f},
        {0x448D1C, 1e-6f},   {0x448100, 20.0f},  {0x468A18, 0.25f},  {0x449C80, 15.0f},   {0x449C7C, 7.5f},
        {0x471B10, 8000.0f}, {0x471AF4, 540.0f}, {0x471AE4, 440.0f}, {0x46CED4, 2200.0f}, {0x46A2C0, 1100.0f},
        {0x4ECDFC, 100.0f},  {0x4EC7FC, 75.0f},  {0x4ED19C, 1.0f},   {0x4EC800, 55.0f},   {0x4EC3A8, 425.0f},
        {0x525190, 6.0f},    {0x5247C0, 36.0f},  {0x474C00, 0.125f},
    };
    for (auto [address, value] : floats) {
        // Compares bit patterns, so no rounding difference is tolerated.
        EXPECT_EQ(Word(address), Bits(value)) << std::hex << address;
        mark(address, 4);
    }
    EXPECT_EQ(Word(0x448D1C), 0x358637BDu); // 1e-6 as the nearest f32
    std::vector<std::pair<uint32_t, uint32_t>> words = {{0x46D784, 0},   {0x44C55C, 486}, {0x44C560, 486},
                                                        {0x44C564, 487}, {0x44C568, 488}, {0x524198, 8}};
    for (uint32_t a : {0x522BD4, 0x522D34, 0x523D80, 0x523B70}) words.push_back({a, 18});
    for (uint32_t a :
         {0x52421C, 0x523FB4, 0x523A2C, 0x523A80, 0x523984, 0x523900, 0x523888, 0x523DB0, 0x523EF4, 0x523C3C, 0x523CF0,
          0x523E7C, 0x523BC4, 0x523D20, 0x523AD4, 0x523D50, 0x523C90, 0x523E4C, 0x523858, 0x523CC0, 0x5239D8, 0x523930})
        words.push_back({a, 12});
    // 6 pairs listed, 4 words set to 18 and 22 set to 12. This guards the test's own list against
    // a lost entry.
    EXPECT_EQ(words.size(), 32u);
    for (auto [address, value] : words) {
        EXPECT_EQ(Word(address), value) << std::hex << address;
        mark(address, 4);
    }
    // Nothing else.
    const std::vector<uint8_t> after = Image();
    size_t stray = 0;
    // Works byte by byte, so a write that is too wide or a few bytes off shows up beside the
    // marked words.
    for (size_t i = 0; i < after.size(); ++i) stray += !expected[i] && after[i] != before[i];
    EXPECT_EQ(stray, 0u);
}

// ----------------------------------------------------------- the music

TEST_F(AltGameplay, TheStageSelectsTheMusicWords) {
    ScopedSetting on(Config::OstrelMod, true);
    const uint32_t vocal = AltGameplayAudioName(0), second = AltGameplayAudioName(1);
    // Stops the test before the reads below, since address 0 would be read as a string at the
    // start of guest memory.
    ASSERT_NE(vocal, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(GuestMemoryBase + vocal)), kAltVocalMusicFile);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(GuestMemoryBase + second)), kAltStageMusicFile);
    // Marks a word the hook must leave untouched for that stage.
    constexpr uint32_t kKeep = 0xC0FFEE;
    // Expected results for one stage: first is the word at 0x5297A4, secondWord the one at
    // 0x5297A8, music the value in both 0x51DC9C and 0x51DCA4, and digit the byte at 0x43485A.
    struct Row {
        int32_t stage;
        uint32_t first, secondWord, music;
        uint8_t digit;
    };
    // Up to 613 the hook writes the first word and keeps the second; from 614 on it is the other
    // way round. Only 614 takes the second file name and the digit '3'. Stage -1 belongs to the
    // lower group, so the stage must be compared as signed: as unsigned it would be 0xFFFFFFFF and
    // fall into the upper one.
    const Row rows[] = {
        {0, vocal, kKeep, 0x446F04, '2'},      {610, vocal, kKeep, 0x446F04, '2'},
        {611, 0x447114, kKeep, 0x446F04, '2'}, {612, 0x4470D4, kKeep, 0x446F04, '2'},
        {613, 0x4470D4, kKeep, 0x446F04, '2'}, {614, kKeep, vocal, second, '3'},
        {615, kKeep, vocal, 0x446F04, '2'},    {617, kKeep, 0x4470E4, 0x446F04, '2'},
        {700, kKeep, vocal, 0x446F04, '2'},    {-1, vocal, kKeep, 0x446F04, '2'},
    };
    for (const Row& r : rows) {
        // Put back for each row, or values written for the previous stage could pass for this
        // one's.
        for (uint32_t w : {0x5297A4u, 0x5297A8u, 0x51DC9Cu, 0x51DCA4u}) SetWord(w, kKeep);
        GuestStore<uint8_t>(GuestMemoryBase, 0x43485A, 0);
        X86Context ctx = ThreadContext(0);
        ctx.eax = uint32_t(r.stage);
        SwapAltGameplayAudioFiles(&ctx, GuestMemoryBase);
        EXPECT_EQ(Word(0x5297A4), r.first) << r.stage;
        EXPECT_EQ(Word(0x5297A8), r.secondWord) << r.stage;
        EXPECT_EQ(Word(0x51DC9C), r.music) << r.stage;
        EXPECT_EQ(Word(0x51DCA4), r.music) << r.stage;
        EXPECT_EQ(Byte(0x43485A), r.digit) << r.stage;
    }
    // Made once per run.
    EXPECT_EQ(AltGameplayAudioName(0), vocal);
}

TEST_F(AltGameplay, TheValueIsDoubledForTheRoutineAndGivenBack) {
    ScopedSetting on(Config::OstrelMod, true);
    SetFloat(0x5247B4, 1.25f);
    float seen = 0;
    ScriptStandIn(0x002621A0, [&](X86Context&, uint8_t*) {
        seen = Float(0x5247B4);
        return 0u;
    });
    X86Context ctx = ThreadContext(0);
    const uint32_t slot = Call(&ScaleFloatForAltGameplay, ctx, {});
    EXPECT_EQ(seen, 2.5f);
    EXPECT_EQ(Float(0x5247B4), 1.25f);
    EXPECT_EQ(ctx.esp, slot + 4);
}

// ---------------------------------------------------------- the cooldown

TEST_F(AltGameplay, TheCooldownLetsTheActionThroughOncePerTenthOfASecond) {
    ScopedSetting on(Config::OstrelMod, true);
    // One cooldown query at stage time t, with the object in esi and the preceding call's result
    // in eax. The context is new each time, but the cooldown entries carry over between calls.
    auto at = [](float t, uint32_t object, uint32_t eax = 1) {
        SetFloat(kStageTimer, t);
        X86Context ctx = ThreadContext(0);
        ctx.eax = eax;
        ctx.esi = object;
        return AltGameplayCooldown(&ctx, GuestMemoryBase);
    };
    EXPECT_FALSE(at(5.0f, 0x100, 0)); // the call returned 0: nothing to ignore
    EXPECT_TRUE(at(5.0f, 0x100));     // until h = 5.0 + 0.1
    const float h = 5.0f + 0.1f;
    EXPECT_FALSE(at(5.0f, 0x100));
    EXPECT_FALSE(at(std::nextafter(h, 0.0f), 0x100)); // just before h
    EXPECT_TRUE(at(5.0f, 0x200));                     // another object has its own
    EXPECT_TRUE(at(h, 0x100));                        // t >= h
    // A repeat at the very same stage time is held back whichever way the
    // stored end rounded.
    for (float t = 0.25f; t < 2000.0f; t = t * 1.37f + 0.013f) {
        // Without this, the first query at each t would be judged against the entry left by the
        // previous t.
        ResetAltGameplay();
        EXPECT_TRUE(at(t, 0x400)) << t;
        EXPECT_FALSE(at(t, 0x400)) << t;
    }
    // h - t > 0.1: the stage timer went back (a new stage); the other
    // entries, no longer cooling down, are pruned.
    ResetAltGameplay();
    EXPECT_TRUE(at(50.0f, 0x100));
    EXPECT_TRUE(at(50.0f, 0x200));
    // The entry for 0x100 ends at about 50.1, which is 0.3 ahead of 49.8 and more than a running
    // cooldown can be, so the action passes and gets a new end near 49.9. By the same measure the
    // entry for 0x200 is dropped, which leaves one.
    EXPECT_TRUE(at(49.8f, 0x100));
    EXPECT_EQ(AltGameplayCooldownSize(), 1u);
    EXPECT_TRUE(at(49.85f, 0x200)); // h 50.1, t 49.85: 0.25 ahead
}

// ------------------------------------------------ the toggle and its checks

TEST_F(AltGameplay, APressOfExactly0x20FlipsItsPadAndTwoRestoreIt) {
    ScopedSetting on(Config::OstrelMod, true);
    Press(kPad, 0x20);
    EXPECT_TRUE(AltModeToggle[kPad]);
    EXPECT_FALSE(AltModeToggle[0]);
    Press(kPad, 0x0120); // the low byte alone counts
    EXPECT_FALSE(AltModeToggle[kPad]);
    // Extra bits in the low byte (0x21, 0x30), an empty low byte (0x00) and a bit in the high byte
    // alone (0x2000) are not the press.
    for (uint16_t other : {0x21, 0x30, 0x00, 0x2000}) Press(kPad, other);
    EXPECT_FALSE(AltModeToggle[kPad]);
    Press(3, 0x20);
    EXPECT_TRUE(AltModeToggle[3]);
    // A record between the pads' or past them is none of them.
    GuestStore<uint16_t>(GuestMemoryBase, kRecords + 4 + 8, 0x20);
    // Offset 4 is not a multiple of 44. Its press field holds 0x20, so only the check of the
    // record's position can refuse it; plain division would give pad 0.
    ToggleAltModeOnPress(GuestMemoryBase, kRecords + 4);
    // Four records take 176 bytes, so this address is just past pad 3's and must not index a fifth
    // toggle.
    ToggleAltModeOnPress(GuestMemoryBase, kRecords + 44 * 4);
    EXPECT_EQ((std::vector<bool> {AltModeToggle[0], AltModeToggle[1], AltModeToggle[2], AltModeToggle[3]}),
              (std::vector<bool> {false, false, false, true}));
}

TEST_F(AltGameplay, TheStateCheckAcceptsStateFiveOnlyInTheMode) {
    ScopedSetting on(Config::OstrelMod, true);
    struct Case {
        uint32_t first; // slot 6's first answer
        bool mode;
        uint32_t second;
        bool result;
        size_t calls;
    };
    // A first answer of 1, 4 or 6 is accepted at once. Otherwise slot 6 is asked again only in the
    // mode, and that second answer must be 5: {7, true, 5} gives true after two calls. {7, true,
    // 4} gives false, although 4 would have passed as a first answer.
    const Case cases[] = {
        {1, false, 0, true, 1},  {4, true, 0, true, 1}, {6, false, 0, true, 1}, {0, false, 5, false, 1},
        {5, false, 5, false, 1}, {7, true, 5, true, 2}, {7, true, 4, false, 2}, {0x105, true, 5, true, 2},
    };
    for (const Case& c : cases) {
        gSlotResults = {c.first, c.second};
        gSlotCalls.clear();
        AltModeToggle[kPad] = c.mode;
        EXPECT_EQ(StateCheck(), c.result) << c.first << c.mode << c.second;
        ASSERT_EQ(gSlotCalls.size(), c.calls) << c.first;
        // Both the first and the repeated call must get the state object in ecx, not the player.
        for (const SlotCall& s : gSlotCalls) EXPECT_EQ(s.ecx, kState);
    }
    // A true answer is the word 1; a false one keeps the answer's upper
    // bytes with the low byte 0.
    gSlotResults = {3};
    X86Context ctx = ThreadContext(0);
    Call(&AltGameplayStateCheck, ctx, {}, kObject);
    EXPECT_EQ(ctx.eax, 1u);
    gSlotResults = {0x0302};
    // The last case above left the toggle on, and in the mode a second call would follow and
    // replace the answer whose upper bytes are checked here.
    AltModeToggle[kPad] = false;
    Call(&AltGameplayStateCheck, ctx, {}, kObject);
    EXPECT_EQ(ctx.eax, 0x0300u);
    // No state object: false, no call.
    SetWord(kPlayer + 568, 0);
    // Drops the calls recorded above, so that an empty list speaks for this check alone.
    gSlotCalls.clear();
    EXPECT_FALSE(StateCheck());
    EXPECT_TRUE(gSlotCalls.empty());
}

TEST_F(AltGameplay, TheOverrideNeedsTheModeStateFiveAndExactly0x1008) {
    ScopedSetting on(Config::OstrelMod, true);
    struct Case {
        bool mode;
        uint32_t state, held, edi;
        bool writes;
        float scale;
    };
    // The buttons are compared in the low 16 bits only: 0xFFFF1008 counts, while 0x1009 has one
    // button too many. With edi 3 the two words are still written, but the scale keeps its 3.0;
    // only the rows with edi 4 raise it to 36.0.
    const Case cases[] = {
        {true, 5, 0x1008, 4, true, 36.0f}, {true, 5, 0x1008, 3, true, 3.0f},  {true, 5, 0xFFFF1008, 4, true, 36.0f},
        {true, 5, 0x1009, 4, false, 3.0f}, {true, 4, 0x1008, 4, false, 3.0f}, {false, 5, 0x1008, 4, false, 3.0f},
    };
    for (const Case& c : cases) {
        AltModeToggle[kPad] = c.mode;
        gSlotResults = {c.state};
        SetWord(kRecords + 44 * kPad, c.held);
        // The outputs get known values before each case, so an untouched field can be told from a
        // written one.
        SetFloat(kObject + 1084, 3.0f);
        SetWord(kObject + 1056, 0);
        SetWord(kObject + 1060, 0);
        X86Context ctx = ThreadContext(0);
        ctx.esi = kObject;
        ctx.edi = c.edi;
        AltGameplayButtonOverride(&ctx, GuestMemoryBase);
        EXPECT_EQ(Float(kObject + 1084), c.scale) << c.mode << c.state << c.held << c.edi;
        EXPECT_EQ(Word(kObject + 1056), c.writes ? 137u : 0u);
        EXPECT_EQ(Word(kObject + 1060), c.writes ? 0xFFFFFFFFu : 0u);
    }
}

// ------------------------------------------------------ the animation table

TEST_F(AltGameplay, TheRunningAttackTakesTheAttackAndSideFloatValues) {
    ScopedSetting on(Config::OstrelMod, true);
    constexpr uint32_t kTable = kScratch + 0x3000;
    // The entry and name pointers are laid out once as guest addresses and once as offsets from
    // the table's start; the hook has to follow both.
    for (bool relative : {false, true}) {
        Zero(kTable, 0x400);
        // The longer name stands before the exact one, so a search by prefix would stop at the
        // wrong entry.
        const char* names[] = {"pl_idle", "pl_attack", "pl_side_float", "pl_run_attack_x", "pl_run_attack"};
        const uint32_t entries = kTable + 0x40, texts = kTable + 0x200;
        // The table has its entry count in the 16 bits at +2 and its entry pointer at +16. An
        // entry is 12 bytes: the name pointer, then two value words.
        GuestStore<uint16_t>(GuestMemoryBase, kTable + 2, 5);
        SetWord(kTable + 16, relative ? entries - kTable : entries);
        for (uint32_t i = 0; i < 5; ++i) {
            const uint32_t text = texts + 0x20 * i;
            std::strcpy(reinterpret_cast<char*>(GuestMemoryBase + text), names[i]);
            SetWord(entries + 12 * i, relative ? text - kTable : text);
            // The values name their entry: 0x101 can only come from entry 1 and 0x202 only from
            // entry 2.
            SetWord(entries + 12 * i + 4, 0x100 + i);
            SetWord(entries + 12 * i + 8, 0x200 + i);
        }
        X86Context ctx = ThreadContext(0);
        const uint32_t slot = Call(&AltGameplayAnimationSwap, ctx, {kTable});
        // The table argument stays on the stack for the caller to remove.
        EXPECT_EQ(ctx.esp, slot + 4);
        // The game's own routine still runs and gets the same table.
        EXPECT_EQ(LastStandInCall(0x00377720)->args[0], kTable);
        EXPECT_EQ(Word(entries + 12 * 4 + 4), 0x101u) << relative; // the attack's first
        EXPECT_EQ(Word(entries + 12 * 4 + 8), 0x202u) << relative; // the side float's second
        EXPECT_EQ(Word(entries + 12 * 3 + 4), 0x103u);             // a longer name is another
        EXPECT_EQ(Word(entries + 12 * 1 + 4), 0x101u);
    }
    // One of the three missing: nothing changes.
    Zero(kTable, 0x400);
    // Only the entry that would be changed is present; the two it takes its values from are not.
    GuestStore<uint16_t>(GuestMemoryBase, kTable + 2, 1);
    SetWord(kTable + 16, kTable + 0x40);
    SetWord(kTable + 0x40, kTable + 0x200);
    std::strcpy(reinterpret_cast<char*>(GuestMemoryBase + kTable + 0x200), "pl_run_attack");
    SetWord(kTable + 0x44, 0x77);
    X86Context ctx = ThreadContext(0);
    Call(&AltGameplayAnimationSwap, ctx, {kTable});
    EXPECT_EQ(Word(kTable + 0x44), 0x77u);
}

// ------------------------------------------------------ guest strings

TEST_F(AltGameplay, GuestStringsFromTwoThreadsAreWholeAndApart) {
    constexpr int kPerThread = 500;
    // Each thread appends to its own vector, so the only thing the two share is the allocator
    // under test.
    std::vector<uint32_t> made[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // t is captured by value because the loop goes on changing it; made is shared by reference
        // and outlives the threads, which are joined below.
        threads.emplace_back([t, &made] {
            for (int i = 0; i < kPerThread; ++i) {
                const std::string text = "thread " + std::to_string(t) + " string " + std::to_string(i);
                made[t].push_back(AllocGuestString(text.c_str()));
            }
        });
    }
    for (std::thread& t : threads) t.join();
    std::vector<uint32_t> all;
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            const uint32_t a = made[t][size_t(i)];
            ASSERT_NE(a, 0u);
            EXPECT_TRUE(GuestHeap::IsRegular(GuestMemoryBase + a));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(GuestMemoryBase + a)),
                      "thread " + std::to_string(t) + " string " + std::to_string(i));
            all.push_back(a);
        }
    }
    std::sort(all.begin(), all.end());
    // Once sorted, equal addresses are neighbours, so finding no equal pair means all 1000 strings
    // start at different places.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    for (uint32_t a : all) GuestHeap::Free(GuestMemoryBase + a);
    // The empty string is one byte, its terminator.
    const uint32_t empty = AllocGuestString("");
    ASSERT_NE(empty, 0u);
    EXPECT_EQ(Byte(empty), 0);
    GuestHeap::Free(GuestMemoryBase + empty);
}

TEST_F(AltGameplay, AFullHeapGivesNoStringAndWritesNothing) {
    std::vector<void*> blocks;
    // Takes blocks of 1 GiB until one fails, then of half that size, and so on down to 1 byte.
    // After the last round not even a single byte can be had, which is why the empty string,
    // needing only its terminator, must fail too.
    for (uint64_t size = uint64_t(1) << 30; size >= 1; size /= 2)
        while (void* block = GuestHeap::Alloc(size)) blocks.push_back(block);
    EXPECT_EQ(AllocGuestString("no room"), 0u);
    EXPECT_EQ(AllocGuestString(""), 0u);
    // The heap is shared by the suite, so it has to be given back; the allocation below shows that
    // it is usable again.
    for (void* block : blocks) GuestHeap::Free(block);
    const uint32_t again = AllocGuestString("room again");
    EXPECT_NE(again, 0u);
    GuestHeap::Free(GuestMemoryBase + again);
}

} // namespace
