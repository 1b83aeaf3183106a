// The host graphics device: the back end, device and queues, the frame
// slots' command lists, fences, semaphores and timestamp pools, the window's
// swap chain, the two descriptor tables every draw indexes (textures and
// samplers) with the blank textures, the one pipeline layout of all game
// drawing, the program's own shaders and pipelines, the back-buffer record,
// and the copy and initialisation queues other threads use.
//
// CreateHostDevice makes all of it once, on the main thread, before the
// render thread receives its first command; it lives until the process ends
// (DestroyHostDevice exists for tests). The render thread owns the frame
// objects afterwards; the copy and initialisation queues serve any thread
// under their locks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "plume/render_interface.h"

struct GuestSurface;
struct EmbeddedShader;

// Frame slots the render thread works on in turn.
constexpr uint32_t kFrameSlotCount = 2;
// Sizes of the two descriptor tables.
constexpr uint32_t kSamplerDescriptorCount = 1024;
// Vertex streams the render thread binds.
constexpr uint32_t kVertexStreamCount = 16;

struct SamplerMapEntry {
    uint32_t index = 0;
    std::unique_ptr<plume::RenderSampler> sampler;
};

// The default sampler: linear filtering, wrapping, anisotropy 16 (off).
plume::RenderSamplerDesc DefaultSamplerDesc();
// The sampler map's key of a description: XXH3-64 of its 60 bytes.
uint64_t SamplerDescHash(const plume::RenderSamplerDesc& desc);

struct GraphicsDevice {
    std::unique_ptr<plume::RenderInterface> renderInterface;
    std::unique_ptr<plume::RenderDevice> device;
    bool vulkan = false; // the back-end flag: true when Vulkan was chosen
    plume::RenderDeviceDescription description;
    // Shown by the profiler only; cleared together on Direct3D 12 devices of
    // vendor 0x8086.
    bool hardwareResolve = true;
    bool hardwareDepthResolve = true;

    // The frame queue and what each frame slot records and waits on.
    std::unique_ptr<plume::RenderCommandQueue> graphicsQueue;
    std::array<std::unique_ptr<plume::RenderCommandList>, kFrameSlotCount> frameCommandLists;
    std::array<std::unique_ptr<plume::RenderCommandFence>, kFrameSlotCount> frameFences;
    // A submission on the slot's fence that was not waited for yet.
    std::array<uint8_t, kFrameSlotCount> frameFencePending {};
    std::array<std::unique_ptr<plume::RenderQueryPool>, kFrameSlotCount> timestampPools; // 2 queries each
    std::array<std::unique_ptr<plume::RenderCommandSemaphore>, kFrameSlotCount> acquireSemaphores;
    std::array<std::unique_ptr<plume::RenderCommandSemaphore>, kFrameSlotCount> renderCompleteSemaphores;
    uint32_t frameSlot = 0; // the slot being recorded (the render thread switches it)

    // Immediate copies (ExecuteCopyCommandList), under copyQueueLock.
    std::unique_ptr<plume::RenderCommandQueue> copyQueue;
    std::unique_ptr<plume::RenderCommandList> copyCommandList;
    std::unique_ptr<plume::RenderCommandFence> copyFence;
    std::recursive_mutex copyQueueLock;

    // Render-target contents (DiscardTextureContents, the render-target
    // rebuild), under initQueueLock.
    std::unique_ptr<plume::RenderCommandQueue> initQueue;
    std::unique_ptr<plume::RenderCommandList> initCommandList;
    std::unique_ptr<plume::RenderCommandFence> initFence;
    std::mutex initQueueLock;

    std::unique_ptr<plume::RenderSwapChain> swapChain;

    // The two tables every draw indexes, and the blank textures at texture
    // indices 0 (2D), 1 (3D) and 2 (cube).
    std::unique_ptr<plume::RenderDescriptorSet> textureSet;
    std::unique_ptr<plume::RenderDescriptorSet> samplerSet;
    std::array<std::unique_ptr<plume::RenderTexture>, 3> blankTextures;
    std::array<std::unique_ptr<plume::RenderTextureView>, 3> blankTextureViews;
    // The samplers made so far by the XXH3-64 of their 60-byte description;
    // an entry's index is its slot in the sampler table (the number of
    // samplers made before it). The bring-up enters the default sampler
    // first (slot 0); the render thread adds the others.
    absl::flat_hash_map<uint64_t, SamplerMapEntry> samplerMap;

    // The pipeline layout of all game drawing, the post pass and the
    // graphics translation's pipelines.
    std::unique_ptr<plume::RenderPipelineLayout> pipelineLayout;
    std::unique_ptr<plume::RenderShader> fullScreenVertexShader;
    std::unique_ptr<plume::RenderShader> postPassPixelShader;
    std::unique_ptr<plume::RenderPipeline> postPassPipeline;
    // Handed to the pipeline builder for fixed-function drawing: the general
    // fixed-function vertex shader with the input locations it reads, and the
    // clip-space shader of draws without a vertex declaration.
    std::unique_ptr<plume::RenderShader> fixedFunctionVertexShader;
    uint32_t fixedFunctionVertexInputs = 0;
    std::unique_ptr<plume::RenderShader> clipSpaceVertexShader;
    std::unique_ptr<plume::RenderShader> fixedFunctionPixelShader;
    std::unique_ptr<plume::RenderShader> preTransformedVertexShader; // the pass-through program's translation
    uint32_t preTransformedUnreadInputs = 0;                         // input locations (bits 0-15) it never reads

    // The UI's layout, shaders and pipelines (normal and additive).
    std::unique_ptr<plume::RenderPipelineLayout> uiPipelineLayout;
    std::unique_ptr<plume::RenderShader> uiVertexShader;
    std::unique_ptr<plume::RenderShader> uiPixelShader;
    std::array<std::unique_ptr<plume::RenderPipeline>, 2> uiPipelines;

    // Data unpacked once the back end is known: the prebuilt game shaders
    // (the SPIR-V set the prebuilt table addresses; empty on Direct3D 12)
    // and the two icon packs (empty while this build embeds none).
    std::vector<uint8_t> prebuiltShaderBlob;
    std::array<std::vector<uint8_t>, 2> controllerIconPacks;

    // The colour target the game and the UI draw into (host heap).
    GuestSurface* backBuffer = nullptr;
    std::unique_ptr<plume::RenderTexture> backBufferPlaceholder; // 1x1, until a frame begins
    // Drawn into when the swap-chain image cannot be (other size, brightness).
    std::unique_ptr<plume::RenderTexture> intermediateTexture;
    uint32_t intermediateDescriptorIndex = 0; // taken once, kept for the run (0: none yet)
    uint32_t intermediateWidth = 0, intermediateHeight = 0;

    // Swap-chain state (render thread).
    bool swapChainValid = false;
    uint32_t failedRebuilds = 0; // with a visible window, since the last success
    uint32_t acquiredImage = 0;
    uint32_t gpuIdleWaits = 0; // counted through std::atomic_ref: the profiler reads it
};

// The process's device; null until CreateHostDevice succeeds.
extern GraphicsDevice* HostDevice;

// Set by the render thread when it opens a frame's command list; every draw
// entry waits on its address once until it is set.
inline std::atomic<uint8_t> RenderReadyGate {0};
// Whether the frame's command list is open (render thread; read by its
// command dispatch).
inline std::atomic<uint8_t> CommandListOpen {0};
// A rebuild was needed on a frame that could not rebuild: the next
// Video::Present waits so the rebuild happens one frame later.
inline std::atomic<uint8_t> SwapChainResizePending {0};

// The record of the 16 vertex-stream input slots the render thread passes
// with setVertexBuffers; slot index field 0-15 (numbered by CreateHostDevice).
extern std::array<plume::RenderInputSlot, kVertexStreamCount> VertexStreamInputSlots;

// The argument a restart after a crashed back end carries: the other back
// end goes first.
constexpr const char* kGraphicsApiRetryArgument = "--graphics-api-retry";

// Brings up the device (see the top of this file). `sdlVideoDriver` (the
// --sdl-video-driver value or null) goes to the window start-up unchanged;
// `graphicsApiRetry` is set when the process was started with
// --graphics-api-retry. Returns false when no device could be made or any
// object of the bring-up could not be (logged); `error` (may be null) then
// says why: the failure of the back end or step that ran out of memory when
// one did (plume::IsOutOfMemory holds for it; start-up says the program
// cannot go on for want of memory), else that no device could be made
// (start-up shows Video_BackendError). A back end that crashes or throws
// while the interface or device is made restarts the program with
// --graphics-api-retry (exit 0) when this is not already the retry, so the
// other back end goes first. Main thread, once.
bool CreateHostDevice(const char* sdlVideoDriver, bool graphicsApiRetry, Error* error = nullptr);

// What a layer above the render core keeps on the device (the UI's context,
// font and pipelines, the graphics translation's shaders, the guest entries'
// device state). The render core knows none of them: each layer registers
// its callbacks once at start-up, before CreateHostDevice, and the bring-up
// and the teardown call them in registration order. Any member may be null.
struct DeviceCallbacks {
    // At the start of CreateHostDevice, before the window opens.
    void (*beforeBringUp)() = nullptr;
    // Once the device, its pipeline layout and the full-screen vertex shader
    // exist; false (the callee logs why, see ReportDeviceStepFailed) fails
    // the bring-up.
    bool (*made)(GraphicsDevice& gpu) = nullptr;
    // When the device goes (DestroyHostDevice) or the bring-up fails before
    // a device exists.
    void (*lost)() = nullptr;
};

// Registers a layer's device callbacks; registering the same three again
// does nothing. Main thread, before CreateHostDevice.
void AddDeviceCallbacks(const DeviceCallbacks& callbacks);

// Logs a bring-up step that could not be done, as the bring-up logs its own
// ("<what> could not be made: <reason>"); false, for a made callback to
// return.
bool ReportDeviceStepFailed(std::string_view what, const Error& error);

// A device option: with `hide` the next CreateHostDevice treats the device
// as one without the GPU-upload heap (HostDeviceCapabilities), so buffer
// records live in the default heap and staged uploads go through upload
// pages. For tests on drivers that have the heap; main thread, before the
// bring-up.
void SetHideGpuUploadHeap(bool hide);

// Destroys the device and everything CreateHostDevice made, after waiting
// for the GPU; resets the descriptor free list and the render size. For
// tests and tools: the program keeps its device until it ends. Main thread,
// with no render thread running.
void DestroyHostDevice();

// Records copies into the copy command list with `record`, submits them on
// the copy queue and waits for them: when it returns the copies are complete
// on the GPU. Serialised by the copy-queue lock; any thread. A failure to
// begin, end, submit or wait is logged and the copies are lost.
void ExecuteCopyCommandList(const std::function<void(plume::RenderCommandList*)>& record);

// Gives a new render-target or depth texture defined contents before its
// first use: discarded in its target layout, left in shader-read layout.
// Waits for the GPU; serialised by the initialisation-queue lock. Any thread.
void DiscardTextureContents(const plume::RenderTexture* texture, bool colour);

// Waits until the GPU has finished every frame slot's work, then submits an
// empty list on slot 0 and waits for it. Render thread (and the bring-up).
void WaitForGpuIdle();

// Checks the swap chain every frame: applies VSync (mailbox where it is on
// and supported on Vulkan), rebuilds it when needed and `allowRebuild`
// (else raises SwapChainResizePending), acquires the next image, refits the
// render size after a rebuild, and sets the back buffer's host size to the
// render size. Render thread.
void RefreshSwapChain(bool allowRebuild);

// Opens the current slot's command list for a frame: chooses the back
// buffer's texture (the swap-chain image, the intermediate texture or the
// placeholder), rebuilds the render targets after a render-size change when
// `allowResize`, writes the frame's first timestamp, binds the pipeline
// layout and the descriptor tables, and sets CommandListOpen and
// RenderReadyGate (waking its waiters). Render thread.
void BeginFrameCommandList(bool allowResize);

// Applies VSync to the swap chain; on Vulkan with VSync on the present mode
// becomes mailbox where the swap chain supports it. Main thread at bring-up,
// render thread after.
void ApplyVsync(GraphicsDevice& gpu);

// One of the program's embedded shaders on the device: SPIR-V on Vulkan. The
// build carries no DXIL, so on Direct3D 12 the shader gets empty code, which
// a real device refuses (the bring-up then fails cleanly). Null with the
// kit's error on failure.
std::unique_ptr<plume::RenderShader> CreateEmbeddedShader(GraphicsDevice& gpu, const EmbeddedShader& shader,
                                                          Error* error);

// Back-end factories the bring-up chooses from (Direct3D 12 and Vulkan); the
// program's are the kit's. Tests replace them to script the choice; null
// restores the kit's.
using RenderInterfaceFactory = std::unique_ptr<plume::RenderInterface> (*)(const plume::RenderInterfaceDesc& desc,
                                                                           Error* error);
void SetRenderInterfaceFactories(RenderInterfaceFactory d3d12, RenderInterfaceFactory vulkan);

// Where the bring-up reads the window's client size in pixels (the Vulkan
// swap-chain rebuild counts a failed try only for a window with an area).
// The program's reads the game window; tests replace it; null restores it.
using ClientSizeReader = void (*)(int* width, int* height);
void SetClientSizeReader(ClientSizeReader reader);

// The environment variable that turns the graphics API's validation layer on
// ("1"); each message it reports becomes an error line of the log.
constexpr const char* kValidationEnvironmentVariable = "TARNWICK_GPU_VALIDATION";
