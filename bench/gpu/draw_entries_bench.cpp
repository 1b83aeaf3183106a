// An indexed draw of an unchanged 1,000-vertex range, which the geometry
// buffer cache serves without hashing or uploading (the whole draw entry:
// gate, frame lock, index-list lookup, range lookup, state submission,
// commands, flush), against copying the range's 16,000 bytes into staging
// memory, the least a draw that did not cache could do. Target: the cache
// hit costs no more (ratio at most 1). The render thread's side is not
// measured: the queued commands are taken out between chunks.
#include <benchmark/benchmark.h>

#include <xxhash.h>

#include <cstring>
#include <vector>

#include "d3d/buffer_cache.h"
#include "d3d/device_state_entries.h"
#include "d3d/draw_entries.h"
#include "d3d/vertex_shader_state.h"
#include "gpu/guest_resource.h"
#include "gpu/host_device.h"
#include "gpu/render_command_queue.h"
#include "gpu/staging_memory.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "support/compare_in_chunks.h"

namespace {

constexpr int kDrawsPerChunk = 500;
constexpr uint32_t kVertices = 1000;
constexpr uint32_t kStride = 16;
constexpr uint32_t kBytes = kVertices * kStride;
constexpr uint32_t kTriangleList = 5;

// Takes the commands the chunk queued out of the queue and starts a new
// staging frame, as the render thread and the frame boundary would.
void Drain(uint32_t* frame) {
    RenderCommand commands[kRenderCommandDequeueMax];
    while (DequeueRenderCommandsTimed(commands, 0)) {}
    ResetStagingForFrame(++*frame);
}

void CachedIndexedDraw(benchmark::State& state) {
    // A vertex-buffer object over 1,000 vertices, whose content the cache
    // already holds (the host record needs no device to be found).
    auto* data = static_cast<float*>(GuestHeap::AllocPhysical(kBytes + kPhysicalHeaderSize));
    for (uint32_t i = 0; i < kBytes / 4; ++i) data[i] = static_cast<float>(i);
    auto* object = static_cast<uint32_t*>(GuestHeap::Alloc(24));
    const uint32_t words[6] = {1, HostToGuest(data), 0, 0, 0, 0};
    std::memcpy(object, words, sizeof words);
    static GuestBuffer cached {};
    cached.byteSize = kBytes;
    BufferContentMap[XXH3_64bits(data, kBytes)] = &cached;
    StreamSourceTable[0] = {object, kStride};
    VertexShaderMode = kVertexShaderModeFixedFunction;
    RenderReadyGate = 1;
    std::vector<uint16_t> indices;
    for (uint32_t i = 0; i + 2 < kVertices; i += 3)
        indices.insert(indices.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
    indices.push_back(kVertices - 1);
    uint32_t frame = 0;
    DrawIndexedVerticesImpl(kTriangleList, uint32_t(indices.size()), indices.data()); // ranges and index list met
    Drain(&frame);

    auto subject = [&] {
        const double seconds = Seconds([&] {
            for (int i = 0; i < kDrawsPerChunk; ++i)
                DrawIndexedVerticesImpl(kTriangleList, uint32_t(indices.size()), indices.data());
        });
        Drain(&frame);
        return seconds;
    };
    auto baseline = [&] {
        const double seconds = Seconds([&] {
            for (int i = 0; i < kDrawsPerChunk; ++i) {
                void* staged = AllocateStaging(kBytes);
                std::memcpy(staged, data, kBytes);
                benchmark::DoNotOptimize(staged);
                benchmark::ClobberMemory();
            }
        });
        Drain(&frame);
        return seconds;
    };
    CompareInChunks(state, kDrawsPerChunk, "cached_draw", subject, "staging_copy", baseline);
}

} // namespace

int main(int argc, char** argv) {
    if (!ReserveGuestMemory()) return 1;
    GuestHeap::Init();
    InChunks(benchmark::RegisterBenchmark("CachedIndexedDraw", CachedIndexedDraw), 200);
    return RunRegisteredBenchmarks(argc, argv);
}
