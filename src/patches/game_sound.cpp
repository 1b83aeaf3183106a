/*
 * These functions replace or wrap the game's sound routines: they turn game volumes and distances
 * into millibels, keep a pan per channel, and limit how often certain sounds are started. Sound
 * state lives in guest objects and channel records, which hold a handle; a host buffer is reached
 * by pinning that handle, and a failed pin just skips the buffer call. A pan set on a channel is
 * remembered until the next play on it, which uses it up. Replacements read their stack arguments
 * first, then finish the guest return, and only then do their work, so each early exit leaves the
 * guest stack in order.
 */
#include "patches/game_sound.h"

#include <algorithm>
#include <cmath>

#include "audio/sound_buffer.h"
#include "audio/sound_handles.h"
#include "config/config.h"
#include "patches/game_entries.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

int8_t ChannelPanTable[kSoundChannelCount] = {};
StartRetryCountsType StartRetryCounts;
// Holds guest addresses of objects. An address can be used again by a later object, so the two
// Forget hooks must remove it, or that object would stay silent.
absl::flat_hash_set<uint32_t> PlayedOnceSoundObjects;

namespace {

constexpr int32_t kSilentMillibels = -6400;
constexpr float kFullGameVolume = 100.0f;
constexpr float kQuietestLogVolume = -99.0f;
constexpr float kPanScale = 127.0f;

// The distance curve.
constexpr float kNearDistance = 60.0f;
constexpr float kFarDistance = 400.0f;
// Less than the far distance on purpose of the status bit: it is set below 300 and cleared above
// 400, and between them it keeps its last value, so it does not flicker at one border.
constexpr float kEarshotDistance = 300.0f;
constexpr float kSilentGameVolume = -127.0f;

// The starting sound of 0x3313C0: the object's sound record and the guest
// word that stops the retries.
constexpr uint32_t kStartSoundRecordOffset = 0x50; // u32 sound record
constexpr uint32_t kSoundRecordActiveOffset = 4;   // u32, non-zero while the record is live
constexpr uint32_t kSoundRecordHandleOffset = 8;   // u32 buffer handle
constexpr uint32_t kStatusPlaying = 1;

// A float clamped to [-6400, 0] and truncated; not a number gives -6400.
int32_t ClampMillibels(float mB) {
    if (!(mB >= static_cast<float>(kSilentMillibels))) return kSilentMillibels;
    if (mB > 0.0f) return 0;
    return static_cast<int32_t>(mB);
}

// Channel c of (group, low) with the group sign-extended; -1 outside 0..63.
int ChannelOf(int8_t group, uint8_t low) {
    const int c = (low & 0xF) | (static_cast<int>(group) * 16);
    return c >= 0 && c < kSoundChannelCount ? c : -1;
}

// Pan 127 becomes 1.0 and 64 about 0.504. A channel without a handle has no buffer to change.
void SetChannelBufferPan(const uint8_t* base, int channel, int8_t pan) {
    const uint32_t handle =
        GuestLoad<uint32_t>(base, kSoundChannelRecords + kSoundChannelRecordSize * static_cast<uint32_t>(channel));
    if (handle == 0) return;
    if (SoundBufferPin buffer = PinSoundBuffer(handle)) buffer->SetPan(static_cast<float>(pan) / kPanScale);
}

} // namespace

// Logarithmic down to -99, then a straight line to the floor at -127. Volume 100 gives 0, 0 gives
// -301, and -99 gives -2301 on either branch, so the curve has no step there; -113 is halfway down
// the line at -4350.
int32_t MillibelsFromGameVolume(float v) {
    v = std::min(v, kFullGameVolume);
    float mB;
    if (v >= kQuietestLogVolume) {
        mB = 1000.0f * std::log10((v + 100.0f) * 0.005f);
    } else {
        mB = std::min(1.0f, (v + 99.0f) / -28.0f) * -4098.9697f - 2301.03f;
    }
    return ClampMillibels(mB);
}

// Steeper than the normal curve: -64 gives -2127 here against -744 there. Both give -301 at 0, so
// changing curves below 0 causes no jump. Volumes under -126 leave early, since -127 would take
// the logarithm of zero.
int32_t TwoPlayerMillibels(int32_t volume) {
    if (volume < -126) return kSilentMillibels;
    const float mB = 6000.0f * std::log10(static_cast<float>(volume) / 127.0f + 1.0f) - 301.03f;
    return ClampMillibels(mB);
}

// Falls evenly over the 340 units between near and far: distance 230 is halfway and gives -63.5,
// which MillibelsFromGameVolume turns into -738.
float GameVolumeAtDistance(float d) {
    if (d <= kNearDistance) return 0.0f;
    if (d >= kFarDistance) return kSilentGameVolume;
    return (d - kNearDistance) / -340.0f * 127.0f;
}

void UpdateSoundDistanceVolume(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.ecx;
    const uint32_t point = GuestArg(ctx, base, 0);
    GuestReturnStdcall(ctx, 1);
    if (object == 0 || point == 0) return;
    if (GuestLoad<uint8_t>(base, object + kSoundObjectPositionalOffset) == 0) return;
    uint32_t status = GuestLoad<uint32_t>(base, object + kSoundObjectStatusOffset);
    if (status & kSoundStatusLeftAlone) return;
    const uint32_t handle = GuestLoad<uint32_t>(base, object + kSoundObjectHandleOffset);
    if (handle == 0) return;

    const uint32_t position = object + kSoundObjectPositionOffset;
    const float dx = GuestLoad<float>(base, point) - GuestLoad<float>(base, position);
    const float dy = GuestLoad<float>(base, point + 4) - GuestLoad<float>(base, position + 4);
    const float dz = GuestLoad<float>(base, point + 8) - GuestLoad<float>(base, position + 8);
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d < kEarshotDistance) status |= kSoundStatusInEarshot;
    if (d > kFarDistance) status &= ~(kSoundStatusLeftAlone | kSoundStatusInEarshot);
    GuestStore<uint32_t>(base, object + kSoundObjectStatusOffset, status);

    const int32_t mB = MillibelsFromGameVolume(GameVolumeAtDistance(d));
    SoundBufferPin buffer = PinSoundBuffer(handle);
    // The level is stored even when no buffer could be pinned, so the object's field follows the
    // distance regardless.
    if (mB != GuestLoad<int32_t>(base, object + kSoundObjectVolumeOffset)) {
        GuestStore<int32_t>(base, object + kSoundObjectVolumeOffset, mB);
        if (buffer) buffer->SetVolume(mB);
    } else if (buffer && buffer->Volume() != mB) {
        // The level was stored by 0x25FD60 while the object was positional
        // (so never applied): the buffer still plays whatever it had.
        buffer->SetVolume(mB);
    }
}

void SetSoundVolumeMillibels(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.ecx;
    const auto volume = static_cast<int32_t>(GuestArg(ctx, base, 0));
    GuestReturnStdcall(ctx, 1);
    if (object == 0) return;
    const bool twoPlayer =
        GuestLoad<uint8_t>(base, kGuestTwoPlayerByte) != 0 || Config::ExtendedMultiplayer.ReadValue();
    // Only volumes below 0 take the two-player curve; from 0 up both modes share the normal one.
    const int32_t mB =
        twoPlayer && volume < 0 ? TwoPlayerMillibels(volume) : MillibelsFromGameVolume(static_cast<float>(volume));
    // Stored before the checks below, so an object with no buffer, or one whose buffer must not be
    // touched now, still records the requested level.
    GuestStore<int32_t>(base, object + kSoundObjectVolumeOffset, mB);
    const uint32_t handle = GuestLoad<uint32_t>(base, object + kSoundObjectHandleOffset);
    if (handle == 0) return;
    if (GuestLoad<uint32_t>(base, object + kSoundObjectStatusOffset) & kSoundStatusLeftAlone) return;
    if (GuestLoad<uint8_t>(base, object + kSoundObjectPositionalOffset) != 0) return;
    if (SoundBufferPin buffer = PinSoundBuffer(handle)) buffer->SetVolume(mB);
}

void SetChannelPan(X86Context& ctx, uint8_t* base) {
    const auto pan = static_cast<int8_t>(GuestArg(ctx, base, 0));
    const auto group = static_cast<int8_t>(GuestArg(ctx, base, 1));
    const auto low = static_cast<uint8_t>(GuestArg(ctx, base, 2));
    GuestReturnStdcall(ctx, 3);
    const int channel = ChannelOf(group, low);
    if (channel < 0) return;
    // Kept even if the channel has no buffer yet; ApplyChannelPanOnPlay reads it when the next
    // sound starts.
    ChannelPanTable[channel] = pan;
    SetChannelBufferPan(base, channel, pan);
}

void ApplyChannelPanOnPlay(X86Context& ctx, uint8_t* base) {
    const auto group = static_cast<int8_t>(GuestArg(ctx, base, 2));
    const auto low = static_cast<uint8_t>(GuestArg(ctx, base, 3));
    const uint32_t panSwitch = GuestArg(ctx, base, 4);
    sub_0x0025F120(ctx, base);
    const int channel = ChannelOf(group, low);
    if (channel < 0) return;
    // Done after the game routine, because the play may have put a new buffer in the channel. A
    // zero switch plays centred, and the stored pan is cleared either way, so it serves one play
    // only.
    SetChannelBufferPan(base, channel, panSwitch != 0 ? ChannelPanTable[channel] : int8_t {0});
    ChannelPanTable[channel] = 0;
}

void ForgetOneShotSoundObjectA(X86Context& ctx, uint8_t* base) {
    // Must come before the game routine, which may change ecx.
    PlayedOnceSoundObjects.erase(ctx.ecx);
    sub_0x0020D980(ctx, base);
}

void ForgetOneShotSoundObjectB(X86Context& ctx, uint8_t* base) {
    PlayedOnceSoundObjects.erase(ctx.ecx);
    sub_0x0020E260(ctx, base);
}

bool PlayOneShotSoundOnce(X86Context& ctx, uint8_t* base) {
    // The insert both tests and marks: it fails for an object already in the set, so repeated
    // calls return false without playing.
    if (!PlayedOnceSoundObjects.insert(ctx.esi).second) return false;
    CallGuestAddressInPlace(ctx, base, kPlaySoundByIdRoutine, {kOneShotSoundId}, GuestConvention::Cdecl);
    return true;
}

// True asks the caller to try again, false to stop, either because the buffer is playing or
// because the tries are used up. The lock is held throughout, so the count is read and changed as
// one step.
bool RetrySoundStartUntilPlaying(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.esi;
    std::lock_guard lock(StartRetryCounts.mutex);
    const uint32_t record = GuestLoad<uint32_t>(base, object + kStartSoundRecordOffset);
    if (record != 0 && GuestLoad<uint32_t>(base, record + kSoundRecordActiveOffset) != 0) {
        const uint32_t handle = GuestLoad<uint32_t>(base, record + kSoundRecordHandleOffset);
        SoundBufferPin buffer = handle != 0 ? PinSoundBuffer(handle) : SoundBufferPin {};
        if (buffer && (buffer->GetStatus() & kStatusPlaying)) {
            StartRetryCounts.counts.erase(object);
            return false;
        }
    }
    // A new object starts at 0. With a limit of N, N calls return true and the next one removes
    // the entry and returns false, so a later start of the same object counts afresh.
    int32_t& count = StartRetryCounts.counts[object];
    if (count < kSoundStartRetryLimit) {
        ++count;
        return true;
    }
    StartRetryCounts.counts.erase(object);
    return false;
}

void ResetGameSoundState() {
    std::fill(std::begin(ChannelPanTable), std::end(ChannelPanTable), int8_t {0});
    {
        std::lock_guard lock(StartRetryCounts.mutex);
        StartRetryCounts.counts.clear();
    }
    PlayedOnceSoundObjects.clear();
}

TW_GUEST_FUNCTION(0x0025FEC0, UpdateSoundDistanceVolume)
TW_GUEST_FUNCTION(0x0025FD60, SetSoundVolumeMillibels)
TW_GUEST_FUNCTION(0x0025B280, SetChannelPan)
TW_GUEST_FUNCTION(0x0025F120, ApplyChannelPanOnPlay)
TW_GUEST_FUNCTION(0x0020D980, ForgetOneShotSoundObjectA)
TW_GUEST_FUNCTION(0x0020E260, ForgetOneShotSoundObjectB)
