// The dirty-frame queue on roots that are queued already, which is nearly
// every call of the game's (over a hundred call sites, every frame): the
// patch must not add a lock there. Subject: QueueDirtyTransformLocked on a
// queued root. Baseline: the game routine's bare body (the same reads and
// writes, no lock decision), called the same way, in alternating chunks of
// the same run. Reported: ns per call and the ratio; the target is at most
// 1.1.
#include <benchmark/benchmark.h>

#include <chrono>

#include "patches/thread_safety.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "support/compare_in_chunks.h"

namespace {

constexpr int64_t kChunk = 500'000; // calls per way per round
constexpr int64_t kRounds = 30;
constexpr uint32_t kStackTop = 0x00F00000;
constexpr uint32_t kRoot = 0x00E00000;
constexpr uint32_t kFrames = 0x00E01000; // 16 frames of that root
constexpr uint32_t kFrameCount = 16;
constexpr uint32_t kFrameStride = 0x100;

// The game's routine at 0x2E1300 as it is, without a lock.
void BareQueueBody(X86Context& ctx, uint8_t* base) {
    const uint32_t frame = GuestArg(ctx, base, 0);
    const uint32_t root = GuestLoad<uint32_t>(base, frame + kFrameRootOffset);
    ctx.eax = frame;
    uint8_t flags = GuestLoad<uint8_t>(base, root + kFrameFlagsOffset);
    ctx.ecx = flags;
    if ((flags & 0x03) == 0) {
        const uint32_t node = root + kFrameListNodeOffset, first = GuestLoad<uint32_t>(base, kDirtyFrameListHead);
        GuestStore<uint32_t>(base, node, first);
        GuestStore<uint32_t>(base, node + 4, kDirtyFrameListHead);
        GuestStore<uint32_t>(base, first + 4, node);
        GuestStore<uint32_t>(base, kDirtyFrameListHead, node);
    }
    flags |= 0x03;
    GuestStore<uint8_t>(base, root + kFrameFlagsOffset, flags);
    ctx.ecx = (ctx.ecx & ~0xFFu) | flags;
    GuestStore<uint8_t>(base, frame + kFrameFlagsOffset, GuestLoad<uint8_t>(base, frame + kFrameFlagsOffset) | 0x0C);
    ctx.edx = root;
    GuestReturnCdecl(ctx);
}

double Chunk(GuestFunction* fn) {
    X86Context ctx = MakeFreshContext();
    ctx.esp = kStackTop;
    ctx.fsBase = 0x00D00000;
    return Seconds([&] {
        for (int64_t i = 0; i < kChunk; ++i) {
            const uint32_t frame = kFrames + kFrameStride * static_cast<uint32_t>(i % kFrameCount);
            CallGuestInPlace(ctx, GuestMemoryBase, fn, {frame}, GuestConvention::Cdecl);
        }
        benchmark::DoNotOptimize(ctx.eax);
    });
}

void QueueOnQueuedRoots(benchmark::State& state) {
    uint8_t* base = GuestMemoryBase;
    GuestStore<uint8_t>(base, kRoot + kFrameFlagsOffset, 0x03);
    for (uint32_t f = 0; f < kFrameCount; ++f)
        GuestStore<uint32_t>(base, kFrames + kFrameStride * f + kFrameRootOffset, kRoot);
    CompareInChunks(
        state, kChunk, "patch", [] { return Chunk(&QueueDirtyTransformLocked); }, "bare",
        [] { return Chunk(&BareQueueBody); });
}

} // namespace

int main(int argc, char** argv) {
    if (!ReserveGuestMemory()) return 1;
    InChunks(benchmark::RegisterBenchmark("QueueDirtyTransform/queued_root", QueueOnQueuedRoots), kRounds);
    return RunRegisteredBenchmarks(argc, argv);
}
