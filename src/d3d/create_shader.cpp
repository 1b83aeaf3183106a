/*
 * Turns the shader state the game has set into a record the renderer can use, doing the costly
 * work once per hash. A request is hashed first, then looked for in the prebuilt table, then in
 * the registry of its kind, and only then compiled from a built-in shader or a translation.
 * Everything outside this logic is reached through one replaceable set of services. Failed hashes
 * are remembered beside the registries, so a broken shader costs one attempt and one log line.
 */
#include "d3d/create_shader.h"

#include <xxhash.h>

#include <chrono>
#include <cstring>
#include <set>

#include "base/log.h"
#include "d3d/guest_texture_hooks.h"
#include "d3d/pixel_shader_translation.h"
#include "d3d/render_state_sync.h"
#include "d3d/vertex_program_translation.h"
#include "d3d/vertex_shader_state.h"
#include "gpu/guest_resource.h"
#include "gpu/host_device.h"
#include "gpu/translate/combiner_hlsl.h"
#include "gpu/translate/pipeline_cache.h"
#include "gpu/translate/shader_compile.h"
#include "gpu/translate/vertex_program_hlsl.h"
#include "runtime/guest_memory.h"

// Both maps hold plain pointers and do not own their records: replacing or clearing an entry frees
// nothing.
std::map<uint64_t, GuestShader*> VertexShaderRegistry;
std::map<uint64_t, GuestShader*> PixelShaderRegistry;

namespace {

// Bits of an Xbox Format word (the fourth resource header word).
constexpr uint32_t kFormatCubeMapBit = 1u << 2;
// Bits 4 to 7 hold the number of dimensions: a format of 0x30 gives (0x30 >> 4) & 0xF = 3, a
// volume, while 0x20 gives 2.
constexpr uint32_t kFormatDimensionShift = 4;
constexpr uint32_t kFormatDimensionMask = 0xF;
constexpr uint32_t kFormatTwoDimensionsMax = 2;
constexpr uint32_t kPixelStages = 4;

constexpr double kNanosecondsPerMillisecond = 1'000'000.0;

// The set is built on the first call, so CreateShader has working services even when none were
// installed before it. CreateShader keeps a reference to this one object during its run, so the
// services must not be replaced from inside a service call.
ShaderRecordServices& Services() {
    static ShaderRecordServices services = ProgramShaderRecordServices();
    return services;
}

// Hashes whose translation or host shader failed, per kind: they give no
// shader from then on.
std::set<uint64_t> FailedVertexHashes;
// Kept apart from the vertex hashes so that a failure of one kind does not block a shader of the
// other kind with an equal hash.
std::set<uint64_t> FailedPixelHashes;

const char* KindName(bool vertex) {
    return vertex ? "VS" : "PS";
}

// The cube bit is tested before the dimension count, because a cube map that states two dimensions
// would otherwise pass for a flat texture. A stage without a texture gives kNone.
uint32_t TextureKind(const GuestTexture* texture) {
    if (!texture) return pixel_texture_kind::kNone;
    const uint32_t format = texture->image.resource.format;
    if (format & kFormatCubeMapBit) return pixel_texture_kind::kCubeMap;
    const uint32_t dimensions = (format >> kFormatDimensionShift) & kFormatDimensionMask;
    return dimensions <= kFormatTwoDimensionsMax ? pixel_texture_kind::kTwoDimensional : pixel_texture_kind::kVolume;
}

// A built-in shader's code for the device's API (empty when the program
// does not carry it).
std::span<const uint8_t> BuiltInCode(const ShaderRecordServices& services, const BuiltInVertexShader& builtIn) {
    return services.deviceIsVulkan() ? builtIn.spirv : builtIn.dxil;
}

// Collects what the pixel translation needs beyond the definition itself. The values are those
// bound at the moment of the call, so this must run while the game's textures and render states
// for the shader are still set.
PixelTranslationState CurrentPixelTranslationState(const ShaderRecordServices& services) {
    PixelTranslationState state {};
    for (uint32_t stage = 0; stage < kPixelStages; ++stage)
        state.textureKind[stage] = TextureKind(services.stageTexture(stage));
    state.fogEnable = ReadRenderState(render_state_row::kFogEnable) != 0;
    state.specularEnable = ReadRenderState(render_state_row::kSpecularEnable) != 0;
    state.textureModes = ReadRenderState(render_state_row::kPsTextureModes);
    state.textureModeAdjust = TextureModeAdjustFromRenderState(ReadRenderState(render_state_row::kAlphaBlendEnable));
    return state;
}

// The compiled bytes of a shader met for the first time: the built-in
// shader, or a translation. Null when there are none.
const uint8_t* RunTimeShaderBytes(const ShaderRecordServices& services, bool vertex, const BuiltInVertexShader* builtIn,
                                  uint64_t* size) {
    *size = 0;
    // The size was zeroed above, so a translator that returns null without writing it still leaves
    // a consistent empty result.
    if (!vertex) {
        const PixelTranslationState state = CurrentPixelTranslationState(services);
        return services.translatePixelShader(GuestRenderStates, size, &state, services.deviceIsVulkan(), false);
    }
    if (builtIn) {
        const std::span<const uint8_t> bytes = BuiltInCode(services, *builtIn);
        *size = bytes.size();
        // The bytes are borrowed, not copied. MakeRunTimeShader reads them again after the host
        // shader is made, so they must outlive that call.
        return bytes.data();
    }
    return services.translateVertexProgram(GuestMemoryBase + CurrentVertexShaderHandle, size);
}

// A new run-time record with its host shader, registered; null (logged
// once, the hash remembered) when there are no bytes or the device refuses
// them.
GuestShader* MakeRunTimeShader(const ShaderRecordServices& services, bool vertex, uint64_t hash,
                               const BuiltInVertexShader* builtIn) {
    std::set<uint64_t>& failed = vertex ? FailedVertexHashes : FailedPixelHashes;
    // Leaves before the timer and the translator, which is what makes a known bad hash cheap to
    // ask for again.
    if (failed.contains(hash)) return nullptr;
    const auto start = std::chrono::steady_clock::now();
    uint64_t size = 0;
    const uint8_t* bytes = RunTimeShaderBytes(services, vertex, builtIn, &size);
    std::unique_ptr<plume::RenderShader> host;
    // A null pointer or a zero size leaves `host` empty, so a missing translation and a refusal by
    // the device share the failure path below. The log message tells them apart by the same test.
    if (bytes && size) host = services.createHostShader(bytes, size);
    if (!host) {
        LogError("*", "CreateShader: {} {} hash={:016X}; nothing is drawn with this shader", KindName(vertex),
                 bytes && size ? "the device refused the compiled shader" : "translation gave no compiled shader",
                 hash);
        failed.insert(hash);
        return nullptr;
    }
    GuestShader* record =
        CreateGuestShaderRecord(vertex ? GuestResourceKind::VertexShader : GuestResourceKind::PixelShader);
    // No room for a record is not a failure of the shader: the hash is not added to the failed
    // set, so a later call tries again. The host shader is destroyed with its unique_ptr on this
    // return.
    if (!record) return nullptr;
    record->hash = hash;
    // Ownership passes to the record only here, after the last early return, so no path above
    // leaks the host shader.
    record->shader = host.release();
    if (vertex) {
        // Both values are derived from the compiled bytes, not from the host shader. They are
        // filled in before registration because CreateShader next hands the record to the pipeline
        // compilation.
        record->unreadInputLocations = UnreadVertexInputLocations(bytes, size);
        record->integerInputLocations = SpirvIntegerInputLocationMask(bytes, size);
        RegisterVertexShader(record, hash);
    } else {
        RegisterPixelShader(record, hash);
    }
    // The time covers translation, host shader creation and registration. It is counted in
    // nanoseconds and divided for the log, so 2,500,000 ns prints as 2.50 ms.
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    LogInfo("*", "CreateShader: {} RUNTIME compilation hash={:016X} -> {:.2f} ms", KindName(vertex), hash,
            elapsed.count() / kNanosecondsPerMillisecond);
    return record;
}

} // namespace

bool DeviceMakesSpirv() {
    return !HostDevice || HostDevice->vulkan;
}

ShaderRecordServices ProgramShaderRecordServices() {
    ShaderRecordServices services;
    services.translateVertexProgram = TranslateCurrentVertexProgram;
    services.translatePixelShader = [](const uint32_t* definition, uint64_t* size, const PixelTranslationState* state,
                                       bool vulkan, bool dump) {
        return TranslatePixelShader(definition, size, state, vulkan, dump);
    };
    services.createHostShader = [](const void* bytes, uint64_t size) -> std::unique_ptr<plume::RenderShader> {
        // Without a device the result is null, which MakeRunTimeShader treats like a refusal: the
        // hash then counts as failed until ClearShaderRegistries.
        if (!HostDevice) return nullptr;
        const auto format = HostDevice->vulkan ? plume::RenderShaderFormat::SPIRV : plume::RenderShaderFormat::DXIL;
        return HostDevice->device->createShader(bytes, size, "main", format);
    };
    services.compileDeferred = PipelineCache::CompileDeferred;
    services.deviceIsVulkan = DeviceMakesSpirv;
    services.stageTexture = [](uint32_t stage) -> const GuestTexture* {
        // The bound keeps a stage number past the tracked ones from indexing outside
        // StageTextures; such a stage reads as unbound.
        return stage < kTrackedTextureStages ? StageTextures[stage] : nullptr;
    };
    services.prebuiltTable = ProgramPrebuiltShaderTable;
    services.builtInVertexShaders = ProgramBuiltInVertexShaders;
    return services;
}

void SetShaderRecordServices(ShaderRecordServices services) {
    Services() = std::move(services);
}

std::optional<uint64_t> HashVertexProgram() {
    // Checked before the subspan below, whose offset must not exceed the store's size.
    if (VertexProgramStartSlot >= kVertexProgramSlotCount) {
        LogError("*", "SlotIndexAddress out of range");
        return std::nullopt;
    }
    // Only the program's own instructions are hashed, so leftovers in later slots do not change
    // the result. A program that starts at slot 10 and ends at slot 14 hashes 5 instructions.
    const std::span<const VertexProgramInstruction> store(VertexProgramStore);
    return HashVertexProgramWords(
        store.subspan(VertexProgramStartSlot, VertexProgramLength(store, VertexProgramStartSlot)));
}

// Works on a copy, so the game's render-state array keeps its colours. Definitions that differ
// only in the 104 - 40 = 64 cleared bytes share one hash and therefore one record. The pointer
// must have 228 readable bytes.
uint64_t HashPixelShaderDefinition(const uint32_t* definition) {
    uint8_t bytes[kPixelShaderDefinitionBytes];
    std::memcpy(bytes, definition, sizeof bytes);
    std::memset(bytes + kPixelShaderConstantColoursBegin, 0,
                kPixelShaderConstantColoursEnd - kPixelShaderConstantColoursBegin);
    return XXH3_64bits(bytes, sizeof bytes);
}

// A pure lookup: it compiles nothing, and it searches the run-time registry only, so a program
// served by a prebuilt row is not found here unless it was registered too.
GuestShader* FindVertexShader() {
    const std::optional<uint64_t> hash = HashVertexProgram();
    if (!hash) return nullptr;
    auto found = VertexShaderRegistry.find(*hash);
    return found == VertexShaderRegistry.end() ? nullptr : found->second;
}

void RegisterVertexShader(GuestShader* shader, uint64_t hash) {
    VertexShaderRegistry[hash] = shader;
}

void RegisterPixelShader(GuestShader* shader, uint64_t hash) {
    PixelShaderRegistry[hash] = shader;
}

// The order of the sources matters: a prebuilt row wins over the registry, and the registry is
// asked before anything is compiled. A built-in shader is chosen before the registry lookup but
// used only when the hash has no record yet.
GuestShader* CreateShader(uint32_t kind) {
    const bool vertex = kind == static_cast<uint32_t>(GuestResourceKind::VertexShader);
    if (!vertex && kind != static_cast<uint32_t>(GuestResourceKind::PixelShader)) return nullptr;
    const ShaderRecordServices& services = Services();

    // 1. Hash.
    uint64_t hash;
    if (vertex) {
        const std::optional<uint64_t> programHash = HashVertexProgram();
        if (!programHash) return nullptr;
        hash = *programHash;
    } else {
        if (!GuestRenderStates) return nullptr;
        hash = HashPixelShaderDefinition(GuestRenderStates);
    }

    // 2-3. A prebuilt row.
    if (PrebuiltShaderRow* row = FindPrebuiltShaderRow(services.prebuiltTable(), hash)) {
        // The first use of a row makes its record and queues the waiting pipelines once. The
        // record carries the hash and the row but gets no host shader here.
        if (!row->shader) {
            LogInfo("*",
                    "CreateShader: {} cache entry found but NO pre-compiled GuestShader hash={:016X} (creating new)",
                    KindName(vertex), hash);
            GuestShader* record =
                CreateGuestShaderRecord(vertex ? GuestResourceKind::VertexShader : GuestResourceKind::PixelShader);
            if (!record) return nullptr;
            record->prebuiltRow = row;
            record->hash = hash;
            // Stored before the deferred compilation starts, so later calls find this record
            // instead of making a second one for the row.
            row->shader = record;
            services.compileDeferred(hash, record, vertex);
        }
        // Each call that ends in a prebuilt row adds one reference, including the call that made
        // the record.
        AddGuestShaderReference(row->shader);
        return row->shader;
    }

    // 4. A run-time shader.
    const BuiltInVertexShader* builtIn =
        vertex ? FindBuiltInVertexShader(services.builtInVertexShaders(), hash) : nullptr;
    if (builtIn && BuiltInCode(services, *builtIn).empty()) {
        // A replacement the program does not carry yet: the pass-through
        // shader cannot stand in for a program that transforms its vertices,
        // so the program is translated as any other.
        LogInfo("*", "CreateShader: VS hash={:016X} has no embedded built-in shader; translating the program", hash);
        // With the pointer cleared, RunTimeShaderBytes takes the translation branch, and the
        // message below is logged as for a program without a replacement.
        builtIn = nullptr;
    }
    if (!builtIn) {
        LogInfo("*", "CreateShader: {} NOT in shader cache hash={:016X} (falling back to runtime compilation)",
                KindName(vertex), hash);
    }
    // The kinds have separate maps, so an equal hash in the other kind cannot return a record of
    // the wrong type.
    std::map<uint64_t, GuestShader*>& registry = vertex ? VertexShaderRegistry : PixelShaderRegistry;
    GuestShader* record;
    if (auto found = registry.find(hash); found != registry.end()) {
        // The record was made with this hash before it was published to the
        // render thread, which reads it while building pipelines: storing
        // it again would race with that read, so only a record without its
        // hash (none is registered so) gets it.
        record = found->second;
        if (record->hash != hash) record->hash = hash;
    } else {
        record = MakeRunTimeShader(services, vertex, hash, builtIn);
        if (!record) return nullptr;
    }

    // 5. Pipelines waiting for a run-time shader.
    if (!record->prebuiltRow && record->hash != 0) services.compileDeferred(record->hash, record, vertex);
    return record;
}

// Clearing the failed sets as well gives each failed hash a new attempt. Prebuilt rows keep their
// record pointers.
void ClearShaderRegistries() {
    VertexShaderRegistry.clear();
    PixelShaderRegistry.clear();
    FailedVertexHashes.clear();
    FailedPixelHashes.clear();
}
