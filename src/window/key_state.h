// Which keys are down, as the game window's event watch saw them: kept from
// every key event that passes the watch, the system's and pushed ones alike
// (SDL's own keyboard state ignores pushed events). The UI frame reads it on
// its own thread.
#pragma once

#include <SDL.h>

#include <cstdint>

// Whether `key` is down. Any thread.
bool IsKeyDown(SDL_Scancode key);

// How many times `key` went down (repeats of a held key not counted), so a
// reader that looks once per frame can tell a press released before it
// looked. Any thread.
uint32_t KeyPressCount(SDL_Scancode key);

// Records a key event; keys outside SDL's scancode range are ignored. Called
// by the event watch; any thread.
void RecordKeyEvent(const SDL_KeyboardEvent& key, bool down);

// Forgets every key (tests).
void ResetKeyStates();
