// The game's sound volumes, pans and sound starts on the host buffers: the
// game computes its own volume curve, distance attenuation and channel pans
// for the console's audio hardware; these replacements and hooks hand the
// results straight to the buffer behind a sound handle (pinned for the
// length of the call, so a release on another thread waits), retry a sound
// start until the host buffer really plays, and let certain one-shot sounds
// play once per object. All run on the game's threads.
#pragma once

#include <cstdint>
#include <mutex>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "runtime/x86_context.h"

// Game sound object (the object in ecx of 0x25FEC0 and 0x25FD60).
constexpr uint32_t kSoundObjectStatusOffset = 0x00;     // u32 status bits
constexpr uint32_t kSoundObjectHandleOffset = 0x08;     // u32 sound-buffer handle, 0 for none
constexpr uint32_t kSoundObjectVolumeOffset = 0x10;     // i32 current volume, hundredths of a decibel
constexpr uint32_t kSoundObjectPositionOffset = 0x14;   // 3 x f32
constexpr uint32_t kSoundObjectPositionalOffset = 0x21; // byte: the volume follows the distance
constexpr uint32_t kSoundStatusLeftAlone = 2;           // the volume patches leave the object alone
constexpr uint32_t kSoundStatusInEarshot = 4;           // kept by UpdateSoundDistanceVolume

// The game's sound channels: 64 records of 60 bytes, the buffer handle first.
constexpr uint32_t kSoundChannelRecords = 0x00558598;
constexpr uint32_t kSoundChannelRecordSize = 60;
constexpr int kSoundChannelCount = 64;

// The guest byte that is non-zero in two-player mode.
constexpr uint32_t kGuestTwoPlayerByte = 0x0054DDE2;

// The one-shot sound that the game's functions 0x20DA10 and 0x20E2E0 play
// once per object, and the routine they play it through.
constexpr uint32_t kOneShotSoundId = 0x773B;
constexpr uint32_t kPlaySoundByIdRoutine = 0x0025BFD0;

// Most unsuccessful start checks of one object before its start is accepted.
constexpr int32_t kSoundStartRetryLimit = 16;

// The pending pan of each channel (signed, -127..127 meaning full left to
// full right), all 0 at start: from SetChannelPan until the channel's next
// start. Game threads, no lock.
extern int8_t ChannelPanTable[kSoundChannelCount];

// Unsuccessful start checks per game object (guest address), with their own
// plain mutex.
struct StartRetryCountsType {
    std::mutex mutex;
    absl::flat_hash_map<uint32_t, int32_t> counts;
};
extern StartRetryCountsType StartRetryCounts;

// Objects that have played their one-shot sound (guest addresses). Game
// threads, no lock.
extern absl::flat_hash_set<uint32_t> PlayedOnceSoundObjects;

// The game's volume scale (100 full, -127 and below silent) in hundredths of
// a decibel, -6400..0, in single precision and the game's order; a value
// that is not a number gives -6400. Any thread.
int32_t MillibelsFromGameVolume(float volume);

// The two-player curve of 0x25FD60 for a negative game volume: -6400 below
// -126, else 6000 x log10(v / 127 + 1) - 301.03, at least -6400, truncated.
int32_t TwoPlayerMillibels(int32_t volume);

// The game's volume at `distance` units: 0 up to 60, -127 from 400, linear
// between (not a number stays not a number). Any thread.
float GameVolumeAtDistance(float distance);

// 0x25FEC0, replaced: method (object in ecx) with one stack argument, the
// guest address of a point (3 x f32); pops 8 bytes, eax kept. Sets the
// volume of a positional object from its distance to the point (see the
// file's notes in docs/game_patches.md); SetVolume only on a change of the
// level or when the buffer holds another level than the one stored.
void UpdateSoundDistanceVolume(X86Context& ctx, uint8_t* base);

// 0x25FD60, replaced: method (object in ecx) with one stack argument, a game
// volume; pops 8 bytes, eax kept. Stores the level at +0x10 and applies it
// to a non-positional object's buffer. A null object is left alone.
void SetSoundVolumeMillibels(X86Context& ctx, uint8_t* base);

// 0x25B280, replaced: (pan s8, channel group s8, channel low part u8) on the
// stack; pops 16 bytes, eax kept. Records the channel's pending pan and sets
// it on the channel's buffer.
void SetChannelPan(X86Context& ctx, uint8_t* base);

// 0x25F120, hook: reads the channel (esp+12, esp+16) and the pan switch
// (esp+20), runs the routine, then sets the pending pan (or 0 with the switch
// off) on the channel's buffer and clears it. eax is the routine's.
void ApplyChannelPanOnPlay(X86Context& ctx, uint8_t* base);

// 0x20D980 and 0x20E260, hooks (object in ecx): the object may play its
// one-shot sound again; then the routine runs.
void ForgetOneShotSoundObjectA(X86Context& ctx, uint8_t* base);
void ForgetOneShotSoundObjectB(X86Context& ctx, uint8_t* base);

// Resets the three containers and the pending pans. Tests only.
void ResetGameSoundState();
