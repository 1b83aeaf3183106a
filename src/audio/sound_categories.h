// Volume categories of sound buffers. The game's sound library knows only
// anonymous buffers, so when a buffer starts playing it is classified by
// which of the game's stream players owns it (music or voice) and whether its
// music stream was started during a cutscene; the mixer picks the volume
// setting by category. Static buffers are mixed as effects whatever their
// category.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_set.h>

#include "runtime/x86_context.h"

// Categories (a buffer starts with 0 and keeps its category until its next
// Play classifies it again).
constexpr int32_t kSoundCategoryUnclassified = 0;
constexpr int32_t kSoundCategoryMusic = 1;
constexpr int32_t kSoundCategoryVoice = 2;
constexpr int32_t kSoundCategoryCutsceneMusic = 3; // a music stream started during a cutscene
constexpr int32_t kSoundCategoryOtherStream = 4;

// Longest name kept, and longest stream name read.
constexpr size_t kCutsceneSoundNameMax = 32;
constexpr size_t kStreamNameMax = 256;

// Names of the sounds the game started while its cutscene routine ran. Only
// grows. Its mutex is taken alone, or inside a buffer's mutex, and nothing is
// taken while it is held.
struct CutsceneSoundNameSet {
    std::mutex mutex;
    absl::flat_hash_set<std::string> names;
};
extern CutsceneSoundNameSet CutsceneSoundNames;

// True while the game's cutscene routine runs on this thread. The cutscene
// patch sets it around that routine; false everywhere else.
extern thread_local bool InCutsceneRoutine;

// Whether `name` was recorded. Any thread.
bool IsCutsceneSoundName(std::string_view name);

// Replacement of the game's method at guest 0x25CBB0 (object in ecx), which
// starts a named sound object: while InCutsceneRoutine is set it records the
// object's name (its first 32 characters), then it runs the game's own
// routine with the same context, which reads the arguments and sets the
// result. Guest-call shape; game threads.
void RecordCutsceneSoundName(X86Context& ctx, uint8_t* base);

// The category a buffer with handle `handle` gets when it starts playing:
// music (or cutscene music) when a music player's chain ends at the handle,
// voice for a voice player's, else other-stream for a streamed buffer, else
// `previous`. Reads the game's player records without a lock; a broken or
// stale chain is skipped, never followed outside guest memory. Called by
// Play under the buffer mutex.
int32_t ClassifySoundBuffer(const uint8_t* base, uint32_t handle, bool streamed, int32_t previous);
