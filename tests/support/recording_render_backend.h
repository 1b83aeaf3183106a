// A back end of the rendering kit for tests: it draws nothing and remembers
// everything. Command-list calls are recorded with their arguments in order;
// descriptor entries, pipeline and layout descriptions are kept; buffers have
// real memory (upload and read-back buffers map it) and unique device
// addresses; buffer copies are carried out when a list is submitted; live
// objects are counted per kind; the n-th creation of a kind (or of any kind)
// can be made to fail; the swap chain's needsResize, resize, acquireTexture
// and present answers and the device's capabilities are scripted.
//
// Every object shares one RecordingState with the interface that made it.
// Scripting fields are set by the test while no other thread uses the kit;
// counters and records are safe to read once the work under test is done.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "plume/render_interface.h"

namespace recording {

// The values index the counter arrays in RecordingState, so they must stay consecutive from 0 with
// Count last. A new kind goes before Count and needs a name in ObjectKindName.
enum class ObjectKind : uint32_t {
    Device,
    CommandQueue,
    CommandList,
    SwapChain,
    DescriptorSet,
    Shader,
    Sampler,
    GraphicsPipeline,
    PipelineLayout,
    CommandFence,
    CommandSemaphore,
    Framebuffer,
    QueryPool,
    Pool,
    Buffer,
    Texture,
    TextureView,
    Count, // in FailCreation: a creation of any kind
};
// Meant for failure rules only. Live() and Created() index arrays of Count elements, so passing
// this value there would read past the end.
constexpr ObjectKind kAnyKind = ObjectKind::Count;
const char* ObjectKindName(ObjectKind kind);

// One recorded RenderCommandList call per type, with its arguments.
namespace call {
// Begin and End are recorded like other calls, so a test can check that a list was closed and that
// nothing follows its end.
struct Begin {};
struct End {};
// Holds copies of the barriers, but the resources they name are still referred to by pointer.
struct Barriers {
    plume::RenderBarrierStages stages = 0;
    std::vector<plume::RenderBufferBarrier> buffers;
    std::vector<plume::RenderTextureBarrier> textures;
};
struct DrawInstanced {
    uint32_t vertexCount, instanceCount, startVertex, startInstance;
};
struct DrawIndexedInstanced {
    uint32_t indexCount, instanceCount, startIndex;
    int32_t baseVertex;
    uint32_t startInstance;
};
// As in the other call types, the pointer is the one passed in. It can be compared at any time but
// dereferenced only while the object is alive.
struct SetPipeline {
    const plume::RenderPipeline* pipeline;
};
struct SetGraphicsPipelineLayout {
    const plume::RenderPipelineLayout* layout;
};
// The bytes written (size 0 is resolved against the bound layout's range).
struct SetGraphicsPushConstants {
    uint32_t rangeIndex, offset;
    std::vector<uint8_t> data;
};
struct SetGraphicsDescriptorSet {
    plume::RenderDescriptorSet* set;
    uint32_t setIndex;
};
// The reference pairs a buffer with an offset, so two bindings into the same buffer can be told
// apart.
struct SetGraphicsRootDescriptor {
    plume::RenderBufferReference buffer;
    uint32_t rootDescriptorIndex;
};
struct SetVertexBuffers {
    uint32_t startSlot;
    std::vector<plume::RenderVertexBufferView> views;
    std::vector<plume::RenderInputSlot> inputSlots; // empty when none were given
};
struct SetIndexBuffer {
    std::optional<plume::RenderIndexBufferView> view; // empty: unbound
};
struct SetViewports {
    std::vector<plume::RenderViewport> viewports;
};
struct SetScissors {
    std::vector<plume::RenderRect> rects;
};
struct SetFramebuffer {
    const plume::RenderFramebuffer* framebuffer;
};
struct SetDepthBias {
    float depthBias, depthBiasClamp, slopeScaledDepthBias;
};
struct ClearColor {
    uint32_t attachmentIndex;
    plume::RenderColor color;
    std::vector<plume::RenderRect> rects;
};
struct ClearDepthStencil {
    bool clearDepth, clearStencil;
    float depthValue;
    uint32_t stencilValue;
    std::vector<plume::RenderRect> rects;
};
// Unlike the texture copy, this one has an effect: the queue performs it on the buffers' memory at
// submission.
struct CopyBufferRegion {
    plume::RenderBufferReference destination, source;
    uint64_t size;
};
struct CopyTextureRegion {
    plume::RenderTextureCopyLocation destination, source;
    uint32_t dstX, dstY, dstZ;
    std::optional<plume::RenderBox> sourceBox;
};
// Carries no size. The number of bytes is found at submission as the smaller of the two buffer
// sizes.
struct CopyBuffer {
    const plume::RenderBuffer* destination;
    const plume::RenderBuffer* source;
};
struct DiscardTexture {
    const plume::RenderTexture* texture;
};
struct ResetQueryPool {
    const plume::RenderQueryPool* pool;
    uint32_t first, count;
};
struct WriteTimestamp {
    const plume::RenderQueryPool* pool;
    uint32_t index;
};
} // namespace call

using RecordedCall =
    std::variant<call::Begin, call::End, call::Barriers, call::DrawInstanced, call::DrawIndexedInstanced,
                 call::SetPipeline, call::SetGraphicsPipelineLayout, call::SetGraphicsPushConstants,
                 call::SetGraphicsDescriptorSet, call::SetGraphicsRootDescriptor, call::SetVertexBuffers,
                 call::SetIndexBuffer, call::SetViewports, call::SetScissors, call::SetFramebuffer, call::SetDepthBias,
                 call::ClearColor, call::ClearDepthStencil, call::CopyBufferRegion, call::CopyTextureRegion,
                 call::CopyBuffer, call::DiscardTexture, call::ResetQueryPool, call::WriteTimestamp>;

// Every call of a given type in a recording, in order.
template <typename Call>
std::vector<const Call*> CallsOf(const std::vector<RecordedCall>& calls) {
    // The result points into calls, so it is valid only while that vector exists and is unchanged.
    // Submissions() returns by value: keep its result in a variable before passing one of its call
    // lists here.
    std::vector<const Call*> found;
    for (const RecordedCall& c : calls) {
        if (const Call* p = std::get_if<Call>(&c)) found.push_back(p);
    }
    return found;
}

// One executeCommandLists: a copy of each list's calls as submitted.
struct Submission {
    // Identifies the queue by address, which separates the submissions of several queues in the
    // one shared list.
    const plume::RenderCommandQueue* queue = nullptr;
    // lists[i] and calls[i] belong together. The list may have been begun again or destroyed
    // since, so read the calls from here and not through the pointer.
    std::vector<const plume::RenderCommandList*> lists;
    std::vector<std::vector<RecordedCall>> calls; // per list
    std::vector<plume::RenderCommandSemaphore*> waitSemaphores;
    std::vector<plume::RenderCommandSemaphore*> signalSemaphores;
    // Null when the submission was made without a fence.
    plume::RenderCommandFence* fence = nullptr;
};

// What the swap chains answer. Each deque is consumed one answer per call;
// when it is empty the call succeeds.
struct SwapChainScript {
    // Reported as it stands on each query and not used up. A successful resize() does not clear
    // it, so the test has to.
    bool needsResize = false;
    // A false entry makes the matching call fail, and the front entry is used first. The queues
    // belong to the state and not to one swap chain, so several swap chains sharing the state draw
    // from the same answers.
    std::deque<bool> resizeResults;
    std::deque<bool> acquireResults;
    std::deque<bool> presentResults;
    uint32_t width = 1280; // what getWidth/getHeight report (after a resize too)
    uint32_t height = 720;
};

// Joins the script a test writes with the records it reads. The mutex guards the failure rules,
// address counter, submissions, presented images and the taking of swap chain answers, while plain
// event counts are atomics. The public scripting fields are read without the lock by the objects,
// so they must not be changed while another thread uses the back end.
class RecordingState {
public:
    RecordingState();

    // Scripting (set before the work under test).
    plume::RenderDeviceCapabilities capabilities;
    // Returned by reference from the device, so a change also reaches code that already holds the
    // description.
    plume::RenderDeviceDescription description;
    std::vector<std::string> deviceNames;
    SwapChainScript swapChain;
    // Checked on every map() call, so it can be switched on after creation to fail only the later
    // mappings. It does not disturb pointers already handed out.
    bool mapFails = false; // map() of every buffer returns null while set

    // The nth creation of `kind` from now on fails (1: the next one), with a
    // null result and an Error naming the kind, whose code is `code` when it
    // is not 0 (a VkResult, as the Vulkan back end gives). kAnyKind counts
    // every kind.
    void FailCreation(ObjectKind kind, uint32_t nth, int64_t code = 0);

    // Observation.
    int64_t Live(ObjectKind kind) const { return live_[size_t(kind)].load(); }
    // Sums all kinds, images owned by swap chains included. Zero means every counted object made
    // over this state is gone.
    int64_t LiveTotal() const;
    // Counts permitted creations and never goes down, so it can differ from Live() even with
    // nothing destroyed: swap chain images are live without being counted here.
    uint64_t Created(ObjectKind kind) const { return created_[size_t(kind)].load(); }
    std::vector<Submission> Submissions() const;
    uint32_t FenceWaits() const { return fenceWaits_.load(); }
    uint32_t ResizeCalls() const { return resizeCalls_.load(); }
    uint32_t AcquireCalls() const { return acquireCalls_.load(); }
    std::vector<uint32_t> PresentedImages() const;

    // Used by the back end's objects.
    bool BeginCreation(ObjectKind kind, Error* error);
    // Called by Counted only. Calling it from a factory method as well would count the object
    // twice.
    void ObjectMade(ObjectKind kind) { ++live_[size_t(kind)]; }
    void ObjectGone(ObjectKind kind) { --live_[size_t(kind)]; }
    uint64_t NextDeviceAddress(uint64_t size);
    void AddSubmission(Submission submission);
    void CountFenceWait() { ++fenceWaits_; }
    bool NextResizeResult();
    bool NextAcquireResult();
    // Unlike the resize and acquire versions it keeps no counter, as the length of
    // PresentedImages() gives the number of calls.
    bool NextPresentResult(uint32_t image);

private:
    // One pending scripted failure. remaining is the number of matching creations until it fires,
    // that one included, and the rule is erased at 0.
    struct FailureRule {
        ObjectKind kind;
        uint32_t remaining;
        int64_t code;
    };
    // Mutable so that the const observers can lock it. It is not recursive, so a method holding it
    // must not call another that locks.
    mutable std::mutex mutex_;
    std::vector<FailureRule> failures_;
    // Signed, so an unbalanced decrement shows as a negative number and not as a huge count.
    std::atomic<int64_t> live_[size_t(ObjectKind::Count)] = {};
    std::atomic<uint64_t> created_[size_t(ObjectKind::Count)] = {};
    // Starts at 2^32, which keeps every address different from 0, the value reported by buffers
    // without one. No address fits in 32 bits, so code that truncates one produces a visibly wrong
    // value.
    uint64_t nextAddress_ = 0x1'0000'0000ull;
    std::vector<Submission> submissions_;
    std::vector<uint32_t> presented_;
    std::atomic<uint32_t> fenceWaits_ {0};
    std::atomic<uint32_t> resizeCalls_ {0};
    std::atomic<uint32_t> acquireCalls_ {0};
};

// Counts itself live in the state for its lifetime.
class Counted {
public:
    // The parameter is moved from here, so constructors of derived classes have to use state_ in
    // their bodies. The base is constructed before the derived members, so state_ is ready for
    // them.
    Counted(std::shared_ptr<RecordingState> state, ObjectKind kind) : state_(std::move(state)), kind_(kind) {
        state_->ObjectMade(kind_);
    }
    ~Counted() { state_->ObjectGone(kind_); }
    // A default copy would lower the live count on destruction without ever having raised it, so
    // copying is ruled out.
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

protected:
    // Shared ownership keeps the state alive until the last object is gone, so the destructor can
    // still report to it after the test has dropped its own pointer.
    std::shared_ptr<RecordingState> state_;
    ObjectKind kind_;
};

// Real memory lets a test follow data from an upload through a submitted copy to a read-back.
// Counted is a private base here and in the classes below, so the state is not reachable through
// the object.
class RecordingBuffer : public plume::RenderBuffer, Counted {
public:
    RecordingBuffer(std::shared_ptr<RecordingState> state, const plume::RenderBufferDesc& desc);
    void* map() override;
    // Nothing to do, as map() returns the buffer's own memory and writes through it are visible at
    // once.
    void unmap() override {}
    uint64_t getDeviceAddress() const override { return address_; }
    const plume::RenderBufferDesc& getDesc() const override { return desc_; }
    // The buffer's memory, whatever its heap.
    uint8_t* bytes() { return memory_.data(); }
    const uint8_t* bytes() const { return memory_.data(); }

private:
    plume::RenderBufferDesc desc_;
    // Sized from the description and zero-filled at construction, and never resized, which keeps
    // mapped pointers valid for the buffer's lifetime.
    std::vector<uint8_t> memory_;
    uint64_t address_ = 0;
};

// Remembers which texture it was made from, so a test can trace a view found in a descriptor entry
// back to its texture.
class RecordingTextureView : public plume::RenderTextureView, Counted {
public:
    RecordingTextureView(std::shared_ptr<RecordingState> state, const plume::RenderTexture* texture,
                         const plume::RenderTextureViewDesc& desc)
        : Counted(std::move(state), ObjectKind::TextureView), texture_(texture), desc_(desc) {}
    const plume::RenderTextureViewDesc& getDesc() const override { return desc_; }
    const plume::RenderTexture* texture() const { return texture_; }

private:
    // Not owned: the texture has to outlive any use of this pointer.
    const plume::RenderTexture* texture_;
    plume::RenderTextureViewDesc desc_;
};

// Holds a description and no texels. Swap chain images are of this class too, which makes
// getDesc() work the same for them as for ordinary textures.
class RecordingTexture : public plume::RenderTexture, Counted {
public:
    RecordingTexture(std::shared_ptr<RecordingState> state, const plume::RenderTextureDesc& desc)
        : Counted(std::move(state), ObjectKind::Texture), desc_(desc) {}
    std::unique_ptr<plume::RenderTextureView> createTextureView(const plume::RenderTextureViewDesc& desc,
                                                                Error* error = nullptr) const override;
    const plume::RenderTextureDesc& getDesc() const override { return desc_; }

private:
    plume::RenderTextureDesc desc_;
};

// Its only content is the description, so a test compares samplers by that or by address.
class RecordingSampler : public plume::RenderSampler, Counted {
public:
    RecordingSampler(std::shared_ptr<RecordingState> state, const plume::RenderSamplerDesc& desc)
        : Counted(std::move(state), ObjectKind::Sampler), desc_(desc) {}
    const plume::RenderSamplerDesc& getDesc() const override { return desc_; }

private:
    plume::RenderSamplerDesc desc_;
};

// The code is stored as given, neither parsed nor validated, so a test may pass arbitrary bytes as
// a shader.
class RecordingShader : public plume::RenderShader, Counted {
public:
    RecordingShader(std::shared_ptr<RecordingState> state, const void* data, uint64_t size, const char* entry,
                    plume::RenderShaderFormat format);
    plume::RenderShaderFormat getFormat() const override { return format_; }
    void setName(const std::string& name) override { name_ = name; }
    const std::vector<uint8_t>& code() const { return code_; }
    const std::string& entryPoint() const { return entry_; }
    const std::string& name() const { return name_; }

private:
    std::vector<uint8_t> code_;
    std::string entry_;
    std::string name_;
    plume::RenderShaderFormat format_;
};

// Keeps a deep copy of its description: the pointers in desc() point into
// the layout's own arrays.
class RecordingPipelineLayout : public plume::RenderPipelineLayout, Counted {
public:
    RecordingPipelineLayout(std::shared_ptr<RecordingState> state, const plume::RenderPipelineLayoutDesc& desc);
    const plume::RenderPipelineLayoutDesc& desc() const { return desc_; }
    // Size in bytes of push-constant range `index` (0 when there is none).
    uint32_t PushConstantRangeSize(uint32_t index) const;

private:
    // Its array pointers refer to the vectors below. Copying this struct out copies only those
    // pointers, so the copy is usable only as long as the layout lives.
    plume::RenderPipelineLayoutDesc desc_;
    std::vector<plume::RenderPushConstantRange> pushConstantRanges_;
    // One inner vector per descriptor set, at the same index as in descriptorSetDescs_, whose
    // entries point into it.
    std::vector<std::vector<plume::RenderDescriptorRange>> descriptorRanges_;
    std::vector<plume::RenderDescriptorSetDesc> descriptorSetDescs_;
    std::vector<plume::RenderRootDescriptorDesc> rootDescriptorDescs_;
    std::vector<plume::RenderIndexedDescriptor> indexedDescriptors_;
};

// Keeps a deep copy of its description (semantic names included).
class RecordingPipeline : public plume::RenderPipeline, Counted {
public:
    RecordingPipeline(std::shared_ptr<RecordingState> state, const plume::RenderGraphicsPipelineDesc& desc);
    const plume::RenderGraphicsPipelineDesc& desc() const { return desc_; }

private:
    plume::RenderGraphicsPipelineDesc desc_;
    std::vector<plume::RenderSpecConstant> specConstants_;
    std::vector<plume::RenderInputSlot> inputSlots_;
    // Parallel to inputElements_, with an empty string where an element has no name. It must not
    // grow after construction, because the elements point into its strings.
    std::vector<std::string> semanticNames_;
    std::vector<plume::RenderInputElement> inputElements_;
};

class RecordingDescriptorSet : public plume::RenderDescriptorSet, Counted {
public:
    // The default values stand for an empty entry, which is also what clearing an entry or reading
    // past the end gives.
    struct TextureEntry {
        const plume::RenderTexture* texture = nullptr;
        plume::RenderTextureLayout layout = plume::RenderTextureLayout::UNKNOWN;
        const plume::RenderTextureView* view = nullptr;
    };
    RecordingDescriptorSet(std::shared_ptr<RecordingState> state, const plume::RenderDescriptorSetDesc& desc);
    void setTexture(uint32_t descriptorIndex, const plume::RenderTexture* texture, plume::RenderTextureLayout layout,
                    const plume::RenderTextureView* view = nullptr) override;
    void setSampler(uint32_t descriptorIndex, const plume::RenderSampler* sampler) override;

    // The entries (one per descriptor of all ranges) and the number of writes
    // at an index past them.
    TextureEntry Texture(uint32_t index) const;
    const plume::RenderSampler* Sampler(uint32_t index) const;
    // Needs no lock, because the arrays are sized in the constructor and only their elements
    // change afterwards.
    uint32_t Size() const { return static_cast<uint32_t>(textures_.size()); }
    uint32_t OutOfRangeWrites() const;

private:
    // Each set has its own lock, so writes from several threads and reads by the test do not
    // disturb each other.
    mutable std::mutex mutex_;
    std::vector<TextureEntry> textures_;
    std::vector<const plume::RenderSampler*> samplers_;
    // Lets a test assert that no write missed the set, which would otherwise go unnoticed because
    // such writes are dropped.
    uint32_t outOfRange_ = 0;
};

// Keeps the attachment pointers without owning them. The size is worked out once at construction,
// so it can still be read after the attachments are gone.
class RecordingFramebuffer : public plume::RenderFramebuffer, Counted {
public:
    RecordingFramebuffer(std::shared_ptr<RecordingState> state, const plume::RenderFramebufferDesc& desc);
    uint32_t getWidth() const override { return width_; }
    uint32_t getHeight() const override { return height_; }
    const std::vector<const plume::RenderTexture*>& colorAttachments() const { return colors_; }
    const plume::RenderTexture* depthAttachment() const { return depth_; }

private:
    std::vector<const plume::RenderTexture*> colors_;
    const plume::RenderTexture* depth_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
};

// Scripted values reach getResults() only through queryResults(), as with a real pool where
// results must be fetched first. Until then the pool reports count zeros, and recorded timestamps
// never change them.
class RecordingQueryPool : public plume::RenderQueryPool, Counted {
public:
    RecordingQueryPool(std::shared_ptr<RecordingState> state, uint32_t count)
        : Counted(std::move(state), ObjectKind::QueryPool), scripted_(count), results_(count) {}
    // What the next queryResults reads.
    void SetResults(std::vector<uint64_t> results) { scripted_ = std::move(results); }
    // Copies and does not consume the script, so repeated queries give the same values. The copy
    // may reallocate results_, so a pointer from an earlier getResults() should be fetched again.
    // A script of another length also changes getCount().
    bool queryResults(Error*) override {
        results_ = scripted_;
        return true;
    }
    const uint64_t* getResults() const override { return results_.data(); }
    uint32_t getCount() const override { return static_cast<uint32_t>(results_.size()); }

private:
    std::vector<uint64_t> scripted_;
    std::vector<uint64_t> results_;
};

// Carries no signaled flag, since submissions complete immediately. Its address links a submission
// to the fence that was passed with it.
class RecordingFence : public plume::RenderCommandFence, Counted {
public:
    explicit RecordingFence(std::shared_ptr<RecordingState> state)
        : Counted(std::move(state), ObjectKind::CommandFence) {}
};

// Has no state either; its address shows up in the wait and signal lists of a submission.
class RecordingSemaphore : public plume::RenderCommandSemaphore, Counted {
public:
    explicit RecordingSemaphore(std::shared_ptr<RecordingState> state)
        : Counted(std::move(state), ObjectKind::CommandSemaphore) {}
};

// Appends one entry per call and checks nothing, neither a missing begin nor the order of calls,
// so such checks belong in the test. It has no lock and must be recorded by one thread at a time.
class RecordingCommandList : public plume::RenderCommandList, Counted {
public:
    explicit RecordingCommandList(std::shared_ptr<RecordingState> state)
        : Counted(std::move(state), ObjectKind::CommandList) {}

    // The calls since the last begin (begin included).
    const std::vector<RecordedCall>& Calls() const { return calls_; }

    bool begin(Error* error) override;
    bool end(Error*) override {
        calls_.emplace_back(call::End {});
        return true;
    }
    void barriers(plume::RenderBarrierStages stages, const plume::RenderBufferBarrier* bufferBarriers,
                  uint32_t bufferBarriersCount, const plume::RenderTextureBarrier* textureBarriers,
                  uint32_t textureBarriersCount) override;
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                       uint32_t startInstanceLocation) override;
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                              int32_t baseVertexLocation, uint32_t startInstanceLocation) override;
    void setPipeline(const plume::RenderPipeline* pipeline) override;
    void setGraphicsPipelineLayout(const plume::RenderPipelineLayout* pipelineLayout) override;
    // The recorded size is the resolved one, so a test sees the actual bytes and never has to
    // interpret a size of 0.
    void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setGraphicsDescriptorSet(plume::RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsRootDescriptor(plume::RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) override;
    void setVertexBuffers(uint32_t startSlot, const plume::RenderVertexBufferView* views, uint32_t viewCount,
                          const plume::RenderInputSlot* inputSlots) override;
    void setIndexBuffer(const plume::RenderIndexBufferView* view) override;
    void setViewports(const plume::RenderViewport* viewports, uint32_t count) override;
    void setScissors(const plume::RenderRect* scissorRects, uint32_t count) override;
    void setFramebuffer(const plume::RenderFramebuffer* framebuffer) override;
    void setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) override;
    void clearColor(uint32_t attachmentIndex, plume::RenderColor color, const plume::RenderRect* clearRects,
                    uint32_t clearRectsCount) override;
    void clearDepthStencil(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                           const plume::RenderRect* clearRects, uint32_t clearRectsCount) override;
    void copyBufferRegion(plume::RenderBufferReference dstBuffer, plume::RenderBufferReference srcBuffer,
                          uint64_t size) override;
    void copyTextureRegion(const plume::RenderTextureCopyLocation& dstLocation,
                           const plume::RenderTextureCopyLocation& srcLocation, uint32_t dstX, uint32_t dstY,
                           uint32_t dstZ, const plume::RenderBox* srcBox) override;
    void copyBuffer(const plume::RenderBuffer* dstBuffer, const plume::RenderBuffer* srcBuffer) override;
    void discardTexture(const plume::RenderTexture* texture) override;
    void resetQueryPool(const plume::RenderQueryPool* queryPool, uint32_t queryFirstIndex,
                        uint32_t queryCount) override;
    void writeTimestamp(const plume::RenderQueryPool* queryPool, uint32_t queryIndex) override;

private:
    // Cleared by begin() and not by submission, so the calls remain readable here until the list
    // is reused.
    std::vector<RecordedCall> calls_;
    // The layout bound since the last begin, or null. It is not owned and has to stay alive while
    // push constants are being recorded.
    const RecordingPipelineLayout* layout_ = nullptr;
};

// Its reported size is read live from the script while its images keep the size they were made
// with. Changing the scripted size therefore creates the mismatch that a resize() has to settle.
class RecordingSwapChain : public plume::RenderSwapChain, Counted {
public:
    RecordingSwapChain(std::shared_ptr<RecordingState> state, const plume::RenderSwapChainDesc& desc);
    bool present(uint32_t textureIndex, plume::RenderCommandSemaphore* const* waitSemaphores,
                 uint32_t waitSemaphoreCount, Error* error = nullptr) override;
    // Succeeds without blocking; the count lets a test check that frames were paced by a wait.
    bool wait(Error*) override {
        ++waits_;
        return true;
    }
    bool resize(Error* error = nullptr) override;
    bool needsResize() const override { return state_->swapChain.needsResize; }
    void setVsyncEnabled(bool vsyncEnabled) override { vsync_ = vsyncEnabled; }
    bool isVsyncEnabled() const override { return vsync_; }
    void setPresentMode(plume::RenderPresentMode mode) override { presentMode_ = mode; }
    plume::RenderPresentMode getPresentMode() const override { return presentMode_; }
    // Accepts every mode, so a fallback for unsupported present modes is not exercised through
    // this class.
    bool isPresentModeSupported(plume::RenderPresentMode) const override { return true; }
    uint32_t getWidth() const override { return state_->swapChain.width; }
    uint32_t getHeight() const override { return state_->swapChain.height; }
    plume::RenderTexture* getTexture(uint32_t textureIndex) override;
    uint32_t getTextureCount() const override { return static_cast<uint32_t>(textures_.size()); }
    bool acquireTexture(plume::RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex,
                        Error* error = nullptr) override;
    SDL_Window* getWindow() const override { return window_; }
    uint32_t WaitCalls() const { return waits_; }

private:
    SDL_Window* window_;
    plume::RenderFormat format_;
    // Owns the images. resize() replaces the elements but keeps their number, so getTextureCount()
    // is constant.
    std::vector<std::unique_ptr<RecordingTexture>> textures_;
    // The index the next successful acquire returns, always below the number of images.
    uint32_t nextImage_ = 0;
    // A plain counter kept per swap chain, unlike the shared atomic ones in the state, so read it
    // only when no other thread is calling wait().
    uint32_t waits_ = 0;
    bool vsync_ = true;
    plume::RenderPresentMode presentMode_ = plume::RenderPresentMode::FIFO;
};

// The state shared by an interface and everything it made.
std::shared_ptr<RecordingState> MakeRecordingState();

// A recording kit interface over `state`.
std::unique_ptr<plume::RenderInterface> CreateRecordingInterface(std::shared_ptr<RecordingState> state);

// The recording object behind a kit object made by a recording interface.
inline RecordingCommandList& Recorded(plume::RenderCommandList& list) {
    // The cast is not checked at run time here or in the overloads below, so the object must have
    // been made by this back end. The result refers to the same object and lasts only as long as
    // it does.
    return static_cast<RecordingCommandList&>(list);
}
inline RecordingBuffer& Recorded(plume::RenderBuffer& buffer) {
    return static_cast<RecordingBuffer&>(buffer);
}
inline RecordingDescriptorSet& Recorded(plume::RenderDescriptorSet& set) {
    return static_cast<RecordingDescriptorSet&>(set);
}
// Takes and returns const because recorded calls hold const pointers, so a pipeline found in a
// SetPipeline record can be passed in directly.
inline const RecordingPipeline& Recorded(const plume::RenderPipeline& pipeline) {
    return static_cast<const RecordingPipeline&>(pipeline);
}
inline const RecordingPipelineLayout& Recorded(const plume::RenderPipelineLayout& layout) {
    return static_cast<const RecordingPipelineLayout&>(layout);
}
// Gives access to WaitCalls(), which the kit's own interface does not offer.
inline RecordingSwapChain& Recorded(plume::RenderSwapChain& swapChain) {
    return static_cast<RecordingSwapChain&>(swapChain);
}

} // namespace recording
