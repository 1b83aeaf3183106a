// The 2D quad wrapper runs for every quad the game draws, and most quads are
// left as they are (no flags, or both factors 1): there it must cost next to
// nothing. Subject: DrawUiQuadScaled on quads without flags at 16:9.
// Baseline: the same no-op draw routine called directly through the same
// kind of call, with the same return-slot handling. Also reported: the same
// quads with flags 0x25, which are transformed and given back
// (transformed_ns, and the subject over it as transformed_ratio), and the
// allocations inside the wrapper's chunks (target 0). Target: ratio at most
// 1.2.
#include <benchmark/benchmark.h>

#include "gpu/aspect_ratio.h"
#include "gpu/render_targets.h"
#include "patches/ui_scene_flags.h"
#include "runtime/guest_call.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "support/compare_in_chunks.h"
#include "support/counted_allocations.h"

namespace {
// Allocations made inside the wrapper's chunks.
uint64_t WrapperAllocations = 0;
} // namespace

namespace {

constexpr int64_t kChunk = 100'000; // quads per way per round
constexpr int64_t kRounds = 30;
constexpr uint32_t kStackTop = 0x00F00000;
constexpr uint32_t kQuads = 0x00E00000; // 16 quads of four 28-byte vertices
constexpr uint32_t kQuadCount = 16;
constexpr uint32_t kQuadBytes = 4 * 28;

// The game's draw as far as the wrapper is concerned: it removes its return
// slot and reads the first vertex (so the quad's memory is touched).
void NoOpDraw(X86Context& ctx, uint8_t* base) {
    ctx.eax = GuestLoad<uint32_t>(base, ctx.esp + 4);
    GuestReturnCdecl(ctx);
}

// Called through a pointer the compiler cannot see through, as translated
// code calls the game's draw.
UiQuadDrawRoutine volatile gDraw = &NoOpDraw;

void LayOutQuads() {
    for (uint32_t q = 0; q < kQuadCount; ++q) {
        const float left = 20.0f + 30.0f * static_cast<float>(q), top = 100.0f;
        const float x[4] = {left, left + 20, left + 20, left}, y[4] = {top, top, top + 20, top + 20};
        for (uint32_t v = 0; v < 4; ++v) {
            GuestStore<float>(GuestMemoryBase, kQuads + kQuadBytes * q + 28 * v, x[v]);
            GuestStore<float>(GuestMemoryBase, kQuads + kQuadBytes * q + 28 * v + 4, y[v]);
        }
    }
}

// One chunk of quads through the wrapper with the scene slot at `flags`, or
// straight to the draw.
double Chunk(bool wrapped, std::optional<UiSceneFlags> flags) {
    SceneDrawFlags = flags;
    X86Context ctx = MakeFreshContext();
    ctx.esp = kStackTop;
    uint8_t* base = GuestMemoryBase;
    const uint64_t before = CountedAllocations.load();
    const double seconds = Seconds([&] {
        for (int64_t i = 0; i < kChunk; ++i) {
            const uint32_t quad = kQuads + kQuadBytes * static_cast<uint32_t>(i % kQuadCount);
            ctx.esp -= 4;
            GuestStore<uint32_t>(base, ctx.esp, quad);
            if (wrapped) {
                DrawUiQuadScaled(ctx, base, gDraw, base + quad);
            } else {
                ctx.esp -= 4;
                gDraw(ctx, base);
            }
            ctx.esp += 4;
        }
        benchmark::DoNotOptimize(ctx.eax);
    });
    if (wrapped) WrapperAllocations += CountedAllocations.load() - before;
    return seconds;
}

void UntouchedQuads(benchmark::State& state) {
    LayOutQuads();
    WrapperAllocations = 0;
    CompareInChunks(
        state, kChunk, "untouched", [] { return Chunk(true, std::nullopt); }, "direct",
        [] { return Chunk(false, std::nullopt); }, "transformed", [] { return Chunk(true, UiSceneFlags {0x25}); });
    const auto allocations = static_cast<double>(WrapperAllocations);
    state.counters["allocations"] = allocations;
    if (allocations != 0) state.SkipWithError("the quad wrapper allocates");
}

} // namespace

int main(int argc, char** argv) {
    if (!ReserveGuestMemory()) return 1;
    PublishRenderSize({1920, 1080});
    UpdateAspectRatioParams();
    InChunks(benchmark::RegisterBenchmark("DrawUiQuadScaled/untouched_vs_direct", UntouchedQuads), kRounds);
    return RunRegisteredBenchmarks(argc, argv);
}
