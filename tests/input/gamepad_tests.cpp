// Gamepads as SDL reports them: virtual SDL gamepads attached and driven by
// the test, SDL's events pumped on this (the main) thread through the input
// event watch, and what reaches each device's rumble and light callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "input/controller_ports.h"
#include "input/pad_snapshot.h"
#include "input_test_support.h"
#include "support/log_capture.h"

namespace {

using namespace input;
using Light = LightColour;

// Attaches virtual pads, changes their buttons and axes, and checks how ports, the active gamepad,
// the snapshot, lights and rumble respond. A change on a VirtualPad is seen by the input code
// after the next PumpAndPoll, which is why nearly every step is followed by one. The port records,
// ActiveGamepad, InputDeviceKind and the settings are globals shared by the tests, so SetUp puts
// the words and settings back to their start values. TearDown removes the pads and requires every
// port to be empty before the next test begins.
class Gamepads : public testing::Test {
protected:
    static void SetUpTestSuite() { input::Init(); }
    void SetUp() override {
        ResetInputWords();
        // One pass with the reset settings, so events left in SDL's queue are gone before the test
        // attaches its first pad.
        PumpAndPoll();
    }
    void TearDown() override {
        pads.clear(); // detaches them
        PumpAndPoll();
        // A pad's record is emptied by the pass after it is detached, so the check has to follow
        // PumpAndPoll.
        for (const PadPortRecord& record : PadPortRecords) EXPECT_EQ(record.gamepad, nullptr);
        EXPECT_EQ(ActiveGamepad, nullptr);
    }

    // The pass run here gives the new pad its port and its first light, so callers can check both
    // at once. The reference outlives later calls because the vector holds pointers: growing it
    // moves those, not the pads. SDL also keeps the pad's address for the rumble and light
    // callbacks. Clearing `pads` ends the reference.
    VirtualPad& Attach(uint16_t vendor, uint16_t product, const char* name, bool touchpad = false) {
        pads.push_back(std::make_unique<VirtualPad>(vendor, product, name, touchpad));
        PumpAndPoll();
        return *pads.back();
    }
    // Pads of one id share one name: SDL keeps the first name it mapped for
    // an id (the tests may run in one process). No "Xbox" in a name: SDL2
    // gives such a device its XInput mapping, whose axes differ.
    VirtualPad& AttachXbox() { return Attach(VirtualPad::kXboxVendor, VirtualPad::kXbox360Product, "Test Pad 360"); }
    VirtualPad& AttachDualSense(bool touchpad = false) {
        return Attach(VirtualPad::kSonyVendor, VirtualPad::kDualSenseProduct, "Test DualSense", touchpad);
    }
    // Ports count from 1 and the records from 0, so port 1 is record 0. A pad without a port gives
    // nullptr, and callers that read through the result need a pad that holds one.
    static PadPortRecord* RecordOf(const VirtualPad& pad) {
        return pad.Port() ? &PadPortRecords[pad.Port() - 1] : nullptr;
    }
    // Sets a light straight on the device, past the input code: a later
    // light at the callback shows that the input code sent it again.
    static void MarkLight(VirtualPad& pad) {
        // The marker differs from the colours these tests expect from the input code. Without it,
        // a repeat of the colour already showing could not be told from no sending at all.
        SDL_GameControllerSetLED(RecordOf(pad)->gamepad, 1, 2, 3);
        ASSERT_EQ(pad.lights.back(), (Light {1, 2, 3}));
    }

    std::vector<std::unique_ptr<VirtualPad>> pads;
};

TEST_F(Gamepads, VirtualDevicesReportTheirFamily) {
    VirtualPad& xbox = AttachXbox();
    VirtualPad& dualSense = AttachDualSense();
    VirtualPad& other = Attach(0x1234, 0x5678, "Test Other Pad");
    EXPECT_EQ(SDL_GameControllerGetType(RecordOf(xbox)->gamepad), SDL_CONTROLLER_TYPE_XBOX360);
    EXPECT_EQ(SDL_GameControllerGetType(RecordOf(dualSense)->gamepad), SDL_CONTROLLER_TYPE_PS5);
    EXPECT_EQ(SDL_GameControllerGetType(RecordOf(other)->gamepad), SDL_CONTROLLER_TYPE_VIRTUAL);
    // Entries follow the ports, and the pads were attached in this order, so entry 0 is the Xbox
    // pad, 1 the DualSense and 2 the other one.
    EXPECT_EQ(ReadPadSnapshot().entries[0].kind, kInputDeviceXboxGamepad);
    EXPECT_EQ(ReadPadSnapshot().entries[1].kind, kInputDevicePlayStationGamepad);
    EXPECT_EQ(ReadPadSnapshot().entries[2].kind, kInputDeviceOtherGamepad);
}

TEST_F(Gamepads, KindOfEveryType) {
    // The kinds are written as plain numbers, so a change in the numbering fails here, which a
    // comparison by name would not show.
    EXPECT_EQ(GamepadKindOfType(SDL_CONTROLLER_TYPE_XBOX360), 3u);
    EXPECT_EQ(GamepadKindOfType(SDL_CONTROLLER_TYPE_XBOXONE), 3u);
    EXPECT_EQ(GamepadKindOfType(SDL_CONTROLLER_TYPE_PS3), 4u);
    EXPECT_EQ(GamepadKindOfType(SDL_CONTROLLER_TYPE_PS4), 4u);
    EXPECT_EQ(GamepadKindOfType(SDL_CONTROLLER_TYPE_PS5), 4u);
    for (auto type : {SDL_CONTROLLER_TYPE_UNKNOWN, SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO, SDL_CONTROLLER_TYPE_VIRTUAL,
                      SDL_CONTROLLER_TYPE_AMAZON_LUNA, SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR})
        EXPECT_EQ(GamepadKindOfType(type), 0u) << type;
}

TEST_F(Gamepads, PortsKeepTheirGamepadsAndANewOneTakesTheLowestFreePort) {
    VirtualPad& first = AttachXbox();
    EXPECT_EQ(first.Port(), 1u);
    VirtualPad& second = AttachXbox();
    EXPECT_EQ(second.Port(), 2u);
    // The device closes at once, but its record is cleared by the pass that follows.
    first.Detach();
    PumpAndPoll();
    EXPECT_EQ(first.Port(), 0u);
    EXPECT_EQ(PadPortRecords[0].gamepad, nullptr);
    EXPECT_EQ(PadPortRecords[0].joystickId, 0u);
    // The pad on port 2 does not move down into the gap, so a player keeps the same port when
    // another pad leaves.
    EXPECT_EQ(second.Port(), 2u);
    PadSnapshot snapshot = ReadPadSnapshot();
    EXPECT_EQ(snapshot.entries[0].connected, 0);
    EXPECT_EQ(snapshot.entries[1].connected, 1);
    // Ports 1, 3 and 4 are all free here. The new pad gets 1, not the next port after the last one
    // used.
    VirtualPad& third = AttachXbox();
    EXPECT_EQ(third.Port(), 1u);
    EXPECT_EQ(second.Port(), 2u);
    EXPECT_EQ(ReadPadSnapshot().entries[0].connected, 1);
}

TEST_F(Gamepads, AFifthGamepadWaitsUntilAPortFrees) {
    for (int i = 0; i < 4; ++i) AttachXbox();
    VirtualPad& fifth = AttachXbox();
    // The fifth pad is attached as far as SDL is concerned, but no record holds it, which Port()
    // reports as 0.
    EXPECT_EQ(fifth.Port(), 0u);
    for (uint32_t port = 1; port <= 4; ++port) EXPECT_EQ(pads[port - 1]->Port(), port);
    // pads[2] sits on port 3. The same single pass that empties the port hands it to the waiting
    // pad, which needs no second attachment.
    pads[2]->Detach();
    PumpAndPoll();
    EXPECT_EQ(fifth.Port(), 3u);
}

TEST_F(Gamepads, DetectionLinesFollowTheTypeOfTheGamepadMadeActive) {
    VirtualPad& xbox = AttachXbox();
    VirtualPad& dualSense = AttachDualSense();
    VirtualPad& secondDualSense = AttachDualSense();
    VirtualPad& other = Attach(0x1234, 0x5678, "Test Other Pad");
    // Attaching four pads made none of them active; that takes input. The reset cleared the last
    // logged type, so this first activation writes its line.
    EXPECT_EQ(CaptureLog([&] { xbox.Tap(SDL_CONTROLLER_BUTTON_A); }), "[*] Detected controller: Test Pad 360\n");
    EXPECT_EQ(ActiveGamepad, RecordOf(xbox));
    EXPECT_EQ(InputDeviceKind.lastDevice, 3u);
    EXPECT_EQ(InputDeviceKind.lastGamepad, 3u);
    EXPECT_EQ(ReadPadSnapshot().gamepadActive, 1u);

    EXPECT_EQ(CaptureLog([&] { dualSense.Tap(SDL_CONTROLLER_BUTTON_B); }), "[*] Detected controller: Test DualSense\n");
    EXPECT_EQ(InputDeviceKind.lastDevice, 4u);
    EXPECT_EQ(InputDeviceKind.lastGamepad, 4u);
    // Another DualSense becomes active, of the type logged last: no line.
    InputDeviceKind.lastDevice = kInputDeviceKeyboard;
    // The keyboard was set as the last device just before, so the 4 below shows that the device
    // words are updated even when no line is logged.
    EXPECT_EQ(CaptureLog([&] { secondDualSense.Tap(SDL_CONTROLLER_BUTTON_X); }), "");
    EXPECT_EQ(ActiveGamepad, RecordOf(secondDualSense));
    EXPECT_EQ(InputDeviceKind.lastDevice, 4u);
    // A virtual device of no known vendor is of the virtual type, not unknown.
    EXPECT_EQ(CaptureLog([&] { other.Tap(SDL_CONTROLLER_BUTTON_Y); }), "[*] Detected controller: Test Other Pad\n");
    // The kind for other gamepads is 0, the same number the word has after a reset. Here it
    // replaces the DualSense's 4.
    EXPECT_EQ(InputDeviceKind.lastGamepad, 0u);

    // Activity on the active gamepad posts nothing.
    other.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    // Pumped without Poll on purpose: the pass runs waiting tasks, so after it the count would be
    // 0 even if the button had posted one.
    SDL_PumpEvents();
    EXPECT_EQ(PendingMainThreadTasks(), 0u);
    // A removed active gamepad is no longer active.
    other.Detach();
    PumpAndPoll();
    // Three pads are still attached, yet none of them takes the place of the removed one. A pad
    // becomes active again through its own input.
    EXPECT_EQ(ActiveGamepad, nullptr);
    EXPECT_EQ(ReadPadSnapshot().gamepadActive, 0u);
}

TEST_F(Gamepads, DetectionText) {
    // The name and the type are handled separately: a null name becomes "Unknown Device", and the
    // unknown type adds the suffix. The four calls cover each combination of the two.
    EXPECT_EQ(ControllerDetectionText(SDL_CONTROLLER_TYPE_XBOXONE, "Pad"), "Detected controller: Pad");
    EXPECT_EQ(ControllerDetectionText(SDL_CONTROLLER_TYPE_UNKNOWN, "Pad"),
              "Detected controller: Pad (Unknown Controller Type)");
    EXPECT_EQ(ControllerDetectionText(SDL_CONTROLLER_TYPE_PS4, nullptr), "Detected controller: Unknown Device");
    EXPECT_EQ(ControllerDetectionText(SDL_CONTROLLER_TYPE_UNKNOWN, nullptr),
              "Detected controller: Unknown Device (Unknown Controller Type)");
}

TEST_F(Gamepads, TheControllerReportActivatesEveryGamepadInPortOrder) {
    // The DualSense goes first so that port order ends on the Xbox pad. The last pad in the report
    // stays active, and because the two types differ, both lines are logged.
    VirtualPad& dualSense = AttachDualSense();
    VirtualPad& xbox = AttachXbox();
    const std::string log = CaptureLog([] { RunControllerReport(); });
    EXPECT_EQ(log, "[*] Detected controller: Test DualSense\n[*] Detected controller: Test Pad 360\n");
    EXPECT_EQ(ActiveGamepad, RecordOf(xbox));
    EXPECT_EQ(InputDeviceKind.lastGamepad, 3u);
    EXPECT_EQ(dualSense.Port(), 1u);
}

TEST_F(Gamepads, AStickAt8000DoesNotActivateItsGamepad8001Does) {
    VirtualPad& first = AttachXbox();
    VirtualPad& second = AttachXbox();
    first.Tap(SDL_CONTROLLER_BUTTON_A);
    ASSERT_EQ(ActiveGamepad, RecordOf(first));
    // Making the first pad active hides the cursor, so it is shown again. Otherwise the query
    // below could not tell whether the small stick movements left it alone.
    SDL_ShowCursor(SDL_ENABLE);

    second.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 8000);
    PumpAndPoll();
    EXPECT_EQ(ActiveGamepad, RecordOf(first));
    // The limit is on the distance from the centre, so both directions are tried, and 8000 itself
    // still counts as rest.
    second.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, -8000);
    PumpAndPoll();
    EXPECT_EQ(ActiveGamepad, RecordOf(first));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

    second.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, -8001);
    PumpAndPoll();
    EXPECT_EQ(ActiveGamepad, RecordOf(second));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE); // the gamepad took over: the cursor hides

    // While a host UI wants the cursor, activation leaves it shown.
    GameWindow::UiWantsCursor = true;
    SDL_ShowCursor(SDL_ENABLE);
    // Triggers activate a pad too. SDL maps this value to about (8001 + 32768) / 2 = 20384, so it
    // is past the limit both as set and as SDL reads it.
    first.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 8001);
    PumpAndPoll();
    EXPECT_EQ(ActiveGamepad, RecordOf(first));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(Gamepads, SnapshotHoldsButtonsTriggerLevelsAndRawAxes) {
    VirtualPad& pad = AttachDualSense(/*touchpad=*/true);
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    pad.SetButton(SDL_CONTROLLER_BUTTON_TOUCHPAD, true);
    pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1); // SDL maps -32768..32767 to 0..32767: 16384
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    pad.SetAxis(SDL_CONTROLLER_AXIS_RIGHTX, 1234);
    PumpAndPoll();
    // Confirms SDL's own mapping first, so that a wrong level further down points at the input
    // code and not at this assumption.
    ASSERT_EQ(SDL_GameControllerGetAxis(RecordOf(pad)->gamepad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT), 16384);
    const PadSnapshotEntry entry = ReadPadSnapshot().entries[0];
    EXPECT_EQ(entry.connected, 1);
    EXPECT_EQ(entry.kind, kInputDevicePlayStationGamepad);
    // The whole array is compared, so a level set by mistake for a button nobody pressed fails as
    // well. Pressed buttons read 255. The trigger levels match the SDL value divided by 128 and
    // rounded down: 32767 gives 255 and 16384 gives 128.
    uint8_t levels[kPadLevelCount] = {};
    levels[SDL_CONTROLLER_BUTTON_A] = 255;
    levels[kLevelTouchpad] = 255;
    levels[kLevelLeftTrigger] = 255;
    levels[kLevelRightTrigger] = 128;
    EXPECT_EQ(std::memcmp(entry.levels, levels, sizeof levels), 0);
    // Axes appear as SDL gives them: an untouched stick reads 0, and 1234 stays 1234 with no dead
    // zone taken off.
    EXPECT_EQ(entry.axes[kAxisLeftX], 0);
    EXPECT_EQ(entry.axes[kAxisLeftY], -32768);
    EXPECT_EQ(entry.axes[kAxisRightX], 1234);

    // The game's read of that port: the touchpad presses back, Y turns up.
    XboxInputState state {};
    EXPECT_EQ(GetState(1, &state), kXInputSuccess);
    EXPECT_EQ(state.buttons, kXboxBack);
    EXPECT_EQ(state.analog[kXboxA], 255);
    EXPECT_EQ(state.analog[kXboxLeftTrigger], 255);
    EXPECT_EQ(state.analog[kXboxRightTrigger], 128);
    // Turning -32768 round would give 32768, one more than a signed 16-bit axis can hold, so the
    // largest value, 32767, is expected.
    EXPECT_EQ(state.leftY, 32767);
}

TEST_F(Gamepads, UiPadStateIsThePortsPadOrTheStrongestOfAll) {
    VirtualPad& first = AttachXbox();
    VirtualPad& second = AttachXbox();
    first.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    first.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -16383); // SDL reads 8192: level 64
    second.SetButton(SDL_CONTROLLER_BUTTON_START, true);
    second.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16385); // SDL reads 24576: level 192
    PumpAndPoll();
    ASSERT_EQ(SDL_GameControllerGetAxis(RecordOf(first)->gamepad, SDL_CONTROLLER_AXIS_TRIGGERLEFT), 8192);
    ASSERT_EQ(SDL_GameControllerGetAxis(RecordOf(second)->gamepad, SDL_CONTROLLER_AXIS_TRIGGERLEFT), 24576);
    uint8_t out[kPadLevelCount];
    // This call counts ports from 0, unlike GetState: 0 is the first pad, on port 1. Since that
    // port has a pad, the second pad's Start is not mixed in.
    GetUiPadState(0, out);
    EXPECT_EQ(out[SDL_CONTROLLER_BUTTON_A], 255);
    EXPECT_EQ(out[SDL_CONTROLLER_BUTTON_START], 0);
    EXPECT_EQ(out[kLevelLeftTrigger], 64);
    // 2 and 3 are real ports without a pad, and 100 is no port at all; they are treated alike. The
    // left trigger reads 192, the larger of 64 and 192, not their sum.
    for (uint32_t port : {2u, 3u, 100u}) { // no gamepad there: the larger level of each byte
        std::memset(out, 0xEE, sizeof out);
        GetUiPadState(port, out);
        EXPECT_EQ(out[SDL_CONTROLLER_BUTTON_A], 255) << port;
        EXPECT_EQ(out[SDL_CONTROLLER_BUTTON_START], 255) << port;
        EXPECT_EQ(out[kLevelLeftTrigger], 192) << port;
        EXPECT_EQ(out[SDL_CONTROLLER_BUTTON_B], 0) << port;
    }
    pads.clear();
    PumpAndPoll();
    // The fill value is not 0, so the count below proves that every byte is written even when no
    // pad is attached.
    std::memset(out, 0xEE, sizeof out);
    GetUiPadState(0, out);
    EXPECT_EQ(std::count(out, out + kPadLevelCount, 0), static_cast<long>(kPadLevelCount));
}

TEST_F(Gamepads, LightsFollowTheSettingsAndAreSentOnlyOnAChange) {
    // Defaults: sync on, no creation, brightness 0.25.
    VirtualPad& pad = AttachXbox();
    // Attaching sends exactly one light. Its 6 is a quarter of the 24 that full brightness gives:
    // 24 * 0.25.
    ASSERT_EQ(pad.lights.size(), 1u);
    EXPECT_EQ(pad.lights.back(), (Light {6, 6, 6}));
    MarkLight(pad);
    PumpAndPoll();
    EXPECT_EQ(pad.lights.back(), (Light {1, 2, 3})); // nothing changed: nothing sent

    Config::ControllerLEDBrightness.Value = 0.5f;
    PlayerCreateKind = 1;
    PumpAndPoll();
    // Half of 255 is 127.5, which is sent as 128.
    EXPECT_EQ(pad.lights.back(), (Light {0, 47, 128}));
    const size_t sent = pad.lights.size();
    PumpAndPoll();
    PumpAndPoll();
    EXPECT_EQ(pad.lights.size(), sent); // once per change

    PlayerCreateKind = 2;
    PumpAndPoll();
    EXPECT_EQ(pad.lights.back(), (Light {119, 0, 0})); // 118.5 rounds up

    // Without sync each port has its colour, and the creation state is not
    // followed.
    Config::VantorPowerLEDSync.Value = false;
    VirtualPad& second = AttachXbox();
    VirtualPad& third = AttachXbox();
    VirtualPad& fourth = AttachXbox();
    // No extra pass is needed after the setting changed, because each AttachXbox runs one. The
    // port colours are scaled by the same brightness, still 0.5, so a full channel shows as 128.
    EXPECT_EQ(pad.lights.back(), (Light {0, 0, 128}));
    EXPECT_EQ(second.lights.back(), (Light {128, 0, 0}));
    EXPECT_EQ(third.lights.back(), (Light {0, 128, 0}));
    EXPECT_EQ(fourth.lights.back(), (Light {64, 0, 64}));
    MarkLight(pad);
    PlayerCreateKind = 0;
    PumpAndPoll();
    EXPECT_EQ(pad.lights.back(), (Light {1, 2, 3}));

    // A rescan sends them again.
    RefreshGamepads();
    // No setting has changed since the marker was set, so the blue coming back is due to the
    // rescan alone.
    PumpAndPoll();
    EXPECT_EQ(pad.lights.back(), (Light {0, 0, 128}));

    // Brightness is clamped to 0..1.
    Config::ControllerLEDBrightness.Value = 7.0f;
    PumpAndPoll();
    // Port 2's colour is pure red, which makes the clamping easy to read: 7 counts as 1 and gives
    // 255, and -2 counts as 0 and gives black.
    EXPECT_EQ(second.lights.back(), (Light {255, 0, 0}));
    Config::ControllerLEDBrightness.Value = -2.0f;
    PumpAndPoll();
    EXPECT_EQ(second.lights.back(), (Light {0, 0, 0}));
}

TEST_F(Gamepads, ANaNBrightnessShowsTheDefaultBrightnessOnce) {
    VirtualPad& pad = AttachXbox();
    Config::ControllerLEDBrightness.Value = Config::ControllerLEDBrightness.DefaultValue;
    PumpAndPoll();
    const Light atDefault = pad.lights.back();
    // If the default were black, a NaN taken as 0 would pass the test unnoticed.
    EXPECT_NE(atDefault, (Light {0, 0, 0}));
    // Moves away from the default first, so that seeing its colour again requires a new light to
    // be sent.
    Config::ControllerLEDBrightness.Value = 1.0f;
    PumpAndPoll();
    Config::ControllerLEDBrightness.Value = std::numeric_limits<float>::quiet_NaN();
    PumpAndPoll();
    EXPECT_EQ(pad.lights.back(), atDefault);
    // NaN is not equal even to itself, so comparing the raw setting with the last one would find a
    // change on every pass and send the light each time. The marker has to survive two passes.
    MarkLight(pad);
    PumpAndPoll();
    PumpAndPoll();
    EXPECT_EQ(pad.lights.back(), (Light {1, 2, 3})); // the NaN reads as the default sent before
    Config::ControllerLEDBrightness.Value = 1.0f;
    PumpAndPoll();
    EXPECT_EQ(pad.lights.back(), (Light {24, 24, 24}));
}

TEST_F(Gamepads, RumbleReachesThePortsGamepadAndStopsOnFocusLoss) {
    VirtualPad& first = AttachXbox();
    VirtualPad& second = AttachXbox();
    // The game's packet: a status header the request leaves alone, then the
    // left (low-frequency) speed at byte 66 and the right one at byte 68.
    alignas(XboxVibrationPacket) uint8_t bytes[sizeof(XboxVibrationPacket)];
    std::memset(bytes, 0xAB, sizeof bytes);
    const uint16_t left = 1000, right = 65535;
    // The speeds are written by byte offset and not through the struct's fields, so a shift in the
    // struct's layout shows up as wrong rumble values.
    std::memcpy(bytes + 66, &left, 2);
    std::memcpy(bytes + 68, &right, 2);
    auto& packet = *reinterpret_cast<XboxVibrationPacket*>(bytes);
    // Port 1 already has a pad, but the request is refused until some gamepad has become active.
    EXPECT_EQ(SetState(1, &packet), kXInputDeviceNotConnected); // no gamepad active yet
    first.Tap(SDL_CONTROLLER_BUTTON_A);

    EXPECT_EQ(SetState(1, &packet), kXInputSuccess);
    EXPECT_TRUE(first.rumbles.empty()); // a main-thread task
    PumpAndPoll();
    ASSERT_EQ(first.rumbles.size(), 1u);
    // The left speed arrives as the low-frequency value and the right one as the high-frequency
    // value, both unscaled.
    EXPECT_EQ(first.rumbles.back(), (std::pair<uint16_t, uint16_t> {1000, 65535}));

    Config::Vibration2P.Value = false;
    // Turning off vibration for port 2 does not make the call fail: the game still gets success,
    // and nothing reaches the pad. The second pad has had no input, so one active gamepad is
    // enough for either port.
    EXPECT_EQ(SetState(2, &packet), kXInputSuccess);
    PumpAndPoll();
    EXPECT_TRUE(second.rumbles.empty());

    SDL_Event event {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // The first pad's last request was a strong rumble, so the zeros below come from a new request
    // made because of the lost focus.
    SDL_PushEvent(&event);
    PumpAndPoll();
    EXPECT_EQ(first.rumbles.back(), (std::pair<uint16_t, uint16_t> {0, 0}));
}

} // namespace
