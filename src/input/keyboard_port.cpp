/*
 * Turns held keys into controller input in two steps: ReadKeyboardState obtains the key array, and
 * MergeKeyboard walks three tables (axes, buttons, analog bytes), asking Held about each binding.
 * The tables point at the bindings, whose values are read on every merge rather than kept here.
 * Merging only overrides or adds, so with no bound key held the gamepad's values pass through
 * unchanged.
 */
#include "input/keyboard_port.h"

#include <atomic>

#include <SDL.h>

#include "config/config.h"
#include "config/sdl2_scancode.h"

namespace input {
namespace {

std::atomic<KeyboardStateSource> StateSource {nullptr};

// A null array from SDL becomes an empty span, in which no key is held.
std::span<const uint8_t> SdlKeyboardState() {
    int count = 0;
    const uint8_t* keys = SDL_GetKeyboardState(&count);
    return {keys, keys ? static_cast<size_t>(count) : 0};
}

// The bounds check matters for injected arrays, which may be shorter than SDL's: with 10 entries,
// a binding at scancode 44 reads as not held.
bool Held(std::span<const uint8_t> keys, const ConfigDef<SDL3Scancode>& binding) {
    const SDL_Scancode code = ScancodeToSDL2(binding.ReadValue());
    const size_t index = static_cast<size_t>(code);
    return code != SDL_SCANCODE_UNKNOWN && index < keys.size() && keys[index] != 0;
}

struct KeyButton {
    const ConfigDef<SDL3Scancode>* key;
    uint16_t bit;
};

struct KeyAnalog {
    const ConfigDef<SDL3Scancode>* key;
    XboxAnalog analog;
};

// A stick axis from two keys; the first wins when both are held.
struct KeyAxis {
    const ConfigDef<SDL3Scancode>* first;
    int16_t firstValue;
    const ConfigDef<SDL3Scancode>* second;
    int16_t secondValue;
    // A member pointer lets one loop serve all four axes.
    int16_t XboxInputState::*axis;
};

// clang-format off
const KeyButton kKeyButtons[] = {
    {&Config::Key_DPadUp, kXboxDPadUp},     {&Config::Key_DPadDown, kXboxDPadDown},
    {&Config::Key_DPadLeft, kXboxDPadLeft}, {&Config::Key_DPadRight, kXboxDPadRight},
    {&Config::Key_Start, kXboxStart},       {&Config::Key_Back, kXboxBack},
    {&Config::Key_LeftThumb, kXboxLeftThumb}, {&Config::Key_RightThumb, kXboxRightThumb},
};
const KeyAnalog kKeyAnalogs[] = {
    {&Config::Key_A, kXboxA}, {&Config::Key_B, kXboxB}, {&Config::Key_X, kXboxX}, {&Config::Key_Y, kXboxY},
    {&Config::Key_LeftBumper, kXboxWhite}, {&Config::Key_RightBumper, kXboxBlack},
    {&Config::Key_LeftTrigger, kXboxLeftTrigger}, {&Config::Key_RightTrigger, kXboxRightTrigger},
};
// The first key of a row wins. Up is the positive end because the Xbox's Y axis points up,
// opposite to SDL's.
const KeyAxis kKeyAxes[] = {
    {&Config::Key_LeftStickUp, INT16_MAX, &Config::Key_LeftStickDown, INT16_MIN, &XboxInputState::leftY},
    {&Config::Key_LeftStickLeft, INT16_MIN, &Config::Key_LeftStickRight, INT16_MAX, &XboxInputState::leftX},
    {&Config::Key_RightStickUp, INT16_MAX, &Config::Key_RightStickDown, INT16_MIN, &XboxInputState::rightY},
    {&Config::Key_RightStickLeft, INT16_MIN, &Config::Key_RightStickRight, INT16_MAX, &XboxInputState::rightX},
};
// clang-format on

} // namespace

void SetKeyboardStateSource(KeyboardStateSource source) {
    // Pairs with the acquire load in ReadKeyboardState: what the caller wrote before installing
    // the source is visible to the thread that then calls it.
    StateSource.store(source, std::memory_order_release);
}

std::span<const uint8_t> ReadKeyboardState() {
    const KeyboardStateSource source = StateSource.load(std::memory_order_acquire);
    return source ? source() : SdlKeyboardState();
}

void MergeKeyboard(XboxInputState& state, std::span<const uint8_t> keys) {
    for (const KeyAxis& a : kKeyAxes) {
        // Zero stands for neither key held and leaves the axis alone. With leftX at 12000 and only
        // the left stick's up key held, leftY becomes 32767 and leftX stays 12000.
        const int16_t value = Held(keys, *a.first) ? a.firstValue : Held(keys, *a.second) ? a.secondValue : 0;
        if (value != 0) state.*a.axis = value;
    }
    for (const KeyButton& b : kKeyButtons)
        if (Held(keys, *b.key)) state.buttons |= b.bit;
    for (const KeyAnalog& a : kKeyAnalogs)
        if (Held(keys, *a.key)) state.analog[a.analog] = 255;
}

} // namespace input
