/*
 * Lets real-time cutscenes draw at the full frame rate while their clock and logic keep the
 * cutscene rate. StartCutsceneTiming clears the carried fractions; from then on
 * AdvanceCutsceneCounter decides per frame whether the clock counts, and ThrottleCutsceneLogic
 * whether the logic step runs. Key evaluation first looks for a camera cut at the current frame
 * and leaves the answer in CutsceneKeyJump, which CutsceneTrackFrame reads afterwards on the same
 * thread. RunWithUnlockedCutsceneFlag opens the scope in which InterpolateCutsceneKeyframe blends
 * between whole frames. The setting is read at each use, so a change takes effect in the middle of
 * a cutscene.
 */
#include "patches/cutscene_rate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "audio/sound_categories.h"
#include "config/config.h"
#include "patches/frame_rate.h"
#include "patches/game_entries.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"
#include "runtime/x87_stack.h"

std::atomic<bool> CutsceneActive {false};
static_assert(sizeof(CutsceneActive) == 1 && std::atomic<bool>::is_always_lock_free);
// The two are in different units: the first gathers cutscene frames (seconds times rate), the
// second gathers seconds.
float CutsceneFrameAccumulator = 0.0f;
float CutsceneLogicAccumulator = 0.0f;
thread_local bool CutsceneKeyJump = false;
thread_local bool CutsceneUnlockedScope = false;

namespace {

constexpr uint32_t kDestructorBody = 0x00229250; // this-call, no stack argument
constexpr uint32_t kObjectFree = 0x0037E229;     // cdecl (the block)
constexpr uint32_t kFreeFlag = 1;                // bit 0 of the destructor's flags

// The kinds and channels of the key entries the cut test looks at.
constexpr uint32_t kKindMask = 0xFFFFFF00;
constexpr uint32_t kCutKinds[] = {0x100, 0x200, 0x400, 0x40000, 0x80000, 0x100000};
constexpr uint32_t kCutChannels[] = {2, 4, 32};
constexpr float kCutMinimumJump = 1.0f;
constexpr float kCutSlopeFactor = 4.0f;

// The interpolated key record: slopes at +4 and +8, the value at +12.
constexpr uint32_t kKeyInSlopeOffset = 4;
constexpr uint32_t kKeyOutSlopeOffset = 8;
constexpr uint32_t kKeyValueOffset = 12;
constexpr float kBlendMinimumJump = 0.05f;

float Float(const uint8_t* base, uint32_t address) {
    return GuestLoad<float>(base, address);
}

// min(1, the unclamped elapsed time): real time, at most a second.
float ElapsedStep(const uint8_t* base) {
    return std::min(1.0f, Float(base, kGuestElapsedTime));
}

template <size_t N>
bool OneOf(uint32_t value, const uint32_t (&values)[N]) {
    return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

// The slope |dv| / df between two keys. Keys sharing a frame give the
// processor's quotients without dividing by zero: infinite, or undefined
// (NaN) for equal values; a comparison with either is false, so they never
// make a cut.
float Slope(float dv, float df) {
    if (df == 0.0f)
        return dv == 0.0f ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    return std::fabs(dv) / df;
}

// One entry of a key list: whether a cut lies at frame f (steps 1-4).
bool EntryHasCutAt(const uint8_t* base, uint32_t entry, float f) {
    const uint32_t kind = GuestLoad<uint32_t>(base, entry) & kKindMask;
    const uint32_t channel = GuestLoad<uint32_t>(base, GuestOffset(entry, 4)) & 0xFFFF;
    // The low byte of the type is ignored, but the channel must equal one of the listed values: a
    // channel of 6 is not taken as 2 and 4 together.
    if (!OneOf(kind, kCutKinds) || !OneOf(channel, kCutChannels)) return false;
    const float start = Float(base, GuestOffset(entry, kKeyEntryStartOffset));
    const float end = Float(base, GuestOffset(entry, kKeyEntryEndOffset));
    const uint32_t n = GuestLoad<uint32_t>(base, GuestOffset(entry, kKeyEntryCountOffset));
    const uint32_t stride = GuestLoad<uint32_t>(base, GuestOffset(entry, kKeyEntryStrideOffset));
    const uint32_t keys = GuestLoad<uint32_t>(base, GuestOffset(entry, kKeyEntryKeysOffset));
    auto frame = [&](uint32_t k) { return Float(base, GuestOffset(keys, k * stride)); };
    auto value = [&](uint32_t k) { return Float(base, GuestOffset(keys, k * stride + 4)); };
    // Written as negated comparisons so that a NaN frame is turned away too. A first key at or
    // before f is what the search below starts from.
    if (!(start <= f && f <= end) || n < 2 || !(frame(0) <= f)) return false;

    uint32_t lo = 0, hi = n;
    // Holds frame(lo) <= f throughout, with hi either n or a key after f. Keys at 0, 10, 11 and 20
    // with f = 10.5: the middle key 2 (11) lowers hi to 2, then key 1 (10) raises lo to 1, and the
    // jump from 10 to 11 is examined.
    while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (f >= frame(mid)) lo = mid;
        else hi = mid;
    }
    const uint32_t i = lo;
    if (i + 1 >= n || frame(i + 1) - frame(i) > 1.0f) return false;

    float slope = i > 0 ? Slope(value(i) - value(i - 1), frame(i) - frame(i - 1)) : 0.0f;
    if (i + 2 < n) {
        const float next = Slope(value(i + 2) - value(i + 1), frame(i + 2) - frame(i + 1));
        // NaN must be taken explicitly, since a plain comparison would drop it and a cut could
        // then be reported beside two equal keys on one frame.
        if (next > slope || std::isnan(next)) slope = next;
    }
    const float jump = std::fabs(value(i + 1) - value(i));
    // A jump of 5 beside slopes of at most 0.5 is a cut (5 > 1 and 5 > 2); beside a slope of 2 it
    // is fast motion, since 5 is not above 8.
    return jump > kCutMinimumJump && jump > kCutSlopeFactor * slope;
}

// Step 2 of the interpolation: the keys one frame apart across a jump that
// their slopes do not explain.
bool KeysAcrossCut(const uint8_t* base, uint32_t a, uint32_t b) {
    if (!(Float(base, b) - Float(base, a) <= 1.0f)) return false;
    const float d = std::fabs(Float(base, b + kKeyValueOffset) - Float(base, a + kKeyValueOffset));
    // The steepest of the four slopes decides. A value jump of 0.3 with slopes up to 0.05 counts
    // as a cut (0.3 > 0.2); with a slope of 0.1 it does not (0.3 < 0.4).
    float slope = 0.0f;
    for (uint32_t at : {b + kKeyOutSlopeOffset, b + kKeyInSlopeOffset, a + kKeyOutSlopeOffset, a + kKeyInSlopeOffset})
        slope = std::max(slope, std::fabs(Float(base, at)));
    return d > kBlendMinimumJump && d > kCutSlopeFactor * slope;
}

} // namespace

bool CutsceneRateUnlocked() {
    return Config::CutsceneFramerate.ReadValue() == ECutsceneFramerate::Unlocked;
}

// ----------------------------------------------------------- start and end

void StartCutsceneTiming(uint8_t* base) {
    CutsceneFrameAccumulator = 0.0f;
    CutsceneLogicAccumulator = 0.0f;
    CutsceneActive.store(true, std::memory_order_relaxed);
    CutsceneKeyJump = false;
    if (CutsceneRateUnlocked()) GuestStore<int32_t>(base, kGuestFrameIntervalWord, 1);
}

void BeginCutscene(X86Context& ctx, uint8_t* base) {
    CutsceneActive.store(true, std::memory_order_relaxed);
    InCutsceneRoutine = true;
    sub_0x00228740(ctx, base);
    InCutsceneRoutine = false;
}

void EndCutscene(X86Context& ctx, uint8_t* base) {
    CutsceneActive.store(false, std::memory_order_relaxed);
    const uint32_t self = ctx.ecx;
    // The flags and this are read before the destructor body runs, because ecx need not survive
    // that call and this is needed again for the free and the result.
    const uint32_t flags = GuestArg(ctx, base, 0);
    const uint32_t esi = ctx.esi;
    ctx.ecx = self;
    CallGuestAddressInPlace(ctx, base, kDestructorBody, {}, GuestConvention::Stdcall);
    if (flags & kFreeFlag) CallGuestAddressInPlace(ctx, base, kObjectFree, {self}, GuestConvention::Cdecl);
    ctx.eax = self;
    ctx.esi = esi;
    GuestReturnStdcall(ctx, 1);
}

// ------------------------------------------------------------------ clock

bool AdvanceCutsceneCounter(const uint8_t* base) {
    if (!CutsceneRateUnlocked()) return true;
    // At 120 frames a second and a rate of 30 a frame adds 0.25, so one call in four lets the
    // counter advance.
    CutsceneFrameAccumulator += ElapsedStep(base) * Float(base, kGuestCutsceneRate);
    if (CutsceneFrameAccumulator < 1.0f) return false;
    // The remainder is carried but capped at one frame: after a one-second stall at rate 30 the
    // sum is 30, and 1 is kept instead of 29, so the clock does not race to catch up.
    CutsceneFrameAccumulator = std::min(1.0f, CutsceneFrameAccumulator - 1.0f);
    return true;
}

void ThrottleCutsceneLogic(X86Context& ctx, uint8_t* base) {
    if (CutsceneRateUnlocked() &&
        GuestLoad<uint32_t>(base, GuestOffset(ctx.ecx, kCutsceneLogicStateOffset)) == kCutsceneLogicStateRunning) {
        CutsceneLogicAccumulator += std::bit_cast<float>(GuestArg(ctx, base, 0));
        // A rate of 0 (game data) gives the processor's infinite time per
        // frame: the step never comes.
        const float rate = Float(base, kGuestCutsceneRate);
        const float frameTime = rate == 0.0f ? std::numeric_limits<float>::infinity() : 1.0f / rate;
        if (CutsceneLogicAccumulator < frameTime) {
            GuestReturnStdcall(ctx, 1);
            return;
        }
        // The excess over one frame time is dropped here, unlike in the frame counter.
        CutsceneLogicAccumulator = 0.0f;
    }
    sub_0x002280D0(ctx, base);
}

bool SkipCutsceneSyncCalls() {
    return CutsceneRateUnlocked();
}

float CutsceneLogicStep(const uint8_t* base, float gameStep) {
    return CutsceneRateUnlocked() ? ElapsedStep(base) : gameStep;
}

// ------------------------------------------------------------------- keys

bool FindCutsceneKeyAtFrame(uint32_t keyList, float frame) {
    const uint8_t* base = GuestMemoryBase;
    const uint32_t count = GuestLoad<uint32_t>(base, GuestOffset(keyList, kKeyListCountOffset));
    const uint32_t entries = GuestLoad<uint32_t>(base, GuestOffset(keyList, kKeyListEntriesOffset));
    for (uint32_t e = 0; e < count; ++e)
        if (EntryHasCutAt(base, GuestOffset(entries, e * kKeyEntrySize), frame)) return true;
    return false;
}

float SnapFrameToCutsceneCut(uint32_t keyList, float frame) {
    // The neighbours are tested too, but the frame returned comes from the one passed in: with
    // keys at 58 and 59 across a cut, 57.4 finds it through 58.4 and becomes 57.
    for (float f : {frame - 1.0f, frame, frame + 1.0f})
        if (FindCutsceneKeyAtFrame(keyList, f)) return std::trunc(frame);
    return frame;
}

void FireCutsceneKeysAcrossFrames(X86Context& ctx, uint8_t* base) {
    const uint32_t frameAt = ctx.esp + 12;
    GuestStore<float>(base, frameAt, SnapFrameToCutsceneCut(GuestArg(ctx, base, 1), Float(base, frameAt)));
    sub_0x00023950(ctx, base);
}

float CutsceneKeyEvaluationFrame(const uint8_t* base, uint32_t keyList) {
    float f = Float(base, kGuestCutsceneFrame);
    if (!CutsceneRateUnlocked()) return f;
    // Refreshed at each unlocked evaluation, so the tracks that follow use the answer for this key
    // list and not for an earlier one.
    CutsceneKeyJump = FindCutsceneKeyAtFrame(keyList, f);
    if (CutsceneKeyJump) f = std::trunc(f);
    return f;
}

float CutsceneTrackFrame(float frame) {
    return CutsceneKeyJump && CutsceneRateUnlocked() ? std::trunc(frame) : frame;
}

void RunWithUnlockedCutsceneFlag(X86Context& ctx, uint8_t* base) {
    CutsceneUnlockedScope = CutsceneRateUnlocked();
    sub_0x0022A240(ctx, base);
    CutsceneUnlockedScope = false;
}

void InterpolateCutsceneKeyframe(X86Context& ctx, uint8_t* base) {
    if (!CutsceneUnlockedScope) {
        sub_0x00379D20(ctx, base);
        return;
    }
    const uint32_t keyA = GuestArg(ctx, base, 0);
    const uint32_t keyB = GuestArg(ctx, base, 1);
    const uint32_t frameAt = ctx.esp + 12;
    const float a = Float(base, frameAt);
    const float b = std::floor(a);
    // Both whole frames must lie within the two keys. With keys at 10 and 14, frame 11.25 is
    // evaluated at 11 and at 12, and the results are mixed with weight 0.25.
    if (!(Float(base, keyA) <= b && Float(base, keyB) >= b + 1.0f)) {
        sub_0x00379D20(ctx, base);
        return;
    }
    GuestStore<float>(base, frameAt, b);
    sub_0x00379D20(ctx, base); // cdecl: only the return slot is gone
    // On a whole frame or across a cut, the result for b is already on the x87 stack and stands as
    // the answer.
    if (a == b || KeysAcrossCut(base, keyA, keyB)) return;
    // Taken off before the second run, so the caller finds one result on the x87 stack and not
    // two.
    const double r0 = PopX87(ctx);
    // Opens the return slot again for the second call. The arguments are still in place above it,
    // so frameAt stays valid.
    ctx.esp -= 4;
    GuestStore<float>(base, frameAt, b + 1.0f);
    sub_0x00379D20(ctx, base);
    const double r1 = PopX87(ctx);
    PushX87(ctx, r0 + (r1 - r0) * (static_cast<double>(a) - static_cast<double>(b)));
}

void ResetCutsceneRate() {
    CutsceneActive.store(false, std::memory_order_relaxed);
    CutsceneFrameAccumulator = 0.0f;
    CutsceneLogicAccumulator = 0.0f;
    CutsceneKeyJump = false;
    CutsceneUnlockedScope = false;
}

TW_GUEST_FUNCTION(0x00228740, BeginCutscene)
TW_GUEST_FUNCTION(0x002293E0, EndCutscene)
TW_GUEST_FUNCTION(0x002280D0, ThrottleCutsceneLogic)
TW_GUEST_FUNCTION(0x0022A240, RunWithUnlockedCutsceneFlag)
TW_GUEST_FUNCTION(0x00379D20, InterpolateCutsceneKeyframe)
TW_GUEST_FUNCTION(0x00023950, FireCutsceneKeysAcrossFrames)
