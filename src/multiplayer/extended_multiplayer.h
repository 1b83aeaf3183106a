// Extended multiplayer's per-frame upkeep, the per-player repeat of an aimed
// block, and knock-out and respawn of players.
//
// - The upkeep (UpdateExtendedMultiplayer) runs before every game frame:
//   frame counter, expiry of the extra players' repeat results, the players'
//   toggles, respawns, and a per-player call on flagged stages.
// - Four game routines compute a result aimed at the player's position each
//   frame; code compiled into them runs the block once per live player
//   (MpSetFocusPlayer at its head, MpPerPlayerEffect at its end) and the host
//   keeps the extra players' results, frame-stamped, in MpEffectEntryMap.
// - A knocked-out player is flagged down instead of the game asking its mode
//   record for state 9, and respawned at the current respawn point after
//   2.5 time units of play.
//
// Only the game-loop guest thread enters here; nothing is locked. Guest
// calls may re-enter these hooks: no map entry is held across one.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// Guest data read here.
constexpr uint32_t kMpEffectGuardWord = 0x00541BA0; // 0 until the game makes this object
constexpr uint32_t kMpKnockedOutState = 31;
constexpr int32_t kMpNoState = -1;
constexpr uint32_t kMpNoKnockOutStage = 710;
constexpr float kMpDownTime = 2.5f;
constexpr uint32_t kMpToggleButton = 0x0800; // the button word's byte 1, bit 3
constexpr uint32_t kMpLinkedFlags = 0x2C00;  // set in a linked object's +48 while any toggle is on
constexpr uint32_t kMpMessageClass = 0x004494DC;
constexpr uint16_t kMpRespawnMessage = 311;
constexpr uint32_t kMpMessageSize = 20;
constexpr uint32_t kMpRespawnRecords = 12; // in the game-state record: 28-byte records
constexpr uint32_t kMpRespawnRecordSize = 28;
constexpr uint32_t kMpOtherPlayersRecords = 32; // every id word but 0 respawns at record r + 32
constexpr uint8_t kMpStageFlag = 0x08;

// Incremented once per upkeep while the code is on; wraps.
extern uint32_t MpFrameCounter;

// The repeat in progress: the focus object (0 none), the first and current
// player index (-1 none), the 12 bytes the aim position held before and the
// first player's result pair.
struct MpFocusState {
    uint32_t object = 0;
    int32_t firstPlayer = -1;
    int32_t currentPlayer = -1;
    uint8_t savedAim[12] = {};
    uint32_t firstResult[2] = {};
};
extern MpFocusState MpFocus;

// Per player index 0-3: down (1 while knocked out), the time since the
// knock-out, a respawn request for the next upkeep, the toggle and the
// player object it belongs to.
extern uint8_t MpDownFlags[4];
extern float MpDownTimers[4];
extern uint8_t MpRespawnRequests[4];
extern uint8_t MpPlayerToggles[4];
extern uint32_t MpToggleOwners[4];

// Runs the extended-multiplayer work of one game frame, in order: frame
// counter; expired effect entries released (2 upkeeps after their stamp, in
// slot order through 0x12350), or all dropped without releases while the
// word at kMpEffectGuardWord is 0; the toggles (flipped by each player's
// toggle button during play, reset for a new player object; kMpLinkedFlags
// in every linked object's +48 while any is on, written only on change);
// requested respawns (0xA45B0 at MpExtraPlayerAnchor, the message of kind
// 311 through the player's class-table slot 2, 0x22D3C0 on its stat
// record); 0xA4700 per playing player on flagged stages. Game-loop thread,
// before every frame, with the frame hook's register record: each guest
// call runs on a fresh record made from it. Nothing while the code is off.
void UpdateExtendedMultiplayer(X86Context& ctx, uint8_t* base);

// Called by translated code at the head of every pass of a repeated block:
// starts a repeat for `object` (unless it is already the focus) at the
// lowest player index with a player, saving the 12 bytes at guest
// `aimPosition` and putting that player's position there. Nothing with the
// code off or without players.
void MpSetFocusPlayer(uint32_t object, uint32_t aimPosition);

// Called by translated code at the end of every pass: keeps the pass's
// result (two words at guest `resultPair`, zeroed) for its player, stamps
// the object's entry and, when a further player exists, releases that
// player's result of the previous frame, aims at it and returns true (run
// the block again). Otherwise puts the aim and the first player's result
// back, ends the repeat and returns false. False when `object` is not the
// focus object. Guest calls on fresh records made from `ctx`.
bool MpPerPlayerEffect(X86Context& ctx, uint32_t object, uint32_t aimPosition, uint32_t resultPair);

// Where the repeated block of a game routine aims and leaves its result, for
// its object `object`: in 0xD7DB0, 0xD8460 and 0xD8AF0 the aim position is
// [object - 48] + 336 and the result pair object - 12; in 0xE3690 [object -
// 60] + 404 and object - 20. What the code compiled into those routines
// passes to MpSetFocusPlayer and MpPerPlayerEffect. False for any other
// routine.
struct MpRepeatPlaces {
    uint32_t aimPosition;
    uint32_t resultPair;
};
bool MpRepeatPlacesOf(const uint8_t* base, uint32_t routine, uint32_t object, MpRepeatPlaces* places);

// The knock-out hook of 0x6DC20 (ecx = a player's state object S, [S+4] the
// player), at the point where the routine, during play with the byte S+36
// still 0, would set it and ask the mode record for state 9 (0x16DB80): with
// the code on, the player's index at most 3 and the stage not 710, sets the
// byte, starts the player's down timer and flags it down, and answers true
// (the request is not made). False: the routine goes on as the game does.
bool MpKnockOutPlayer(uint32_t stateObject);

// Later in 0x6DC20, every time it runs, with its f32 time step: while the
// player is down (code on, index at most 3, play running) the step adds to
// its down timer; at kMpDownTime the player is no longer down and the next
// upkeep respawns it.
void MpStepKnockOutTimer(uint32_t stateObject, float step);

// Whether play is running: the game's mode record exists, its mode is 3 and
// its sub-state 0.
bool MpPlayRunning(const uint8_t* base);

// Installs what the game patches ask of the extended multiplayer
// (MpTakeSpawnedObject as their spawned-object source, MpFindPlayerPress as
// their MpAnyPlayerPressed). Main thread, at start-up before the game runs.
void InstallExtendedMultiplayer();
