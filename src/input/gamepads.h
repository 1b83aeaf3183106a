// The host's gamepads on the four controller ports: which SDL gamepad each
// port holds, which one is active, and what each reads. Everything here runs
// on the main thread, which makes every SDL gamepad call of the program.
#pragma once

#include <cstdint>
#include <string>

#include <SDL.h>

#include "input/pad_snapshot.h"

namespace input {

// One port's gamepad; port n uses PadPortRecords[n - 1]. Empty: null handles
// and id 0. SDL2 counts joystick ids from 0, so only the gamepad handle tells
// whether a record is empty.
struct PadPortRecord {
    SDL_GameController* gamepad = nullptr;
    SDL_Joystick* joystick = nullptr; // the gamepad's joystick
    uint32_t joystickId = 0;          // SDL's instance id of that joystick
};

extern PadPortRecord PadPortRecords[kPortCount];

// The record made active last by SetActiveGamepad, or null; cleared when its
// gamepad is closed.
extern PadPortRecord* ActiveGamepad;

// SDL gamepad type of the last "Detected controller" line; 0 (unknown) at
// start, so an unknown-type gamepad made active first logs nothing.
extern int LastLoggedGamepadType;

// The InputDevice kind of an SDL gamepad type: Xbox 360 and Xbox One 3,
// PlayStation 3, 4 and 5 4, every other type 0.
uint32_t GamepadKindOfType(SDL_GameControllerType type);

// The controller-detection line's text: "Detected controller: <name>", with
// " (Unknown Controller Type)" after it for the unknown type; a null name
// reads "Unknown Device".
std::string ControllerDetectionText(SDL_GameControllerType type, const char* name);

// The record holding the gamepad whose joystick has `joystickId`, or null.
PadPortRecord* FindPadPortRecord(uint32_t joystickId);

// Rescans SDL's gamepads: closes the records' gamepads SDL reports gone
// (clearing the active gamepad when it is one of them), then opens each new
// gamepad into the lowest empty record; with all four records taken the scan
// stops (a fifth gamepad waits until a record frees). A failed open leaves
// the record empty. The lights are sent again at the next input::Poll.
void RefreshGamepads();

// Makes `record` the active gamepad, sets both InputDeviceKind values to its
// kind, and logs "Detected controller: <name>" (with " (Unknown Controller
// Type)" for an unknown type) unless its type equals the type logged last.
// Does nothing for null or an empty record.
void SetActiveGamepad(PadPortRecord* record);

// The controller report the game's port opening asks for: SetActiveGamepad
// for every record holding a gamepad, records 1 to 4 in order (the last one
// stays active).
void RunControllerReport();

// The snapshot of what the records' gamepads read now (buttons, triggers
// scaled to 0..255, axes) and whether an active gamepad exists.
PadSnapshot BuildPadSnapshot();

} // namespace input
