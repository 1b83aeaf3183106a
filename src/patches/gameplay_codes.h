// The gameplay codes of section [Codes] (all stages, infinite ammunition,
// vacuuming, the forced jump dash, gauge filling, the early-target refresh)
// and the always-on fix for targeting and turning a tilted player. Each code
// is a hook on one game routine that reads its setting at every call and
// otherwise leaves the game as it is. Game-loop thread; the host state here
// is process-wide and unlocked.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// ---------------------------------------------------------- shared helpers

// The pad (0 to 3) of player object `player`, found through its controller
// link (word +536): a link whose record word (+16) is one of the four game
// controller records gives that record's pad, else the link's pad word
// (+20); -1 for no player, no link or a pad outside 0 to 3. Any thread.
int PlayerPad(const uint8_t* base, uint32_t player);

// Held buttons (u32 +0) of game controller record `pad` (0 to 3).
uint32_t PadHeldButtons(const uint8_t* base, int pad);

// ---------------------------------------------------------------- the codes

// 0x28D950 and 0x28D9E0: with AllStagesUnlocked, the low byte of the third
// stack argument becomes 0; then the game routine.
void UnlockStagesThirdArgument(X86Context& ctx, uint8_t* base);  // 0x28D950
void UnlockStagesThirdArgumentB(X86Context& ctx, uint8_t* base); // 0x28D9E0
// 0x28DA70: the same for the second stack argument.
void UnlockStagesSecondArgument(X86Context& ctx, uint8_t* base);
// 0x2A0790 (replacement, this-call with one argument i): eax = 1 with
// AllStagesUnlocked, else the word at ecx + 16 + 4i; pops 8.
void StageUnlockedReplacement(X86Context& ctx, uint8_t* base);
// 0x9FC00: with InfiniteAmmo a negative first argument (s32) becomes 0;
// then the game routine.
void ApplyInfiniteAmmo(X86Context& ctx, uint8_t* base);
// 0xCEED0: the game routine, then with VacuumAnyEnemy the node tree of the
// object (ecx on entry) has its two fields cleared (ZeroNodeTreeFields).
void ApplyVacuumAnyEnemyCode(X86Context& ctx, uint8_t* base);
// Clears the u32 words +28 and +32 of `node`, its children (+36, depth + 1,
// below depth 64) and its following siblings (+40). A call visits at most
// 65,536 nodes (a cyclic sibling chain in game data would otherwise never
// end); reaching that is logged once per run.
void ZeroNodeTreeFields(uint8_t* base, uint32_t node, uint32_t depth);
// 0xCCC90: the game routine, then, unless XboxEarlyTargetBehavior is on,
// the target refreshed through the object's virtual slot 27 and 0xCE6C0.
void ApplyEarlyTargetBehavior(X86Context& ctx, uint8_t* base);
// 0x977D0: with HoldLTForceJumpDash or OstrelMod, a second stack argument
// of 8 becomes 6 while the left trigger (0x1000) is held on the pad of the
// player at [ecx + 4]; then the game routine.
void ApplyForceJumpDashCode(X86Context& ctx, uint8_t* base);
// 0x98670 (replacement, this-call): the gauge fills of
// FillVantorControlGaugeOnInput / FillVantorBlastGaugeOnInput, then
// 0x98570, 0x98320, 0x983A0, 0x984B0 and 0x91530 with ecx = the object;
// pops 4.
void ApplyGaugeFillCodes(X86Context& ctx, uint8_t* base);

// Whether a combination was held at the last gauge pass, per pad; the F7/F6
// auto-fill flags are input::ControlGaugeAutoFill / BlastGaugeAutoFill.
extern bool ControlGaugeFillPressed[4];
extern bool BlastGaugeFillPressed[4];

// ------------------------------------------------------------- tilted player

// The object whose targeting runs now (0 when none): set around 0x7FB30 and
// 0x908C0, read by RotateTowardsForTiltedPlayer.
extern uint32_t CurrentTargetingObject;

// Whether player object `object` stands tilted: up vector (+232) y below
// 0.99999 and a length² above 0.5.
bool PlayerIsTilted(const uint8_t* base, uint32_t object);

// 0x7FB30: CurrentTargetingObject = the word at the address in the first
// stack argument, given back after the game routine. Also compiled into one
// translated call site of 0x7FB30 (game_entries.h).
void SetTargetingObjectFromArgument(X86Context& ctx, uint8_t* base);
// 0x908C0: CurrentTargetingObject = the word at ecx + 40 around the routine.
void SetTargetingObjectFromMember(X86Context& ctx, uint8_t* base);
// 0x7FA10 (cdecl: out quaternion, in vector; returns out): for a tilted
// player being targeted, the rotation worked out in the player's own frame
// and turned back by its up rotation; otherwise the game routine.
void RotateTowardsForTiltedPlayer(X86Context& ctx, uint8_t* base);

// (x, y, z, w) quaternion product a ⊗ b as the tilt fix forms it.
struct GuestQuaternion {
    float x, y, z, w;
};
GuestQuaternion MultiplyQuaternions(const GuestQuaternion& a, const GuestQuaternion& b);

// Resets every per-pad and targeting value. Tests only.
void ResetGameplayCodes();
