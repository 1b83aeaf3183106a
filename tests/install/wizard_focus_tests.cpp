// The wizard's buttons and focus without a display: frames on a headless UI
// library, buttons registered as the pages register theirs, the mouse set
// per frame, the loop's requests made directly.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "wizard_test_support.h"

namespace {

using namespace wizard_test;

struct Rect {
    ImVec2 min, max;
};

class WizardFocusTest : public WizardFrameTest {
protected:
    // One frame of page `page` registering `rects` (`defaultIndex` marked
    // default) and ending as the wizard ends a drawn frame; which buttons
    // were activated.
    std::vector<size_t> ButtonFrame(const std::vector<Rect>& rects, int defaultIndex = -1, uint32_t page = 0) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = display;
        io.DeltaTime = 1.0f / 60;
        io.MousePos = mouse;
        io.MouseDown[0] = mouseDown;
        ImGui::NewFrame();
        ResetImGuiEffectBlocks();
        BeginWizardButtonFrame(page);
        std::vector<size_t> activated;
        for (size_t i = 0; i < rects.size(); ++i) {
            bool focused = false;
            if (RegisterWizardButton(rects[i].min, rects[i].max, focused, int(i) == defaultIndex))
                activated.push_back(i);
            EXPECT_EQ(focused, int32_t(i) == WizardFocus().focusedButton);
        }
        EndWizardButtonFrame(nullptr);
        WizardFocus().acceptRequested = false;
        ImGui::Render();
        return activated;
    }

    static int32_t Focus() { return WizardFocus().focusedButton; }
};

// Two columns of three, registered down the left column and then down the
// right one, as a list of rectangles.
std::vector<Rect> TwoColumns() {
    std::vector<Rect> rects;
    for (float x : {100.0f, 300.0f})
        for (float y : {100.0f, 150.0f, 200.0f}) rects.push_back({ImVec2(x, y), ImVec2(x + 80, y + 30)});
    return rects;
}

TEST_F(WizardFocusTest, EnteringAPageFocusesItsDefaultSilentlyUnlessThePlayerUsesTheMouse) {
    const std::vector<Rect> rects = TwoColumns();
    ButtonFrame(rects, 4);
    EXPECT_EQ(Focus(), 4);
    EXPECT_EQ(WizardFocus().previousFocus, 4);
    EXPECT_TRUE(Cues().empty());

    // A page change clears it, and with the mouse as the last device nothing
    // is focused until the mouse moves over a button.
    input::InputDeviceKind.lastDevice = input::kInputDeviceMouse;
    ButtonFrame(rects, 1, 1);
    EXPECT_EQ(Focus(), -1);
    EXPECT_FALSE(WizardFocus().resetFocusPending);
    EXPECT_TRUE(Cues().empty());
    // A move of the keyboard then starts from the default button.
    MoveWizardFocus(0, 1);
    EXPECT_EQ(Focus(), 1);
}

TEST_F(WizardFocusTest, MovesGoToTheNearestButtonBeyondTheEdgeAndTheEarliestWinsATie) {
    const std::vector<Rect> rects = TwoColumns();
    ButtonFrame(rects, 1);
    ASSERT_EQ(Focus(), 1);
    struct Move {
        float dx, dy;
        int32_t from, to;
    };
    const Move moves[] = {
        {1, 0, 1, 4},    // across to the same row of the right column
        {0, 1, 4, 5},    // down
        {0, 1, 5, 5},    // nothing below: stays
        {-1, 0, 5, 2},   // back across
        {0, -1, 2, 1},   // up
        {-1, 0, 1, 1},   // nothing to the left
        {0, 0, 1, 1},    // no direction
        {1, 0, 0, 3},    // from the top left: the top right
        {0.6f, 0, 3, 3}, // a stick's fraction: the same rule, nothing right of the right column
    };
    for (const Move& m : moves) {
        WizardFocus().focusedButton = m.from;
        MoveWizardFocus(m.dx, m.dy);
        EXPECT_EQ(Focus(), m.to) << m.dx << "," << m.dy << " from " << m.from;
    }

    // Two buttons equally near to the right, above and below the focused
    // one: the one registered first wins, in either order of their places.
    for (bool upperFirst : {true, false}) {
        std::vector<Rect> tie = {{ImVec2(100, 150), ImVec2(180, 180)}};
        const Rect upper {ImVec2(300, 100), ImVec2(380, 130)}, lower {ImVec2(300, 200), ImVec2(380, 230)};
        tie.push_back(upperFirst ? upper : lower);
        tie.push_back(upperFirst ? lower : upper);
        ButtonFrame(tie, 0);
        WizardFocus().focusedButton = 0;
        MoveWizardFocus(1, 0);
        EXPECT_EQ(Focus(), 1) << upperFirst;
    }
}

TEST_F(WizardFocusTest, AMoveBeforeAnyButtonIsRegisteredDoesNothingAndABadFocusFallsBackToTheDefault) {
    MoveWizardFocus(1, 0);
    EXPECT_EQ(Focus(), -1);
    ButtonFrame(TwoColumns(), 2);
    WizardFocus().focusedButton = 17; // a page whose buttons changed
    MoveWizardFocus(1, 0);
    EXPECT_EQ(Focus(), 2);
}

TEST_F(WizardFocusTest, AMovedFocusPlaysCursorOnceAtTheFrameEnd) {
    const std::vector<Rect> rects = TwoColumns();
    ButtonFrame(rects, 0);
    MoveWizardFocus(0, 1);
    EXPECT_TRUE(Cues().empty()); // the move itself plays nothing
    ButtonFrame(rects, 0);
    ButtonFrame(rects, 0);
    EXPECT_EQ(Cues(), std::vector<std::string>({"cursor"}));
}

TEST_F(WizardFocusTest, TheMouseTakesTheFocusOnlyWhileItMoves) {
    input::InputDeviceKind.lastDevice = input::kInputDeviceMouse;
    const std::vector<Rect> rects = TwoColumns();
    SetMouse(ImVec2(10, 10));
    ButtonFrame(rects, 0);
    ASSERT_EQ(Focus(), -1);
    // Over empty space: nothing, silently.
    SetMouse(ImVec2(20, 20));
    ButtonFrame(rects, 0);
    EXPECT_EQ(Focus(), -1);
    // Onto button 2 (its edge counts): focused, "cursor" once.
    SetMouse(ImVec2(100, 200));
    ButtonFrame(rects, 0);
    EXPECT_EQ(Focus(), 2);
    SetMouse(ImVec2(140, 210));
    ButtonFrame(rects, 0);
    ButtonFrame(rects, 0);
    EXPECT_EQ(Focus(), 2);
    EXPECT_EQ(Cues(), std::vector<std::string>({"cursor"}));
    // The keyboard moves away; the resting mouse does not take it back.
    MoveWizardFocus(1, 0);
    ButtonFrame(rects, 0);
    EXPECT_EQ(Focus(), 5);
    // Moving across empty space drops the focus without a sound.
    Cues().clear();
    SetMouse(ImVec2(250, 300));
    ButtonFrame(rects, 0);
    EXPECT_EQ(Focus(), -1);
    EXPECT_TRUE(Cues().empty());
}

TEST_F(WizardFocusTest, AClickActivatesOnThePressAndTakesTheFocus) {
    const std::vector<Rect> rects = TwoColumns();
    ButtonFrame(rects, 0);
    ASSERT_EQ(Focus(), 0);
    SetMouse(ImVec2(330, 160), true); // pressed in the frame the mouse arrives
    EXPECT_EQ(ButtonFrame(rects, 0), std::vector<size_t>({4}));
    EXPECT_EQ(Focus(), 4);
    // Held: no second activation.
    EXPECT_TRUE(ButtonFrame(rects, 0).empty());
    SetMouse(mouse, false);
    EXPECT_TRUE(ButtonFrame(rects, 0).empty());
}

TEST_F(WizardFocusTest, AnAcceptActivatesOnlyAFocusedRegisteredButtonAndIsDroppedOtherwise) {
    const std::vector<Rect> rects = TwoColumns();
    ButtonFrame(rects, 3);
    ASSERT_EQ(Focus(), 3);
    RequestWizardAccept();
    EXPECT_EQ(ButtonFrame(rects, 3), std::vector<size_t>({3}));

    // Nothing focused: no request at all, and it clears a pending one.
    WizardFocus().acceptRequested = true;
    WizardFocus().focusedButton = -1;
    RequestWizardAccept();
    EXPECT_FALSE(WizardFocus().acceptRequested);
    EXPECT_TRUE(ButtonFrame(rects, 3).empty());

    // A focus that names no registered button (the page's buttons are
    // disabled): the request stands until the frame ends, then it is gone.
    WizardFocus().focusedButton = 4;
    RequestWizardAccept();
    EXPECT_TRUE(WizardFocus().acceptRequested);
    EXPECT_TRUE(ButtonFrame({rects[0], rects[1]}, 0).empty());
    EXPECT_FALSE(WizardFocus().acceptRequested);
    EXPECT_TRUE(ButtonFrame(rects, 0).empty());
}

// The labelled button: registered only when enabled, its label drawn in the
// colour of its state.
TEST_F(WizardFocusTest, WizardButtonColoursAndADisabledButtonIsNotRegistered) {
    ImFont* font = Wizard().wizardFont;
    struct Case {
        bool enabled;
        bool focus;
        ImU32 colour;
    };
    const Case cases[] = {{true, false, 0x7FFFFFFF}, {false, false, 0x32FFFFFF}, {true, true, 0xFF00FFFF}};
    for (const Case& c : cases) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = display;
        io.DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        ResetImGuiEffectBlocks();
        BeginWizardButtonFrame(0);
        WizardFocus().focusedButton = c.focus ? 0 : -1;
        const bool activated =
            WizardButton(nullptr, font, ImVec2(100, 100), ImVec2(200, 130), "Next", 16.0f, c.enabled, "decide", true);
        EXPECT_FALSE(activated);
        EXPECT_EQ(WizardFocus().buttons.size(), c.enabled ? 1u : 0u);
        const Ink ink = InkIn(ImVec2(100, 100), ImVec2(200, 130), c.colour);
        EXPECT_GT(ink.count, 0u) << std::hex << c.colour;
        // Centred in the rectangle.
        const ImVec2 size = font->CalcTextSizeA(16.0f, FLT_MAX, 0.0f, "Next");
        EXPECT_NEAR((ink.min.x + ink.max.x) / 2, 150.0f, size.x / 4);
        // The underlay only for an unfocused label.
        EXPECT_EQ(InkIn(ImVec2(100, 100), ImVec2(202, 132), 0x7F000000).count > 0, !c.focus);
        ImGui::Render();
    }
}

} // namespace
