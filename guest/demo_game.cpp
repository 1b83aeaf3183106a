// The demo game: a small game in the translated shape that runs the program
// end to end without the real game. Its routines sit at the game's addresses:
// the executable's entry point starts the game-loop thread and hands the main
// thread to the host's event loop; the game-loop thread runs the game's main
// routine, which takes its game state from the regular heap, starts its
// sound and a worker thread and runs one frame routine per frame (each taking
// and returning scratch memory). Every frame it refills its streamed sound,
// queues a job for the worker under a critical section, signals the worker's
// event by handle and waits for the worker's answer on an event record of its
// own; the frame routine's pacing (the host's, guest/demo_timing.h) waits for
// each frame's boundary. Before the frames it reads
// its data files and its save; after them it stops and releases its sound,
// stops the worker, waits for its thread, closes the handles, writes the save
// and ends the process as the game's quit prompt does. It opens the
// controller ports before the frames and reads all four every frame
// (guest/demo_controllers.h); written with --scripted-pad it also drives a
// virtual gamepad of its own and ends once that script is done
// (guest/demo_scripted_pad.h); written with --quit-prompt it shows a title
// screen after its frames, whose Back raises the host's quit prompt
// (guest/demo_title_menu.h), and with --options-menu it then runs a title
// menu whose Options entry opens the options menu (guest/demo_title_menu.h);
// with --game-seconds it ends once that much game time has passed; with
// --scenes it plays a cutscene, a fade and player objects (guest/demo_scenes.h);
// with --players it plays split screen (guest/demo_split_screen.h), its scripted
// pads then one per player (--scripted-pads); with --stage-fixes it runs its
// part for the game and stage fixes, and with --deallocator-trap it reaches
// the game's allocator trap (guest/demo_stage_fixes.h).
#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>

#include "app/main_thread_loop.h"
#include "base/log.h"
#include "base/process_exit.h"
#include "config/setting_callbacks.h"
#include "gpu/aspect_ratio.h"
#include "gpu/render_targets.h"
#include "guest/demo_achievements.h"
#include "guest/demo_archives.h"
#include "guest/demo_aspect_scene.h"
#include "guest/demo_boot.h"
#include "guest/demo_controllers.h"
#include "guest/demo_delta_time.h"
#include "guest/demo_drawing.h"
#include "guest/demo_effects.h"
#include "guest/demo_file_access.h"
#include "guest/demo_files.h"
#include "guest/demo_game_sound.h"
#include "guest/demo_gameplay.h"
#include "guest/demo_graphics_state.h"
#include "guest/demo_layout.h"
#include "guest/demo_pause_menu.h"
#include "guest/demo_player_hooks.h"
#include "guest/demo_resources.h"
#include "guest/demo_scenes.h"
#include "guest/demo_scripted_pad.h"
#include "guest/demo_shared_objects.h"
#include "guest/demo_sound.h"
#include "guest/demo_split_screen.h"
#include "guest/demo_stage_fixes.h"
#include "guest/demo_timing.h"
#include "guest/demo_title_menu.h"
#include "guest/demo_ui_scenes.h"
#include "guest/guest_call_site.h"
#include "kernel/kernel_event.h"
#include "os/os.h"
#include "runtime/guest_call.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "runtime/guest_thread.h"
#include "runtime/translated_routines.h"

namespace {

constexpr uint32_t kGameLoopStackSize = 0x10000;

demo::Config ReadConfig(const uint8_t* base) {
    demo::Config config;
    std::memcpy(&config, base + demo::kConfig, sizeof config);
    return config;
}

void EnterJobSection(X86Context& ctx, uint8_t* base) {
    CallGuestFromGuest(ctx, base, demo::kSlotRtlEnterCriticalSection, {demo::kJobSection}, GuestConvention::Stdcall);
}
void LeaveJobSection(X86Context& ctx, uint8_t* base) {
    CallGuestFromGuest(ctx, base, demo::kSlotRtlLeaveCriticalSection, {demo::kJobSection}, GuestConvention::Stdcall);
}

// The game's own event record: type 1 (synchronisation), unsignalled, wait
// list empty (its links point at themselves), as the game initialises it.
void InitDoneRecord(uint8_t* base) {
    auto* header = GuestToHost<_XDISPATCHER_HEADER>(base, demo::kDoneRecord);
    std::memset(header, 0, 2 * sizeof *header);
    header->type = kSynchronizationEvent;
    header->size = 2 * sizeof *header / 4;
    header->waitListFlink = header->waitListBlink = demo::kDoneRecord + 8;
}

// Starts the worker and what it shares with the game loop. False (logged)
// when something could not be made.
bool StartWorker(X86Context& ctx, uint8_t* base) {
    CallGuestFromGuest(ctx, base, demo::kSlotRtlInitializeCriticalSection, {demo::kJobSection},
                       GuestConvention::Stdcall);
    InitDoneRecord(base);
    uint32_t status =
        CallGuestFromGuest(ctx, base, demo::kSlotNtCreateEvent, {demo::kWorkEventHandle, 0, kSynchronizationEvent, 0},
                           GuestConvention::Stdcall);
    if (status != 0) {
        LogError("Demo", "The worker's event could not be made (status 0x{:08X}).", status);
        return false;
    }
    status = CallGuestFromGuest(
        ctx, base, demo::kSlotPsCreateSystemThreadEx,
        {demo::kWorkerThreadHandle, 0, demo::kWorkerStackSize, 0, 0, demo::kWorkerThread, demo::kConfig, 0, 0, 0},
        GuestConvention::Stdcall);
    if (status != 0) {
        LogError("Demo", "The worker thread could not be started (status 0x{:08X}).", status);
        return false;
    }
    return true;
}

// One job for the worker; then the wait for its answer (the game's code calls
// KeWaitForSingleObject directly, with a host pointer to its record).
void RunWorkerJob(X86Context& ctx, uint8_t* base, uint32_t frame) {
    EnterJobSection(ctx, base);
    GuestStore<uint32_t>(base, demo::kJobsQueued, GuestLoad<uint32_t>(base, demo::kJobsQueued) + 1);
    LeaveJobSection(ctx, base);
    CallGuestFromGuest(ctx, base, demo::kSlotNtSetEvent, {GuestLoad<uint32_t>(base, demo::kWorkEventHandle), 0},
                       GuestConvention::Stdcall);
    GuestStore<int64_t>(base, demo::kGameLoopTimeout, demo::kDoneWaitTimeout);
    uint32_t status = KeWaitForSingleObject(GuestToHost<_XDISPATCHER_HEADER>(base, demo::kDoneRecord), 0, 0, 0,
                                            GuestToHost<int64_t>(base, demo::kGameLoopTimeout));
    if (status != 0) LogWarning("Demo", "The worker did not answer in frame {} (status 0x{:X}).", frame, status);
}

// Stops the worker, waits for its thread to end and closes both handles.
void StopWorker(X86Context& ctx, uint8_t* base) {
    EnterJobSection(ctx, base);
    GuestStore<uint32_t>(base, demo::kWorkerStop, 1);
    LeaveJobSection(ctx, base);
    const uint32_t event = GuestLoad<uint32_t>(base, demo::kWorkEventHandle);
    const uint32_t thread = GuestLoad<uint32_t>(base, demo::kWorkerThreadHandle);
    CallGuestFromGuest(ctx, base, demo::kSlotNtSetEvent, {event, 0}, GuestConvention::Stdcall);
    GuestStore<int64_t>(base, demo::kGameLoopTimeout, demo::kWorkerEndTimeout);
    uint32_t status = CallGuestFromGuest(ctx, base, demo::kSlotNtWaitForSingleObject,
                                         {thread, 0, demo::kGameLoopTimeout}, GuestConvention::Stdcall);
    if (status != 0) LogWarning("Demo", "The worker thread did not end (status 0x{:X}).", status);
    CallGuestFromGuest(ctx, base, demo::kSlotNtClose, {thread}, GuestConvention::Stdcall);
    CallGuestFromGuest(ctx, base, demo::kSlotNtClose, {event}, GuestConvention::Stdcall);
    LogInfo("Demo", "Worker finished {} jobs", GuestLoad<uint32_t>(base, demo::kJobsDone));
}

// Sleeps until `deadlineNs` through the kernel's delay (relative, 100-ns units).
void DelayUntil(X86Context& ctx, uint8_t* base, int64_t deadlineNs) {
    int64_t left = deadlineNs - os::MonotonicNs();
    if (left <= 0) return;
    GuestStore<int64_t>(base, demo::kGameLoopDelay, -(left / 100));
    CallGuestFromGuest(ctx, base, demo::kSlotKeDelayExecutionThread, {0, 0, demo::kGameLoopDelay},
                       GuestConvention::Stdcall);
}

// Frames of a title-screen phase until `step` says it has ended: each frame
// fills controller record 0 from port 1 first, as the game does, then runs
// the step and draws.
void RunTitlePhase(X86Context& ctx, uint8_t* base, int64_t period, const std::function<bool()>& step) {
    uint32_t held = 0;
    const int64_t start = os::MonotonicNs();
    for (int64_t frame = 1;; ++frame) {
        FillDemoControllerRecord(base, ReadDemoControllers(ctx, base), held);
        if (step()) break;
        DrawDemoFrame(ctx, base);
        DelayUntil(ctx, base, start + period * frame);
    }
}

} // namespace

// The executable's entry point, on the main thread.
void sub_0x002AFB53(X86Context& ctx, uint8_t* base) {
    demo::Config config = ReadConfig(base);
    if (config.magic != demo::kConfigMagic || config.framesPerSecond == 0) {
        LogError("Demo", "The demo's configuration record is missing or damaged.");
        ShutdownAndExit();
    }
    // The game's start-up reads its language here: the setting's words must
    // be in place before its code runs.
    LogInfo("Demo", "Language words: {} and {}", GuestLoad<uint32_t>(base, Config::kGuestLanguageWord),
            GuestLoad<uint32_t>(base, Config::kGuestLanguageWordCopy));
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
    MainThreadEventLoop(ctx, base);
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
    // As the game's main routine starts: the render size fitted to the
    // AspectRatio setting and the aspect parameters worked out from it.
    FitBackBufferToAspect();
    UpdateAspectRatioParams();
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
    LoadDemoData(ctx, base);
    LoadDemoArchives(ctx, base);
    ShowDemoEffectColours(ctx, base, state);
    MakeAndReleaseDemoResources(ctx, base);
    RunDemoGraphicsState(ctx, base);
    StartDemoDrawing(ctx, base);
    // The game asks for its display mode and resets it once (both refit).
    for (uint32_t routine : {demo::kDisplayModeRoutine, demo::kDisplayModeResetRoutine})
        CallGuestFromGuest(ctx, base, routine, {demo::kDisplayModeRecord}, GuestConvention::Stdcall);
    const bool uiScenes = (config.flags & demo::kConfigFlagUiScenes) != 0;
    if (uiScenes) StartDemoUiScenes(ctx, base);
    StartDemoAspectScene(ctx, base, config.flags);
    if (config.flags & demo::kConfigFlagStageFixes) demo::RunDemoStageFixes(ctx, base);
    demo::SaveRecord save {demo::kSaveMagic, 0, 0, 0};
    switch (CallGuestFromGuest(ctx, base, demo::kSaveReadRoutine, {}, GuestConvention::Cdecl)) {
    case demo::kSaveReadLoaded:
        std::memcpy(&save, base + demo::kSaveRecord, sizeof save);
        LogInfo("Demo", "Save loaded: {} runs so far, the last one {} frames", save.runs, save.frames);
        break;
    case demo::kSaveReadNone: LogInfo("Demo", "No save yet"); break;
    default: break; // the read said why
    }
    if (config.unlockMask) demo::RunDemoAchievementConditions(ctx, base, config.unlockMask);
    StartDemoSound(ctx, base);
    const bool gameSound = (config.flags & demo::kConfigFlagGameSound) != 0;
    if (gameSound) StartDemoGameSound(ctx, base);
    SetUpDemoBoot(base);
    RunDemoBoot(ctx, base);
    SetUpDemoSharedObjects(ctx, base);
    if (!StartWorker(ctx, base)) ShutdownAndExit();
    OpenDemoControllers(ctx, base);
    const bool splitScreen = config.players >= 2;
    if (splitScreen) StartDemoSplitScreen(ctx, base, config.players);
    const bool gameplay = (config.flags & demo::kConfigFlagGameplay) != 0;
    if (gameplay) StartDemoGameplay(ctx, base);
    // With split screen the pads play their players' scripts and the demo
    // goes on after them; otherwise the one pad's script ends the demo.
    const bool scriptedPads = splitScreen && (config.flags & demo::kConfigFlagScriptedPad) != 0;
    const bool scriptedPad = !scriptedPads && (config.flags & demo::kConfigFlagScriptedPad) != 0;
    if (scriptedPads)
        StartScriptedPads(std::max(config.scriptedPads, 1u), (config.flags & demo::kConfigFlagPlayerHooks) != 0);
    if (scriptedPad) StartScriptedPad();

    SetUpDemoTiming(base);
    SetUpDemoDeltaTime(base);
    const bool scenes = (config.flags & demo::kConfigFlagScenes) != 0;
    if (scenes) SetUpDemoScenes(base, scriptedPad);
    // The frame routine's pacing waits for each frame's boundary.
    for (;;) {
        uint32_t frames = GuestLoad<uint32_t>(base, demo::kFrameCounter);
        if (frames >= config.frameCount || (scriptedPad && ScriptedPadDone())) break;
        if (config.gameSeconds != 0 && DemoGameSeconds(base) >= config.gameSeconds) break;
        if (scenes && DemoScenesDone()) break;
        if (gameSound && DemoGameSoundDone(base)) break;
        CallGuestFromGuest(ctx, base, demo::kFrameRoutine, {config.framesPerSecond}, GuestConvention::Cdecl);
        frames = GuestLoad<uint32_t>(base, demo::kFrameCounter);
        if ((config.flags & demo::kConfigFlagDeallocatorTrap) && frames == demo::kDeallocatorTrapFrame)
            demo::ReachDemoDeallocatorTrap(ctx, base);
        StepDemoStory(ctx, base, frames);
        if (scenes) StepDemoScenes(ctx, base);
        ExerciseDemoSharedObjects(ctx, base, 0);
        DrawDemoFrame(ctx, base);
        UpdateDemoSound(ctx, base);
        if (gameSound) StepDemoGameSound(ctx, base);
        const XboxInputState port1 = ReadDemoControllers(ctx, base);
        if (scriptedPad) StepScriptedPad(port1);
        if (gameplay) StepDemoGameplay(ctx, base, port1);
        if (splitScreen) {
            StepDemoSplitScreen(ctx, base);
            StepDemoPlayerHooks(ctx, base);
        }
        if (scriptedPads) {
            StepScriptedPads(base);
            if (ScriptedPadsDone()) FreezeDemoSplitScreen(base);
        }
        RunWorkerJob(ctx, base, frames);
        if (config.progressInterval && frames % config.progressInterval == 0 && frames < config.frameCount)
            LogInfo("Demo", "Frame {} of {}", frames, config.frameCount);
    }
    LogInfo("Demo", "Finished after {} frames", GuestLoad<uint32_t>(base, demo::kFrameCounter));
    // The title phases keep their own pace: the game's frame pacing ends with
    // the game loop.
    const int64_t titlePeriod = 1'000'000'000 / config.framesPerSecond;
    if (config.flags & demo::kConfigFlagPauseMenu) {
        // Play until the pause menu's Quit.
        StartDemoPauseMenu(ctx, base);
        RunTitlePhase(ctx, base, titlePeriod, [&] { return StepDemoPauseMenu(ctx, base); });
        StopDemoPauseMenu(ctx, base);
    }
    if (config.flags & demo::kConfigFlagQuitPrompt) {
        // The title screen, frame after frame until Start is pressed on it;
        // the host's quit prompt may end the program first.
        StartDemoTitleScreen(base);
        RunTitlePhase(ctx, base, titlePeriod, [&] { return StepDemoTitleScreen(ctx, base); });
    }
    if (config.flags & demo::kConfigFlagOptionsMenu) {
        StartDemoTitleMenu(base);
        RunTitlePhase(ctx, base, titlePeriod, [&] { return StepDemoTitleMenu(ctx, base); });
    }
    if (uiScenes) StopDemoUiScenes(ctx, base);
    if (scenes) StopDemoScenes(ctx, base);
    StopDemoAspectScene(ctx, base);
    StopDemoDrawing(ctx, base);
    if (gameSound) StopDemoGameSound(ctx, base);
    StopDemoSound(ctx, base);
    StopWorker(ctx, base);
    ReleaseDemoArchives(ctx, base);
    CheckDemoSharedObjects(ctx, base);
    save.runs += 1;
    save.frames = GuestLoad<uint32_t>(base, demo::kFrameCounter);
    save.check = save.magic + save.runs + save.frames;
    std::memcpy(base + demo::kSaveRecord, &save, sizeof save);
    const bool saved = CallGuestFromGuest(ctx, base, demo::kSaveWriteRoutine, {}, GuestConvention::Cdecl) == 1;
    if (saved) LogInfo("Demo", "Saved run {}", save.runs);
    else LogError("Demo", "The save could not be written.");
    CallGuestFromGuest(ctx, base, demo::kHeapFreeRoutine, {0, 0, state}, GuestConvention::Stdcall);
    // As the options menu does after a setting that needs a restart.
    if (saved && config.restartAfterRun != 0 && save.runs == config.restartAfterRun) {
        LogInfo("Demo", "Restarting after run {}", save.runs);
        RestartProcess({"--quickboot"});
    }
    ShutdownAndExit();
}
TW_TRANSLATED_FUNCTION(0x00011AD0, sub_0x00011AD0)

// One game frame: its frame set-up with the game's own rate (its argument)
// and its pacing, which waits for the frame's boundary and writes the frame
// time; then it counts the frame and runs the object loop of its timed
// objects (the game mode word is the boot's).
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
    PaceDemoFrame(ctx, base, framesPerSecond);
    GuestStore<uint32_t>(base, demo::kFrameCounter, GuestLoad<uint32_t>(base, demo::kFrameCounter) + 1);
    UpdateDemoTimedObjects(ctx, base);
    UpdateDemoDeltaTime(ctx, base);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x00057630, sub_0x00057630)

// The worker thread (its argument is the configuration record): waits for the work event, takes the queued jobs under
// the critical section, does them and answers on the game loop's record,
// until told to stop.
void sub_0x00058A00(X86Context& ctx, uint8_t* base) {
    const uint32_t event = GuestLoad<uint32_t>(base, demo::kWorkEventHandle);
    for (;;) {
        CallGuestFromGuest(ctx, base, demo::kSlotNtWaitForSingleObject, {event, 0, 0}, GuestConvention::Stdcall);
        EnterJobSection(ctx, base);
        uint32_t jobs = GuestLoad<uint32_t>(base, demo::kJobsQueued);
        GuestStore<uint32_t>(base, demo::kJobsQueued, 0);
        bool stop = GuestLoad<uint32_t>(base, demo::kWorkerStop) != 0;
        LeaveJobSection(ctx, base);
        for (uint32_t i = 0; i < jobs; ++i)
            CallGuestFromGuest(ctx, base, demo::kSlotKeStallExecutionProcessor, {demo::kJobStallMicroseconds},
                               GuestConvention::Stdcall);
        GuestStore<uint32_t>(base, demo::kJobsDone, GuestLoad<uint32_t>(base, demo::kJobsDone) + jobs);
        KeSetEvent(GuestToHost<_XDISPATCHER_HEADER>(base, demo::kDoneRecord), 0, 0);
        if (stop) break;
        // Then, beside the game loop's next frame, what the two threads share.
        ExerciseDemoSharedObjects(ctx, base, 1);
    }
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x00058A00, sub_0x00058A00)
