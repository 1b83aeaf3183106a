// PadSnapshot: the four controller ports' latest gamepad state, written once
// per main-loop pass by input::Poll and read by the game's controller reads
// and the host UI. Shared only through its mutex, held for one copy.
#pragma once

#include <cstddef>
#include <cstdint>

namespace input {

constexpr uint32_t kPortCount = 4;

// Source levels of one port: bytes 0..20 the SDL gamepad buttons (0 or 255),
// 21 and 22 the triggers (0..255), 23 never set. An EPadButton binding value
// v names byte v.
constexpr uint32_t kPadButtonCount = 21;
constexpr uint32_t kPadLevelCount = 24;
constexpr uint32_t kLevelTouchpad = 20;
constexpr uint32_t kLevelLeftTrigger = 21;
constexpr uint32_t kLevelRightTrigger = 22;

// Axes in SDL's order and orientation (Y positive down).
enum PadAxis : uint32_t { kAxisLeftX, kAxisLeftY, kAxisRightX, kAxisRightY, kPadAxisCount };

struct PadSnapshotEntry {
    uint8_t connected;   // 1 while the port's record holds a gamepad
    uint8_t reserved[3]; // always 0
    uint32_t kind;       // InputDevice kind of the gamepad (0, 3 or 4)
    uint8_t levels[kPadLevelCount];
    int16_t axes[kPadAxisCount];
};
static_assert(sizeof(PadSnapshotEntry) == 40);
static_assert(offsetof(PadSnapshotEntry, kind) == 4 && offsetof(PadSnapshotEntry, levels) == 8 &&
              offsetof(PadSnapshotEntry, axes) == 32);

// An entry whose port has no gamepad is all zero.
struct PadSnapshot {
    PadSnapshotEntry entries[kPortCount];
    uint32_t gamepadActive; // 1 while an active gamepad exists
};
static_assert(sizeof(PadSnapshot) == 164);

// A copy of the whole snapshot, taken under its mutex. Any thread.
PadSnapshot ReadPadSnapshot();

// Only the gamepad-active flag, under the mutex. Any thread.
bool ReadGamepadActiveFlag();

// Replaces the whole snapshot under its mutex. Main thread (input::Poll).
void StorePadSnapshot(const PadSnapshot& snapshot);

// The options menu's view of one port (counted from 0): the 24 source levels
// of that port's gamepad when the port is at most 3 and connected, else
// each byte the largest over all connected ports (all 0 with none). Any
// thread.
void GetUiPadState(uint32_t port, uint8_t out[kPadLevelCount]);

} // namespace input
