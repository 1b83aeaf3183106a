// The gameplay codes and the tilted-player fix on guest memory: the wrapped
// game routines are the stand-ins (recording what they were called with),
// the routines the hooks call by address are fakes of this file in the
// lookup table, which record the stack, registers and order they saw.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "game_records.h"
#include "guest/stand_in.h"
#include "input/input_state.h"
#include "patches/game_entries.h"
#include "patches/gameplay_codes.h"
#include "patches/player_slots.h"
#include "runtime/guest_call.h"
#include "support/log_capture.h"
#include "support/scoped_setting.h"

using namespace patch_test;

namespace {

// ------------------------------------------------------------------ fakes

struct Seen {
    // esp is taken on entry, so it points at the return slot and the first argument lies at esp +
    // 4.
    uint32_t address, esp, ecx;
    // Three words are read whatever the routine takes, so the entries past its real argument count
    // hold whatever lay on the stack.
    uint32_t args[3];
    uint32_t mxcsr;
    uint16_t fcw;
    bool tagsEmpty;
};
// Entries stay in call order. SetUp empties the list, and tests that loop over cases clear it
// again themselves, since a leftover entry would spoil the next comparison.
std::vector<Seen> Calls;
// The fakes of the early-target tests answer with these three values, which EarlyTarget::SetUp
// sets again before each of its tests.
uint32_t gSlotResult = 0;
uint32_t gSearchTarget = 0;
float gSearchFloat = 0;

// A fake calls this before its return helper, because the helper moves esp and the arguments are
// found relative to esp.
void Note(uint32_t address, X86Context& ctx, uint8_t* base) {
    // The initialiser follows the field order of Seen. tagsEmpty starts true because the loop
    // below can only turn it off.
    Seen s {address, ctx.esp, ctx.ecx, {}, ctx.mxcsr, ctx.x87Control, true};
    for (int i = 0; i < 3; ++i) s.args[i] = GuestArg(ctx, base, i);
    for (uint8_t t : ctx.x87Tags) s.tagsEmpty = s.tagsEmpty && t == kX87TagEmpty;
    Calls.push_back(s);
}
// The lookup table holds plain function pointers, which carry no state, so the address is a
// template argument and each instantiation can record its own.
template <uint32_t Address>
void ThisCall(X86Context& ctx, uint8_t* base) {
    Note(Address, ctx, base);
    GuestReturnStdcall(ctx, 0);
}
// Like ThisCall, but it returns the cdecl way, which leaves the arguments on the stack for the
// caller to remove.
template <uint32_t Address>
void CdeclCall(X86Context& ctx, uint8_t* base) {
    Note(Address, ctx, base);
    GuestReturnCdecl(ctx);
}
// EarlyTarget::SetUp stores this address at +108 of a table, and 108 / 4 = 27, hence the slot
// number.
constexpr uint32_t kSlot27Routine = 0x00400010;
void Slot27(X86Context& ctx, uint8_t* base) {
    Note(kSlot27Routine, ctx, base);
    ctx.eax = gSlotResult;
    GuestReturnStdcall(ctx, 0);
}
// Answers through its first argument: the target word at out, a float at out + 4. The hook has to
// provide at least eight bytes there.
void TargetSearch(X86Context& ctx, uint8_t* base) {
    Note(0x000CE6C0, ctx, base);
    const uint32_t out = GuestArg(ctx, base, 0);
    GuestStore<uint32_t>(base, out, gSearchTarget);
    GuestStore<float>(base, out + 4, gSearchFloat);
    GuestReturnCdecl(ctx);
}

// The matrix routines: (x, y, z, w) quaternion to a row-major 3x4 rotation,
// the inverse of a rigid 3x4 matrix, a turn about y.
void QuaternionToMatrix(X86Context& ctx, uint8_t* base) {
    Note(0x0030FDB0, ctx, base);
    const uint32_t out = GuestArg(ctx, base, 0), in = GuestArg(ctx, base, 1);
    // The sums are done in double and rounded to float once at the store, so the fake adds little
    // error to what the tests compare.
    const double x = GuestLoad<float>(base, in), y = GuestLoad<float>(base, in + 4), z = GuestLoad<float>(base, in + 8),
                 w = GuestLoad<float>(base, in + 12);
    // The formula holds for a unit quaternion only, as nothing is normalised here. The fourth
    // column is 0, so the matrix has no translation.
    const double m[12] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),     0,
                          2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),     0,
                          2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y), 0};
    for (int i = 0; i < 12; ++i) GuestStore<float>(base, out + 4 * i, float(m[i]));
    GuestReturnCdecl(ctx);
}
// The source matrix comes in ecx and the destination is the one stack argument, which the return
// pops.
void InvertMatrix(X86Context& ctx, uint8_t* base) {
    Note(0x003100F0, ctx, base);
    const uint32_t in = ctx.ecx, out = GuestArg(ctx, base, 0);
    float m[12];
    // The whole source is read before anything is written, so the result would be right even if
    // both addresses were the same.
    for (int i = 0; i < 12; ++i) m[i] = GuestLoad<float>(base, in + 4 * i);
    float r[12];
    for (int row = 0; row < 3; ++row) {
        // The inverse of a rotation is its transpose, which is why the matrix has to be rigid: a
        // scale would come out wrong.
        for (int col = 0; col < 3; ++col) r[row * 4 + col] = m[col * 4 + row];
        // The translation is minus the transposed rotation times the old one. For the matrix of
        // the turn test, rows (0,-1,0,1), (1,0,0,2), (0,0,1,3), this gives (-2, 1, -3), which
        // takes world (1, 3, 3) to local (1, 0, 0).
        r[row * 4 + 3] = -(m[0 * 4 + row] * m[3] + m[1 * 4 + row] * m[7] + m[2 * 4 + row] * m[11]);
    }
    for (int i = 0; i < 12; ++i) GuestStore<float>(base, out + 4 * i, r[i]);
    GuestReturnStdcall(ctx, 1);
}
void TurnAboutY(X86Context& ctx, uint8_t* base) {
    Note(0x0030F010, ctx, base);
    const uint32_t out = GuestArg(ctx, base, 0), in = GuestArg(ctx, base, 1);
    // The angle is pushed as the raw bits of a float, so it is reinterpreted, not converted from
    // an integer.
    const float a = std::bit_cast<float>(GuestArg(ctx, base, 2));
    // All three components are loaded before the first store, because TurnTiltedPlayer passes one
    // address as both input and output.
    const float x = GuestLoad<float>(base, in), y = GuestLoad<float>(base, in + 4), z = GuestLoad<float>(base, in + 8);
    // At 90° the cosine is about 0 and the sine 1, so (1, 0, 0) becomes (0, 0, -1).
    GuestStore<float>(base, out, std::cos(a) * x + std::sin(a) * z);
    GuestStore<float>(base, out + 4, y);
    GuestStore<float>(base, out + 8, -std::sin(a) * x + std::cos(a) * z);
    GuestReturnCdecl(ctx);
}

// The template argument must repeat the address of its row, or Note would record a different
// routine from the one called. The rows stand in rising address order before the closing zero row.
const GuestFunctionRow kFakes[] = {
    {0x00012350, &ThisCall<0x00012350>},
    {0x0005C4D0, &CdeclCall<0x0005C4D0>},
    {0x00091530, &ThisCall<0x00091530>},
    {0x00098320, &ThisCall<0x00098320>},
    {0x000983A0, &ThisCall<0x000983A0>},
    {0x000984B0, &ThisCall<0x000984B0>},
    {0x00098570, &ThisCall<0x00098570>},
    {0x000CE6C0, &TargetSearch},
    {0x0030F010, &TurnAboutY},
    {0x0030FDB0, &QuaternionToMatrix},
    {0x003100F0, &InvertMatrix},
    {kSlot27Routine, &Slot27},
    {0, nullptr},
};

// Comparing this list with an expected one checks in one step which routines ran, how often and in
// what order.
std::vector<uint32_t> Addresses() {
    std::vector<uint32_t> r;
    for (const Seen& s : Calls) r.push_back(s.address);
    return r;
}

// ------------------------------------------------------------- the records

constexpr uint32_t kRecords = 0x00541A68;
// The highest field the tests use is at +0x71C, so the player ends before kLink begins.
constexpr uint32_t kPlayer = kScratch + 0x1000; // 0x800 bytes
constexpr uint32_t kLink = kScratch + 0x1800;
constexpr uint32_t kOwner = kScratch + 0x1900; // the object whose player is at +4 / +40
// The gauge tests store the player's address here. While the word is 0 no gauge is written, which
// is why both SetUp and TearDown clear it.
constexpr uint32_t kGaugeWord = 0x0054963C;

// A player on `pad` through a link whose record word names the record
// (`byRecord`) or holds something else, the pad then in the link's word.
void LinkPlayer(uint32_t pad, bool byRecord = true) {
    // The path from a player to its pad starts here: player + 536 names the link, and the link
    // names the pad in one of two ways.
    SetWord(kPlayer + 536, kLink);
    // Records are 44 bytes apart, so pad 2 gives 0x00541A68 + 88 = 0x00541AC0. The other value is
    // no record's address, which forces the pad to be taken from link + 20.
    SetWord(kLink + 16, byRecord ? kRecords + 44 * pad : 0x12345678);
    SetWord(kLink + 20, pad);
}
// Replaces the first word of the pad's record, so each call states everything that is held, and 0
// lets go of all of it.
void Hold(uint32_t pad, uint32_t buttons) {
    SetWord(kRecords + 44 * pad, buttons);
}

// Base of the fixtures below. It brings guest memory and the process-wide state to a known start
// for each test. Derived fixtures must call its SetUp before laying out their own objects, because
// it zeroes the scratch area they use.
class GameplayCodes : public testing::Test {
protected:
    // googletest runs this once per suite, and each derived fixture is a suite of its own, so it
    // runs again for those.
    static void SetUpTestSuite() { SetUpGuestHeaps(); }
    void SetUp() override {
        FillGuestLookupTable(kFakes);
        ResetStandIns();
        ResetGameplayCodes();
        Calls.clear();
        // All the test objects lie within these 0x10000 bytes. Pointers a test does not set are
        // therefore null, which ends chains such as the sibling links.
        Zero(kScratch, 0x10000);
        Zero(kRecords, 44 * 4);
        SetWord(kGaugeWord, 0);
        for (uint32_t& p : PlayerSlotObjects) p = 0;
        input::ControlGaugeAutoFill = false;
        input::BlastGaugeAutoFill = false;
    }
    // These globals outlive the test, so they are put back for tests that do not use this fixture.
    void TearDown() override {
        SetWord(kGaugeWord, 0);
        for (uint32_t& p : PlayerSlotObjects) p = 0;
        input::ControlGaugeAutoFill = false;
        input::BlastGaugeAutoFill = false;
    }
};

// ------------------------------------------------------------ codes off

TEST_F(GameplayCodes, EveryCodeOffLeavesEveryRoutineItsArguments) {
    LinkPlayer(0);
    Hold(0, 0xFFFFFFFF); // every button, the trigger and both combinations
    // The jump hook finds its player through this word. With a linked player and all buttons held,
    // only the setting can keep the argument unchanged.
    SetWord(kOwner + 4, kPlayer);
    struct Row {
        GuestFunction* hook;
        uint32_t routine;
        std::vector<uint32_t> args;
        uint32_t argWords; // the routine's pop
    };
    // The arguments are ones the codes would alter when on: 0x1FF would lose its low byte,
    // 0xFFFFFFFB is a loss of 5, and kind 8 would become 6.
    const Row rows[] = {
        {&UnlockStagesThirdArgument, 0x0028D950, {0x101, 0x202, 0x1FF}, 3},
        {&UnlockStagesThirdArgumentB, 0x0028D9E0, {0x101, 0x202, 0x1FF}, 3},
        {&UnlockStagesSecondArgument, 0x0028DA70, {0x101, 0x1FF}, 2},
        {&ApplyInfiniteAmmo, 0x0009FC00, {0xFFFFFFFB}, 1},
        {&ApplyForceJumpDashCode, 0x000977D0, {0, 8}, 2},
        {&ApplyVacuumAnyEnemyCode, 0x000CEED0, {}, 0},
        {&SetTargetingObjectFromMember, 0x000908C0, {}, 0},
    };
    for (const Row& row : rows) {
        X86Context ctx = ThreadContext(0);
        // Call takes a braced argument list, which cannot be built from a vector at run time, so
        // each length has its own case. The result is the address of the return slot.
        const uint32_t slot = [&] {
            switch (row.args.size()) {
            case 0: return Call(row.hook, ctx, {}, kOwner);
            case 1: return Call(row.hook, ctx, {row.args[0]}, kOwner);
            case 2: return Call(row.hook, ctx, {row.args[0], row.args[1]}, kOwner);
            default: return Call(row.hook, ctx, {row.args[0], row.args[1], row.args[2]}, kOwner);
            }
        }();
        ASSERT_EQ(StandInCallCount(row.routine), 1u) << std::hex << row.routine;
        const StandInCall seen = *LastStandInCall(row.routine);
        EXPECT_EQ(seen.ecx, kOwner) << std::hex << row.routine;
        for (size_t i = 0; i < row.args.size(); ++i) EXPECT_EQ(seen.args[i], row.args[i]) << std::hex << row.routine;
        // The hook must leave the stack as the routine would: 4 bytes for the return slot plus 4
        // per argument, so slot + 16 for three arguments.
        EXPECT_EQ(ctx.esp, slot + 4 + 4 * row.argWords) << std::hex << row.routine;
    }
    // Nothing else ran, and the vacuum left the tree alone.
    EXPECT_TRUE(Calls.empty());
}

TEST_F(GameplayCodes, AllStagesUnlockedClearsTheLockBytesAndAnswersOne) {
    ScopedSetting code(Config::AllStagesUnlocked, true);
    X86Context ctx = ThreadContext(0);
    // The upper bytes are not zero, so clearing the whole word instead of the low byte would be
    // noticed.
    Call(&UnlockStagesThirdArgument, ctx, {0x101, 0x202, 0x12345601});
    EXPECT_EQ(LastStandInCall(0x0028D950)->args[2], 0x12345600u); // the low byte only
    Call(&UnlockStagesThirdArgumentB, ctx, {0x101, 0x202, 0xFF});
    EXPECT_EQ(LastStandInCall(0x0028D9E0)->args[2], 0u);
    // The neighbouring argument has to pass through unchanged.
    EXPECT_EQ(LastStandInCall(0x0028D9E0)->args[1], 0x202u);
    Call(&UnlockStagesSecondArgument, ctx, {0x101, 0x301});
    EXPECT_EQ(LastStandInCall(0x0028DA70)->args[1], 0x300u);
    EXPECT_EQ(LastStandInCall(0x0028DA70)->args[0], 0x101u);
}

TEST_F(GameplayCodes, TheStageFlagReplacementReadsTheFlagOrAnswersOne) {
    // The flags are words starting at +16, so index 3 is at +28 and index 4 at +32.
    SetWord(kOwner + 16 + 4 * 3, 0);
    // 7 instead of 1 tells the stored word passed on as it is from one reduced to true or false.
    SetWord(kOwner + 16 + 4 * 4, 7);
    for (bool on : {false, true}) {
        ScopedSetting code(Config::AllStagesUnlocked, on);
        for (uint32_t index : {3u, 4u}) {
            X86Context ctx = ThreadContext(0);
            const uint32_t slot = Call(&StageUnlockedReplacement, ctx, {index}, kOwner);
            EXPECT_EQ(ctx.eax, on ? 1u : Word(kOwner + 16 + 4 * index)) << on << index;
            // The replacement pops its one argument itself: 4 bytes for the return slot and 4 for
            // the index.
            EXPECT_EQ(ctx.esp, slot + 8);
        }
    }
}

TEST_F(GameplayCodes, InfiniteAmmoZeroesOnlyALoss) {
    ScopedSetting code(Config::InfiniteAmmo, true);
    struct Case {
        int32_t change, seen;
    };
    // The change is signed. INT32_MIN and INT32_MAX check that the extremes are judged by sign,
    // and 0 and gains must pass untouched.
    for (Case c : {Case {-5, 0}, Case {INT32_MIN, 0}, Case {0, 0}, Case {7, 7}, Case {INT32_MAX, INT32_MAX}}) {
        X86Context ctx = ThreadContext(0);
        Call(&ApplyInfiniteAmmo, ctx, {uint32_t(c.change)});
        EXPECT_EQ(int32_t(LastStandInCall(0x0009FC00)->args[0]), c.seen) << c.change;
    }
}

// ---------------------------------------------------------------- vacuum

TEST_F(GameplayCodes, TheVacuumClearsTheTreeDownToDepth64) {
    ScopedSetting code(Config::VacuumAnyEnemy, true);
    // Object +52 -> E, [E] -> F, [F + 8] -> W, the tree at W + 12: a chain
    // of children 70 deep, each with one sibling.
    constexpr uint32_t kE = kScratch + 0x100, kF = kScratch + 0x110, kW = kScratch + 0x120;
    // Each level takes two nodes of 0x40 bytes, the child and then its sibling, so levels are 0x80
    // apart.
    constexpr uint32_t kNodes = kScratch + 0x2000, kNodeSize = 0x40;
    SetWord(kOwner + 52, kE);
    SetWord(kE, kF);
    SetWord(kF + 8, kW);
    // The root sits inside W and not in the node array, so level 0 is a case of its own. Level 1
    // is at kNodes + 0x80.
    auto node = [](uint32_t i) { return i == 0 ? kW + 12 : kNodes + 2 * kNodeSize * i; };
    for (uint32_t i = 0; i < 70; ++i) {
        const uint32_t sibling = node(i) + kNodeSize;
        for (uint32_t n : {node(i), sibling}) {
            SetWord(n + 28, 0xAAAA);
            SetWord(n + 32, 0xBBBB);
        }
        // +36 is the first child and +40 the next sibling. The sibling's own links stay 0 from
        // SetUp, so each level ends after two nodes.
        SetWord(node(i) + 36, i + 1 < 70 ? node(i + 1) : 0);
        SetWord(node(i) + 40, sibling);
    }
    X86Context ctx = ThreadContext(0);
    Call(&ApplyVacuumAnyEnemyCode, ctx, {}, kOwner);
    // The hook adds to the game's routine and does not replace it.
    EXPECT_EQ(StandInCallCount(0x000CEED0), 1u);
    for (uint32_t i = 0; i < 70; ++i) {
        // Levels 0 to 63 are cleared and level 64 is the first to keep its values. A sibling
        // counts at the same depth as the node that names it.
        const uint32_t expected = i < 64 ? 0 : 0xAAAA;
        EXPECT_EQ(Word(node(i) + 28), expected) << i;
        EXPECT_EQ(Word(node(i) + 32), i < 64 ? 0 : 0xBBBBu) << i;
        EXPECT_EQ(Word(node(i) + kNodeSize + 28), expected) << "sibling " << i;
    }
}

TEST_F(GameplayCodes, ACyclicSiblingChainEndsAndIsToldOnce) {
    // Two nodes that name each other as the next sibling.
    constexpr uint32_t kA = kScratch + 0x3000, kB = kScratch + 0x3100;
    SetWord(kA + 40, kB);
    SetWord(kB + 40, kA);
    SetWord(kB + 28, 5);
    // The walk starts at depth 0. The sibling links form a ring with no null, so only a limit on
    // the number of steps can end it, and that limit is the number looked for in the log.
    std::string log = CaptureLog([] { ZeroNodeTreeFields(GuestMemoryBase, kA, 0); });
    EXPECT_NE(log.find("65536"), std::string::npos) << log;
    // Shows that the walk followed the sibling link and cleared B before it gave up.
    EXPECT_EQ(Word(kB + 28), 0u);
    // The second walk meets the same ring but must stay silent, so that a game running into it
    // repeatedly does not flood the log.
    EXPECT_EQ(CaptureLog([] { ZeroNodeTreeFields(GuestMemoryBase, kA, 0); }), "");
}

TEST_F(GameplayCodes, VacuumPointsNeedTheWholeFireChain) {
    ScopedSetting code(Config::VacuumGivePointsOnFireSuck, true);
    constexpr uint32_t kO = kScratch + 0x400, kA = kScratch + 0x500, kC = kScratch + 0x600, kD = kScratch + 0x700,
                       kEdi = kScratch + 0x800;
    // Lays out the complete chain again for each round, so that a round differs from the working
    // case by one word only.
    auto layOut = [] {
        SetWord(kO + 80, 26);
        SetWord(kO + 100, kA);
        SetWord(kA + 8, kC);
        SetWord(kC, 0x001AA820);
        SetWord(kC + 4, kD);
        SetWord(kD, 0x00466F6C);
        SetWord(kD + 80, 1);
        SetWord(kEdi + 12, 99);
    };
    // The {0, 0} entry breaks nothing and is the one case that must call. Each other entry spoils
    // a single link or value, so every condition is shown to matter by itself.
    const std::pair<uint32_t, uint32_t> breaks[] = {{0, 0},  {kO + 80, 25}, {kO + 100, 0}, {kC, 0x001AA821},
                                                    {kD, 0}, {kD + 80, 2},  {kEdi + 12, 0}};
    for (auto [address, value] : breaks) {
        layOut();
        if (address) SetWord(address, value);
        Calls.clear();
        X86Context ctx = ThreadContext(0);
        // The hook takes its inputs from ebp and edi as they stand in the middle of a game
        // routine, so it is called directly on the context and not through Call.
        ctx.ebp = kO;
        ctx.edi = kEdi;
        const uint32_t esp = ctx.esp;
        ApplyVacuumPointsCode(&ctx, GuestMemoryBase);
        // The surrounding game code goes on with this stack, so esp must be the same whether or
        // not the points routine ran.
        EXPECT_EQ(ctx.esp, esp);
        if (address) {
            EXPECT_TRUE(Calls.empty()) << std::hex << address;
            continue;
        }
        ASSERT_EQ(Addresses(), std::vector<uint32_t> {0x0005C4D0});
        EXPECT_EQ(Calls[0].args[0], kEdi + 12);
        // 27 is one more than the 26 that the chain needs at O + 80.
        EXPECT_EQ(Calls[0].args[1], 27u);
        EXPECT_EQ(Calls[0].esp, esp - 12); // two arguments and the return slot
    }
    // Off: nothing.
    ScopedSetting off(Config::VacuumGivePointsOnFireSuck, false);
    // The chain is complete again, so only the setting can prevent the call.
    layOut();
    Calls.clear();
    X86Context ctx = ThreadContext(0);
    ctx.ebp = kO;
    ctx.edi = kEdi;
    ApplyVacuumPointsCode(&ctx, GuestMemoryBase);
    EXPECT_TRUE(Calls.empty());
}

// ------------------------------------------------------------- the jump

TEST_F(GameplayCodes, TheJumpDashNeedsTheTriggerAndAValidPad) {
    struct Case {
        bool code, ostrel;
        uint32_t pad; // 9: no link
        bool byRecord;
        uint32_t held, kind, seen;
    };
    // Either setting is enough. 0x0FFF holds all the lower bits but not 0x1000, and kind 7 is not
    // replaced. Pad 3 is found through the link's own word, while pad 4 is past the last of the
    // four records and must be refused.
    const Case cases[] = {
        {true, false, 0, true, 0x1000, 8, 6},  {false, true, 0, true, 0x1000, 8, 6},
        {false, false, 0, true, 0x1000, 8, 8}, {true, false, 0, true, 0x0FFF, 8, 8},
        {true, false, 0, true, 0x1000, 7, 7},  {true, false, 2, true, 0x1000, 8, 6},
        {true, false, 3, false, 0x1000, 8, 6}, {true, false, 4, false, 0x1000, 8, 8},
        {true, false, 9, false, 0x1000, 8, 8},
    };
    for (const Case& c : cases) {
        // Called again by hand for each case, so that the link and the recorded calls of the case
        // before are gone. Pad 9 depends on this to have no link.
        SetUp();
        ScopedSetting code(Config::HoldLTForceJumpDash, c.code);
        ScopedSetting ostrel(Config::OstrelMod, c.ostrel);
        SetWord(kOwner + 4, kPlayer);
        if (c.pad != 9) LinkPlayer(c.pad, c.byRecord);
        // A valid pad holds the buttons alone, so reading another pad would fail. For pads 4 and 9
        // every record holds them, so falling back to any real pad would show up as a 6.
        for (uint32_t p = 0; p < 4; ++p) Hold(p, p == c.pad || c.pad >= 4 ? c.held : 0);
        if (c.pad == 4) Hold(0, c.held);
        X86Context ctx = ThreadContext(0);
        Call(&ApplyForceJumpDashCode, ctx, {0x55, c.kind}, kOwner);
        EXPECT_EQ(LastStandInCall(0x000977D0)->args[1], c.seen) << c.code << c.ostrel << c.pad << c.held << c.kind;
        EXPECT_EQ(LastStandInCall(0x000977D0)->args[0], 0x55u);
    }
}

// ------------------------------------------------------------- gauges

class Gauges : public GameplayCodes {
protected:
    void SetUp() override {
        GameplayCodes::SetUp();
        SetWord(kGaugeWord, kPlayer);
        // The object the hook works on names the same player at +40 as the gauge word does.
        SetWord(kOwner + 40, kPlayer);
        // Pad 1 and not pad 0, so code that always read the first record would fail.
        LinkPlayer(1);
        // The two maxima differ, so a fill with the wrong one can be told from the right one.
        SetGauges(0, 100, 0, 50);
    }
    // Each gauge is a signed value with its maximum in the next word: control at 0x70C and 0x710,
    // blast at 0x718 and 0x71C.
    void SetGauges(int32_t control, int32_t controlMax, int32_t blast, int32_t blastMax) {
        SetWord(kPlayer + 0x70C, uint32_t(control));
        SetWord(kPlayer + 0x710, uint32_t(controlMax));
        SetWord(kPlayer + 0x718, uint32_t(blast));
        SetWord(kPlayer + 0x71C, uint32_t(blastMax));
    }
    int32_t Control() { return int32_t(Word(kPlayer + 0x70C)); }
    int32_t Blast() { return int32_t(Word(kPlayer + 0x718)); }
    // One run of the hook. A press is new only against the state stored by the run before, so a
    // test has to make a Pass with the buttons released before it can press again.
    void Pass() {
        X86Context ctx = ThreadContext(0);
        const uint32_t slot = Call(&ApplyGaugeFillCodes, ctx, {}, kOwner);
        EXPECT_EQ(ctx.esp, slot + 4);
    }
};

TEST_F(Gauges, TheFiveRoutinesRunInOrderOnTheObject) {
    for (bool on : {false, true}) {
        ScopedSetting c(Config::FillVantorControlGaugeOnInput, on);
        Calls.clear();
        X86Context ctx = ThreadContext(0);
        const uint32_t slot = Call(&ApplyGaugeFillCodes, ctx, {}, kOwner);
        // The five calls belong to the routine the hook takes over, so they must run in this order
        // with the code on as well as off.
        EXPECT_EQ(Addresses(), (std::vector<uint32_t> {0x00098570, 0x00098320, 0x000983A0, 0x000984B0, 0x00091530}));
        for (const Seen& s : Calls) {
            EXPECT_EQ(s.ecx, kOwner);
            EXPECT_EQ(s.esp, slot - 4); // each called from the routine's own frame
        }
        EXPECT_EQ(ctx.esp, slot + 4);
    }
}

TEST_F(Gauges, AHeldCombinationFillsOncePerPressPerPad) {
    ScopedSetting c(Config::FillVantorControlGaugeOnInput, true);
    ScopedSetting b(Config::FillVantorBlastGaugeOnInput, true);
    Hold(1, 0x2020);
    Pass();
    EXPECT_EQ(Control(), 100);
    // Lowering the gauge to 10 makes a second fill visible. At 100 it could not be told from no
    // fill.
    SetGauges(10, 100, 0, 50);
    Pass(); // still held: no second fill
    EXPECT_EQ(Control(), 10);
    Hold(1, 0);
    Pass();
    // The added 0x1 shows that the combination's bits are looked for among the buttons, not
    // compared with the whole word.
    Hold(1, 0x2020 | 0x1);
    Pass(); // pressed again
    EXPECT_EQ(Control(), 100);
    // Another pad's press is its own, and the player's pad is what counts.
    SetGauges(10, 100, 0, 50);
    // Pad 1 still holds its buttons here, so nothing is new for the player. Pad 0 is newly pressed
    // but is not the player's pad.
    Hold(0, 0x2020);
    Pass();
    EXPECT_EQ(Control(), 10);
    // Pad 0's state stays false although its buttons are down, since only the player's pad was
    // looked at.
    EXPECT_FALSE(ControlGaugeFillPressed[0]);
    EXPECT_TRUE(ControlGaugeFillPressed[1]);
}

TEST_F(Gauges, BothCombinationsFillTheControlGaugeAlone) {
    ScopedSetting c(Config::FillVantorControlGaugeOnInput, true);
    ScopedSetting b(Config::FillVantorBlastGaugeOnInput, true);
    // 0x3020 contains both 0x2020, the control combination, and 0x1020, the blast combination.
    Hold(1, 0x3020);
    Pass();
    EXPECT_EQ(Control(), 100);
    EXPECT_EQ(Blast(), 0);
    EXPECT_TRUE(BlastGaugeFillPressed[1]); // both states stored
    // Let go of Black: the blast combination is still held, not new.
    Hold(1, 0x1020);
    Pass();
    EXPECT_EQ(Blast(), 0);
    Hold(1, 0);
    Pass();
    Hold(1, 0x1020);
    Pass();
    // After a full release the blast combination counts as new and fills to its own maximum.
    EXPECT_EQ(Blast(), 50);
    // With the control code off, the blast combination goes first.
    ScopedSetting controlOff(Config::FillVantorControlGaugeOnInput, false);
    SetGauges(0, 100, 0, 50);
    Hold(1, 0);
    // The blast combination was still stored as pressed, so without this released run the next
    // press would not count.
    Pass();
    Hold(1, 0x3020);
    Pass();
    EXPECT_EQ(Control(), 0);
    EXPECT_EQ(Blast(), 50);
}

TEST_F(Gauges, AMaximumOfZeroOrLessIsNeverWritten) {
    ScopedSetting c(Config::FillVantorControlGaugeOnInput, true);
    ScopedSetting b(Config::FillVantorBlastGaugeOnInput, true);
    // Toggles and button presses are both active, so neither way of filling may skip the check of
    // the maximum.
    input::ControlGaugeAutoFill = true;
    input::BlastGaugeAutoFill = true;
    for (int32_t maximum : {0, -1, INT32_MIN}) {
        SetGauges(3, maximum, 4, maximum);
        // Releasing first makes the next run a new press in every round. Otherwise only the first
        // maximum would test the button path.
        Hold(1, 0);
        Pass();
        Hold(1, 0x2020);
        Pass();
        EXPECT_EQ(Control(), 3) << maximum;
        EXPECT_EQ(Blast(), 4) << maximum;
    }
    // No current object: nothing is written anywhere.
    SetWord(kGaugeWord, 0);
    // The maxima are valid again and auto-fill is on, so the missing object is the only thing that
    // stops the fill.
    SetGauges(3, 100, 4, 50);
    Pass();
    EXPECT_EQ(Control(), 3);
}

TEST_F(Gauges, AutoFillFollowsTheTogglesAndItsCode) {
    struct Case {
        bool controlCode, blastCode, controlToggle, blastToggle;
        int32_t control, blast;
    };
    // No buttons are held, so any fill comes from a toggle. The first case shows that toggles
    // alone do nothing, the fourth that the codes alone do nothing without a press.
    const Case cases[] = {
        {false, false, true, true, 0, 0}, {true, false, true, true, 100, 0}, {false, true, true, true, 0, 50},
        {true, true, false, false, 0, 0}, {true, true, true, false, 100, 0}, {true, true, false, true, 0, 50},
    };
    for (const Case& k : cases) {
        ScopedSetting c(Config::FillVantorControlGaugeOnInput, k.controlCode);
        ScopedSetting b(Config::FillVantorBlastGaugeOnInput, k.blastCode);
        input::ControlGaugeAutoFill = k.controlToggle;
        input::BlastGaugeAutoFill = k.blastToggle;
        SetGauges(0, 100, 0, 50);
        Pass();
        EXPECT_EQ(Control(), k.control);
        EXPECT_EQ(Blast(), k.blast);
    }
}

// ---------------------------------------------------------- early target

class EarlyTarget : public GameplayCodes {
protected:
    // O with its virtual-base table at O + 4 (offset 12 at +4, so M is the
    // word at O + 16), M's holder V at M + 4, V's table with slot 27.
    static constexpr uint32_t kO = kScratch + 0x4000, kBaseTable = kScratch + 0x4100, kM = kScratch + 0x4200,
                              kV = kScratch + 0x4300, kTable = kScratch + 0x4400, kT = kScratch + 0x4600,
                              kPartA = kScratch + 0x4700, kPartB = kScratch + 0x4800;
    void SetUp() override {
        GameplayCodes::SetUp();
        SetWord(kO + 4, kBaseTable);
        // The offset counts from the place of the table pointer: O + 4 + 12 = O + 16, where M is
        // stored next.
        SetWord(kBaseTable + 4, 12);
        SetWord(kO + 16, kM);
        SetWord(kM + 4, kV);
        SetWord(kV, kTable);
        SetWord(kTable + 108, kSlot27Routine);
        // +20 is marked as well, although it must survive, to catch clearing that runs one word
        // too far.
        for (uint32_t part : {kPartA, kPartB})
            for (uint32_t f : {8u, 12u, 16u, 20u}) SetWord(part + f, 0x77);
        SetWord(kT + 8, kPartA);
        SetWord(kT + 16, kPartB);
        // The old words at +100 and +104 differ, so the test can tell which of the two was
        // released.
        SetWord(kO + 100, 0x1111);
        SetWord(kO + 104, 0x2222);
        gSlotResult = 0x5150;
        gSearchTarget = kT;
        gSearchFloat = 2.5f;
    }
};

TEST_F(EarlyTarget, TheRefreshAsksSlot27ThenTheSearchAndReleasesTheWordAt104) {
    X86Context ctx = ThreadContext(0);
    // The hook makes guest calls of its own, so a marker in ebx checks that the caller gets its
    // registers back.
    ctx.ebx = 0xB0B0;
    const uint32_t slot = Call(&ApplyEarlyTargetBehavior, ctx, {}, kO);
    EXPECT_EQ(StandInCallCount(0x000CCC90), 1u);
    EXPECT_EQ(LastStandInCall(0x000CCC90)->ecx, kO);
    ASSERT_EQ(Addresses(), (std::vector<uint32_t> {kSlot27Routine, 0x000CE6C0, 0x00012350}));
    // Slot 27: a fresh call on V.
    EXPECT_EQ(Calls[0].ecx, kV);
    EXPECT_EQ(Calls[0].mxcsr, kFreshMxcsr);
    // The search: (out, M, R) on the copied registers, below the stack.
    EXPECT_EQ(Calls[1].args[1], kM);
    EXPECT_EQ(Calls[1].args[2], 0x5150u);
    // The search writes its answer through this pointer, so it must point into unused stack below
    // the caller's data.
    EXPECT_LT(Calls[1].args[0], slot + 4);
    // The callee's stack starts below the output words, so nothing it pushes can overwrite them.
    EXPECT_LT(Calls[1].esp, Calls[1].args[0]);
    // The target's two parts cleared at +8, +12, +16.
    for (uint32_t part : {kPartA, kPartB}) {
        for (uint32_t f : {8u, 12u, 16u}) EXPECT_EQ(Word(part + f), 0u);
        EXPECT_EQ(Word(part + 20), 0x77u);
    }
    EXPECT_EQ(Word(kO + 100), kT);
    EXPECT_EQ(Float(kO + 104), 2.5f);
    // The release goes to what +104 held before (not the old target at +100).
    EXPECT_EQ(Calls[2].ecx, 0x2222u);
    EXPECT_EQ(ctx.ebx, 0xB0B0u);
    EXPECT_EQ(ctx.esp, slot + 4);
}

TEST_F(EarlyTarget, NoTargetNoPartsAndNoPreviousWordNoRelease) {
    // Each zero removes one step: no target leaves no parts to clear, and no previous word leaves
    // nothing to release.
    gSearchTarget = 0;
    SetWord(kO + 104, 0);
    X86Context ctx = ThreadContext(0);
    Call(&ApplyEarlyTargetBehavior, ctx, {}, kO);
    EXPECT_EQ(Addresses(), (std::vector<uint32_t> {kSlot27Routine, 0x000CE6C0}));
    EXPECT_EQ(Word(kPartA + 8), 0x77u);
    // A search that finds nothing is still stored, so the old 0x1111 does not remain as the
    // target.
    EXPECT_EQ(Word(kO + 100), 0u);
}

TEST_F(EarlyTarget, WithTheXboxBehaviourTheGameRoutineAloneRuns) {
    // This setting works the other way round from most here: switching it on leaves out the added
    // refresh.
    ScopedSetting code(Config::XboxEarlyTargetBehavior, true);
    X86Context ctx = ThreadContext(0);
    Call(&ApplyEarlyTargetBehavior, ctx, {}, kO);
    EXPECT_EQ(StandInCallCount(0x000CCC90), 1u);
    EXPECT_TRUE(Calls.empty());
    EXPECT_EQ(Word(kO + 100), 0x1111u);
    EXPECT_EQ(Word(kO + 104), 0x2222u);
}

// --------------------------------------------------------------- tilting

GuestQuaternion RandomUnitQuaternion(std::mt19937& rng) {
    // Normally distributed components favour no direction, so after normalising the quaternions
    // are spread evenly over all rotations.
    std::normal_distribution<float> n;
    GuestQuaternion q {n(rng), n(rng), n(rng), n(rng)};
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}

TEST(TiltedPlayer, TheProductMatchesTheHamiltonProductOnRandomUnitQuaternions) {
    // The fixed seed repeats the same quaternions on every run with the same library, so a failure
    // can be reproduced.
    std::mt19937 rng(56);
    for (int i = 0; i < 1000; ++i) {
        const GuestQuaternion a = RandomUnitQuaternion(rng), b = RandomUnitQuaternion(rng);
        const GuestQuaternion r = MultiplyQuaternions(a, b);
        // (w1, v1)(w2, v2) = (w1 w2 - v1.v2, w1 v2 + w2 v1 + v1 x v2), in double.
        const double w = double(a.w) * b.w - double(a.x) * b.x - double(a.y) * b.y - double(a.z) * b.z;
        const double x = double(a.w) * b.x + double(b.w) * a.x + (double(a.y) * b.z - double(a.z) * b.y);
        const double y = double(a.w) * b.y + double(b.w) * a.y + (double(a.z) * b.x - double(a.x) * b.z);
        const double z = double(a.w) * b.z + double(b.w) * a.z + (double(a.x) * b.y - double(a.y) * b.x);
        // The components are compared directly, so a result with all signs flipped fails even
        // though it describes the same rotation.
        EXPECT_NEAR(r.x, x, 1e-6);
        EXPECT_NEAR(r.y, y, 1e-6);
        EXPECT_NEAR(r.z, z, 1e-6);
        EXPECT_NEAR(r.w, w, 1e-6);
    }
}

class Tilt : public GameplayCodes {
protected:
    static constexpr uint32_t kOut = kScratch + 0x5000, kIn = kScratch + 0x5020, kObjectWord = kScratch + 0x5040;
    void SetUp() override {
        GameplayCodes::SetUp();
        // The player must stand in one of the slots to count as recorded. Slot 2 checks that more
        // than the first one is searched.
        PlayerSlotObjects[2] = kPlayer;
        // (0.6, 0.8, 0) has length 1 and leans towards x, so the player is tilted unless a test
        // changes it.
        SetUp(0.6f, 0.8f, 0.0f);
        // The game routine: a quaternion of its input vector (x, y, z, 1)
        // normalised, into its output, eax = out.
        ScriptStandIn(0x0007FA10, [](X86Context& ctx, uint8_t* base) {
            // Recording here puts the game routine's calls into the same list as the fakes, so
            // their common order can be checked.
            Note(0x0007FA10, ctx, base);
            const uint32_t out = GuestArg(ctx, base, 0), in = GuestArg(ctx, base, 1);
            float v[4] = {GuestLoad<float>(base, in), GuestLoad<float>(base, in + 4), GuestLoad<float>(base, in + 8),
                          1.0f};
            const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + 1.0f);
            for (int i = 0; i < 4; ++i) GuestStore<float>(base, out + 4 * i, v[i] / l);
            return out;
        });
    }
    // Writes the player's up vector, the three floats that decide whether it counts as tilted.
    void SetUp(float x, float y, float z) {
        SetFloat(kPlayer + 232, x);
        SetFloat(kPlayer + 236, y);
        SetFloat(kPlayer + 240, z);
    }
    // Runs 0x7FA10 through the hook with the in vector (0.3, -0.2, 0.9).
    uint32_t Rotate(X86Context& ctx) {
        SetFloat(kIn, 0.3f);
        SetFloat(kIn + 4, -0.2f);
        SetFloat(kIn + 8, 0.9f);
        // The hook acts only while this names the player. It is cleared straight after the call
        // because it is a global.
        CurrentTargetingObject = kPlayer;
        const uint32_t slot = Call(&RotateTowardsForTiltedPlayer, ctx, {kOut, kIn});
        CurrentTargetingObject = 0;
        return slot;
    }
};

TEST_F(Tilt, ATiltedTargetedPlayerGetsTheProductOfItsTwoRotations) {
    X86Context ctx = ThreadContext(0);
    ctx.esp -= 8;                             // a stack not aligned to 16
    // Call pushes two arguments and a return slot, 12 bytes, before the hook runs. The check of
    // slot below confirms this prediction.
    const uint32_t b = (ctx.esp - 12) & ~15u; // the esp at the hook, rounded down
    const uint32_t slot = Rotate(ctx);
    ASSERT_EQ(b, slot & ~15u);
    EXPECT_EQ(ctx.eax, kOut);
    EXPECT_EQ(ctx.esp, slot + 4);
    // The first call turns the up vector into a rotation, the next two build its inverse matrix,
    // and the last runs on the input vector in the player's frame.
    ASSERT_EQ(Addresses(), (std::vector<uint32_t> {0x0007FA10, 0x0030FDB0, 0x003100F0, 0x0007FA10}));
    // Where each call worked, and on fresh registers.
    EXPECT_EQ(Calls[0].args[0], b - 1024);
    EXPECT_EQ(Calls[0].args[1], kPlayer + 232);
    EXPECT_EQ(Calls[1].args[0], b - 976);
    EXPECT_EQ(Calls[1].args[1], b - 1024);
    EXPECT_EQ(Calls[2].ecx, b - 976);
    EXPECT_EQ(Calls[2].args[0], b - 928);
    EXPECT_EQ(Calls[3].args[0], b - 1008);
    EXPECT_EQ(Calls[3].args[1], b - 992);
    for (const Seen& s : Calls) {
        EXPECT_EQ(s.mxcsr, 0x1F80u);
        EXPECT_EQ(s.fcw, 0x37F);
        EXPECT_TRUE(s.tagsEmpty);
        // Each callee starts below the whole work area, so its pushes cannot reach the
        // intermediate results.
        EXPECT_LT(s.esp, b - 1024);
    }
    // The reference: qa of the up vector, the in vector turned into the
    // player's frame by the inverse of qa's rotation, qb of that, qa qb.
    auto quat = [](double x, double y, double z) {
        const double l = std::sqrt(x * x + y * y + z * z + 1);
        return std::array<double, 4> {x / l, y / l, z / l, 1 / l};
    };
    // The length is the square root of 2, so qa is about (0.424, 0.566, 0, 0.707).
    const auto qa = quat(0.6, 0.8, 0.0);
    // Rotating by the conjugate of qa (the inverse rotation).
    auto rotate = [](const std::array<double, 4>& q, std::array<double, 3> v) {
        const double x = -q[0], y = -q[1], z = -q[2], w = q[3];
        const double m[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                             2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                             2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
        return std::array<double, 3> {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
                                      m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
    };
    const auto local = rotate(qa, {0.3, -0.2, 0.9});
    // The hook has returned, but its work area below the stack still holds the local vector, so
    // this step can be checked separately from the product.
    EXPECT_NEAR(Float(b - 992), local[0], 1e-5);
    EXPECT_NEAR(Float(b - 988), local[1], 1e-5);
    EXPECT_NEAR(Float(b - 984), local[2], 1e-5);
    const auto qb = quat(local[0], local[1], local[2]);
    // qa stands on the left. Quaternion products do not commute, so swapping the factors would
    // give another rotation.
    const double w = qa[3] * qb[3] - qa[0] * qb[0] - qa[1] * qb[1] - qa[2] * qb[2];
    const double x = qa[3] * qb[0] + qb[3] * qa[0] + qa[1] * qb[2] - qa[2] * qb[1];
    const double y = qa[3] * qb[1] + qb[3] * qa[1] + qa[2] * qb[0] - qa[0] * qb[2];
    const double z = qa[3] * qb[2] + qb[3] * qa[2] + qa[0] * qb[1] - qa[1] * qb[0];
    EXPECT_NEAR(Float(kOut), x, 1e-5);
    EXPECT_NEAR(Float(kOut + 4), y, 1e-5);
    EXPECT_NEAR(Float(kOut + 8), z, 1e-5);
    EXPECT_NEAR(Float(kOut + 12), w, 1e-5);
}

TEST_F(Tilt, UprightDegenerateUnrecordedOrUntargetedPlayersUseTheGameRoutine) {
    struct Case {
        float x, y, z;
        bool recorded, targeted;
    };
    // Upright means y close enough to 1, degenerate means a squared length of at most 0.5: (0.1,
    // 0.6, 0.1) gives 0.38. The last two cases are tilted but fail because the player is not in a
    // slot or not being targeted.
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f, true, true},      {0.0f, 0.99999f, 0.0045f, true, true}, // upright
        {0.1f, 0.6f, 0.1f, true, true},      {0.0f, 0.0f, 0.0f, true, true},        // degenerate
        {0.0f, -0.70710f, 0.0f, true, true},                                        // length² 0.49999
        {0.6f, 0.8f, 0.0f, false, true},     {0.6f, 0.8f, 0.0f, true, false},
    };
    for (const Case& c : cases) {
        Calls.clear();
        SetUp(c.x, c.y, c.z);
        PlayerSlotObjects[2] = c.recorded ? kPlayer : 0;
        X86Context ctx = ThreadContext(0);
        SetFloat(kIn, 0.3f);
        CurrentTargetingObject = c.targeted ? kPlayer : 0;
        const uint32_t slot = Call(&RotateTowardsForTiltedPlayer, ctx, {kOut, kIn});
        CurrentTargetingObject = 0;
        ASSERT_EQ(Addresses(), std::vector<uint32_t> {0x0007FA10}) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(Calls[0].esp, slot); // the game's own call, in place
        EXPECT_EQ(ctx.esp, slot + 4);
    }
    // The boundaries themselves count as tilted just past them.
    EXPECT_TRUE(PlayerIsTilted((SetUp(0.0f, 0.99998f, 0.0f), GuestMemoryBase), kPlayer));
    EXPECT_FALSE(PlayerIsTilted((SetUp(0.5f, 0.5f, 0.0f), GuestMemoryBase), kPlayer)); // exactly 0.5
}

TEST_F(Tilt, TheTargetingObjectIsSetAroundBothRoutinesAndGivenBack) {
    uint32_t seen[2] = {};
    // Each script stores the global as it is during the game routine, because after the hook
    // returns the old value is back.
    ScriptStandIn(0x0007FB30, [&](X86Context&, uint8_t*) { return seen[0] = CurrentTargetingObject; });
    ScriptStandIn(0x000908C0, [&](X86Context&, uint8_t*) { return seen[1] = CurrentTargetingObject; });
    SetWord(kObjectWord, kPlayer);
    // A different value from the first source, so mixing up the argument and the member would be
    // seen.
    SetWord(kOwner + 40, kPlayer + 8);
    // A value other than 0 shows that the hooks restore what was there and do not simply clear it.
    CurrentTargetingObject = 0x99;
    X86Context ctx = ThreadContext(0);
    Call(&SetTargetingObjectFromArgument, ctx, {kObjectWord});
    Call(&SetTargetingObjectFromMember, ctx, {}, kOwner);
    EXPECT_EQ(seen[0], kPlayer);
    EXPECT_EQ(seen[1], kPlayer + 8);
    EXPECT_EQ(CurrentTargetingObject, 0x99u);
}

TEST_F(Tilt, TheTurnRunsOnlyForAFiniteNonZeroAngle) {
    // The player's matrix: a rotation of 90° about z with a translation.
    const float m[12] = {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3};
    for (int i = 0; i < 12; ++i) SetFloat(kPlayer + 484 + 4 * i, m[i]);
    SetWord(kObjectWord, kPlayer);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float heading, stack;
        bool turns;
    };
    // The angle is the heading minus the stack value: 1 - 1 = 0 does not turn, infinity and NaN
    // are refused, and 0 - (-infinity) is infinite although the heading itself is finite. Only
    // 1.5707964 - 0 turns.
    for (Case c : {Case {1.0f, 1.0f, false}, Case {inf, 0.0f, false}, Case {nan, 0.0f, false}, Case {0.0f, -inf, false},
                   Case {1.5707964f, 0.0f, true}}) {
        Calls.clear();
        SetFloat(kPlayer + 20, c.heading);
        SetFloat(kPlayer + 28, 1.0f); // world (1, 3, 3): local (1, 0, 0)
        SetFloat(kPlayer + 32, 3.0f);
        SetFloat(kPlayer + 36, 3.0f);
        X86Context ctx = ThreadContext(0);
        // The last argument of TurnTiltedPlayer is the offset from esp of this float, 24 here and
        // 28 in the final check.
        SetFloat(ctx.esp + 24, c.stack);
        TurnTiltedPlayer(&ctx, GuestMemoryBase, kObjectWord, 24);
        if (!c.turns) {
            EXPECT_TRUE(Calls.empty()) << c.heading << " " << c.stack;
            // A refused angle must leave the position alone. One NaN written here would spoil
            // every later calculation with it.
            EXPECT_EQ(Float(kPlayer + 28), 1.0f);
            continue;
        }
        // The function is called directly, with no return slot or arguments pushed, so the work
        // area hangs from esp itself.
        const uint32_t b = ctx.esp & ~15u;
        ASSERT_EQ(Addresses(), (std::vector<uint32_t> {0x003100F0, 0x0030F010}));
        EXPECT_EQ(Calls[0].ecx, kPlayer + 484);
        EXPECT_EQ(Calls[0].args[0], b - 1024);
        // Source and destination are the same address: the local position is turned in place.
        EXPECT_EQ(Calls[1].args[0], b - 976);
        EXPECT_EQ(Calls[1].args[1], b - 976);
        EXPECT_EQ(std::bit_cast<float>(Calls[1].args[2]), 1.5707964f);
        // Local (1, 0, 0) turned 90° about y is (0, 0, -1); in the world
        // (1, 2, 2).
        EXPECT_NEAR(Float(kPlayer + 28), 1.0f, 1e-5);
        EXPECT_NEAR(Float(kPlayer + 32), 2.0f, 1e-5);
        EXPECT_NEAR(Float(kPlayer + 36), 2.0f, 1e-5);
        // The stack value takes over the heading, so running again with the same heading gives an
        // angle of 0 and no second turn.
        EXPECT_EQ(Float(ctx.esp + 24), 1.5707964f);
    }
    // An upright or unrecorded player: nothing.
    Calls.clear();
    // The up vector is still tilted and the heading is left from the last case, so the empty slot
    // is what stops the turn.
    PlayerSlotObjects[2] = 0;
    X86Context ctx = ThreadContext(0);
    SetFloat(ctx.esp + 28, 0.0f);
    TurnTiltedPlayer(&ctx, GuestMemoryBase, kObjectWord, 28);
    EXPECT_TRUE(Calls.empty());
}

} // namespace
