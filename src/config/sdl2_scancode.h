// Where SDL2's keyboard events meet the key bindings: the bindings hold
// SDL3's scancode numbers (the numbers config.toml's key names stand for),
// SDL2 numbers the keys from 258 on differently. Up to 257 both agree.
#pragma once

#include <SDL2/SDL_scancode.h>

#include "config/config_enums.h"

// The SDL3 scancode of an SDL2 scancode; Unknown (0) for the SDL2 keys that
// SDL3 dropped (browser, mail, calculator, computer, brightness, display
// switch and illumination keys, APP1, APP2) and for values outside SDL2's
// range.
SDL3Scancode ScancodeFromSDL2(SDL_Scancode code);

// The SDL2 scancode of an SDL3 scancode; SDL_SCANCODE_UNKNOWN for the keys
// SDL2 does not have (wake, channel keys, media pause, record and
// play/pause, the application-control keys 273 to 279) and for values past
// SDL3's last key.
SDL_Scancode ScancodeToSDL2(SDL3Scancode code);
