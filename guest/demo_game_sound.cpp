/*
 * Plays test tones through guest sound routines and logs the level read back from the game's sound
 * object. StartDemoGameSound mutes the demo's other buffers and starts only the stepped tone;
 * StepDemoGameSound then advances a step counter every 60 calls, and on reaching step 6 starts the
 * panned channel and creates the player object. Progress, handles and heap blocks are kept in
 * guest words, and kRunning gates stepping, stopping and the two routines that start sounds. The
 * sub_ functions are entered with guest arguments and return by the guest's calling conventions.
 */
#include "guest/demo_game_sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "base/log.h"
#include "guest/demo_layout.h"
#include "guest/demo_sound.h"
#include "guest/guest_call_site.h"
#include "runtime/guest_memory.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The game's sound routines the demo calls.
constexpr uint32_t kSetSoundVolume = 0x0025FD60;       // this-call on the sound object (game volume)
constexpr uint32_t kUpdateDistanceVolume = 0x0025FEC0; // this-call on the sound object (point)
constexpr uint32_t kSetChannelPan = 0x0025B280;        // (pan, group, low part)
constexpr uint32_t kChannelStart = 0x0025F120;         // (sound, flags, group, low part, pan switch)
constexpr uint32_t kMusicUpdate = 0x0025A960;          // cdecl, no arguments
constexpr uint32_t kPlayerCreate = 0x0008E690;         // stdcall (index, character, 0, kind switch)
constexpr uint32_t kPlayerCreateEnd = 0x0008E9A0;      // this-call on the player object
constexpr uint32_t kIdleMusicOn = 0x0025A720;
constexpr uint32_t kIdleMusicOff = 0x0025A790;

// Game sound object fields.
constexpr uint32_t kObjectHandle = 0x08;
constexpr uint32_t kObjectPositional = 0x21;
constexpr uint32_t kObjectVolume = 0x10;
constexpr uint32_t kObjectStatus = 0x00;

// The demo's words (demo::kGameSoundWords).
constexpr uint32_t kRunning = demo::kGameSoundWords + 0x00;    // the sounds are running
constexpr uint32_t kToneData = demo::kGameSoundWords + 0x04;   // heap block of the 1,050 Hz tone
constexpr uint32_t kPanData = demo::kGameSoundWords + 0x08;    // heap block of the channel's tone
constexpr uint32_t kIdleHandle = demo::kGameSoundWords + 0x10; // the idle music's buffer
constexpr uint32_t kStep = demo::kGameSoundWords + 0x18;       // 0: game volume 100; 1-5: the distances
constexpr uint32_t kStepFrames = demo::kGameSoundWords + 0x1C; // frames the step has been held

constexpr uint32_t kRate = 22050;
constexpr uint32_t kToneFrames = kRate / 2;
// Samples are 16-bit mono, so 11,025 frames take 22,050 bytes. The loop holds whole periods of
// each tone: 525 at 1,050 Hz, 735 at 1,470 Hz and 1,225 at 2,450 Hz. A changed frequency or length
// must keep that.
constexpr uint32_t kToneBytes = kToneFrames * 2;
constexpr uint32_t kPlayLooping = 1;
constexpr uint32_t kLockEntireBuffer = 2;
constexpr int8_t kHardLeft = -127;
// The channel number is split into its upper part and low four bits, as the routines take it: 21
// gives group 1 and low part 5.
constexpr uint32_t kChannelGroup = demo::kPannedChannel >> 4;
constexpr uint32_t kChannelLow = demo::kPannedChannel & 0xF;
// One step at game volume plus five distances gives 6. Steps 0 to 5 are the tone's levels, 6 is
// the channel and idle music, and 7 means finished.
constexpr uint32_t kStepCount = 1 + std::size(demo::kGameSoundDistances);
constexpr uint32_t kDemoBufferCount = 5; // guest/demo_sound.cpp's
constexpr int32_t kMuted = -10000;

uint32_t Word(const uint8_t* base, uint32_t address) {
    return GuestLoad<uint32_t>(base, address);
}

uint32_t Library(X86Context& ctx, uint8_t* base, uint32_t routine, std::initializer_list<uint32_t> args) {
    return CallGuestFromGuest(ctx, base, routine, args, GuestConvention::Stdcall);
}

// A method call of the game's (ecx = `object`), the caller's ecx kept.
uint32_t Method(X86Context& ctx, uint8_t* base, uint32_t routine, uint32_t object,
                std::initializer_list<uint32_t> args) {
    // The object travels in ecx, not among the stack words in `args`, so the register is borrowed
    // for the call and put back.
    const uint32_t ecx = ctx.ecx;
    ctx.ecx = object;
    const uint32_t result = CallGuestFromGuest(ctx, base, routine, args, GuestConvention::Stdcall);
    ctx.ecx = ecx;
    return result;
}

void WriteTone(uint8_t* base, uint32_t at, uint32_t frames, double frequency) {
    // The expression is double throughout, so i / kRate loses no fraction, and the peak of 5000
    // fits int16_t. At 1,050 Hz a period is 21 samples, so the loop's end runs straight into
    // sample 0.
    for (uint32_t i = 0; i < frames; ++i)
        GuestStore<int16_t>(base, at + 2 * i, static_cast<int16_t>(5000 * std::sin(2 * kPi * frequency * i / kRate)));
}

// A static looped tone in the game's memory: its handle, 0 when none.
uint32_t MakeStaticTone(X86Context& ctx, uint8_t* base, uint32_t handleWord, uint32_t dataWord, double frequency) {
    const uint32_t data = Library(ctx, base, demo::kHeapAllocRoutine, {0, 0, kToneBytes});
    // Stored before anything else can fail, so StopDemoGameSound can free the block even if no
    // buffer is made. A failed allocation leaves 0, which it skips.
    GuestStore<uint32_t>(base, dataWord, data);
    if (!data) return 0;
    WriteTone(base, data, kToneFrames, frequency);
    CreateDemoPcmBuffer(ctx, base, handleWord, 1, kRate, 16, kToneBytes, 0);
    // The new handle is picked up from guest memory. Both callers clear that word beforehand, so
    // an old handle cannot pass for a new one.
    const uint32_t handle = Word(base, handleWord);
    if (handle) Library(ctx, base, demo::kBufferSetBufferData, {handle, data, kToneBytes});
    return handle;
}

void LogStepLevel(const uint8_t* base, uint32_t step) {
    const auto mB = GuestLoad<int32_t>(base, demo::kGameSoundObject + kObjectVolume);
    if (step == 0) {
        LogInfo("Demo", "Game sound: level {} mB at game volume 100", mB);
        return;
    }
    LogInfo("Demo", "Game sound: distance {} units, level {} mB, status 0x{:X}", demo::kGameSoundDistances[step - 1],
            mB, Word(base, demo::kGameSoundObject + kObjectStatus));
}

// The tone heard from the step's distance (the same call every frame).
void HearFromStepDistance(X86Context& ctx, uint8_t* base, uint32_t step) {
    // Only the point's first word changes; the other two stay 0 from StartSteppedTone. `step` must
    // be 1 to 5, because the table is indexed with step - 1.
    GuestStore<float>(base, demo::kGameSoundPoint, demo::kGameSoundDistances[step - 1]);
    Method(ctx, base, kUpdateDistanceVolume, demo::kGameSoundObject, {demo::kGameSoundPoint});
}

void StartSteppedTone(X86Context& ctx, uint8_t* base) {
    const uint32_t o = demo::kGameSoundObject;
    // The clear must come first: MakeStaticTone writes the handle into this same object, and a
    // later clear would lose it.
    std::memset(base + o, 0, 0x40);
    std::memset(base + demo::kGameSoundPoint, 0, 12);
    if (!MakeStaticTone(ctx, base, o + kObjectHandle, kToneData, demo::kGameSoundTone)) {
        LogError("Demo", "Game sound: the tone could not be made.");
        return;
    }
    // The volume is set before playback starts, so the tone does not begin at another level.
    Method(ctx, base, kSetSoundVolume, o, {100});
    LogStepLevel(base, 0);
    Library(ctx, base, demo::kBufferPlay, {Word(base, o + kObjectHandle), 0, 0, kPlayLooping});
}

void StartPannedChannel(X86Context& ctx, uint8_t* base) {
    // Sixty bytes is the record spacing sub_0x0025F120 uses, and the handle goes into the first
    // word, where that function reads it.
    std::memset(base + demo::kPannedChannelRecord, 0, 60);
    if (!MakeStaticTone(ctx, base, demo::kPannedChannelRecord, kPanData, demo::kPannedChannelTone)) {
        LogError("Demo", "Game sound: the channel's tone could not be made.");
        return;
    }
    // The pan is sign-extended to a full stack word, so -127 is passed as 0xFFFFFF81. It is set
    // ahead of the start so that it is in place when the channel begins to play.
    CallGuestFromGuest(ctx, base, kSetChannelPan,
                       {static_cast<uint32_t>(static_cast<int32_t>(kHardLeft)), kChannelGroup, kChannelLow},
                       GuestConvention::Stdcall);
    CallGuestFromGuest(ctx, base, kChannelStart, {0, 0, kChannelGroup, kChannelLow, 1}, GuestConvention::Stdcall);
}

void CreatePlayerObject(X86Context& ctx, uint8_t* base) {
    std::memset(base + demo::kGameSoundCreation, 0, 0x20);
    std::memset(base + demo::kGameSoundPlayer, 0, 0x20);
    GuestStore<uint32_t>(base, demo::kGameSoundCreation + 16, demo::kIdleMusicArgument);
    // The creation record's address is passed in ebx beside the four stack words, so the caller's
    // ebx is saved and restored.
    const uint32_t ebx = ctx.ebx;
    ctx.ebx = demo::kGameSoundCreation;
    CallGuestFromGuest(ctx, base, kPlayerCreate, {0, 0, 0, 1}, GuestConvention::Stdcall);
    ctx.ebx = ebx;
    LogInfo("Demo", "Game sound: player object created");
}

// A zero word means there is nothing to release. Clearing it at the end makes a repeated call
// harmless to the handle and lets a failed creation pass through.
void ReleaseBuffer(X86Context& ctx, uint8_t* base, uint32_t handleWord) {
    const uint32_t handle = Word(base, handleWord);
    if (!handle) return;
    Library(ctx, base, demo::kBufferStop, {handle});
    Library(ctx, base, demo::kBufferRelease, {handle});
    GuestStore<uint32_t>(base, handleWord, 0);
}

} // namespace

// The demo's channel start (stdcall: sound, flags, channel group, low part,
// pan switch): plays the channel's buffer looping while the demo's sounds
// run. Recorded as the stand-ins are.
void sub_0x0025F120(X86Context& ctx, uint8_t* base) {
    RecordStandInCall(kChannelStart, ctx, base, 0);
    // The group is signed: group 1 with low part 5 gives 5 | 16 = 21, while a group byte of 0xFF
    // is -1 and gives a negative channel, which the range test rejects.
    const auto group = static_cast<int8_t>(GuestArg(ctx, base, 2));
    const auto low = static_cast<uint8_t>(GuestArg(ctx, base, 3));
    const int channel = (low & 0xF) | (group * 16);
    if (Word(base, kRunning) && channel >= 0 && channel < 64) {
        // Records lie 60 bytes apart, so channel 21 is read 1,260 bytes into the table.
        const uint32_t handle = Word(base, 0x00558598 + 60 * static_cast<uint32_t>(channel));
        if (handle) {
            Library(ctx, base, demo::kBufferPlay, {handle, 0, 0, kPlayLooping});
            LogInfo("Demo", "Game sound: channel {} started", channel);
        }
    }
    ctx.eax = 0;
    GuestReturnStdcall(ctx, 5);
}
TW_TRANSLATED_FUNCTION(0x0025F120, sub_0x0025F120)

// The idle music on (one stack argument): a looped tone streamed by the
// game's second music player, while the demo's sounds run.
void sub_0x0025A720(X86Context& ctx, uint8_t* base) {
    const uint32_t argument = GuestArg(ctx, base, 0);
    RecordStandInCall(kIdleMusicOn, ctx, base, 0);
    // The handle doubles as the "already on" mark, so a repeated call makes no second buffer.
    if (Word(base, kRunning) && !Word(base, kIdleHandle)) {
        CreateDemoPcmBuffer(ctx, base, kIdleHandle, 1, kRate, 16, kToneBytes, 0);
        const uint32_t h = Word(base, kIdleHandle);
        const uint32_t o = demo::kSoundOut;
        // The lock reports the region's address and byte count through the words at `o`; a result
        // of 0 means success.
        if (h && Library(ctx, base, demo::kBufferLock,
                         {h, 0, kToneBytes, o, o + 4, o + 8, o + 12, kLockEntireBuffer}) == 0) {
            const uint32_t region = Word(base, o), size = Word(base, o + 4);
            // The size is in bytes, so half of it is the sample count. The minimum keeps the
            // writing inside the region and within one loop length.
            WriteTone(base, region, std::min(size / 2, kToneFrames), demo::kIdleMusicTone);
            Library(ctx, base, demo::kBufferUnlock, {h, region, size, 0, 0});
            ChainDemoMusicPlayer(base,
                                 {demo::kSecondMusicPlayerWord, demo::kIdleMusicPlayer, demo::kIdleMusicStream,
                                  demo::kIdleMusicTrack, demo::kIdleMusicVoice, demo::kIdleMusicName},
                                 "idle_music", h);
            Library(ctx, base, demo::kBufferPlay, {h, 0, 0, kPlayLooping});
            LogInfo("Demo", "Game sound: idle music {} on", argument);
        }
    }
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0025A720, sub_0x0025A720)

// The idle music off (one stack argument): stops and releases the tone.
void sub_0x0025A790(X86Context& ctx, uint8_t* base) {
    const uint32_t argument = GuestArg(ctx, base, 0);
    RecordStandInCall(kIdleMusicOff, ctx, base, 0);
    if (Word(base, kIdleHandle)) {
        ReleaseBuffer(ctx, base, kIdleHandle);
        // Cleared with the buffer, so the second music player's word does not outlast the handle
        // it was chained to.
        GuestStore<uint32_t>(base, demo::kSecondMusicPlayerWord, 0);
        LogInfo("Demo", "Game sound: idle music {} off", argument);
    }
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0025A790, sub_0x0025A790)

void StartDemoGameSound(X86Context& ctx, uint8_t* base) {
    // Empty handle words are skipped. The level goes over as the bits of a signed value, -10000
    // being 0xFFFFD8F0.
    for (uint32_t b = 0; b < kDemoBufferCount; ++b)
        if (const uint32_t h = Word(base, demo::kSoundBufferHandles + 4 * b))
            Library(ctx, base, demo::kBufferSetVolume, {h, static_cast<uint32_t>(kMuted)});
    // This forgets the handles and blocks the words held, so earlier sounds must be stopped first.
    // kRunning is set before the tone is tried, so StopDemoGameSound still cleans up after a
    // failure.
    std::memset(base + demo::kGameSoundWords, 0, 0x20);
    GuestStore<uint32_t>(base, kRunning, 1);
    StartSteppedTone(ctx, base);
}

void StepDemoGameSound(X86Context& ctx, uint8_t* base) {
    if (!Word(base, kRunning)) return;
    // This comes before the finished test, so the music is still updated after the last step,
    // until the stop.
    CallGuestFromGuest(ctx, base, kMusicUpdate, {}, GuestConvention::Cdecl);
    uint32_t step = Word(base, kStep);
    if (step > kStepCount) return;
    uint32_t frames = Word(base, kStepFrames) + 1;
    // Call 60 enters step 1, call 360 step 6 and call 420 step 7, where the counter stays.
    if (frames >= demo::kGameSoundStepFrames) {
        step += 1;
        frames = 0;
        GuestStore<uint32_t>(base, kStep, step);
        if (step == 1) GuestStore<uint8_t>(base, demo::kGameSoundObject + kObjectPositional, 1);
        if (step < kStepCount) {
            // Applied before the log line so that the logged level belongs to the new distance,
            // not the previous one.
            HearFromStepDistance(ctx, base, step);
            LogStepLevel(base, step);
        } else if (step == kStepCount) {
            // The channel and the idle music come after the steps, so the
            // quietest steps are heard alone.
            LogInfo("Demo", "Game sound: steps done");
            StartPannedChannel(ctx, base);
            CreatePlayerObject(ctx, base);
        }
    }
    // Steps 6 and 7 are clamped to 5, which keeps the tone at 400 units; unclamped they would
    // index past the table.
    if (step >= 1) HearFromStepDistance(ctx, base, std::min(step, kStepCount - 1));
    GuestStore<uint32_t>(base, kStepFrames, frames);
}

bool DemoGameSoundDone(const uint8_t* base) {
    return Word(base, kStep) > kStepCount;
}

void StopDemoGameSound(X86Context& ctx, uint8_t* base) {
    if (!Word(base, kRunning)) return;
    // The idle buffer is not among the releases below; sub_0x0025A790 is what releases it.
    Method(ctx, base, kPlayerCreateEnd, demo::kGameSoundPlayer, {});
    LogInfo("Demo", "Game sound: player object ended");
    ReleaseBuffer(ctx, base, demo::kGameSoundObject + kObjectHandle);
    ReleaseBuffer(ctx, base, demo::kPannedChannelRecord);
    // The buffers were given these blocks as their data, so the blocks are freed only after both
    // buffers are released.
    for (uint32_t word : {kToneData, kPanData}) {
        const uint32_t block = Word(base, word);
        if (block) Library(ctx, base, demo::kHeapFreeRoutine, {0, 0, block});
        GuestStore<uint32_t>(base, word, 0);
    }
    GuestStore<uint32_t>(base, kRunning, 0);
    LogInfo("Demo", "Game sound: released");
}
