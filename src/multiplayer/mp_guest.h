// The game's data extended multiplayer reads, at the game's addresses. Every
// guest read and write of the subsystem goes through the checked accessor
// (mp::Load, mp::Store in patches/split_screen.h, where the services the game
// patches call live too).
#pragma once

#include <cstdint>

#include "patches/split_screen.h"

// The game's data the subsystem reads (guest addresses).
constexpr uint32_t kMpSlotListBegin = 0x00544EB4;     // MpPlayerSlotList: begin word
constexpr uint32_t kMpSlotListEnd = 0x00544EB8;       // ... and end word (8-byte entries)
constexpr uint32_t kMpPlayerManagerWord = 0x00537770; // the game's player manager
constexpr uint32_t kMpGameStateWord = 0x0054963C;     // the game-state record
constexpr uint32_t kMpTwoPlayerFlag = 0x0054DDE2;     // byte: the game's own two-player mode
constexpr uint32_t kMpDefaultPlayerId = 0x0054BB5C;   // the id word when no player is meant
constexpr uint32_t kMpStageWord = 0x0054DDD8;         // the current stage
constexpr uint32_t kMpStageIndexWord = 0x0054DDDC;    // the current stage's row in the stage table
constexpr uint32_t kMpStageTable = 0x00462E08;        // 80-byte rows
constexpr uint32_t kMpStageRowSize = 80;
constexpr uint32_t kMpModeRecordWord = 0x005496E4; // the game's mode record (+8 mode, +12 sub-state)

// Fields of a player object.
constexpr uint32_t kMpPlayerPosition = 4;         // 3 x f32
constexpr uint32_t kMpPlayerIndex = 84;           // u32, 0 = first player
constexpr uint32_t kMpPlayerControllerLink = 536; // u32, the controller link record
constexpr uint32_t kMpPlayerCharacter = 568;      // u32, the character record
constexpr uint32_t kMpPlayerId = 664;             // u32, the player id word
constexpr uint32_t kMpPlayerObjectSize = 668;     // the bytes of a player object read here

// The game routine that gives a player's manager position (ecx = the
// manager, one stack argument: the index; eax = the position or 0).
constexpr uint32_t kMpManagerPositionRoutine = 0x000124F0;
