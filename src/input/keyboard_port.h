// The keyboard on the controller port it feeds (KeyboardPort): the key
// bindings of section Bindings merged into that port's reads.
#pragma once

#include <cstdint>
#include <span>

#include "input/xbox_input.h"

namespace input {

// Where controller reads take the keyboard's state: an array indexed by SDL2
// scancode, non-zero for a held key.
using KeyboardStateSource = std::span<const uint8_t> (*)();

// Makes controller reads take the keyboard from `source`; null restores
// SDL's keyboard state (SDL_GetKeyboardState). For tests, which inject the
// keys they hold. Any thread; takes effect at the next read.
void SetKeyboardStateSource(KeyboardStateSource source);

// The keyboard's state from the current source. Any thread: SDL updates the
// array on the main thread while the game's threads read it.
std::span<const uint8_t> ReadKeyboardState();

// Merges the bound keys held in `keys` into `state`: a held stick key sets
// its axis to full deflection (up before down, left before right; an axis
// without a held key keeps its value), a held button key ORs in its bit or
// sets its analog byte to 255 (the bumpers feed White and Black). Each
// binding holds an SDL3 scancode, looked up at its SDL2 number; a key
// outside `keys` or without an SDL2 number is not held. Any thread.
void MergeKeyboard(XboxInputState& state, std::span<const uint8_t> keys);

} // namespace input
