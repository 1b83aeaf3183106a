// The rendering interface kit: abstract GPU objects the render core and the
// graphics translation work through. A back end (Vulkan here; Direct3D 12
// reports itself unavailable) implements them. Objects are owned by the
// caller through std::unique_ptr and must be destroyed before the device that
// made them. Unless a comment says otherwise an object may be used from one
// thread at a time; creating objects on a device is safe from any thread.
//
// Failures: a call that can fail takes an `Error* error` (null when the
// caller does not need the reason) and returns null or false. The Error says
// what failed; a failed Vulkan call is named with its result
// ("vkCreateImage failed: VK_ERROR_OUT_OF_DEVICE_MEMORY"), a request the kit
// refuses before calling the API says why ("Unknown render format 200"). The
// kit writes each failure to the log once, itself, as the log of record:
// callers use the Error (to decide, to show it, to add context) but do not
// log it again. Recording calls of RenderCommandList have no result; they log
// what they cannot record.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "plume/render_types.h"

namespace plume {

class RenderCommandList;
class RenderCommandFence;
class RenderCommandSemaphore;
class RenderDescriptorSet;
class RenderFramebuffer;
class RenderPipeline;
class RenderPool;
class RenderQueryPool;
class RenderSwapChain;

class RenderBuffer {
public:
    virtual ~RenderBuffer() = default;
    // CPU address of the whole buffer (upload, read-back and GPU-upload heaps;
    // null for the default heap). The mapping stays valid until the buffer is
    // destroyed; map may be called any number of times.
    virtual void* map() = 0;
    // Ends a map; writes are visible to the GPU without it.
    virtual void unmap() = 0;
    // GPU address of the first byte, 0 unless created with DEVICE_ADDRESSABLE
    // on a device with buffer device addresses.
    virtual uint64_t getDeviceAddress() const = 0;
    virtual const RenderBufferDesc& getDesc() const = 0;

    RenderBufferReference at(uint64_t offset) const { return RenderBufferReference(this, offset); }
};

class RenderTextureView {
public:
    virtual ~RenderTextureView() = default;
    virtual const RenderTextureViewDesc& getDesc() const = 0;
};

class RenderTexture {
public:
    virtual ~RenderTexture() = default;
    // A view of some of the texture's levels and layers, or with other
    // component mapping. Null when the description does not fit the texture.
    virtual std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc,
                                                                 Error* error = nullptr) const = 0;
    virtual const RenderTextureDesc& getDesc() const = 0;
};

class RenderSampler {
public:
    virtual ~RenderSampler() = default;
    virtual const RenderSamplerDesc& getDesc() const = 0;
};

class RenderShader {
public:
    virtual ~RenderShader() = default;
    virtual RenderShaderFormat getFormat() const = 0;
    // Names the shader in debugging tools (with the validation layer on); a
    // failure is only logged, naming is an aid.
    virtual void setName(const std::string& name) = 0;
};

class RenderPipelineLayout {
public:
    virtual ~RenderPipelineLayout() = default;
};

class RenderPipeline {
public:
    virtual ~RenderPipeline() = default;
};

// A table of descriptors addressed by index. Texture and sampler indices are
// what the shaders see; setTexture and setSampler may be called at any time,
// also while command lists that use the set are recorded (a draw takes the
// entries its indices name when it is recorded). Thread-safe.
class RenderDescriptorSet {
public:
    virtual ~RenderDescriptorSet() = default;
    // Puts a texture (its default view when view is null) at the index, in the
    // layout it will be read in. A null texture empties the entry.
    virtual void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout layout,
                            const RenderTextureView* view = nullptr) = 0;
    virtual void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) = 0;
};

class RenderFramebuffer {
public:
    virtual ~RenderFramebuffer() = default;
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
};

class RenderQueryPool {
public:
    virtual ~RenderQueryPool() = default;
    // Reads the results of the queries from the GPU; call after the command
    // list that wrote them has completed. A query not written yet keeps its
    // previous value. False when the results could not be read.
    virtual bool queryResults(Error* error = nullptr) = 0;
    // Timestamps in nanoseconds as read by the last queryResults.
    virtual const uint64_t* getResults() const = 0;
    virtual uint32_t getCount() const = 0;
};

class RenderCommandFence {
public:
    virtual ~RenderCommandFence() = default;
};

class RenderCommandSemaphore {
public:
    virtual ~RenderCommandSemaphore() = default;
};

// A memory pool: buffers and textures placed in blocks of their own.
class RenderPool {
public:
    virtual ~RenderPool() = default;
    virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc, Error* error = nullptr) = 0;
    virtual std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc, Error* error = nullptr) = 0;
};

// Records GPU work. Every recording call appends to the list in call order.
class RenderCommandList {
public:
    virtual ~RenderCommandList() = default;
    // Starts recording; the list must not be in flight on the GPU. False when
    // the list could not be reset or begun.
    virtual bool begin(Error* error = nullptr) = 0;
    // Ends recording. False when the recording failed (the list must then not
    // be submitted).
    virtual bool end(Error* error = nullptr) = 0;
    virtual void barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers,
                          uint32_t bufferBarriersCount, const RenderTextureBarrier* textureBarriers,
                          uint32_t textureBarriersCount) = 0;
    void barriers(RenderBarrierStages stages, const RenderTextureBarrier& barrier) {
        barriers(stages, nullptr, 0, &barrier, 1);
    }
    void barriers(RenderBarrierStages stages, const RenderTextureBarrier* textureBarriers, uint32_t count) {
        barriers(stages, nullptr, 0, textureBarriers, count);
    }
    void barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers, uint32_t count) {
        barriers(stages, bufferBarriers, count, nullptr, 0);
    }
    void barriers(RenderBarrierStages stages, const RenderBufferBarrier& barrier) {
        barriers(stages, &barrier, 1, nullptr, 0);
    }
    virtual void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                               uint32_t startInstanceLocation) = 0;
    virtual void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                      uint32_t startIndexLocation, int32_t baseVertexLocation,
                                      uint32_t startInstanceLocation) = 0;
    virtual void setPipeline(const RenderPipeline* pipeline) = 0;
    virtual void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) = 0;
    // Writes size bytes (0: the rest of the range) at offset within push-constant range rangeIndex.
    virtual void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset = 0,
                                          uint32_t size = 0) = 0;
    virtual void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) = 0;
    virtual void setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) = 0;
    // Binds vertex buffers from startSlot on. inputSlots (may be null) repeat
    // the strides the pipeline was made with.
    virtual void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                  const RenderInputSlot* inputSlots) = 0;
    // Binds an index buffer; null unbinds.
    virtual void setIndexBuffer(const RenderIndexBufferView* view) = 0;
    virtual void setViewports(const RenderViewport* viewports, uint32_t count) = 0;
    void setViewports(const RenderViewport& viewport) { setViewports(&viewport, 1); }
    virtual void setScissors(const RenderRect* scissorRects, uint32_t count) = 0;
    void setScissors(const RenderRect& rect) { setScissors(&rect, 1); }
    // Sets the render targets for the following draws and clears; null sets none.
    virtual void setFramebuffer(const RenderFramebuffer* framebuffer) = 0;
    // Dynamic depth bias (pipelines made with dynamicDepthBiasEnabled).
    virtual void setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) = 0;
    // Clears a colour attachment of the framebuffer (all of it without rects).
    virtual void clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect* clearRects = nullptr,
                            uint32_t clearRectsCount = 0) = 0;
    // Clears depth and/or stencil of the framebuffer's depth attachment.
    virtual void clearDepthStencil(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                                   const RenderRect* clearRects = nullptr, uint32_t clearRectsCount = 0) = 0;
    void clearDepth(bool clearDepth = true, float depthValue = 1.0f, const RenderRect* clearRects = nullptr,
                    uint32_t clearRectsCount = 0) {
        clearDepthStencil(clearDepth, false, depthValue, 0, clearRects, clearRectsCount);
    }
    virtual void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) = 0;
    // Copies a box (all of the source subresource or footprint when srcBox is
    // null) to (dstX, dstY, dstZ) of the destination. One of the two locations
    // is a texture subresource, the other a subresource or a buffer footprint.
    virtual void copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                   const RenderTextureCopyLocation& srcLocation, uint32_t dstX = 0, uint32_t dstY = 0,
                                   uint32_t dstZ = 0, const RenderBox* srcBox = nullptr) = 0;
    virtual void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) = 0;
    // Marks the texture's contents undefined (the next use need not preserve them).
    virtual void discardTexture(const RenderTexture* texture) = 0;
    virtual void resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex, uint32_t queryCount) = 0;
    virtual void writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) = 0;
};

class RenderSwapChain {
public:
    virtual ~RenderSwapChain() = default;
    // Presents image textureIndex after the semaphores are signalled. False
    // when the image could not be presented (window gone, out of date: the
    // Error names the result; needsResize is then true).
    virtual bool present(uint32_t textureIndex, RenderCommandSemaphore* const* waitSemaphores,
                         uint32_t waitSemaphoreCount, Error* error = nullptr) = 0;
    // Waits until the last presented image is on screen (present-wait devices).
    // False when the wait failed.
    virtual bool wait(Error* error = nullptr) = 0;
    // Recreates the images for the window's current size and present mode.
    // False while the window cannot take a swap chain (zero size; the Error
    // says so but nothing is logged, as this is a normal state) or when
    // making them failed.
    virtual bool resize(Error* error = nullptr) = 0;
    // Whether the window size or the wanted present mode differ from the
    // images', or the last acquire or present found them out of date.
    virtual bool needsResize() const = 0;
    virtual void setVsyncEnabled(bool vsyncEnabled) = 0;
    virtual bool isVsyncEnabled() const = 0;
    // Wanted present mode, applied at the next resize; ignored when unsupported.
    virtual void setPresentMode(RenderPresentMode mode) = 0;
    virtual RenderPresentMode getPresentMode() const = 0;
    virtual bool isPresentModeSupported(RenderPresentMode mode) const = 0;
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
    virtual RenderTexture* getTexture(uint32_t textureIndex) = 0;
    virtual uint32_t getTextureCount() const = 0;
    // Acquires the next image, signalling the semaphore when it is ready, and
    // stores its index. False when no image could be acquired (out of date:
    // the Error names the result; needsResize is then true).
    virtual bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex,
                                Error* error = nullptr) = 0;
    virtual SDL_Window* getWindow() const = 0;
};

class RenderCommandQueue {
public:
    virtual ~RenderCommandQueue() = default;
    virtual std::unique_ptr<RenderCommandList> createCommandList(Error* error = nullptr) = 0;
    virtual std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc,
                                                             Error* error = nullptr) = 0;
    // Submits the lists in order; waits on and signals the semaphores; signals
    // the fence (may be null) when all lists completed. Thread-safe. False when
    // the submission failed (nothing was submitted; the fence stays unsignalled).
    virtual bool executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                                     RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                                     RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount,
                                     RenderCommandFence* signalFence, Error* error = nullptr) = 0;
    bool executeCommandLists(const RenderCommandList* commandList, RenderCommandFence* signalFence = nullptr,
                             Error* error = nullptr) {
        return executeCommandLists(&commandList, 1, nullptr, 0, nullptr, 0, signalFence, error);
    }
    // Returns when the work that last signalled the fence has completed, and
    // makes the fence ready for the next submission. Returns at once for a
    // fence that was never submitted. False when the wait failed (device lost).
    virtual bool waitForCommandFence(RenderCommandFence* fence, Error* error = nullptr) = 0;
    // Waits until the queue has no work left. Thread-safe. False when the wait failed.
    virtual bool waitIdle(Error* error = nullptr) = 0;
};

// Creates the kit's objects. Every create returns the object, or null with
// the reason in `error` (see the top of this file); safe from any thread.
class RenderDevice {
public:
    virtual ~RenderDevice() = default;
    virtual std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type,
                                                                   Error* error = nullptr) = 0;
    virtual std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc,
                                                                     Error* error = nullptr) = 0;
    // Shader from SPIR-V or DXIL bytes; null when the format is not the back end's or the code is invalid.
    virtual std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                                       RenderShaderFormat format, Error* error = nullptr) = 0;
    virtual std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc, Error* error = nullptr) = 0;
    virtual std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc,
                                                                   Error* error = nullptr) = 0;
    virtual std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc,
                                                                       Error* error = nullptr) = 0;
    virtual std::unique_ptr<RenderCommandFence> createCommandFence(Error* error = nullptr) = 0;
    virtual std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore(Error* error = nullptr) = 0;
    virtual std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc,
                                                                 Error* error = nullptr) = 0;
    virtual std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount, Error* error = nullptr) = 0;
    virtual std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc, Error* error = nullptr) = 0;
    virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc, Error* error = nullptr) = 0;
    virtual std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc, Error* error = nullptr) = 0;
    virtual const RenderDeviceCapabilities& getCapabilities() const = 0;
    virtual const RenderDeviceDescription& getDescription() const = 0;
    // Waits until every queue of the device is idle. False when the wait failed.
    virtual bool waitIdle(Error* error = nullptr) = 0;
};

class RenderInterface {
public:
    virtual ~RenderInterface() = default;
    // The device with the given name, or the best one when the name is empty
    // or not found; null when no usable device exists.
    virtual std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName = {},
                                                       Error* error = nullptr) = 0;
    // Names of the usable devices, best first.
    virtual const std::vector<std::string>& getDeviceNames() const = 0;
};

// The Vulkan back end; null when Vulkan or a usable device is missing.
std::unique_ptr<RenderInterface> VulkanInterfaceFactory(const RenderInterfaceDesc& desc = {}, Error* error = nullptr);

// The Direct3D 12 back end; not available on this platform: always null.
std::unique_ptr<RenderInterface> D3D12InterfaceFactory(const RenderInterfaceDesc& desc = {}, Error* error = nullptr);

// Whether a failure of a kit call came from want of memory, the system's or
// the device's (its code is VK_ERROR_OUT_OF_HOST_MEMORY or
// VK_ERROR_OUT_OF_DEVICE_MEMORY): no driver or device is at fault then. Any
// thread.
bool IsOutOfMemory(const Error& error);

} // namespace plume
