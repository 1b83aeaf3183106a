// The demo game: a small game in the translated shape that runs the program
// end to end without the real game. Its routines sit at the game's addresses:
// the executable's entry point starts the game-loop thread and hands the main
// thread to the host; the game-loop thread runs the game's main routine,
// which takes its game state from the regular heap and runs one frame routine
// per frame (each taking and returning scratch memory) until the configured
// number of frames has run, and then ends the process as the game's quit
// prompt does.
#include <cstring>
#include <mutex>

#include "app/log.h"
#include "app/shutdown.h"
#include "guest/demo_layout.h"
#include "guest/guest_call_site.h"
#include "guest/interim_host.h"
#include "guest/translated_routines.h"
#include "os/os.h"
#include "runtime/guest_call.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "runtime/guest_thread.h"

namespace {

constexpr uint32_t kGameLoopStackSize = 0x10000;

demo::Config ReadConfig(const uint8_t* base) {
    demo::Config config;
    std::memcpy(&config, base + demo::kConfig, sizeof config);
    return config;
}

} // namespace

// The executable's entry point, on the main thread.
void sub_0x002AFB53(X86Context& ctx, uint8_t* base) {
    demo::Config config = ReadConfig(base);
    if (config.magic != demo::kConfigMagic || config.framesPerSecond == 0) {
        LogError("Demo", "The demo's configuration record is missing or damaged.");
        ShutdownAndExit();
    }
    LogInfo("Demo", "Starting the game loop: {} frames at {} frames per second", config.frameCount,
            config.framesPerSecond);
    // PsCreateSystemThreadEx (handle out, extension size, stack size, TLS
    // size, thread id out, start context 1 and 2, suspended, debugger
    // thread, system routine), called through its import slot.
    uint32_t status = CallGuestFromGuest(
        ctx, base, demo::kSlotPsCreateSystemThreadEx,
        {demo::kGameLoopThreadHandle, 0, kGameLoopStackSize, 0, 0, demo::kGameLoopThread, demo::kConfig, 0, 0, 0},
        GuestConvention::Stdcall);
    if (status != 0) {
        LogError("Demo", "The game-loop thread could not be started (status 0x{:08X}).", status);
        ShutdownAndExit();
    }
    EnterHostEventLoop(ctx, base);
}
TW_TRANSLATED_FUNCTION(0x002AFB53, sub_0x002AFB53)

// The game-loop thread: its argument is the configuration record. Its TLS
// area (behind fs) holds the image's TLS template.
void sub_0x002AFADF(X86Context& ctx, uint8_t* base) {
    char tls[demo::kTlsTemplateSize + 1] = {};
    std::memcpy(tls, base + ctx.fsBase + kThreadControlRegionSize + 4, demo::kTlsTemplateSize);
    LogInfo("Demo", "Game-loop thread TLS holds \"{}\"", tls);
    CallGuestFromGuest(ctx, base, demo::kGameMain, {GuestArg(ctx, base, 0)}, GuestConvention::Cdecl);
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x002AFADF, sub_0x002AFADF)

// The game's main routine: set-up, then the frame loop.
void sub_0x00011AD0(X86Context& ctx, uint8_t* base) {
    const demo::Config config = ReadConfig(base);
    CallGuestFromGuest(ctx, base, demo::kVoiceLanguageRoutine, {}, GuestConvention::Cdecl);
    uint32_t soundSystem = CallGuestFromGuest(ctx, base, demo::kCreateSoundSystem, {}, GuestConvention::Cdecl);
    LogInfo("Demo", "Game main running (sound system at 0x{:08X})", soundSystem);
    // The game state, through the game library's heap routine.
    uint32_t state = CallGuestFromGuest(ctx, base, demo::kHeapAllocRoutine,
                                        {0, demo::kHeapZeroMemory, demo::kGameStateSize}, GuestConvention::Stdcall);
    if (!state) {
        LogError("Demo", "No memory for the game state.");
        ShutdownAndExit();
    }
    LogInfo("Demo", "Game state at 0x{:08X}", state);

    const int64_t period = 1'000'000'000 / config.framesPerSecond;
    const int64_t start = os::MonotonicNs();
    for (;;) {
        uint32_t frames = GuestLoad<uint32_t>(base, demo::kFrameCounter);
        if (frames >= config.frameCount) break;
        CallGuestFromGuest(ctx, base, demo::kFrameRoutine, {config.framesPerSecond}, GuestConvention::Cdecl);
        frames = GuestLoad<uint32_t>(base, demo::kFrameCounter);
        if (config.progressInterval && frames % config.progressInterval == 0 && frames < config.frameCount)
            LogInfo("Demo", "Frame {} of {}", frames, config.frameCount);
        os::SleepUntilNs(start + period * frames);
    }
    LogInfo("Demo", "Finished after {} frames", GuestLoad<uint32_t>(base, demo::kFrameCounter));
    CallGuestFromGuest(ctx, base, demo::kHeapFreeRoutine, {0, 0, state}, GuestConvention::Stdcall);
    ShutdownAndExit();
}
TW_TRANSLATED_FUNCTION(0x00011AD0, sub_0x00011AD0)

// One game frame: counts it and publishes the frame time and game mode where
// the game keeps them. Its argument is the frame rate.
void sub_0x00057630(X86Context& ctx, uint8_t* base) {
    uint32_t framesPerSecond = GuestArg(ctx, base, 0);
    // Frame scratch memory, taken and returned the way translated code does
    // it inline: the allocator called directly under the heap's lock.
    void* scratch;
    {
        std::lock_guard lock(GuestHeap::RegularLock);
        scratch = SegregatedHeapAllocate(GuestHeap::RegularInstance, demo::kFrameScratchSize);
    }
    if (scratch) {
        std::memset(scratch, 0, demo::kFrameScratchSize);
        std::lock_guard lock(GuestHeap::RegularLock);
        SegregatedHeapFree(GuestHeap::RegularInstance, scratch);
    }
    GuestStore<float>(base, demo::kFrameTime, 1.0f / static_cast<float>(framesPerSecond));
    GuestStore<uint32_t>(base, demo::kGameMode, demo::kGameModeRunning);
    GuestStore<uint32_t>(base, demo::kFrameCounter, GuestLoad<uint32_t>(base, demo::kFrameCounter) + 1);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x00057630, sub_0x00057630)
