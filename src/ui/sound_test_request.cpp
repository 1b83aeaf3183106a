// Apart from the rest of the sound test: it runs translated game routines,
// which only the executable and the tests that drive the game link.
#include <cstdint>

#include "base/log.h"
#include "kernel/interface_sound.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"
#include "ui/options_menu.h"
#include "ui/sound_test.h"

namespace {

// The game's music manager: a static object, the word the game keeps its
// address in once made, and the guard byte whose bit 0 says it was made.
constexpr uint32_t kMusicManagerObject = 0x005497FC;
constexpr uint32_t kMusicManagerGuard = 0x00549800;
constexpr uint32_t kMusicManagerWord = 0x00549858;
// The exception record the game's accessor links while it makes the object:
// 20 bytes below the caller's stack pointer, its handler, its state.
constexpr uint32_t kExceptionRecordDepth = 20;
constexpr uint32_t kAccessorHandler = 0x0039BE0E;
constexpr uint32_t kAccessorState = 0xFFFFFFFF;
// The manager's routine's argument: stop the music, or make ready for a track.
constexpr uint32_t kMusicStop = 3, kMusicPrepare = 0;
// The game's table of track file names and its sound-system word.
constexpr uint32_t kTrackNameTable = 0x004EB278;
constexpr uint32_t kSoundSystemWord = 0x00541FA0;
// The creation routine is called as the game's code calls it, one more word
// down.
constexpr uint32_t kCreationStackDepth = 4;

// The game's accessor of its music manager: makes the static object on first
// use, with the accessor's exception record as the thread's current one.
uint32_t MusicManager(const X86Context& context, uint8_t* base) {
    const uint32_t manager = GuestLoad<uint32_t>(base, kMusicManagerWord);
    if (manager != 0) return manager;
    const uint32_t record = context.esp - kExceptionRecordDepth;
    const uint32_t previous = GuestLoad<uint32_t>(base, context.fsBase);
    GuestStore<uint32_t>(base, record, previous);
    GuestStore<uint32_t>(base, record + 4, kAccessorHandler);
    GuestStore<uint32_t>(base, record + 8, kAccessorState);
    GuestStore<uint32_t>(base, context.fsBase, record);
    const uint8_t guard = GuestLoad<uint8_t>(base, kMusicManagerGuard);
    if (!(guard & 1)) {
        GuestStore<uint8_t>(base, kMusicManagerGuard, guard | 1);
        GuestStore<uint32_t>(base, kMusicManagerObject, 0);
    }
    GuestStore<uint32_t>(base, kMusicManagerWord, kMusicManagerObject);
    GuestStore<uint32_t>(base, context.fsBase, previous);
    return kMusicManagerObject;
}

} // namespace

void ProcessSoundTestRequest(X86Context& context) {
    const int32_t request = SoundTestRequest.exchange(kSoundTestNothing);
    if (request == kSoundTestNothing) return;
    uint8_t* base = GuestMemoryBase;
    const uint32_t manager = MusicManager(context, base);
    CallGuestFunction(context, base, &sub_0x0028D8B0, {request == kSoundTestStop ? kMusicStop : kMusicPrepare},
                      manager);
    if (request < 0) {
        LogInfo("SoundTest", "Music stopped");
        return;
    }
    const uint32_t name = GuestLoad<uint32_t>(base, kTrackNameTable + 4 * static_cast<uint32_t>(request));
    uint32_t soundSystem = GuestLoad<uint32_t>(base, kSoundSystemWord);
    if (soundSystem == 0) {
        soundSystem = CallGuestFunctionAt(context, base, context.esp - kCreationStackDepth, &sub_0x00055A80, {});
        GuestStore<uint32_t>(base, kSoundSystemWord, soundSystem);
        SoundSystemObject.store(soundSystem);
    }
    CallGuestFunction(context, base, &sub_0x0025BE10, {name}, soundSystem);
    LogInfo("SoundTest", "Track {} started", request);
}
