// The Xbox input library's records as the game passes them to a controller
// read and a rumble request, and the result codes it expects back.
#pragma once

#include <cstddef>
#include <cstdint>

// Result codes, in the Win32 numbering the library returns.
constexpr uint32_t kXInputSuccess = 0;
constexpr uint32_t kXInputDeviceNotConnected = 1167;
constexpr uint32_t kXInputBadArguments = 160;

// Digital buttons of XboxInputState::buttons.
enum XboxButton : uint16_t {
    kXboxDPadUp = 0x01,
    kXboxDPadDown = 0x02,
    kXboxDPadLeft = 0x04,
    kXboxDPadRight = 0x08,
    kXboxStart = 0x10,
    kXboxBack = 0x20,
    kXboxLeftThumb = 0x40,
    kXboxRightThumb = 0x80,
};

// Analog buttons, in the order of XboxInputState::analog.
enum XboxAnalog : uint32_t {
    kXboxA,
    kXboxB,
    kXboxX,
    kXboxY,
    kXboxBlack,
    kXboxWhite,
    kXboxLeftTrigger,
    kXboxRightTrigger,
    kXboxAnalogCount,
};

// One read of a port, little-endian, 24 bytes. Sticks: positive Y is up.
struct XboxInputState {
    uint32_t packetNumber;
    uint16_t buttons;                 // XboxButton bits
    uint8_t analog[kXboxAnalogCount]; // 0..255
    int16_t leftX, leftY, rightX, rightY;
    uint8_t padding[2]; // cleared by every read
};
static_assert(sizeof(XboxInputState) == 24);
static_assert(offsetof(XboxInputState, buttons) == 4 && offsetof(XboxInputState, analog) == 6 &&
              offsetof(XboxInputState, leftX) == 14 && offsetof(XboxInputState, rightY) == 20);

// A rumble request: only the two motor speeds are read; the library's status
// header before them is not touched.
struct XboxVibrationPacket {
    uint8_t header[66];
    uint16_t leftMotorSpeed;  // the low-frequency motor
    uint16_t rightMotorSpeed; // the high-frequency motor
};
static_assert(offsetof(XboxVibrationPacket, leftMotorSpeed) == 66 &&
              offsetof(XboxVibrationPacket, rightMotorSpeed) == 68);
