// The per-draw and per-shader-change costs of the translation's game-thread
// side, each against the work the design says it comes down to, in the same
// run:
// (a) SyncRenderStates when nothing changed, against one 664-byte comparison
//     of the render-state array with a copy; target ratio at most 1.5.
// (b) GetVertexDeclaration of a description met before (FVF decoding, the
//     cache's lock, the key, the lookup), against one XXH3-64 of the 256 slot
//     bytes and one map lookup; target ratio at most 3 (decoding and the
//     lock are what the subject adds).
#include <benchmark/benchmark.h>

#include <absl/container/flat_hash_map.h>
#include <xxhash.h>

#include <array>
#include <cstring>

#include "d3d/render_state_sync.h"
#include "gpu/translate/vertex_layout.h"
#include "runtime/guest_memory.h"
#include "support/compare_in_chunks.h"

namespace {

constexpr int kCallsPerChunk = 20000;
constexpr std::array<uint32_t, 4> kFvfs = {0x152, 0x104, 0x142, 0x112};

void UnchangedRenderStateSync(benchmark::State& state) {
    auto* array = reinterpret_cast<uint32_t*>(GuestMemoryBase + kGuestRenderStateArray);
    for (uint32_t i = 0; i < kRenderStateRowCount; ++i) array[i] = i * 7;
    AttachGuestRenderStateArray(array);
    SyncRenderStates(); // everything sent once; the snapshot is valid
    std::array<uint32_t, kRenderStateRowCount> copy;
    std::memcpy(copy.data(), array, RenderStateSlotCount * 4);
    int equal = 0;
    auto subject = [&] {
        return Seconds([&] {
            for (int i = 0; i < kCallsPerChunk; ++i) {
                SyncRenderStates();
                benchmark::ClobberMemory();
            }
        });
    };
    auto baseline = [&] {
        return Seconds([&] {
            for (int i = 0; i < kCallsPerChunk; ++i) {
                equal += std::memcmp(array, copy.data(), RenderStateSlotCount * 4) == 0;
                benchmark::ClobberMemory();
            }
        });
    };
    CompareInChunks(state, kCallsPerChunk, "sync", subject, "compare", baseline);
    benchmark::DoNotOptimize(equal);
}

void RepeatedDeclarationLookup(benchmark::State& state) {
    absl::flat_hash_map<uint64_t, VertexLayout*> map;
    std::array<XboxVertexFormat, kFvfs.size()> formats;
    for (size_t i = 0; i < kFvfs.size(); ++i) {
        DecodeFvf(kFvfs[i], &formats[i]);
        VertexLayout* layout = GetVertexDeclaration(kFvfs[i], true);
        map[XXH3_64bits(formats[i].slots, sizeof formats[i].slots)] = layout;
    }
    uint64_t found = 0;
    auto subject = [&] {
        return Seconds([&] {
            for (int i = 0; i < kCallsPerChunk; ++i) found += GetVertexDeclaration(kFvfs[i % kFvfs.size()], true)->key;
        });
    };
    auto baseline = [&] {
        return Seconds([&] {
            for (int i = 0; i < kCallsPerChunk; ++i) {
                const XboxVertexFormat& f = formats[i % kFvfs.size()];
                found += map.find(XXH3_64bits(f.slots, sizeof f.slots))->second->key;
            }
        });
    };
    CompareInChunks(state, kCallsPerChunk, "lookup", subject, "hash_and_find", baseline);
    benchmark::DoNotOptimize(found);
}

} // namespace

int main(int argc, char** argv) {
    if (!ReserveGuestMemory()) return 1;
    InChunks(benchmark::RegisterBenchmark("UnchangedRenderStateSync", UnchangedRenderStateSync), 200);
    InChunks(benchmark::RegisterBenchmark("RepeatedDeclarationLookup", RepeatedDeclarationLookup), 200);
    return RunRegisteredBenchmarks(argc, argv);
}
