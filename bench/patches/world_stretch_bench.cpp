// The menu stretch touches up to 65,536 vertices a call and must cost no
// more than the multiply-add itself. Subject: StretchVertexArray on 65,536
// vertices of 36 bytes at 16:9 (factor 4/3, then back by 3/4, so the values
// stay put over the run). Baseline: a plain loop doing the same multiply-add
// about the same centre on the same memory. Target: ratio at most 1.1.
#include <benchmark/benchmark.h>

#include <cstring>

#include "patches/world_stretch.h"
#include "runtime/guest_memory.h"
#include "support/compare_in_chunks.h"

namespace {

constexpr uint32_t kVertices = 0x00C00000;
constexpr uint32_t kCount = world_stretch::kMaxStretchVertices;
constexpr int64_t kRounds = 40;

// The baseline: the same stretch as a bare scalar loop over the array. GCC
// would otherwise vectorise it across four strided vertices through the
// stack, which is slower than the scalar loop and would flatter the subject.
[[gnu::noinline, gnu::optimize("no-tree-vectorize")]] void PlainStretch(uint8_t* v, uint32_t count, float centre,
                                                                        float factor) {
    for (uint32_t i = 0; i < count; ++i, v += world_stretch::kStretchStride) {
        float a;
        std::memcpy(&a, v, sizeof a);
        a = centre + factor * (a - centre);
        std::memcpy(v, &a, sizeof a);
    }
}

double Chunk(bool subject) {
    uint8_t* base = GuestMemoryBase;
    // m11 = 2, m41 = -8: the centre is x = 4.
    const float centre = 4.0f;
    return Seconds([&] {
        for (const float factor : {4.0f / 3.0f, 3.0f / 4.0f}) {
            if (subject) {
                WorldStretch = {true, true, {}, factor};
                StretchVertexArray(base, kVertices, kCount);
            } else {
                PlainStretch(base + kVertices, kCount, centre, factor);
            }
        }
        benchmark::DoNotOptimize(base[kVertices]);
    });
}

void Stretch(benchmark::State& state) {
    CompareInChunks(
        state, 2.0 * kCount, "stretch", [] { return Chunk(true); }, "plain", [] { return Chunk(false); });
}

} // namespace

int main(int argc, char** argv) {
    if (!ReserveGuestMemory()) return 1;
    GuestStore<float>(GuestMemoryBase, world_stretch::kM11, 2.0f);
    GuestStore<float>(GuestMemoryBase, world_stretch::kM41, -8.0f);
    for (uint32_t i = 0; i < kCount; ++i)
        GuestStore<float>(GuestMemoryBase, kVertices + i * world_stretch::kStretchStride, float(i % 640));
    InChunks(benchmark::RegisterBenchmark("StretchVerticesForAspect/stretch_vs_plain", Stretch), kRounds);
    return RunRegisteredBenchmarks(argc, argv);
}
