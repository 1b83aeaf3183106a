// The game routines whose per-step rules the delta-time patches scale, with
// the game's own one-step rule each (the step a call makes at 60 Hz), and the
// guest constants they and the patches read, at the game's addresses. Tests
// and the demo meet real 60 Hz stepping through them.
#pragma once

#include <cstdint>
#include <span>

namespace delta_time {

// One f32 of game data.
struct GuestConstant {
    uint32_t address;
    float value;
};
// The constants as the game's image holds them (the demo's values).
std::span<const GuestConstant> GameConstants();
// Writes GameConstants() and the other game data the routines read (the hold
// routine's button masks, the part rows' table, the parent velocity 0).
void WriteGameConstants(uint8_t* base);

// The hold routine 0x2A7560 reports a hold once a counter reaches this.
constexpr uint16_t kHoldFiresAt = 30;
// The button masks of the eight hold counters (guest 0x47B698).
constexpr uint32_t kHoldButtonMasks[8] = {0x1, 0x2, 0x4, 0x8, 0x40, 0x80, 0x100, 0x200};

// Object layouts the routines use beyond what the patches name.
constexpr uint32_t kDecayStateOffset = 0x40; // 0x1E1730 decays in state 4
constexpr uint32_t kDecayState = 4;
constexpr uint32_t kFrameIndexOffset = 14;  // 0x25E2C0: u16 frames counted at each 0
constexpr uint32_t kFramePeriodOffset = 16; // u16 reload of the counter (0: none)
constexpr uint32_t kRateUnitsOffset = 0x44; // 0x8EB00 adds its whole units here

} // namespace delta_time
