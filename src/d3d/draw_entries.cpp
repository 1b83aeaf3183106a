#include "d3d/draw_entries.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include "base/log.h"
#include "d3d/buffer_cache.h"
#include "d3d/device_state_entries.h"
#include "d3d/fixed_function_invalidation.h"
#include "d3d/fixed_function_vertex_state.h"
#include "d3d/guest_texture_hooks.h"
#include "d3d/index_buffer_cache.h"
#include "d3d/pixel_shader_state.h"
#include "d3d/render_state_sync.h"
#include "d3d/vertex_declaration.h"
#include "d3d/vertex_patch.h"
#include "d3d/vertex_shader_state.h"
#include "gpu/guest_resource.h"
#include "gpu/host_device.h"
#include "gpu/present.h"
#include "gpu/render_command_queue.h"
#include "gpu/staging_memory.h"
#include "gpu/texture_scale_constants.h"
#include "gpu/translate/vertex_layout.h"
#include "os/os.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"

namespace {

constexpr double kNsPerMs = 1e6;
constexpr uint32_t kHostStrideAlignment = 4;

// Argument words of the guest entries (pops 16, 16 and 20).
constexpr unsigned kDrawVerticesArgumentWords = 3;
constexpr unsigned kDrawIndexedArgumentWords = 3;
constexpr unsigned kDrawVerticesUPArgumentWords = 4;

// Vertex constants the state submission writes.
constexpr uint32_t kViewportScaleRegister = 58;
constexpr uint32_t kViewportOffsetRegister = 59;
// ShaderConstantMode bit: no constants are reserved (58 and 59 are the game's).
constexpr uint32_t kNoReservedConstants = 0x10;

// The texture-stage array: four stages of 32 words in the console's
// numbering. Words 21 (texture transform flags) and 28 (texture-coordinate
// index) feed the fixed-function vertex key.
constexpr uint32_t kStageCount = 4;
constexpr uint32_t kWordsPerStage = 32;
constexpr uint32_t kStageWordTransformFlags = 21;
constexpr uint32_t kStageWordTexCoordIndex = 28;
static_assert(kStageCount * kWordsPerStage * 4 == kGuestTextureStageStateBytes);

// The stage words of each SetTextureStageState field, in field order: the
// sampler words 0-5, the border colour (29), the combiner words 12-20, then
// transform flags (21), alpha kill (11), texture-coordinate index (28) and
// the bump matrix 00, 01, 10, 11 (the console keeps 11 before 10).
// clang-format off
constexpr uint32_t kStageWordOfField[] = {
    0, 1, 2, 3, 4, 5,
    29,
    12, 13, 14, 15, 16, 17, 18, 19, 20,
    21, 11, 28,
    22, 23, 25, 24,
};
// clang-format on
constexpr uint32_t kStageFieldCount = std::size(kStageWordOfField);
static_assert(sizeof(render_command::SetTextureStageState) == (kStageFieldCount + 1) * 4);
static_assert(offsetof(render_command::SetTextureStageState, texCoordIndex) + 8 == 80);

uint32_t gSentStages[kStageCount * kWordsPerStage] = {};

LogOnce gNoIndexDataTold;
LogOnce gIndicesOutsideTold;
LogOnce gUserVerticesOutsideTold;

// Whether `bytes` bytes at `pointer` stay inside guest memory when they
// start there; host memory outside the block (push-buffer copies) is the
// caller's.
bool InsideGuestMemory(const void* pointer, uint64_t bytes) {
    const auto at = reinterpret_cast<uintptr_t>(pointer);
    const auto begin = reinterpret_cast<uintptr_t>(GuestMemoryBase);
    if (!GuestMemoryBase || at < begin || at - begin >= kGuestMemorySize) return true;
    return at - begin + bytes <= kGuestMemorySize;
}

uint8_t FixedFunctionFlag() {
    return VertexShaderMode == kVertexShaderModeFixedFunction ? 1 : 0;
}

bool NeedsPatch(const VertexStreamLayout* record) {
    return record && (record->flags & kVertexStreamNeedsConversion);
}

// The stride a stream is bound with: the declaration's host stride when the
// stream is rewritten, else the game's stride rounded up to 4 bytes (the
// copies repack to it).
uint32_t HostStride(const VertexStreamLayout* record, uint32_t sourceStride) {
    if (NeedsPatch(record)) return record->hostOffset;
    return (sourceStride + kHostStrideAlignment - 1) & ~(kHostStrideAlignment - 1);
}

// `count` vertices at `source` in staging memory, rewritten when the stream
// needs it, else repacked at the host stride.
void* StageVertices(const uint8_t* source, uint32_t stream, const VertexStreamLayout* record, uint32_t count,
                    uint32_t sourceStride, uint32_t hostStride) {
    if (NeedsPatch(record)) {
        if (void* patched =
                ApplyVertexPatch(source, static_cast<uint8_t>(stream), count, sourceStride, hostStride, true))
            return patched;
    }
    void* staged = AllocateStaging(count * hostStride);
    RepackVertices(staged, source, count, sourceStride, hostStride);
    return staged;
}

// Whether `count` vertices of `stride` bytes fit the 32-bit sizes of the commands.
bool FitsCommand(uint32_t count, uint32_t stride) {
    return uint64_t(count) * stride <= std::numeric_limits<uint32_t>::max();
}

// A stream's vertices in staging memory and the stride they have there.
struct StreamCopy {
    const void* data = nullptr; // null: the vertices cannot be drawn
    uint32_t stride = 0;
};

// Copies `count` vertices from vertex `first` of the buffer bound as `stream`
// into staging memory (rewritten or repacked); no data when they lie outside
// guest memory (told once) or do not fit a command.
StreamCopy StageStream(uint32_t stream, const StreamSource& entry, const VertexStreamLayout* record, uint32_t first,
                       uint32_t count) {
    const uint32_t hostStride = HostStride(record, entry.stride);
    if (!FitsCommand(count, hostStride)) return {};
    const uint8_t* source =
        GuestVertexData(entry.vertexBuffer, uint64_t(first) * entry.stride, uint64_t(count) * entry.stride);
    if (!source) return {};
    return {StageVertices(source, stream, record, count, entry.stride, hostStride), hostStride};
}

void WaitForRenderReady() {
    const uint8_t closed = 0;
    while (!(RenderReadyGate.load(std::memory_order_acquire) & 1))
        os::WaitOnAddress(&RenderReadyGate, &closed, sizeof closed, os::kInfinite);
}

// The common frame of the draws: the gate, FrameLock shared around the
// work, the flush when the work asks for it, "Draw Recording".
template <typename Work>
void RunDraw(Work&& work) {
    const ProfileScope scope = BeginProfileScope(ProfilerRow::DrawRecording);
    WaitForRenderReady();
    {
        std::shared_lock lock(FrameLock);
        if (work()) FlushRenderCommandBatch();
    }
    EndProfileScope(scope);
}

void WriteConstant(uint32_t reg, float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    SetVertexConstantRegister(reg, value);
}

// Modes 1 and 2: the render target's half-size scale and offset (kept as
// they are while no colour target is set) and, unless the game reserved
// them, the viewport's scale and offset.
void WriteScreenConstants() {
    const float depthZ = VertexShaderMode == kVertexShaderModePreTransformed ? 1.0f : DepthScale;
    if (const GuestSurface* target = CurrentColorTarget) {
        const auto width = static_cast<float>(target->image.guestWidth);
        const auto height = static_cast<float>(target->image.guestHeight);
        WriteConstant(kScreenSpaceScaleRegister, width * 0.5f, height * -0.5f, depthZ, 1.0f);
        WriteConstant(kScreenSpaceOffsetRegister, width * 0.5f, height * 0.5f, 0.0f, 0.0f);
    }
    if (ShaderConstantMode & kNoReservedConstants) return;
    const ViewportCopy& v = CurrentViewport;
    WriteConstant(kViewportScaleRegister, v.width * 0.5f, v.height * -0.5f, (v.maxDepth - v.minDepth) * DepthScale,
                  1.0f);
    WriteConstant(kViewportOffsetRegister, v.width * 0.5f + v.x, v.height * 0.5f + v.y, v.minDepth * DepthScale, 0.0f);
}

// The texture-coordinate scales of stages 0-3 (registers 214-217) from the
// textures SetTextureImpl recorded, written into both banks' registers when
// they changed: fixed-function draws read each stage's scale at its
// texture-coordinate index, programs and pre-transformed draws their own.
void WriteTextureScaleConstants(const uint32_t* stages) {
    const GuestTexture* textures[kScaledTextureStages];
    uint32_t texCoordIndices[kScaledTextureStages];
    for (uint32_t stage = 0; stage < kScaledTextureStages; ++stage) {
        textures[stage] = StageTextures[stage];
        texCoordIndices[stage] = stages ? stages[stage * kWordsPerStage + kStageWordTexCoordIndex] : 0;
    }
    const TextureScales scales =
        TextureScaleValues(VertexShaderMode == kVertexShaderModeFixedFunction, textures, texCoordIndices);
    for (uint32_t stage = 0; stage < kScaledTextureStages; ++stage) {
        const float value[4] = {scales[stage][0], scales[stage][1], scales[stage][2], scales[stage][3]};
        SetVertexConstantRegister(kTextureScaleRegister + stage, value);
    }
}

void QueueTextureStages(const uint32_t* stages) {
    for (uint32_t stage = 0; stage < kStageCount; ++stage) {
        const uint32_t* words = stages + stage * kWordsPerStage;
        uint32_t fields[kStageFieldCount];
        for (uint32_t i = 0; i < kStageFieldCount; ++i) fields[i] = words[kStageWordOfField[i]];
        RenderCommand& command = AppendRenderCommand(RenderCommandType::SetTextureStageState);
        std::memcpy(&command.setTextureStageState, fields, sizeof fields);
        command.setTextureStageState.stage = stage;
    }
}

// Whether the stage array differs from the copy last sent; clears the
// fixed-function key and set-up when a word the key reads changed.
bool StagesChanged(const uint32_t* stages) {
    if (std::memcmp(stages, gSentStages, sizeof gSentStages) == 0) return false;
    for (uint32_t stage = 0; stage < kStageCount; ++stage) {
        const uint32_t at = stage * kWordsPerStage;
        if (stages[at + kStageWordTransformFlags] != gSentStages[at + kStageWordTransformFlags] ||
            stages[at + kStageWordTexCoordIndex] != gSentStages[at + kStageWordTexCoordIndex]) {
            FixedFunctionVariantValid = 0;
            FixedFunctionConstantsValid = 0;
            break;
        }
    }
    return true;
}

} // namespace

ProfileScope BeginProfileScope(ProfilerRow row) {
    return {row, ProfilerEnabled.load(std::memory_order_relaxed) ? os::MonotonicNs() : 0};
}

void EndProfileScope(const ProfileScope& scope) {
    if (!scope.startNs) return;
    GetProfilerTimer(scope.row).Add(static_cast<double>(os::MonotonicNs() - scope.startNs) / kNsPerMs);
}

void SubmitDrawState() {
    const ProfileScope scope = BeginProfileScope(ProfilerRow::StateFlush);
    SyncRenderStates();
    const uint32_t* stages = GuestTextureStageStates;
    const bool stagesChanged = stages && StagesChanged(stages);
    WriteTextureScaleConstants(stages);
    if (VertexShaderMode == kVertexShaderModeFixedFunction) {
        SubmitFixedFunctionVertexState(NoPixelShader != 0, MissingAttributeMask);
    } else {
        WriteScreenConstants();
    }
    if (stagesChanged) {
        QueueTextureStages(stages);
        std::memcpy(gSentStages, stages, sizeof gSentStages);
    }
    RenderCommandBatch& batch = CurrentRenderCommandBatch();
    FlushVertexShaderConstants(batch);
    FlushPixelShaderConstants(batch);
    EndProfileScope(scope);
}

void ResetDrawState() {
    std::memset(gSentStages, 0, sizeof gSentStages);
}

void DrawVerticesImpl(uint32_t primitiveType, uint32_t vertexCount) {
    DrawVerticesFrom(primitiveType, 0, vertexCount);
}

void DrawVerticesFrom(uint32_t primitiveType, uint32_t startVertex, uint32_t vertexCount) {
    RunDraw([&] {
        SubmitDrawState();
        struct Staged {
            uint32_t stream;
            const void* data;
            uint32_t stride;
        };
        Staged staged[kStreamSourceCount];
        uint32_t streams = 0;
        const VertexLayout* layout = CurrentVertexLayout();
        for (uint32_t s = 0; s < kStreamSourceCount; ++s) {
            const StreamSource& entry = StreamSourceTable[s];
            if (!entry.vertexBuffer) continue;
            const StreamCopy copy = StageStream(s, entry, FindVertexStreamLayout(layout, s), startVertex, vertexCount);
            if (!copy.data) return true;
            staged[streams++] = {s, copy.data, copy.stride};
        }
        if (streams == 1) {
            RenderCommand& draw = AppendRenderCommand(RenderCommandType::DrawPrimitiveUP);
            draw.drawPrimitiveUP = {primitiveType,
                                    vertexCount,
                                    staged[0].data,
                                    vertexCount * staged[0].stride,
                                    staged[0].stride,
                                    FixedFunctionFlag(),
                                    0};
        } else if (streams > 1) {
            for (uint32_t i = 0; i < streams; ++i) {
                RenderCommand& bind = AppendRenderCommand(RenderCommandType::SetStreamSourceUP);
                bind.setStreamSourceUP = {staged[i].stream, 0, staged[i].data, vertexCount * staged[i].stride,
                                          staged[i].stride};
            }
            RenderCommand& draw = AppendRenderCommand(RenderCommandType::DrawPrimitive);
            draw.drawPrimitive = {primitiveType, 0, vertexCount, FixedFunctionFlag()};
        }
        return true;
    });
}

void DrawIndexedVerticesImpl(uint32_t primitiveType, uint32_t indexCount, const uint16_t* indices) {
    RunDraw([&] {
        if (!indices && indexCount) {
            gNoIndexDataTold.Warning("DrawIndexedVerticesImpl", "An indexed draw without index data was not drawn ({})",
                                     indexCount);
            return false;
        }
        if (!InsideGuestMemory(indices, uint64_t(indexCount) * sizeof(uint16_t))) {
            gIndicesOutsideTold.Warning("DrawIndexedVerticesImpl", "Indices outside guest memory were not drawn ({})",
                                        indexCount);
            return false;
        }
        IndexRange range;
        GuestBuffer* indexBuffer = FindOrCreateIndexBuffer(indices, indexCount, &range);
        if (!indexBuffer) return false;
        AppendRenderCommand(RenderCommandType::SetIndices).setIndices.indexBuffer = indexBuffer;
        const uint32_t vertexCount = range.highest - range.lowest + 1;
        const VertexLayout* layout = CurrentVertexLayout();
        for (uint32_t s = 0; s < kStreamSourceCount; ++s) {
            const StreamSource& entry = StreamSourceTable[s];
            if (!entry.vertexBuffer) continue;
            const VertexStreamLayout* record = FindVertexStreamLayout(layout, s);
            if (IsDynamicBuffer(entry.vertexBuffer)) {
                const StreamCopy copy = StageStream(s, entry, record, range.lowest, vertexCount);
                if (!copy.data) return false;
                RenderCommand& bind = AppendRenderCommand(RenderCommandType::SetStreamSourceUP);
                bind.setStreamSourceUP = {s, 0, copy.data, vertexCount * copy.stride, copy.stride};
                continue;
            }
            const uint32_t hostStride = HostStride(record, entry.stride);
            if (!FitsCommand(vertexCount, hostStride)) return false;
            GuestBuffer* buffer = BufferCache::Lookup(s, range.lowest, range.highest, hostStride);
            if (!buffer) return false;
            RenderCommand& bind = AppendRenderCommand(RenderCommandType::SetStreamSource);
            bind.setStreamSource = {s, 0, buffer, hostStride};
        }
        SubmitDrawState();
        RenderCommand& draw = AppendRenderCommand(RenderCommandType::DrawIndexedPrimitive);
        draw.drawIndexedPrimitive = {primitiveType,      -static_cast<int32_t>(range.lowest), 0, indexCount, {},
                                     FixedFunctionFlag()};
        return true;
    });
}

void DrawVerticesUPImpl(uint32_t primitiveType, uint32_t vertexCount, const void* data, uint32_t stride) {
    RunDraw([&] {
        SubmitDrawState();
        const uint64_t bytes = uint64_t(vertexCount) * stride;
        if ((!data && bytes) || !InsideGuestMemory(data, bytes) || !FitsCommand(vertexCount, stride)) {
            gUserVerticesOutsideTold.Warning(
                "DrawVerticesUPImpl", "Vertices without data or outside guest memory were not drawn ({})", vertexCount);
            return true;
        }
        void* staged = AllocateStaging(static_cast<uint32_t>(bytes));
        if (bytes) std::memcpy(staged, data, bytes);
        RenderCommand& draw = AppendRenderCommand(RenderCommandType::DrawPrimitiveUP);
        draw.drawPrimitiveUP = {primitiveType,
                                vertexCount,
                                staged,
                                static_cast<uint32_t>(bytes),
                                stride,
                                FixedFunctionFlag(),
                                PushDrawMark ? kPushBufferDraw : uint8_t(0)};
        return true;
    });
}

// ----------------------------------------------------------- guest entries

void D3DDevice_DrawVertices(X86Context& ctx, uint8_t* base) {
    DrawVerticesFrom(GuestArg(ctx, base, 0), GuestArg(ctx, base, 1), GuestArg(ctx, base, 2));
    GuestReturnStdcall(ctx, kDrawVerticesArgumentWords);
}

void D3DDevice_DrawIndexedVertices(X86Context& ctx, uint8_t* base) {
    const uint32_t indices = GuestArg(ctx, base, 2);
    DrawIndexedVerticesImpl(GuestArg(ctx, base, 0), GuestArg(ctx, base, 1),
                            indices ? GuestToHost<const uint16_t>(base, indices) : nullptr);
    GuestReturnStdcall(ctx, kDrawIndexedArgumentWords);
}

void D3DDevice_DrawVerticesUP(X86Context& ctx, uint8_t* base) {
    const uint32_t data = GuestArg(ctx, base, 2);
    DrawVerticesUPImpl(GuestArg(ctx, base, 0), GuestArg(ctx, base, 1),
                       data ? GuestToHost<const void>(base, data) : nullptr, GuestArg(ctx, base, 3));
    GuestReturnStdcall(ctx, kDrawVerticesUPArgumentWords);
}

TW_GUEST_FUNCTION(0x003DC150, D3DDevice_DrawVertices)
TW_GUEST_FUNCTION(0x003DC1F0, D3DDevice_DrawIndexedVertices)
TW_GUEST_FUNCTION(0x003DBFE0, D3DDevice_DrawVerticesUP)
