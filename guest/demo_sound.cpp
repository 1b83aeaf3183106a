/*
 * Plays a set of generated tones and one ADPCM file through the sound library's guest routines,
 * and logs the results. Samples, formats, handles and progress all live in guest memory, and later
 * calls find a buffer by reading its handle word again. StartDemoSound creates the device and the
 * buffers, UpdateDemoSound keeps the ring filled once per game frame, and StopDemoSound stops and
 * releases everything before the sample memory goes back. The track tone and the scene tone have
 * handles of their own and can come and go in between. The format, description and output words
 * are shared scratch space, so these functions must not overlap.
 */
#include "guest/demo_sound.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "audio/sound_handles.h"
#include "audio/sound_interfaces.h"
#include "base/log.h"
#include "guest/demo_file_access.h"
#include "guest/demo_files.h"
#include "guest/demo_layout.h"
#include "guest/guest_call_site.h"
#include "runtime/guest_memory.h"

namespace {

// The demo's buffers, in the order it makes them.
enum DemoBuffer : uint32_t { kToneLoop, kAdpcmLoop, kRing, kOneShot, kSpatial, kBufferCount };
// Indexed by DemoBuffer, so the names must stay in the enum's order. The same values also pick the
// handle words in guest memory.
constexpr const char* kBufferNames[kBufferCount] = {"tone loop", "ADPCM loop", "ring", "one-shot", "3D"};

// The game library's buffer description flag for a 3D part, its play and
// lock flags.
constexpr uint32_t kDescription3D = 0x10;
constexpr uint32_t kPlayLooping = 1;
constexpr uint32_t kLockFromWriteCursor = 1;
constexpr uint32_t kStatusPlaying = 1;
constexpr uint16_t kFormatPcm = 0x0001;
constexpr uint16_t kFormatXboxAdpcm = 0x0069;

// The sounds.
constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kToneRate = 22050; // 16-bit mono, half a second of 440 Hz
// 11,025 frames hold exactly 220 periods of 440 Hz, so the end of the loop meets its start without
// a jump.
constexpr uint32_t kToneFrames = kToneRate / 2;
// Playing 22,050 Hz samples at 24,000 Hz raises the pitch by the same ratio: 440 Hz is heard at
// about 479 Hz.
constexpr uint32_t kToneLoopRate = 24000; // the tone loop is played a little higher
constexpr uint32_t kClickRate = 11025;    // 8-bit mono, a fifth of a second
constexpr uint32_t kClickBytes = kClickRate / 5;
constexpr uint32_t kRingRate = 48000; // 16-bit stereo, refilled every frame
// 4,096 stereo frames, about 85 ms at 48,000 Hz, or a little over five refills.
constexpr uint32_t kRingBytes = 16384;
constexpr uint32_t kRingFrameBytes = 4;
constexpr uint32_t kRingRefillBytes = 3200; // 800 frames: one 60 Hz game frame
// One period is 80 frames at the ring's rate, so a full refill of 800 frames carries ten whole
// periods.
constexpr double kRingTone = 600.0;         // apart from every other tone of the demo and their overtones

// The routines the translated code reaches by position in a sound object's
// operation table (word 0); the 3D part is the buffer's word 1.
constexpr uint32_t kBufferSetPanSlot = 11;
constexpr uint32_t kPart3DSetPositionSlot = 7;

// All arguments are 32-bit words and the called routine removes them itself, so only stdcall
// routines may go through here.
uint32_t Call(X86Context& ctx, uint8_t* base, uint32_t routine, std::initializer_list<uint32_t> args) {
    return CallGuestFromGuest(ctx, base, routine, args, GuestConvention::Stdcall);
}

// Floats travel in the word list as their bit pattern: 1.5 goes out as 0x3FC00000, where a numeric
// conversion would pass 1.
uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

// Reads the word afresh each time. It is 0 if the library gave no handle, because creation clears
// it first.
uint32_t Handle(const uint8_t* base, DemoBuffer b) {
    return GuestLoad<uint32_t>(base, demo::kSoundBufferHandles + 4 * b);
}

void Report(const char* what, uint32_t result) {
    LogInfo("Demo", "Sound: {}: 0x{:08X}", what, result);
}
void Report(const char* what, DemoBuffer b, uint32_t result) {
    LogInfo("Demo", "Sound: {} ({}): 0x{:08X}", what, kBufferNames[b], result);
}

// The callers take a result of 0 as a failed allocation and then skip the sound.
uint32_t HeapBlock(X86Context& ctx, uint8_t* base, uint32_t bytes) {
    return Call(ctx, base, demo::kHeapAllocRoutine, {0, 0, bytes});
}

// Lays out the wave format and description the game passes, then creates
// a buffer through the library, its handle into the word at `out`.
uint32_t CreateBufferAt(X86Context& ctx, uint8_t* base, uint32_t out, uint16_t tag, uint16_t channels, uint32_t rate,
                        uint16_t bits, uint32_t bytes, uint32_t flags) {
    // Clears the whole format first, because only the tag, channels, rate and bits per sample are
    // filled in; the byte rate and block size stay 0.
    std::memset(base + demo::kSoundWaveFormat, 0, 20);
    GuestStore<uint16_t>(base, demo::kSoundWaveFormat, tag);
    GuestStore<uint16_t>(base, demo::kSoundWaveFormat + 2, channels);
    GuestStore<uint32_t>(base, demo::kSoundWaveFormat + 4, rate);
    GuestStore<uint16_t>(base, demo::kSoundWaveFormat + 14, bits);
    // The description opens with its own size in bytes; the flags, the buffer size and the guest
    // address of the format follow.
    GuestStore<uint32_t>(base, demo::kSoundDescription, 20);
    GuestStore<uint32_t>(base, demo::kSoundDescription + 4, flags);
    GuestStore<uint32_t>(base, demo::kSoundDescription + 8, bytes);
    GuestStore<uint32_t>(base, demo::kSoundDescription + 12, demo::kSoundWaveFormat);
    // Cleared before the call, so a creation that stores nothing leaves 0, which callers can test,
    // and not the handle of an earlier buffer.
    GuestStore<uint32_t>(base, out, 0);
    return Call(ctx, base, demo::kDSoundCreateSoundBuffer,
                {GuestLoad<uint32_t>(base, demo::kSoundDeviceHandle), demo::kSoundDescription, out, 0});
}

// One of the demo's five buffers.
void CreateBuffer(X86Context& ctx, uint8_t* base, DemoBuffer b, uint16_t tag, uint16_t channels, uint32_t rate,
                  uint16_t bits, uint32_t bytes, uint32_t flags = 0) {
    Report("CreateSoundBuffer", b,
           CreateBufferAt(ctx, base, demo::kSoundBufferHandles + 4 * b, tag, channels, rate, bits, bytes, flags));
}

// Writes the ring's next `bytes` bytes of its tone into the two regions Lock
// handed out.
void FillRing(uint8_t* base, uint32_t first, uint32_t firstSize, uint32_t second, uint32_t secondSize) {
    // The phase counts frames written since the start and is kept in guest memory, so each refill
    // goes on where the last one ended and the tone has no jump between them.
    uint32_t phase = GuestLoad<uint32_t>(base, demo::kSoundRingPhase);
    // A ring lock that runs over the end of the buffer comes back in two pieces. If 3,200 bytes
    // are split into 2,000 and 1,200, the loop writes 500 frames, then 300, and the phase rises by
    // 800 in all.
    for (auto [region, size] : {std::pair {first, firstSize}, std::pair {second, secondSize}}) {
        // A region address of 0 is skipped, which covers the usual case of no second piece. Only
        // whole four-byte frames are written, so a shorter remainder at the end of a region is
        // left alone.
        for (uint32_t at = 0; region && at + kRingFrameBytes <= size; at += kRingFrameBytes, ++phase) {
            const auto s = static_cast<int16_t>(4000 * std::sin(2 * kPi * kRingTone * phase / kRingRate));
            // The same sample goes to the left and the right channel.
            GuestStore<int16_t>(base, region + at, s);
            GuestStore<int16_t>(base, region + at + 2, s);
        }
    }
    GuestStore<uint32_t>(base, demo::kSoundRingPhase, phase);
}

// One refill of the ring from its write cursor: Lock, write, Unlock.
uint32_t RefillRing(X86Context& ctx, uint8_t* base, bool report) {
    const uint32_t handle = Handle(base, kRing);
    const uint32_t o = demo::kSoundOut;
    // The four output words receive the first region's address and size, then the second's. The
    // offset is 0 because the flag makes the lock start at the write cursor.
    const uint32_t locked = Call(ctx, base, demo::kBufferLock,
                                 {handle, 0, kRingRefillBytes, o, o + 4, o + 8, o + 12, kLockFromWriteCursor});
    if (report) Report("Lock", kRing, locked);
    // A failed lock leaves the phase and the refill count as they were, so the next refill carries
    // on with the same part of the tone.
    if (locked != 0) return locked;
    const uint32_t first = GuestLoad<uint32_t>(base, o), firstSize = GuestLoad<uint32_t>(base, o + 4);
    const uint32_t second = GuestLoad<uint32_t>(base, o + 8), secondSize = GuestLoad<uint32_t>(base, o + 12);
    FillRing(base, first, firstSize, second, secondSize);
    // Unlock gets back exactly the addresses and sizes that Lock gave, so they are copied out of
    // the scratch words first. The report flag keeps the per-frame refills out of the log.
    const uint32_t unlocked = Call(ctx, base, demo::kBufferUnlock, {handle, first, firstSize, second, secondSize});
    if (report) Report("Unlock", kRing, unlocked);
    GuestStore<uint32_t>(base, demo::kSoundRingRefills, GuestLoad<uint32_t>(base, demo::kSoundRingRefills) + 1);
    return unlocked;
}

void StartListener(X86Context& ctx, uint8_t* base) {
    const uint32_t device = GuestLoad<uint32_t>(base, demo::kSoundDeviceHandle);
    // All the listener's parameters go over as one block, zero but for the distance factor. The
    // single setters follow it, so their values are not replaced by the block's.
    std::memset(base + demo::kSoundListener, 0, 64);
    GuestStore<float>(base, demo::kSoundListener + 4, 1.0f); // the game's distance factor
    Report("SetAllParameters", Call(ctx, base, demo::kDSoundSetAllParameters, {device, demo::kSoundListener, 0}));
    Report("SetRolloffFactor", Call(ctx, base, demo::kDSoundSetRolloffFactor, {device, Bits(1.5f), 0}));
    Report("SetDopplerFactor", Call(ctx, base, demo::kDSoundSetDopplerFactor, {device, Bits(1.0f), 0}));
    Report("SetPosition (listener)",
           Call(ctx, base, demo::kDSoundSetPosition, {device, Bits(0.0f), Bits(0.0f), Bits(0.0f), 0}));
    Report("IgnoredCall", Call(ctx, base, demo::kDSoundIgnoredCall, {1, 2, 3, 4}));
}

// A looped 22,050 Hz tone played in place from the game's memory, a little
// faster, quieter and to the left.
void StartToneLoop(X86Context& ctx, uint8_t* base) {
    const uint32_t bytes = kToneFrames * 2;
    const uint32_t tone = HeapBlock(ctx, base, bytes);
    // Stored even when it is 0, because StartSpatial reads this word later and skips its sound if
    // there is no tone.
    GuestStore<uint32_t>(base, demo::kSoundToneData, tone);
    if (!tone) return;
    for (uint32_t i = 0; i < kToneFrames; ++i)
        GuestStore<int16_t>(base, tone + 2 * i, static_cast<int16_t>(5000 * std::sin(2 * kPi * 440.0 * i / kToneRate)));
    CreateBuffer(ctx, base, kToneLoop, kFormatPcm, 1, kToneRate, 16, bytes);
    const uint32_t h = Handle(base, kToneLoop);
    // The buffer plays straight from this block, so the block must stay allocated until the buffer
    // is released; StopDemoSound frees it after that.
    Report("SetBufferData", kToneLoop, Call(ctx, base, demo::kBufferSetBufferData, {h, tone, bytes}));
    // Volume is in hundredths of a decibel, so this is 6 dB down. The negative number is passed as
    // its two's complement word, 0xFFFFFDA8.
    Report("SetVolume", kToneLoop, Call(ctx, base, demo::kBufferSetVolume, {h, static_cast<uint32_t>(-600)}));
    Report("SetFrequency", kToneLoop, Call(ctx, base, demo::kBufferSetFrequency, {h, kToneLoopRate}));
    // Inlined library code: the pan goes straight to the buffer's operation.
    if (TRNWK_SOUNDBUFFER_Impl* buffer = LookupSoundBuffer(h)) {
        // The operation takes the host-side buffer object, not the guest handle, hence the lookup;
        // an unknown handle gives null and skips the pan. A negative pan moves the sound to the
        // left.
        SoundTableSlot<void (*)(TRNWK_SOUNDBUFFER_Impl*, float)>(buffer, kBufferSetPanSlot)(buffer, -0.5f);
        LogInfo("Demo", "Sound: SetPan by table position ({}) done", kBufferNames[kToneLoop]);
    }
    Report("Play", kToneLoop, Call(ctx, base, demo::kBufferPlay, {h, 0, 0, kPlayLooping}));
}

// The build's Xbox ADPCM sound, decoded by the library, looping its region.
void StartAdpcmLoop(X86Context& ctx, uint8_t* base) {
    const DemoFileBlock file = ReadDemoFile(ctx, base, demo::kSoundFileGuestPath);
    // Starts zeroed and is copied only from a file long enough to hold it, so a missing or short
    // file leaves a magic of 0.
    demo::SoundFileHeader header {};
    if (file.address && file.size >= sizeof header) std::memcpy(&header, base + file.address, sizeof header);
    // The magic is tested before the size on purpose: for a file shorter than the header the
    // unsigned subtraction would wrap to a huge number. The order protects this as long as the
    // expected magic is not 0.
    if (header.magic != demo::kSoundMagic || file.size - sizeof header < header.dataBytes) {
        LogError("Demo", "{} is missing or damaged.", demo::kSoundFileGuestPath);
        FreeDemoBlock(ctx, base, file.address);
        return;
    }
    // Every 36 bytes of ADPCM decode to 130 bytes, which is 65 samples of 16 bits. Dividing first
    // drops an incomplete block: 3,600 bytes are 100 blocks and give 13,000 bytes.
    const uint32_t decoded = header.dataBytes / 36 * 130;
    CreateBuffer(ctx, base, kAdpcmLoop, kFormatXboxAdpcm, header.channels, header.rate, 4, decoded);
    const uint32_t h = Handle(base, kAdpcmLoop);
    // The sample data starts right behind the header, so the address skips the header and the
    // length is the one the header states.
    Report("SetBufferData", kAdpcmLoop,
           Call(ctx, base, demo::kBufferSetBufferData,
                {h, file.address + static_cast<uint32_t>(sizeof header), header.dataBytes}));
    // The library keeps a decoded copy; the file's block goes back.
    FreeDemoBlock(ctx, base, file.address);
    Report("SetLoopRegion", kAdpcmLoop,
           Call(ctx, base, demo::kBufferSetLoopRegion, {h, header.loopStart, header.loopLength}));
    Report("SetVolume", kAdpcmLoop, Call(ctx, base, demo::kBufferSetVolume, {h, static_cast<uint32_t>(-1000)}));
    Report("Play", kAdpcmLoop, Call(ctx, base, demo::kBufferPlay, {h, 0, 0, kPlayLooping}));
}

} // namespace

uint32_t CreateDemoPcmBuffer(X86Context& ctx, uint8_t* base, uint32_t out, uint16_t channels, uint32_t rate,
                             uint16_t bits, uint32_t bytes, uint32_t flags) {
    // Goes through the same scratch format and description as the demo's own buffers. The handle
    // lands in the caller's word at out, and the caller has to stop and release it.
    return CreateBufferAt(ctx, base, out, kFormatPcm, channels, rate, bits, bytes, flags);
}

void ChainDemoMusicPlayer(uint8_t* base, const DemoMusicPlayer& p, const char* streamName, uint32_t handle) {
    constexpr uint32_t kPlayerStream = 0x44, kStreamTrack = 0x0C, kTrackVoice = 0x50, kVoiceBuffer = 0x08;
    constexpr uint32_t kStreamName = 0xAC;
    // Builds the chain a reader follows from the player to its sound: player, stream, track,
    // voice, then the buffer handle in the voice. The name hangs off the stream as a separate
    // block.
    GuestStore<uint32_t>(base, p.player + kPlayerStream, p.stream);
    GuestStore<uint32_t>(base, p.stream + kStreamTrack, p.track);
    GuestStore<uint32_t>(base, p.stream + kStreamName, p.name);
    GuestStore<uint32_t>(base, p.track + kTrackVoice, p.voice);
    GuestStore<uint32_t>(base, p.voice + kVoiceBuffer, handle);
    // Copies the terminating zero too, so the name's block must hold one byte more than the text;
    // "demo_music" needs 11.
    std::memcpy(base + p.name, streamName, std::strlen(streamName) + 1);
    // Written last, so the word leads to the player only once the chain behind it is filled in.
    GuestStore<uint32_t>(base, p.word, p.player);
}

namespace {

// The game's first music player, streaming the ring.
void StartMusicPlayer(uint8_t* base, uint32_t ringHandle) {
    // The addresses are matched to the struct's fields by position, so their order here must
    // follow its declaration.
    ChainDemoMusicPlayer(base,
                         {demo::kMusicPlayerWord, demo::kSoundMusicPlayer, demo::kSoundMusicStream,
                          demo::kSoundMusicTrack, demo::kSoundMusicVoice, demo::kSoundMusicStreamName},
                         "demo_music", ringHandle);
    LogInfo("Demo", "Sound: music player at 0x{:08X} streams the {}", demo::kSoundMusicPlayer, kBufferNames[kRing]);
}

// A ring the game refills every frame, primed with two refills, streamed by
// the game's music player (so it is mixed at the music volume).
void StartRing(X86Context& ctx, uint8_t* base) {
    CreateBuffer(ctx, base, kRing, kFormatPcm, 2, kRingRate, 16, kRingBytes);
    // Fills sound in before Play, so the ring does not start on an empty buffer. Only the first
    // refill is logged.
    RefillRing(ctx, base, true);
    RefillRing(ctx, base, false);
    // Needs the ring's handle, so it comes after the creation. It also comes before Play, so that
    // the ring already belongs to the music player when it starts.
    StartMusicPlayer(base, Handle(base, kRing));
    Report("Play", kRing, Call(ctx, base, demo::kBufferPlay, {Handle(base, kRing), 0, 0, kPlayLooping}));
}

// An 8-bit click played once.
void StartOneShot(X86Context& ctx, uint8_t* base) {
    const uint32_t click = HeapBlock(ctx, base, kClickBytes);
    // Kept in guest memory so that StopDemoSound can free the block once the buffer that plays
    // from it is released.
    GuestStore<uint32_t>(base, demo::kSoundClickData, click);
    if (!click) return;
    for (uint32_t i = 0; i < kClickBytes; ++i) {
        // Falls to about 37 percent after 300 samples and to less than a thousandth at the last of
        // the 2,205, so the click fades out before the data ends.
        const double envelope = std::exp(-double(i) / 300.0);
        // 8-bit PCM is unsigned with silence at 128. An amplitude of 100 keeps the values between
        // 28 and 228, inside the byte.
        base[click + i] = static_cast<uint8_t>(128 + 100 * envelope * std::sin(2 * kPi * 880.0 * i / kClickRate));
    }
    CreateBuffer(ctx, base, kOneShot, kFormatPcm, 1, kClickRate, 8, kClickBytes);
    const uint32_t h = Handle(base, kOneShot);
    Report("SetBufferData", kOneShot, Call(ctx, base, demo::kBufferSetBufferData, {h, click, kClickBytes}));
    Report("Play", kOneShot, Call(ctx, base, demo::kBufferPlay, {h, 0, 0, 0}));
    // Set to all ones beforehand, so that a status the library never wrote stands out in the log.
    GuestStore<uint32_t>(base, demo::kSoundOut, 0xFFFFFFFF);
    Report("GetStatus", kOneShot, Call(ctx, base, demo::kBufferGetStatus, {h, demo::kSoundOut}));
    LogInfo("Demo", "Sound: status ({}) after Play: {}", kBufferNames[kOneShot],
            GuestLoad<uint32_t>(base, demo::kSoundOut));
}

// The tone again, placed in the world: the 3D setters through the library,
// then once more by position in the 3D part's table, as inlined code does.
void StartSpatial(X86Context& ctx, uint8_t* base) {
    // Shares the tone loop's samples, so StartToneLoop must have run before and the block must
    // outlive both buffers.
    const uint32_t tone = GuestLoad<uint32_t>(base, demo::kSoundToneData);
    if (!tone) return;
    CreateBuffer(ctx, base, kSpatial, kFormatPcm, 1, kToneRate, 16, kToneFrames * 2, kDescription3D);
    const uint32_t h = Handle(base, kSpatial);
    Report("SetBufferData", kSpatial, Call(ctx, base, demo::kBufferSetBufferData, {h, tone, kToneFrames * 2}));
    Report("SetMinDistance", kSpatial, Call(ctx, base, demo::kBufferSetMinDistance, {h, Bits(2.0f), 0}));
    Report("SetMaxDistance", kSpatial, Call(ctx, base, demo::kBufferSetMaxDistance, {h, Bits(100.0f), 0}));
    // From a listener at the origin, (3, 0, 4) is 5 units away, between the minimum distance of 2
    // and the maximum of 100. The second position below, (6, 0, 8), lies in the same direction at
    // 10 units.
    Report("SetPosition", kSpatial,
           Call(ctx, base, demo::kBufferSetPosition, {h, Bits(3.0f), Bits(0.0f), Bits(4.0f), 0}));
    if (TRNWK_SOUNDBUFFER_Impl* buffer = LookupSoundBuffer(h)) {
        TRNWK_SOUND3DBUFFER_Impl* part;
        // Takes the pointer that follows the operation table pointer at the start of the buffer
        // object. Copying the bytes avoids reading the object through an unrelated pointer type.
        std::memcpy(&part, reinterpret_cast<const uint8_t*>(buffer) + sizeof(void*), sizeof part);
        // The pointer can be null, and the setter is then skipped. The call passes the 3D part
        // itself, because the table belongs to that part and not to the buffer.
        if (part) {
            using SetPosition = uint32_t (*)(TRNWK_SOUND3DBUFFER_Impl*, float, float, float, uint32_t);
            Report("SetPosition by table position", kSpatial,
                   SoundTableSlot<SetPosition>(part, kPart3DSetPositionSlot)(part, 6.0f, 0.0f, 8.0f, 0));
        }
    }
    Report("Play", kSpatial, Call(ctx, base, demo::kBufferPlay, {h, 0, 0, kPlayLooping}));
}

// The track tone's buffer, apart from the five: it comes and goes with the
// sound test.
void ReleaseTrackTone(X86Context& ctx, uint8_t* base) {
    const uint32_t h = GuestLoad<uint32_t>(base, demo::kTrackToneHandle);
    // A handle of 0 ends the release here, and both words are cleared below, so calling this twice
    // in a row does nothing the second time.
    if (!h) return;
    Report("Stop (track tone)", Call(ctx, base, demo::kBufferStop, {h}));
    Report("Release (track tone)", Call(ctx, base, demo::kBufferRelease, {h}));
    GuestStore<uint32_t>(base, demo::kTrackToneHandle, 0);
    // The buffer plays from this block, so the block is freed only after the stop and the release.
    FreeDemoBlock(ctx, base, GuestLoad<uint32_t>(base, demo::kTrackToneData));
    GuestStore<uint32_t>(base, demo::kTrackToneData, 0);
}

} // namespace

void PlayDemoTrackTone(X86Context& ctx, uint8_t* base, double frequency) {
    // There is one handle word and one data word for the track tone, so the previous tone has to
    // go before they are written again.
    ReleaseTrackTone(ctx, base);
    // A second of the tone: a whole number of its periods for a whole
    // frequency, so the loop joins without a click.
    const uint32_t frames = kToneRate, bytes = frames * 2;
    const uint32_t samples = HeapBlock(ctx, base, bytes);
    if (!samples) return;
    GuestStore<uint32_t>(base, demo::kTrackToneData, samples);
    for (uint32_t i = 0; i < frames; ++i)
        GuestStore<int16_t>(base, samples + 2 * i,
                            static_cast<int16_t>(6000 * std::sin(2 * kPi * frequency * i / kToneRate)));
    Report("CreateSoundBuffer (track tone)",
           CreateBufferAt(ctx, base, demo::kTrackToneHandle, kFormatPcm, 1, kToneRate, 16, bytes, 0));
    const uint32_t h = GuestLoad<uint32_t>(base, demo::kTrackToneHandle);
    // The creation cleared the word first, so 0 means there is no buffer to give samples to or to
    // play.
    if (!h) return;
    Report("SetBufferData (track tone)", Call(ctx, base, demo::kBufferSetBufferData, {h, samples, bytes}));
    Report("Play (track tone)", Call(ctx, base, demo::kBufferPlay, {h, 0, 0, kPlayLooping}));
    LogInfo("Demo", "Sound: track tone {} Hz playing", frequency);
}

void StopDemoMusic(X86Context& ctx, uint8_t* base) {
    // Only stops the ring. Its buffer and handle stay, and StopDemoSound still releases them.
    if (const uint32_t ring = Handle(base, kRing)) Report("Stop", kRing, Call(ctx, base, demo::kBufferStop, {ring}));
    ReleaseTrackTone(ctx, base);
}

void StartDemoSound(X86Context& ctx, uint8_t* base) {
    GuestStore<uint32_t>(base, demo::kSoundDeviceHandle, 0);
    // Comes first because the listener calls and each buffer creation read the device handle from
    // this word. Of the sounds, the tone loop must come before the spatial one, which reuses its
    // samples.
    Report("DSound_Create", Call(ctx, base, demo::kDSoundCreate, {0, demo::kSoundDeviceHandle, 0}));
    StartListener(ctx, base);
    StartToneLoop(ctx, base);
    StartAdpcmLoop(ctx, base);
    StartRing(ctx, base);
    StartOneShot(ctx, base);
    StartSpatial(ctx, base);
}

void UpdateDemoSound(X86Context& ctx, uint8_t* base) {
    // Runs once per game frame and adds up to 800 frames, as much as the ring plays in 1/60 of a
    // second.
    if (Handle(base, kRing)) RefillRing(ctx, base, false);
    // The mixer stops the one-shot once it has played it all.
    const uint32_t oneShot = Handle(base, kOneShot);
    // The done word is 0 while the click is still being watched. Once it holds a frame number the
    // status is no longer asked for.
    if (!oneShot || GuestLoad<uint32_t>(base, demo::kSoundOneShotDone) != 0) return;
    // All ones includes the playing bit, so a status that was never written counts as still
    // playing and is asked for again on the next frame.
    GuestStore<uint32_t>(base, demo::kSoundOut, 0xFFFFFFFF);
    if (Call(ctx, base, demo::kBufferGetStatus, {oneShot, demo::kSoundOut}) != 0) return;
    if (GuestLoad<uint32_t>(base, demo::kSoundOut) & kStatusPlaying) return;
    const uint32_t frame = GuestLoad<uint32_t>(base, demo::kFrameCounter);
    // The frame number doubles as the mark that the stop has been seen, so it ends the polling
    // only if it is not 0.
    GuestStore<uint32_t>(base, demo::kSoundOneShotDone, frame);
    LogInfo("Demo", "Sound: the {} stopped by frame {}", kBufferNames[kOneShot], frame);
}

void StopDemoSound(X86Context& ctx, uint8_t* base) {
    // The track tone has its own handle and is not covered by the loops over the five buffers.
    ReleaseTrackTone(ctx, base);
    const uint32_t o = demo::kSoundOut;
    for (uint32_t b = 0; b < kBufferCount; ++b) {
        const auto buffer = static_cast<DemoBuffer>(b);
        // Reset on every turn, so a failed call cannot show the previous buffer's status in the
        // log.
        GuestStore<uint32_t>(base, o, 0xFFFFFFFF);
        const uint32_t result = Call(ctx, base, demo::kBufferGetStatus, {Handle(base, buffer), o});
        LogInfo("Demo", "Sound: status ({}): 0x{:08X}, {}", kBufferNames[b], result, GuestLoad<uint32_t>(base, o));
    }
    GuestStore<uint32_t>(base, o, 0xFFFFFFFF);
    GuestStore<uint32_t>(base, o + 4, 0xFFFFFFFF);
    const uint32_t ring = Handle(base, kRing);
    // Asked for before the ring is stopped, so that the logged play and write positions belong to
    // a running buffer.
    const uint32_t position = Call(ctx, base, demo::kBufferGetCurrentPosition, {ring, o, o + 4});
    LogInfo("Demo", "Sound: GetCurrentPosition (ring): 0x{:08X}, play {}, write {} after {} refills", position,
            GuestLoad<uint32_t>(base, o), GuestLoad<uint32_t>(base, o + 4),
            GuestLoad<uint32_t>(base, demo::kSoundRingRefills));
    Report("StopEx", kRing, Call(ctx, base, demo::kBufferStopEx, {ring, 0, 0, 0}));
    GuestStore<uint32_t>(base, demo::kMusicPlayerWord, 0); // the music player ends with its stream
    for (uint32_t b = 0; b < kBufferCount; ++b) {
        const auto buffer = static_cast<DemoBuffer>(b);
        // The ring is left out because StopEx has already stopped it.
        if (buffer != kRing) Report("Stop", buffer, Call(ctx, base, demo::kBufferStop, {Handle(base, buffer)}));
    }
    // A separate loop, so all the buffers are stopped before the first one is released. The handle
    // words keep their old values, and UpdateDemoSound tests those, so it must not run any more
    // after this.
    for (uint32_t b = 0; b < kBufferCount; ++b) {
        const auto buffer = static_cast<DemoBuffer>(b);
        Report("Release", buffer, Call(ctx, base, demo::kBufferRelease, {Handle(base, buffer)}));
    }
    // A released handle is unknown from then on.
    Report("Release again", kToneLoop, Call(ctx, base, demo::kBufferRelease, {Handle(base, kToneLoop)}));
    // The game's memory the buffers played in place goes back last.
    FreeDemoBlock(ctx, base, GuestLoad<uint32_t>(base, demo::kSoundToneData));
    // By now both users of the tone and the click's buffer are released, so no buffer plays from
    // these blocks any longer.
    FreeDemoBlock(ctx, base, GuestLoad<uint32_t>(base, demo::kSoundClickData));
    LogInfo("Demo", "Sound: all buffers released");
}

namespace {
// The scene tone's handle word (after the demo's own buffers).
constexpr uint32_t kSceneToneHandle = demo::kSoundBufferHandles + 4 * kBufferCount;
constexpr uint32_t kLockEntireBuffer = 2;
} // namespace

uint32_t MakeDemoToneBuffer(X86Context& ctx, uint8_t* base, double frequency) {
    // Half a second of sound, so the loop joins smoothly for even whole frequencies: 440 Hz gives
    // 220 periods, but 441 Hz gives 220.5 and would jump at the seam.
    const uint32_t bytes = kToneFrames * 2;
    std::memset(base + demo::kSoundWaveFormat, 0, 20);
    GuestStore<uint16_t>(base, demo::kSoundWaveFormat, kFormatPcm);
    GuestStore<uint16_t>(base, demo::kSoundWaveFormat + 2, 1);
    GuestStore<uint32_t>(base, demo::kSoundWaveFormat + 4, kToneRate);
    GuestStore<uint16_t>(base, demo::kSoundWaveFormat + 14, 16);
    GuestStore<uint32_t>(base, demo::kSoundDescription, 20);
    GuestStore<uint32_t>(base, demo::kSoundDescription + 4, 0);
    GuestStore<uint32_t>(base, demo::kSoundDescription + 8, bytes);
    GuestStore<uint32_t>(base, demo::kSoundDescription + 12, demo::kSoundWaveFormat);
    // Any handle already in this word is lost here, so an earlier scene tone must be released with
    // ReleaseDemoToneBuffer first.
    GuestStore<uint32_t>(base, kSceneToneHandle, 0);
    const uint32_t created =
        Call(ctx, base, demo::kDSoundCreateSoundBuffer,
             {GuestLoad<uint32_t>(base, demo::kSoundDeviceHandle), demo::kSoundDescription, kSceneToneHandle, 0});
    const uint32_t h = GuestLoad<uint32_t>(base, kSceneToneHandle);
    // Both the result and the handle are tested; 0 is returned only when there is no buffer to
    // use.
    if (created != 0 || !h) {
        LogError("Demo", "Sound: the scene's tone could not be made (0x{:08X}).", created);
        return 0;
    }
    // Written through a lock, as the game's stream players fill their
    // buffers: a streamed buffer that loops plays its ring over and over.
    const uint32_t o = demo::kSoundOut;
    const uint32_t locked =
        Call(ctx, base, demo::kBufferLock, {h, 0, bytes, o, o + 4, o + 8, o + 12, kLockEntireBuffer});
    Report("Lock (scene tone)", locked);
    // The buffer exists even though it was not filled, so its handle is still returned and the
    // caller can still release it.
    if (locked != 0) return h;
    // Only the first region is used: a lock of the entire buffer from its start does not run over
    // the end. Unlock therefore passes 0 for the second region.
    const uint32_t region = GuestLoad<uint32_t>(base, o), regionSize = GuestLoad<uint32_t>(base, o + 4);
    // Stops at the region's size as well as at the tone's length, so a smaller region than asked
    // for is never overrun.
    for (uint32_t i = 0; i < kToneFrames && 2 * i + 2 <= regionSize; ++i)
        GuestStore<int16_t>(base, region + 2 * i,
                            static_cast<int16_t>(5000 * std::sin(2 * kPi * frequency * i / kToneRate)));
    Report("Unlock (scene tone)", Call(ctx, base, demo::kBufferUnlock, {h, region, regionSize, 0, 0}));
    return h;
}

uint32_t PlayDemoToneBuffer(X86Context& ctx, uint8_t* base) {
    // Reads the handle that MakeDemoToneBuffer stored, so that has to have succeeded before. The
    // library's result goes back to the caller unchanged.
    const uint32_t result =
        Call(ctx, base, demo::kBufferPlay, {GuestLoad<uint32_t>(base, kSceneToneHandle), 0, 0, kPlayLooping});
    Report("Play (scene tone)", result);
    return result;
}

void ReleaseDemoToneBuffer(X86Context& ctx, uint8_t* base) {
    const uint32_t h = GuestLoad<uint32_t>(base, kSceneToneHandle);
    if (!h) return;
    Report("Stop (scene tone)", Call(ctx, base, demo::kBufferStop, {h}));
    Report("Release (scene tone)", Call(ctx, base, demo::kBufferRelease, {h}));
    // Cleared so that a second call returns early and the word no longer names a released buffer.
    // The samples were written into the buffer's own memory, so there is no separate block to
    // free.
    GuestStore<uint32_t>(base, kSceneToneHandle, 0);
}
