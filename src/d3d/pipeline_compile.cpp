// The pipeline cache's compiles: prebuilt shaders, built-in and saved keys
// at start-up, keys parked until CreateShader makes their run-time shader.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "base/log.h"
#include "d3d/create_shader.h"
#include "d3d/static_pipeline_keys.h"
#include "d3d/vertex_declaration.h"
#include "gpu/draw_state.h"
#include "gpu/guest_shader.h"
#include "gpu/host_device.h"
#include "gpu/render_command_queue.h"
#include "gpu/render_thread.h"
#include "gpu/translate/graphics_pipeline_builder.h"
#include "gpu/translate/persistent_pipeline_set.h"
#include "gpu/translate/pipeline_cache.h"
#include "gpu/translate/pipeline_cache_file.h"
#include "gpu/translate/pipeline_state_normalise.h"
#include "gpu/translate/prebuilt_shader_table.h"
#include "gpu/translate/render_thread_pipelines.h"
#include "gpu/translate/shader_link.h"
#include "runtime/guest_heap.h"

namespace {

constexpr double kNanosecondsPerMillisecond = 1'000'000.0;
// Shares of the installer's progress: shaders up to 0.55, pipelines the rest.
constexpr float kShaderProgressShare = 0.55f;
constexpr float kPipelineProgressShare = 0.45f;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count() /
           kNanosecondsPerMillisecond;
}

// A parked key with the shader hash it waits for; the vertex side's shader
// hashes flipped so the two sides never meet. Equal only byte for byte.
struct ParkedKey {
    uint64_t shader;
    PipelineCacheKey key;
};

constexpr uint64_t kHashSpread = 0x9E3779B97F4A7C15ull; // 2^64 / golden ratio

struct ParkedKeyHash {
    size_t operator()(const ParkedKey& parked) const {
        return HashPipelineCacheKey(parked.key) ^ (parked.shader * kHashSpread);
    }
};

struct ParkedKeyEq {
    bool operator()(const ParkedKey& a, const ParkedKey& b) const {
        return a.shader == b.shader && std::memcmp(&a.key, &b.key, sizeof a.key) == 0;
    }
};

// The parked keys by the run-time shader hash they wait for; one lock for
// both maps, held for single map operations, never while compiling. A key
// waits at most once under a hash: repeats (a built-in key that the file
// holds too, a file of one key many times) are not parked again.
struct DeferredPipelines {
    std::mutex lock;
    absl::flat_hash_map<uint64_t, std::vector<PipelineCacheKey>> byVertexShader;
    absl::flat_hash_map<uint64_t, std::vector<PipelineCacheKey>> byPixelShader;
    // Every key in the two maps, for the repeat check in constant time.
    absl::flat_hash_set<ParkedKey, ParkedKeyHash, ParkedKeyEq> parked;
};

ParkedKey ParkedEntry(bool vertex, uint64_t hash, const PipelineCacheKey& key) {
    return {vertex ? ~hash : hash, key};
}

DeferredPipelines& Deferred() {
    static DeferredPipelines* deferred = new DeferredPipelines;
    return *deferred;
}

// A key parked already stays there once: start-up builds the built-in keys
// again after the installer did.
void Park(bool vertex, uint64_t hash, const PipelineCacheKey& key) {
    const ParkedKey entry = ParkedEntry(vertex, hash, key);
    DeferredPipelines& deferred = Deferred();
    std::lock_guard lock(deferred.lock);
    if (!deferred.parked.insert(entry).second) return;
    (vertex ? deferred.byVertexShader : deferred.byPixelShader)[hash].push_back(key);
}

// The record of a prebuilt row with `hash`, or null.
GuestShader* PrebuiltRecord(uint64_t hash) {
    PrebuiltShaderRow* row = FindPrebuiltShaderRow(ProgramPrebuiltShaderTable(), hash);
    return row ? row->shader : nullptr;
}

// The record a parked key's other shader has now: its prebuilt row's, else
// the one CreateShader made at run time (CompileDeferred runs on the thread
// that fills the registries). Null while it has neither.
GuestShader* KnownRecord(uint64_t hash, bool vertex) {
    if (GuestShader* prebuilt = PrebuiltRecord(hash)) return prebuilt;
    const std::map<uint64_t, GuestShader*>& registry = vertex ? VertexShaderRegistry : PixelShaderRegistry;
    auto found = registry.find(hash);
    return found == registry.end() ? nullptr : found->second;
}

bool IsPrebuiltHash(uint64_t hash) {
    return FindPrebuiltShaderRow(ProgramPrebuiltShaderTable(), hash) != nullptr;
}

// The declaration a key names: the cached one of its hash, else one made
// from its elements; null when neither is possible.
const VertexDeclaration* ResolveDeclaration(const PipelineCacheKey& key) {
    if (const VertexDeclaration* found = FindVertexDeclaration(key.declarationHash)) return found;
    if (key.elementCount == 0 || key.elementCount > kMaxKeyedVertexElements) return nullptr;
    // The elements must end within the key, or the declaration code would
    // read past them.
    // An aligned copy: inside the packed key the elements may be unaligned.
    VertexElement elements[kMaxKeyedVertexElements];
    std::memcpy(elements, key.elements, sizeof elements);
    const VertexElement& last = elements[key.elementCount - 1];
    if (last.stream != kVertexElementEndStream && last.type != kVertexElementEndType) return nullptr;
    return GetOrCreateVertexDeclaration(elements, key.vertexShaderMode);
}

struct BuiltState {
    PipelineState state;
    uint64_t hash;
};

// The normalised state of a key with its resolved records, and its hash.
BuiltState BuildStateFromKey(const PipelineCacheKey& key, const GuestShader* vertex, const GuestShader* pixel,
                             const VertexDeclaration* declaration, const PipelineBuildContext& context) {
    PipelineState state = InitialPipelineState();
    state.vertexShader = vertex;
    state.pixelShader = pixel;
    state.vertexDeclaration = declaration;
    state.fixedFunctionPixel = key.fixedFunctionPixel;
    state.vertexShaderMode = key.vertexShaderMode;
    // The render thread holds a variant's hash or 0; a context without a
    // lookup keeps the key's hash as it is.
    const auto variantExists = [](const plume::RenderShader* (*find)(uint64_t), uint64_t hash) {
        return !find || find(hash) != nullptr;
    };
    if (key.vertexShaderMode == kVertexPathFixedFunction &&
        variantExists(context.findFixedFunctionVertexVariant, key.vertexShaderHash))
        state.fixedFunctionVertexHash = key.vertexShaderHash;
    if (key.fixedFunctionPixel == 1 && variantExists(context.findFixedFunctionPixelVariant, key.pixelShaderHash))
        state.fixedFunctionPixelHash = key.pixelShaderHash;
    std::memcpy(reinterpret_cast<uint8_t*>(&state) + kKeyedStateOffset, key.state, kKeyedStateBytes);
    NormalisePipelineState(state);
    PipelineCacheKey rebuilt;
    bool keyed = false;
    const uint64_t hash = PipelineLookupHash(state, rebuilt, &keyed);
    return {state, hash};
}

enum class EntryResult { Compiled, NotCompiled, Failed };

// A start-up key worked out up to its pipeline: the state to build, or the
// result it has without one.
struct PlannedEntry {
    EntryResult result = EntryResult::NotCompiled;
    bool build = false;
    BuiltState built {};
    std::unique_ptr<plume::RenderPipeline> pipeline;
    Error error;
    std::atomic<uint8_t> ready {0};
};

// Works out a key on the calling thread (records, declaration, state and its
// hash); `planned` holds the hashes of the keys planned before it, which the
// pipeline map will hold by the time this key's turn comes.
void PlanEntry(const PipelineCacheKey& key, const PipelineBuildContext& context, absl::flat_hash_set<uint64_t>& planned,
               PlannedEntry& entry) {
    entry.result = EntryResult::NotCompiled;
    if (!HostDevice) return;
    const GuestShader* vertex = nullptr;
    if (key.vertexShaderMode > kVertexPathPreTransformed) {
        if (key.vertexShaderHash == 0) return;
        vertex = PrebuiltRecord(key.vertexShaderHash);
        if (!vertex) return;
    }
    const GuestShader* pixel = nullptr;
    if (key.fixedFunctionPixel == 0 && key.pixelShaderHash != 0) {
        pixel = PrebuiltRecord(key.pixelShaderHash);
        if (!pixel) return;
    }
    const VertexDeclaration* declaration = ResolveDeclaration(key);
    if (!declaration) return;
    entry.built = BuildStateFromKey(key, vertex, pixel, declaration, context);
    if (RenderPipelineMapContains(entry.built.hash) || !planned.insert(entry.built.hash).second) return;
    entry.build = true;
}

// Puts a built entry's pipeline into the map, in key order.
void CommitEntry(PlannedEntry& entry) {
    if (!entry.build) return;
    if (!entry.pipeline) {
        LogError("*", "PipelineCache: The pipeline {:016X} could not be built ({})", entry.built.hash,
                 entry.error.Message());
        entry.result = EntryResult::Failed;
        return;
    }
    entry.result = InsertRenderPipeline(entry.built.hash, std::move(entry.pipeline)) ? EntryResult::Compiled
                                                                                     : EntryResult::NotCompiled;
}

// CompileEntryResult for many keys at once, with the same results, pipeline
// map and log lines as one key after the other: the keys are worked out in
// order on the calling thread, their pipelines (the driver's compiles, nearly
// all of the time) are made on every core, and each is put into the map and
// reported in key order as soon as it and those before it are done.
// `onResult` gets each key's index and result in order, on the calling
// thread. Start-up only, as CompileEntry.
void CompileEntries(std::span<const PipelineCacheKey> keys, const std::function<void(size_t, EntryResult)>& onResult) {
    std::vector<PlannedEntry> entries(keys.size());
    std::vector<size_t> toBuild;
    if (HostDevice) {
        const PipelineBuildContext context = HostPipelineBuildContext();
        absl::flat_hash_set<uint64_t> planned;
        for (size_t i = 0; i < keys.size(); ++i) {
            PlanEntry(keys[i], context, planned, entries[i]);
            if (entries[i].build) toBuild.push_back(i);
        }
        std::atomic<size_t> next {0};
        auto work = [&] {
            for (size_t n; (n = next.fetch_add(1)) < toBuild.size();) {
                PlannedEntry& entry = entries[toBuild[n]];
                entry.pipeline = CreateGraphicsPipeline(entry.built.state, context, &entry.error);
                entry.ready.store(1, std::memory_order_release);
                entry.ready.notify_one();
            }
        };
        const size_t threads =
            std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), std::max<size_t>(toBuild.size(), 1));
        std::vector<std::jthread> workers;
        if (toBuild.size() > 1) {
            for (size_t t = 0; t < threads; ++t) workers.emplace_back(work);
        } else {
            work();
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            PlannedEntry& entry = entries[i];
            if (entry.build) {
                entry.ready.wait(0, std::memory_order_acquire);
                CommitEntry(entry);
            }
            onResult(i, entry.result);
        }
        return;
    }
    for (size_t i = 0; i < keys.size(); ++i) onResult(i, EntryResult::NotCompiled);
}

EntryResult CompileEntryResult(const PipelineCacheKey& key) {
    EntryResult result = EntryResult::NotCompiled;
    CompileEntries(std::span(&key, 1), [&](size_t, EntryResult r) { result = r; });
    return result;
}

} // namespace

void PrecompileShaders(const PipelineCacheProgress& progress) {
    const Clock::time_point start = Clock::now();
    std::span<PrebuiltShaderRow> rows = ProgramPrebuiltShaderTable();
    const auto count = static_cast<uint32_t>(rows.size());
    for (uint32_t i = 0; i < count; ++i) {
        PrebuiltShaderRow& row = rows[i];
        // Start-up builds them again after the installer did: the earlier
        // record goes (no game draw can hold it yet, and the pipelines built
        // from its shader do not need the shader any more).
        if (GuestShader* earlier = row.shader) {
            row.shader = nullptr;
            DestroyGuestShaderContents(earlier);
            GuestHeap::Free(earlier);
        }
        const bool pixel = row.reserved == kPrebuiltRowPixelShader;
        GuestShader* record =
            CreateGuestShaderRecord(pixel ? GuestResourceKind::PixelShader : GuestResourceKind::VertexShader);
        if (record) {
            record->prebuiltRow = &row;
            record->hash = 0;
            if (HostDevice) MakePrebuiltHostShader(*record, HostPipelineBuildContext().link);
            row.shader = record;
        }
        if (progress) progress(static_cast<float>(i + 1) * kShaderProgressShare / static_cast<float>(count));
    }
    LogInfo("*", "PrecompileShaders: {} shaders in {:.2f} ms", count, MsSince(start));
}

namespace PipelineCache {

bool CompileEntry(const PipelineCacheKey& key) {
    return CompileEntryResult(key) == EntryResult::Compiled;
}

void DeferEntry(const PipelineCacheKey& key) {
    if (key.vertexShaderMode > kVertexPathPreTransformed && key.vertexShaderHash != 0 &&
        !IsPrebuiltHash(key.vertexShaderHash)) {
        Park(true, key.vertexShaderHash, key);
        return;
    }
    if (key.fixedFunctionPixel == 0 && key.pixelShaderHash != 0 && !IsPrebuiltHash(key.pixelShaderHash)) {
        Park(false, key.pixelShaderHash, key);
    }
}

void BuildStaticPipelines(const PipelineCacheProgress& progress) {
    const std::span<const PipelineCacheKey> keys = StaticPipelineKeys();
    const auto count = static_cast<uint32_t>(keys.size());
    LogInfo("*", "PipelineCache: Precompiling {} static pipelines...", count);
    const Clock::time_point start = Clock::now();
    uint32_t compiled = 0, deferred = 0;
    std::vector<bool> failed(count, false);
    CompileEntries(keys, [&](size_t i, EntryResult result) {
        switch (result) {
        case EntryResult::Compiled: ++compiled; break;
        case EntryResult::NotCompiled:
            DeferEntry(keys[i]);
            ++deferred;
            break;
        case EntryResult::Failed: failed[i] = true; break;
        }
        if (progress)
            progress(kShaderProgressShare +
                     static_cast<float>(i + 1) * kPipelineProgressShare / static_cast<float>(count));
    });
    for (uint32_t i = 0; i < count; ++i) {
        if (failed[i] || !IsValidPipelineCacheKey(keys[i])) continue;
        PipelineCacheKey key = keys[i];
        key.hash = HashPipelineCacheKey(key);
        AddPersistentPipelineKey(key);
    }
    LogInfo("*", "PipelineCache: Static prebuilt {} pipelines ({} deferred) in {:.2f} ms", compiled, deferred,
            MsSince(start));
}

// The key's elements against the inputs of the shaders it names (copied
// out of the packed key first).
bool KeyElementsFitShaderInputs(const PipelineCacheKey& key) {
    std::array<VertexElement, kMaxKeyedVertexElements> elements;
    std::memcpy(elements.data(), reinterpret_cast<const uint8_t*>(&key) + offsetof(PipelineCacheKey, elements),
                sizeof elements);
    return ElementsFitShaderInputs(std::span(elements).first(key.elementCount), key.vertexShaderMode);
}

void Load() {
    PrecompileShaders({});
    BuildStaticPipelines({});
    std::vector<PipelineCacheKey> keys = ReadPipelineCacheFile(GetPipelineCachePath());
    if (keys.empty()) return;
    LogInfo("*", "PipelineCache: Loading {} entries...", keys.size());
    const Clock::time_point start = Clock::now();
    uint32_t compiled = 0, skipped = 0, dropped = 0;
    absl::flat_hash_set<uint64_t> seen;
    std::vector<PipelineCacheKey> valid;
    valid.reserve(keys.size());
    for (PipelineCacheKey& key : keys) {
        if (!IsValidPipelineCacheKey(key) || !KeyElementsFitShaderInputs(key)) {
            ++dropped;
            continue;
        }
        key.hash = HashPipelineCacheKey(key);
        // A key is built once: a repeat within the file, or of a built-in
        // key, does no work at all.
        // The key is packed: its hash is copied out before it is bound to a
        // reference.
        const uint64_t hash = key.hash;
        if (!seen.insert(hash).second || PersistentPipelineSetContains(hash)) {
            ++skipped;
            continue;
        }
        valid.push_back(key);
    }
    CompileEntries(valid, [&](size_t i, EntryResult result) {
        switch (result) {
        case EntryResult::Compiled: ++compiled; break;
        case EntryResult::NotCompiled:
            DeferEntry(valid[i]);
            ++skipped;
            break;
        case EntryResult::Failed: ++dropped; return; // not kept: it would fail again next run
        }
        AddPersistentPipelineKey(valid[i]);
    });
    LogInfo("*", "PipelineCache: Precompiled {} pipelines ({} skipped, {} dropped) in {:.2f} ms", compiled, skipped,
            dropped, MsSince(start));
}

void CompileDeferred(uint64_t hash, GuestShader* shader, bool vertex) {
    std::vector<PipelineCacheKey> list;
    {
        DeferredPipelines& deferred = Deferred();
        std::lock_guard lock(deferred.lock);
        auto& map = vertex ? deferred.byVertexShader : deferred.byPixelShader;
        auto found = map.find(hash);
        if (found == map.end()) return;
        list = std::move(found->second);
        map.erase(found);
        for (const PipelineCacheKey& key : list) deferred.parked.erase(ParkedEntry(vertex, hash, key));
    }
    if (list.empty()) return;
    LogInfo("*", "PipelineCache: Compiling {} deferred pipelines for {} runtime hash={:016X}", list.size(),
            vertex ? "VS" : "PS", hash);
    if (!HostDevice) return;
    const PipelineBuildContext context = HostPipelineBuildContext();
    absl::flat_hash_set<uint64_t> handled;
    uint32_t reDeferred = 0;
    for (const PipelineCacheKey& key : list) {
        const GuestShader* vertexRecord = nullptr;
        if (key.vertexShaderMode > kVertexPathPreTransformed) {
            if (key.vertexShaderHash == hash && vertex) {
                vertexRecord = shader;
            } else if (key.vertexShaderHash == 0) {
                continue;
            } else if (!(vertexRecord = KnownRecord(key.vertexShaderHash, true))) {
                Park(true, key.vertexShaderHash, key);
                ++reDeferred;
                continue;
            }
        }
        const GuestShader* pixelRecord = nullptr;
        if (key.fixedFunctionPixel == 0) {
            if (key.pixelShaderHash == hash && !vertex) {
                pixelRecord = shader;
            } else if (key.pixelShaderHash != 0 && !(pixelRecord = KnownRecord(key.pixelShaderHash, false))) {
                Park(false, key.pixelShaderHash, key);
                ++reDeferred;
                continue;
            }
        }
        const VertexDeclaration* declaration = ResolveDeclaration(key);
        if (!declaration) continue;
        const BuiltState built = BuildStateFromKey(key, vertexRecord, pixelRecord, declaration, context);
        if (!handled.insert(built.hash).second) continue;
        std::unique_ptr<plume::RenderPipeline> pipeline = CreateGraphicsPipeline(built.state, context);
        if (!pipeline) continue;
        RenderCommand command = RenderCommand::Of(RenderCommandType::InstallPipeline);
        command.installPipeline = {built.hash, pipeline.release()};
        SubmitRenderCommand(command);
    }
    if (reDeferred)
        LogInfo("*", "PipelineCache: Re-deferred {} pending pipelines (paired shader not yet created)", reDeferred);
}

void ClearDeferredPipelines() {
    DeferredPipelines& deferred = Deferred();
    std::lock_guard lock(deferred.lock);
    deferred.byVertexShader.clear();
    deferred.byPixelShader.clear();
    deferred.parked.clear();
}

size_t DeferredPipelineCount(uint64_t hash, bool vertex) {
    DeferredPipelines& deferred = Deferred();
    std::lock_guard lock(deferred.lock);
    const auto& map = vertex ? deferred.byVertexShader : deferred.byPixelShader;
    auto found = map.find(hash);
    return found == map.end() ? 0 : found->second.size();
}

} // namespace PipelineCache
