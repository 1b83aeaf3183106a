// The input words that other threads and subsystems read: which device the
// player used last, which controller port the keyboard feeds, and the two
// gauge toggles. Written on the main thread (event watch, tasks); each is a
// single word read on its own, so relaxed atomics suffice.
#pragma once

#include <atomic>
#include <cstdint>

namespace input {

// The kinds of input device InputDeviceKind holds.
enum InputDevice : uint32_t {
    kInputDeviceOtherGamepad = 0, // a gamepad of no known family, or nothing yet
    kInputDeviceKeyboard = 1,
    kInputDeviceMouse = 2,
    kInputDeviceXboxGamepad = 3,
    kInputDevicePlayStationGamepad = 4,
};

struct InputDeviceKindWords {
    // The device the player used last (any InputDevice). The message window
    // and the installer read it to choose their prompts.
    std::atomic<uint32_t> lastDevice {kInputDeviceOtherGamepad};
    // The kind of the gamepad made active last (0, 3 or 4). The button guide
    // and the texture loader pick button icons from it.
    std::atomic<uint32_t> lastGamepad {kInputDeviceOtherGamepad};
};

// Both values start at 0; keyboard and mouse events change only the first,
// a gamepad becoming active changes both.
extern InputDeviceKindWords InputDeviceKind;

// The controller port (1 to 4) whose reads include the keyboard; 1 at start,
// moved by Ctrl+1 to Ctrl+4.
extern std::atomic<uint32_t> KeyboardPort;

// Flipped by F7 and F6 while their codes (FillVantorControlGaugeOnInput,
// FillVantorBlastGaugeOnInput) are on; false at start. The gameplay codes
// read them on the game's threads.
extern std::atomic<bool> ControlGaugeAutoFill;
extern std::atomic<bool> BlastGaugeAutoFill;

} // namespace input
