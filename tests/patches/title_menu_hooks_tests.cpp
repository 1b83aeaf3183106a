// The title menu's hooks on guest memory laid out as the demo's title menu:
// the wrapper records the title word's address and runs the game's title
// routine; the Options entry opens the options menu from the title when the
// options state word is 0 and runs the game's options screen, skips it while
// the menu it opened is up, and runs it again once the menu has left.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstring>
#include <string>
#include <vector>

#include "guest/demo_layout.h"
#include "guest/stand_in.h"
#include "kernel/interface_sound.h"
#include "patches/title_menu_hooks.h"
#include "runtime/guest_call.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "support/guest_entry_call.h"
#include "ui/game_patch_state.h"
#include "ui/options_menu.h"
#include "ui/options_menu_state.h"
#include "ui/sound_test.h"

namespace {

constexpr uint32_t kStackTop = 0x00F00000; // a test stack in otherwise unused guest memory

class TitleMenuHooksTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!GuestMemoryBase) {
            ASSERT_TRUE(ReserveGuestMemory());
        }
        // The options screen is called by its guest address.
        FillGuestLookupTable(GuestFunctionTable);
    }

    void SetUp() override {
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        OptionsMenu::State = {};
        OptionsMenuVisible = false;
        TitleMenuOwner = TitleMenuField = 0;
        TitleOptionsOpened = false;
        base_ = GuestMemoryBase;
        GuestStore<uint32_t>(base_, demo::kTitleOptionsEntryObject + 4, demo::kTitleOptionsState);
        GuestStore<uint32_t>(base_, demo::kTitleOptionsState, 0);
        GuestStore<uint32_t>(base_, demo::kTitleOptionsScreenRuns, 0);
    }
    void TearDown() override {
        OptionsMenuVisible = false;
        ImGui::DestroyContext();
    }

    // One call of the Options entry as the title menu makes it; checks that
    // it took only its return address off the stack.
    void CallOptionsEntry() {
        uint32_t slot = 0;
        const X86Context ctx =
            CallGuestEntry(&OpenOptionsFromTitle, {}, kStackTop, demo::kTitleOptionsEntryObject, 0, 0, &slot);
        EXPECT_EQ(ctx.esp, slot + 4);
    }

    uint32_t Runs() const { return GuestLoad<uint32_t>(base_, demo::kTitleOptionsScreenRuns); }
    uint32_t StateWord() const { return GuestLoad<uint32_t>(base_, demo::kTitleOptionsState); }

    uint8_t* base_ = nullptr;
};

TEST_F(TitleMenuHooksTest, TheTitleRoutinesWrapperRecordsTheTitleWordAndRunsTheRoutine) {
    uint32_t slot = 0;
    const X86Context ctx = CallGuestEntry(&RecordTitleMenuField, {}, kStackTop, demo::kTitleMenuObject, 0, 0, &slot);
    EXPECT_EQ(TitleMenuField, demo::kTitleMenuObject + 32);
    EXPECT_EQ(ctx.esp, slot + 4) << "the game routine returned";
}

TEST_F(TitleMenuHooksTest, TheOptionsEntryOpensTheMenuOnceAndHandsBackWhenItHasLeft) {
    CallOptionsEntry();
    EXPECT_TRUE(OptionsMenuVisible);
    EXPECT_FALSE(OptionsMenu::State.OpenedFromPause);
    EXPECT_EQ(OptionsMenu::State.MenuPlayer, 0);
    EXPECT_EQ(OptionsMenu::State.MenuState, OptionsMenuState::Intro);
    EXPECT_EQ(TitleMenuOwner, demo::kTitleOptionsState);
    EXPECT_TRUE(TitleOptionsOpened);
    EXPECT_EQ(Runs(), 1u) << "the game's options screen ran, on the state object";
    EXPECT_EQ(StateWord(), 1u);

    // While the menu it opened is up, the game's screen is skipped.
    OptionsMenu::State.MenuState = OptionsMenuState::Idle;
    for (int i = 0; i < 3; ++i) CallOptionsEntry();
    EXPECT_EQ(Runs(), 1u);
    EXPECT_EQ(OptionsMenu::State.MenuState, OptionsMenuState::Idle) << "not opened again";

    // The menu left (5 written, the flag cleared): the game's screen runs
    // again and leaves to the title; the menu is not opened again.
    GuestStore<uint32_t>(base_, demo::kTitleOptionsState, 5);
    TitleOptionsOpened = false;
    TitleMenuOwner = 0;
    OptionsMenuVisible = false;
    CallOptionsEntry();
    EXPECT_EQ(Runs(), 2u);
    EXPECT_FALSE(OptionsMenuVisible);
    EXPECT_EQ(TitleMenuOwner, demo::kTitleOptionsState) << "recorded on every call";
    EXPECT_EQ(StateWord(), 5u);
}

// ---------------------------------------------------------------- the sound test's requests

// What a routine the request runs saw of its register record.
struct SeenCall {
    uint32_t address;
    X86Context ctx;
    uint32_t argument;      // the first stack word
    uint32_t currentRecord; // the thread's current exception record (fs:[0]) during the call
};

constexpr uint32_t kThreadBlock = 0x00E80000; // fs of the calling thread (test layout)
constexpr uint32_t kOuterRecord = 0x00E7F000; // the thread's exception record before the call
constexpr uint32_t kCreatedSoundSystem = 0x00E70000;

class SoundTestRequestTest : public TitleMenuHooksTest {
protected:
    void SetUp() override {
        TitleMenuHooksTest::SetUp();
        ResetStandIns();
        seen_.clear();
        for (uint32_t address : {demo::kMusicManagerRoutine, demo::kTrackStartRoutine, demo::kCreateSoundSystem}) {
            ScriptStandIn(address, [this, address](X86Context& ctx, uint8_t* base) -> uint32_t {
                seen_.push_back(
                    {address, ctx, GuestLoad<uint32_t>(base, ctx.esp + 4), GuestLoad<uint32_t>(base, kThreadBlock)});
                return address == demo::kCreateSoundSystem ? kCreatedSoundSystem : 0;
            });
        }
        for (uint32_t word : {demo::kMusicManagerWord, demo::kMusicManagerObject, demo::kSoundSystemWord})
            GuestStore<uint32_t>(base_, word, 0);
        GuestStore<uint8_t>(base_, demo::kMusicManagerGuard, 0);
        GuestStore<uint32_t>(base_, kThreadBlock, kOuterRecord);
        // Track names without a pitch: the demo's track start plays no tone.
        for (uint32_t t = 0; t < demo::kTrackCount; ++t)
            GuestStore<uint32_t>(base_, demo::kTrackNameTable + 4 * t, 0x00E60000 + 0x20 * t);
        for (uint32_t t = 0; t < demo::kTrackCount; ++t) std::memcpy(base_ + 0x00E60000 + 0x20 * t, "track", 6);
        SoundSystemObject = 0;
        SoundTestRequest = kSoundTestNothing;
    }
    void TearDown() override {
        ResetStandIns();
        SoundTestRequest = kSoundTestNothing;
        SoundSystemObject = 0;
        TitleMenuHooksTest::TearDown();
    }

    // The title hook's register record: its stack, frame and thread block.
    static X86Context Caller() {
        X86Context ctx = MakeFreshContext();
        ctx.esp = kStackTop;
        ctx.ebp = kStackTop + 0x40;
        ctx.fsBase = kThreadBlock;
        ctx.ebx = ctx.esi = ctx.edi = ctx.edx = 0x5A5A5A5A; // not handed on
        ctx.mxcsr = 0x1F80 | 0x6000;                        // rounding towards zero: not handed on
        return ctx;
    }

    std::vector<uint32_t> Order() const {
        std::vector<uint32_t> order;
        for (const SeenCall& c : seen_) order.push_back(c.address);
        return order;
    }

    std::vector<SeenCall> seen_;
};

TEST_F(SoundTestRequestTest, NothingPendingRunsNothing) {
    X86Context caller = Caller();
    ProcessSoundTestRequest(caller);
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(GuestLoad<uint32_t>(base_, demo::kMusicManagerWord), 0u) << "the manager is made only for a request";
}

TEST_F(SoundTestRequestTest, ATrackMakesTheManagerAndTheSoundSystemOnceAndStartsItByFileName) {
    GuestStore<uint32_t>(base_, demo::kMusicManagerObject, 0xDEADBEEF);
    X86Context caller = Caller();
    SoundTestRequest = 7;
    ProcessSoundTestRequest(caller);
    EXPECT_EQ(SoundTestRequest.load(), kSoundTestNothing) << "taken";
    ASSERT_EQ(Order(),
              (std::vector<uint32_t> {demo::kMusicManagerRoutine, demo::kCreateSoundSystem, demo::kTrackStartRoutine}));
    // The manager, made as the game's accessor makes it.
    EXPECT_EQ(GuestLoad<uint32_t>(base_, demo::kMusicManagerWord), demo::kMusicManagerObject);
    EXPECT_EQ(GuestLoad<uint8_t>(base_, demo::kMusicManagerGuard) & 1, 1);
    EXPECT_EQ(GuestLoad<uint32_t>(base_, demo::kMusicManagerObject), 0u);
    // Its exception record was linked 20 bytes below esp and is unlinked
    // again: the thread's record is its own before any routine runs.
    EXPECT_EQ(GuestLoad<uint32_t>(base_, kThreadBlock), kOuterRecord);
    EXPECT_EQ(GuestLoad<uint32_t>(base_, kStackTop - 20), kOuterRecord);
    EXPECT_EQ(GuestLoad<uint32_t>(base_, kStackTop - 16), 0x0039BE0Eu);
    EXPECT_EQ(GuestLoad<uint32_t>(base_, kStackTop - 12), 0xFFFFFFFFu);
    for (const SeenCall& c : seen_) EXPECT_EQ(c.currentRecord, kOuterRecord) << std::hex << c.address;
    // Prepare (0) on the manager; the creator one word further down; the
    // start on the new sound system with the track's file name.
    const SeenCall& prepare = seen_[0];
    EXPECT_EQ(prepare.ctx.ecx, demo::kMusicManagerObject);
    EXPECT_EQ(prepare.argument, 0u);
    const SeenCall& create = seen_[1];
    EXPECT_EQ(create.ctx.esp, kStackTop - 8);
    const SeenCall& start = seen_[2];
    EXPECT_EQ(start.ctx.ecx, kCreatedSoundSystem);
    EXPECT_EQ(start.argument, 0x00E60000u + 0x20 * 7);
    EXPECT_EQ(GuestLoad<uint32_t>(base_, demo::kSoundSystemWord), kCreatedSoundSystem);
    EXPECT_EQ(SoundSystemObject.load(), kCreatedSoundSystem) << "where the interface cues find it";
    // Every routine on a fresh record: the argument at esp - 4 and the
    // return slot below it; ebp and fs from the caller, nothing else.
    for (const SeenCall& c : {prepare, start}) EXPECT_EQ(c.ctx.esp, kStackTop - 8);
    for (const SeenCall& c : seen_) {
        EXPECT_EQ(c.ctx.ebp, caller.ebp);
        EXPECT_EQ(c.ctx.fsBase, kThreadBlock);
        EXPECT_EQ(c.ctx.ebx | c.ctx.esi | c.ctx.edi | c.ctx.edx, 0u);
        EXPECT_EQ(c.ctx.mxcsr, 0x1F80u);
        EXPECT_EQ(c.ctx.x87Control, 0x37F);
        for (uint8_t tag : c.ctx.x87Tags) EXPECT_EQ(tag, kX87TagEmpty);
    }
    EXPECT_EQ(caller.esp, kStackTop) << "the caller's record is not changed";

    // A second track: the manager and the sound system are there already;
    // a set guard bit leaves the object alone.
    seen_.clear();
    GuestStore<uint32_t>(base_, demo::kMusicManagerWord, 0);
    GuestStore<uint32_t>(base_, demo::kMusicManagerObject, 0x1234);
    SoundTestRequest = 8;
    ProcessSoundTestRequest(caller);
    EXPECT_EQ(Order(), (std::vector<uint32_t> {demo::kMusicManagerRoutine, demo::kTrackStartRoutine}));
    EXPECT_EQ(GuestLoad<uint32_t>(base_, demo::kMusicManagerObject), 0x1234u) << "made once, as the guard says";
    EXPECT_EQ(StandInCallCount(demo::kCreateSoundSystem), 1u);
}

TEST_F(SoundTestRequestTest, AStopAsksTheManagerToStopAndStartsNothing) {
    X86Context caller = Caller();
    SoundTestRequest = kSoundTestStop;
    ProcessSoundTestRequest(caller);
    ASSERT_EQ(Order(), std::vector<uint32_t> {demo::kMusicManagerRoutine});
    EXPECT_EQ(seen_[0].argument, 3u);
    EXPECT_EQ(SoundTestRequest.load(), kSoundTestNothing);
}

TEST_F(SoundTestRequestTest, TheOptionsEntryCarriesOutOnlyTheLaterOfTwoRequestsFirstThing) {
    SoundTestRequest.exchange(3);
    SoundTestRequest.exchange(9);
    GuestStore<uint32_t>(base_, demo::kTitleOptionsState, 5); // the game's screen runs
    const X86Context caller = Caller();
    X86Context ctx = caller;
    ctx.ecx = demo::kTitleOptionsEntryObject;
    ctx.esp -= 4;
    OpenOptionsFromTitle(ctx, base_);
    ASSERT_EQ(Order(),
              (std::vector<uint32_t> {demo::kMusicManagerRoutine, demo::kCreateSoundSystem, demo::kTrackStartRoutine}));
    EXPECT_EQ(seen_[2].argument, 0x00E60000u + 0x20 * 9);
    EXPECT_EQ(Runs(), 1u) << "and then its own work";
    EXPECT_EQ(SoundTestRequest.load(), kSoundTestNothing);
}

} // namespace
