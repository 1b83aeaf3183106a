// Interface sound cues: the host menus play the game's own cursor, decide,
// cancel and refusal sounds. While the front-end audio is loaded they go to
// its player; otherwise the game's sound system plays the game's cue, asked
// through the game's cue routine on the calling game thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "runtime/x86_context.h"

// The game's cue id of each interface cue name.
const std::unordered_map<std::string_view, uint32_t>& InterfaceCueMap();

// Guest address of the game's sound-system object; 0 until the game has
// created it (CaptureSoundSystemObject).
extern std::atomic<uint32_t> SoundSystemObject;

// Plays the cue `name` ("cursor", "decide", "cancel", "cannot_decide").
// With the front-end audio active the name goes to PlayFrontendSound as it
// is. Otherwise a name outside the map plays nothing, and a known one calls
// the game's cue routine this-call on SoundSystemObject with a fresh context
// on `caller`'s stack: only the words below caller's esp are written, and
// `caller` itself is not changed. Must run on the game thread whose current
// context `caller` is, after the game has created its sound system.
void PlayUiSound(const X86Context& caller, const char* name);

// The same for a host interface that may have no guest thread's registers
// (the installer wizard runs before the game): with the front-end audio
// active the cue plays there whether or not `caller` is given; otherwise a
// null `caller` plays nothing, as there is no game thread to ask.
void PlayUiSound(const X86Context* caller, const char* name);

// Replacement of the game's sound-system creation routine: runs it and keeps
// the object it returns in SoundSystemObject. Guest-call shape.
void CaptureSoundSystemObject(X86Context& ctx, uint8_t* base);
