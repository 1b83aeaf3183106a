// Stat records for players 3 and 4. The game keeps one 76-byte stat record
// per player in a table with room for two; MpExtraStatBlock gives players 3
// and 4 theirs in guest memory. The hooks answer the game's record request
// with them, reset and initialise them with the game's own two, spread a
// counter gain to every player on the stage that shares it, run a per-player
// game routine for the other players, and answer the HUD's query.
//
// Game-loop thread (the HUD's query runs on the UI-frame thread, which is
// the game-loop thread inside its present call, and only reads).
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

constexpr uint32_t kMpStatTable = 0x00544FB8;   // the game's stat table object
constexpr uint32_t kMpStatRecordsOffset = 1832; // its record of player 0
constexpr uint32_t kMpStatRecordSize = 76;
constexpr uint32_t kMpStatCounterA = 40;         // u32 counter A of a record
constexpr uint32_t kMpStatCounterB = 28;         // u32 counter B
constexpr uint32_t kMpStatSharedGainStage = 710; // the stage whose counter-A gains reach every player
constexpr uint32_t kMpStatCounterAStart = 50;    // counter A on stages flagged in the stage table
constexpr uint32_t kMpStatInitWord = 0x00541F3C; // set to kMpStatInitValue when found 0
constexpr uint32_t kMpStatInitValue = 0x00541F38;
constexpr uint32_t kMpPerPlayerRoutine = 0x000A4700;

// What the HUD shows of a player.
struct MpPlayerStats {
    uint32_t counterA = 0;
    uint32_t counterB = 0;
    uint32_t character = 0; // 1..6 for the characters the HUD has icons for; 0 none
};

// MpExtraStatBlock: the guest address of the 152-byte block of the records
// of player indices 2 (+0) and 3 (+76); 0 until something that needs it
// makes it (zero-filled, never freed).
uint32_t MpExtraStatBlock();

// MpExtraStatBlock, made (zero-filled, from the regular guest heap) when it
// does not exist yet; 0 when the heap has no room. Game-loop thread.
uint32_t MpEnsureExtraStatBlock();

// Row of guest 0x173AF0 (this-call on the stat table, one argument: the
// player index as i32; eax the record; esp + 8). With the code on, the
// game's table and index 2 or 3: the extra record (the block made on first
// use; the status flags untouched). Otherwise the game's own answer: table
// + 1832 + 76 i with the flags 0 (0x801 when 76 i overflows 32 signed
// bits), or 0 with the flags 0x44 for a negative index.
void MpPlayerStatRecord(X86Context& ctx, uint8_t* base);

// Row of guest 0x173B30 (this-call on the stat table): runs the game's reset
// of its own records and gauges, then, with the code on and the game's
// table, resets both extra records (zero, counter A 50 on a flagged stage).
void MpResetPlayerStats(X86Context& ctx, uint8_t* base);

// Compiled into the game routine at 0x173C10 beside its initialisation of
// its two records: initialises both extra records the same way (bytes 12-15,
// 32-39 and 72-75 kept; the word at 0x541F3C set when 0).
void MpInitPlayerStats(X86Context& ctx, uint8_t* base);

// Compiled into the game routine at 0x16F7E0: runs the game routine at
// 0xA4700 with the id word of every live player from index 1 on (fresh
// context each), with the code on and MpPlayerCount >= 2.
void MpForEachExtraPlayer(X86Context& ctx, uint8_t* base);

// Compiled into the game routine at 0x87290 after it added the i32 at guest
// esp to counter A of the record at ecx: on stage 710, with the code on and
// a positive gain, adds it to every other player's counter A as well (a sum
// of 1000 or more wraps modulo 1000, a negative one becomes 0).
void MpAddToPlayerCounters(X86Context& ctx, uint8_t* base);

// The HUD's query: player `playerIndex`'s counters and character value.
// False (out untouched) for an index >= MpPlayerCount, for players 3 and 4
// before MpExtraStatBlock exists (never makes it), and without a live player
// of that index. Does not test the code.
bool MpGetPlayerStats(uint32_t playerIndex, MpPlayerStats* out);
