// What an alternative-gameplay modification of the game needs from the host
// while OstrelMod is on: changed tuning data in the game image, a doubled
// value around one routine, other music files for a group of stages, a
// short cooldown on one repeated action, a per-pad mode toggle with its
// state checks, and a changed entry of the player's animation table. Every
// hook reads the setting first and otherwise leaves the game as it is. The
// entries compiled into translated functions are in game_entries.h.
// Game-loop thread unless stated.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/x86_context.h"

// The mod's content the patches name: its two music files (vocal first) and
// the three animation names of the player character's set.
inline constexpr const char* kAltVocalMusicFile = "ostrel_vocal.adx";
inline constexpr const char* kAltStageMusicFile = "ostrel_stage.adx";
inline constexpr std::string_view kAltRunningAttackAnimation = "pl_run_attack";
inline constexpr std::string_view kAltAttackAnimation = "pl_attack";
inline constexpr std::string_view kAltSideFloatAnimation = "pl_side_float";

// Copies `text` and its terminating zero into a new block of the regular
// guest heap and returns its guest address. The heap's lock is held for the
// allocation only. 0 when the heap cannot supply the block (nothing is
// copied; callers keep the game's own values then). Any thread.
uint32_t AllocGuestString(const char* text);

// The guest addresses of the two music-file names (vocal, stage), made on
// first use once per run (thread-safe); 0 where the heap had no room.
uint32_t AltGameplayAudioName(int which);

// 0x2621A0: with OstrelMod the f32 at 0x5247B4 is doubled while the game
// routine runs, then given back its value.
void ScaleFloatForAltGameplay(X86Context& ctx, uint8_t* base);
// 0x897A0 (replacement, this-call): the player's state check through slot 6
// of its state object; in the alternative mode state 5 counts as well.
// Bool in al; pops 4.
void AltGameplayStateCheck(X86Context& ctx, uint8_t* base);
// 0x377720: the game routine, then with OstrelMod the running attack of the
// animation table (first argument) takes the attack's first value and the
// side float's second.
void AltGameplayAnimationSwap(X86Context& ctx, uint8_t* base);

// The cooldown map's size (entries kept). Tests.
size_t AltGameplayCooldownSize();
// Forgets the toggles and the cooldowns. Tests only.
void ResetAltGameplay();
