// Proximity triggers and tracked players: the game's objects that react to
// players nearby test only its first two players, or act for the player the
// game passes by default. These hooks give the distance tests a pass over
// players 3 and 4, collect every player a proximity scan accepts, remember
// per object the collected players that still have to be served, and repeat
// the object's action once for each of them.
//
// All run on the game-loop thread through their game routines, without
// locks; the lists and maps are those of mp_players.h. Every guest read and
// write goes through the checked accessor (mp::Load, mp::Store).
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// The first object the current proximity scan accepted (recorded also with
// the code off), 0 when none. Game-loop thread.
extern uint32_t MpFirstTriggeringPlayer;

// The player object for which the repeated action currently runs, 0 when
// none. Read and reset by the code compiled into 0x58050
// (MpTakeCurrentTrackedPlayerId). Game-loop thread.
extern uint32_t MpCurrentTrackedPlayer;

// The orientation table (six rows of three f32, row k the direction of
// orientation kind k) and the radius factor of proximity objects.
constexpr uint32_t kMpOrientationTable = 0x004EAE40;
constexpr uint32_t kMpOrientationKinds = 6;
constexpr uint32_t kMpRadiusFactor = 0x00448F28;
// An object whose first word is this class keeps its kind at +60, any other
// at +48.
constexpr uint32_t kMpKindAt60Class = 0x0046C9BC;

// An object's orientation kind: its word +60 when its first word is
// kMpKindAt60Class, else its word +48.
uint32_t MpObjectKind(const uint8_t* base, uint32_t object);

// Whether player `player`'s orientation direction (+232) lies within about
// 1.8 degrees of row `kind` of the orientation table: dot(t, d) > 0 and
// dot(t, d)^2 > 0.999 |t|^2 |d|^2, in single precision. False for a kind
// above 5.
bool MpPlayerAligned(const uint8_t* base, uint32_t player, uint32_t kind);

// Row of 0x2595A0 (one argument: the address of a word holding the proximity
// object; al the answer). Runs the game routine; with the code on, three or
// more players and a false answer, a player of index 2 or more whose
// manager position (0x124F0) lies within the object's squared radius
// (byte +35 squared times the f32 at kMpRadiusFactor) turns it true.
void MpProximityTrigger(X86Context& ctx, uint8_t* base);

// Row of 0x181F80 (arguments: a position, an f32 squared distance; al true
// when every tested player is that far). Runs the game routine; with the
// code on, three or more players and a true answer, a player of index 2 or
// more within the distance turns it false.
void MpProximityRelease(X86Context& ctx, uint8_t* base);

// Row of 0x177F70, the game's proximity scan (al its answer): starts a new
// scan (MpFirstTriggeringPlayer 0, MpTriggeringPlayers empty), runs it, and
// with the code on answers true (al 1) when the scan accepted anyone.
void MpCollectTriggeringPlayers(X86Context& ctx, uint8_t* base);

// Compiled into the scan 0x177F70 where it has accepted a candidate (al not
// 0) whose object is at guest esp+24: notes the first object; with the code
// on appends a live player once and clears al, so the scan goes on.
void MpRecordTriggeringPlayer(X86Context& ctx, uint8_t* base);

// Compiled into 0x1E8820 (esi the object, [esi+56] the object searched
// from): with the code on, the first triggering player when live, else the
// player nearest to [esi+56]+4, gives edx its id word and the two assignment
// maps the object's id word and index (the unchanged edx and 0 when none).
void MpAssignNearestPlayer(X86Context& ctx, uint8_t* base);

// Compiled into 0x20D2C0, 0x20D820 and 0x20E100 (esi the object, al its
// triggered flag): with the code on and al set, each triggering player not
// aligned with the object's kind joins the object's tracked list; al 0 when
// the object has no list at the end.
void MpTrackTriggeringPlayers(X86Context& ctx, uint8_t* base);

// Compiled into 0x20D2C0 (esi the object, edi its orientation kind k; writes
// eax): with the code on and k at most 5, drops from the object's tracked
// list every player that is gone or aligned with k; eax = k + 1 while the
// list holds someone, else k (the entry erased). Without a list: k when the
// player of index 0 is aligned with k, else k + 1.
void MpUpdateTrackedPlayers(X86Context& ctx, uint8_t* base);

// Compiled into 0x20D2C0, 0x20DA10 and 0x20E2E0 (esi the object), whatever
// the code: MpPendingPlayers becomes the live players of the object's
// tracked list, and the list is erased.
void MpForEachTrackedPlayer(X86Context& ctx, uint8_t* base);

// Row of 0x58050 (one argument, passed through): with the code on and
// players pending, runs the game routine once per pending player with esp
// and the argument as on entry and MpCurrentTrackedPlayer set; otherwise
// once.
void MpRepeatForTrackedPlayers(X86Context& ctx, uint8_t* base);

// What the code compiled into 0x58050 passes as the player id: the id word
// (+664) of MpCurrentTrackedPlayer when it is not 0 and the code is on, else
// `defaultId`; MpCurrentTrackedPlayer becomes 0. Game-loop thread.
uint32_t MpTakeCurrentTrackedPlayerId(const uint8_t* base, uint32_t defaultId);
