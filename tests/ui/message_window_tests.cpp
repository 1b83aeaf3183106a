// The message window frame by frame on the UI clock: its Open answers, the
// opening and closing, input before the game starts (through its listener,
// fed real SDL events) and after (the game's controller record in guest
// memory), the interface cues, the embedded style, and the mended faults.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/process_state.h"
#include "input/input_state.h"
#include "runtime/guest_memory.h"
#include "support/log_capture.h"
#include "support/scoped_setting.h"
#include "ui/game_controller_record.h"
#include "ui/message_window.h"
#include "ui_component_frames.h"
#include "window/game_window.h"

namespace {

// The cues played, in order. It is a global because RecordCue is a free function without access to
// the fixture; SetUp clears it, and so do tests that open the window several times.
std::vector<std::string> gCues;

void RecordCue(X86Context*, const char* name) {
    gCues.emplace_back(name);
}

constexpr float kDt = 1.0f / 60;

// The window keeps its state in a static, so the fixture resets it for each test. A test gives
// input through Key or Record, lets time pass with Ask or Frames, and then reads the Open answer,
// the result, State and gCues. Input takes effect in the draw that follows it.
class MessageWindowTest : public UiComponentFrames {
protected:
    void SetUp() override {
        UiComponentFrames::SetUp();
        // Zeroed memory reaching 64 bytes past the record address of port 4, so a port that is
        // given no input reads as neutral.
        guestMemory_.assign(GameControllerRecordAddress(4) + 64, 0);
        savedBase_ = GuestMemoryBase;
        // Guest memory now is the fixture's vector. TearDown puts the old base back before the
        // vector is destroyed.
        GuestMemoryBase = guestMemory_.data();
        MessageWindowState& w = MessageWindow::State;
        MessageWindow::Close();
        // Set by hand so that a window left open or half closed by the previous test does not
        // carry over.
        w.Active = w.Closing = false;
        // -1 stands for "no answer yet", in the window as in the callers' result variables.
        w.Result = -1;
        // The font is taken straight from the atlas, because these tests do not go through
        // MessageWindow::Init, which looks it up.
        w.Font = ImGui::GetIO().Fonts->Fonts[0];
        GameStarted = false;
        GameWindow::WindowFocused = true;
        input::InputDeviceKind.lastDevice = input::kInputDeviceKeyboard;
        SetMessageWindowCuePlayer(&RecordCue);
        gCues.clear();
        SetClock(50.0);
    }

    void TearDown() override {
        // Takes the recorder out and clears GameStarted, which decides whether SDL events or the
        // controller record drive the window.
        SetMessageWindowCuePlayer(nullptr);
        GameStarted = false;
        GuestMemoryBase = savedBase_;
        UiComponentFrames::TearDown();
    }

    // One frame in which the caller asks (as the title prompts do, every
    // frame) and the window draws; the Open answer.
    bool Ask(int& result, const std::vector<std::string>& buttons = {"Yes", "No"}, int cancel = 1,
             bool embedded = false, const std::string& text = "Quit the game?") {
        bool answer = false;
        Frame(kDt, [&] {
            // Open runs before Draw, so its answer does not yet know of input that this frame's
            // Draw handles. A key sent before an Ask shows in the answer of the next Ask at the
            // earliest.
            answer = MessageWindow::Open(text, &result, buttons, 0, cancel, embedded, false, 0);
            MessageWindow::Draw(nullptr);
        });
        return answer;
    }

    // Frames of the window alone.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame(kDt, [] { MessageWindow::Draw(nullptr); });
    }

    // Asks and waits until the panel is open and the window takes input.
    void OpenFully(int& result, const std::vector<std::string>& buttons = {"Yes", "No"}, int cancel = 1) {
        ASSERT_FALSE(Ask(result, buttons, cancel));
        // 25 frames are about 0.42 s, comfortably more than the 0.3 s the panel takes to open.
        // Input sent earlier would be dropped.
        Frames(25);
        ASSERT_EQ(MessageWindow::State.OpenFactor, 1.0f);
    }

    // Hands the event straight to the registered listeners, without SDL's event queue, so the
    // request is already stored when the function returns.
    static void Key(SDL_Scancode code) {
        SDL_Event e {};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = code;
        OfferToSDLEventListeners(&e);
    }

    // The game's record of port `port`: pressed bits and stick x.
    void Record(int port, uint32_t pressed, float stickX = 0) {
        // The values are copied in the host's byte order. They stay until the next Record call, so
        // a test must write 0 to let a button go.
        const uint32_t at = GameControllerRecordAddress(port);
        std::memcpy(&guestMemory_[at + kRecordButtonsPressed], &pressed, 4);
        std::memcpy(&guestMemory_[at + kRecordStickX], &stickX, 4);
    }

    std::vector<uint8_t> guestMemory_;
    uint8_t* savedBase_ = nullptr;
};

TEST_F(MessageWindowTest, ASecondQuestionWaitsAtMinusOneAndIsNeverShown) {
    int first = -1, second = -1;
    ASSERT_FALSE(Ask(first));
    // 40 frames are about 0.67 s, so the second question is asked both while the first one opens
    // and after it is fully open.
    for (int i = 0; i < 40; ++i) {
        bool answer = true;
        Frame(kDt, [&] {
            // Put back to -1 in each frame, so a write by any of the Open calls would be noticed.
            second = -1;
            answer = MessageWindow::Open("Another question", &second, std::vector<std::string> {"Ok"}, 0, 0, false,
                                         false, 0);
            MessageWindow::Draw(nullptr);
        });
        EXPECT_FALSE(answer);
        EXPECT_EQ(second, -1);
    }
    EXPECT_EQ(MessageWindow::State.Text, "Quit the game?");
    EXPECT_EQ(MessageWindow::State.Buttons.size(), 2u);
}

TEST_F(MessageWindowTest, OneOkButtonCancelAnswersOneAndAcceptAnswersZero) {
    struct Row {
        SDL_Scancode key;
        int result;
        const char* cue;
    };
    // With a single button, cancel index 1 matches no button, which lets the caller tell
    // cancelling (1) from accepting "OK" (0).
    for (Row row : {Row {SDL_SCANCODE_ESCAPE, 1, "cancel"}, Row {SDL_SCANCODE_RETURN, 0, "decide"},
                    Row {SDL_SCANCODE_KP_ENTER, 0, "decide"}}) {
        SCOPED_TRACE(row.result);
        gCues.clear();
        int result = -1;
        OpenFully(result, {"OK"}, 1);
        Key(row.key);
        EXPECT_FALSE(Ask(result, {"OK"})); // answered inside this frame's draw
        // The draw in the previous Ask took the key and set the answer, so this Open is the first
        // that can report it.
        EXPECT_TRUE(Ask(result, {"OK"}));
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(gCues, std::vector<std::string> {row.cue});
        // Half a second lets the closing finish, so the next row opens a new window.
        Frames(30);
        EXPECT_FALSE(MessageWindow::State.Visible);
    }
}

TEST_F(MessageWindowTest, CancelOnAButtonIndexAnswersItAndAcceptingThatButtonSoundsLikeCancel) {
    int result = -1;
    // Here the cancel index is 0, the index of "Yes", which is also the selected button.
    OpenFully(result, {"Yes", "No"}, 0);
    Key(SDL_SCANCODE_ESCAPE);
    Frames(1);
    EXPECT_TRUE(Ask(result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(gCues, std::vector<std::string> {"cancel"});
    Frames(30);

    gCues.clear();
    result = -1;
    OpenFully(result, {"Yes", "No"}, 0);
    // Return accepts button 0. Because that is also the cancel index, the cue is "cancel" and not
    // "decide": the cue follows the answer's meaning, not the key.
    Key(SDL_SCANCODE_RETURN);
    Frames(1);
    EXPECT_TRUE(Ask(result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(gCues, std::vector<std::string> {"cancel"});
}

TEST_F(MessageWindowTest, MovingPastEitherEndPlaysCursorAndKeepsTheSelection) {
    int result = -1;
    OpenFully(result, {"Yes", "No"});
    struct Step {
        SDL_Scancode key;
        int selection;
    };
    // Left and Up go to the previous button, Right and Down to the next.
    const Step steps[] = {{SDL_SCANCODE_LEFT, 0}, {SDL_SCANCODE_UP, 0},    {SDL_SCANCODE_RIGHT, 1},
                          {SDL_SCANCODE_DOWN, 1}, {SDL_SCANCODE_RIGHT, 1}, {SDL_SCANCODE_UP, 0}};
    for (const Step& step : steps) {
        Key(step.key);
        Frames(2);
        EXPECT_EQ(MessageWindow::State.Selection, step.selection);
    }
    // Six keys give six cues, although only the first Right and the last Up change the selection;
    // the other four run into an end.
    EXPECT_EQ(gCues, std::vector<std::string>(6, "cursor"));
}

TEST_F(MessageWindowTest, InputWhileThePanelOpensIsDropped) {
    int result = -1;
    ASSERT_FALSE(Ask(result));
    // With the frame that Ask took, these 16 make 17 frames, or 0.283 s, just under the 0.3 s of
    // the opening.
    for (int frame = 0; frame < 16; ++frame) { // 0.27 s
        Key(SDL_SCANCODE_RETURN);
        Key(SDL_SCANCODE_ESCAPE);
        Frames(1);
    }
    // By now the panel is fully open and would act on a stored request. No cue and an Active
    // window show that the earlier keys were thrown away and not kept for later.
    Frames(10);
    EXPECT_EQ(MessageWindow::State.OpenFactor, 1.0f);
    EXPECT_FALSE(Ask(result));
    EXPECT_TRUE(gCues.empty());
    EXPECT_TRUE(MessageWindow::State.Active);
}

TEST_F(MessageWindowTest, NothingIsDrawnForAThirtiethOfASecondThenThePanelGrowsForPointThreeSeconds) {
    int result = -1;
    ASSERT_FALSE(Ask(result));
    EXPECT_EQ(Background().VtxBuffer.Size, 0);
    Frames(1); // 1/60 s after Open
    EXPECT_EQ(Background().VtxBuffer.Size, 0);
    // Three frames after Open the time is 0.05 s, past the 1/30 s during which nothing is drawn.
    Frames(2); // past 1/30 s: dimming and panel, no text yet
    EXPECT_GT(Background().VtxBuffer.Size, 0);
    // The panel has grown on every frame since Open, shown or not.
    EXPECT_NEAR(MessageWindow::State.OpenFactor, 4 * 3.3333333f / 60, 1e-5);
    // The dimming covers the display in (0, 0, 0, 160).
    const ImDrawVert* v = Background().VtxBuffer.Data;
    // The dimming is drawn first, so its rectangle owns the first four vertices; vertex 0 is its
    // top left corner and vertex 2 the opposite one.
    EXPECT_EQ(v[0].col, IM_COL32(0, 0, 0, 160));
    EXPECT_EQ(v[0].pos.x, 0);
    EXPECT_EQ(v[2].pos.x, 1280);
    EXPECT_EQ(v[2].pos.y, 720);
    // Four frames have been drawn so far, the one inside Ask included.
    int frames = 4;
    while (MessageWindow::State.OpenFactor < 1) {
        Frames(1);
        ++frames;
    }
    // A factor that grows by 3.3333 / 60 per frame reaches 1 after about 18 frames, or 0.3 s. The
    // tolerance of one and a half frames allows for the rounding of the sum.
    EXPECT_NEAR(frames * kDt, 0.3, 1.5 * kDt);
}

TEST_F(MessageWindowTest, EmbeddedStyleDrawsNoDimmingAndClosesAQuarterSecondAfterTheChoice) {
    int result = -1;
    ASSERT_FALSE(Ask(result, {"Yes", "No"}, 1, true));
    Frames(3);
    // The dimming is recognised by its colour, so no vertex of the embedded style may have it.
    for (const ImDrawVert& v : Vertices()) EXPECT_NE(v.col, IM_COL32(0, 0, 0, 160));
    EXPECT_GT(Background().VtxBuffer.Size, 0) << "text and labels are drawn at once";
    Key(SDL_SCANCODE_RETURN);
    Frames(1);
    // The draw just made took the choice and set Closing, so the quarter of a second is measured
    // from this time.
    const double chosen = Clock();
    EXPECT_TRUE(MessageWindow::State.Closing);
    while (MessageWindow::State.Visible) {
        EXPECT_GT(Background().VtxBuffer.Size, 0) << "labels stay while it closes";
        Frames(1);
    }
    // Visible can only be seen to change at a frame boundary, hence the tolerance of one and a
    // half frames.
    EXPECT_NEAR(Clock() - chosen, 0.25, 1.5 * kDt);

    // Close removes it in the same frame.
    result = -1;
    ASSERT_FALSE(Ask(result, {"Yes", "No"}, 1, true));
    Frames(3);
    Frame(kDt, [] {
        // Close comes before Draw in the same frame, so that Draw must already find the window
        // hidden and add no vertices.
        MessageWindow::Close();
        MessageWindow::Draw(nullptr);
    });
    EXPECT_FALSE(MessageWindow::State.Visible);
    EXPECT_EQ(Background().VtxBuffer.Size, 0);
}

TEST_F(MessageWindowTest, OpenAnswersTrueFromTheFirstClosingFrameUntilTheCallerResets) {
    int result = -1;
    OpenFully(result);
    // Selects "No" first, so the expected result 1 comes from the selection and differs from
    // button 0.
    Key(SDL_SCANCODE_RIGHT);
    Frames(1);
    Key(SDL_SCANCODE_RETURN);
    Frames(1);
    ASSERT_TRUE(MessageWindow::State.Closing);
    int frames = 0;
    while (MessageWindow::State.Visible) {
        // Asking while the window closes must neither reopen it nor change the answer.
        EXPECT_TRUE(Ask(result));
        EXPECT_EQ(result, 1);
        ++frames;
    }
    // Makes sure the loop above covered a closing of several frames and did not end at once.
    EXPECT_GT(frames, 10);
    // Closed: the last answer stays until the caller puts -1 back.
    EXPECT_TRUE(Ask(result));
    EXPECT_EQ(result, 1);
    result = -1;
    // With -1 back in result the same question counts as new, so Open shows the window again and
    // has no answer yet.
    EXPECT_FALSE(Ask(result));
    EXPECT_TRUE(MessageWindow::State.Active);
}

TEST_F(MessageWindowTest, AfterTheGameStartsOnlyTheControllerRecordOfItsPortDrivesIt) {
    int result = -1;
    bool answer = false;
    const std::vector<std::string> buttons {"A", "B", "C"};
    // Asks about port 2, with button 2 as the cancel index. The window must follow the record of
    // that port alone.
    auto askOnPort2 = [&] {
        Frame(kDt, [&] {
            answer = MessageWindow::Open("Pick", &result, buttons, 0, 2, false, false, 2);
            MessageWindow::Draw(nullptr);
        });
    };
    askOnPort2();
    // The window opens while GameStarted is still false, so the switch to the controller record
    // happens with the window already on screen.
    for (int i = 0; i < 25; ++i) askOnPort2();
    GameStarted = true;
    // SDL events no longer reach it.
    Key(SDL_SCANCODE_RETURN);
    Key(SDL_SCANCODE_ESCAPE);
    Key(SDL_SCANCODE_RIGHT);
    askOnPort2();
    EXPECT_TRUE(gCues.empty());
    EXPECT_FALSE(MessageWindow::State.AcceptRequested);
    // Another port's record does nothing.
    Record(0, kRecordAccept | kRecordRight);
    askOnPort2();
    EXPECT_TRUE(gCues.empty());
    // Clears port 0 again, so the rows below test port 2 alone.
    Record(0, 0);
    // One frame of input on port 2 and the selection expected after it. The second row has no
    // release, so the third sees the stick still held and must not count it again.
    struct Row {
        uint32_t pressed;
        float stick;
        int selection;
        bool release; // a neutral frame follows
    };
    // clang-format off
    const Row rows[] = {
        {kRecordRight, 0, 1, true},
        {0, 0.9f, 2, false},                      // the stick right: next
        {0, 0.9f, 2, true},                       // held: nothing more (and at the end)
        {kRecordLeft, 0.9f, 1, true},             // left wins over the stick
        {0, -0.9f, 0, true},                      // the stick left: previous
        {kRecordLeft | kRecordRight, 0, 1, true}, // right wins over left
    };
    // clang-format on
    for (const Row& row : rows) {
        Record(2, row.pressed, row.stick);
        askOnPort2();
        EXPECT_EQ(MessageWindow::State.Selection, row.selection) << row.pressed << " " << row.stick;
        if (row.release) {
            Record(2, 0, 0);
            askOnPort2();
        }
    }
    // The selection runs 0, 1, 2, 2, 1, 0, 1. Five of the six rows play a cue; the row with the
    // held stick is silent.
    EXPECT_EQ(gCues, std::vector<std::string>(5, "cursor"));
    Record(2, 0);
    askOnPort2();
    // Start accepts the selected button, 1. That is not the cancel index 2, so the cue is
    // "decide".
    Record(2, kRecordStart);
    askOnPort2();
    Record(2, 0);
    // The accept was handled in the previous frame's draw, after its Open call; this further Open
    // is the one that answers true.
    askOnPort2();
    EXPECT_TRUE(answer);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(gCues.back(), "decide");
}

TEST_F(MessageWindowTest, TheRecordsAcceptAndCancelBits) {
    struct Row {
        uint32_t bit;
        int result;
        const char* cue;
    };
    // Set before the window opens, so it runs on the controller record from its first frame.
    GameStarted = true;
    for (Row row :
         {Row {kRecordAccept, 0, "decide"}, Row {kRecordStart, 0, "decide"}, Row {kRecordCancel, 1, "cancel"}}) {
        gCues.clear();
        int result = -1;
        OpenFully(result);
        Record(0, row.bit);
        Frames(1);
        // Without this the pressed bit would still be in the record for the following draws.
        Record(0, 0);
        EXPECT_TRUE(Ask(result));
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(gCues, std::vector<std::string> {row.cue});
        Frames(30);
    }
}

TEST_F(MessageWindowTest, WithTheMouseUsedLastNoButtonsShowAndAClickIsNotKeptForLater) {
    int result = -1;
    OpenFully(result);
    // The size with the buttons drawn, as a reference for the two comparisons below.
    const int withButtons = Background().VtxBuffer.Size;
    // Changes only the device that was used last; no button or selection is touched.
    input::InputDeviceKind.lastDevice = input::kInputDeviceMouse;
    SDL_Event click {};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    // The listener turns a left click into an accept request, as ListenerTable shows. The draws
    // that follow must discard it, or it would press "Yes" once the buttons are back.
    OfferToSDLEventListeners(&click);
    Frames(3);
    EXPECT_LT(Background().VtxBuffer.Size, withButtons);
    input::InputDeviceKind.lastDevice = input::kInputDeviceKeyboard;
    Frames(3);
    // The same vertex count as before shows that the buttons have returned and that the window is
    // not closing.
    EXPECT_EQ(Background().VtxBuffer.Size, withButtons);
    EXPECT_FALSE(Ask(result));
    EXPECT_TRUE(gCues.empty());
    EXPECT_TRUE(MessageWindow::State.Active);
}

TEST_F(MessageWindowTest, AnEmptyTextDrawsAtFullSize) {
    int result = -1;
    Frame(kDt, [&] {
        MessageWindow::Open("", &result, std::vector<std::string> {"OK"}, 0, 0, false, false, 0);
        MessageWindow::Draw(nullptr);
    });
    // A stale value that a draw must overwrite; if the empty text skipped the scale altogether,
    // 0.25 would remain.
    MessageWindow::State.TextScale = 0.25f;
    Frames(25);
    EXPECT_EQ(MessageWindow::State.TextScale, 1.0f);
    // Width 0 gives scale 1 and must not end up as a division by zero.
    EXPECT_EQ(MessageWindow::FitTextScale(0, 640, 64, 1216, 55.5f), 1.0f);
}

TEST_F(MessageWindowTest, TextScaleFitsTheNarrowerSideOfTheAnchorWithinHalfAndOne) {
    // The scale is 2 * (the shorter distance from the anchor to an edge - margin) / width, held
    // between 0.5 and 1. The factor 2 is there because the text extends to both sides of the
    // anchor. In the first row 2 * (576 - 55.5) / 400 = 2.6 is cut to 1; in the third 1041 / 3000
    // = 0.347 is raised to 0.5.
    struct Row {
        float width, anchor, left, right, margin, scale;
    };
    // clang-format off
    const Row rows[] = {
        {400, 640, 64, 1216, 55.5f, 1.0f},        // fits: never enlarged
        {1200, 640, 64, 1216, 55.5f, 0.86750f},   // 2 (576 - 55.5) / 1200
        {3000, 640, 64, 1216, 55.5f, 0.5f},       // floor
        {1000, 300, 64, 1216, 55.5f, 0.5f},       // the left side is the narrower: 2 (236 - 55.5) / 1000 = 0.361
        {1000, 400, 64, 1216, 55.5f, 0.561f},     // 2 (336 - 55.5) / 1000
    };
    // clang-format on
    for (const Row& r : rows)
        EXPECT_NEAR(MessageWindow::FitTextScale(r.width, r.anchor, r.left, r.right, r.margin), r.scale, 1e-4);
}

// Fields of the listener: the requests and the navigation values it wrote.
struct ListenerResult {
    bool accept, cancel;
    // nav0 is positive for "previous" and negative for "next". It takes the arrow keys, the D-pad
    // and the left stick's x with its sign turned round; nav1 takes the stick's y with its sign
    // kept. Stick values are fractions of 32767.
    float nav0, nav1;
};

TEST_F(MessageWindowTest, ListenerTable) {
    int result = -1;
    // One frame is enough, since the listener already stores input while the panel is still
    // opening. It is the draw that drops such input, and no draw runs between the rows, so the
    // stored values can be read directly.
    ASSERT_FALSE(Ask(result));
    auto key = [](SDL_Scancode code) {
        SDL_Event e {};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = code;
        return e;
    };
    auto mouse = [](uint8_t button) {
        SDL_Event e {};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = button;
        return e;
    };
    auto pad = [](uint8_t button) {
        SDL_Event e {};
        e.type = SDL_CONTROLLERBUTTONDOWN;
        e.cbutton.button = button;
        return e;
    };
    auto axis = [](uint8_t which, int16_t value) {
        SDL_Event e {};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = which;
        e.caxis.value = value;
        return e;
    };
    // An event, the state it arrives in and what the listener should have stored. Without focus an
    // event counts only if background input is allowed, and after the game has started it is
    // ignored in either case.
    struct Row {
        const char* name;
        SDL_Event event;
        bool started, focused, background;
        ListenerResult expected;
    };
    // clang-format off
    const Row rows[] = {
        {"Return",              key(SDL_SCANCODE_RETURN),    false, true,  false, {true,  false, 0, 0}},
        {"keypad Enter",        key(SDL_SCANCODE_KP_ENTER),  false, true,  false, {true,  false, 0, 0}},
        {"Escape",              key(SDL_SCANCODE_ESCAPE),    false, true,  false, {false, true,  0, 0}},
        {"Left key",            key(SDL_SCANCODE_LEFT),      false, true,  false, {false, false, 1, 0}},
        {"Up key",              key(SDL_SCANCODE_UP),        false, true,  false, {false, false, 1, 0}},
        {"Right key",           key(SDL_SCANCODE_RIGHT),     false, true,  false, {false, false, -1, 0}},
        {"Down key",            key(SDL_SCANCODE_DOWN),      false, true,  false, {false, false, -1, 0}},
        {"Space",               key(SDL_SCANCODE_SPACE),     false, true,  false, {false, false, 0, 0}},
        {"left button",         mouse(SDL_BUTTON_LEFT),      false, true,  false, {true,  false, 0, 0}},
        {"right button",        mouse(SDL_BUTTON_RIGHT),     false, true,  false, {false, false, 0, 0}},
        {"south",               pad(SDL_CONTROLLER_BUTTON_A), false, true, false, {true,  false, 0, 0}},
        {"east",                pad(SDL_CONTROLLER_BUTTON_B), false, true, false, {false, true,  0, 0}},
        {"west",                pad(SDL_CONTROLLER_BUTTON_X), false, true, false, {false, false, 0, 0}},
        {"D-pad left",          pad(SDL_CONTROLLER_BUTTON_DPAD_LEFT),  false, true, false, {false, false, 1, 0}},
        {"D-pad up",            pad(SDL_CONTROLLER_BUTTON_DPAD_UP),    false, true, false, {false, false, 1, 0}},
        {"D-pad right",         pad(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), false, true, false, {false, false, -1, 0}},
        {"D-pad down",          pad(SDL_CONTROLLER_BUTTON_DPAD_DOWN),  false, true, false, {false, false, -1, 0}},
        {"stick left",          axis(SDL_CONTROLLER_AXIS_LEFTX, -32767), false, true, false, {false, false, 1, 0}},
        {"stick right half",    axis(SDL_CONTROLLER_AXIS_LEFTX, 16384),  false, true, false, {false, false, -16384 / 32767.0f, 0}},
        {"stick down",          axis(SDL_CONTROLLER_AXIS_LEFTY, 32767),  false, true, false, {false, false, 0, 1}},
        {"right stick",         axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767), false, true, false, {false, false, 0, 0}},
        {"no focus",            key(SDL_SCANCODE_RETURN),    false, false, false, {false, false, 0, 0}},
        {"background input",    key(SDL_SCANCODE_RETURN),    false, false, true,  {true,  false, 0, 0}},
        {"game started",        key(SDL_SCANCODE_RETURN),    true,  true,  false, {false, false, 0, 0}},
        {"game started, pad",   pad(SDL_CONTROLLER_BUTTON_A), true,  true,  true,  {false, false, 0, 0}},
    };
    // clang-format on
    MessageWindowState& w = MessageWindow::State;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GameStarted = row.started;
        GameWindow::WindowFocused = row.focused;
        ScopedSetting background(Config::AllowBackgroundInput, row.background);
        // The listener only writes what an event changes, so values left by the previous row have
        // to be cleared first.
        w.AcceptRequested = w.CancelRequested = false;
        w.NavValue[0] = w.NavValue[1] = 0;
        // The rows are const and the listeners take a pointer to a mutable event, so each row
        // hands over a copy.
        SDL_Event event = row.event;
        // The result is false even for events the window uses, so it does not claim them for
        // itself.
        EXPECT_FALSE(OfferToSDLEventListeners(&event));
        EXPECT_EQ(w.AcceptRequested.load(), row.expected.accept);
        EXPECT_EQ(w.CancelRequested.load(), row.expected.cancel);
        EXPECT_FLOAT_EQ(w.NavValue[0].load(), row.expected.nav0);
        EXPECT_FLOAT_EQ(w.NavValue[1].load(), row.expected.nav1);
    }
    // A hidden window listens to nothing.
    GameStarted = false;
    // Focus is back and the game has not started, so being hidden is the only reason left for the
    // window to ignore Enter.
    GameWindow::WindowFocused = true;
    MessageWindow::Close();
    w.AcceptRequested = false;
    SDL_Event enter = key(SDL_SCANCODE_RETURN);
    OfferToSDLEventListeners(&enter);
    EXPECT_FALSE(w.AcceptRequested);
}

TEST_F(MessageWindowTest, WithoutItsFontInTheAtlasTheWindowUsesTheDefaultFont) {
    // Replaces the fixture's context with one that has its own atlas, holding nothing but ImGui's
    // default font.
    ImGui::DestroyContext();
    ImGui::CreateContext();
    // Keeps ImGui from reading or writing its settings file during the test.
    ImGui::GetIO().IniFilename = nullptr;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->AddFontDefault();
    // The fallback is reported while Init runs, so the log is captured around that call only.
    const std::string log = CaptureLog([] { MessageWindow::Init(); });
    EXPECT_EQ(MessageWindow::State.Font, atlas->Fonts[0]);
    EXPECT_NE(log.find("[MessageWindow] The message window's font FOT-SeuratPro-DB.otf is not in the font atlas"),
              std::string::npos)
        << log;
    // State.Font still points into the small atlas, which is destroyed together with its context.
    // Init has to run again before anything draws with that font.
    ImGui::DestroyContext();
    // An atlas passed in from outside is not owned by the context. The fixture's teardown also
    // finds a context again.
    ImGui::CreateContext(atlas_);
    ImGui::GetIO().IniFilename = nullptr;
    MessageWindow::Init();
    // The second Init must replace the fallback and not keep it. The file name is searched for
    // inside the font's name, which may hold more than that.
    EXPECT_NE(std::string(MessageWindow::State.Font->ConfigData->Name).find("FOT-SeuratPro-DB.otf"), std::string::npos);
}

} // namespace
