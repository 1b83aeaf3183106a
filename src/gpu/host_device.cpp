/*
 * Chooses a graphics back end, builds the process's one GraphicsDevice on it, and takes it down
 * again. CreateHostDevice runs the layers' early callbacks, opens the window, picks a back end,
 * fills in the capabilities, publishes HostDevice and then runs BringUpDeviceObjects, whose steps
 * depend on the ones before them. A failed step logs itself, keeps the first out-of-memory reason
 * in gStepOutOfMemory and returns false up the chain, after which DestroyHostDevice frees whatever
 * part exists. Two blocking helpers, for copies and for defining texture contents, share the
 * device through a lock, a command list and a fence of their own.
 */
#include "gpu/host_device.h"

#include <cstring>
#include <string_view>

#include <fmt/format.h>
#include <xxhash.h>

#include "base/log.h"
#include "base/process_exit.h"
#include "config/config.h"
#include "gpu/aspect_ratio.h"
#include "gpu/backend_choice.h"
#include "gpu/buffer_upload.h"
#include "gpu/device_pipelines.h"
#include "gpu/embedded_shaders.h"
#include "gpu/guest_resource.h"
#include "gpu/host_device_capabilities.h"
#include "gpu/render_targets.h"
#include "gpu/render_thread_state.h"
#include "gpu/texture_descriptor_free_list.h"
#include "os/os.h"
#include "res/controller_icon_packs.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "window/game_window.h"

GraphicsDevice* HostDevice = nullptr;
std::array<plume::RenderInputSlot, kVertexStreamCount> VertexStreamInputSlots;

namespace {

using namespace plume;

constexpr const char* kLogName = "CreateHostDevice";
// Direct3D 12 devices of this vendor get the hardware resolves turned off.
constexpr uint32_t kVendorIntel = 0x8086;
constexpr uint32_t kTimestampQueries = 2;
constexpr uint32_t kBlankTextureCount = 3;
// Swap-chain images by TripleBuffering.
constexpr uint32_t kTripleBufferedImages = 3;
constexpr uint32_t kDoubleBufferedImages = 2;

std::unique_ptr<RenderInterface> KitD3D12(const RenderInterfaceDesc& desc, Error* error) {
    return D3D12InterfaceFactory(desc, error);
}
std::unique_ptr<RenderInterface> KitVulkan(const RenderInterfaceDesc& desc, Error* error) {
    return VulkanInterfaceFactory(desc, error);
}

// Index 0 is Direct3D 12 and index 1 is Vulkan, whichever is tried first; the order of trying is
// worked out separately by GraphicsBackendOrder.
RenderInterfaceFactory gFactories[2] = {&KitD3D12, &KitVulkan};
bool gHideGpuUploadHeap = false;
// The first bring-up step of the current CreateHostDevice that failed for
// want of memory ("<what>: <reason>"), for its caller.
Error gStepOutOfMemory;

// Validation messages (warnings and errors) become error lines; the layer's
// own information messages only tell that it is loaded.
std::atomic<bool> gValidationLayerSeen {false};

void OnValidationMessage(RenderDebugSeverity severity, const char* message) {
    if (severity >= RenderDebugSeverity::WARNING) {
        LogError("Validation", "{}", message);
    } else if (std::strstr(message, "VK_LAYER_KHRONOS_validation")) {
        // CreateHostDevice reads this flag once a back end is chosen, to tell a layer that loaded
        // from one that was asked for but is absent.
        gValidationLayerSeen = true;
    }
}

// Built afresh on each call from the environment. CreateHostDevice calls it twice: for the
// back-end choice, and later just to learn whether validation was asked for.
RenderInterfaceDesc InterfaceDesc() {
    RenderInterfaceDesc desc;
    if (os::GetEnvironment(kValidationEnvironmentVariable) == "1") {
        desc.validation = true;
        desc.debugCallback = &OnValidationMessage;
    }
    return desc;
}

// The callbacks of the layers above, in registration order.
std::vector<DeviceCallbacks>& Callbacks() {
    // A function-local static is constructed on first use, so a layer can register from a static
    // initialiser in another source file without depending on initialisation order.
    static std::vector<DeviceCallbacks> callbacks;
    return callbacks;
}

void RunBeforeBringUpCallbacks() {
    for (const DeviceCallbacks& c : Callbacks()) {
        if (c.beforeBringUp) c.beforeBringUp();
    }
}

// Stops at the first layer that refuses, so layers registered after it do not see made.
// RunLostCallbacks still calls them all, which means a lost callback has to cope with a made that
// failed or did not run.
bool RunMadeCallbacks(GraphicsDevice& gpu) {
    for (const DeviceCallbacks& c : Callbacks()) {
        if (c.made && !c.made(gpu)) return false;
    }
    return true;
}

void RunLostCallbacks() {
    for (const DeviceCallbacks& c : Callbacks()) {
        if (c.lost) c.lost();
    }
}

bool StepFailed(std::string_view what, const Error& error) {
    return ReportDeviceStepFailed(what, error);
}

// Turns a creation result into the step's success value. The error is looked at when the object is
// null, so one Error variable can serve a whole run of creations.
template <typename Object>
bool Made(const std::unique_ptr<Object>& object, std::string_view what, const Error& error) {
    return object ? true : StepFailed(what, error);
}

// Auto takes three images on Direct3D 12, and on Vulkan when present wait is available; Vulkan
// without present wait gets two. HostDeviceCapabilities must be filled in before this runs,
// otherwise Auto on Vulkan sees the cleared value.
uint32_t SwapChainImageCount(const GraphicsDevice& gpu) {
    switch (Config::TripleBuffering.Value) {
    case ETripleBuffering::On: return kTripleBufferedImages;
    case ETripleBuffering::Off: return kDoubleBufferedImages;
    case ETripleBuffering::Auto:
        if (!gpu.vulkan || HostDeviceCapabilities.presentWait) return kTripleBufferedImages;
        return kDoubleBufferedImages;
    }
    // Reached when the setting holds a value outside the three enumerators; it is then treated
    // like On.
    return kTripleBufferedImages;
}

// Stops at the first failure and leaves the objects made so far in gpu, where DestroyHostDevice
// releases them. The graphics queue must exist before CreateSwapChain, which creates the swap
// chain from it.
bool CreateQueuesAndLists(GraphicsDevice& gpu) {
    Error error;
    RenderDevice& device = *gpu.device;
    gpu.graphicsQueue = device.createCommandQueue(RenderCommandListType::DIRECT, &error);
    if (!Made(gpu.graphicsQueue, "The graphics queue", error)) return false;
    for (uint32_t slot = 0; slot < kFrameSlotCount; ++slot) {
        gpu.frameCommandLists[slot] = gpu.graphicsQueue->createCommandList(&error);
        if (!Made(gpu.frameCommandLists[slot], "A frame command list", error)) return false;
    }
    for (uint32_t slot = 0; slot < kFrameSlotCount; ++slot) {
        gpu.frameFences[slot] = device.createCommandFence(&error);
        if (!Made(gpu.frameFences[slot], "A frame fence", error)) return false;
    }
    for (uint32_t slot = 0; slot < kFrameSlotCount; ++slot) {
        gpu.timestampPools[slot] = device.createQueryPool(kTimestampQueries, &error);
        if (!Made(gpu.timestampPools[slot], "A timestamp pool", error)) return false;
    }
    gpu.copyQueue = device.createCommandQueue(RenderCommandListType::COPY, &error);
    if (!Made(gpu.copyQueue, "The copy queue", error)) return false;
    gpu.copyCommandList = gpu.copyQueue->createCommandList(&error);
    if (!Made(gpu.copyCommandList, "The copy command list", error)) return false;
    gpu.copyFence = device.createCommandFence(&error);
    if (!Made(gpu.copyFence, "The copy fence", error)) return false;
    // A direct queue and not a copy queue, because DiscardTextureContents records graphics-stage
    // barriers into colour and depth write layouts, which copy queues do not support.
    gpu.initQueue = device.createCommandQueue(RenderCommandListType::DIRECT, &error);
    if (!Made(gpu.initQueue, "The initialisation queue", error)) return false;
    gpu.initCommandList = gpu.initQueue->createCommandList(&error);
    if (!Made(gpu.initCommandList, "The initialisation command list", error)) return false;
    gpu.initFence = device.createCommandFence(&error);
    return Made(gpu.initFence, "The initialisation fence", error);
}

bool CreateSwapChain(GraphicsDevice& gpu) {
    RenderSwapChainDesc desc;
    desc.window = GameWindow::SdlWindow;
    desc.format = RenderFormat::B8G8R8A8_UNORM;
    desc.textureCount = SwapChainImageCount(gpu);
    desc.presentWait = HostDeviceCapabilities.presentWait;
    desc.maxFrameLatency = Config::MaxFrameLatency.Value;
    Error error;
    gpu.swapChain = gpu.graphicsQueue->createSwapChain(desc, &error);
    if (!Made(gpu.swapChain, "The swap chain", error)) return false;
    ApplyVsync(gpu);
    // A swap chain that already asks for a resize starts out as not valid. BringUpDeviceObjects
    // later calls RefreshSwapChain with rebuilding allowed, before the first frame is opened.
    gpu.swapChainValid = !gpu.swapChain->needsResize();
    LogInfo(kLogName, "Swap chain: {}x{}, {} images", gpu.swapChain->getWidth(), gpu.swapChain->getHeight(),
            gpu.swapChain->getTextureCount());
    for (uint32_t slot = 0; slot < kFrameSlotCount; ++slot) {
        gpu.acquireSemaphores[slot] = gpu.device->createCommandSemaphore(&error);
        if (!Made(gpu.acquireSemaphores[slot], "An acquire semaphore", error)) return false;
    }
    for (uint32_t slot = 0; slot < kFrameSlotCount; ++slot) {
        gpu.renderCompleteSemaphores[slot] = gpu.device->createCommandSemaphore(&error);
        if (!Made(gpu.renderCompleteSemaphores[slot], "A render-complete semaphore", error)) return false;
    }
    return true;
}

// Has to run before CreateBlankTextures and CreateDefaultSampler, which write their first entries
// into these two tables.
bool CreateDescriptorTables(GraphicsDevice& gpu) {
    Error error;
    const RenderDescriptorRange textures {RenderDescriptorRangeType::TEXTURE, kTextureDescriptorCount, 0};
    gpu.textureSet = gpu.device->createDescriptorSet({&textures, 1, true}, &error);
    if (!Made(gpu.textureSet, "The texture descriptor table", error)) return false;
    const RenderDescriptorRange samplers {RenderDescriptorRangeType::SAMPLER, kSamplerDescriptorCount, 0};
    gpu.samplerSet = gpu.device->createDescriptorSet({&samplers, 1, true}, &error);
    return Made(gpu.samplerSet, "The sampler descriptor table", error);
}

// The loop index serves three purposes that must stay in step: the position in dimensions, the
// position in gpu.blankTextures and the slot in the texture table. Reordering dimensions without
// changing kBlankTexture3DIndex and kBlankTextureCubeIndex would pair a view with a texture of
// another shape.
bool CreateBlankTextures(GraphicsDevice& gpu) {
    const RenderTextureViewDimension dimensions[kBlankTextureCount] = {RenderTextureViewDimension::TEXTURE_2D,
                                                                       RenderTextureViewDimension::TEXTURE_3D,
                                                                       RenderTextureViewDimension::TEXTURE_CUBE};
    for (uint32_t i = 0; i < kBlankTextureCount; ++i) {
        RenderTextureDesc desc = RenderTextureDesc::Texture2D(1, 1, 1, RenderFormat::R8_UNORM);
        if (i == kBlankTexture3DIndex) desc.dimension = RenderTextureDimension::TEXTURE_3D;
        if (i == kBlankTextureCubeIndex) {
            // A cube texture is a 2D texture with one array layer per face, so the dimension stays
            // 2D here and just the view is a cube.
            desc.arraySize = kCubeFaces;
            desc.flags = RenderTextureFlag::CUBE;
        }
        Error error;
        gpu.blankTextures[i] = gpu.device->createTexture(desc, &error);
        if (!Made(gpu.blankTextures[i], "A blank texture", error)) return false;
        RenderTextureViewDesc viewDesc;
        viewDesc.format = RenderFormat::R8_UNORM;
        viewDesc.dimension = dimensions[i];
        gpu.blankTextureViews[i] = gpu.blankTextures[i]->createTextureView(viewDesc, &error);
        if (!Made(gpu.blankTextureViews[i], "A blank texture view", error)) return false;
        // The descriptor names the shader-read layout in advance. The barrier that puts the
        // textures into it is recorded at the end of BringUpDeviceObjects, once a command list is
        // open.
        gpu.textureSet->setTexture(i, gpu.blankTextures[i].get(), RenderTextureLayout::SHADER_READ,
                                   gpu.blankTextureViews[i].get());
    }
    return true;
}

bool CreateDefaultSampler(GraphicsDevice& gpu) {
    const RenderSamplerDesc desc = DefaultSamplerDesc();
    Error error;
    SamplerMapEntry entry;
    // Slot 0 is free because the map is still empty; samplers added later take the number of
    // samplers made before them.
    entry.index = 0;
    entry.sampler = gpu.device->createSampler(desc, &error);
    if (!Made(entry.sampler, "The default sampler", error)) return false;
    gpu.samplerSet->setSampler(entry.index, entry.sampler.get());
    // Moving the entry hands over ownership but leaves the sampler object where it is, so the
    // pointer just written to the table stays good.
    gpu.samplerMap.emplace(SamplerDescHash(desc), std::move(entry));
    return true;
}

// Needs HostDevice to be set and the initialisation queue to exist, since DiscardTextureContents
// at the end reaches the device through the global and not through gpu.
bool CreateBackBuffer(GraphicsDevice& gpu) {
    Error error;
    gpu.backBufferPlaceholder =
        gpu.device->createTexture(RenderTextureDesc::ColorTarget(1, 1, RenderFormat::B8G8R8A8_UNORM), &error);
    if (!Made(gpu.backBufferPlaceholder, "The back buffer's placeholder", error)) return false;
    gpu.backBuffer = CreateHostSurface();
    if (!gpu.backBuffer) {
        Error noMemory;
        Error::Set(&noMemory, "no memory");
        return StepFailed("The back-buffer record", noMemory);
    }
    GuestImage& image = gpu.backBuffer->image;
    // This one reference stands for the device's own hold on the record.
    image.resource.refCount = 1;
    image.resource.kind = GuestResourceKind::ColorSurface;
    image.width = image.guestWidth = kGuestScreenWidth;
    image.height = image.guestHeight = kGuestScreenHeight;
    image.format = RenderFormat::B8G8R8A8_UNORM;
    // A borrowed pointer: backBufferPlaceholder owns the texture. DestroyHostDevice clears this
    // field before it destroys the record, so the texture is released just once, with the device.
    image.texture = gpu.backBufferPlaceholder.get();
    gpu.backBuffer->sampleCount = 1;
    DiscardTextureContents(gpu.backBufferPlaceholder.get(), true);
    return true;
}

bool CreateShadersAndPipelines(GraphicsDevice& gpu) {
    Error error;
    gpu.fullScreenVertexShader = CreateEmbeddedShader(gpu, EmbeddedShaders::FullScreenVS, &error);
    if (!Made(gpu.fullScreenVertexShader, "The full-screen vertex shader", error)) return false;
    // The callbacks run at this point because they are promised the pipeline layout and the
    // full-screen vertex shader. A refusal is passed on without a log line, since the callee has
    // already logged its reason.
    if (!RunMadeCallbacks(gpu)) return false;
    gpu.postPassPixelShader = CreateEmbeddedShader(gpu, EmbeddedShaders::PostPassPS, &error);
    if (!Made(gpu.postPassPixelShader, "The post-pass pixel shader", error)) return false;
    gpu.postPassPipeline = CreatePostPassPipeline(
        *gpu.device, gpu.pipelineLayout.get(), gpu.fullScreenVertexShader.get(), gpu.postPassPixelShader.get(), &error);
    if (!Made(gpu.postPassPipeline, "The post-pass pipeline", error)) return false;
    gpu.fixedFunctionVertexShader = CreateEmbeddedShader(gpu, EmbeddedShaders::FixedFunctionVS, &error);
    if (!Made(gpu.fixedFunctionVertexShader, "The fixed-function vertex shader", error)) return false;
    gpu.clipSpaceVertexShader = CreateEmbeddedShader(gpu, EmbeddedShaders::ClipSpaceVS, &error);
    if (!Made(gpu.clipSpaceVertexShader, "The clip-space vertex shader", error)) return false;
    gpu.fixedFunctionPixelShader = CreateEmbeddedShader(gpu, EmbeddedShaders::FixedFunctionPS, &error);
    if (!Made(gpu.fixedFunctionPixelShader, "The fixed-function pixel shader", error)) return false;
    return true;
}

// The bring-up's objects on a device that exists: queues and lists, swap
// chain, descriptor tables, blank textures, default sampler, pipeline
// layout, shaders and pipelines (and the layers' device callbacks), back
// buffer, then the first frame's command list.
bool BringUpDeviceObjects(GraphicsDevice& gpu) {
    if (!CreateQueuesAndLists(gpu) || !CreateSwapChain(gpu) || !CreateDescriptorTables(gpu) ||
        !CreateBlankTextures(gpu) || !CreateDefaultSampler(gpu)) {
        return false;
    }
    Error error;
    gpu.pipelineLayout = CreateGamePipelineLayout(*gpu.device, &error);
    if (!Made(gpu.pipelineLayout, "The pipeline layout", error)) return false;
    if (!CreateShadersAndPipelines(gpu) || !CreateBackBuffer(gpu)) return false;

    FitBackBufferToAspect();
    UpdateAspectRatioParams();
    RefreshSwapChain(true);
    // RefreshSwapChain may have refitted the render size, and it sets the back buffer's host size,
    // so the parameters are worked out a second time before the frame begins.
    UpdateAspectRatioParams();
    BeginFrameCommandList(true);

    RenderTextureBarrier barriers[kBlankTextureCount];
    for (uint32_t i = 0; i < kBlankTextureCount; ++i) {
        barriers[i] = {gpu.blankTextures[i].get(), RenderTextureLayout::SHADER_READ};
    }
    // Recorded straight after the frame's list is opened, so the transitions come before any draw
    // that samples a blank texture. The list is left open when the bring-up returns.
    gpu.frameCommandLists[gpu.frameSlot]->barriers(RenderBarrierStage::GRAPHICS, barriers, kBlankTextureCount);
    return true;
}

} // namespace

// On Vulkan an unpacking failure shows as empty code and becomes an error naming the shader, so
// the device is not asked to build a shader from nothing. The name is attached when creation
// succeeded.
std::unique_ptr<RenderShader> CreateEmbeddedShader(GraphicsDevice& gpu, const EmbeddedShader& shader, Error* error) {
    if (!gpu.vulkan) return gpu.device->createShader(nullptr, 0, "main", RenderShaderFormat::DXIL, error);
    std::vector<uint8_t> code = UnpackEmbeddedShader(shader);
    if (code.empty()) {
        Error::SetFmt(error, "the embedded shader {} does not unpack", shader.name);
        return nullptr;
    }
    auto created = gpu.device->createShader(code.data(), code.size(), "main", RenderShaderFormat::SPIRV, error);
    if (created) created->setName(shader.name);
    return created;
}

RenderSamplerDesc DefaultSamplerDesc() {
    RenderSamplerDesc desc;
    desc.minFilter = RenderFilter::LINEAR;
    desc.magFilter = RenderFilter::LINEAR;
    desc.mipmapMode = RenderMipmapMode::LINEAR;
    desc.addressU = desc.addressV = desc.addressW = RenderTextureAddressMode::WRAP;
    desc.mipLODBias = 0.0f;
    // Has no effect on filtering while anisotropyEnabled is 0, but it is still part of the hashed
    // bytes: a description that differs only here gets another key in the sampler map.
    desc.maxAnisotropy = 16;
    desc.anisotropyEnabled = 0;
    desc.comparisonFunction = RenderComparisonFunction::NEVER;
    desc.comparisonEnabled = 0;
    desc.borderColor = RenderBorderColor::OPAQUE_BLACK;
    desc.minLOD = 0.0f;
    // The largest float, so the mip level is not clamped from above.
    desc.maxLOD = std::numeric_limits<float>::max();
    desc.shaderVisibility = RenderShaderVisibility::ALL;
    return desc;
}

// Hashes the raw bytes, not field by field. Equal descriptions give equal keys only while every
// byte of the struct is determined by its fields; padding with leftover contents would make
// duplicates of one sampler.
uint64_t SamplerDescHash(const RenderSamplerDesc& desc) {
    return XXH3_64bits(&desc, sizeof desc);
}

// Takes effect at the next CreateHostDevice, which reads the array; a device that already exists
// keeps its back end.
void SetRenderInterfaceFactories(RenderInterfaceFactory d3d12, RenderInterfaceFactory vulkan) {
    gFactories[0] = d3d12 ? d3d12 : &KitD3D12;
    gFactories[1] = vulkan ? vulkan : &KitVulkan;
}

// Hands the caller of CreateHostDevice why no device came, and returns false.
bool BringUpFailed(Error&& outOfMemory, Error* error) {
    if (!error) return false;
    // An empty outOfMemory, such as the one the crash path passes, selects the general message
    // instead.
    if (outOfMemory) {
        *error = std::move(outOfMemory);
    } else {
        Error::Set(error, "no graphics device could be made");
    }
    return false;
}

bool CreateHostDevice(const char* sdlVideoDriver, bool graphicsApiRetry, Error* error) {
    // Drops a reason left by an earlier attempt in this process; otherwise ReportDeviceStepFailed
    // would keep the old one, as it stores just the first.
    gStepOutOfMemory.Clear();
    for (uint32_t i = 0; i < kVertexStreamCount; ++i) VertexStreamInputSlots[i].index = i;
    RunBeforeBringUpCallbacks();
    GameWindow::Init(sdlVideoDriver);

    const auto order = GraphicsBackendOrder(Config::GraphicsAPI.Value, graphicsApiRetry);
    BackendChoice choice =
        ChooseGraphicsBackend(order, {gFactories[0], gFactories[1]}, InterfaceDesc(), Config::GraphicsDevice.Value);
    if (choice.crashed) {
        // Restarting is limited to a run without the retry flag. The restarted process carries the
        // flag, so when a back end crashes there too it reports failure and cannot loop through
        // restarts.
        if (!graphicsApiRetry) {
            LogError(kLogName, "{}; starting again with the other back end first", choice.crash);
            RestartProcess({kGraphicsApiRetryArgument});
        }
        LogError(kLogName, "{} on the second try as well", choice.crash);
        // No device exists on this path, but beforeBringUp has run, so the layers still get their
        // lost call. They may find HostDevice null here, whereas DestroyHostDevice calls them
        // while it is still set.
        RunLostCallbacks();
        return BringUpFailed({}, error);
    }
    if (!choice.device) {
        LogError(kLogName, "Neither graphics back end could make a device");
        RunLostCallbacks();
        return BringUpFailed(std::move(choice.outOfMemory), error);
    }

    auto gpu = std::make_unique<GraphicsDevice>();
    gpu->renderInterface = std::move(choice.renderInterface);
    gpu->device = std::move(choice.device);
    gpu->vulkan = choice.backend == GraphicsBackend::Vulkan;
    gpu->description = gpu->device->getDescription();
    if (!gpu->vulkan && gpu->description.vendorId == kVendorIntel) {
        gpu->hardwareResolve = false;
        gpu->hardwareDepthResolve = false;
    }
    LogInfo(kLogName, "{} device: {}", GraphicsBackendName(choice.backend), gpu->description.name);
    if (InterfaceDesc().validation) {
        if (gValidationLayerSeen) {
            LogInfo(kLogName, "Graphics validation is on");
        } else {
            LogWarning(kLogName, "Graphics validation was asked for, but the validation layer is not installed");
        }
    }
    // After a retry the setting follows the back end that actually gave a device, which can differ
    // from the configured one.
    if (graphicsApiRetry) Config::GraphicsAPI.SetValue(gpu->vulkan ? EGraphicsAPI::Vulkan : EGraphicsAPI::D3D12);

    // Must come before BringUpDeviceObjects, because the swap chain's image count and present wait
    // are read from this copy. The heap override follows the assignment, which would otherwise
    // overwrite it.
    HostDeviceCapabilities = gpu->device->getCapabilities();
    if (gHideGpuUploadHeap) HostDeviceCapabilities.gpuUploadHeap = false;
    // The controller-icon packs are copied out (embedded as they are: their
    // PNG images are compressed already).
    gpu->controllerIconPacks[0].assign(kGamecubeIconPack.data, kGamecubeIconPack.data + kGamecubeIconPack.size);
    gpu->controllerIconPacks[1].assign(kPlayStation2IconPack.data,
                                       kPlayStation2IconPack.data + kPlayStation2IconPack.size);

    // Published before the remaining objects exist because bring-up steps such as
    // DiscardTextureContents use the global. From here on ownership lies with the raw pointer, and
    // DestroyHostDevice is what deletes it.
    HostDevice = gpu.release();
    if (!BringUpDeviceObjects(*HostDevice)) {
        DestroyHostDevice();
        // DestroyHostDevice leaves gStepOutOfMemory alone, so the reason recorded by the failed
        // step is still there to be moved out.
        return BringUpFailed(std::move(gStepOutOfMemory), error);
    }
    return true;
}

// Two registrations count as the same when all three pointers match; a difference in one adds a
// second entry. Do not call this from inside a device callback: push_back can reallocate the
// vector that is being walked.
void AddDeviceCallbacks(const DeviceCallbacks& callbacks) {
    for (const DeviceCallbacks& c : Callbacks()) {
        if (c.beforeBringUp == callbacks.beforeBringUp && c.made == callbacks.made && c.lost == callbacks.lost) return;
    }
    Callbacks().push_back(callbacks);
}

bool ReportDeviceStepFailed(std::string_view what, const Error& error) {
    LogError(kLogName, "{} could not be made: {}", what, error.Message());
    // Keeps the first out-of-memory failure and ignores later ones. If the copy fence fails for
    // want of memory, the stored text becomes "The copy fence: " followed by the reason.
    if (!gStepOutOfMemory && plume::IsOutOfMemory(error)) {
        gStepOutOfMemory = error;
        Error::AddPrefix(&gStepOutOfMemory, fmt::format("{}: ", what));
    }
    return false;
}

void SetHideGpuUploadHeap(bool hide) {
    gHideGpuUploadHeap = hide;
}

// Also cleans up after a bring-up that stopped halfway, so the device and the back-buffer record
// are tested before use. A second call finds HostDevice null and does nothing.
void DestroyHostDevice() {
    GraphicsDevice* gpu = HostDevice;
    if (!gpu) return;
    // The GPU may still be using pools, textures and command lists, so it has to be idle before
    // anything below is released.
    if (gpu->device) gpu->device->waitIdle();
    ResetRenderThreadState();
    ReleaseBufferUploadPools();
    if (GuestSurface* backBuffer = gpu->backBuffer) {
        backBuffer->image.texture = nullptr;
        // The game's device creation moves the record into guest memory.
        const auto* at = reinterpret_cast<const uint8_t*>(backBuffer);
        // A half-open range test: an address equal to GuestMemoryBase + kGuestMemorySize is
        // outside. A record inside guest memory has its contents destroyed and its block returned
        // to the guest heap; one still in host memory goes through DestroyTextureRecord.
        if (GuestMemoryBase && at >= GuestMemoryBase && at < GuestMemoryBase + kGuestMemorySize) {
            DestroySurfaceContents(backBuffer);
            GuestHeap::Free(backBuffer);
        } else {
            DestroyTextureRecord(backBuffer);
        }
    }
    // Runs before the global is cleared and the device deleted, so the layers can release their
    // own device objects while the device is still alive.
    RunLostCallbacks();
    HostDevice = nullptr;
    // Members are destroyed in reverse order of declaration. The device and then the render
    // interface, declared first in GraphicsDevice, therefore go after the queues, textures and
    // pipelines made from them.
    delete gpu;
    TextureDescriptorFreeList.Reset();
    ResetRenderTargetState();
    HostDeviceCapabilities = {};
    // With the gate back at 0, draw entries wait again until a frame is opened on a new device.
    RenderReadyGate = 0;
    CommandListOpen = 0;
    SwapChainResizePending = 0;
}

void ExecuteCopyCommandList(const std::function<void(RenderCommandList*)>& record) {
    GraphicsDevice& gpu = *HostDevice;
    // Held until the fence has signalled, which is why one command list and one fence are enough
    // for all callers. The lock is recursive, but record must not call this function again: the
    // nested call would begin the list that is already being recorded.
    std::lock_guard lock(gpu.copyQueueLock);
    RenderCommandList* list = gpu.copyCommandList.get();
    Error error;
    if (!list->begin(&error)) {
        LogError("ExecuteCopyCommandList", "The copy command list could not be begun: {}", error.Message());
        return;
    }
    record(list);
    // The chain stops at the first failure, so the fence is not waited for when nothing was
    // submitted to signal it.
    if (!list->end(&error) || !gpu.copyQueue->executeCommandLists(list, gpu.copyFence.get(), &error) ||
        !gpu.copyQueue->waitForCommandFence(gpu.copyFence.get(), &error)) {
        LogError("ExecuteCopyCommandList", "The copies could not be carried out: {}", error.Message());
    }
}

// colour must match the kind of texture, as it selects the write layout the texture is moved to
// before the discard. The caller blocks until the GPU has finished, so the texture can be used
// from another queue as soon as this returns without an error. The lock is not recursive, so do
// not call this while holding initQueueLock.
void DiscardTextureContents(const RenderTexture* texture, bool colour) {
    GraphicsDevice& gpu = *HostDevice;
    std::lock_guard lock(gpu.initQueueLock);
    RenderCommandList* list = gpu.initCommandList.get();
    Error error;
    if (!list->begin(&error)) {
        LogError("DiscardTextureContents", "The initialisation command list could not be begun: {}", error.Message());
        return;
    }
    list->barriers(RenderBarrierStage::GRAPHICS,
                   {texture, colour ? RenderTextureLayout::COLOR_WRITE : RenderTextureLayout::DEPTH_WRITE});
    list->discardTexture(texture);
    list->barriers(RenderBarrierStage::GRAPHICS, {texture, RenderTextureLayout::SHADER_READ});
    if (!list->end(&error) || !gpu.initQueue->executeCommandLists(list, gpu.initFence.get(), &error) ||
        !gpu.initQueue->waitForCommandFence(gpu.initFence.get(), &error)) {
        LogError("DiscardTextureContents", "The texture's contents could not be defined: {}", error.Message());
    }
}
