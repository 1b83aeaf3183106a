// What the extended-multiplayer tests share: guest memory with the heaps,
// the ExtendedMultiplayer code and MpPlayerCount set for one test, and a
// builder that lays the game's player list, player objects, player manager
// and game-state record out in scratch guest memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/process_state.h"
#include "config/config.h"
#include "guest/stand_in.h"
#include "multiplayer/mp_guest.h"
#include "patches/game_records.h"
#include "support/guest_heaps.h"
#include "support/scoped_setting.h"

namespace mp_test {

using patch_test::SetWord;
using patch_test::Word;

constexpr uint32_t kSlotEntries = 0x00E10000; // the slot list's entries
constexpr uint32_t kHolders = 0x00E11000;     // holder words
constexpr uint32_t kPlayers = 0x00E20000;     // player objects, kPlayerStride apart
constexpr uint32_t kPlayerStride = 0x400;
constexpr uint32_t kManager = 0x00E30000; // the player manager
constexpr uint32_t kManagerEntries = 0x00E30100;
constexpr uint32_t kGameState = 0x00E40000;  // game-state record (0x800 bytes)
constexpr uint32_t kPosition = 0x00E50000;   // a position a test asks about
constexpr uint32_t kCharacters = 0x00E60000; // character records

inline void SetFloat(uint32_t address, float value) {
    GuestStore<float>(GuestMemoryBase, address, value);
}
inline float Float(uint32_t address) {
    return GuestLoad<float>(GuestMemoryBase, address);
}
inline void SetVec(uint32_t address, float x, float y, float z) {
    SetFloat(address, x);
    SetFloat(address + 4, y);
    SetFloat(address + 8, z);
}

// Player object n (0-based slot of the builder, not its index word).
constexpr uint32_t PlayerObject(uint32_t n) {
    return kPlayers + kPlayerStride * n;
}

// One entry of the player list as a test lays it out.
struct SlotSpec {
    enum Kind { kPlayer, kNullEntry, kNullHolder } kind = kPlayer;
    uint32_t index = 0;
    float x = 0, y = 0, z = 0;
    uint32_t id = 0;
};

// Sets the code and MpPlayerCount for one test (restored at its end), clears
// the game data the subsystem reads and the stand-ins' records.
class MpWorld : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SetUpGuestHeaps(); }

    void SetUp() override {
        savedCount_ = MpPlayerCount;
        savedSwitch_ = Config::ExtendedMultiplayer.Value;
        for (uint32_t address : {kMpSlotListBegin, kMpSlotListEnd, kMpPlayerManagerWord, kMpGameStateWord, kMpStageWord,
                                 kMpStageIndexWord, kMpModeRecordWord})
            SetWord(address, 0);
        GuestStore<uint8_t>(GuestMemoryBase, kMpTwoPlayerFlag, 0);
        patch_test::Zero(0x00E10000, 0x60000);
        ResetStandIns();
        SetMode(true, 4);
    }
    void TearDown() override {
        MpPlayerCount = savedCount_;
        Config::ExtendedMultiplayer.SetValue(savedSwitch_);
        ResetStandIns();
    }

    static void SetMode(bool on, uint32_t players) {
        Config::ExtendedMultiplayer.SetValue(on);
        MpPlayerCount = players;
    }

    // Lays the list out: one entry per spec, each player in an object of its
    // own (position, index, id word).
    static void MakeList(const std::vector<SlotSpec>& slots) {
        for (uint32_t n = 0; n < slots.size(); ++n) {
            const SlotSpec& s = slots[n];
            const uint32_t entry = kSlotEntries + 8 * n, holder = kHolders + 4 * n;
            SetWord(entry, s.kind == SlotSpec::kNullEntry ? 0 : holder);
            SetWord(holder, s.kind == SlotSpec::kPlayer ? PlayerObject(n) : 0);
            SetVec(PlayerObject(n) + kMpPlayerPosition, s.x, s.y, s.z);
            SetWord(PlayerObject(n) + kMpPlayerIndex, s.index);
            SetWord(PlayerObject(n) + kMpPlayerId, s.id);
        }
        SetWord(kMpSlotListBegin, kSlotEntries);
        SetWord(kMpSlotListEnd, kSlotEntries + 8 * static_cast<uint32_t>(slots.size()));
    }

    // A player manager running `players` players.
    static void MakeManager(uint32_t players) {
        SetWord(kMpPlayerManagerWord, kManager);
        SetWord(kManager + 8, kManagerEntries);
        SetWord(kManager + 12, kManagerEntries + 8 * players);
    }

    uint32_t savedCount_ = 2;
    bool savedSwitch_ = false;
};

} // namespace mp_test
