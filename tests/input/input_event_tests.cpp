// The input event watch on pushed events (SDL runs the watches inside
// SDL_PushEvent): keyboard shortcuts, the last device used and the cursor.
#include <gtest/gtest.h>

#include <cstdlib>

#include "input_test_support.h"
#include "support/log_capture.h"

namespace {

using namespace input;

// Pushes made-up key, mouse and window events and checks the resulting words, log lines and cursor
// state straight away, with no pump or Poll between. Key and Mouse build the events, and each test
// compares shared words such as KeyboardPort, InputDeviceKind and the gauge toggles before and
// after. SetUp resets those words, because one test's shortcut would otherwise change the next
// test's starting point. Several tests also set a word to a different value just before an event,
// so that the result can only come from that event.
class InputEvents : public testing::Test {
protected:
    static void SetUpTestSuite() { input::Init(); }
    void SetUp() override { ResetInputWords(); }

    static void Key(uint32_t type, SDL_Scancode code, uint16_t mod, bool repeat = false) {
        SDL_Event event {};
        event.type = type;
        // The state field is kept in step with the event type, as SDL does for real keys.
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = code;
        event.key.keysym.sym = SDL_GetKeyFromScancode(code);
        // A pushed event does not change SDL's own modifier state, so the modifiers travel in the
        // event itself.
        event.key.keysym.mod = mod;
        // SDL_PushEvent returns 1 for a queued event, 0 for a filtered one and a negative number
        // on failure, so anything but 1 means the event was not delivered normally.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    static void Mouse() {
        SDL_Event event {};
        event.type = SDL_MOUSEMOTION;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
};

TEST_F(InputEvents, CtrlAndANumberMoveTheKeyboardOnce) {
    // One full press as a held key produces it: the first event moves the keyboard, and the two
    // repeats and the release add no further line.
    std::string log = CaptureLog([] {
        Key(SDL_KEYDOWN, SDL_SCANCODE_3, KMOD_LCTRL);
        Key(SDL_KEYDOWN, SDL_SCANCODE_3, KMOD_LCTRL, true);
        Key(SDL_KEYDOWN, SDL_SCANCODE_3, KMOD_LCTRL, true);
        Key(SDL_KEYUP, SDL_SCANCODE_3, KMOD_LCTRL);
    });
    EXPECT_EQ(log, "[*] Keyboard now controlling PORT 3\n");
    EXPECT_EQ(KeyboardPort, 3u);
    EXPECT_EQ(InputDeviceKind.lastDevice, kInputDeviceKeyboard);

    // 3 alone only makes the keyboard the last device used.
    InputDeviceKind.lastDevice = kInputDeviceMouse;
    // Port 2 is neither the start value nor the number pressed, so an unwanted move or reset would
    // show.
    KeyboardPort = 2;
    log = CaptureLog([] { Key(SDL_KEYDOWN, SDL_SCANCODE_3, KMOD_NONE); });
    EXPECT_EQ(log, "");
    EXPECT_EQ(KeyboardPort, 2u);
    EXPECT_EQ(InputDeviceKind.lastDevice, kInputDeviceKeyboard);

    log = CaptureLog([] {
        // Either Ctrl key works, and Shift held with it does not get in the way. Alt in place of
        // Ctrl does nothing, so the three presses log a single line.
        Key(SDL_KEYDOWN, SDL_SCANCODE_1, KMOD_RCTRL | KMOD_LSHIFT);
        Key(SDL_KEYDOWN, SDL_SCANCODE_5, KMOD_LCTRL); // no fifth port
        Key(SDL_KEYDOWN, SDL_SCANCODE_4, KMOD_LALT);
    });
    EXPECT_EQ(log, "[*] Keyboard now controlling PORT 1\n");
    EXPECT_EQ(KeyboardPort, 1u);
}

TEST_F(InputEvents, InitSetsSDLsHintsAndWorksOnlyOnce) {
    struct Hint {
        const char* name;
        const char* value;
    } hints[] = {
        {"SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1"},
        {"SDL_JOYSTICK_HIDAPI_GAMECUBE", "1"},
        {"SDL_JOYSTICK_HIDAPI_PS3", "1"},
        {"SDL_JOYSTICK_HIDAPI_PS4", "1"},
        {"SDL_JOYSTICK_HIDAPI_PS5", "1"},
        {"SDL_JOYSTICK_HIDAPI_PS5_PLAYER_LED", "0"},
        {"SDL_JOYSTICK_HIDAPI_PS4_RUMBLE", "1"},
        {"SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", "1"},
        {"SDL_JOYSTICK_HIDAPI_WII", "1"},
        {"SDL_XINPUT_ENABLED", "1"},
        {"SDL_JOYSTICK_THREAD", "1"},
    };
    for (const Hint& hint : hints) {
        // A hint that was never set reads as null, which is ruled out before the strings are
        // compared.
        const char* value = SDL_GetHint(hint.name);
        ASSERT_NE(value, nullptr) << hint.name;
        EXPECT_STREQ(value, hint.value) << hint.name;
    }
    constexpr uint32_t kSubsystems = SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK | SDL_INIT_EVENTS;
    // SDL_WasInit returns those of the requested subsystems that are running, so the result equals
    // the whole mask only if all three are.
    EXPECT_EQ(SDL_WasInit(kSubsystems), kSubsystems);
    // A second start registers no second watch: a shortcut still logs once.
    input::Init();
    EXPECT_EQ(CaptureLog([] { Key(SDL_KEYDOWN, SDL_SCANCODE_2, KMOD_LCTRL); }),
              "[*] Keyboard now controlling PORT 2\n");
}

TEST_F(InputEvents, KeyUpMakesTheKeyboardTheLastDevice) {
    InputDeviceKind.lastDevice = kInputDeviceXboxGamepad;
    InputDeviceKind.lastGamepad = kInputDeviceXboxGamepad;
    Key(SDL_KEYUP, SDL_SCANCODE_A, KMOD_NONE);
    EXPECT_EQ(InputDeviceKind.lastDevice, kInputDeviceKeyboard);
    // The last gamepad kind is a separate word that keyboard use leaves alone, so it still tells
    // which sort of pad was used before.
    EXPECT_EQ(InputDeviceKind.lastGamepad, kInputDeviceXboxGamepad);
}

TEST_F(InputEvents, F7AndF6FlipTheGaugeTogglesOnlyWithTheirCodes) {
    // The reset turned both settings off, so neither key has an effect yet.
    Key(SDL_KEYDOWN, SDL_SCANCODE_F7, KMOD_NONE);
    Key(SDL_KEYDOWN, SDL_SCANCODE_F6, KMOD_NONE);
    EXPECT_FALSE(ControlGaugeAutoFill);
    EXPECT_FALSE(BlastGaugeAutoFill);

    // Only the control gauge's setting is on, so F7 works while F6 still does nothing: each key
    // depends on its own setting.
    Config::FillVantorControlGaugeOnInput.Value = true;
    Key(SDL_KEYDOWN, SDL_SCANCODE_F7, KMOD_NONE);
    Key(SDL_KEYDOWN, SDL_SCANCODE_F6, KMOD_NONE);
    EXPECT_TRUE(ControlGaugeAutoFill);
    EXPECT_FALSE(BlastGaugeAutoFill);
    Key(SDL_KEYDOWN, SDL_SCANCODE_F7, KMOD_NONE, true); // a repeat flips nothing
    EXPECT_TRUE(ControlGaugeAutoFill);
    // A second real press turns the toggle off again; the repeat before it did not count as one.
    Key(SDL_KEYDOWN, SDL_SCANCODE_F7, KMOD_NONE);
    EXPECT_FALSE(ControlGaugeAutoFill);

    Config::FillVantorBlastGaugeOnInput.Value = true;
    // Held modifiers do not block these keys, unlike the port shortcuts, which need Ctrl.
    Key(SDL_KEYDOWN, SDL_SCANCODE_F6, KMOD_LCTRL);
    EXPECT_TRUE(BlastGaugeAutoFill);
    Key(SDL_KEYDOWN, SDL_SCANCODE_F6, KMOD_NONE, true);
    Key(SDL_KEYUP, SDL_SCANCODE_F6, KMOD_NONE);
    EXPECT_TRUE(BlastGaugeAutoFill);
    EXPECT_FALSE(ControlGaugeAutoFill);
    EXPECT_EQ(InputDeviceKind.lastDevice, kInputDeviceKeyboard);
}

// A real window on SDL's dummy video driver, for the fullscreen flag.
TEST_F(InputEvents, TheMouseShowsTheCursorUnlessTheWindowIsFullscreen) {
    // SDL reads the driver name when video starts, so it must be set before SDL_InitSubSystem. The
    // dummy driver needs no display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("input", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    struct Case {
        const char* what;
        // The expected result follows one rule: the cursor is shown if a host UI wants it, or if
        // the window is neither spanning nor fullscreen. Having no window counts as not
        // fullscreen.
        bool window, spanning, sdlFullscreen, uiWantsCursor, shown;
    } cases[] = {
        {"no window yet", false, false, false, false, true},
        {"windowed", true, false, false, false, true},
        {"spanning all displays", true, true, false, false, false},
        {"SDL fullscreen", true, false, true, false, false},
        {"SDL fullscreen, a host UI wants the cursor", true, false, true, true, true},
        {"spanning, a host UI wants the cursor", true, true, false, true, true},
    };
    for (const Case& c : cases) {
        GameWindow::SdlWindow = c.window ? window : nullptr;
        GameWindow::SpanningAllDisplays = c.spanning;
        GameWindow::UiWantsCursor = c.uiWantsCursor;
        // Passing 0 returns the window to windowed mode, so a case does not inherit fullscreen
        // from the one before it.
        SDL_SetWindowFullscreen(window, c.sdlFullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        // Each case starts with the cursor hidden and the keyboard as the last device, so a shown
        // cursor and the mouse kind must both come from the motion event.
        SDL_ShowCursor(SDL_DISABLE);
        InputDeviceKind.lastDevice = kInputDeviceKeyboard;
        Mouse();
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), c.shown ? SDL_ENABLE : SDL_DISABLE) << c.what;
        EXPECT_EQ(InputDeviceKind.lastDevice, kInputDeviceMouse) << c.what;
    }
    // ResetInputWords does not touch this pointer, so it is cleared here before the window is
    // destroyed; otherwise later tests would read a window that no longer exists.
    GameWindow::SdlWindow = nullptr;
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The window's focus events reach the flag controller reads look at.
TEST_F(InputEvents, TheWindowKeepsTheFocusFlag) {
    GameWindow::InstallEventWatch();
    // The reset sets the flag to true, so without this line the gained event would prove nothing.
    GameWindow::WindowFocused = false;
    SDL_Event event {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&event);
    EXPECT_TRUE(GameWindow::WindowFocused);
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&event);
    EXPECT_FALSE(GameWindow::WindowFocused);
    // The watch only looks at the events as they are added, so they are still queued and are
    // dropped here.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

} // namespace
