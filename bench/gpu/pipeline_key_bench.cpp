// The render thread's per-lookup pipeline work against the plain work it
// comes down to, in the same run:
// (a) BuildPipelineCacheKey + XXH3-64 of its 406 bytes (PipelineLookupHash)
//     against XXH3-64 of 414 plain bytes; target ratio at most 2.
// (b) NormalisePipelineState + the 162-byte comparison with the previous
//     draw's state against the comparison alone; a plain reference figure.
#include <benchmark/benchmark.h>

#include <xxhash.h>

#include <array>
#include <cstring>

#include "d3d/vertex_declaration.h"
#include "gpu/guest_shader.h"
#include "gpu/translate/pipeline_cache_key.h"
#include "gpu/translate/pipeline_state_normalise.h"
#include "support/compare_in_chunks.h"

namespace {

// Each timing covers this many calls, so the cost of reading the clock is spread thin over work
// too short to time singly.
constexpr int kCallsPerChunk = 20000;

// One programmable-vertex, fixed-function-pixel draw. The state points at the declaration and
// shader beside it, and the declaration at the elements, so a copied or moved Scene would still
// point into the old one.
struct Scene {
    std::array<VertexElement, 4> elements {
        {{0, 0, 2, 0, 0, 0}, {0, 12, 4, 0, 10, 0}, {0, 16, 1, 0, 5, 0}, kVertexElementEnd}};
    VertexDeclaration declaration {};
    GuestShader vertex {};
    PipelineState state = InitialPipelineState();

    Scene() {
        declaration.hash = 0x1234;
        declaration.elements = elements.data();
        // The count includes the end marker.
        declaration.elementCount = 4;
        declaration.streamUsed[0] = 1;
        vertex.hash = 0xABCDEF;
        state.vertexShaderMode = kVertexPathProgrammable;
        state.vertexShader = &vertex;
        state.fixedFunctionPixel = 1;
        state.fixedFunctionPixelHash = 0x55;
        state.vertexDeclaration = &declaration;
        state.depthEnable = 1;
        // The elements start at 0, 12 and 16, so a stride of 24 leaves 8 bytes for the last.
        state.vertexStrides[0] = 24;
        state.colorFormat = plume::RenderFormat::B8G8R8A8_UNORM;
    }
};

void KeyAndHash(benchmark::State& bench) {
    Scene scene;
    std::array<uint8_t, sizeof(PipelineCacheKey)> plain {};
    // Real state bytes come first and the rest of the buffer stays zero. The state must not
    // outgrow the key, or this copy overruns.
    std::memcpy(plain.data(), &scene.state, sizeof scene.state);
    uint64_t sum = 0;
    auto subject = [&] {
        return Seconds([&] {
            for (int i = 0; i < kCallsPerChunk; ++i) {
                PipelineCacheKey key;
                bool keyed = false;
                // Gives neighbouring calls different input. The cast wraps at 256, so the 20000
                // calls run through the values about 78 times.
                scene.state.vertexStrides[1] = static_cast<uint8_t>(i);
                sum += PipelineLookupHash(scene.state, key, &keyed);
                benchmark::ClobberMemory();
            }
        });
    };
    auto baseline = [&] {
        return Seconds([&] {
            for (int i = 0; i < kCallsPerChunk; ++i) {
                // Matches the subject's one-byte store per call; byte 130 lies inside the copied
                // 162-byte state.
                plain[130] = static_cast<uint8_t>(i);
                sum += XXH3_64bits(plain.data(), plain.size());
                benchmark::ClobberMemory();
            }
        });
    };
    CompareInChunks(bench, kCallsPerChunk, "key_and_hash", subject, "hash_414", baseline);
    // Both loops add to the sum, and using it here keeps the compiler from dropping the hashes.
    benchmark::DoNotOptimize(sum);
}

void NormaliseAndCompare(benchmark::State& bench) {
    Scene scene;
    PipelineState previous = scene.state;
    // Normalised once up front, so the subject compares two normalised states.
    NormalisePipelineState(previous);
    int same = 0;
    auto subject = [&] {
        return Seconds([&] {
            for (int i = 0; i < kCallsPerChunk; ++i) {
                // Normalising works in place, so each call needs a fresh copy; otherwise later
                // calls would get already normalised input. The copy counts towards the subject's
                // time.
                PipelineState copy = scene.state;
                NormalisePipelineState(copy);
                same += SamePipelineState(copy, previous);
                benchmark::ClobberMemory();
            }
        });
    };
    auto baseline = [&] {
        return Seconds([&] {
            for (int i = 0; i < kCallsPerChunk; ++i) {
                same += SamePipelineState(scene.state, previous);
                benchmark::ClobberMemory();
            }
        });
    };
    CompareInChunks(bench, kCallsPerChunk, "normalise_and_compare", subject, "compare", baseline);
    benchmark::DoNotOptimize(same);
}

} // namespace

// Both benchmarks must be registered before the run starts.
int main(int argc, char** argv) {
    InChunks(benchmark::RegisterBenchmark("PipelineKeyAndHash", KeyAndHash), 200);
    InChunks(benchmark::RegisterBenchmark("NormaliseAndCompare", NormaliseAndCompare), 200);
    return RunRegisteredBenchmarks(argc, argv);
}
