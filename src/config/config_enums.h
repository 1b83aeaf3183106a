// Value types of the enumerated settings and key bindings. Each is 32 bits
// wide; the numbers are what config.toml names (config_enum_names.h) and what
// every reader of a setting compares against.
#pragma once

#include <cstdint>

#include "locale/language.h"
#include "locale/option_enums.h"

// Host gamepad control that feeds one button of an emulated controller.
// 0 to 20 follow SDL3's gamepad buttons (and SDL2's, which share the order);
// 21 and 22 are the triggers, which SDL reports as axes; 23 is no control.
enum class EPadButton : uint32_t {
    A = 0, // south
    B = 1, // east
    X = 2, // west
    Y = 3, // north
    Back = 4,
    Guide = 5,
    Start = 6,
    LeftStick = 7,
    RightStick = 8,
    LeftShoulder = 9,
    RightShoulder = 10,
    DPadUp = 11,
    DPadDown = 12,
    DPadLeft = 13,
    DPadRight = 14,
    Misc1 = 15,
    RightPaddle1 = 16,
    LeftPaddle1 = 17,
    RightPaddle2 = 18,
    LeftPaddle2 = 19,
    Touchpad = 20,
    LeftTrigger = 21,
    RightTrigger = 22,
    None = 23,
};

// State of the game window between runs.
enum class EWindowState : uint32_t {
    Normal = 0,
    Maximised = 1,
};

// Swap-chain buffering.
enum class ETripleBuffering : uint32_t {
    Auto = 0,
    On = 1,
    Off = 2,
};

// A keyboard key in SDL3's scancode numbering: the USB usage numbers up to
// 231, SDL's own numbers from 257 on. SDL2, which this program runs on,
// numbers the keys from 258 on differently; sdl2_scancode.h translates where
// SDL2's events meet the bindings. A type of its own, so an SDL2 scancode is
// never compared with a binding by mistake.
enum class SDL3Scancode : uint32_t {
    Unknown = 0,
};

constexpr SDL3Scancode MakeSDL3Scancode(uint32_t code) {
    return static_cast<SDL3Scancode>(code);
}
