// The game's controller reads and rumble requests answered from a snapshot
// the tests store, with the keyboard's state injected; and the three guest
// entries on guest memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "config/sdl2_scancode.h"
#include "input/controller_ports.h"
#include "input/pad_snapshot.h"
#include "input_test_support.h"
#include "runtime/guest_test_fixture.h"

namespace {

using namespace input;

// NaN compares false with everything, so a plain range check can let it through; the two NaN cases
// below pin what a read does with it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Indexed by SDL2 scancode, nonzero while the key is held. The injected source hands out a view of
// this array, so a test can change a key between two reads without installing the source again.
uint8_t Keys[SDL_NUM_SCANCODES];
std::span<const uint8_t> InjectedKeys() {
    return Keys;
}

// Holds the key bound to `binding` (an SDL3 scancode) at its SDL2 number.
void Hold(const ConfigDef<SDL3Scancode>& binding) {
    // The index is not checked here, so the binding must be a key whose SDL2 number lies inside
    // the array. Tests of other codes write Keys themselves.
    Keys[ScancodeToSDL2(binding.Value)] = 1;
}

// Each test starts with no gamepad, no held key and the injected key source. A test fills a local
// snapshot, stores it, and then reads; the snapshot, the key array and the settings are globals,
// which is why they are set up afresh here.
class ControllerPorts : public testing::Test {
protected:
    void SetUp() override {
        ResetInputWords();
        std::memset(Keys, 0, sizeof Keys);
        SetKeyboardStateSource(&InjectedKeys);
        StorePadSnapshot({});
    }
    void TearDown() override {
        // Takes the injected source out again, so that later tests do not read this array by
        // accident.
        SetKeyboardStateSource(nullptr);
        StorePadSnapshot({});
    }

    // A gamepad on `port` (1..4) with nothing pressed.
    static PadSnapshotEntry& Connect(PadSnapshot& snapshot, uint32_t port) {
        // Ports count from 1 and entries from 0, so port 0 must not be passed. The reference
        // points into the caller's snapshot: edits through it reach the reads only once the
        // snapshot is stored.
        PadSnapshotEntry& entry = snapshot.entries[port - 1];
        entry.connected = 1;
        entry.kind = kInputDeviceXboxGamepad;
        return entry;
    }
    // Returns the record whatever the result code was, so a test can also look at what a failed
    // read left behind.
    static XboxInputState Read(uint32_t port, uint32_t* result = nullptr) {
        XboxInputState state;
        std::memset(&state, 0xCC, sizeof state); // every byte the read leaves alone shows
        const uint32_t r = GetState(port, &state);
        if (result) *result = r;
        return state;
    }
};

// Everything but the packet number is zero.
void ExpectNeutral(const XboxInputState& state, const std::string& what) {
    XboxInputState neutral {};
    neutral.packetNumber = state.packetNumber;
    // The comparison covers the padding too, so a single byte still holding the 0xCC that Read
    // fills in fails it. The packet number is copied over first because it differs from read to
    // read.
    EXPECT_EQ(std::memcmp(&state, &neutral, sizeof state), 0) << what;
}

TEST(PadBindingRows, EachRowHoldsItsPortsSixteenKeysInRoleOrder) {
    const char* roles[kBindingRoleCount] = {"A",     "B",     "X",         "Y",         "LeftTrigger", "RightTrigger",
                                            "Start", "Back",  "DPadUp",    "DPadDown",  "DPadLeft",    "DPadRight",
                                            "White", "Black", "LeftThumb", "RightThumb"};
    for (uint32_t row = 0; row < 4; ++row) {
        for (uint32_t role = 0; role < kBindingRoleCount; ++role) {
            // Checks the table by the settings' own names, so two swapped entries show up. Row 1,
            // role 9, for example, must be Pad2P_DPadDown in section Bindings2P.
            const IConfigDef& def = *PadBindingRows[row][role];
            EXPECT_EQ(def.GetSection(), "Bindings" + std::to_string(row + 1) + "P");
            EXPECT_EQ(def.GetName(), "Pad" + std::to_string(row + 1) + "P_" + roles[role]);
        }
    }
}

TEST_F(ControllerPorts, ANullRecordReturns160AndTheNextReadGetsTheNextPacket) {
    const uint32_t first = Read(1).packetNumber;
    EXPECT_EQ(GetState(1, nullptr), kXInputBadArguments);
    // The failed call used up no number: if it had, this read would get first + 2.
    EXPECT_EQ(Read(3).packetNumber, first + 1);
    EXPECT_EQ(Read(2).packetNumber, first + 2); // one counter for all ports
}

// Game threads read while the main thread stores snapshots and moves the
// keyboard: every read gets a packet number of its own (and the
// ThreadSanitizer build sees no race).
TEST_F(ControllerPorts, ConcurrentReadsGetDistinctPacketNumbers) {
    constexpr int kReaders = 3;
    constexpr int kReads = 3000;
    std::atomic<bool> stop {false};
    std::thread mainThread([&] {
        // Each pass changes everything a read depends on here: the connected port and the
        // keyboard's port go round 1 to 4, the active flag flips, and the last device runs from 0
        // to 4.
        for (uint32_t pass = 0; !stop; ++pass) {
            PadSnapshot snapshot {};
            Connect(snapshot, 1 + pass % 4).levels[0] = 255;
            snapshot.gamepadActive = pass & 1;
            StorePadSnapshot(snapshot);
            KeyboardPort = 1 + pass % 4;
            InputDeviceKind.lastDevice = pass % 5;
        }
    });
    std::vector<uint32_t> numbers[kReaders];
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&numbers, r] {
            // Each reader appends only to its own vector, so the test adds no sharing of its own
            // between the readers.
            for (int i = 0; i < kReads; ++i) numbers[r].push_back(Read(1 + i % 4).packetNumber);
        });
    }
    // The readers are joined before the stop flag is set, so the storing thread keeps running for
    // as long as any read does. The vectors may only be gathered after this join.
    for (std::thread& reader : readers) reader.join();
    stop = true;
    mainThread.join();
    std::vector<uint32_t> all;
    for (const auto& n : numbers) all.insert(all.end(), n.begin(), n.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    // With the numbers known to be distinct, the span proves that none was skipped: 3 readers
    // times 3000 reads are 9000 numbers, so the last lies 8999 above the first.
    EXPECT_EQ(all.back() - all.front(), static_cast<uint32_t>(kReaders * kReads - 1));
}

TEST_F(ControllerPorts, ResultCodesAndNeutralRecords) {
    // A read succeeds if the port has a gamepad, is the keyboard's, is port 1, or if some gamepad
    // is active; otherwise it is not connected. Ports 0 and 5 are paired with gamepads on ports 1
    // and 4, the entries next to them, to catch an index that is off by one.
    struct Case {
        const char* what;
        uint32_t port;
        uint32_t connectedPort; // 0: none
        bool gamepadActive;
        uint32_t keyboardPort;
        uint32_t result;
    } cases[] = {
        {"port 3 with nothing anywhere", 3, 0, false, 1, kXInputDeviceNotConnected},
        {"port 3 once some gamepad was made active", 3, 0, true, 1, kXInputSuccess},
        {"port 1 without a gamepad", 1, 0, false, 2, kXInputSuccess},
        {"the keyboard's port", 4, 0, false, 4, kXInputSuccess},
        {"a port with a gamepad", 2, 2, false, 1, kXInputSuccess},
        {"another port's gamepad", 3, 2, false, 1, kXInputDeviceNotConnected},
        {"port 0", 0, 1, false, 1, kXInputDeviceNotConnected},
        {"port 5", 5, 4, false, 1, kXInputDeviceNotConnected},
        {"port 5 with a gamepad active", 5, 0, true, 1, kXInputSuccess},
    };
    for (const Case& c : cases) {
        PadSnapshot snapshot {};
        if (c.connectedPort) Connect(snapshot, c.connectedPort);
        // Separate from the connected flag: a gamepad connected on port 2 does not by itself make
        // port 3 succeed, while this flag does so even for port 5.
        snapshot.gamepadActive = c.gamepadActive;
        StorePadSnapshot(snapshot);
        KeyboardPort = c.keyboardPort;
        uint32_t result = 0;
        const XboxInputState state = Read(c.port, &result);
        EXPECT_EQ(result, c.result) << c.what;
        // This includes the ports that answer not connected: they must still have overwritten the
        // 0xCC fill with zeros.
        if (c.port != c.connectedPort) ExpectNeutral(state, c.what);
    }
}

// One mapped read of port 1 (or `port`) per case: what the gamepad holds,
// the settings, and the fields expected.
TEST_F(ControllerPorts, GamepadMapping) {
    // setUp edits the connected entry before the snapshot is stored, and may change settings as
    // well; check sees the resulting record. The port comes last so that only the row for port 2
    // has to name it.
    struct Case {
        const char* what;
        void (*setUp)(PadSnapshotEntry& pad);
        void (*check)(const XboxInputState& s);
        uint32_t port = 1;
    } cases[] = {
        {"a level of 30 does not press, 31 does", [](PadSnapshotEntry& p) { p.levels[0] = 30, p.levels[1] = 31; },
         [](const XboxInputState& s) {
             // An analog button's level becomes either 0 or 255, with the press starting above 30.
             EXPECT_EQ(s.analog[kXboxA], 0);
             EXPECT_EQ(s.analog[kXboxB], 255);
         }},
        {"face buttons and bumpers",
         [](PadSnapshotEntry& p) { p.levels[2] = p.levels[3] = p.levels[9] = p.levels[10] = 255; },
         [](const XboxInputState& s) {
             EXPECT_EQ(s.analog[kXboxX], 255);
             EXPECT_EQ(s.analog[kXboxY], 255);
             EXPECT_EQ(s.analog[kXboxWhite], 255);
             EXPECT_EQ(s.analog[kXboxBlack], 255);
             // The bumpers arrive as the analog White and Black and set no digital bit.
             EXPECT_EQ(s.buttons, 0);
         }},
        {"triggers are their level, without a threshold",
         [](PadSnapshotEntry& p) { p.levels[kLevelLeftTrigger] = 5, p.levels[kLevelRightTrigger] = 200; },
         [](const XboxInputState& s) {
             // 5 would be below the threshold of the face buttons, but the triggers pass it on
             // unchanged.
             EXPECT_EQ(s.analog[kXboxLeftTrigger], 5);
             EXPECT_EQ(s.analog[kXboxRightTrigger], 200);
         }},
        {"digital buttons",
         [](PadSnapshotEntry& p) {
             // These eight levels fill the whole digital byte between them; the case checks the
             // set, not which level sets which bit.
             for (int b : {4, 6, 7, 8, 11, 12, 13, 14}) p.levels[b] = 255;
         },
         [](const XboxInputState& s) { EXPECT_EQ(s.buttons, 0xFF); }},
        {"the guide button and the paddles are unbound",
         [](PadSnapshotEntry& p) {
             for (int b : {5, 15, 16, 17, 18, 19}) p.levels[b] = 255;
         },
         [](const XboxInputState& s) { ExpectNeutral(s, "unbound buttons"); }},
        {"the touchpad presses back", [](PadSnapshotEntry& p) { p.levels[kLevelTouchpad] = 255; },
         [](const XboxInputState& s) { EXPECT_EQ(s.buttons, kXboxBack); }},
        {"a row binding the touchpad keeps it off back",
         [](PadSnapshotEntry& p) {
             // Once a button of the row is bound to the touchpad, its press goes to that button
             // alone and no longer falls to back.
             Config::Pad1P_Y.Value = EPadButton::Touchpad;
             p.levels[kLevelTouchpad] = 255;
         },
         [](const XboxInputState& s) {
             EXPECT_EQ(s.buttons, 0);
             EXPECT_EQ(s.analog[kXboxY], 255);
         }},
        {"NONE never presses",
         [](PadSnapshotEntry& p) {
             Config::Pad1P_A.Value = EPadButton::None;
             std::memset(p.levels, 255, kLevelRightTrigger + 1); // byte 23 is never set
         },
         [](const XboxInputState& s) {
             EXPECT_EQ(s.analog[kXboxA], 0);
             // B shows that the filled levels did reach the read, so the 0 on A comes from its
             // binding.
             EXPECT_EQ(s.analog[kXboxB], 255);
         }},
        {"a trigger bound to a button reads 255 while it is held",
         [](PadSnapshotEntry& p) {
             // The trigger takes its value from the button's level here, while its own axis level
             // stays 0.
             Config::Pad1P_LeftTrigger.Value = EPadButton::A;
             p.levels[0] = 255;
         },
         [](const XboxInputState& s) { EXPECT_EQ(s.analog[kXboxLeftTrigger], 255); }},
        {"a binding past the levels reads nothing",
         [](PadSnapshotEntry& p) {
             // 1000 lies far outside the levels, so the binding has to be range-checked before it
             // is used as an index.
             Config::Pad1P_A.Value = static_cast<EPadButton>(1000);
             std::memset(p.levels, 255, kLevelRightTrigger + 1);
         },
         [](const XboxInputState& s) { EXPECT_EQ(s.analog[kXboxA], 0); }},
        {"Y axes turn positive-up; -32768 gives 32767",
         [](PadSnapshotEntry& p) {
             // Negating -32768 gives 32768, which does not fit 16 bits, so it must be limited to
             // 32767. The other end has no such trouble: 32767 becomes -32767.
             p.axes[kAxisLeftX] = -32768, p.axes[kAxisLeftY] = -32768, p.axes[kAxisRightX] = 1234,
             p.axes[kAxisRightY] = 32767;
         },
         [](const XboxInputState& s) {
             EXPECT_EQ(s.leftX, -32768);
             EXPECT_EQ(s.leftY, 32767);
             EXPECT_EQ(s.rightX, 1234);
             EXPECT_EQ(s.rightY, -32767);
         }},
        {"reverse camera negates right X",
         [](PadSnapshotEntry& p) {
             // The same limit applies to the reversed right X, and the left stick's X keeps its
             // sign.
             Config::HorizontalCamera1P.Value = ECameraRotationMode::Reverse;
             p.axes[kAxisRightX] = -32768, p.axes[kAxisLeftX] = 100;
         },
         [](const XboxInputState& s) {
             EXPECT_EQ(s.rightX, 32767);
             EXPECT_EQ(s.leftX, 100);
         }},
        {"dead zone 0 and sensitivity 1 leave the sticks as they are",
         [](PadSnapshotEntry& p) { p.axes[kAxisLeftX] = 7, p.axes[kAxisLeftY] = -3; },
         [](const XboxInputState& s) {
             // Values this small would show any rounding from a scaling step that ran although the
             // settings ask for none.
             EXPECT_EQ(s.leftX, 7);
             EXPECT_EQ(s.leftY, 3);
         }},
        {"dead zone 0.2 swallows a stick at 0.1",
         [](PadSnapshotEntry& p) {
             Config::StickDeadzone1P.Value = 0.2f;
             // 3277 of 32767 is about 0.1, half the dead zone; one axis of each stick is tried.
             p.axes[kAxisLeftX] = 3277, p.axes[kAxisRightY] = -3277;
         },
         [](const XboxInputState& s) { ExpectNeutral(s, "inside the dead zone"); }},
        {"sensitivity 2 at full deflection stays at 32767",
         [](PadSnapshotEntry& p) {
             Config::StickSensitivity1P.Value = 2.0f;
             // 32767 times 2 would be 65534 and has to stop at 32767, while 8192 has room to
             // double to 16384. The check allows 1 for rounding.
             p.axes[kAxisLeftX] = 32767, p.axes[kAxisRightX] = 8192;
         },
         [](const XboxInputState& s) {
             EXPECT_EQ(s.leftX, 32767);
             EXPECT_NEAR(s.rightX, 16384, 1);
         }},
        {"a NaN dead zone reads as the default (none): the sticks still move",
         [](PadSnapshotEntry& p) {
             // Used as it stands, NaN would spread through the scaling arithmetic into the axis
             // values.
             Config::StickDeadzone1P.Value = kNaN;
             p.axes[kAxisLeftX] = 32767, p.axes[kAxisRightY] = 100;
         },
         [](const XboxInputState& s) {
             EXPECT_EQ(s.leftX, 32767);
             EXPECT_EQ(s.rightY, -100); // the pad's down is the game's negative
         }},
        {"a NaN sensitivity reads as the default (1)",
         [](PadSnapshotEntry& p) {
             Config::StickSensitivity1P.Value = kNaN;
             p.axes[kAxisRightX] = 8192;
         },
         [](const XboxInputState& s) { EXPECT_EQ(s.rightX, 8192); }},
        {"port 2 has its own row and settings",
         [](PadSnapshotEntry& p) {
             // The port 1 settings are decoys: if they leaked into port 2, A would not follow
             // level 2 and right X would turn negative. 32767 times 0.5 is 16383.5, which is cut
             // to 16383.
             Config::Pad1P_A.Value = EPadButton::B;
             Config::Pad2P_A.Value = EPadButton::X;
             Config::HorizontalCamera1P.Value = ECameraRotationMode::Reverse;
             Config::StickSensitivity2P.Value = 0.5f;
             p.levels[2] = 255, p.axes[kAxisRightX] = 32767;
         },
         [](const XboxInputState& s) {
             EXPECT_EQ(s.analog[kXboxA], 255);
             EXPECT_EQ(s.rightX, 16383);
         },
         2},
    };
    for (const Case& c : cases) {
        // Needed for every case because the cases change bindings and settings. A dead zone of 0.2
        // left over from one case, for example, would spoil the exact values of the next.
        ResetInputWords();
        PadSnapshot snapshot {};
        c.setUp(Connect(snapshot, c.port));
        StorePadSnapshot(snapshot);
        uint32_t result = 1;
        const XboxInputState state = Read(c.port, &result);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(result, kXInputSuccess);
        // The padding started as 0xCC, so zero here means that the read wrote it.
        EXPECT_EQ(state.padding[0], 0);
        EXPECT_EQ(state.padding[1], 0);
        c.check(state);
    }
}

TEST_F(ControllerPorts, WithoutFocusReadsAreNeutralUnlessBackgroundInputIsAllowed) {
    PadSnapshot snapshot {};
    Connect(snapshot, 1).levels[0] = 255;
    StorePadSnapshot(snapshot);
    // A is held on the gamepad and B on the keyboard, so the one neutral read shows that both
    // sources are silenced.
    Hold(Config::Key_B);
    GameWindow::WindowFocused = false;
    uint32_t result = 1;
    ExpectNeutral(Read(1, &result), "unfocused");
    // Losing focus clears the values but not the result codes: port 1 still succeeds and port 2 is
    // still not connected.
    EXPECT_EQ(result, kXInputSuccess);
    Read(2, &result);
    EXPECT_EQ(result, kXInputDeviceNotConnected);

    Config::AllowBackgroundInput.Value = true;
    // The window is still unfocused; the setting alone brings both sources back.
    const XboxInputState state = Read(1);
    EXPECT_EQ(state.analog[kXboxA], 255);
    EXPECT_EQ(state.analog[kXboxB], 255);
}

TEST_F(ControllerPorts, KeyboardBindings) {
    // No gamepad is connected in these cases, so every value comes from the held keys.
    struct Case {
        const char* what;
        std::vector<const ConfigDef<SDL3Scancode>*> held;
        void (*check)(const XboxInputState& s);
    } cases[] = {
        {"left stick up and right",
         {&Config::Key_LeftStickUp, &Config::Key_LeftStickRight},
         [](const XboxInputState& s) {
             EXPECT_EQ(s.leftY, 32767);
             EXPECT_EQ(s.leftX, 32767);
         }},
        {"both keys of an axis: up and left win",
         {&Config::Key_LeftStickUp, &Config::Key_LeftStickDown, &Config::Key_RightStickLeft,
          &Config::Key_RightStickRight},
         [](const XboxInputState& s) {
             // Opposite keys do not cancel to 0; the first direction of the pair decides.
             EXPECT_EQ(s.leftY, 32767);
             EXPECT_EQ(s.rightX, -32768);
         }},
        {"down and left alone",
         {&Config::Key_RightStickDown, &Config::Key_LeftStickLeft},
         [](const XboxInputState& s) {
             // A key gives the full -32768, whereas a gamepad's Y axis, being negated, ends at
             // -32767.
             EXPECT_EQ(s.rightY, -32768);
             EXPECT_EQ(s.leftX, -32768);
         }},
        {"digital buttons",
         {&Config::Key_DPadUp, &Config::Key_DPadDown, &Config::Key_DPadLeft, &Config::Key_DPadRight, &Config::Key_Start,
          &Config::Key_Back, &Config::Key_LeftThumb, &Config::Key_RightThumb},
         [](const XboxInputState& s) { EXPECT_EQ(s.buttons, 0xFF); }},
        {"analog buttons; the bumpers feed White and Black",
         {&Config::Key_A, &Config::Key_Y, &Config::Key_LeftBumper, &Config::Key_RightTrigger},
         [](const XboxInputState& s) {
             EXPECT_EQ(s.analog[kXboxA], 255);
             EXPECT_EQ(s.analog[kXboxB], 0);
             EXPECT_EQ(s.analog[kXboxY], 255);
             EXPECT_EQ(s.analog[kXboxWhite], 255);
             EXPECT_EQ(s.analog[kXboxBlack], 0);
             EXPECT_EQ(s.analog[kXboxRightTrigger], 255);
             EXPECT_EQ(s.analog[kXboxLeftTrigger], 0);
         }},
        {"right bumper and left trigger",
         {&Config::Key_RightBumper, &Config::Key_LeftTrigger, &Config::Key_X, &Config::Key_B},
         [](const XboxInputState& s) {
             EXPECT_EQ(s.analog[kXboxBlack], 255);
             EXPECT_EQ(s.analog[kXboxLeftTrigger], 255);
             EXPECT_EQ(s.analog[kXboxX], 255);
             EXPECT_EQ(s.analog[kXboxB], 255);
         }},
    };
    for (const Case& c : cases) {
        // Keys of the case before would otherwise still count as held.
        std::memset(Keys, 0, sizeof Keys);
        for (const auto* key : c.held) Hold(*key);
        SCOPED_TRACE(c.what);
        c.check(Read(1));
    }
}

TEST_F(ControllerPorts, TheKeyboardFeedsOnlyItsPortAndOverridesThePadWithoutScaling) {
    PadSnapshot snapshot {};
    PadSnapshotEntry& pad = Connect(snapshot, 2);
    pad.axes[kAxisLeftX] = 32767;
    pad.axes[kAxisRightX] = 32767;
    // 40 differs from both 0 and 255, so the last check on the trigger can tell a replaced level
    // from a kept one.
    pad.levels[kLevelLeftTrigger] = 40;
    StorePadSnapshot(snapshot);
    // Halves the gamepad's sticks only. If keys were merged in before the scaling, the held left
    // key would give -16384 instead of -32768.
    Config::StickSensitivity2P.Value = 0.5f;
    Hold(Config::Key_LeftStickLeft);
    Hold(Config::Key_LeftTrigger);

    // 32767 times 0.5, cut to 16383, with the held key having no effect on this port yet.
    EXPECT_EQ(Read(2).leftX, 16383); // the keyboard is on port 1
    KeyboardPort = 2;
    const XboxInputState state = Read(2);
    EXPECT_EQ(state.leftX, -32768);                 // replaced, never scaled
    EXPECT_EQ(state.rightX, 16383);                 // no key: the pad's value stays
    EXPECT_EQ(state.analog[kXboxLeftTrigger], 255); // a held key replaces the level
    // The keys are still held, but they went to port 2 together with the keyboard.
    ExpectNeutral(Read(1), "port 1 without gamepad or keyboard");
}

TEST_F(ControllerPorts, KeyBindingsAreLookedUpAtTheirSDL2Numbers) {
    // SDL3's media-play key (262) is SDL2's AUDIOPLAY; SDL2's 262 is another key.
    Config::Key_A.Value = MakeSDL3Scancode(262);
    // Written directly and not through Hold, which would translate the number. A read that used
    // the SDL3 number untranslated would take this key for A.
    Keys[262] = 1;
    EXPECT_EQ(Read(1).analog[kXboxA], 0);
    Keys[SDL_SCANCODE_AUDIOPLAY] = 1;
    EXPECT_EQ(Read(1).analog[kXboxA], 255);
    // Unbound (0) and keys SDL2 lacks never count, nor do keys past the array.
    std::memset(Keys, 1, sizeof Keys);
    // Every byte of the array is set at this point, so a code that is looked up at any index
    // inside it would read as held. Unknown is 0 and needs its own refusal, since index 0 exists.
    Config::Key_B.Value = SDL3Scancode::Unknown;
    Config::Key_X.Value = MakeSDL3Scancode(273);
    Config::Key_Y.Value = MakeSDL3Scancode(100000);
    const XboxInputState state = Read(1);
    EXPECT_EQ(state.analog[kXboxB], 0);
    EXPECT_EQ(state.analog[kXboxX], 0);
    EXPECT_EQ(state.analog[kXboxY], 0);
}

TEST_F(ControllerPorts, RumbleRequests) {
    XboxVibrationPacket packet {};
    packet.leftMotorSpeed = 1000;
    packet.rightMotorSpeed = 2000;
    // Starts from an empty queue, so the counts below are those of this test alone.
    DrainMainThreadQueue(TheMainThreadQueue());
    // A null packet is answered before the connection is looked at: it succeeds although no
    // gamepad is active, and the same call with a packet does not.
    EXPECT_EQ(SetState(1, nullptr), kXInputSuccess);
    EXPECT_EQ(SetState(1, &packet), kXInputDeviceNotConnected); // no gamepad active
    PadSnapshot snapshot {};
    snapshot.gamepadActive = 1;
    StorePadSnapshot(snapshot);
    Config::Vibration2P.Value = false;
    // Success here only means that the request was accepted. Vibration is off for port 2 and port
    // 7 does not exist, so neither call queues a task.
    EXPECT_EQ(SetState(2, &packet), kXInputSuccess);
    EXPECT_EQ(SetState(7, &packet), kXInputSuccess);
    EXPECT_EQ(PendingMainThreadTasks(), 0u);
    EXPECT_EQ(SetState(1, &packet), kXInputSuccess);
    // The rumble is handed to the main thread as a task and not carried out within the call.
    EXPECT_EQ(PendingMainThreadTasks(), 1u);
    DrainMainThreadQueue(TheMainThreadQueue()); // no gamepad on port 1: dropped
    EXPECT_EQ(PendingMainThreadTasks(), 0u);
}

// The entries as translated code calls them, on guest memory.
class ControllerEntries : public GuestMemoryTest {
protected:
    void SetUp() override {
        GuestMemoryTest::SetUp();
        ResetInputWords();
        StorePadSnapshot({});
        DrainMainThreadQueue(TheMainThreadQueue());
    }
    // Calls an entry as translated code would and returns eax. The stack pointer is taken after
    // the push, so the 12 bytes are what the entry itself removes: the return address and two
    // argument words. Pass exactly two arguments.
    uint32_t CallStdcall(GuestFunction* entry, std::initializer_list<uint32_t> args) {
        PushCall(args);
        const uint32_t esp = ctx.esp;
        entry(ctx, base);
        EXPECT_EQ(ctx.esp - esp, 12u);
        return ctx.eax;
    }
    static constexpr uint32_t kRecord = 0x00400001; // the game's record need not be aligned
};

TEST_F(ControllerEntries, ReadAndRumbleEntriesConvertThePointerAndPopTwelveBytes) {
    PadSnapshot snapshot {};
    // Entry 1 is port 2, the port number that the calls below pass.
    snapshot.entries[1].connected = 1;
    snapshot.entries[1].levels[0] = 255;
    snapshot.entries[1].axes[kAxisLeftY] = -32768;
    StorePadSnapshot(snapshot);
    std::memset(base + kRecord, 0xCC, sizeof(XboxInputState));
    EXPECT_EQ(CallStdcall(&XInputGetStateHook, {2, kRecord}), kXInputSuccess);
    XboxInputState state;
    // Copied out because the record's address is odd, so it cannot be read in place through a
    // struct pointer.
    std::memcpy(&state, base + kRecord, sizeof state);
    EXPECT_EQ(state.analog[kXboxA], 255);
    EXPECT_EQ(state.leftY, 32767);
    EXPECT_EQ(state.padding[1], 0);
    EXPECT_EQ(CallStdcall(&XInputGetStateHook, {3, kRecord}), kXInputDeviceNotConnected);
    // A guest address of 0 must reach the read as a null pointer, not as the start of guest
    // memory.
    EXPECT_EQ(CallStdcall(&XInputGetStateHook, {2, 0}), kXInputBadArguments);

    // Port 2 is connected, but no gamepad was marked active, and rumble goes by the active flag.
    EXPECT_EQ(CallStdcall(&XInputSetStateHook, {2, kRecord}), kXInputDeviceNotConnected);
    EXPECT_EQ(CallStdcall(&XInputSetStateHook, {2, 0}), kXInputSuccess);
}

TEST_F(ControllerEntries, OpenWritesTheFourHandlesAndAsksForTheControllerReport) {
    constexpr uint32_t kHandles = 0x00559984;
    // Covers the four 4-byte handles with a pattern that is no valid port number, so each one has
    // to be written to pass.
    std::memset(base + kHandles, 0xEE, 16);
    // Makes sure that the 0 returned below was put there by the entry and was not simply left in
    // eax.
    ctx.eax = 0xDEAD;
    EXPECT_EQ(CallStdcall(&XInputOpen, {0x11, 0x22}), 0u);
    // Each handle is its port's number: port 3, for example, is stored 8 bytes in.
    for (uint32_t port = 1; port <= 4; ++port) EXPECT_EQ(GuestLoad<uint32_t>(base, kHandles + 4 * (port - 1)), port);
    // Opening only queues the controller report; it runs when the main thread drains the queue.
    EXPECT_EQ(PendingMainThreadTasks(), 1u);
    DrainMainThreadQueue(TheMainThreadQueue()); // no gamepads: reports nothing
    EXPECT_EQ(ActiveGamepad, nullptr);
}

} // namespace
