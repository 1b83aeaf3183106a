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
constexpr uint32_t kMpPlayerPosition = 4;           // 3 x f32
constexpr uint32_t kMpPlayerIndex = 84;             // u32, 0 = first player
constexpr uint32_t kMpPlayerControllerLink = 536;   // u32, the controller link record
constexpr uint32_t kMpPlayerOrientation = 232;      // 3 x f32, the orientation direction
constexpr uint32_t kMpPlayerStateLink = 556;        // u32: its +48 object's +16 word is the state kind
constexpr uint32_t kMpPlayerCharacter = 568;        // u32, the character record
constexpr uint32_t kMpPlayerSecondLink = 572;       // u32
constexpr uint32_t kMpPlayerLinkedObjectLink = 588; // u32: +12 the linked object, +16 its guard
constexpr uint32_t kMpPlayerId = 664;               // u32, the player id word
constexpr uint32_t kMpPlayerObjectSize = 668;       // the bytes of a player object read here

// The game's controller records a controller link's word +16 may name
// (44 bytes per port), and its pad-state rows (40 bytes per port, the
// button word at +0 of this address).
constexpr uint32_t kMpControllerRecords = 0x00541A68;
constexpr uint32_t kMpControllerRecordSize = 44;
constexpr uint32_t kMpControllerPort = 16;     // link +16: the controller record
constexpr uint32_t kMpControllerPortWord = 20; // link +20: a port number when +16 names none
constexpr uint32_t kMpPadButtonWords = 0x005355A8;
constexpr uint32_t kMpPadRowSize = 40;
constexpr uint32_t kMpPorts = 4;

// The game routine that gives a player's manager position (ecx = the
// manager, one stack argument: the index; eax = the position or 0).
constexpr uint32_t kMpManagerPositionRoutine = 0x000124F0;
