// The title menu's hooks on guest memory laid out as the demo's title menu:
// the wrapper records the title word's address and runs the game's title
// routine; the Options entry opens the options menu from the title when the
// options state word is 0 and runs the game's options screen, skips it while
// the menu it opened is up, and runs it again once the menu has left.
#include <gtest/gtest.h>

#include <imgui.h>

#include "guest/demo_layout.h"
#include "patches/title_menu_hooks.h"
#include "runtime/guest_call.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "support/guest_entry_call.h"
#include "ui/game_patch_state.h"
#include "ui/options_menu.h"
#include "ui/options_menu_state.h"

namespace {

constexpr uint32_t kStackTop = 0x00F00000; // a test stack in otherwise unused guest memory

class TitleMenuHooksTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!GuestMemoryBase) {
            ASSERT_TRUE(ReserveGuestMemory());
        }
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

} // namespace
