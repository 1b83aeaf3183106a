/*
 * Holds the open SDL gamepads, one record per port, and turns their current state into a
 * PadSnapshot. RefreshGamepads drops detached gamepads and fills empty records with new ones,
 * SetActiveGamepad marks one as active and publishes its kind, and BuildPadSnapshot reads the
 * buttons, triggers and axes. All three share PadPortRecords and ActiveGamepad without a lock, so
 * they must run on one thread; other threads should work from a snapshot.
 */
#include "input/gamepads.h"

#include <fmt/format.h>

#include "base/log.h"
#include "input/controller_lights.h"
#include "input/input_state.h"

namespace input {

// A null `gamepad` marks an empty record. A filled one owns its SDL handle, which RefreshGamepads
// opens and closes.
PadPortRecord PadPortRecords[kPortCount];
PadPortRecord* ActiveGamepad = nullptr;
int LastLoggedGamepadType = SDL_CONTROLLER_TYPE_UNKNOWN;

namespace {

// BuildPadSnapshot uses one number both as SDL button and as index into the levels, which holds
// only while the orders agree.
static_assert(SDL_CONTROLLER_BUTTON_MAX == kPadButtonCount, "the source levels follow SDL's buttons one to one");
static_assert(int(SDL_CONTROLLER_AXIS_LEFTX) == kAxisLeftX && int(SDL_CONTROLLER_AXIS_LEFTY) == kAxisLeftY &&
                  int(SDL_CONTROLLER_AXIS_RIGHTX) == kAxisRightX && int(SDL_CONTROLLER_AXIS_RIGHTY) == kAxisRightY,
              "the snapshot's axes follow SDL's first four");

// A trigger reads 0..32767; its level is a byte.
constexpr int kTriggerLevelDivisor = 128;

bool IdIsInARecord(uint32_t id) {
    return FindPadPortRecord(id) != nullptr;
}

PadPortRecord* FirstEmptyRecord() {
    for (PadPortRecord& record : PadPortRecords)
        if (!record.gamepad) return &record;
    return nullptr;
}

// Full travel gives 32767 / 128 = 255, so the level fits a byte. Negative readings become 0, as
// the cast could wrap them round.
uint8_t TriggerLevel(SDL_GameController* gamepad, SDL_GameControllerAxis axis) {
    const int value = SDL_GameControllerGetAxis(gamepad, axis);
    return value < 0 ? 0 : static_cast<uint8_t>(value / kTriggerLevelDivisor);
}

} // namespace

uint32_t GamepadKindOfType(SDL_GameControllerType type) {
    switch (type) {
    case SDL_CONTROLLER_TYPE_XBOX360:
    case SDL_CONTROLLER_TYPE_XBOXONE: return kInputDeviceXboxGamepad;
    case SDL_CONTROLLER_TYPE_PS3:
    case SDL_CONTROLLER_TYPE_PS4:
    case SDL_CONTROLLER_TYPE_PS5: return kInputDevicePlayStationGamepad;
    case SDL_CONTROLLER_TYPE_UNKNOWN:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
    case SDL_CONTROLLER_TYPE_VIRTUAL:
    case SDL_CONTROLLER_TYPE_AMAZON_LUNA:
    case SDL_CONTROLLER_TYPE_GOOGLE_STADIA:
    case SDL_CONTROLLER_TYPE_NVIDIA_SHIELD:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return kInputDeviceOtherGamepad;
    }
    return kInputDeviceOtherGamepad; // a type newer than this list
}

std::string ControllerDetectionText(SDL_GameControllerType type, const char* name) {
    if (!name) name = "Unknown Device";
    if (type == SDL_CONTROLLER_TYPE_UNKNOWN)
        return fmt::format("Detected controller: {} (Unknown Controller Type)", name);
    return fmt::format("Detected controller: {}", name);
}

// Ids are compared for filled records only; an empty record's id names no device.
PadPortRecord* FindPadPortRecord(uint32_t joystickId) {
    for (PadPortRecord& record : PadPortRecords)
        if (record.gamepad && record.joystickId == joystickId) return &record;
    return nullptr;
}

void RefreshGamepads() {
    // Detached gamepads go first, so their records are free for new ones in the same call.
    for (PadPortRecord& record : PadPortRecords) {
        if (!record.gamepad || SDL_GameControllerGetAttached(record.gamepad)) continue;
        // Otherwise ActiveGamepad would point at an emptied record and snapshots would go on
        // reporting an active gamepad.
        if (ActiveGamepad == &record) ActiveGamepad = nullptr;
        SDL_GameControllerClose(record.gamepad);
        record = PadPortRecord {};
    }
    // SDL2 lists joysticks by device index and opens them by index; the
    // gamepads among them are the ones with a mapping.
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (!SDL_IsGameController(index)) continue;
        // Device indexes shift as devices come and go, while the instance id stays the same for a
        // connection, so the id tells whether a gamepad is already open.
        const uint32_t id = static_cast<uint32_t>(SDL_JoystickGetDeviceInstanceID(index));
        if (IdIsInARecord(id)) continue;
        PadPortRecord* record = FirstEmptyRecord();
        if (!record) break;
        SDL_GameController* gamepad = SDL_GameControllerOpen(index);
        if (!gamepad) continue;
        record->gamepad = gamepad;
        record->joystick = SDL_GameControllerGetJoystick(gamepad);
        record->joystickId = static_cast<uint32_t>(SDL_JoystickInstanceID(record->joystick));
    }
    // A newly opened gamepad has not been sent a colour yet, and the cached settings may not have
    // changed.
    InvalidateControllerLights();
}

void SetActiveGamepad(PadPortRecord* record) {
    if (!record || !record->gamepad) return;
    ActiveGamepad = record;
    const SDL_GameControllerType type = SDL_GameControllerGetType(record->gamepad);
    const uint32_t kind = GamepadKindOfType(type);
    // Stored before the log check, so the kinds are updated even when the type repeats.
    InputDeviceKind.lastDevice.store(kind, std::memory_order_relaxed);
    InputDeviceKind.lastGamepad.store(kind, std::memory_order_relaxed);
    if (type == LastLoggedGamepadType) return;
    LastLoggedGamepadType = type;
    LogInfo("*", "{}", ControllerDetectionText(type, SDL_GameControllerName(record->gamepad)));
}

// Goes in port order, so the last filled record ends up active: with gamepads on ports 1 and 3,
// port 3's.
void RunControllerReport() {
    for (PadPortRecord& record : PadPortRecords)
        if (record.gamepad) SetActiveGamepad(&record);
}

PadSnapshot BuildPadSnapshot() {
    PadSnapshot snapshot {};
    for (uint32_t port = 0; port < kPortCount; ++port) {
        SDL_GameController* gamepad = PadPortRecords[port].gamepad;
        if (!gamepad) continue;
        PadSnapshotEntry& entry = snapshot.entries[port];
        entry.connected = 1;
        entry.kind = GamepadKindOfType(SDL_GameControllerGetType(gamepad));
        // Buttons use the same 0..255 scale as the triggers, so either can be bound to any role.
        for (uint32_t button = 0; button < kPadButtonCount; ++button)
            entry.levels[button] =
                SDL_GameControllerGetButton(gamepad, static_cast<SDL_GameControllerButton>(button)) ? 255 : 0;
        entry.levels[kLevelLeftTrigger] = TriggerLevel(gamepad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        entry.levels[kLevelRightTrigger] = TriggerLevel(gamepad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        for (uint32_t axis = 0; axis < kPadAxisCount; ++axis)
            entry.axes[axis] = SDL_GameControllerGetAxis(gamepad, static_cast<SDL_GameControllerAxis>(axis));
    }
    snapshot.gamepadActive = ActiveGamepad ? 1 : 0;
    return snapshot;
}

} // namespace input
