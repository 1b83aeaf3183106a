#include "config/sdl2_scancode.h"

#include <cstdint>
#include <utility>

namespace {

// The keys both versions number at or above 258, paired (SDL2, SDL3). SDL2's
// AUDIOMUTE is the same key as MUTE (127), which both number alike.
constexpr std::pair<SDL_Scancode, uint32_t> kMovedKeys[] = {
    {SDL_SCANCODE_SLEEP, 258},        {SDL_SCANCODE_AUDIOPLAY, 262}, {SDL_SCANCODE_AUDIOFASTFORWARD, 265},
    {SDL_SCANCODE_AUDIOREWIND, 266},  {SDL_SCANCODE_AUDIONEXT, 267}, {SDL_SCANCODE_AUDIOPREV, 268},
    {SDL_SCANCODE_AUDIOSTOP, 269},    {SDL_SCANCODE_EJECT, 270},     {SDL_SCANCODE_MEDIASELECT, 272},
    {SDL_SCANCODE_AC_SEARCH, 280},    {SDL_SCANCODE_AC_HOME, 281},   {SDL_SCANCODE_AC_BACK, 282},
    {SDL_SCANCODE_AC_FORWARD, 283},   {SDL_SCANCODE_AC_STOP, 284},   {SDL_SCANCODE_AC_REFRESH, 285},
    {SDL_SCANCODE_AC_BOOKMARKS, 286}, {SDL_SCANCODE_SOFTLEFT, 287},  {SDL_SCANCODE_SOFTRIGHT, 288},
    {SDL_SCANCODE_CALL, 289},         {SDL_SCANCODE_ENDCALL, 290},
};

// The first number at which the two versions differ.
constexpr uint32_t kFirstMovedScancode = 258;

} // namespace

SDL3Scancode ScancodeFromSDL2(SDL_Scancode code) {
    uint32_t value = static_cast<uint32_t>(code);
    if (value < kFirstMovedScancode) return MakeSDL3Scancode(value);
    if (code == SDL_SCANCODE_AUDIOMUTE) return MakeSDL3Scancode(SDL_SCANCODE_MUTE);
    for (const auto& [sdl2, sdl3] : kMovedKeys) {
        if (sdl2 == code) return MakeSDL3Scancode(sdl3);
    }
    return SDL3Scancode::Unknown;
}

SDL_Scancode ScancodeToSDL2(SDL3Scancode code) {
    uint32_t value = static_cast<uint32_t>(code);
    if (value < kFirstMovedScancode) return static_cast<SDL_Scancode>(value);
    for (const auto& [sdl2, sdl3] : kMovedKeys) {
        if (sdl3 == value) return sdl2;
    }
    return SDL_SCANCODE_UNKNOWN;
}
