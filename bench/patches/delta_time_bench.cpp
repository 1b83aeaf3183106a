// The delta-time patches at 60 Hz against their game routines alone.
//
// Each row calls a patch the way translated code does (CallGuestInPlace on
// one context, the routine's arguments pushed) with the frame time at 1/60,
// against the game routine it wraps or replaces (the stand-in with the game's
// one-step rule) called the same way, in alternating chunks; a third
// contender is the patch at 144 frames a second, reported beside them. For
// the calls compiled into a routine (decay, damped motion, frame counter) the
// subject is the routine with the call and the baseline the same step
// without it. Reported per row: ns per call of each and the ratio (target at
// most 1.1 at 60 Hz); `144fps_ns` is the patch's cost per call at 144.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "guest/delta_time_routines.h"
#include "patches/delta_time_scaling.h"
#include "runtime/game_data.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"
#include "runtime/x87_stack.h"
#include "support/compare_in_chunks.h"

namespace {

constexpr uint32_t kStackTop = 0x00F00000;
// The four areas lie 0x1000 bytes apart, so the single 0x4000-byte clear in LayOut covers all of
// them, from 0x00E00000 up to 0x00E04000. An area added after kKeys needs a longer clear.
constexpr uint32_t kObject = 0x00E00000;
constexpr uint32_t kSecond = 0x00E01000;
constexpr uint32_t kVector = 0x00E02000;
constexpr uint32_t kKeys = 0x00E03000;
constexpr uint32_t kVirtualRoutine = 0x00013000;
constexpr int64_t kChunk = 50'000;
constexpr int64_t kRounds = 20;

uint8_t* Base() {
    return GuestMemoryBase;
}
uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}
void SetF(uint32_t address, float value) {
    GuestStore<float>(Base(), address, value);
}
void SetWord(uint32_t address, uint32_t value) {
    GuestStore<uint32_t>(Base(), address, value);
}

// Reached only through the guest lookup table entry that main makes for kVirtualRoutine. It leaves
// its result on the x87 stack, and the 0 says there are no argument bytes to remove.
void VirtualSlot11(X86Context& ctx, uint8_t*) {
    PushX87(ctx, 1.0);
    GuestReturnStdcall(ctx, 0);
}

// The objects every row reads, laid out once.
void LayOut() {
    // Must come first, since it would wipe everything stored below. Fields not set afterwards stay
    // zero, and some rows rely on addresses that hold only these zeros, such as kKeys + 0x100.
    std::memset(Base() + kObject, 0, 0x4000);
    delta_time::WriteGameConstants(Base());
    SetWord(kObject + 4, kSecond);
    SetWord(kSecond, kSecond + 0x100);
    // Offset 44 is slot 11 of a table of four-byte entries (11 * 4). The path is kObject + 4 to
    // kSecond, its first word to kSecond + 0x100, and from there this slot to VirtualSlot11.
    SetWord(kSecond + 0x100 + 44, kVirtualRoutine);
    SetWord(kObject + 0x30, kSecond + 0x40);
    // Second pointer chain: kObject + 0x30 leads to kSecond + 0x40, whose word at +0x60 (kSecond +
    // 0xA0) leads to the 1.0f at kSecond + 0x80.
    SetWord(kSecond + 0x40 + 0x60, kSecond + 0x80);
    SetF(kSecond + 0x80, 1.0f);
    SetF(kObject + 0x88, 2.0f);
    SetWord(kObject + 0x28, kSecond + 0x200);
    SetF(kSecond + 0x200 + 0x54, 60.0f);
    SetF(kVector, -0.9f);
    SetF(kVector + 8, -0.4f);
    // These two values bracket the 1.05f that the SubstepAt60Hz row passes as its last argument.
    SetWord(kKeys + 0x40 + 4, Bits(1.0f));
    SetWord(kKeys + 0x80 + 4, Bits(1.1f));
    SetWord(kKeys + 0xC0, kSecond); // object pointer of the blend
    // Stores the address of the frame time, not its value, so a read through this pointer sees
    // whatever Chunk set last.
    SetWord(kSecond + 0x60, kGuestFrameTimeAddress);
    SetWord(kObject + 0x2A4, 0x7FFFFFFF);
    SetWord(kObject + 0x44, 0x7FFFFFFF);
}

struct Row {
    std::string name;
    GuestFunction* patch;
    GuestFunction* routine;
    GuestConvention convention;
    // At most four words: Chunk's default case passes exactly args[0] to args[3], so a fifth would
    // be dropped.
    std::vector<uint32_t> args;
    uint32_t ecx = kObject;
    uint32_t esi = kObject;
};

// Runs kChunk calls of one contender and returns the time of the loop alone; the frame time and
// the context are set up before the clock starts. Guest memory is not laid out again here, so
// object state carries over from chunk to chunk.
double Chunk(const Row& row, GuestFunction* fn, float frameTime) {
    SetF(kGuestFrameTimeAddress, frameTime);
    X86Context ctx = MakeFreshContext();
    ctx.esp = kStackTop;
    ctx.edi = kObject;
    return Seconds([&] {
        for (int64_t i = 0; i < kChunk; ++i) {
            // Reloaded for every call because the callee works on the same context and may leave
            // other values in these registers.
            ctx.ecx = row.ecx;
            ctx.esi = row.esi;
            // The argument list is written out per count, so the run-time size has to select a
            // call. Patch and routine both pay for this switch, which keeps it out of their
            // difference.
            switch (row.args.size()) {
            case 0: CallGuestInPlace(ctx, Base(), fn, {}, row.convention); break;
            case 1: CallGuestInPlace(ctx, Base(), fn, {row.args[0]}, row.convention); break;
            case 2: CallGuestInPlace(ctx, Base(), fn, {row.args[0], row.args[1]}, row.convention); break;
            case 3: CallGuestInPlace(ctx, Base(), fn, {row.args[0], row.args[1], row.args[2]}, row.convention); break;
            default:
                CallGuestInPlace(ctx, Base(), fn, {row.args[0], row.args[1], row.args[2], row.args[3]}, row.convention);
            }
        }
        benchmark::DoNotOptimize(ctx.eax);
    });
}

// The steps of the routines with a compiled-in call, without it.
void DecayStepAlone(X86Context& ctx, uint8_t* base) {
    GuestStore<float>(base, ctx.esi + 0x48,
                      GuestLoad<float>(base, ctx.esi + 0x48) * GuestLoad<float>(base, 0x0046A608));
    GuestReturnCdecl(ctx);
}
void MotionStepAlone(X86Context& ctx, uint8_t* base) {
    // The velocity at +0x54 is updated before the position at +0x48 moves by it. Starting from
    // zeros, the first call makes the middle velocity -g and moves the middle position by -g; the
    // second makes that velocity -(h * g) - g.
    const uint32_t o = ctx.esi;
    const float k = GuestLoad<float>(base, 0x0046806C), h = 1.0f - GuestLoad<float>(base, 0x0046B380);
    const float g = GuestLoad<float>(base, 0x00468030);
    GuestStore<float>(base, o + 0x54, GuestLoad<float>(base, o + 0x54) * k);
    GuestStore<float>(base, o + 0x58, h * GuestLoad<float>(base, o + 0x58) - g);
    GuestStore<float>(base, o + 0x5C, GuestLoad<float>(base, o + 0x5C) * k);
    for (uint32_t i = 0; i < 12; i += 4)
        GuestStore<float>(base, o + 0x48 + i,
                          GuestLoad<float>(base, o + 0x48 + i) + GuestLoad<float>(base, o + 0x54 + i));
    GuestReturnCdecl(ctx);
}
void FrameCounterAlone(X86Context& ctx, uint8_t* base) {
    const uint32_t at = ctx.esi + 12;
    // The subtraction happens in int, and the cast wraps it back to 16 bits. From the zero LayOut
    // leaves, the first call stores 65535, so the counter first reaches zero on call 65,536, which
    // is when the halfword at +14 is set.
    GuestStore<uint16_t>(base, at, static_cast<uint16_t>(GuestLoad<uint16_t>(base, at) - 1));
    if (GuestLoad<uint16_t>(base, at) == 0) GuestStore<uint16_t>(base, ctx.esi + 14, 1);
    GuestReturnCdecl(ctx);
}

std::vector<Row> Rows() {
    using C = GuestConvention;
    // The step argument stays 1/60 in the 144 fps runs too; only the frame time in guest memory
    // changes there.
    const uint32_t step = Bits(1.0f / 60);
    // No row overrides ecx or esi, so every routine finds kObject in both. The convention has to
    // match how the routine returns, because Chunk sets esp once and then makes all its calls on
    // that context.
    return {
        {"DecayByDelta (compiled in)", &sub_0x001E1730, &DecayStepAlone, C::Cdecl, {}},
        {"IntegrateDampedMotionByDelta (compiled in)", &sub_0x001B12D0, &MotionStepAlone, C::Cdecl, {}},
        {"AdvanceObjectFrameByDelta (compiled in)", &sub_0x0025E2C0, &FrameCounterAlone, C::Cdecl, {}},
        {"ScaleVelocityForCall", &ScaleVelocityForCall, &sub_0x001AD1A0, C::Stdcall, {}},
        {"SmoothFollowByDelta", &SmoothFollowByDelta, &sub_0x0024BEC0, C::Stdcall, {step}},
        {"SmoothTurnByDelta", &SmoothTurnByDelta, &sub_0x0024C600, C::Stdcall, {step, kVector}},
        {"SmoothTurnByDelta variant", &SmoothTurnByDeltaVariant, &sub_0x00255780, C::Stdcall, {step}},
        {"ConvertRateByDelta", &ConvertRateByDelta24B880, &sub_0x0024B880, C::Stdcall, {step}},
        {"SmoothValueByDelta", &SmoothValueByDelta, &sub_0x00243BB0, C::Stdcall, {}},
        {"CapturePositionDelta",
         &CapturePositionDelta242470,
         &sub_0x00242470,
         C::Stdcall,
         {0, kObject + 0xB8, kVector}},
        {"CountdownBeforeCall", &CountdownBeforeCall, &sub_0x002443F0, C::Stdcall, {}},
        {"SmoothPartVelocities", &SmoothPartVelocities, &sub_0x00246120, C::Stdcall, {step}},
        {"InterpolatePositionByDelta",
         &InterpolatePositionByDelta,
         &sub_0x00245FB0,
         C::Stdcall,
         {step, kObject + 0xB8, kVector}},
        {"ScaleHoldCountersByDelta", &ScaleHoldCountersByDelta, &sub_0x002A7560, C::Stdcall, {0, 1}},
        {"ClampCounterStepByDelta", &ClampCounterStepByDelta, &sub_0x00291B70, C::Stdcall, {}},
        {"SubstepAt60Hz", &SubstepAt60Hz, &sub_0x002CA020, C::Cdecl, {kKeys, kKeys + 0x40, kKeys + 0x80, Bits(1.05f)}},
        {"StepPhysicsByDelta", &StepPhysicsByDelta, &sub_0x000C23B0, C::Stdcall, {}},
        {"ExtendShortStep", &ExtendShortStep, &sub_0x001CD350, C::Stdcall, {0, 0, step}},
        {"ResyncOscillation", &ResyncOscillation, &sub_0x00115A50, C::Stdcall, {}},
        {"SnapFrameBetweenKeys",
         &SnapFrameBetweenKeys,
         &sub_0x003899C0,
         C::Cdecl,
         {kKeys, kKeys + 0x100, kKeys + 0x108, Bits(3.5f)}},
        {"RoundRenewedTimer", &RoundRenewedTimerA0CD0, &sub_0x000A0CD0, C::Stdcall, {step}},
        {"CompoundBlendByDelta", &CompoundBlendByDelta, &sub_0x0007ED90, C::Cdecl, {kKeys + 0xC0, 0, Bits(0.05f)}},
    };
}

// Starts each run from the same guest objects and reset scaling state, so results do not depend on
// which rows ran before. The three contenders then share those objects.
void PatchAt60Hz(benchmark::State& state, const Row& row) {
    LayOut();
    ResetDeltaTimeScaling();
    CompareInChunks(
        state, kChunk, "patch", [&] { return Chunk(row, row.patch, 1.0f / 60); }, "routine",
        [&] { return Chunk(row, row.routine, 1.0f / 60); }, "144fps",
        [&] { return Chunk(row, row.patch, 1.0f / 144); });
}

} // namespace

int main(int argc, char** argv) {
    // Has to succeed before anything touches guest memory, since LayOut and Chunk write through
    // its base pointer.
    if (!ReserveGuestMemory()) return 1;
    // The zero row ends the table. The address must equal the one LayOut stores in slot 11.
    const GuestFunctionRow table[] = {{kVirtualRoutine, &VirtualSlot11}, {0, nullptr}};
    FillGuestLookupTable(table);
    // The registered lambdas hold references to these rows and run only in
    // RunRegisteredBenchmarks, so the vector must outlive that call and must not grow after
    // registration.
    static const std::vector<Row> rows = Rows();
    for (const Row& row : rows) {
        InChunks(benchmark::RegisterBenchmark(("DeltaTime/" + row.name).c_str(),
                                              [&row](benchmark::State& state) { PatchAt60Hz(state, row); }),
                 kRounds);
    }
    return RunRegisteredBenchmarks(argc, argv);
}
