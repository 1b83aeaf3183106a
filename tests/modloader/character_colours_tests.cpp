// Character colours: colors.ini into the two tables, and the two hooks that
// colour the game's "Jump_ball" effects, on guest memory through the
// scriptable stand-ins of the routines they wrap.
#include <gtest/gtest.h>

#include <array>
#include <barrier>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "guest/stand_in.h"
#include "mod_test_support.h"
#include "modloader/character_colours.h"
#include "modloader/ini_file.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "support/guest_entry_call.h"

namespace fs = std::filesystem;

// Compares the whole object, `set` included, so an unset row with leftover colours is not equal to
// an empty one. It stands at global scope because googletest finds it through the type's own
// namespace, a lookup that does not reach into the unnamed one below.
bool operator==(const CharacterColour& a, const CharacterColour& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// googletest calls this to show a value in a failed check. The casts make byte-sized channels
// print as numbers and not as characters.
void PrintTo(const CharacterColour& c, std::ostream* os) {
    *os << "{" << int(c.r) << "," << int(c.g) << "," << int(c.b) << " set " << int(c.set) << "}";
}

namespace {

constexpr uint32_t kScopeRoutine = 0x0008D1B0;
constexpr uint32_t kEffectRoutine = 0x0038F810;

// ------------------------------------------------------------ colors.ini

class ColoursIniTest : public ModFolderTest {
protected:
    // Returns what the load logged, so an empty string means it had no complaint. "Paint" is the
    // mod name that the messages carry.
    std::string Load(const std::string& text) {
        const fs::path path = dir.path() / "colors.ini";
        WriteFile(path, text);
        return CaptureLog([&] { LoadColorsIni(path, "Paint"); });
    }
    static CharacterColour Slot(const CharacterColourTable& t, size_t row) { return t.slots[row]; }
};

TEST_F(ColoursIniTest, ValuesAreReadLikeScanfAndClamped) {
    // Three integers parted by commas, with blanks allowed before a number or a comma, and text
    // after the third ignored. Values are clamped to 0..255 even beyond 32 bits: 2147483648 gives
    // 255 and -2147483649 gives 0. "0x10,1,1" fails because the number ends at 0 and an x stands
    // where the comma is due.
    const struct {
        const char* value;
        CharacterColour expected; // set 0: the line is ignored
    } cases[] = {
        {"300, -5, 128", {255, 0, 128, 1}},
        {"10 20 30", {}},
        {"1,2,3 trailing", {1, 2, 3, 1}},
        {" +7 ,\t8 ,  9", {7, 8, 9, 1}},
        {"99999999999999999999, 5, -99999999999999999999", {255, 5, 0, 1}},
        {"2147483648,2147483647,-2147483649", {255, 255, 0, 1}},
        {"1,2", {}},
        {"1,,2,3", {}},
        {"", {}},
        {"0x10,1,1", {}},
        {"-,1,1", {}},
        {"1 , 2 , 3", {1, 2, 3, 1}},
    };
    for (const auto& c : cases) {
        // Without the reset, an ignored line would show the colour of the case before instead of
        // an empty slot.
        ResetModLoaderState();
        // The log is empty for the ignored lines too: a malformed value is dropped silently,
        // unlike an unknown character.
        EXPECT_EQ(Load(std::string("[JumpBall]\nWren=") + c.value + "\n"), "") << c.value;
        EXPECT_EQ(Slot(JumpBallColours, 14), c.expected) << c.value;
    }
}

TEST_F(ColoursIniTest, KeysNameCharactersInAnyCase) {
    const std::string path = (dir.path() / "colors.ini").string();
    // Blanks around a key are dropped and its case is ignored, so "  sable \t" selects row 1. The
    // line "=4,4,4" has an empty key, which is reported as an unknown character with nothing after
    // the last space.
    const std::string log = Load("[JumpBall]\n"
                                 "  sable \t= 1,1,1\n"
                                 "VANTOR=2,2,2\n"
                                 "Nobody=3,3,3\n"
                                 "=4,4,4\n"
                                 "Vantor=5,5,5\n"
                                 "[SpinTrail]\n"
                                 "Corvane=6,6,6\n"
                                 "[Other]\n"
                                 "Quill=7,7,7\n");
    EXPECT_EQ(log, "[LoadColorSection] Paint: " + path + ": [JumpBall] unknown character Nobody\n" +
                       "[LoadColorSection] Paint: " + path + ": [JumpBall] unknown character \n");
    EXPECT_EQ(Slot(JumpBallColours, 1), (CharacterColour {1, 1, 1, 1}));
    EXPECT_EQ(Slot(JumpBallColours, 7), (CharacterColour {5, 5, 5, 1})); // the later key wins
    EXPECT_EQ(Slot(SpinTrailColours, 13), (CharacterColour {6, 6, 6, 1}));
    // Corvane was given a colour under [SpinTrail] only, so row 13 of the other table must stay
    // empty.
    EXPECT_EQ(Slot(JumpBallColours, 13), CharacterColour {});
    EXPECT_EQ(Slot(JumpBallColours, 17), CharacterColour {}); // other sections are ignored
    EXPECT_EQ(Slot(SpinTrailColours, 17), CharacterColour {});
}

TEST_F(ColoursIniTest, NamelessRowsCannotBeSelected) {
    // These rows have an empty name, which a plain comparison would match with an empty key. The
    // line "=1,2,3" below must therefore not set any of them.
    for (size_t row : {0, 10, 11, 12}) EXPECT_TRUE(CharacterNames[row].empty()) << row;
    size_t named = 0;
    for (std::string_view n : CharacterNames) named += !n.empty();
    EXPECT_EQ(named, 16u);
    Load("[JumpBall]\n=1,2,3\n");
    for (const CharacterColour& c : JumpBallColours.slots) EXPECT_EQ(c.set, 0);
}

TEST_F(ColoursIniTest, AMissingFileChangesNothing) {
    // A mod without this file is a normal case, so nothing is logged and no slot is set.
    EXPECT_EQ(CaptureLog([&] { LoadColorsIni(dir.path() / "none.ini", "Paint"); }), "");
    for (const CharacterColour& c : JumpBallColours.slots) EXPECT_EQ(c.set, 0);
}

// ------------------------------------------------------------- the hooks

class ColourHookTest : public testing::Test {
public:
    static void SetUpTestSuite() {
        if (!GuestMemoryBase) {
            ASSERT_TRUE(ReserveGuestMemory());
        }
    }
    void SetUp() override {
        base = GuestMemoryBase;
        ResetModLoaderState();
        ResetStandIns();
        // Row 14 is the colour of "Jump_ball0" without a suffix, row 1 goes with the suffix S and
        // row 4 with A. Rows 5 and 7 are reached through a character context.
        JumpBallColours.slots[14] = {10, 20, 30, 1};
        JumpBallColours.slots[1] = {255, 0, 128, 1};
        JumpBallColours.slots[4] = {4, 4, 4, 1};
        JumpBallColours.slots[5] = {5, 5, 5, 1};
        JumpBallColours.slots[7] = {7, 7, 7, 1};
    }
    void TearDown() override {
        ResetStandIns();
        ResetModLoaderState();
    }

    // A game object whose character chain leads to `number` (or to Q = 0
    // when `number` is none), at `object` with its records after it.
    void MakeObject(uint32_t object, std::optional<int32_t> number) {
        // The chain has three steps: the word at object + 0x28 gives `p`, the word at `p` gives
        // `q`, and the character number is at `q` + 0x64.
        const uint32_t p = object + 0x100, q = object + 0x200;
        GuestStore<uint32_t>(base, object + 0x28, p);
        GuestStore<uint32_t>(base, p, number ? q : 0);
        GuestStore<int32_t>(base, q + 0x64, number.value_or(0));
    }

    // Runs the effect hook on `effect` named `name` (written at `text`);
    // returns the three colour words and checks the stack effect.
    std::array<uint32_t, 3> Effect(uint32_t effect, const std::string& name, uint32_t stackTop = kStack) {
        const uint32_t text = effect + 0x400;
        std::memcpy(base + text, name.c_str(), name.size() + 1);
        return EffectAt(effect, text, stackTop);
    }
    std::array<uint32_t, 3> EffectAt(uint32_t effect, uint32_t nameAddress, uint32_t stackTop = kStack) {
        // Marks the three colour words, so an effect left alone can be told from one coloured
        // black, whose words would be 0.
        for (uint32_t off : {0x104u, 0x108u, 0x10Cu}) GuestStore<uint32_t>(base, effect + off, 0xEEEEEEEE);
        X86Context ctx = ContextWithStackArgs(base, stackTop, {nameAddress}, effect);
        ApplyCharacterColour(ctx, base);
        EXPECT_EQ(ctx.esp, stackTop + 8); // this-call, one argument: as the game routine
        return {GuestLoad<uint32_t>(base, effect + 0x104), GuestLoad<uint32_t>(base, effect + 0x108),
                GuestLoad<uint32_t>(base, effect + 0x10C)};
    }

    static constexpr uint32_t kStack = 0x00F00000;
    static constexpr uint32_t kEffect = 0x00E00000;
    static constexpr std::array<uint32_t, 3> kUntouched {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE};
    uint8_t* base = nullptr;
};

std::array<uint32_t, 3> Words(uint32_t r, uint32_t g, uint32_t b) {
    // Each channel is moved up 22 bits: 10 becomes 0x02800000 and 255 becomes 0x3FC00000.
    return {r << 22, g << 22, b << 22};
}

TEST_F(ColourHookTest, EffectsWithoutACharacterTakeTheirNamesSuffix) {
    // The prefix is matched with its case. "Jump_ball0" has 10 characters and a name with a suffix
    // 12; the names of 9, 11 and 13 characters show that the lengths next to these get nothing.
    const struct {
        std::string name;
        std::array<uint32_t, 3> expected;
    } cases[] = {
        {"Jump_ball0", Words(10, 20, 30)},    // 10 characters: the unsuffixed character
        {"Jump_ball0_S", Words(255, 0, 128)}, // 255 becomes 0x3FC00000
        {"Jump_ball0_A", Words(4, 4, 4)},
        {"Jump_ball0_T", kUntouched}, // no colour set for that character
        {"Jump_ball0_9", kUntouched}, // a suffix outside the table
        {"Jump_ball", kUntouched},
        {"Jump_ball0_", kUntouched},
        {"Jump_ball0_S0", kUntouched},
        {"jump_ball0", kUntouched},
        {"Spin_trail", kUntouched},
        {"Jump_ball" + std::string(40, 'x'), kUntouched}, // measured as 32
    };
    for (const auto& c : cases) EXPECT_EQ(Effect(kEffect, c.name), c.expected) << c.name;
    EXPECT_EQ(StandInCallCount(kEffectRoutine), std::size(cases)); // the game routine ran first, every time

    // A name address of 0 must be turned away before it is read.
    EXPECT_EQ(EffectAt(kEffect, 0), kUntouched);
    EXPECT_EQ(EffectAt(kEffect, 0x10), kUntouched); // page 0: never read
    // A name ending at the end of guest memory is read up to there only.
    std::memcpy(base + 0xFFFFFFF6, "Jump_ball0", 10);
    // 0xFFFFFFF6 + 10 = 0x100000000, so the name fills the last ten bytes and has no terminating
    // zero. Its length of 10 comes from the end of memory alone.
    EXPECT_EQ(EffectAt(kEffect, 0xFFFFFFF6), Words(10, 20, 30));
    // An effect at the end of guest memory gets nothing written past it
    // (past the block nothing is mapped: a write there would fault).
    X86Context ctx = ContextWithStackArgs(base, kStack, {0xFFFFFFF6}, 0xFFFFFF00);
    // The first colour word would be at 0xFFFFFF00 + 0x104 = 0x100000004, past the 4 GiB. The hook
    // still has to return with the stack as usual.
    ApplyCharacterColour(ctx, base);
    EXPECT_EQ(ctx.esp, kStack + 8);
}

TEST_F(ColourHookTest, TheCharacterContextColoursEveryJumpBallName) {
    const uint32_t object = 0x00D00000;
    MakeObject(object, 5);
    std::vector<std::array<uint32_t, 3>> seen;
    std::vector<int32_t> slots;
    // The script plays the game's routine, so the effects it makes run while the hook holds the
    // context.
    ScriptStandIn(kScopeRoutine, [&](X86Context&, uint8_t*) {
        slots.push_back(CurrentCharacterSlot);
        // The suffix S alone would give row 1, but the context of 5 takes precedence. The stack
        // starts 0x100 lower to keep clear of the outer call's frame.
        seen.push_back(Effect(kEffect, "Jump_ball0_S", kStack - 0x100));
        seen.push_back(Effect(kEffect, "Jump_ball_anything_at_all_up_to32", kStack - 0x100));
        // Even inside a context the bare name gets no colour; something has to follow "Jump_ball".
        seen.push_back(Effect(kEffect, "Jump_ball", kStack - 0x100));
        return 0u;
    });
    X86Context ctx = ContextWithStackArgs(base, kStack, {}, object);
    ScopeCharacterColourSlot(ctx, base);
    EXPECT_EQ(ctx.esp, kStack + 4);
    EXPECT_EQ(slots, (std::vector<int32_t> {5}));
    EXPECT_EQ(seen, (std::vector<std::array<uint32_t, 3>> {Words(5, 5, 5), Words(5, 5, 5), kUntouched}));
    // -1 stands for no context and has to be back once the routine has returned.
    EXPECT_EQ(CurrentCharacterSlot, -1);
}

TEST_F(ColourHookTest, ObjectsWithoutACharacterGiveNoContext) {
    // Each case builds its own broken chain and returns the object to pass in ecx. Numbers 20 and
    // -3 lie outside the table, 0x20 points into page 0, and a 4-byte read at 0xFFFFFFFE would run
    // past the end of guest memory.
    const struct {
        const char* what;
        std::function<uint32_t(ColourHookTest&)> object;
    } cases[] = {
        {"word at +0x28 is 0",
         [](ColourHookTest& t) {
             GuestStore<uint32_t>(t.base, 0xD00028, 0);
             return 0xD00000u;
         }},
        {"Q is 0",
         [](ColourHookTest& t) {
             t.MakeObject(0xD00000, std::nullopt);
             return 0xD00000u;
         }},
        {"number 20",
         [](ColourHookTest& t) {
             t.MakeObject(0xD00000, 20);
             return 0xD00000u;
         }},
        {"number -3",
         [](ColourHookTest& t) {
             t.MakeObject(0xD00000, -3);
             return 0xD00000u;
         }},
        {"object 0", [](ColourHookTest&) { return 0u; }},
        {"chain into page 0",
         [](ColourHookTest& t) {
             GuestStore<uint32_t>(t.base, 0xD00028, 0x20);
             return 0xD00000u;
         }},
        {"chain past the end",
         [](ColourHookTest& t) {
             GuestStore<uint32_t>(t.base, 0xD00028, 0xFFFFFFFE);
             return 0xD00000u;
         }},
    };
    for (const auto& c : cases) {
        const uint32_t object = c.object(*this);
        int32_t slot = 99;
        ScriptStandIn(kScopeRoutine, [&](X86Context&, uint8_t*) {
            slot = CurrentCharacterSlot;
            return 0u;
        });
        X86Context ctx = ContextWithStackArgs(base, kStack, {}, object);
        ScopeCharacterColourSlot(ctx, base);
        EXPECT_EQ(slot, -1) << c.what;
    }
    // A context of 0 (a character without a name) never colours: slot 0 is never set.
    MakeObject(0xD00000, 0);
    std::array<uint32_t, 3> words {};
    ScriptStandIn(kScopeRoutine, [&](X86Context&, uint8_t*) {
        // Outside any context this name would get row 14's colour. Staying untouched shows that 0
        // is held as a context and does not fall back to the suffix rule.
        words = Effect(kEffect, "Jump_ball0", kStack - 0x100);
        return 0u;
    });
    X86Context ctx = ContextWithStackArgs(base, kStack, {}, 0xD00000);
    ScopeCharacterColourSlot(ctx, base);
    EXPECT_EQ(words, kUntouched);
}

// Two game threads, each inside its own character's routine at the same
// moment, each nesting a second character's routine: every thread sees only
// its own character, and every nested call gives the outer one back.
TEST_F(ColourHookTest, ContextsArePerThreadAndNestedCallsRestoreTheOuterOne) {
    // One thread's addresses and results. Each lane has its own objects, stack and effect, so the
    // threads never write to the same guest memory.
    struct Lane {
        uint32_t outer, inner, stack, effect;
        int32_t outerCharacter, innerCharacter;
        std::array<uint32_t, 3> before {}, nested {}, after {};
        int32_t afterSlot = 99;
    };
    // Four different characters, 5 with 1 nested and 7 with 4 nested, so a slot taken from the
    // wrong thread or level shows up as a wrong colour.
    Lane lanes[2] = {{0xD00000, 0xD10000, 0xF00000, 0xE00000, 5, 1}, {0xD20000, 0xD30000, 0xF80000, 0xE80000, 7, 4}};
    for (Lane& l : lanes) {
        MakeObject(l.outer, l.outerCharacter);
        MakeObject(l.inner, l.innerCharacter);
    }
    std::barrier both(2);
    // One script answers all four calls, from both threads at once, and tells them apart by the
    // object in ecx.
    ScriptStandIn(kScopeRoutine, [&](X86Context& ctx, uint8_t* b) {
        for (Lane& l : lanes) {
            if (ctx.ecx == l.inner) {
                l.nested = Effect(l.effect, "Jump_ball0", ctx.esp - 0x100);
                // The nested call returns without touching the barrier. Each thread arrives there
                // exactly twice, both times from its outer call.
                return 0u;
            }
            if (ctx.ecx != l.outer) continue;
            both.arrive_and_wait(); // both threads hold their own outer character now
            l.before = Effect(l.effect, "Jump_ball0", ctx.esp - 0x100);
            // Keeps both outer contexts in place until both threads have coloured once; only then
            // may either start its nested call.
            both.arrive_and_wait();
            // Starts 0x200 lower, below the frames of the effect calls at 0x100, so that the
            // nested call doesn't overwrite the outer one.
            X86Context inner = ContextWithStackArgs(b, ctx.esp - 0x200, {}, l.inner);
            ScopeCharacterColourSlot(inner, b);
            l.afterSlot = CurrentCharacterSlot;
            l.after = Effect(l.effect, "Jump_ball0", ctx.esp - 0x100);
        }
        return 0u;
    });
    auto run = [&](Lane& l) {
        X86Context ctx = ContextWithStackArgs(base, l.stack, {}, l.outer);
        ScopeCharacterColourSlot(ctx, base);
        EXPECT_EQ(CurrentCharacterSlot, -1);
    };
    // std::ref lets the results land in `lanes` itself. They are compared only after both joins,
    // when no thread writes to them any more.
    std::thread a(run, std::ref(lanes[0])), b(run, std::ref(lanes[1]));
    a.join();
    b.join();
    for (const Lane& l : lanes) {
        const auto outer = JumpBallColours.slots[l.outerCharacter];
        const auto inner = JumpBallColours.slots[l.innerCharacter];
        EXPECT_EQ(l.before, Words(outer.r, outer.g, outer.b)) << l.outerCharacter;
        EXPECT_EQ(l.nested, Words(inner.r, inner.g, inner.b)) << l.innerCharacter;
        EXPECT_EQ(l.afterSlot, l.outerCharacter);
        EXPECT_EQ(l.after, Words(outer.r, outer.g, outer.b)) << l.outerCharacter;
    }
    // Two threads with one outer and one nested call each.
    EXPECT_EQ(StandInCallCount(kScopeRoutine), 4u);
}

TEST_F(ColourHookTest, TheEffectHookRunsTheGameRoutineWithTheCallersRegisters) {
    // With a name address of 0 there is nothing to colour, which leaves the forwarded call itself
    // to check: the routine must see the caller's ecx.
    X86Context ctx = ContextWithStackArgs(base, kStack, {0}, 0x1234);
    ApplyCharacterColour(ctx, base);
    auto call = LastStandInCall(kEffectRoutine);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->ecx, 0x1234u);
}

} // namespace
