// The demo game's sound, through the game library's sound routines (which
// the host's sound entries replace) and, where the game's code has library
// code inlined, straight through the sound objects' operation tables: a
// looped 22,050 Hz tone of 440 Hz played at 24,000 Hz (about 479 Hz), the
// build's looped Xbox ADPCM chord with a loop region (220 and 330 Hz left,
// 277.2 Hz right), a 600 Hz ring refilled every frame and streamed by the
// game's music player, a one-shot 880 Hz click and the 440 Hz tone again as a
// 3D source. Every
// result is logged under "Demo" as "Sound: <call> (<buffer>): 0x<result>".
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// Creates the device and the five buffers and starts them. Game-loop thread,
// once, after the data files are read.
void StartDemoSound(X86Context& ctx, uint8_t* base);

// Refills the ring from its write cursor, and logs once when the one-shot
// has stopped ("Sound: the one-shot stopped by frame <n>"). Once per frame.
void UpdateDemoSound(X86Context& ctx, uint8_t* base);

// Logs every buffer's status and the ring's cursors, stops and releases them
// (and the sound test's track tone, when one plays).
void StopDemoSound(X86Context& ctx, uint8_t* base);

// Lays out a PCM wave format (`channels`, `rate`, `bits`) and a description
// of `bytes` bytes with `flags`, and creates a buffer through the library,
// its handle into the word at `out` (0 when none). The library's result.
// Game-loop thread.
uint32_t CreateDemoPcmBuffer(X86Context& ctx, uint8_t* base, uint32_t out, uint16_t channels, uint32_t rate,
                             uint16_t bits, uint32_t bytes, uint32_t flags);

// A music player of the game's (its word among the game's player words, which
// the sound library follows to classify a buffer) and its records: the
// player's stream at +0x44, then +0x0C, +0x50 and +0x08 lead to the buffer's
// handle; the stream's name address is at stream + 0xAC.
struct DemoMusicPlayer {
    uint32_t word, player, stream, track, voice, name;
};
// Chains the records down to `handle`, names the stream and puts the player
// in its word. Game-loop thread.
void ChainDemoMusicPlayer(uint8_t* base, const DemoMusicPlayer& player, const char* streamName, uint32_t handle);

// A looped tone the game streams as music from a scene: a new buffer through
// the library (its handle in the word after the demo's own buffers) filled
// through a lock with half a second of `frequency` Hz (16-bit mono at 22,050
// Hz; a whole number of cycles), so it is a streamed buffer that plays its
// ring over and over. Returns the handle, 0 when it could not be made
// (logged). Game-loop thread.
uint32_t MakeDemoToneBuffer(X86Context& ctx, uint8_t* base, double frequency);
// Plays that buffer looping, or stops and releases it.
uint32_t PlayDemoToneBuffer(X86Context& ctx, uint8_t* base);
void ReleaseDemoToneBuffer(X86Context& ctx, uint8_t* base);

// The sound test's music: a looped 22,050 Hz tone of `frequency` Hz in a
// buffer of its own, in place of one that plays already ("Sound: track tone
// <f> Hz playing"). The game-loop thread.
void PlayDemoTrackTone(X86Context& ctx, uint8_t* base, double frequency);

// Stops the demo's music: the ring its music player streams and the track
// tone (stopped and released). The game-loop thread.
void StopDemoMusic(X86Context& ctx, uint8_t* base);
