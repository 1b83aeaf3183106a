// The game's per-port controller records in guest memory, which the game
// fills every frame from the emulated controller ports and which the host
// menus read once the game runs.
#pragma once

#include <cstdint>

// Guest address of port 0's record; one record per port, kControllerRecordSize apart.
constexpr uint32_t kGameControllerRecords = 0x541A68;
constexpr uint32_t kControllerRecordSize = 44;
// Offsets in a record.
constexpr uint32_t kRecordButtonsHeld = 0;    // u32
constexpr uint32_t kRecordButtonsPressed = 8; // u32, buttons newly held in this frame
constexpr uint32_t kRecordStickX = 16;        // f32, -1 left .. +1 right
constexpr uint32_t kRecordStickY = 20;        // f32, -1 up .. +1 down

// Button bits of the records, by the pad button the game reports there and
// what the host menus make of it.
enum GameRecordButton : uint32_t {
    kRecordAccept = 1u << 0,       // A
    kRecordCancel = 1u << 1,       // B
    kRecordWhite = 1u << 2,        // coarse decrease
    kRecordReset = 1u << 3,        // X
    kRecordClose = 1u << 4,        // Y: cancel and close
    kRecordRightTrigger = 1u << 5, // coarse increase; with Black or the left trigger, a gauge fill
    kRecordUp = 1u << 6,           // D-pad
    kRecordDown = 1u << 7,
    kRecordLeft = 1u << 8,
    kRecordRight = 1u << 9,
    kRecordStart = 1u << 10,       // accept
    kRecordLeftTrigger = 1u << 12, // coarse decrease; the jump dash and the blast gauge read it
    kRecordBlack = 1u << 13,       // coarse increase
};

// Guest address of port `port`'s record (0 to 3).
constexpr uint32_t GameControllerRecordAddress(uint32_t port) {
    return kGameControllerRecords + kControllerRecordSize * port;
}
