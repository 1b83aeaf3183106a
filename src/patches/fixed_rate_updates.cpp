/*
 * Runs game routines that expect one call per 60 Hz tick at that pace whatever the frame time.
 * RunSteps replays an object's update in whole ticks, writes a position blended between the last
 * two, and leaves ReplayedObject and ReplayedStepCount so that the SkipReplayed functions know
 * which follow-up calls to drop. The other entries skip, hold, stamp or correct a routine with a
 * small record per guest address, kept in one FixedRateMaps. Some work in pairs: PublishStampKey
 * sets the key StampObjectUpdateTime uses, and RunWithRecentObjectStamp sets the value
 * FlagRecentObject compares.
 */
#include "patches/fixed_rate_updates.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/process_state.h"
#include "patches/frame_rate.h"
#include "patches/game_entries.h"
#include "patches/patch_conventions.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

// Zero means no object, so readers test for it before comparing with ecx. It is cleared before the
// steps and set after them, so it stays 0 when a call falls back to the game routine.
uint32_t ReplayedObject = 0;
uint32_t ReplayedStepCount = 0;

namespace {

// Object layout the updates rely on.
constexpr uint32_t kPositionOffset = 4;          // 3 x f32
constexpr uint32_t kPositionCopyOffset = 0x64;   // 3 x f32, set with the position before each step
constexpr uint32_t kKeptWordsOffset = 0x28;      // 3 words put back before each step
constexpr uint32_t kSubObjectFlagsOffset = 0x1C; // the sub-object's flags word
constexpr uint32_t kCollectedFlagBits = 6;       // bits 1-2, collected from the steps
constexpr uint32_t kHeldFlagBit = 1;             // bit 0, cleared while the word is held back
constexpr uint32_t kSubObjectOffset9C = 0x9C;
constexpr uint32_t kSubObjectOffsetA8 = 0xA8;
constexpr uint32_t kUpdateModeOffset = 0x17C; // 0: the extra update runs between steps
constexpr uint32_t kTickRecordEndByte = 12;   // bit 0: the tick-rate record goes
constexpr uint32_t kTimedByteOffset = 8;
constexpr uint32_t kStateWordOffset = 0x1C;
constexpr uint32_t kStampKeyOffset = 0x28;
constexpr uint32_t kRecentKeyOffset = 0x58;
constexpr uint32_t kRecentValueOffset = 0x3E8;
constexpr uint32_t kRecentFlagsOffset = 0x14;
constexpr uint32_t kRecentFlagBit = 8; // bit 3
constexpr uint32_t kSampleFlagMask = 0x284;
constexpr uint32_t kSampleFlagValue = 4;
constexpr uint32_t kBodyOffset = 4; // the object's body (velocity at +0x1C)
constexpr uint32_t kBodyVelocityOffset = 0x1C;
constexpr uint32_t kSampleKeyOffset = 4; // a sample is keyed by body + 4
constexpr uint32_t kSpinBaseOffset = 0x24;
constexpr uint32_t kSpinFastOffset = 0x28;
constexpr uint32_t kSpinOutOffset = 0x2C;
constexpr uint32_t kSampleDamping = 0x004ED6A0; // f32

// Bounds the catch-up work after a long frame; ticks beyond it are dropped, not owed to later
// calls.
constexpr int kMostStepsPerCall = 4;
// Slightly above 1 so that rounding in the sum of frame scales cannot trigger a step a frame
// early. An accumulator of exactly 1 means the last step is shown in full and no new one is due.
constexpr double kStepThreshold = 1.0001;
// At 1 the shown position equals the last step and nothing is left to blend, so only a record
// below this still matters at 60 Hz.
constexpr double kLiveAccumulator = 0.9999;
// Lies between one and two frames: with steady frames a record used in the previous frame is one
// frame old and passes, while one that missed a frame is two frames old and fails.
constexpr double kStaleFrames = 1.5;
constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr double kTicksPerSecond = 60.0;
constexpr double kMostTimedTicks = 4.0;
constexpr float kTimedUnitsPerTick = 8.0f;
// Just under 1/60 s (0.016667), so a single 60 Hz step passes despite rounding.
constexpr float kHeldStateTime = 0.016566668f;
// One nanosecond short of 200 ms, the length of 12 ticks, so an age of exactly 200 ms no longer
// counts as recent.
constexpr int64_t kRecentStampWindowNs = 199'999'999;
constexpr float kTickSeconds = 1.0f / 60.0f;
constexpr float kSpinSlowSpeed = 30.0f;
constexpr float kSpinFullSpeed = 750.0f;

// Real time of the last update and the part of a unit (an eighth of a tick) not yet taken from the
// object's byte.
struct TimedState {
    int64_t stampNs = 0;
    float fraction = 0.0f;
};
// The frame counter value at the last accepted look, and the ticks gathered toward the next
// allowed step.
struct StepGate {
    uint32_t frame = 0;
    float accumulator = 0.0f;
};
// Inputs of one recorded call, kept until ApplyObjectSample uses them in the same or the next
// frame. The vector stays as raw words and is turned into floats only there.
struct ObjectSample {
    double time = 0.0;
    float step = 0.0f;
    uint32_t vector[3] = {};
    bool flag = false;
};

// The unit's maps; the game-loop thread only.
struct FixedRateMaps {
    // Never pruned: emptying it would drop held flag words and leave bit 0
    // cleared in live objects. A reused address restarts through the
    // sub-object and staleness tests.
    absl::flat_hash_map<uint32_t, FixedRateState> fixedRateStates;
    ObjectStateMap<float, 512> tickRateAccumulators;
    ObjectStateMap<TimedState, 64> objectTimers;
    ObjectStateMap<StepGate, 64> objectStepGates;
    absl::flat_hash_map<uint32_t, float> stateHoldAccumulators; // erased by the routines themselves
    absl::flat_hash_map<uint32_t, int64_t> recentStamps;        // never pruned
    absl::flat_hash_map<uint32_t, ObjectSample> objectSamples;
    absl::flat_hash_map<uint32_t, float> subStepTickAccumulators;
    absl::flat_hash_map<uint32_t, uint32_t> objectRecordLookup;
    uint32_t stampKey = 0;
    uint32_t recentValue = 0;
};

// Built on first use, so no other static initializer has to run before it. The returned object
// lives for the whole process.
FixedRateMaps& Maps() {
    static FixedRateMaps maps = [] {
        FixedRateMaps m;
        m.fixedRateStates.max_load_factor(1.0f);
        return m;
    }();
    return maps;
}

void LoadVector(const uint8_t* base, uint32_t address, float out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = GuestLoad<float>(base, address + 4 * i);
}
void StoreVector(uint8_t* base, uint32_t address, const float v[3]) {
    for (int i = 0; i < 3; ++i) GuestStore<float>(base, address + 4 * i, v[i]);
}
void CopyVector(float to[3], const float from[3]) {
    std::copy(from, from + 3, to);
}

// Compares against the current frame's length, so the limit scales with the frame rate. A stale
// record describes an object that was not updated for a while, and blending from its old positions
// would drag the object back.
bool IsStale(const FixedRateState& state) {
    const double total = GuestFrameTimeTotal.load(std::memory_order_relaxed);
    const double frame = GuestFrameDeltaTime.load(std::memory_order_relaxed);
    return total - state.stampTime > kStaleFrames * frame;
}

// One call of `fn` as the object loop makes it: on a copy of the caller's
// registers, ecx = the object, the step pushed below esp.
void RunOnCopy(const X86Context& ctx, uint8_t* base, GuestFunction* fn, uint32_t object, float step) {
    CallGuestOnCopiedContext(ctx, base, fn, object, std::bit_cast<uint32_t>(step));
}

// Skips the calling this-call of one argument.
void SkipCall(X86Context& ctx) {
    // Pops the return address and the one argument, esp + 8, as the skipped routine would have
    // done; the caller's stack stays balanced.
    GuestReturnStdcall(ctx, 1);
}

// Gathers s, the frame length in ticks, per object and runs the routine once the sum reaches 1.
// With s = 0.4 and a sum of 0.4, the next call gives 0.8 and skips, and the one after gives 1.2,
// runs and keeps 0.2.
template <GuestFunction* Routine>
void RunAtTickRate(X86Context& ctx, uint8_t* base) {
    const float s = GuestFrameScale(base);
    if (RunsAt60Hz(s)) {
        Routine(ctx, base);
        return;
    }
    // Read before the routine runs, because the routine may change ecx and the object is needed
    // again for the end test.
    const uint32_t object = ctx.ecx;
    float& a = Maps().tickRateAccumulators[object];
    a += s;
    if (a < 1.0f) {
        SkipCall(ctx);
        return;
    }
    // Drops all whole ticks at once, so a long frame with a sum of 2.3 still runs the routine
    // once, not twice, and keeps 0.3.
    a -= std::trunc(a);
    Routine(ctx, base);
    if (GuestLoad<uint8_t>(base, object + kTickRecordEndByte) & 1) Maps().tickRateAccumulators.Erase(object);
}

// Everything past the 60 Hz fall-through without records: the lookup, and
// the steps when the call is handled. Out of line, so the fall-through the
// game meets at 60 Hz stays a few loads.
[[gnu::noinline]] bool RunSteps(X86Context& ctx, uint8_t* base, float s, uint32_t subObjectOffset,
                                GuestFunction* update, GuestFunction* post, GuestFunction* preExtra, bool holdFlag) {
    const uint32_t o = ctx.ecx;
    const uint32_t sub = GuestLoad<uint32_t>(base, o + subObjectOffset);
    const float u = GuestLoad<float>(base, ctx.esp + 4);
    // The negated comparisons also turn away NaN. A zero s would divide by zero in u / s below.
    if (sub == 0 || !(u > 0.0f) || !(s > 0.0f)) return false;

    auto& states = Maps().fixedRateStates;
    auto found = states.find(o);
    // A live record still has something to finish: a blend short of the last step, or a held flags
    // word. It must also belong to the same sub-object and have been used in the last frame.
    const bool live = found != states.end() && found->second.subObject == sub &&
                      (found->second.accumulator < kLiveAccumulator || found->second.flagsHeld) &&
                      !IsStale(found->second);
    // A live record keeps being replayed even at 60 Hz, because switching to the game routine
    // mid-blend would make it simulate from the blended position and leave a held word with bit 0
    // cleared.
    if (RunsAt60Hz(s) && !live) return false;
    FixedRateState& state = found != states.end() ? found->second : states[o];

    float position[3];
    LoadVector(base, o + kPositionOffset, position);
    uint32_t kept[3];
    // Copied as raw words, so the bits go back unchanged before each step.
    for (int i = 0; i < 3; ++i) kept[i] = GuestLoad<uint32_t>(base, o + kKeptWordsOffset + 4 * i);

    const uint32_t flagsAddress = sub + kSubObjectFlagsOffset;
    const bool stale = IsStale(state);
    // A held word must go back before the record is reset, or bit 0 would stay cleared for good.
    // It is not written when the sub-object differs, since it belonged to the old one.
    if (state.subObject == sub && stale && state.flagsHeld) GuestStore<uint32_t>(base, flagsAddress, state.heldFlags);
    // A restarted record has all three positions equal and an accumulator of 1, so the first call
    // at any positive s above the threshold margin steps at once. At s = 0.5 it goes 1.5, one
    // step, 0.5.
    if (state.subObject != sub || stale) {
        state = FixedRateState {};
        state.subObject = sub;
        CopyVector(state.previous, position);
        CopyVector(state.current, position);
        CopyVector(state.shown, position);
    }
    state.stampTime = GuestFrameTimeTotal.load(std::memory_order_relaxed);
    // Movement others applied since the last call moves both steps along.
    for (int i = 0; i < 3; ++i) {
        // Measured against the position written last, not the last step, since the object holds
        // the blended one. If the game moves an object by 10, both stored steps shift by 10 and
        // the blend continues from the new place.
        const float moved = position[i] - state.shown[i];
        state.previous[i] += moved;
        state.current[i] += moved;
    }

    state.accumulator += s;
    // Recovers the length of one tick from the frame's step: at 30 fps, u = 1/30 and s = 2 give
    // 1/60. Any time scaling already in u carries over.
    const float tickStep = u / s;
    uint32_t collected = 0;
    int steps = 0;
    // At 120 fps the accumulator goes 0.5, 1.0, 1.5, so every second call steps. At 30 fps it goes
    // from 1 to 3 and two steps bring it back to 1.
    while (state.accumulator > kStepThreshold && steps < kMostStepsPerCall) {
        if (steps > 0 && preExtra) RunOnCopy(ctx, base, preExtra, o, tickStep);
        // The step must see the word as it was before bit 0 was cleared. The whole word is put
        // back, not just the bit.
        if (state.flagsHeld) {
            GuestStore<uint32_t>(base, flagsAddress, state.heldFlags);
            state.flagsHeld = false;
        }
        // Each step starts from the true result of the last one. Starting from the blended
        // position in the object would feed the interpolation back into the simulation.
        StoreVector(base, o + kPositionOffset, state.current);
        StoreVector(base, o + kPositionCopyOffset, state.current);
        for (int i = 0; i < 3; ++i) GuestStore<uint32_t>(base, o + kKeptWordsOffset + 4 * i, kept[i]);
        RunOnCopy(ctx, base, update, o, tickStep);
        RunOnCopy(ctx, base, post, o, tickStep);
        CopyVector(state.previous, state.current);
        LoadVector(base, o + kPositionOffset, state.current);
        // Gathered after each step because a later step may clear bits 1-2 again, and the game
        // would then miss what an earlier step raised.
        collected |= GuestLoad<uint32_t>(base, flagsAddress) & kCollectedFlagBits;
        state.accumulator -= 1.0;
        ++steps;
    }

    // Ticks past the step limit are dropped here. With s = 6 the accumulator goes from 1 to 7,
    // four steps leave 3, and it becomes 1, which also keeps the blend factor from overshooting.
    state.accumulator = std::min(1.0, state.accumulator);
    // Without a step nothing was collected, so bits 1-2 read as clear and the game does not see
    // the same result twice.
    uint32_t flags = (GuestLoad<uint32_t>(base, flagsAddress) & ~kCollectedFlagBits) | collected;
    // Held once only: a second call without a step must not save the word whose bit 0 is already
    // cleared.
    if (steps == 0 && holdFlag && !state.flagsHeld) {
        state.heldFlags = flags;
        state.flagsHeld = true;
        flags &= ~kHeldFlagBit; // given back before the next step
    }
    GuestStore<uint32_t>(base, flagsAddress, flags);

    const auto t = static_cast<float>(state.accumulator);
    // The factor is above 0 and at most 1, so the position trails the simulation by up to one
    // tick. After a step with 0.5 left, the object is drawn halfway between the last two steps.
    for (int i = 0; i < 3; ++i) state.shown[i] = state.previous[i] + (state.current[i] - state.previous[i]) * t;
    StoreVector(base, o + kPositionOffset, state.shown);

    // Set only now, after the steps, so calls the steps themselves make to the follow-up routines
    // are not mistaken for the game's repeats.
    ReplayedStepCount = static_cast<uint32_t>(steps);
    ReplayedObject = o;
    SkipCall(ctx);
    return true;
}

} // namespace

// Clears the replay marker before any early return, so the follow-up calls of an object left to
// the game routine are not skipped because of an earlier object.
bool RunObjectUpdateAtFixedRate(X86Context& ctx, uint8_t* base, uint32_t subObjectOffset, GuestFunction* update,
                                GuestFunction* post, GuestFunction* preExtra, bool holdFlag) {
    ReplayedObject = 0;
    const float s = GuestFrameScale(base);
    // At 60 Hz with no record at all (a game that always ran at 60) there is
    // nothing to look up: the game routine runs.
    if (RunsAt60Hz(s) && Maps().fixedRateStates.empty()) return false;
    return RunSteps(ctx, base, s, subObjectOffset, update, post, preExtra, holdFlag);
}

void RunUpdateAtFixedRate(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    const uint32_t mode = GuestLoad<uint32_t>(base, o + kUpdateModeOffset);
    const uint32_t sub = GuestLoad<uint32_t>(base, o + kSubObjectOffset9C);
    // Modes 3 and 4 hold the word only while bit 0 is set. The null test comes first because the
    // flags are read through the sub-object. Once held, bit 0 reads clear and this turns false,
    // but the record stays held until the next step.
    const bool holdFlag =
        (mode == 3 || mode == 4) && sub != 0 && (GuestLoad<uint32_t>(base, sub + kSubObjectFlagsOffset) & 1) != 0;
    // In mode 0 the extra update belongs between two steps; SkipReplayedExtraUpdate lets the
    // game's own call serve the last one.
    GuestFunction* preExtra = mode == 0 ? &sub_0x0024C190 : nullptr;
    if (!RunObjectUpdateAtFixedRate(ctx, base, kSubObjectOffset9C, &sub_0x0024B6F0, &sub_0x0024B5F0, preExtra,
                                    holdFlag))
        sub_0x0024B6F0(ctx, base);
}

void RunUpdateAtFixedRateA8(X86Context& ctx, uint8_t* base) {
    if (!RunObjectUpdateAtFixedRate(ctx, base, kSubObjectOffsetA8, &sub_0x002549F0, &sub_0x002546B0, nullptr, false))
        sub_0x002549F0(ctx, base);
}

// The follow-up routine already ran as `post` inside each step, so the game's own call for that
// object would be one too many.
void SkipReplayedUpdate(X86Context& ctx, uint8_t* base) {
    if (ReplayedObject != 0 && ctx.ecx == ReplayedObject) SkipCall(ctx);
    else sub_0x0024B5F0(ctx, base);
}

void SkipReplayedUpdate2546B0(X86Context& ctx, uint8_t* base) {
    if (ReplayedObject != 0 && ctx.ecx == ReplayedObject) SkipCall(ctx);
    else sub_0x002546B0(ctx, base);
}

// With three steps RunSteps ran the extra update twice in between, and the game's call here makes
// the third. With no step there is nothing to follow, so it is skipped.
void SkipReplayedExtraUpdate(X86Context& ctx, uint8_t* base) {
    if (ReplayedObject != 0 && ctx.ecx == ReplayedObject && ReplayedStepCount == 0) SkipCall(ctx);
    else sub_0x0024C190(ctx, base);
}

void RunAtTickRate178850(X86Context& ctx, uint8_t* base) {
    RunAtTickRate<&sub_0x00178850>(ctx, base);
}

void RunAtTickRate178AD0(X86Context& ctx, uint8_t* base) {
    RunAtTickRate<&sub_0x00178AD0>(ctx, base);
}

// At 120 fps the first call sums 0.00833 and puts the state back to 3; if the word is 4 again on
// the next call, the sum is 0.01667 and the change stands. At 60 fps it passes on the first call.
void HoldStateForOneTick(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.ecx;
    if (GuestLoad<uint32_t>(base, object + kStateWordOffset) == 4) {
        auto& holds = Maps().stateHoldAccumulators;
        float& a = holds[object];
        a += GuestLoad<float>(base, ctx.esp + 4);
        if (a < kHeldStateTime) GuestStore<uint32_t>(base, object + kStateWordOffset, 3); // the change waits
        else holds.erase(object);
    }
    sub_0x00075B70(ctx, base);
}

void ForgetHeldState(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.ecx;
    // The object address was taken beforehand, because this call may overwrite ecx. Erasing
    // afterwards makes the next hold start from zero.
    sub_0x00075390(ctx, base);
    Maps().stateHoldAccumulators.erase(object);
}

// The key reaches StampObjectUpdateTime only through this shared field, for calls made while the
// routine runs. Clearing it afterwards keeps later calls from stamping this object.
void PublishStampKey(X86Context& ctx, uint8_t* base) {
    Maps().stampKey = GuestLoad<uint32_t>(base, ctx.ecx + kStampKeyOffset);
    sub_0x0009FA10(ctx, base);
    Maps().stampKey = 0;
}

void StampObjectUpdateTime(X86Context& ctx, uint8_t* base) {
    Maps().recentStamps[Maps().stampKey] = PacingNowNs();
    sub_0x002704F0(ctx, base);
}

void RunWithRecentObjectStamp(X86Context& ctx, uint8_t* base) {
    FixedRateMaps& maps = Maps();
    const uint32_t key = GuestLoad<uint32_t>(base, ctx.ecx + kRecentKeyOffset);
    auto it = maps.recentStamps.find(key);
    // Uses the real clock, so the window stays 200 ms at any frame rate; a key that was never
    // stamped is not recent.
    const bool recent = it != maps.recentStamps.end() && PacingNowNs() - it->second <= kRecentStampWindowNs;
    maps.recentValue = recent ? GuestLoad<uint32_t>(base, ctx.ecx + kRecentValueOffset) : 0;
    sub_0x000995C0(ctx, base);
    // Cleared so that calls outside this routine never match in FlagRecentObject, where 0 means no
    // recent object.
    maps.recentValue = 0;
}

void FlagRecentObject(X86Context& ctx, uint8_t* base) {
    const uint32_t object = GuestArg(ctx, base, 0);
    if (object == 0 || object != Maps().recentValue) {
        sub_0x00374A60(ctx, base);
        return;
    }
    const uint32_t address = object + kRecentFlagsOffset;
    // Remembered so that a bit 3 the game had already set survives the restore below.
    const uint32_t before = GuestLoad<uint32_t>(base, address);
    GuestStore<uint32_t>(base, address, before | kRecentFlagBit);
    sub_0x00374A60(ctx, base);
    // Bit 3 gets its old state back; what the routine did to the rest stays.
    const uint32_t after = GuestLoad<uint32_t>(base, address);
    GuestStore<uint32_t>(base, address, (after & ~kRecentFlagBit) | (before & kRecentFlagBit));
}

// Keeps the inputs of the call, keyed by its first argument, for ApplyObjectSample. They are read
// before the routine runs, and a later sample for the same key replaces the earlier one.
void RecordObjectSample(X86Context& ctx, uint8_t* base) {
    ObjectSample& sample = Maps().objectSamples[GuestArg(ctx, base, 0)];
    sample.time = GuestFrameTimeTotal.load(std::memory_order_relaxed);
    sample.step = std::bit_cast<float>(GuestArg(ctx, base, 5));
    // True when bit 2 is set and bits 7 and 9 are clear.
    sample.flag = (GuestLoad<uint32_t>(base, GuestArg(ctx, base, 4)) & kSampleFlagMask) == kSampleFlagValue;
    const uint32_t vector = GuestArg(ctx, base, 2);
    for (int i = 0; i < 3; ++i) sample.vector[i] = GuestLoad<uint32_t>(base, vector + 4 * i);
    sub_0x0007EED0(ctx, base);
}

// Takes 8 units per elapsed tick from the object's byte and adds 8 per call. One tick leaves the
// byte unchanged, half a tick adds 4 and two ticks take 8, which evens out a fixed 8 taken per
// call. The first call only records the time.
void UpdateTimedObjectState(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.esi;
    const int64_t now = PacingNowNs();
    auto& timers = Maps().objectTimers;
    TimedState* timer = timers.Find(object);
    if (!timer) {
        timers[object] = {now, 0.0f};
        return;
    }
    const double ticks = static_cast<double>(now - timer->stampNs) / kNsPerSecond * kTicksPerSecond;
    // The limit of 4 ticks keeps a long pause from emptying the byte in one go. The carried
    // fraction keeps the total right: at 144 fps each call is worth 3.33 units, taken as 3, 3, 4.
    const double g = std::min(kMostTimedTicks, ticks) * kTimedUnitsPerTick + timer->fraction;
    timer->stampNs = now;
    timer->fraction = static_cast<float>(g - std::trunc(g));
    const int64_t value =
        static_cast<int64_t>(GuestLoad<uint8_t>(base, object + kTimedByteOffset)) - static_cast<int64_t>(g) + 8;
    const auto byte = static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
    GuestStore<uint8_t>(base, object + kTimedByteOffset, byte);
    // The byte has run out, so a later use of the address starts with a fresh stamp.
    if (byte == 0) timers.Erase(object);
}

// Answers true at most once per object and frame, even with `everyFrame`; otherwise it needs a
// whole tick as well. At s = 0.5 the answers alternate between false and true.
bool GateObjectStepPerTick(uint32_t object, bool everyFrame) {
    const uint32_t frame = GuestLoad<uint32_t>(GuestMemoryBase, kGuestFrameCounterWord);
    auto& gates = Maps().objectStepGates;
    // Looked up without creating a record: a new one has frame 0 and would be taken for already
    // stepped while the counter is 0.
    if (const StepGate* gate = gates.Find(object); gate && gate->frame == frame) return false;
    StepGate& gate = gates[object];
    gate.frame = frame;
    const float s = GuestFrameScale(GuestMemoryBase);
    if (everyFrame || RunsAt60Hz(s)) return true;
    gate.accumulator += s;
    if (gate.accumulator < 1.0f) return false;
    gate.accumulator -= std::trunc(gate.accumulator);
    return true;
}

// Carries the velocity over the rest of a tick when the recorded step was shorter than one, then
// derives the spin from the new speed. False leaves the object untouched.
bool ApplyObjectSample(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.esi;
    const uint32_t body = GuestLoad<uint32_t>(base, object + kBodyOffset);
    auto& samples = Maps().objectSamples;
    auto it = samples.find(body + kSampleKeyOffset);
    if (it == samples.end()) return false;
    const ObjectSample& sample = it->second;
    const double total = GuestFrameTimeTotal.load(std::memory_order_relaxed);
    const double frame = GuestFrameDeltaTime.load(std::memory_order_relaxed);
    // Needs a flagged, fresh sample with a step strictly between 0 and 1/60 s; with a full tick
    // there is no remainder to add.
    if (!sample.flag || !(sample.step > 0.0f && sample.step < kTickSeconds) ||
        total - sample.time > kStaleFrames * frame)
        return false;
    const float d = GuestLoad<float>(base, kSampleDamping);
    if (d == 0.0f) return false; // the game's own step rather than infinities
    // Decay over the missing time. A step of 1/120 leaves another 1/120 to cover.
    const float e = std::exp(-(kTickSeconds - sample.step) * d);
    float velocity[3];
    float speed2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // Under constant acceleration and linear damping the velocity tends to acceleration / d.
        // The next lines move it toward that limit by the exact exponential, so the result does
        // not depend on how the tick was split.
        const float recorded = std::bit_cast<float>(sample.vector[i]) / d;
        const uint32_t at = body + kBodyVelocityOffset + 4 * i;
        velocity[i] = recorded + e * (GuestLoad<float>(base, at) - recorded);
        GuestStore<float>(base, at, velocity[i]);
        speed2 += velocity[i] * velocity[i];
    }
    const float speed = std::sqrt(speed2);
    const float g = GuestLoad<float>(base, object + kSpinBaseOffset);
    const float fast = GuestLoad<float>(base, object + kSpinFastOffset);
    // Below 30 the base value holds; above it the blend follows speed / 750, so it starts at 0.04,
    // is halfway at 375 and full from 750 on.
    const float spin = speed < kSpinSlowSpeed ? g : g + (fast - g) * std::min(1.0f, speed / kSpinFullSpeed);
    GuestStore<float>(base, object + kSpinOutOffset, spin);
    return true;
}

absl::flat_hash_map<uint32_t, float>& SubStepTickAccumulators() {
    return Maps().subStepTickAccumulators;
}

absl::flat_hash_map<uint32_t, uint32_t>& ObjectRecordLookup() {
    return Maps().objectRecordLookup;
}

// The pointer refers into the map's own storage, so use it before another record is added or the
// map is cleared.
const FixedRateState* FindFixedRateState(uint32_t object) {
    auto& states = Maps().fixedRateStates;
    auto it = states.find(object);
    return it == states.end() ? nullptr : &it->second;
}

// Held flag words are discarded, not written back, so an object that still has one keeps bit 0
// cleared.
void ResetFixedRateUpdates() {
    FixedRateMaps& maps = Maps();
    maps.fixedRateStates.clear();
    maps.tickRateAccumulators.Clear();
    maps.objectTimers.Clear();
    maps.objectStepGates.Clear();
    maps.stateHoldAccumulators.clear();
    maps.recentStamps.clear();
    maps.objectSamples.clear();
    maps.subStepTickAccumulators.clear();
    maps.objectRecordLookup.clear();
    maps.stampKey = maps.recentValue = 0;
    ReplayedObject = ReplayedStepCount = 0;
}

// Each address must match the sub_ routine its function falls back to, as 0x0024B5F0 does for
// SkipReplayedUpdate; otherwise the wrong game routine would run.
TW_GUEST_FUNCTION(0x0024B6F0, RunUpdateAtFixedRate)
TW_GUEST_FUNCTION(0x002549F0, RunUpdateAtFixedRateA8)
TW_GUEST_FUNCTION(0x0024B5F0, SkipReplayedUpdate)
TW_GUEST_FUNCTION(0x002546B0, SkipReplayedUpdate2546B0)
TW_GUEST_FUNCTION(0x0024C190, SkipReplayedExtraUpdate)
TW_GUEST_FUNCTION(0x00178850, RunAtTickRate178850)
TW_GUEST_FUNCTION(0x00178AD0, RunAtTickRate178AD0)
TW_GUEST_FUNCTION(0x00075B70, HoldStateForOneTick)
TW_GUEST_FUNCTION(0x00075390, ForgetHeldState)
TW_GUEST_FUNCTION(0x0009FA10, PublishStampKey)
TW_GUEST_FUNCTION(0x002704F0, StampObjectUpdateTime)
TW_GUEST_FUNCTION(0x000995C0, RunWithRecentObjectStamp)
TW_GUEST_FUNCTION(0x00374A60, FlagRecentObject)
TW_GUEST_FUNCTION(0x0007EED0, RecordObjectSample)
