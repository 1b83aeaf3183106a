// The render thread's copy of the device state: what the render commands
// change and the draw-state flush turns into GPU state, the frame slots'
// release and owned-object lists and upload pools, the deferred commands,
// the constant images, the pipeline map, and the per-frame statistics.
// Touched only by the render thread (the published statistics and
// FrameCounters are read elsewhere, atomically).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "base/log.h"
#include "gpu/host_device.h"
#include "gpu/pipeline_state.h"
#include "gpu/render_command.h"
#include "gpu/shared_constants.h"
#include "gpu/texture_scale_constants.h"
#include "gpu/upload_allocator.h"

struct GuestResource;
struct GuestSurface;
struct GuestTexture;

// Frames completed by the render thread and frames submitted by the game's
// present. Waiters use address waits on `completed`, which the render
// thread wakes after every frame.
struct FrameCounters {
    std::atomic<uint32_t> completed {0};
    std::atomic<uint32_t> submitted {0};
};
extern FrameCounters TheFrameCounters;

// What the render thread is busy with, so that a present that waits too
// long for a frame can say where the render thread is blocked. Written by
// the render thread around its blocking calls; read by any thread.
enum class RenderThreadActivity : uint32_t {
    WaitingForCommands,
    Recording,
    Submitting,
    Presenting,
    AcquiringImage,
    FenceWait,
    PipelineBuild,
    GpuIdleWait,
    Count,
};
extern std::atomic<RenderThreadActivity> CurrentRenderThreadActivity;

// The activity in words ("the present", "a frame fence", ...). Any thread.
const char* RenderThreadActivityText(RenderThreadActivity activity);

// Marks the render thread as in `activity` for the scope's life, then back
// to what it was before. Render thread.
class RenderThreadActivityScope {
public:
    explicit RenderThreadActivityScope(RenderThreadActivity activity)
        : previous_(CurrentRenderThreadActivity.exchange(activity, std::memory_order_relaxed)) {}
    ~RenderThreadActivityScope() { CurrentRenderThreadActivity.store(previous_, std::memory_order_relaxed); }
    RenderThreadActivityScope(const RenderThreadActivityScope&) = delete;
    RenderThreadActivityScope& operator=(const RenderThreadActivityScope&) = delete;

private:
    RenderThreadActivity previous_;
};

// Pixel-shader constant registers.
constexpr uint32_t kPixelConstantRegisters = 30;
// Constant blocks as the draw-state flush uploads them.
constexpr uint32_t kVertexConstantBytes = kVertexConstantRegisterCount * 16;
constexpr uint32_t kPixelConstantBytes = kPixelConstantRegisters * 16;
static_assert(kVertexConstantBytes == 3616 && kPixelConstantBytes == 480);

// The two vertex-constant banks.
enum class VertexBank : uint32_t { FixedFunction = 0, Programmable = 1 };

struct Viewport {
    float x = 0.0f, y = 0.0f, width = 640.0f, height = 480.0f, minDepth = 0.0f, maxDepth = 1.0f;
};

struct StreamBinding {
    plume::RenderBufferReference buffer;
    uint32_t size = 0;
    uint32_t stride = 0;
};

struct IndexBinding {
    plume::RenderBufferReference buffer;
    uint32_t size = 0;
    plume::RenderFormat format = plume::RenderFormat::R16_UINT;
};

// Lowest and highest dirty stream when none is dirty.
constexpr uint8_t kNoDirtyStreamLow = 0xFF;
constexpr uint8_t kNoDirtyStreamHigh = 0;

struct DirtyFlags {
    bool framebuffer = true;
    bool viewport = true;
    bool pipeline = true;
    bool dynamicDepthBias = true;
    bool sharedConstants = true;
    bool scissor = true;
    bool vertexConstants = true;
    bool indexBuffer = true;
    bool pixelConstants = true;
    bool defaultAttributes = true; // the default-attribute slot's zeroed buffer
    uint8_t lowestStream = 0;
    uint8_t highestStream = kVertexStreamCount - 1;
};

// A kit object handed to a frame slot for destruction when the slot comes round.
struct RetiredObject {
    void* object = nullptr;
    void (*destroy)(void*) = nullptr;
};

struct FrameSlotState {
    std::vector<GuestResource*> releases;
    std::vector<RetiredObject> owned;
    std::unique_ptr<UploadAllocator> upload; // made at first use on the device
};

// The five per-frame counters of the profiler.
struct RenderCounters {
    uint32_t commands = 0;
    uint32_t stateChanges = 0;
    uint32_t drawCalls = 0;
    uint32_t fastPipelineHits = 0;
    uint32_t pipelineLookups = 0;
};

// The last frame's counters as the profiler reads them (exchanged in at
// every Present).
struct PublishedRenderCounters {
    std::atomic<uint32_t> commands {0};
    std::atomic<uint32_t> stateChanges {0};
    std::atomic<uint32_t> drawCalls {0};
    std::atomic<uint32_t> fastPipelineHits {0};
    std::atomic<uint32_t> pipelineLookups {0};
};
extern PublishedRenderCounters LastFrameRenderCounters;

struct RenderThreadState {
    std::array<FrameSlotState, kFrameSlotCount> slots;

    // Commands that arrived while no command list was open, in arrival order.
    std::vector<RenderCommand> deferred;
    LogOnce deferralWarned;

    PipelineState pipelineState = InitialPipelineState();
    Viewport viewport;
    bool viewportFixedFunction = false; // of the last SetViewport
    GuestSurface* colorTarget = nullptr;
    GuestSurface* depthTarget = nullptr;
    const plume::RenderFramebuffer* boundFramebuffer = nullptr;

    // Layouts requested since the last barrier flush, and the list handed to `barriers`.
    absl::flat_hash_map<const plume::RenderTexture*, plume::RenderTextureLayout> barrierMap;
    std::vector<plume::RenderTextureBarrier> barrierList;

    std::array<StreamBinding, kVertexStreamCount> streams {};
    IndexBinding indexBinding;
    bool drawFixedFunction = false;     // of the draw being flushed (stored by its handler)
    bool lastDrawFixedFunction = false; // of the previous draw
    bool anyDraw = false;               // a draw happened since the state was reset
    DirtyFlags dirty;

    std::array<VertexConstantImage, 2> vertexBanks {};
    std::array<std::array<float, 4>, kPixelConstantRegisters> pixelConstants {};
    SharedConstants shared = SharedConstants::Initial();
    bool fixedFunctionKeyDirty = true;
    int32_t dynamicDepthBias = 0; // D3DRS_ZBIAS on devices with dynamic depth bias

    // Per stage: the bound texture and the sampler description.
    std::array<const GuestTexture*, kTextureStageCount> stageTextures {};
    std::array<plume::RenderSamplerDesc, kTextureStageCount> samplerDescs {};

    // Colour targets already cleared at their first use.
    absl::flat_hash_set<const plume::RenderTexture*> firstUse;

    // Pipelines by hash; hashes whose pipeline could not be built (told once).
    // `pipelinesLock` guards `pipelines` for the start-up and installer
    // compiles that insert from other threads; held for one map operation.
    std::mutex pipelinesLock;
    absl::flat_hash_map<uint64_t, std::unique_ptr<plume::RenderPipeline>> pipelines;
    absl::flat_hash_set<uint64_t> failedPipelines;
    PipelineState lastState {};
    const plume::RenderPipeline* lastPipeline = nullptr;
    bool lastPipelineDynamicBias = false; // the flush's dynamic-depth-bias flag

    // Quad-list indices: the array, and this frame's upload of it.
    std::vector<uint16_t> quadIndices;
    UploadAllocation quadUpload;
    uint32_t quadUploadIndices = 0;

    // The post pass's framebuffer per swap-chain image.
    absl::flat_hash_map<const plume::RenderTexture*, std::unique_ptr<plume::RenderFramebuffer>> postPassFramebuffers;

    RenderCounters counters;

    // One-time reports of numbers past their arrays and of a full sampler table.
    LogOnce stageOutOfRangeTold;
    LogOnce streamOutOfRangeTold;
    LogOnce registerOutOfRangeTold;
    LogOnce samplerTableFullTold;
};

// The process's render-thread state (made on first use, never destroyed: the
// render thread may run while the process ends).
RenderThreadState& RenderState();

// Puts the render-thread state back to its values at start: initial
// pipeline state, viewport 640x480 with depth 0..1, 16-bit indices, every
// dirty flag set, no deferred commands, empty maps and lists (pipelines and
// upload pools are destroyed). For VideoUnitInit and tests; with no render
// thread running.
void ResetRenderThreadState();

// Sets every dirty flag and the dirty stream range 0..15 (after each Present,
// and after work that bound other pipelines or targets).
void MarkAllDirty(RenderThreadState& state);

// The command list of the frame being recorded. Render thread.
inline plume::RenderCommandList* CurrentFrameList() {
    return HostDevice->frameCommandLists[HostDevice->frameSlot].get();
}

// Milliseconds from `startNs` (os::MonotonicNs) to now, as the profiler's
// per-frame totals take them.
double MsSince(int64_t startNs);

// The current frame slot's state, and its upload pool (made on first use).
FrameSlotState& CurrentFrameSlot();
UploadAllocator& CurrentUploadPool();

// Hands a kit object to the current frame slot; it is destroyed when the
// slot comes round again, after its fence wait. Render thread.
template <typename Object>
void RetireWithFrameSlot(std::unique_ptr<Object> object) {
    CurrentFrameSlot().owned.push_back({object.release(), [](void* p) { delete static_cast<Object*>(p); }});
}

// The frame begin's part of the render-thread state: no current pipeline,
// no bound framebuffer, the back buffer as the colour target. Render thread
// (BeginFrameCommandList).
void ResetFrameBeginState();

// Forgets the post pass's framebuffers (the swap chain's images are made
// anew). Render thread.
void ForgetSwapChainFramebuffers();
