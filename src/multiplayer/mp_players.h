// The extended-multiplayer base: the game's player list and the lookups
// every hook of the subsystem shares (the live player with an index, whether
// an object is a live player, the player nearest to a position, how many
// players the game itself runs), the host maps keyed by guest object
// address, and the hooks that turn the game's first-player/second-player
// distance tests into tests over all players.
//
// Every hook is inert while the ExtendedMultiplayer code is off: a row runs
// the game routine it stands in for, a hook compiled into a game routine
// leaves the registers as they are. The code is read anew at every call;
// MpPlayerCount (base/process_state.h) is fixed before the first guest
// thread. Hooks run on the guest threads of their game routines (the
// game-loop thread) without locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "runtime/x86_context.h"

// ---------------------------------------------------------------- lookups

// The first live player object whose index word (+84) is `index`, walking
// MpPlayerSlotList (two indirections per entry, empty slots skipped, the end
// word re-read at every step); 0 when none. Guest memory of the process.
uint32_t MpFindPlayer(uint32_t index);

// Whether `object` is the live player of its own index: not 0, its index
// below MpPlayerCount and MpFindPlayer of that index is the object itself.
bool MpIsLivePlayer(uint32_t object);

// The player nearest to the three f32 at guest `position` (squared distance
// in single precision, strictly smaller wins, so the lower index wins a tie);
// 0 when no player was found.
uint32_t MpNearestPlayer(uint32_t position);

// How many players the game itself runs: the entries of its player
// manager's array, 0 without a manager.
uint32_t MpGamePlayerCount();

// --------------------------------------------------------------- the maps

// The hash of the object maps: 64-bit FNV-1a over the key's four bytes, low
// byte first.
struct MpAddressHash {
    size_t operator()(uint32_t key) const {
        uint64_t h = 0xCBF29CE484222325ULL;
        for (int i = 0; i < 4; ++i) {
            h ^= (key >> (8 * i)) & 0xFF;
            h *= 0x100000001B3ULL;
        }
        return static_cast<size_t>(h);
    }
};

// A host map from a guest object address (or the address of a field inside
// one) to a value. Not locked: its owning hooks run on the game-loop thread.
template <typename Value>
using MpObjectMap = absl::flat_hash_map<uint32_t, Value, MpAddressHash>;

// A list of player objects (guest addresses), in the order added.
using MpPlayerList = std::vector<uint32_t>;

// What the slot-pair hooks keep for one two-word field of an object: four
// saved word pairs and a mask of the pairs that hold something.
struct MpSlotPairs {
    uint32_t pairs[4][2] = {};
    uint32_t mask = 0;
};

// The extra players' results of a per-player repeat of an aimed block
// (extended_multiplayer.h): one {object, reference-count record} slot per
// player index (the first player's result stays in the game's own pair),
// and the MpFrameCounter value of the latest pass that stored into it.
struct MpEffectSlot {
    uint32_t object = 0;
    uint32_t record = 0; // 0 = none
};
struct MpEffectEntry {
    MpEffectSlot slots[4];
    uint32_t stamp = 0;
};

// The lists and maps of the subsystem, created empty before main by
// InitExtendedMultiplayerState, in this order, and destroyed at exit in the
// reverse order. Each is valid from static initialisation to exit.
MpPlayerList& MpTriggeringPlayers();
MpObjectMap<uint32_t>& MpAssignedPlayerIdMap();
MpObjectMap<uint32_t>& MpAssignedPlayerIndexMap();
MpObjectMap<MpPlayerList>& MpTrackedPlayerMap();
MpPlayerList& MpPendingPlayers();
MpObjectMap<MpSlotPairs>& MpSlotPairMap();
MpObjectMap<uint32_t>& MpOwnerMap();
MpObjectMap<uint32_t>& MpPadOwnerMap();
MpObjectMap<uint32_t>& MpSpawnedObjectMap();
MpObjectMap<MpEffectEntry>& MpEffectEntryMap();

// Creates the lists and maps above, each empty, and registers one exit-time
// destructor per list or map. The unit's static initialiser; a second call
// does nothing.
void InitExtendedMultiplayerState();

// ------------------------------------------------------------------ hooks

// Called by translated code (twelve routines): *out (one of the caller's
// register slots, already holding the default id word) becomes the id word
// (+664) of the player nearest to the three f32 at guest `position`, when
// the code is on and a player is found; otherwise it keeps its value.
void MpNearestPlayerId(uint32_t* out, uint32_t position);

// Compiled into the game routine at 0x1B2830: the word at guest esp+16
// becomes the player nearest to the position of the object at [esi+48]
// (its +4); nothing is written when none is found.
void MpNearestPlayerObject(X86Context& ctx, uint8_t* base);

// Compiled into the game routine at 0x1A9B80: the word at guest esp becomes
// the index (+84) of the player nearest to the object at [esi+48].
void MpNearestPlayerIndex(X86Context& ctx, uint8_t* base);

// Compiled into the game routine at 0x23EF60, which calls it once its first
// player is out of range: whether another player's manager position lies
// within the squared range at guest esp+16 of the position at esi. With the
// code off the game's own second player is tested when its two-player flag
// is set. Runs the game routine at 0x124F0 per index on a fresh context.
bool MpCheckOtherPlayers(X86Context& ctx, uint8_t* base);

// Row of guest 0x25E860 (cdecl, one argument: a position): the distance to
// the nearest player as the x87 result (9999999 when none), the square root
// taken in double precision; with the code off the game routine runs.
void MpNearestPlayerDistance(X86Context& ctx, uint8_t* base);
