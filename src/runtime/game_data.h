// Game data that host code of several subsystems reads or writes, at the
// addresses where the game keeps it.
#pragma once

#include <cstdint>

constexpr uint32_t kGuestFrameTimeAddress = 0x00541FA8; // f32 seconds of the frame about to run
constexpr uint32_t kGuestGameModeAddress = 0x005022A4;  // s32 game mode word (-1 while the menus show)
