/*
 * Supplies the pipeline for the render thread's current state and makes the device objects that
 * building one depends on. Installing registers two hooks for drawing and two device callbacks,
 * through which the functions local to this unit are reached. Device creation fills in the
 * shaders, input masks and prebuilt set; the build context later gathers these for each pipeline
 * miss. A draw tries the last pipeline first, then the shared map, and builds only when both fail.
 */
#include "gpu/translate/render_thread_pipelines.h"

#include <mutex>
#include <vector>

#include "base/log.h"
#include "gpu/draw_state.h"
#include "gpu/embedded_shaders.h"
#include "gpu/host_device.h"
#include "gpu/host_device_capabilities.h"
#include "gpu/render_thread.h"
#include "gpu/render_thread_state.h"
#include "gpu/translate/fixed_function_pixel_key.h"
#include "gpu/translate/fixed_function_shader_sets.h"
#include "gpu/translate/persistent_pipeline_set.h"
#include "gpu/translate/pipeline_cache_key.h"
#include "gpu/translate/pipeline_state_normalise.h"
#include "gpu/translate/prebuilt_shader_table.h"
#include "gpu/translate/shader_compile.h"
#include "gpu/translate/translated_shaders.h"
#include "os/os.h"

using namespace plume;

namespace {

constexpr const char* kBringUpLogName = "CreateHostDevice";

// The pipeline of the render thread's current state: the last one again
// while the normalised state is unchanged, else found by its lookup hash or
// built and entered (null when it could not be built, told once per hash).
const RenderPipeline* LookUpPipeline(RenderThreadState& state) {
    // Normalising works on a copy, so the render thread's own state keeps the values that were
    // set.
    PipelineState normalised = state.pipelineState;
    NormalisePipelineState(normalised);
    if (state.lastPipeline && SamePipelineState(normalised, state.lastState)) {
        ++state.counters.fastPipelineHits;
        return state.lastPipeline;
    }
    ++state.counters.pipelineLookups;
    PipelineCacheKey key;
    bool keyed = false;
    const uint64_t hash = PipelineLookupHash(normalised, key, &keyed);
    const RenderPipeline* pipeline = nullptr;
    {
        // The lock covers only the map search. It is released before the build below, so a slow
        // compile does not hold up other users of the map.
        std::lock_guard lock(state.pipelinesLock);
        auto found = state.pipelines.find(hash);
        if (found != state.pipelines.end()) pipeline = found->second.get();
    }
    if (!pipeline) {
        // A hash that failed once is not built again, which spares each later draw with this state
        // another build and another error line.
        if (state.failedPipelines.contains(hash)) return nullptr;
        const int64_t start = os::MonotonicNs();
        Error error;
        std::unique_ptr<RenderPipeline> created;
        {
            RenderThreadActivityScope building(RenderThreadActivity::PipelineBuild);
            created = CreateGraphicsPipeline(normalised, HostPipelineBuildContext(), &error);
        }
        // Logged before the result is checked, so failed builds are timed here too.
        LogInfo("*", "CreateGraphicsPipeline: PIPELINE MISS hash={:016X} -> {:.2f} ms", hash, MsSince(start));
        if (!created) {
            state.failedPipelines.insert(hash);
            LogError("FlushDrawState", "The pipeline {:016X} could not be built ({}); its draws are skipped", hash,
                     error.Message());
            return nullptr;
        }
        // The plain pointer is taken before the move, because `created` is empty afterwards.
        pipeline = created.get();
        InsertRenderPipeline(hash, std::move(created));
        if (keyed) AddPersistentPipelineKey(key);
    }
    // State and pipeline are replaced together, and only on success. After a failed build the pair
    // still describes the last good pipeline, so returning to that state takes the fast path.
    state.lastState = normalised;
    state.lastPipeline = pipeline;
    return state.lastPipeline;
}

uint64_t FixedFunctionPixelKey(const SharedConstants& shared) {
    // The hash covers the reduced state key, not the raw constants, so constants that give the
    // same key share one pixel key.
    FixedFunctionStateKey stateKey;
    BuildFixedFunctionStateKey(stateKey, shared);
    return HashFixedFunctionStateKey(stateKey);
}

// The translation's objects on a new device: the fixed-function variant
// sets, the prebuilt game shaders (SPIR-V only: no DXIL is made on this
// platform), the input locations the general fixed-function vertex shader
// reads, and the shader of mode 1, which draws through the pass-through
// program's translation (inputs TEXCOORD0-15, the program form's).
bool MakeTranslationObjects(GraphicsDevice& gpu) {
    UseFixedFunctionShaderDevice(FixedFunctionShaderSet::Vertex, gpu.device.get(), gpu.vulkan);
    UseFixedFunctionShaderDevice(FixedFunctionShaderSet::Pixel, gpu.device.get(), gpu.vulkan);
    Error prebuiltError;
    gpu.prebuiltShaderBlob = UnpackPrebuiltShaderSet(GeneratedPrebuiltShaderSet, gpu.vulkan, &prebuiltError);
    // A bad prebuilt set is logged but does not stop device creation. The set is then empty, and
    // rows that address it yield no shader.
    if (prebuiltError) LogError(kBringUpLogName, "The prebuilt shaders cannot be used: {}", prebuiltError.Message());
    const std::vector<uint8_t> fixedFunctionCode = UnpackEmbeddedShader(EmbeddedShaders::FixedFunctionVS);
    // The mask comes from the compiled module itself, so it follows whatever inputs the compiler
    // kept.
    gpu.fixedFunctionVertexInputs = SpirvInputLocationMask(fixedFunctionCode.data(), fixedFunctionCode.size());
    Error error;
    gpu.preTransformedVertexShader = CreateEmbeddedShader(gpu, TranslatedShaders::PassThroughVS, &error);
    // Unlike the prebuilt set, this shader is required: without it the step reports failure.
    if (!gpu.preTransformedVertexShader) return ReportDeviceStepFailed("The pre-transformed vertex shader", error);
    const std::vector<uint8_t> passThrough = UnpackEmbeddedShader(TranslatedShaders::PassThroughVS);
    gpu.preTransformedUnreadInputs = UnreadVertexInputLocations(passThrough.data(), passThrough.size());
    return true;
}

} // namespace

PipelineBuildContext HostPipelineBuildContext() {
    // The device is dereferenced unchecked, so it must exist. The context holds plain pointers to
    // objects the device owns and must not be used after they are released.
    GraphicsDevice& gpu = *HostDevice;
    PipelineBuildContext context;
    context.link.device = gpu.device.get();
    context.link.vulkan = gpu.vulkan;
    context.link.prebuiltSpirv = gpu.prebuiltShaderBlob;
    context.layout = gpu.pipelineLayout.get();
    context.fixedFunctionVertexShader = gpu.fixedFunctionVertexShader.get();
    context.fixedFunctionPixelShader = gpu.fixedFunctionPixelShader.get();
    context.clipSpaceVertexShader = gpu.clipSpaceVertexShader.get();
    context.fixedFunctionVertexInputs = gpu.fixedFunctionVertexInputs;
    context.fixedFunctionVertexVariantInputs = [](uint64_t hash) -> uint32_t {
        const FixedFunctionShaderRow* row =
            FindFixedFunctionShaderRow(FixedFunctionShaderTable(FixedFunctionShaderSet::Vertex), hash);
        // An unknown variant counts as reading all 32 locations, so a failed lookup does not make
        // any input look unread.
        return row ? SpirvInputLocationMask(row->spirv, row->spirvSize) : ~0u;
    };
    context.preTransformedVertexShader = gpu.preTransformedVertexShader.get();
    context.preTransformedUnreadInputs = gpu.preTransformedUnreadInputs;
    context.findFixedFunctionVertexVariant = [](uint64_t hash) -> const RenderShader* {
        return GetFixedFunctionSetShader(FixedFunctionShaderSet::Vertex, hash);
    };
    context.findFixedFunctionPixelVariant = [](uint64_t hash) -> const RenderShader* {
        return GetFixedFunctionPixelShader(hash);
    };
    context.dynamicDepthBias = HostDeviceCapabilities.dynamicDepthBias;
    return context;
}

void InstallGraphicsTranslation() {
    SetDrawPipelineSource({&FixedFunctionPixelKey, &LookUpPipeline});
    AddDeviceCallbacks({nullptr, &MakeTranslationObjects, &ForgetFixedFunctionShaderDevice});
}
