// The small hooks of the game's menus and message windows through the
// program's real function table, on guest memory: the coordinate nudge and
// centring, the menu-state remap, the confirmation skips (which wrapper lets
// which prompt through, what the prompt routine answers), the register
// restore after a skipped message text and the fade alpha.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "config/config.h"
#include "gpu/aspect_ratio.h"
#include "guest/stand_in.h"
#include "patches/game_entries.h"
#include "patches/game_menu_hooks.h"
#include "patches/pause_menu_overlay.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "support/guest_entry_call.h"

namespace {

using namespace game_menu;

constexpr uint32_t kStackTop = 0x00F00000;
constexpr uint32_t kNudgeRecord = 0x00E90000;
constexpr uint32_t kOverlayRecord = 0x00E90100;
constexpr uint32_t kMenuRecord = 0x00E90200;
constexpr uint32_t kThreadBlock = 0x00E80000;

class GameMenuHooksTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!GuestMemoryBase) {
            ASSERT_TRUE(ReserveGuestMemory());
        }
        FillGuestLookupTable(GuestFunctionTable);
    }
    void SetUp() override {
        base_ = GuestMemoryBase;
        ResetStandIns();
        CoordNudgeFlag = CoordCentreFlag = ConfirmationSkip = MessageTextSkipped = false;
        savedVf_ = AspectParams::verticalFactor;
        savedPrompt_ = Config::ConfirmationPrompt.Value;
        savedFmv_ = Config::FMVAspectRatio.Value;
        for (uint32_t word : {kNudgeRecordWord, kMovieOverlayWord}) GuestStore<uint32_t>(base_, word, 0);
    }
    void TearDown() override {
        ResetStandIns();
        AspectParams::verticalFactor = savedVf_;
        Config::ConfirmationPrompt.Value = savedPrompt_;
        Config::FMVAspectRatio.Value = savedFmv_;
        CoordNudgeFlag = CoordCentreFlag = ConfirmationSkip = MessageTextSkipped = false;
    }

    // Runs the entry at `address` as a call site does, with the stack words
    // `args`; returns the context it left; *slot: esp at the call.
    X86Context Call(uint32_t address, const std::vector<uint32_t>& args, uint32_t ecx = 0, uint32_t* slot = nullptr) {
        GuestFunction* entry = FindGuestFunction(address);
        EXPECT_NE(entry, nullptr) << std::hex << address;
        return CallGuestEntry(entry, args, kStackTop, ecx, 0, 0x1234, slot);
    }

    // The fifth argument the coordinate routine saw for `v`.
    float CoordSeen(float v) {
        float seen = 0;
        ScriptStandIn(0x0001E930, [&](X86Context& ctx, uint8_t* base) -> uint32_t {
            seen = GuestLoad<float>(base, ctx.esp + 20);
            return 0;
        });
        Call(0x0001E930, {1, 2, 3, 4, std::bit_cast<uint32_t>(v)});
        return seen;
    }

    void SetView(float width, float height) {
        GuestStore<float>(base_, kViewWidth, width);
        GuestStore<float>(base_, kViewHeight, height);
    }

    uint8_t* base_ = nullptr;
    float savedVf_ = 1;
    bool savedPrompt_ = true;
    EFMVAspectRatio savedFmv_ {};
};

TEST_F(GameMenuHooksTest, WithoutEitherFlagTheCoordinateIsUntouched) {
    SetView(640, 480);
    GuestStore<uint32_t>(base_, kNudgeRecordWord, kNudgeRecord);
    AspectParams::verticalFactor = 0.5f;
    EXPECT_EQ(CoordSeen(0.25f), 0.25f);
}

TEST_F(GameMenuHooksTest, TheNudgeMovesUpBySixHundredthsOverTheScaledShorterSide) {
    struct Case {
        uint32_t record; // 0: no record
        uint32_t mode;
        float scale, width, height, v, expected;
    };
    const Case cases[] = {
        {0, 0, 2, 4, 2, 0.5f, 0.5f},                        // no record: nothing
        {kNudgeRecord, 2, 7, 4, 2, 0.5f, 0.5f - 0.06f / 2}, // mode 2: scale 1, min side 2
        {kNudgeRecord, 1, 3, 4, 2, 0.5f, 0.5f - 0.06f / 6}, // scale from 0x5825D8
        {kNudgeRecord, 1, 0, 4, 2, 0.5f, 0.5f},             // s m = 0: nothing
        {kNudgeRecord, 1, 2, 1, 3, 0.0f, -0.06f / 2},       // width the shorter side
    };
    for (const Case& c : cases) {
        GuestStore<uint32_t>(base_, kNudgeRecordWord, c.record);
        GuestStore<uint32_t>(base_, kNudgeRecord + kNudgeRecordMode, c.mode);
        GuestStore<float>(base_, kNudgeScale, c.scale);
        SetView(c.width, c.height);
        float seen = 0;
        ScriptStandIn(0x00282F80, [&](X86Context&, uint8_t*) -> uint32_t {
            EXPECT_TRUE(CoordNudgeFlag);
            seen = CoordSeen(c.v);
            return 0;
        });
        CoordCentreFlag = true; // the nudge wins over the centring
        AspectParams::verticalFactor = 0.5f;
        Call(0x00282F80, {});
        EXPECT_FALSE(CoordNudgeFlag) << "only around the routine";
        EXPECT_FLOAT_EQ(seen, c.expected) << c.record << " " << c.mode << " " << c.scale;
    }
}

TEST_F(GameMenuHooksTest, TheCentringStretchesAboutTheViewCentreUnlessAMovieIsFitted) {
    CoordCentreFlag = true;
    SetView(4, 3);
    AspectParams::verticalFactor = 0.75f;
    const float c = 0.5f * 3 / 3;
    EXPECT_FLOAT_EQ(CoordSeen(0.2f), c + (0.2f - c) / 0.75f);
    SetView(3, 4); // the centre moves with the height over the shorter side
    const float c2 = 0.5f * 4 / 3;
    EXPECT_FLOAT_EQ(CoordSeen(0.2f), c2 + (0.2f - c2) / 0.75f);
    SetView(0, 4); // no shorter side: 0.5
    EXPECT_FLOAT_EQ(CoordSeen(0.2f), 0.5f + (0.2f - 0.5f) / 0.75f);
    // A movie shown at Fit keeps the value; at Stretch, or not shown, not.
    GuestStore<uint32_t>(base_, kMovieOverlayWord, kOverlayRecord);
    GuestStore<uint8_t>(base_, kOverlayRecord + kMovieOverlayShown, 1);
    Config::FMVAspectRatio.Value = EFMVAspectRatio::Fit;
    EXPECT_EQ(CoordSeen(0.2f), 0.2f);
    Config::FMVAspectRatio.Value = EFMVAspectRatio::Stretched;
    EXPECT_FLOAT_EQ(CoordSeen(0.2f), 0.5f + (0.2f - 0.5f) / 0.75f);
    Config::FMVAspectRatio.Value = EFMVAspectRatio::Fit;
    GuestStore<uint8_t>(base_, kOverlayRecord + kMovieOverlayShown, 0);
    EXPECT_FLOAT_EQ(CoordSeen(0.2f), 0.5f + (0.2f - 0.5f) / 0.75f);
    // A view at least 4:3 tall (factor 1) keeps it.
    AspectParams::verticalFactor = 1;
    EXPECT_EQ(CoordSeen(0.2f), 0.2f);
}

TEST_F(GameMenuHooksTest, MenuStateSixBecomesFourteenBeforeTheRoutine) {
    for (auto [before, after] : {std::pair<uint32_t, uint32_t> {6, 14}, {5, 5}, {14, 14}, {7, 7}}) {
        GuestStore<uint32_t>(base_, kMenuRecord, before);
        uint32_t seen = 0;
        ScriptStandIn(0x002A6530, [&](X86Context& ctx, uint8_t* base) -> uint32_t {
            seen = GuestLoad<uint32_t>(base, ctx.ecx);
            return 0;
        });
        Call(0x002A6530, {}, kMenuRecord);
        EXPECT_EQ(seen, after) << before;
    }
}

// What the prompt routine answers inside each wrapper, with the prompt
// setting on or off.
TEST_F(GameMenuHooksTest, TheConfirmationSkipsAnswerTwoOnlyWithThePromptOff) {
    struct Case {
        uint32_t wrapper;
        uint32_t promptId; // the first stack argument of 0x2A6D00
        bool promptSetting;
        bool skipped;
    };
    const Case cases[] = {
        {0x0005A7B0, 0, false, true},   {0x0005A7B0, 0, true, false},  {0x0005A750, 0, false, true},
        {0x0005A750, 0, true, false},   {0x002A6D00, 7, false, true},  {0x002A6D00, 7, true, false},
        {0x002A6D00, 18, false, false}, {0x002A6D00, 3, false, false},
    };
    for (const Case& c : cases) {
        Config::ConfirmationPrompt.Value = c.promptSetting;
        uint32_t answer = 0, esp = 0, slot = 0;
        bool gameAsked = false;
        ScriptStandIn(0x002A5B60, [&](X86Context&, uint8_t*) -> uint32_t {
            gameAsked = true;
            return 1;
        });
        ScriptStandIn(c.wrapper, [&](X86Context& ctx, uint8_t* base) -> uint32_t {
            // The prompt, called as the game's states call it.
            answer = CallGuestEntry(FindGuestFunction(0x002A5B60), {11, 22, 33}, ctx.esp - 0x100, 0, 0, 0, &slot).eax;
            esp = CallGuestEntry(FindGuestFunction(0x002A5B60), {11, 22, 33}, ctx.esp - 0x100).esp;
            (void)base;
            return 0;
        });
        Call(c.wrapper, c.wrapper == 0x002A6D00 ? std::vector<uint32_t> {c.promptId} : std::vector<uint32_t> {});
        EXPECT_FALSE(ConfirmationSkip) << "false after the routine";
        EXPECT_EQ(answer, c.skipped ? kPromptGoAhead : 1u) << std::hex << c.wrapper << " " << c.promptId;
        EXPECT_EQ(gameAsked, !c.skipped);
        EXPECT_EQ(esp, slot + 16) << "return address and three arguments removed";
    }
}

TEST_F(GameMenuHooksTest, TheMessageRestoreGivesBackRegistersAndChainHeadOnlyAfterASkip) {
    for (bool skip : {false, true}) {
        GuestStore<uint32_t>(base_, kThreadBlock, 0xAAAA0000);
        ScriptStandIn(0x002A6020, [&](X86Context& ctx, uint8_t* base) -> uint32_t {
            // The routine linked an exception record and changed registers,
            // then left early for a host-shown message (or ran to its end).
            GuestStore<uint32_t>(base, ctx.fsBase, 0xBBBB0000);
            ctx.ebx = ctx.esi = ctx.edi = 0x77777777;
            ctx.xmm[3].u32[1] = 0x12345678;
            ctx.st[2] = 9.5;
            MessageTextSkipped = skip;
            return 0x99;
        });
        X86Context ctx = ContextWithStackArgs(base_, kStackTop, {});
        ctx.fsBase = kThreadBlock;
        ctx.ebx = 1, ctx.esi = 2, ctx.edi = 3, ctx.eax = 4;
        ctx.hostThreadBlock = 0x5555;
        const X86Context before = ctx;
        FindGuestFunction(0x002A6020)(ctx, base_);
        if (skip) {
            X86Context expected = before;
            expected.esp += 4;
            EXPECT_EQ(std::memcmp(&ctx, &expected, kSavedContextBytes), 0) << "the caller's registers";
            EXPECT_EQ(GuestLoad<uint32_t>(base_, kThreadBlock), 0xAAAA0000u);
            EXPECT_FALSE(MessageTextSkipped);
        } else {
            EXPECT_EQ(ctx.ebx, 0x77777777u);
            EXPECT_EQ(ctx.eax, 0x99u);
            EXPECT_EQ(ctx.esp, before.esp + 4);
            EXPECT_EQ(GuestLoad<uint32_t>(base_, kThreadBlock), 0xBBBB0000u) << "left as the routine left it";
        }
        EXPECT_EQ(ctx.hostThreadBlock, 0x5555u);
    }
}

TEST_F(GameMenuHooksTest, TheFadeAlphaIsRescaledAboveTheReferenceAndRestoredAfter) {
    struct Case {
        uint8_t value, reference, expected;
    };
    const Case cases[] = {
        {255, 0, 255}, {128, 0, 128}, {255, 128, 255}, {200, 100, 165}, // 100 / 155 x 255 = 164.52
        {60, 40, 24},                                                   // 20 / 215 x 255 = 23.72
        {100, 100, 0}, {50, 100, 0},  {0, 0, 0},       {1, 0, 1},
    };
    for (const Case& c : cases) {
        const int expected = c.expected;
        GuestStore<uint8_t>(base_, kMessageFadeAlpha, c.value);
        MessageAlphaReference = c.reference;
        int seen = -1;
        ScriptStandIn(0x002A57E0, [&](X86Context&, uint8_t* base) -> uint32_t {
            seen = GuestLoad<uint8_t>(base, kMessageFadeAlpha);
            return 0;
        });
        Call(0x002A57E0, {});
        EXPECT_EQ(seen, expected) << int(c.value) << " over " << int(c.reference);
        EXPECT_EQ(GuestLoad<uint8_t>(base_, kMessageFadeAlpha), c.value) << "restored";
        EXPECT_EQ(MessageAlphaReference, 0) << "the reference is used once";
    }
}

} // namespace
