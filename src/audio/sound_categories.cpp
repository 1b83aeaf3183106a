#include "audio/sound_categories.h"

#include <algorithm>
#include <cstring>

#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

namespace {

// The game's image begins here; nothing below it is a game object, so a link
// there is stale and ends a chain.
constexpr uint32_t kGameImageBase = 0x00010000;

// The game's stream players (guest words holding a player's address).
constexpr uint32_t kMusicPlayers[] = {0x005502EC, 0x005502F0};
constexpr uint32_t kVoicePlayers[] = {0x005502FC, 0x00550300};
// Chains from a player to its buffer handle: the u32 at each offset of the
// value before.
constexpr uint32_t kMusicHandleChain[] = {0x44, 0x0C, 0x50, 0x08};
constexpr uint32_t kVoiceHandleChain[] = {0x3C, 0x0C, 0x50, 0x08};
// A music player's stream name: the address at (player+0x44 value) + 0xAC.
constexpr uint32_t kMusicStreamOffset = 0x44;
constexpr uint32_t kStreamNameAddressOffset = 0xAC;
// A sound object's name at object + 0x50.
constexpr uint32_t kSoundObjectNameOffset = 0x50;

// A guest address a game link may point at: not null or stale (below the
// image), and with `bytes` bytes before the end of guest memory.
bool Reachable(uint32_t address, uint32_t bytes) {
    return address >= kGameImageBase && uint64_t(address) + bytes <= kGuestMemorySize;
}

// The u32 at guest `address` (32-bit arithmetic, as the game's), or 0 where
// it cannot be read.
uint32_t LoadLink(const uint8_t* base, uint32_t address) {
    return Reachable(address, sizeof(uint32_t)) ? GuestLoad<uint32_t>(base, address) : 0;
}

// Follows `offsets` from the value at `playerWord`; the last value, or 0 when
// a link is 0 or stale.
template <size_t N>
uint32_t FollowChain(const uint8_t* base, uint32_t playerWord, const uint32_t (&offsets)[N]) {
    uint32_t value = LoadLink(base, playerWord);
    for (uint32_t offset : offsets) {
        if (!Reachable(value, 1)) return 0;
        value = LoadLink(base, value + offset);
    }
    return value;
}

// The zero-terminated text at guest `address`, at most `limit` characters;
// empty for an unreachable address, cut at the end of guest memory.
std::string_view GuestText(const uint8_t* base, uint32_t address, size_t limit) {
    if (!Reachable(address, 1)) return {};
    const size_t room = static_cast<size_t>(kGuestMemorySize - address);
    const char* text = reinterpret_cast<const char*>(base + address);
    return std::string_view(text, strnlen(text, std::min(limit, room)));
}

std::string_view MusicStreamName(const uint8_t* base, uint32_t playerWord) {
    const uint32_t stream = LoadLink(base, LoadLink(base, playerWord) + kMusicStreamOffset);
    if (!Reachable(stream, 1)) return {};
    return GuestText(base, LoadLink(base, stream + kStreamNameAddressOffset), kStreamNameMax);
}

} // namespace

CutsceneSoundNameSet CutsceneSoundNames;
thread_local bool InCutsceneRoutine = false;

bool IsCutsceneSoundName(std::string_view name) {
    std::lock_guard lock(CutsceneSoundNames.mutex);
    return CutsceneSoundNames.names.contains(absl::string_view(name.data(), name.size()));
}

void RecordCutsceneSoundName(X86Context& ctx, uint8_t* base) {
    if (InCutsceneRoutine) {
        const uint32_t object = static_cast<uint32_t>(ctx.ecx);
        if (Reachable(object, 1)) {
            std::string name(GuestText(base, object + kSoundObjectNameOffset, kCutsceneSoundNameMax));
            std::lock_guard lock(CutsceneSoundNames.mutex);
            CutsceneSoundNames.names.insert(std::move(name));
        }
    }
    sub_0x0025CBB0(ctx, base);
}
TW_GUEST_FUNCTION(0x0025CBB0, RecordCutsceneSoundName)

int32_t ClassifySoundBuffer(const uint8_t* base, uint32_t handle, bool streamed, int32_t previous) {
    for (uint32_t player : kMusicPlayers) {
        if (FollowChain(base, player, kMusicHandleChain) == handle && handle != 0)
            return IsCutsceneSoundName(MusicStreamName(base, player)) ? kSoundCategoryCutsceneMusic
                                                                      : kSoundCategoryMusic;
    }
    for (uint32_t player : kVoicePlayers) {
        if (FollowChain(base, player, kVoiceHandleChain) == handle && handle != 0) return kSoundCategoryVoice;
    }
    return streamed ? kSoundCategoryOtherStream : previous;
}
