// Where the demo game lies in guest memory. The demo stands in for the
// translated game: its routines sit at the game's own addresses (so the host
// hooks that wrap a game routine wrap the demo's), its image spans the game's
// (headers at 0x10000, the kernel import slots at 0x429AE0, data up to where
// GuestLookupTable begins), and it keeps the game data that host code reads
// where the game keeps it. The build-time writer (tools/) lays the file out
// from these values; guest/ runs the code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "config/setting_callbacks.h"

namespace demo {

// Image.
constexpr uint32_t kBaseAddress = 0x00010000;
constexpr uint32_t kTextAddress = 0x00011000;  // the translated functions begin here
constexpr uint32_t kRdataAddress = 0x00429AE0; // read-only data, beginning with the import slots
constexpr uint32_t kDataAddress = 0x00478000;  // data: initialised up to kDataRawSize, zero-filled after
constexpr uint32_t kImageEnd = 0x0067E8C0;     // GuestLookupTable follows
constexpr uint32_t kImageSize = kImageEnd - kBaseAddress;

// Game routines the demo implements in the translated shape.
constexpr uint32_t kStartupRoutine = 0x002AFB53; // the executable's entry point
constexpr uint32_t kGameLoopThread = 0x002AFADF; // entry of the game-loop thread
constexpr uint32_t kGameMain = 0x00011AD0;
constexpr uint32_t kFrameRoutine = 0x00057630; // one game frame
constexpr uint32_t kVoiceLanguageRoutine = 0x00055BE0;
constexpr uint32_t kCreateSoundSystem = 0x00055A80;
constexpr uint32_t kWorkerThread = 0x00058A00;       // entry of the demo's worker thread
constexpr uint32_t kTitleMenuRoutine = 0x0028E770;   // this-call on the title menu object
constexpr uint32_t kTitleOptionsEntry = 0x0028F720;  // this-call on the title menu's Options entry
constexpr uint32_t kTitleOptionsScreen = 0x0028F6A0; // this-call on the options state object

// Game-library heap routines the demo calls (the host's heap hooks replace
// them), and what it allocates.
constexpr uint32_t kHeapAllocRoutine = 0x002AC3EF; // stdcall (heap, flags, size)
constexpr uint32_t kHeapFreeRoutine = 0x002ACB6A;  // stdcall (heap, flags, address)
constexpr uint32_t kHeapZeroMemory = 8;
constexpr uint32_t kGameStateSize = 0x400;    // lives while the game main routine runs
constexpr uint32_t kFrameScratchSize = 0x100; // taken and returned by every frame

// Game-library file routines the demo calls (the host's file entries replace
// them), all stdcall.
constexpr uint32_t kCreateFileRoutine = 0x002AF653;    // (name, access, share, security, disposition, flags, template)
constexpr uint32_t kReadFileRoutine = 0x002ADFF0;      // (handle, buffer, count, bytes read, overlapped)
constexpr uint32_t kWriteFileRoutine = 0x002AE0DD;     // (handle, buffer, count, bytes written, overlapped)
constexpr uint32_t kGetFileSizeRoutine = 0x002AE45E;   // (handle, size high)
constexpr uint32_t kFindFirstFileRoutine = 0x002AD93C; // (pattern, find record)
constexpr uint32_t kFindNextFileRoutine = 0x002ADA49;  // (handle, find record)
constexpr uint32_t kPrepareSaveDirectoryRoutine = 0x002B04AE; // (two words, ignored)

// The game's effect set-up by name (a stand-in the host's character-colour
// hook wraps): this-call on the effect object, one argument, its name.
constexpr uint32_t kEffectSetupRoutine = 0x0038F810;
constexpr uint32_t kEffectColourWords = 0x104; // R, G, B words of an effect object
constexpr uint32_t kEffectObjectSize = 0x110;

// The game's save routines, which the demo implements (the host's save hooks
// wrap them): cdecl, no arguments, the record at kSaveRecord. The write gives
// eax 1 when the save was written, else 0; the read one of these:
constexpr uint32_t kSaveReadRoutine = 0x002A4420;
constexpr uint32_t kSaveWriteRoutine = 0x002AEC9A;
constexpr uint32_t kSaveReadNone = 0;   // there is no save yet
constexpr uint32_t kSaveReadLoaded = 1; // the record holds the save
constexpr uint32_t kSaveReadFailed = 2; // a save is there but cannot be read or used (logged)

// The game's controller-port routines the demo calls (the host's input
// entries replace them), all stdcall with two arguments, and the game's four
// controller-handle words the opening fills.
constexpr uint32_t kControllerOpenRoutine = 0x002AAC20;   // (two words, not read)
constexpr uint32_t kControllerReadRoutine = 0x004248A6;   // (handle, state record)
constexpr uint32_t kControllerRumbleRoutine = 0x00424919; // (handle, vibration packet)
constexpr uint32_t kControllerHandles = 0x00559984;       // 4 u32

// The game library's Direct3D routines the demo calls (the host's device
// entries replace or wrap them), and its own routines behind two of them.
constexpr uint32_t kCreateDeviceRoutine = 0x003DDAB0; // stdcall (adapter, type, window, flags, parameters, device out)
constexpr uint32_t kDefaultSurfacesRoutine = 0x003D5140; // this-call on the device, no arguments
constexpr uint32_t kSetRenderTargetRoutine = 0x003D0040; // stdcall (colour, depth)
constexpr uint32_t kSetViewportRoutine = 0x003D0680;     // stdcall (viewport)
constexpr uint32_t kSetTransformRoutine = 0x003CFCD0;    // stdcall (index, matrix)
constexpr uint32_t kClearRoutine = 0x003D6BF0;           // stdcall (count, rectangles, flags, colour, depth, stencil)
constexpr uint32_t kPresentRoutine = 0x003DD560;         // stdcall (one word)
constexpr uint32_t kFrameWaitRoutine = 0x003CFE70;       // no arguments
constexpr uint32_t kLoadingFramesRoutine = 0x002DDC00;   // stdcall (two words, present mode); the demo's own
constexpr uint32_t kSetVertexShaderRoutine = 0x003D2280; // stdcall (handle)
constexpr uint32_t kSetStreamSourceRoutine = 0x003D1E10; // stdcall (stream, vertex buffer, stride)
constexpr uint32_t kDrawVerticesRoutine = 0x003DC150;    // stdcall (type, start, count)
constexpr uint32_t kDrawIndexedRoutine = 0x003DC1F0;     // stdcall (type, index count, indices)
constexpr uint32_t kDrawVerticesUPRoutine = 0x003DBFE0;  // stdcall (type, count, data, stride)
constexpr uint32_t kDestroyResourceRoutine = 0x002E6140; // stdcall (object)
constexpr uint32_t kSetTextureRoutine = 0x003D0CD0;      // stdcall (stage, texture)

// The console's vertex data types the demo's vertex descriptions use.
namespace xbox_type {
constexpr uint32_t kFloat1 = 0x12;
constexpr uint32_t kFloat2 = 0x22;
constexpr uint32_t kShort2 = 0x25;
constexpr uint32_t kFloat3 = 0x32;
constexpr uint32_t kColour = 0x40;
constexpr uint32_t kFloat4 = 0x42;
constexpr uint32_t kFloat2H = 0x72;
constexpr uint32_t kShort2N = 0x21; // two normalised shorts
constexpr uint32_t kUByte4N = 0x44; // four normalised bytes
} // namespace xbox_type

// Kernel import slots: 110 u32 values 0x80000000 + ordinal, then a zero.
constexpr uint32_t kImportSlots = 0x00429AE0;
constexpr uint32_t kImportSlotCount = 110;
constexpr uint32_t kSlotPsCreateSystemThreadEx = 0x00429B74;
constexpr uint32_t kSlotRtlLeaveCriticalSection = 0x00429AE0;
constexpr uint32_t kSlotRtlEnterCriticalSection = 0x00429AE4;
constexpr uint32_t kSlotRtlInitializeCriticalSection = 0x00429AF4;
constexpr uint32_t kSlotNtClose = 0x00429B1C;
constexpr uint32_t kSlotNtCreateEvent = 0x00429B38;
constexpr uint32_t kSlotNtSetEvent = 0x00429B40;
constexpr uint32_t kSlotKeDelayExecutionThread = 0x00429B48;
constexpr uint32_t kSlotNtWaitForSingleObject = 0x00429B78;
constexpr uint32_t kSlotKeStallExecutionProcessor = 0x00429C48;

// TLS: the directory, the template it names and the game's index variable.
constexpr uint32_t kTlsDirectory = 0x00429CA0;
constexpr uint32_t kTlsTemplate = 0x00429CC0;
constexpr uint32_t kTlsTemplateSize = 16;
constexpr uint32_t kTlsZeroFillSize = 16;
constexpr uint32_t kTlsIndexVariable = 0x005599A8;

// The demo's configuration, written into the read-only data by the writer.
constexpr uint32_t kConfig = 0x00429D00;
constexpr uint32_t kConfigMagic = 0x4D445754; // "TWDM"
struct Config {
    uint32_t magic;
    uint32_t frameCount;          // frames to run before the demo ends the process
    uint32_t framesPerSecond;     // pace of the game loop
    uint32_t progressInterval;    // a progress line every this many frames
    uint32_t flags = 0;           // kConfigFlag* bits
    uint32_t restartAfterRun = 0; // not 0: once this run number is saved, restart the program instead of ending it
    uint32_t gameSeconds = 0;     // not 0: the demo also ends once this much game time has passed
    uint32_t players = 0;         // 2-4: the demo plays split screen with that many players (0: it does not)
    uint32_t scriptedPads = 0;    // virtual gamepads the demo drives, on ports 1 to this (0-4)
    uint32_t unlockMask = 0;      // bit n (1-16): the demo meets achievement n's condition (guest/demo_achievements.h)
};
static_assert(sizeof(Config) == 40);
// The demo drives a virtual gamepad of its own on port 1 (and ends when that
// script is done, or after frameCount frames); with split screen, one per
// port up to Config::scriptedPads, each with its player's script.
constexpr uint32_t kConfigFlagScriptedPad = 1;
// After its frames the demo shows a title screen, whose update the host's
// title prompts wrap, until Start is pressed on it (guest/demo_title_menu.h).
constexpr uint32_t kConfigFlagQuitPrompt = 2;
// The demo creates and draws its UI scene projects (guest/demo_ui_scenes.h).
constexpr uint32_t kConfigFlagUiScenes = 4;
// After its frames the demo runs a title menu whose Options entry opens the
// options menu, until the menu has closed (guest/demo_title_menu.h).
constexpr uint32_t kConfigFlagOptionsMenu = 8;
// The demo plays a cutscene with a camera cut and its own music, then a
// fade-in by a bit tween, and creates, records, moves and destroys player
// objects (guest/demo_scenes.h).
constexpr uint32_t kConfigFlagScenes = 16;
// The demo draws its aspect scene over everything (guest/demo_aspect_scene.h):
// its world, texts, sprites and picture model; with the menu flag too, its
// menu panels in the game's menu mode instead; with the movie flag, its movie.
constexpr uint32_t kConfigFlagAspectScene = 32;
constexpr uint32_t kConfigFlagAspectMenu = 64;
constexpr uint32_t kConfigFlagAspectMovie = 128;
// The demo runs its gameplay: a player with two gauges drawn as bars, a
// jump, and the alternative gameplay's values logged (guest/demo_gameplay.h).
constexpr uint32_t kConfigFlagGameplay = 1024;
// The demo runs its part for the game and stage fixes: motions, a collision
// mesh, and its HUD scene drawn only while the game's HUD word shows it
// (guest/demo_stage_fixes.h).
constexpr uint32_t kConfigFlagStageFixes = 256;
// The demo reaches the game's uninitialised-deallocator trap after a few
// frames (guest/demo_stage_fixes.h).
constexpr uint32_t kConfigFlagDeallocatorTrap = 512;
// After its frames the demo plays until Start pauses its own pause menu,
// which the host's pause hooks and overlay take over; Quit ends the demo
// (guest/demo_pause_menu.h).
constexpr uint32_t kConfigFlagPauseMenu = 4096;
// With split screen the scripted pads also press the per-player hooks'
// buttons (guest/demo_scripted_pad.h, guest/demo_player_hooks.h).
constexpr uint32_t kConfigFlagPlayerHooks = 2048;
// The demo plays the game's own sound objects (guest/demo_game_sound.h): a
// tone whose volume the game sets and then steps by distance, a channel
// panned hard left and the idle music of a player object.
constexpr uint32_t kConfigFlagGameSound = 8192;
constexpr uint32_t kDefaultFrameCount = 120;
constexpr uint32_t kDefaultFramesPerSecond = 60;
constexpr uint32_t kDefaultProgressInterval = 30;
constexpr uint32_t kRdataRawSize = kConfig + sizeof(Config) - kRdataAddress;

// Game data the host reads, where the game keeps it.
constexpr uint32_t kFrameTime = 0x00541FA8; // f32 seconds of the current frame
// The game's two language words (::Config::kGuestLanguageWord and its copy)
// lie in its initialised data, holding the language the image was built
// with; the data section's raw part runs up to the end of the later word.
constexpr uint32_t kImageLanguage = 1; // English
constexpr uint32_t kDataRawSize = ::Config::kGuestLanguageWord + 4 - kDataAddress;
constexpr uint32_t kGameMode = 0x005022A4; // s32: 0 until a boot option sets it (0 level, 7 events, -1 playback)

// The boot (guest/demo_boot.h): the game data the boot options read and
// write, where the game keeps it.
constexpr uint32_t kStoryEventTable = 0x00519C14; // 65 rows x 68 bytes; the first 14 words of a row: record pointers
constexpr uint32_t kStoryEventRows = 65;
constexpr uint32_t kStoryEventRowSize = 68;
constexpr uint32_t kStoryEventsPerRow = 14;
constexpr uint32_t kPendingEventQueue = 0x0054C934; // 64 x {u32 id, u32 parameter}
constexpr uint32_t kPendingEventCapacity = 64;
constexpr uint32_t kPendingEventCount = 0x0054CB34;
constexpr uint32_t kStartLevelWord = 0x0054C910;
constexpr uint32_t kSequenceStatePointer = 0x0054BA10; // -> kSequenceState
constexpr uint32_t kMoviePlayerPointer = 0x00541808;   // -> kMoviePlayer
constexpr uint32_t kDemandObjectPointer = 0x005356F0;  // -> kDemandObject once made
constexpr uint32_t kStartFields = 0x0054DE01;          // up to 0x54DE5B: the fields a direct start resets
constexpr uint32_t kStartFieldsSize = 0x5B;
constexpr uint32_t kLivesStamp = 0x0054DDC0; // u32 the lives routine copies into a lives record

// The routines of the boot: the boot owner's step (this-call on the owner,
// which forwards to the sequence's step 0x29E960), the game start (stdcall,
// the state number), the lives change (this-call on a lives record, the
// signed change), the event fetch, dequeue and end (cdecl, no arguments) and
// the demo's event step, into which the playback top-up is compiled.
constexpr uint32_t kBootStepRoutine = 0x0029EA60;
constexpr uint32_t kGameStartRoutine = 0x0005C5E0;
constexpr uint32_t kLivesChangeRoutine = 0x0022D120;
constexpr uint32_t kEventFetchRoutine = 0x0023BF90;
constexpr uint32_t kEventDequeueRoutine = 0x0023C410;
constexpr uint32_t kEventSequenceEndRoutine = 0x0028C180;
constexpr uint32_t kEventStepRoutine = 0x00237460;
constexpr uint32_t kSuccessRoutine = 0x0013D170; // one of the game's routines that always succeed

// Values of the sequence-state word and of the game start's state number.
constexpr uint32_t kSequenceTitle = 1;
constexpr uint32_t kSequenceEventPlay = 4;
constexpr uint32_t kSequenceOpening = 8;
constexpr uint32_t kStartStateTitle = 4;
constexpr uint32_t kStartStateDirect = 5;
constexpr uint32_t kBootStateLogosDone = 3; // the sequence's state: 0-2 show the logos

// The story: 130 distinct event ids 1..130 in the table, laid out from the
// highest id down with every fifth slot empty, and after every thirteenth
// record a second record of an earlier id with another parameter (the first
// record of an id is the one that plays). Parameters: id x 100, 9999 for the
// second records.
constexpr uint32_t kStoryEventCount = 130;
constexpr uint32_t kStoryEventSecondRecords = 10;
constexpr uint32_t kStoryEventSecondParameter = 9999;

// The shared objects (guest/demo_shared_objects.h): the game data that the
// thread-safety patches guard, where the game keeps it.
constexpr uint32_t kObjectCount = 0x0054159C;       // u32: objects linked into the game's tree
constexpr uint32_t kObjectDefaultWord = 0x004E57C4; // u32 the link copies into an object's +8
constexpr uint32_t kObjectTypeWord = 0x0042ACBC;    // the base object's type word
constexpr uint32_t kDirtyFrameList = 0x0057DEBC;    // list head: next, previous (8 bytes)
constexpr uint32_t kCurrentCamera = 0x0057DE00;
constexpr uint32_t kCameraBeginUpdateWord = 0x0057DE4C; // the engine's camera begin-update function
constexpr uint32_t kCameraEndUpdateWord = 0x0057DE70;   // and end-update function
constexpr uint32_t kCsdStackWord = 0x00559E90;          // -> kCsdStack

// Their routines: object link (this-call with the parent; returns the object)
// and unlink (this-call; both addresses), a frame's queueing for sync (cdecl,
// the frame), a camera's update begin and end (cdecl, the camera), the
// UI-scene update and the pop of its pointer stack (cdecl, no arguments), the
// engine's per-frame sync (cdecl, the root frame) and the demo engine's
// camera begin- and end-update functions (cdecl (0, camera, 0), eax 1).
constexpr uint32_t kObjectLinkRoutine = 0x00021C70;
constexpr uint32_t kObjectUnlinkRoutine = 0x00021A30;
constexpr uint32_t kObjectUnlinkRoutine2 = 0x0001A960;
constexpr uint32_t kQueueDirtyFrameRoutine = 0x002E1300;
constexpr uint32_t kCameraBeginRoutine = 0x002DCDE0;
constexpr uint32_t kCameraEndRoutine = 0x002DCDB0;
constexpr uint32_t kCsdUpdateRoutine = 0x002B4440;
constexpr uint32_t kCsdPopRoutine = 0x002B3ED0;
constexpr uint32_t kFrameSyncRoutine = 0x002EC670;
constexpr uint32_t kEngineCameraBeginUpdate = 0x002E0A10;
constexpr uint32_t kEngineCameraEndUpdate = 0x002E0A50;

// The frame rate and the fixed-rate updates (guest/demo_timing.h): the
// game's frame set-up (cdecl, the game's own rate), which stores that rate and
// has the host's target compiled in, and its per-frame pacing (cdecl, no
// arguments; the host replaces it); the game data the pacing reads and
// writes there.
constexpr uint32_t kFrameSetUpRoutine = 0x00057270;
constexpr uint32_t kMainLoopTickRoutine = 0x00056FC0;
constexpr uint32_t kFrameRateWord = 0x0054DD80; // i32
constexpr uint32_t kTickCapWord = 0x0054DD64;   // i32
constexpr uint32_t kTimingWords = 0x0054DD3C;   // ticks, interval, no-wait byte, factors and scaled times
constexpr uint32_t kTimingWordsSize = 0x24;
constexpr uint32_t kFrameCounters = 0x0054DDB8;     // the frame counter and the first counter beside the lives stamp
constexpr uint32_t kFrameIntervalWord = 0x0054DD40; // i32 ticks per frame
constexpr uint32_t kTimeFactors[2] = {0x0054DD4C, 0x0054DD54}; // f32
constexpr uint32_t kTimers = 0x0054DDC4;                       // stage timer, running time, limit, remaining (f32)
constexpr uint32_t kTimersSize = 16;
constexpr uint32_t kStageStopByte = 0x0054DDF8;
constexpr uint32_t kTimeExtras = 0x00541FAC;                                   // f32 elapsed time, f32 forced time
constexpr uint32_t kTimingFlagBytes[3] = {0x004EACDD, 0x0054C770, 0x005415A0}; // reset, yield, counter gate
// The timed objects' routines: an object update (this-call, the f32 frame
// step; sub-object at +0x9C), the two routines the object loop runs right
// after it (this-call, one argument), a routine run at the tick rate
// (this-call, one argument), and two routines with the host's per-object
// timing compiled in (cdecl, no arguments; the object in esi).
constexpr uint32_t kObjectUpdateRoutine = 0x0024B6F0;
constexpr uint32_t kObjectPostRoutine = 0x0024B5F0;
constexpr uint32_t kObjectExtraRoutine = 0x0024C190;
constexpr uint32_t kTickRateRoutine = 0x00178850;
constexpr uint32_t kTimedStateRoutine = 0x00260670;
constexpr uint32_t kGatedStepRoutine = 0x00260B40;
// The demo's timed objects: the walker (position at +4, sub-object at +0x9C,
// update mode at +0x17C; its routines count their calls at +0x180, +0x184,
// +0x188) and its sub-object (flags at +0x1C), the tick-rate object (calls at
// +0, end byte at +12), the timed object (byte at +8, units it lost at +12),
// the gated object (steps at +0, every-frame switch at +0x20, its second
// part at +0x24 whose steps count at +0x28), and the demo's game clock.
constexpr uint32_t kWalker = 0x0067D000; // 0x190 bytes
constexpr uint32_t kWalkerSize = 0x190;
constexpr uint32_t kWalkerSub = 0x0067D200; // 0x20 bytes
constexpr uint32_t kWalkerSubSize = 0x20;
constexpr uint32_t kTickObject = 0x0067D240;  // 16 bytes
constexpr uint32_t kTimedObject = 0x0067D260; // 16 bytes
constexpr uint32_t kGatedObject = 0x0067D280; // 0x2C bytes
constexpr uint32_t kGatedObjectSize = 0x2C;
constexpr uint32_t kGameClock = 0x0067D2C0; // f64 game seconds, u32 next whole second to log
constexpr uint32_t kGameClockSize = 12;

// The objects on the routines whose per-step rules the delta-time patches
// scale (guest/demo_delta_time.h): the thrown object (position +0x48,
// velocity +0x54), the decaying value (state +0x40, value +0x48), the
// countdown object (counter +0x2A4), the animation counter (u16 +12), the
// turning object (heading +0x11C, share +0x154) and its direction vector,
// the hold object (4 pads x 8 u16 counters, held words from +0x58) and the
// demo's own record (f64 first hold frame's clock, f64 fired after, u32 next
// second, f32 long ticks, u32 hold frames).
constexpr uint32_t kThrownObject = 0x0067D300;    // 0x60 bytes
constexpr uint32_t kDecayObject = 0x0067D360;     // 0x50 bytes
constexpr uint32_t kCountdownObject = 0x0067D3C0; // 0x2A8 bytes
constexpr uint32_t kCountdownObjectSize = 0x2A8;
constexpr uint32_t kAnimationObject = 0x0067D680; // 0x20 bytes
constexpr uint32_t kTurningObject = 0x0067D6A0;   // 0x158 bytes
constexpr uint32_t kTurningObjectSize = 0x158;
constexpr uint32_t kTurnVector = 0x0067D800; // 12 bytes
constexpr uint32_t kHoldObject = 0x0067D820; // 0x19C bytes
constexpr uint32_t kHoldObjectSize = 0x19C;
constexpr uint32_t kDeltaTimeRecord = 0x0067D9C0; // 0x20 bytes
constexpr uint32_t kDeltaTimeRecordSize = 0x20;
// The routines (each the game's address): esi objects, cdecl without
// arguments: the motion step, the decay, the frame counter; this-calls: the
// countdown (none), the turn (the step, the vector), the hold test (pad
// selector, buttons; al).
constexpr uint32_t kDampedMotionRoutine = 0x001B12D0;
constexpr uint32_t kDecayRoutine = 0x001E1730;
constexpr uint32_t kFrameCounterRoutine = 0x0025E2C0;
constexpr uint32_t kCountdownRoutine = 0x002443F0;
constexpr uint32_t kTurnRoutine = 0x0024C600;
constexpr uint32_t kHoldRoutine = 0x002A7560;

// The demo's own run-time data (in the zero-filled data section).
constexpr uint32_t kFrameCounter = 0x0067E000; // u32, frames run so far
constexpr uint32_t kGameLoopThreadHandle = 0x0067E004;
constexpr uint32_t kSoundSystemObject = 0x0067E100; // 64 bytes
constexpr uint32_t kCueObject = 0x0067E200;         // 64 bytes

// The worker thread and what it shares with the game loop: an auto-reset
// event by handle ("work ready"), the game's own event record ("work done",
// a synchronisation event the kernel binds on first use), and a critical
// section around the job counts.
constexpr uint32_t kWorkEventHandle = 0x0067E300;
constexpr uint32_t kWorkerThreadHandle = 0x0067E304;
constexpr uint32_t kJobsQueued = 0x0067E308;      // u32, under kJobSection
constexpr uint32_t kJobsDone = 0x0067E30C;        // u32, the worker's own
constexpr uint32_t kWorkerStop = 0x0067E310;      // u32, under kJobSection
constexpr uint32_t kGameLoopTimeout = 0x0067E318; // i64, 100-ns units
constexpr uint32_t kGameLoopDelay = 0x0067E328;   // i64
constexpr uint32_t kDoneRecord = 0x0067E340;      // 16-byte dispatcher header at the head of a 32-byte record
constexpr uint32_t kJobSection = 0x0067E360;      // 28-byte critical section
constexpr uint32_t kWorkerStackSize = 0x4000;
constexpr uint32_t kJobStallMicroseconds = 100;        // the "work" of one job
constexpr int64_t kDoneWaitTimeout = -1'000 * 10'000;  // 1 s, relative
constexpr int64_t kWorkerEndTimeout = -5'000 * 10'000; // 5 s, relative

// File calls: the save record, the text, find record and out-value of a call.
constexpr uint32_t kSaveRecord = 0x0067E400; // 16 bytes: the save as read, or to be written
constexpr uint32_t kFileText = 0x0067E420;   // the path or pattern of a file call
constexpr uint32_t kFileTextSize = 128;
constexpr uint32_t kFindRecord = 0x0067E4A0; // 320 bytes: the game's find record
constexpr uint32_t kFileWord = 0x0067E5E0;   // u32 out-value of a file call

// The game library's sound routines the demo calls (the host's sound entries
// replace them), all stdcall.
constexpr uint32_t kDSoundCreate = 0x003E5A27;             // (ignored, handle out, ignored)
constexpr uint32_t kDSoundCreateSoundBuffer = 0x003E5756;  // (device, description, handle out, ignored)
constexpr uint32_t kDSoundSetAllParameters = 0x003E577A;   // (device, listener record, apply)
constexpr uint32_t kDSoundSetDopplerFactor = 0x003E579A;   // (device, factor, apply)
constexpr uint32_t kDSoundSetRolloffFactor = 0x003E583D;   // (device, factor, apply)
constexpr uint32_t kDSoundSetPosition = 0x003E5808;        // (device, x, y, z, apply)
constexpr uint32_t kDSoundIgnoredCall = 0x003E4932;        // (four words)
constexpr uint32_t kBufferSetBufferData = 0x003E4EE9;      // (handle, data, bytes)
constexpr uint32_t kBufferGetStatus = 0x003E421C;          // (handle, status out)
constexpr uint32_t kBufferLock = 0x003E4274;               // (handle, offset, bytes, region, size, region, size, flags)
constexpr uint32_t kBufferUnlock = 0x003E34B8;             // (handle, region, size, region, size)
constexpr uint32_t kBufferGetCurrentPosition = 0x003E4238; // (handle, play out, write out)
constexpr uint32_t kBufferPlay = 0x003E419C;               // (handle, reserved, reserved, flags)
constexpr uint32_t kBufferStop = 0x003E41C0;               // (handle)
constexpr uint32_t kBufferStopEx = 0x003E41D8;             // (handle, time low, time high, flags)
constexpr uint32_t kBufferRelease = 0x003E34BD;            // (handle)
constexpr uint32_t kBufferSetVolume = 0x003E412C;          // (handle, volume)
constexpr uint32_t kBufferSetLoopRegion = 0x003E41FC;      // (handle, start, length)
constexpr uint32_t kBufferSetFrequency = 0x003E48FA;       // (handle, rate)
constexpr uint32_t kBufferSetMinDistance = 0x003E497A;     // (handle, distance, apply)
constexpr uint32_t kBufferSetMaxDistance = 0x003E4956;     // (handle, distance, apply)
constexpr uint32_t kBufferSetPosition = 0x003E499E;        // (handle, x, y, z, apply)

// The demo's sound state: handles, the records the sound routines read, out
// words (in the zero-filled data section).
constexpr uint32_t kSoundDeviceHandle = 0x0067E600;
constexpr uint32_t kSoundBufferHandles = 0x0067E604; // u32 per demo buffer
constexpr uint32_t kSoundOut = 0x0067E620;           // four u32 out words of a call
constexpr uint32_t kSoundWaveFormat = 0x0067E640;    // 20 bytes, laid out for each buffer in turn
constexpr uint32_t kSoundDescription = 0x0067E660;   // 20 bytes
constexpr uint32_t kSoundListener = 0x0067E680;      // 64-byte listener record
constexpr uint32_t kSoundRingPhase = 0x0067E6C0;     // u32: frames the ring has been given
constexpr uint32_t kSoundToneData = 0x0067E6C4;      // u32: heap block of the tone samples
constexpr uint32_t kSoundClickData = 0x0067E6C8;     // u32: heap block of the one-shot's samples
constexpr uint32_t kSoundRingRefills = 0x0067E6CC;   // u32
constexpr uint32_t kSoundOneShotDone = 0x0067E6D0;   // u32: the frame by which the one-shot was seen stopped, 0 before

// The game's first music-player word, which the sound library follows to
// classify a buffer as music, and the demo's player records behind it: the
// player's stream record at +0x44, then +0x0C, +0x50 and +0x08 lead to the
// streamed ring's handle; the stream name's address is at stream + 0xAC.
constexpr uint32_t kMusicPlayerWord = 0x005502EC;
constexpr uint32_t kSoundMusicPlayer = 0x0067E700;     // 0x48 bytes
constexpr uint32_t kSoundMusicStream = 0x0067E748;     // 0xB0 bytes
constexpr uint32_t kSoundMusicTrack = 0x0067E7F8;      // 0x54 bytes
constexpr uint32_t kSoundMusicVoice = 0x0067E84C;      // 0x0C bytes
constexpr uint32_t kSoundMusicStreamName = 0x0067E860; // 16 bytes

// Controller reads: the four ports' state records as the game last read them
// and the rumble request the demo sends.
constexpr uint32_t kPortStates = 0x0067E010; // 4 x 24 bytes
constexpr uint32_t kPortStateSize = 24;
constexpr uint32_t kVibrationPacket = 0x0067E070; // 70 bytes
constexpr uint16_t kRumbleLeftSpeed = 16384;      // what pressing A on port 1 asks for
constexpr uint16_t kRumbleRightSpeed = 49152;

// The title menu of the options phase: its object (the title word at
// +32, which the options menu clears once it has closed), its Options entry
// (the options state object's address at +4) and the options state object
// (the state word first: 0 until the game's options screen opens, 5 when the
// host's options menu leaves).
constexpr uint32_t kTitleMenuObject = 0x0067E240;         // 36 bytes
constexpr uint32_t kTitleOptionsEntryObject = 0x0067E270; // 8 bytes
constexpr uint32_t kTitleOptionsState = 0x0067E280;       // 4 bytes
constexpr uint32_t kTitleOptionsScreenRuns = 0x0067E284;  // u32: runs of the game's options screen

// The title screen of the quit-prompt phase (guest/demo_title_menu.h): its
// object (ecx of the title update), the runs of its update and its input
// query's last answer (1: Start was pressed).
constexpr uint32_t kTitleScreenUpdate = 0x00292CF0; // this-call on the title screen object
constexpr uint32_t kTitleInputQuery = 0x00017ED0;   // bool in al: Start newly pressed
constexpr uint32_t kTitleScreenObject = 0x0066E800; // 16 bytes
constexpr uint32_t kTitleScreenRuns = 0x0066E810;   // u32
constexpr uint32_t kTitleStartPressed = 0x0066E814; // u32

// The sound test of the options phase (guest/demo_title_menu.h): the game
// data the options menu's track list reads, where the game keeps it: the
// word holding the game record's address (the record's track mask, two u32
// of 32 tracks each, at +0x1714), the word that leads to the text table
// (it holds a, a holds b, b + 0x5C holds the table: an i32 count, then
// 20-byte entries {u32 UTF-16 text, u32 text id, 12 bytes}) and the table
// of the 55 tracks' file names (u32 guest addresses); what the title menu's
// hook reads and writes: the music manager's static object, its guard byte
// and the word holding its address, and the sound-system word; and the
// routines it runs: the music manager's stop (3) or prepare (0) and the
// track start by file name (this-call on the sound system).
constexpr uint32_t kGameRecordWord = 0x00549640;
constexpr uint32_t kTrackMaskOffset = 0x1714;
constexpr uint32_t kTextTableWord = 0x0054BA14;
constexpr uint32_t kTextTableOffset = 0x5C;
constexpr uint32_t kTextEntrySize = 20;
constexpr uint32_t kTrackTitleIdBase = 6100100, kTrackTitleIdStep = 1000;
constexpr uint32_t kTrackNameTable = 0x004EB278;
constexpr uint32_t kTrackCount = 55;
constexpr uint32_t kMusicManagerObject = 0x005497FC;
constexpr uint32_t kMusicManagerGuard = 0x00549800;
constexpr uint32_t kMusicManagerWord = 0x00549858;
constexpr uint32_t kSoundSystemWord = 0x00541FA0;
constexpr uint32_t kMusicManagerRoutine = 0x0028D8B0;
constexpr uint32_t kTrackStartRoutine = 0x0025BE10;
// The demo's own side of it: the mask words (the game record lies
// kTrackMaskOffset before them; only its mask is read), the chain to the
// text table, the table, the UTF-16 titles, the file names, and the track
// tone's buffer handle and samples.
constexpr uint32_t kTrackMask = 0x00678000; // 2 x u32
constexpr uint32_t kGameRecord = kTrackMask - kTrackMaskOffset;
constexpr uint32_t kTextChainA = 0x00678010; // u32: -> kTextChainB
constexpr uint32_t kTextChainB = 0x00678020; // 0x60 bytes: the table's address at +0x5C
constexpr uint32_t kTextTable = 0x00678080;  // count + up to 12 entries
constexpr uint32_t kTextTableCapacity = 12;
constexpr uint32_t kTrackTitles = 0x00678200; // UTF-16 texts
constexpr uint32_t kTrackTitlesSize = 0x400;
constexpr uint32_t kTrackFileNames = 0x00678600; // zero-terminated names
constexpr uint32_t kTrackFileNamesSize = 0x400;
constexpr uint32_t kTrackToneHandle = 0x00678A00; // u32: the playing track's buffer, 0 when none
constexpr uint32_t kTrackToneData = 0x00678A04;   // u32: heap block of its samples

// The drawing state: the word holding the drawing block's address (regular
// heap), the two demo textures' records and the button texture's record.
constexpr uint32_t kDrawingBlockWord = 0x0067E0C0;
constexpr uint32_t kTextureRecords = 0x0067E0C4;      // 2 x u32
constexpr uint32_t kButtonTextureRecord = 0x0067E0CC; // u32: the button texture, bound to stage 1
// The raster object the game's locked-raster routine (0x2DF9F0) reports as
// locked (its first word names the palette): 0 while none is.
constexpr uint32_t kLockedRasterWord = 0x0067E0D0;

// The boot's own data: the boot owner (+4: the sequence), the boot sequence
// (state word at +0x64), the sequence-state word, the movie player (flags at
// +12), a lives record {s32 lives, u32 stamp}, the object a direct start
// makes (fields up to +0x198), the story's progress and its event records.
constexpr uint32_t kBootOwner = 0x0067A000;    // 8 bytes
constexpr uint32_t kBootSequence = 0x0067A010; // 0x68 bytes
constexpr uint32_t kBootSequenceStateOffset = 0x64;
constexpr uint32_t kSequenceState = 0x0067A080;
constexpr uint32_t kMoviePlayer = 0x0067A090;   // 16 bytes
constexpr uint32_t kLivesRecord = 0x0067A0A0;   // 8 bytes
constexpr uint32_t kDemandObject = 0x0067A100;  // 0x19C bytes
constexpr uint32_t kStoryProgress = 0x0067A2A0; // u32: kStory* below
constexpr uint32_t kStoryEventsPlayed = 0x0067A2A4;
constexpr uint32_t kStoryEventRecords = 0x0067A400; // 8 bytes per record
// The three words of a table row past its record pointers hold other data of
// the game; the demo's point at this record, which is no story event.
constexpr uint32_t kOtherRecord = 0x0067A880; // 8 bytes
constexpr uint32_t kOtherRecordId = 777;
constexpr uint32_t kStoryToFetch = 1, kStoryPlaying = 2, kStoryOver = 3; // 0: no story

// The shared objects' own data: the root object and each thread's pool of
// objects (0x28 bytes each) with the bits of which it has linked, each
// thread's dirty frames (a root and two children of 0xA4 bytes each: flags at
// +3, list node at +8, first child at +0x10, next sibling at +0x14, root at
// +0xA0), the camera, the UI scenes' pointer stack (object: first at +4, end
// at +8) with its 16 entries, and counters of the syncs and updates done.
constexpr uint32_t kObjectSize = 0x28;
constexpr uint32_t kObjectsPerThread = 8;
constexpr uint32_t kSharedThreads = 2; // the game loop (0) and the worker (1)
constexpr uint32_t kRootObject = 0x0067B000;
constexpr uint32_t kObjectPools = 0x0067B040;   // kSharedThreads x kObjectsPerThread objects
constexpr uint32_t kObjectsLinked = 0x0067B2C0; // u32 per thread: bit i = pool object i linked
constexpr uint32_t kObjectSteps = 0x0067B2C8;   // u32 per thread: exercise passes so far
constexpr uint32_t kFrameSize = 0xA4;
constexpr uint32_t kFramesPerThread = 3;          // root, two children
constexpr uint32_t kDirtyFrames = 0x0067B300;     // kSharedThreads x kFramesPerThread frames
constexpr uint32_t kDemoCamera = 0x0067B7E0;      // 16 bytes
constexpr uint32_t kCsdStack = 0x0067B800;        // 12 bytes
constexpr uint32_t kCsdStackEntries = 0x0067B810; // 16 x u32
constexpr uint32_t kCsdStackCapacity = 16;
constexpr uint32_t kFramesSynced = 0x0067B850;  // u32, counted by the per-frame sync (under the list's lock)
constexpr uint32_t kCsdUpdatesRun = 0x0067B854; // u32, counted by the UI-scene update (under its lock)
constexpr uint32_t kCameraUpdatesRun =
    0x0067B858; // u32, counted by the engine's begin-update (under the camera's lock)

// The UI scenes' state (guest/demo_ui_scenes.cpp), the game's HUD display
// word (which the host's scene draw keeps), and the mode record the game's
// two display-mode routines (0x2DD5C0, 0x2DD620) fill: u32 width, height,
// refresh rate.
constexpr uint32_t kUiScenesState = 0x0067C000;
constexpr uint32_t kUiScenesStateSize = 0x100;
constexpr uint32_t kHudDisplayWord = 0x0054DE78;
constexpr uint32_t kDisplayModeRecord = 0x0067C100;
constexpr uint32_t kDisplayModeRoutine = 0x002DD5C0;      // stdcall (mode record)
constexpr uint32_t kDisplayModeResetRoutine = 0x002DD620; // stdcall (mode record)

// The scenes (guest/demo_scenes.h). The cutscene: its object (+0x28 logic
// state, +0x48 frame counter, +0x50 key list, +0x54 the saved frame
// interval, +0x58 its track), its key list (one 40-byte entry over the cut
// test's keys of 8 bytes: frame, value) and its track (+0 keys, +4 key count,
// +8 the evaluated value) over 20-byte keys (frame, two slopes, value, kind),
// the sound object that names its music (name at +0x50) and the second music
// player's records (as the first's, see kSoundMusicPlayer).
constexpr uint32_t kCutsceneObject = 0x0067C200;      // 0x60 bytes
constexpr uint32_t kCutsceneKeyList = 0x0067C260;     // 0x14 bytes
constexpr uint32_t kCutsceneKeyEntry = 0x0067C280;    // 40 bytes
constexpr uint32_t kCutsceneKeyCount = 61;            // frames 0-60
constexpr uint32_t kCutsceneCutKeys = 0x0067C2C0;     // kCutsceneKeyCount x 8 bytes
constexpr uint32_t kCutsceneTrack = 0x0067C4C0;       // 12 bytes
constexpr uint32_t kCutsceneTrackKeys = 0x0067C500;   // kCutsceneKeyCount x 20 bytes
constexpr uint32_t kCutsceneSoundObject = 0x0067CA00; // 0x70 bytes
constexpr uint32_t kCutsceneMusicPlayer = 0x0067CA80; // 0x48 bytes
constexpr uint32_t kCutsceneMusicStream = 0x0067CAD0; // 0xB0 bytes
constexpr uint32_t kCutsceneMusicTrack = 0x0067CB80;  // 0x54 bytes
constexpr uint32_t kCutsceneMusicVoice = 0x0067CBE0;  // 0x0C bytes
constexpr uint32_t kCutsceneMusicName = 0x0067CBF0;   // 16 bytes
constexpr uint32_t kSecondMusicPlayerWord = 0x005502F0;
// The game's cutscene data: the current cutscene frame (f32) and the rate
// of cutscene logic (f32, a constant in the game's read-only data, which
// the demo's image does not carry: it stores it at set-up).
constexpr uint32_t kCutsceneFrame = 0x0054D498;
constexpr uint32_t kCutsceneRate = 0x00448150;
// The fade: its bit tween (owner +4, started +0x10, signal +0x14, target
// +0x18, elapsed +0x1C, duration +0x20, rate +0x24), its owner (byte +2
// enables the done bit), the word that receives the done bit and the faded
// level (f32).
constexpr uint32_t kFadeTween = 0x0067CC40;  // 0x30 bytes
constexpr uint32_t kFadeOwner = 0x0067CC80;  // 4 bytes
constexpr uint32_t kFadeSignal = 0x0067CC84; // u32
constexpr uint32_t kFadeLevel = 0x0067CC88;  // f32
// The quad that follows the cutscene's value: four 28-byte screen vertices,
// and its colour.
constexpr uint32_t kCutsceneQuad = 0x0067CCA0; // 0x70 bytes
constexpr uint32_t kCutsceneQuadColour = 0xFFF08020;
// The players: the controller the slot routines take in ecx (+4 the player
// object, +0x5C its state), two player objects (position +4, the address of
// their frame time +0x60, previous position +0xD0, step +0xE0, the previous
// position the movement last started from +0xF0, runs of the movement +0x100,
// replayed runs +0x104) and the word holding the moved
// player's address (the movement's argument points at it).
constexpr uint32_t kPlayerController = 0x0067CD20; // 0x60 bytes
constexpr uint32_t kPlayerObjects = 0x0067CD80;    // 2 x kPlayerObjectSize
constexpr uint32_t kPlayerObjectSize = 0x110;
constexpr uint32_t kPlayerPointer = 0x0067CFA0; // u32
// The aspect scene (guest/demo_aspect_scene.h): its state word (the guest
// address of its block, 0 without the scene), and the game data its routines
// and the host's patches read where the game keeps it: the projection
// constant K of the camera's scales (in the read-only data, past the
// configuration; the scene writes it before its first camera), the immediate
// quad draw's primitive types (u32 per kind) and the current 4x4 transform.
constexpr uint32_t kAspectSceneWord = 0x0067C110;
constexpr uint32_t kProjectionConstant = 0x0046B438;
constexpr uint32_t kImmediatePrimitiveTypes = 0x0047D4F4;
constexpr uint32_t kImmediatePrimitiveKinds = 1;
constexpr uint32_t kCurrentTransform = 0x00582510;

// The archives (guest/demo_archives.h): the archive object the game's
// open, load and member-read routines work on (laid out as the game lays
// it out: the inline name first, then the demo's file size at +40, the
// owned file block at +44, the member table at +52), the completion object
// its reads complete on (u32 completions, bytes of the last, its value),
// the voice stream object (what the two start routines record: how it was
// started, mode, member index, name address, offset and length arguments,
// bytes read and their checksum), the names the demo opens them by, and the
// texels of the dictionary texture the format tiles draw (valid when the
// word after them is 1).
constexpr uint32_t kArchiveObject = 0x0067DA00; // 64 bytes
constexpr uint32_t kArchiveObjectSize = 64;
constexpr uint32_t kArchiveFileSize = 40;           // u32: bytes of the owned file block
constexpr uint32_t kArchiveCompletion = 0x0067DA40; // 12 bytes
constexpr uint32_t kVoiceStream = 0x0067DA60;       // 0x24 bytes
constexpr uint32_t kVoiceStreamSize = 0x24;
constexpr uint32_t kVoiceStartedBy = 0, kVoiceMode = 4, kVoiceIndex = 8, kVoiceName = 12, kVoiceOffset = 16,
                   kVoiceLength = 20, kVoiceBytes = 24, kVoiceChecksum = 28, kVoiceStarts = 32;
constexpr uint32_t kVoiceStartedByIndex = 1, kVoiceStartedByName = 2;
constexpr uint32_t kVoiceArchiveNameText = 0x0067DA90; // 32 bytes
constexpr uint32_t kArchiveNameText = 0x0067DAB0;      // 32 bytes
constexpr uint32_t kNameTextSize = 32;
constexpr uint32_t kDictionaryTexels = 0x0067DAD0; // 16 x u32 (0xAARRGGBB)
constexpr uint32_t kDictionaryTexelsFound = 0x0067DB10;
// The game's pointers to the names of its two voice archives: the one the
// voice language word (0x54DD8C) selects when it is not 0, and the other.
constexpr uint32_t kVoiceArchiveNamePointers = 0x0051DD9C; // 2 x u32: other, then language
constexpr uint32_t kVoiceLanguageWord = 0x0054DD8C;
// Split screen (guest/demo_split_screen.h): the demo's own state (players,
// their records, markers), and the game's words it fills where the game
// keeps them: the player list, the player manager word, the game-state
// record word (the game's stat table object, which is its game-state record),
// the mode record word, the five viewport records, the HUD layout size and
// the current viewport number.
// (Below the other run-time data, in the zero-filled part of the data
// section, where a block this large still fits.)
// The game's own sound objects (guest/demo_game_sound.h): a game sound
// object, the point it is heard from, the demo's words, the player creation's
// record and player object, and the second music player's records.
constexpr uint32_t kGameSoundObject = 0x00583000;   // 0x40 bytes
constexpr uint32_t kGameSoundPoint = 0x00583040;    // 3 x f32
constexpr uint32_t kGameSoundWords = 0x00583050;    // 8 x u32
constexpr uint32_t kGameSoundCreation = 0x00583070; // 0x20 bytes; +16 the idle-music argument
constexpr uint32_t kGameSoundPlayer = 0x00583090;   // 0x20 bytes
constexpr uint32_t kIdleMusicPlayer = 0x00583100;   // 0x48 bytes
constexpr uint32_t kIdleMusicStream = 0x00583150;   // 0xB0 bytes
constexpr uint32_t kIdleMusicTrack = 0x00583200;    // 0x54 bytes
constexpr uint32_t kIdleMusicVoice = 0x00583260;    // 0x0C bytes
constexpr uint32_t kIdleMusicName = 0x00583270;     // 16 bytes
// The game's sound channel the demo pans (its record among the 64 at
// 0x558598, 60 bytes each, the buffer handle first).
constexpr uint32_t kPannedChannel = 21; // group 1, low part 5
constexpr uint32_t kPannedChannelRecord = 0x00558598 + 60 * kPannedChannel;

constexpr uint32_t kSplitScreenState = 0x00670000;
constexpr uint32_t kSplitScreenStateSize = 0xE00;
constexpr uint32_t kPlayerSlotListWords = 0x00544EB4; // begin, end
constexpr uint32_t kPlayerManagerWord = 0x00537770;
constexpr uint32_t kGameStateWord = 0x0054963C;
constexpr uint32_t kModeRecordWord = 0x005496E4;
constexpr uint32_t kStatTable = 0x00544FB8; // 1832 bytes, then two 76-byte stat records
constexpr uint32_t kStatTableSize = 1832 + 2 * 76;
constexpr uint32_t kViewportRecords = 0x004E5D80; // 5 x 48 bytes
constexpr uint32_t kHudLayoutSize = 0x00541A5C;   // u32 width, height
constexpr uint32_t kCurrentViewport = 0x00541A50;
// The per-player hooks' records (guest/demo_player_hooks.h), below the
// split screen's state, and the game's data they use where the game keeps
// it: the button word of the pad-state rows, the radius factor of proximity objects (in the read-only data).
constexpr uint32_t kPlayerHooksState = 0x0066E000;
constexpr uint32_t kPlayerHooksStateSize = 0x800;
constexpr uint32_t kPadButtonWord = 8; // in a pad-state row (kPadStateRows below)
constexpr uint32_t kRadiusFactor = 0x00448F28;
constexpr uint32_t kProximityTestRoutine = 0x002595A0;    // cdecl (holder of the object); al; the demo's own
constexpr uint32_t kPlayerStateStepRoutine = 0x0006DC20;  // this-call on a state object, f32 step; the demo's own
constexpr uint32_t kPlayerMessageRoutine = 0x0006DD00;    // this-call on a player, the message; the demo's own
constexpr uint32_t kViewportSetupRoutine = 0x003CC6B0;    // cdecl, no arguments; the demo's own
constexpr uint32_t kPlayerStatRecordRoutine = 0x00173AF0; // this-call on the stat table, one argument: the index

// The gameplay (guest/demo_gameplay.h): the player (its gauges at +0x70C,
// its up vector at +232, its controller link word at +536), the link
// (record word +16), the gauge routine's object (the player at +40), the
// jump's object (the player at +4) and the demo's own state (the previous
// held buttons of record 0, the jump count, the flag that it runs). The game
// data it reads: the three tuning values the alternative gameplay changes
// (the game's own in the image, the writer puts them there), the stage's
// music words, and the game's music names in the read-only data (stored at
// set-up). The alternative gameplay's other writes into the data section
// are listed with the game data so nothing of the demo's lies under them.
constexpr uint32_t kGameplayPlayer = 0x00600000;
constexpr uint32_t kGameplayPlayerSize = 0x800;
constexpr uint32_t kGameplayLink = 0x00600800; // 0x20 bytes
constexpr uint32_t kGaugeOwner = 0x00600820;   // 0x30 bytes
constexpr uint32_t kJumpObject = 0x00600850;   // 8 bytes
constexpr uint32_t kGameplayState = 0x00600860;
constexpr uint32_t kGameplayStateSize = 16;
constexpr uint32_t kTuningFloatA = 0x004EBE4C, kTuningFloatB = 0x00525190, kTuningWord = 0x00524198;
constexpr float kGameTuningFloatA = 30.0f, kGameTuningFloatB = 4.0f;
constexpr uint32_t kGameTuningWord = 5;
constexpr uint32_t kStageMusicWords[2] = {0x0051DC9C, 0x0051DCA4};
constexpr uint32_t kStageVocalWords = 0x005297A4; // two u32
constexpr uint32_t kGameMusicNames[4] = {0x00446F04, 0x004470D4, 0x004470E4, 0x00447114};
constexpr uint32_t kGameMusicNameSize = 16;
constexpr uint32_t kMusicDigitByte = 0x0043485A;
// The pause menu (guest/demo_pause_menu.h): its routines, the game's
// pause-menu object (ecx of the three pause routines; state +48, cursor +56,
// suspended +60, restart available +61, input active +77), the demo's own
// phase record and the game's pad-state rows and pause-player word.
constexpr uint32_t kPauseMenuUpdate = 0x0005AEE0;  // this-call on the menu
constexpr uint32_t kPauseMenuInput = 0x0005AAF0;   // this-call on the menu; eax the result
constexpr uint32_t kPauseButtonCheck = 0x0005A240; // this-call on the menu; al
constexpr uint32_t kButtonHeldTest = 0x002A7F30;   // cdecl (buttons, pad); al
constexpr uint32_t kPauseMenuObject = 0x0066F000;  // 80 bytes
constexpr uint32_t kPauseMenuObjectSize = 80;
constexpr uint32_t kPausePhaseState = 0x0066F080; // the demo's phase record
constexpr uint32_t kPausePhaseStateSize = 0x80;
constexpr uint32_t kPadStateRows = 0x005355A0; // 4 x 40 bytes; buttons at +8
constexpr uint32_t kPadStateRowSize = 40;
constexpr uint32_t kPausePlayerWord = 0x005356E4; // u32
// The quit confirmation (0x5A7B0) asks the game's prompt routine (0x2A5B60,
// stdcall: message index, window, default button; 0 while asking, 2 yes,
// 1 no), which shows game message 0 (5523, Yes and No) in the demo's
// message window and updates it through 0x2A5DD0. The window's placement
// and the open-window word the pause list hides under are the game's.
constexpr uint32_t kQuitConfirmation = 0x0005A7B0; // this-call on the menu
constexpr uint32_t kPromptRoutine = 0x002A5B60;
constexpr uint32_t kMessageWindowUpdate = 0x002A5DD0; // this-call on the window
constexpr uint32_t kMessageWindowObject = 0x0066F100; // 32 bytes: index +12, cursor +16, opening +24
constexpr uint32_t kOpenWindowHolder = 0x0066F120;    // u32: the window while it is open
constexpr uint32_t kOpenWindowWord = 0x00541F1C;      // u32: -> kOpenWindowHolder
constexpr uint32_t kMessageCentreScale = 0x0047AB04;  // f32, then the message records (36 bytes each)
constexpr uint32_t kMessageRecords = 0x0047AB08;
constexpr uint32_t kMessageButtonRows = 0x0047B608;  // {f32 first x, f32 step} per button count
constexpr uint32_t kMessagePlacement = 0x00529BE4;   // f32 x, y, text x, text y
constexpr uint32_t kMessageScreenScale = 0x0042A9B4; // f32 (read-only data)
constexpr uint32_t kMessageButtonTop = 0x0042BD24;   // f32 (read-only data)
// The list scene's project file (relative to the game folder; created by
// path) and the scene the host's flag table flags 0x400 | 0x2000.
constexpr const char* kPauseProjectFile = "csdFiles/DemoPause.xncp";
// The game and stage fixes (guest/demo_stage_fixes.h): the demo's block of
// motion data, model, object and collision mesh, and the game's words that
// head its skeleton records, skeleton names and motion tables.
constexpr uint32_t kStageFixesData = 0x00590000;
constexpr uint32_t kStageFixesDataSize = 0x2000;
constexpr uint32_t kSkeletonRecordsWord = 0x0057C43C;
constexpr uint32_t kSkeletonNamesWord = 0x0057C440;
constexpr uint32_t kMotionTablesWord = 0x0057C690;
constexpr uint16_t kFirstDemoMotion = 100;

// Every piece of the demo's run-time data above, with its size: no two may
// share a byte (a record written over another's word shows up far from its
// cause), and all lie in the data section.
// The achievement conditions (guest/demo_achievements.h): the game data the
// detectors read, where the game keeps it (the mode word is kGameMode, the
// stage timer the first of kTimers), and the routines with detection
// compiled in or run by a detector.
constexpr uint32_t kStageWord = 0x0054DDD8;    // u32 stage and result word
constexpr uint32_t kOutcomeWord = 0x0054DDDC;  // u32 outcome id of mode 1
constexpr uint32_t kVariantWord = 0x0054DDF4;  // u32 variant word
constexpr uint32_t kOutcomeTable = 0x004EB250; // 10 u32 outcome ids
constexpr uint32_t kOutcomeTableCount = 10;
constexpr uint32_t kStageResultRoutine = 0x0016EDE0; // cdecl (state); state kStageResultState calls 0x2378B0
constexpr uint32_t kStageResultState = 3;
constexpr uint32_t kStageClearRoutine = 0x002378B0;    // cdecl, no arguments (a stand-in the host replaces)
constexpr uint32_t kRecordCountRoutine = 0x00237950;   // cdecl, no arguments; the record in esi
constexpr uint32_t kOutcomeRecordRoutine = 0x0023D560; // cdecl (outcome byte); the record in esi
constexpr uint32_t kTableCompleteRoutine = 0x001B2C30; // cdecl, no arguments (a stand-in the host replaces)
constexpr uint32_t kPlayerStateRoutine = 0x001D0900;   // stdcall (one word) (a stand-in the host replaces)
constexpr uint32_t kPlayerSetUpRoutine = 0x00096AD0;   // this-call on a player object (the slot hooks record it)
constexpr uint32_t kPlayerDestroyRoutine = 0x00096B50; // this-call on a player object
// The demo's own side: a game record (the collection table at +0x2D4, 23
// rows of 96 bytes with five entries each; the count at +0x16CC; the outcome
// bits at +0x1710) and a player object with its two linked objects.
constexpr uint32_t kAchievementRecord = 0x00640000;
constexpr uint32_t kAchievementRecordSize = 0x1720;
constexpr uint32_t kAchievementPlayer = 0x00642000; // 0x240 bytes; +0x22C -> kAchievementLinked
constexpr uint32_t kAchievementLinked = 0x00642240; // 0x40 bytes; +0x30 -> kAchievementState
constexpr uint32_t kAchievementState = 0x00642280;  // 0x20 bytes; +0x10 the state word

struct DataRange {
    uint32_t address, size;
};
constexpr DataRange kRunTimeData[] = {
    {kBootOwner, 8},
    {kBootSequence, 0x68},
    {kSequenceState, 4},
    {kMoviePlayer, 16},
    {kLivesRecord, 8},
    {kDemandObject, 0x19C},
    {kStoryProgress, 4},
    {kStoryEventsPlayed, 4},
    {kStoryEventRecords, 8 * (kStoryEventCount + kStoryEventSecondRecords)},
    {kOtherRecord, 8},
    {kRootObject, kObjectSize},
    {kObjectPools, kSharedThreads* kObjectsPerThread* kObjectSize},
    {kObjectsLinked, 4 * kSharedThreads},
    {kObjectSteps, 4 * kSharedThreads},
    {kDirtyFrames, kSharedThreads* kFramesPerThread* kFrameSize},
    {kDemoCamera, 16},
    {kCsdStack, 12},
    {kCsdStackEntries, 4 * kCsdStackCapacity},
    {kFramesSynced, 4},
    {kCsdUpdatesRun, 4},
    {kCameraUpdatesRun, 4},
    {kFrameCounter, 4},
    {kGameLoopThreadHandle, 4},
    {kPortStates, 4 * kPortStateSize},
    {kVibrationPacket, 70},
    {kDrawingBlockWord, 4},
    {kTextureRecords, 8},
    {kButtonTextureRecord, 4},
    {kLockedRasterWord, 4},
    {kSoundSystemObject, 64},
    {kCueObject, 64},
    {kTitleMenuObject, 36},
    {kTitleOptionsEntryObject, 8},
    {kTitleOptionsState, 4},
    {kTitleOptionsScreenRuns, 4},
    {kTitleScreenObject, 16},
    {kTitleScreenRuns, 4},
    {kTitleStartPressed, 4},
    {kTrackMask, 8},
    {kTextChainA, 4},
    {kTextChainB, 0x60},
    {kTextTable, 4 + kTextEntrySize* kTextTableCapacity},
    {kTrackTitles, kTrackTitlesSize},
    {kTrackFileNames, kTrackFileNamesSize},
    {kTrackToneHandle, 4},
    {kTrackToneData, 4},
    {kWorkEventHandle, 4},
    {kWorkerThreadHandle, 4},
    {kJobsQueued, 4},
    {kJobsDone, 4},
    {kWorkerStop, 4},
    {kGameLoopTimeout, 8},
    {kGameLoopDelay, 8},
    {kDoneRecord, 32},
    {kJobSection, 28},
    {kSaveRecord, 16},
    {kFileText, kFileTextSize},
    {kFindRecord, 320},
    {kFileWord, 4},
    {kSoundDeviceHandle, 4},
    {kSoundBufferHandles, 0x1C},
    {kSoundOut, 16},
    {kSoundWaveFormat, 20},
    {kSoundDescription, 20},
    {kSoundListener, 64},
    {kSoundRingPhase, 4},
    {kSoundToneData, 4},
    {kSoundClickData, 4},
    {kSoundRingRefills, 4},
    {kSoundOneShotDone, 4},
    {kSoundMusicPlayer, 0x48},
    {kSoundMusicStream, 0xB0},
    {kSoundMusicTrack, 0x54},
    {kSoundMusicVoice, 0x0C},
    {kSoundMusicStreamName, 16},
    {kWalker, kWalkerSize},
    {kWalkerSub, kWalkerSubSize},
    {kTickObject, 16},
    {kTimedObject, 16},
    {kGatedObject, kGatedObjectSize},
    {kGameClock, kGameClockSize},
    {kThrownObject, 0x60},
    {kDecayObject, 0x50},
    {kCountdownObject, kCountdownObjectSize},
    {kAnimationObject, 0x20},
    {kTurningObject, kTurningObjectSize},
    {kTurnVector, 12},
    {kHoldObject, kHoldObjectSize},
    {kDeltaTimeRecord, kDeltaTimeRecordSize},
    {kUiScenesState, kUiScenesStateSize},
    {kDisplayModeRecord, 12},
    {kCutsceneObject, 0x60},
    {kCutsceneKeyList, 0x14},
    {kCutsceneKeyEntry, 40},
    {kCutsceneCutKeys, 8 * kCutsceneKeyCount},
    {kCutsceneTrack, 12},
    {kCutsceneTrackKeys, 20 * kCutsceneKeyCount},
    {kCutsceneSoundObject, 0x70},
    {kCutsceneMusicPlayer, 0x48},
    {kCutsceneMusicStream, 0xB0},
    {kCutsceneMusicTrack, 0x54},
    {kCutsceneMusicVoice, 0x0C},
    {kCutsceneMusicName, 16},
    {kFadeTween, 0x30},
    {kFadeOwner, 4},
    {kFadeSignal, 4},
    {kFadeLevel, 4},
    {kCutsceneQuad, 0x70},
    {kPlayerController, 0x60},
    {kPlayerObjects, 2 * kPlayerObjectSize},
    {kPlayerPointer, 4},
    {kArchiveObject, kArchiveObjectSize},
    {kArchiveCompletion, 12},
    {kVoiceStream, kVoiceStreamSize},
    {kVoiceArchiveNameText, kNameTextSize},
    {kArchiveNameText, kNameTextSize},
    {kDictionaryTexels, 64},
    {kDictionaryTexelsFound, 4},
    {kAspectSceneWord, 4},
    {kSplitScreenState, kSplitScreenStateSize},
    {kGameplayPlayer, kGameplayPlayerSize},
    {kGameplayLink, 0x20},
    {kGaugeOwner, 0x30},
    {kJumpObject, 8},
    {kGameplayState, kGameplayStateSize},
    {kPlayerHooksState, kPlayerHooksStateSize},
    {kStageFixesData, kStageFixesDataSize},
    {kAchievementRecord, kAchievementRecordSize},
    {kAchievementPlayer, 0x240},
    {kAchievementLinked, 0x40},
    {kAchievementState, 0x20},
    {kGameSoundObject, 0x40},
    {kGameSoundPoint, 12},
    {kGameSoundWords, 0x20},
    {kGameSoundCreation, 0x20},
    {kGameSoundPlayer, 0x20},
    {kIdleMusicPlayer, 0x48},
    {kIdleMusicStream, 0xB0},
    {kIdleMusicTrack, 0x54},
    {kIdleMusicVoice, 0x0C},
    {kIdleMusicName, 16},
};
// The game data the demo keeps at the game's own addresses (which the host
// reads or writes there): checked together with the run-time data above.
constexpr DataRange kGameData[] = {
    {kControllerHandles, 16},
    {kTlsIndexVariable, 4},
    {kFrameTime, 4},
    {::Config::kGuestLanguageWord, 4},
    {::Config::kGuestLanguageWordCopy, 4},
    {kGameMode, 4},
    {kMusicPlayerWord, 4},
    {kStoryEventTable, kStoryEventRows* kStoryEventRowSize},
    {kPendingEventQueue, 8 * kPendingEventCapacity},
    {kPendingEventCount, 4},
    {kStartLevelWord, 4},
    {kSequenceStatePointer, 4},
    {kMoviePlayerPointer, 4},
    {kDemandObjectPointer, 4},
    {kStartFields, kStartFieldsSize},
    {kLivesStamp, 4},
    {kObjectCount, 4},
    {kObjectDefaultWord, 4},
    {kDirtyFrameList, 8},
    {kCurrentCamera, 4},
    {kCameraBeginUpdateWord, 4},
    {kCameraEndUpdateWord, 4},
    {kCsdStackWord, 4},
    {kTimingWords, kTimingWordsSize},
    {kTickCapWord, 4},
    {kFrameRateWord, 4},
    {kFrameCounters, 8},
    {kTimers, kTimersSize},
    {kStageStopByte, 1},
    {kTimeExtras, 8},
    {kTimingFlagBytes[0], 1},
    {kTimingFlagBytes[1], 1},
    {kTimingFlagBytes[2], 1},
    {kHudDisplayWord, 4},
    {kPauseMenuObject, kPauseMenuObjectSize},
    {kPausePhaseState, kPausePhaseStateSize},
    {kPadStateRows, 4 * kPadStateRowSize},
    {kPausePlayerWord, 4},
    {kMessageWindowObject, 32},
    {kOpenWindowHolder, 4},
    {kOpenWindowWord, 4},
    {kMessageCentreScale, 4 + 36},
    {kMessageButtonRows + 16, 8},
    {kMessagePlacement, 16},
    {kSecondMusicPlayerWord, 4},
    {kCutsceneFrame, 4},
    {kGameRecordWord, 4},
    {kTextTableWord, 4},
    {kTrackNameTable, 4 * kTrackCount},
    {kMusicManagerObject, 4},
    {kMusicManagerGuard, 1},
    {kMusicManagerWord, 4},
    {kSoundSystemWord, 4},
    {kVoiceArchiveNamePointers, 8},
    {kVoiceLanguageWord, 4},
    {kImmediatePrimitiveTypes, 4 * kImmediatePrimitiveKinds},
    {kCurrentTransform, 64},
    {kPlayerSlotListWords, 8},
    {kPlayerManagerWord, 4},
    {kGameStateWord, 4},
    {kModeRecordWord, 4},
    {kStatTable, kStatTableSize},
    {kViewportRecords, 5 * 48},
    {kHudLayoutSize, 8},
    {kCurrentViewport, 4},
    {kSkeletonRecordsWord, 8},
    {kMotionTablesWord, 4},
    {kStageWord, 4},
    {kOutcomeWord, 4},
    {kVariantWord, 4},
    {kOutcomeTable, 4 * kOutcomeTableCount},
    {kPannedChannelRecord, 60},
    {0x0051DD80, 4}, // the voice language in use, which the voice-language reload writes
    // The guest constants of the per-step rules in the data section
    // (guest/delta_time_routines.h).
    {0x0047B698, 32},
    {0x0047BBC8, 4},
    {0x0047C080, 4},
    {0x0047C9F4, 4},
    {0x0047E0A4, 4},
    {0x004F9984, 12},
    {0x0051CC1C, 28},
    {0x0051CCD4, 4},
    {0x0051CD10, 172},
    {0x0054BED8, 4},
    {0x005601C4, 12},
    // The gameplay's (above), and the alternative gameplay's other words in
    // the data section.
    {kStageMusicWords[0], 4},
    {kStageMusicWords[1], 4},
    {kStageVocalWords, 8},
    {kTuningFloatA, 4},
    {0x004EC3A8, 4},
    {0x004EC7FC, 8},
    {0x004ECDFC, 4},
    {0x004ED19C, 4},
    {0x004ED69C, 4},
    {0x00522BD4, 0x00524220 - 0x00522BD4}, // the u32 values, kTuningWord among them
    {0x005247B4, 4},                       // doubled around 0x2621A0
    {0x005247C0, 4},
    {kTuningFloatB, 4},
};
// The game's constants the demo keeps in the read-only data, past the
// writer's configuration record (it stores them at set-up): checked apart,
// as they lie outside the data section, against each other.
constexpr DataRange kGameConstants[] = {
    {kCutsceneRate, 4},
    {kMusicDigitByte, 1},
    {kGameMusicNames[0], kGameMusicNameSize},
    {kGameMusicNames[1], kGameMusicNameSize},
    {kGameMusicNames[2], kGameMusicNameSize},
    {kGameMusicNames[3], kGameMusicNameSize},
    {kRadiusFactor, 4},
    {kMessageScreenScale, 4},
    {kMessageButtonTop, 4},
};
constexpr size_t kDataRangeCount = std::size(kRunTimeData) + std::size(kGameData);
constexpr const DataRange& DataRangeAt(size_t i) {
    return i < std::size(kRunTimeData) ? kRunTimeData[i] : kGameData[i - std::size(kRunTimeData)];
}
constexpr bool RunTimeDataIsDisjoint() {
    for (size_t i = 0; i < kDataRangeCount; ++i) {
        const DataRange& a = DataRangeAt(i);
        if (a.address < kDataAddress || a.address + a.size > kImageEnd) return false;
        for (size_t j = i + 1; j < kDataRangeCount; ++j) {
            const DataRange& b = DataRangeAt(j);
            if (a.address < b.address + b.size && b.address < a.address + a.size) return false;
        }
    }
    for (const DataRange& c : kGameConstants) {
        if (c.address < kRdataAddress + kRdataRawSize || c.address + c.size > kDataAddress) return false;
        for (const DataRange& other : kGameConstants)
            if (&c != &other && c.address < other.address + other.size && other.address < c.address + c.size)
                return false;
    }
    return true;
}
static_assert(RunTimeDataIsDisjoint(), "two pieces of the demo's data overlap");

// Sections, in file order.
constexpr uint32_t kTextSize = kRdataAddress - kTextAddress;
constexpr uint32_t kRdataSize = kDataAddress - kRdataAddress;
constexpr uint32_t kDataSize = kImageEnd - kDataAddress;

} // namespace demo
