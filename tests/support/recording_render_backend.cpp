/*
 * Turns rendering calls into records a test can inspect, without drawing. The interface makes a
 * device, the device makes queues, pools and resources, and factory methods ask the shared
 * RecordingState for permission before they construct an object, which is where scripted failures
 * take effect. A command list appends its calls to its own vector; submitting it to a queue
 * performs the buffer copies among them and stores a copy of the calls in the state. Swap chains
 * take their outcomes from answer queues in the same state. A command list has to be begun before
 * recording, since beginning discards what it held.
 */
#include "support/recording_render_backend.h"

#include <algorithm>
#include <cstring>

namespace recording {

using namespace plume;

// Supplies the wording for the creation errors built in BeginCreation, so a changed string also
// changes the message text that a test may compare.
const char* ObjectKindName(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Device: return "device";
    case ObjectKind::CommandQueue: return "command queue";
    case ObjectKind::CommandList: return "command list";
    case ObjectKind::SwapChain: return "swap chain";
    case ObjectKind::DescriptorSet: return "descriptor set";
    case ObjectKind::Shader: return "shader";
    case ObjectKind::Sampler: return "sampler";
    case ObjectKind::GraphicsPipeline: return "graphics pipeline";
    case ObjectKind::PipelineLayout: return "pipeline layout";
    case ObjectKind::CommandFence: return "command fence";
    case ObjectKind::CommandSemaphore: return "command semaphore";
    case ObjectKind::Framebuffer: return "framebuffer";
    case ObjectKind::QueryPool: return "query pool";
    case ObjectKind::Pool: return "pool";
    case ObjectKind::Buffer: return "buffer";
    case ObjectKind::Texture: return "texture";
    case ObjectKind::TextureView: return "texture view";
    case ObjectKind::Count: return "any object";
    }
    // Reached only by a value outside the enumeration. The switch has no default label, which lets
    // a compiler warn when a new kind is added without a name.
    return "?";
}

// State

RecordingState::RecordingState() {
    // The defaults describe a capable device, so code under test takes its full-featured paths
    // unless the test turns a capability off. Fields not assigned here keep the defaults of their
    // own types.
    capabilities.bufferDeviceAddress = true;
    capabilities.triangleFan = true;
    capabilities.textureCompressionBC = true;
    capabilities.timestampQueries = true;
    capabilities.maxPushConstantsSize = 256;
    capabilities.maxTextureSize = 16384;
    description.name = "Recording Device";
    description.type = RenderDeviceType::CPU;
    // This is a copy of the name, so a test that later changes description.name must change
    // deviceNames as well if the two are meant to agree.
    deviceNames = {description.name};
}

// Rules add up: each call appends one, and BeginCreation counts them all down independently. nth
// starts at 1, and a rule is used up once it has fired.
void RecordingState::FailCreation(ObjectKind kind, uint32_t nth, int64_t code) {
    std::lock_guard lock(mutex_);
    failures_.push_back({kind, nth, code});
}

// Adds the per-kind counters one after another without the lock. The sum is exact only while no
// other thread is creating or destroying objects, which is the usual case for a leak check at the
// end of a test.
int64_t RecordingState::LiveTotal() const {
    int64_t total = 0;
    for (const auto& count : live_) total += count.load();
    return total;
}

// Returns a copy made under the lock, so the caller can walk it while further submissions arrive.
// The object pointers inside are copied as pointers and do not keep anything alive.
std::vector<Submission> RecordingState::Submissions() const {
    std::lock_guard lock(mutex_);
    return submissions_;
}

// Lists the image index of each present call in order, including the presents that were scripted
// to fail.
std::vector<uint32_t> RecordingState::PresentedImages() const {
    std::lock_guard lock(mutex_);
    return presented_;
}

// Gate that the factory methods pass before constructing anything. Each matching rule is counted
// down even when another rule has already decided to fail this creation. With rules {Buffer, 2}
// and {any, 3}, the creations buffer, texture, buffer leave remaining at 1 and 2, then 1 and 1,
// then 0 and 0: the third creation fails once and uses up both rules.
bool RecordingState::BeginCreation(ObjectKind kind, Error* error) {
    std::lock_guard lock(mutex_);
    bool fail = false;
    int64_t code = 0;
    // The loop header has no increment because erase already returns the next rule; stepping again
    // after an erase would skip one.
    for (auto rule = failures_.begin(); rule != failures_.end();) {
        // The kind test comes first, so the short-circuit keeps rules for other kinds from being
        // counted down.
        if ((rule->kind == kind || rule->kind == kAnyKind) && --rule->remaining == 0) {
            fail = true;
            // When several rules fire together, the last one with a nonzero code decides the code;
            // a zero code never replaces one found earlier.
            if (rule->code != 0) code = rule->code;
            rule = failures_.erase(rule);
        } else {
            ++rule;
        }
    }
    if (fail) {
        // A zero code means the rule gave none, so the error is set with a message only.
        if (code != 0) {
            Error::SetCodeFmt(error, code, "creating a {} failed (scripted, code {})", ObjectKindName(kind), code);
        } else {
            Error::SetFmt(error, "creating a {} failed (scripted)", ObjectKindName(kind));
        }
        return false;
    }
    // Reached only when the creation may go ahead, so Created() leaves out scripted failures. The
    // live count is separate and is raised by the object's own constructor.
    ++created_[size_t(kind)];
    return true;
}

// Hands out addresses that only grow and are never reused, even after a buffer is destroyed. The
// size is rounded up to whole 64 KiB granules, with 0 treated as 1, and one more granule is added
// as the gap. A 1-byte buffer at 0x100000000 therefore puts the next at 0x100020000, and a
// 65537-byte buffer there would put it at 0x100030000. Each address stays a multiple of 64 KiB
// because the start and every step are.
uint64_t RecordingState::NextDeviceAddress(uint64_t size) {
    std::lock_guard lock(mutex_);
    constexpr uint64_t kGranule = 64 << 10;
    uint64_t address = nextAddress_;
    // A gap after every buffer, so an address past the end never names another.
    nextAddress_ += (std::max<uint64_t>(size, 1) + kGranule - 1) / kGranule * kGranule + kGranule;
    return address;
}

// Takes the submission by value and moves it in, so the recorded calls are not copied a second
// time while the lock is held. The order of the list is the order in which threads obtained the
// lock.
void RecordingState::AddSubmission(Submission submission) {
    std::lock_guard lock(mutex_);
    submissions_.push_back(std::move(submission));
}

namespace {

// Takes the next scripted answer, or true when none is left. With answers {true, false}, the first
// call succeeds, the second fails and every later one succeeds. It locks the mutex itself, so a
// caller must not already hold it.
bool PopAnswer(std::mutex& mutex, std::deque<bool>& answers) {
    std::lock_guard lock(mutex);
    if (answers.empty()) return true;
    bool answer = answers.front();
    answers.pop_front();
    return answer;
}

} // namespace

// The call is counted before the answer is taken, so ResizeCalls() includes failed attempts.
bool RecordingState::NextResizeResult() {
    ++resizeCalls_;
    return PopAnswer(mutex_, swapChain.resizeResults);
}

// As with resizing, failed attempts are counted too.
bool RecordingState::NextAcquireResult() {
    ++acquireCalls_;
    return PopAnswer(mutex_, swapChain.acquireResults);
}

bool RecordingState::NextPresentResult(uint32_t image) {
    {
        // The inner block releases the lock before PopAnswer takes the same mutex. std::mutex is
        // not recursive, so holding it across that call would deadlock.
        std::lock_guard lock(mutex_);
        presented_.push_back(image);
    }
    return PopAnswer(mutex_, swapChain.presentResults);
}

// Resources

RecordingBuffer::RecordingBuffer(std::shared_ptr<RecordingState> state, const RenderBufferDesc& desc)
    : Counted(std::move(state), ObjectKind::Buffer), desc_(desc), memory_(desc.size) {
    // Uses the member state_, because the parameter was moved into the Counted base and is empty
    // by now. An address is given only when the buffer asks for one and the device has the
    // capability; otherwise getDeviceAddress() reports 0. The capability is read at creation, so
    // changing it later does not affect existing buffers.
    if ((desc.flags & RenderBufferFlag::DEVICE_ADDRESSABLE) && state_->capabilities.bufferDeviceAddress) {
        address_ = state_->NextDeviceAddress(desc.size);
    }
}

// Default-heap buffers cannot be mapped, which makes code that forgets a staging buffer show up in
// a test. The pointer stays the same for the buffer's lifetime, since memory_ is sized once. Tests
// can reach the contents of any heap through bytes().
void* RecordingBuffer::map() {
    if (state_->mapFails || desc_.heapType == RenderHeapType::DEFAULT) return nullptr;
    return memory_.data();
}

// The view keeps a plain pointer to this texture and does not extend its life. Because the method
// is const, the creation is counted through the shared state, not in the texture.
std::unique_ptr<RenderTextureView> RecordingTexture::createTextureView(const RenderTextureViewDesc& desc,
                                                                       Error* error) const {
    if (!state_->BeginCreation(ObjectKind::TextureView, error)) return nullptr;
    return std::make_unique<RecordingTextureView>(state_, this, desc);
}

// Copies the size bytes at data, so the caller may free its shader code right after creation. A
// null entry name is stored as an empty string.
RecordingShader::RecordingShader(std::shared_ptr<RecordingState> state, const void* data, uint64_t size,
                                 const char* entry, RenderShaderFormat format)
    : Counted(std::move(state), ObjectKind::Shader),
      code_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size), entry_(entry ? entry : ""),
      format_(format) {
}

// The initializers copy the flat arrays, and the body then builds the nested ones and redirects
// the description. Until that is done, desc_ still holds the caller's pointers, which may not
// outlive this call.
RecordingPipelineLayout::RecordingPipelineLayout(std::shared_ptr<RecordingState> state,
                                                 const RenderPipelineLayoutDesc& desc)
    : Counted(std::move(state), ObjectKind::PipelineLayout), desc_(desc),
      pushConstantRanges_(desc.pushConstantRanges, desc.pushConstantRanges + desc.pushConstantRangesCount),
      rootDescriptorDescs_(desc.rootDescriptorDescs, desc.rootDescriptorDescs + desc.rootDescriptorDescsCount),
      indexedDescriptors_(desc.indexedDescriptors, desc.indexedDescriptors + desc.indexedDescriptorsCount) {
    // Each set description is copied with its range pointer still aimed at the caller's array; the
    // ranges themselves go into descriptorRanges_ at the same index.
    for (uint32_t i = 0; i < desc.descriptorSetDescsCount; ++i) {
        const RenderDescriptorSetDesc& set = desc.descriptorSetDescs[i];
        descriptorRanges_.emplace_back(set.descriptorRanges, set.descriptorRanges + set.descriptorRangesCount);
        descriptorSetDescs_.push_back(set);
    }
    // Redirects the pointers in a second pass, once both vectors have their final size, so set i
    // refers to the layout's own copy of its ranges.
    for (size_t i = 0; i < descriptorSetDescs_.size(); ++i) {
        descriptorSetDescs_[i].descriptorRanges = descriptorRanges_[i].data();
    }
    desc_.pushConstantRanges = pushConstantRanges_.data();
    desc_.descriptorSetDescs = descriptorSetDescs_.data();
    desc_.rootDescriptorDescs = rootDescriptorDescs_.data();
    desc_.indexedDescriptors = indexedDescriptors_.data();
}

// Lets the command list turn a push-constant size of 0 into a byte count; an unknown index gives 0
// and not an error.
uint32_t RecordingPipelineLayout::PushConstantRangeSize(uint32_t index) const {
    return index < pushConstantRanges_.size() ? pushConstantRanges_[index].size : 0;
}

// Starts from a plain copy of the description and replaces the three array pointers by pointers to
// owned copies. Other members stay as the caller gave them, so an object they point to is not kept
// alive.
RecordingPipeline::RecordingPipeline(std::shared_ptr<RecordingState> state, const RenderGraphicsPipelineDesc& desc)
    : Counted(std::move(state), ObjectKind::GraphicsPipeline), desc_(desc),
      specConstants_(desc.specConstants, desc.specConstants + desc.specConstantsCount),
      inputSlots_(desc.inputSlots, desc.inputSlots + desc.inputSlotsCount),
      inputElements_(desc.inputElements, desc.inputElements + desc.inputElementsCount) {
    // All names first: the element pointers must not move with the vector.
    for (const RenderInputElement& element : inputElements_) {
        // A missing name still adds an empty string, which keeps semanticNames_[i] in step with
        // inputElements_[i]. Short strings often live inside the string object, so growing the
        // vector could invalidate a c_str() taken too early.
        semanticNames_.emplace_back(element.semanticName ? element.semanticName : "");
    }
    for (size_t i = 0; i < inputElements_.size(); ++i) {
        // An element without a name keeps its null pointer, so a test can tell no name from an
        // empty one.
        if (inputElements_[i].semanticName) inputElements_[i].semanticName = semanticNames_[i].c_str();
    }
    desc_.specConstants = specConstants_.data();
    desc_.inputSlots = inputSlots_.data();
    desc_.inputElements = inputElements_.data();
}

// Flattens the ranges into one index space. Ranges of 3 and 2 descriptors give 5 entries, and
// index 3 is the first descriptor of the second range. Textures and samplers each get a full-size
// array, so either kind can be written at any valid index without regard to the range's type.
RecordingDescriptorSet::RecordingDescriptorSet(std::shared_ptr<RecordingState> state,
                                               const RenderDescriptorSetDesc& desc)
    : Counted(std::move(state), ObjectKind::DescriptorSet) {
    uint32_t size = 0;
    for (uint32_t i = 0; i < desc.descriptorRangesCount; ++i) size += desc.descriptorRanges[i].count;
    textures_.resize(size);
    samplers_.resize(size);
}

// A null texture clears the entry completely: layout and view return to their defaults even if the
// caller passed others. A write past the end is counted and dropped, leaving existing entries
// alone.
void RecordingDescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture* texture,
                                        RenderTextureLayout layout, const RenderTextureView* view) {
    std::lock_guard lock(mutex_);
    if (descriptorIndex >= textures_.size()) {
        ++outOfRange_;
        return;
    }
    textures_[descriptorIndex] = texture ? TextureEntry {texture, layout, view} : TextureEntry {};
}

// Sampler writes share the out-of-range counter with texture writes, so the total does not tell
// which kind went past the end.
void RecordingDescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) {
    std::lock_guard lock(mutex_);
    if (descriptorIndex >= samplers_.size()) {
        ++outOfRange_;
        return;
    }
    samplers_[descriptorIndex] = sampler;
}

// Returns the entry by value, so it stays consistent even if another thread writes the set
// afterwards. An index past the end gives the same default entry as one never written.
RecordingDescriptorSet::TextureEntry RecordingDescriptorSet::Texture(uint32_t index) const {
    std::lock_guard lock(mutex_);
    return index < textures_.size() ? textures_[index] : TextureEntry {};
}

const RenderSampler* RecordingDescriptorSet::Sampler(uint32_t index) const {
    std::lock_guard lock(mutex_);
    return index < samplers_.size() ? samplers_[index] : nullptr;
}

uint32_t RecordingDescriptorSet::OutOfRangeWrites() const {
    std::lock_guard lock(mutex_);
    return outOfRange_;
}

// Takes its size from the first color attachment, and from the depth attachment only when there
// are no colors. With neither, width and height stay 0. The attachments are not checked for having
// equal sizes.
RecordingFramebuffer::RecordingFramebuffer(std::shared_ptr<RecordingState> state, const RenderFramebufferDesc& desc)
    : Counted(std::move(state), ObjectKind::Framebuffer),
      colors_(desc.colorAttachments, desc.colorAttachments + desc.colorAttachmentsCount), depth_(desc.depthAttachment) {
    const RenderTexture* first = colors_.empty() ? depth_ : colors_.front();
    if (first) {
        width_ = first->getDesc().width;
        height_ = first->getDesc().height;
    }
}

// Command list

bool RecordingCommandList::begin(Error*) {
    // Starts a fresh recording. Earlier submissions are unaffected because they hold copies of the
    // calls. The layout is forgotten as well, so it has to be set again before a push-constant
    // size of 0 can be resolved.
    calls_.clear();
    layout_ = nullptr;
    calls_.emplace_back(call::Begin {});
    return true;
}

// Copies both arrays, as the caller's barriers are often temporaries. A null array is recorded as
// empty whatever its count says.
void RecordingCommandList::barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers,
                                    uint32_t bufferBarriersCount, const RenderTextureBarrier* textureBarriers,
                                    uint32_t textureBarriersCount) {
    call::Barriers c;
    c.stages = stages;
    if (bufferBarriers) c.buffers.assign(bufferBarriers, bufferBarriers + bufferBarriersCount);
    if (textureBarriers) c.textures.assign(textureBarriers, textureBarriers + textureBarriersCount);
    calls_.emplace_back(std::move(c));
}

void RecordingCommandList::drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount,
                                         uint32_t startVertexLocation, uint32_t startInstanceLocation) {
    calls_.emplace_back(
        call::DrawInstanced {vertexCountPerInstance, instanceCount, startVertexLocation, startInstanceLocation});
}

void RecordingCommandList::drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                                uint32_t startIndexLocation, int32_t baseVertexLocation,
                                                uint32_t startInstanceLocation) {
    calls_.emplace_back(call::DrawIndexedInstanced {indexCountPerInstance, instanceCount, startIndexLocation,
                                                    baseVertexLocation, startInstanceLocation});
}

void RecordingCommandList::setPipeline(const RenderPipeline* pipeline) {
    calls_.emplace_back(call::SetPipeline {pipeline});
}

void RecordingCommandList::setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    // Remembered in addition to being recorded, because setGraphicsPushConstants needs the range
    // sizes. The cast is unchecked, so the layout must come from this back end.
    layout_ = static_cast<const RecordingPipelineLayout*>(pipelineLayout);
    calls_.emplace_back(call::SetGraphicsPipelineLayout {pipelineLayout});
}

// A size of 0 means the rest of the range: with a 128-byte range and offset 32, 96 bytes are
// recorded, and with offset 128 or more, none. Without a bound layout the size stays 0 and the
// record has no data. The bytes are read from the start of data; the offset is only recorded and
// does not move the source pointer.
void RecordingCommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset,
                                                    uint32_t size) {
    if (size == 0 && layout_) {
        uint32_t rangeSize = layout_->PushConstantRangeSize(rangeIndex);
        size = rangeSize > offset ? rangeSize - offset : 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    calls_.emplace_back(call::SetGraphicsPushConstants {rangeIndex, offset, {bytes, bytes + size}});
}

void RecordingCommandList::setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    calls_.emplace_back(call::SetGraphicsDescriptorSet {descriptorSet, setIndex});
}

void RecordingCommandList::setGraphicsRootDescriptor(RenderBufferReference bufferReference,
                                                     uint32_t rootDescriptorIndex) {
    calls_.emplace_back(call::SetGraphicsRootDescriptor {bufferReference, rootDescriptorIndex});
}

// inputSlots, when given, must hold viewCount entries like views, since the one count is used for
// both arrays.
void RecordingCommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                            const RenderInputSlot* inputSlots) {
    call::SetVertexBuffers c {startSlot, {views, views + viewCount}, {}};
    if (inputSlots) c.inputSlots.assign(inputSlots, inputSlots + viewCount);
    calls_.emplace_back(std::move(c));
}

// A null view is recorded as an empty optional, which keeps unbinding distinct from binding a view
// with default values.
void RecordingCommandList::setIndexBuffer(const RenderIndexBufferView* view) {
    call::SetIndexBuffer c;
    if (view) c.view = *view;
    calls_.emplace_back(std::move(c));
}

void RecordingCommandList::setViewports(const RenderViewport* viewports, uint32_t count) {
    calls_.emplace_back(call::SetViewports {{viewports, viewports + count}});
}

void RecordingCommandList::setScissors(const RenderRect* scissorRects, uint32_t count) {
    calls_.emplace_back(call::SetScissors {{scissorRects, scissorRects + count}});
}

void RecordingCommandList::setFramebuffer(const RenderFramebuffer* framebuffer) {
    calls_.emplace_back(call::SetFramebuffer {framebuffer});
}

void RecordingCommandList::setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) {
    calls_.emplace_back(call::SetDepthBias {depthBias, depthBiasClamp, slopeScaledDepthBias});
}

namespace {

// Turns an optional rectangle array into a vector. A null pointer gives an empty vector whatever
// the count, so a clear without rectangles is recorded with an empty list.
std::vector<RenderRect> Rects(const RenderRect* rects, uint32_t count) {
    return rects ? std::vector<RenderRect>(rects, rects + count) : std::vector<RenderRect>();
}

} // namespace

void RecordingCommandList::clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect* clearRects,
                                      uint32_t clearRectsCount) {
    calls_.emplace_back(call::ClearColor {attachmentIndex, color, Rects(clearRects, clearRectsCount)});
}

void RecordingCommandList::clearDepthStencil(bool clearDepth, bool clearStencil, float depthValue,
                                             uint32_t stencilValue, const RenderRect* clearRects,
                                             uint32_t clearRectsCount) {
    calls_.emplace_back(call::ClearDepthStencil {clearDepth, clearStencil, depthValue, stencilValue,
                                                 Rects(clearRects, clearRectsCount)});
}

void RecordingCommandList::copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer,
                                            uint64_t size) {
    calls_.emplace_back(call::CopyBufferRegion {dstBuffer, srcBuffer, size});
}

// The locations and the box are copied, but no texels move: textures here have no contents, and
// submission carries out buffer-to-buffer copies only. A missing source box is kept as an empty
// optional.
void RecordingCommandList::copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                             const RenderTextureCopyLocation& srcLocation, uint32_t dstX, uint32_t dstY,
                                             uint32_t dstZ, const RenderBox* srcBox) {
    call::CopyTextureRegion c {dstLocation, srcLocation, dstX, dstY, dstZ, {}};
    if (srcBox) c.sourceBox = *srcBox;
    calls_.emplace_back(std::move(c));
}

void RecordingCommandList::copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) {
    calls_.emplace_back(call::CopyBuffer {dstBuffer, srcBuffer});
}

void RecordingCommandList::discardTexture(const RenderTexture* texture) {
    calls_.emplace_back(call::DiscardTexture {texture});
}

void RecordingCommandList::resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex,
                                          uint32_t queryCount) {
    calls_.emplace_back(call::ResetQueryPool {queryPool, queryFirstIndex, queryCount});
}

void RecordingCommandList::writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) {
    calls_.emplace_back(call::WriteTimestamp {queryPool, queryIndex});
}

// Swap chain

RecordingSwapChain::RecordingSwapChain(std::shared_ptr<RecordingState> state, const RenderSwapChainDesc& desc)
    : Counted(std::move(state), ObjectKind::SwapChain), window_(desc.window), format_(desc.format) {
    // Makes at least one image even for a count of 0, because acquireTexture divides by the number
    // of images. The images are constructed directly, bypassing BeginCreation: they count as live
    // textures but not as created ones, and a failure rule for textures does not see them.
    for (uint32_t i = 0; i < std::max(desc.textureCount, 1u); ++i) {
        textures_.push_back(std::make_unique<RecordingTexture>(
            state_, RenderTextureDesc::ColorTarget(state_->swapChain.width, state_->swapChain.height, format_)));
    }
}

// The image index is recorded before the outcome is known, and the wait semaphores are neither
// checked nor recorded.
bool RecordingSwapChain::present(uint32_t textureIndex, RenderCommandSemaphore* const*, uint32_t, Error* error) {
    if (state_->NextPresentResult(textureIndex)) return true;
    Error::Set(error, "present failed (scripted)");
    return false;
}

// Replaces each image with a new one of the scripted size, so a test sets the new width and height
// before the call. Pointers from an earlier getTexture() are invalid after success, while a
// scripted failure leaves the old images in place. The acquire rotation goes on from where it was.
bool RecordingSwapChain::resize(Error* error) {
    if (!state_->NextResizeResult()) {
        Error::Set(error, "resize failed (scripted)");
        return false;
    }
    for (auto& texture : textures_) {
        texture = std::make_unique<RecordingTexture>(
            state_, RenderTextureDesc::ColorTarget(state_->swapChain.width, state_->swapChain.height, format_));
    }
    return true;
}

RenderTexture* RecordingSwapChain::getTexture(uint32_t textureIndex) {
    return textureIndex < textures_.size() ? textures_[textureIndex].get() : nullptr;
}

// Hands out the images in turn: with three images the indices run 0, 1, 2, 0. A scripted failure
// leaves *textureIndex untouched and does not advance the turn, so the next success returns the
// image that would have come now.
bool RecordingSwapChain::acquireTexture(RenderCommandSemaphore*, uint32_t* textureIndex, Error* error) {
    if (!state_->NextAcquireResult()) {
        Error::Set(error, "acquire failed (scripted)");
        return false;
    }
    *textureIndex = nextImage_;
    nextImage_ = (nextImage_ + 1) % static_cast<uint32_t>(textures_.size());
    return true;
}

// Queue, pool, device, interface

namespace {

// Carries out the buffer copies of a submitted list on the buffers' memory.
void RunBufferCopies(const std::vector<RecordedCall>& calls) {
    // Recorded calls hold const buffer pointers, though a destination has to be written. The cast
    // is valid because the buffers themselves are not created const, and it requires buffers made
    // by this back end.
    auto bytes = [](const RenderBuffer* buffer) {
        return const_cast<RecordingBuffer*>(static_cast<const RecordingBuffer*>(buffer))->bytes();
    };
    for (const RecordedCall& c : calls) {
        if (const auto* copy = std::get_if<call::CopyBufferRegion>(&c)) {
            // Uses memmove because source and destination may be overlapping parts of one buffer.
            // The offset plus the size has to lie within both buffers.
            std::memmove(bytes(copy->destination.ref) + copy->destination.offset,
                         bytes(copy->source.ref) + copy->source.offset, copy->size);
        } else if (const auto* whole = std::get_if<call::CopyBuffer>(&c)) {
            // A whole-buffer copy is limited to the smaller buffer: copying 256 bytes into a
            // 100-byte buffer moves 100, and the rest of a larger destination keeps its contents.
            std::memmove(bytes(whole->destination), bytes(whole->source),
                         std::min(whole->destination->getDesc().size, whole->source->getDesc().size));
        }
    }
}

// Completes work at once: a submission has taken full effect when executeCommandLists returns, so
// waits have nothing to wait for and succeed.
class RecordingQueue : public RenderCommandQueue, Counted {
public:
    explicit RecordingQueue(std::shared_ptr<RecordingState> state)
        : Counted(std::move(state), ObjectKind::CommandQueue) {}

    std::unique_ptr<RenderCommandList> createCommandList(Error* error) override {
        if (!state_->BeginCreation(ObjectKind::CommandList, error)) return nullptr;
        return std::make_unique<RecordingCommandList>(state_);
    }
    std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc, Error* error) override {
        if (!state_->BeginCreation(ObjectKind::SwapChain, error)) return nullptr;
        return std::make_unique<RecordingSwapChain>(state_, desc);
    }
    bool executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                             RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                             RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount,
                             RenderCommandFence* signalFence, Error*) override {
        Submission submission;
        submission.queue = this;
        for (uint32_t i = 0; i < commandListCount; ++i) {
            const auto* list = static_cast<const RecordingCommandList*>(commandLists[i]);
            // Copies run here, list by list in submission order, so a later list sees what an
            // earlier one wrote. They read the source as it is at submission, which means data
            // written to an upload buffer after recording still arrives.
            RunBufferCopies(list->Calls());
            submission.lists.push_back(list);
            // Stores the calls by value, so the list can be begun again and reused without
            // changing this submission. The pointer stored beside them only identifies the list.
            submission.calls.push_back(list->Calls());
        }
        if (waitSemaphores) submission.waitSemaphores.assign(waitSemaphores, waitSemaphores + waitSemaphoreCount);
        if (signalSemaphores) {
            submission.signalSemaphores.assign(signalSemaphores, signalSemaphores + signalSemaphoreCount);
        }
        submission.fence = signalFence;
        state_->AddSubmission(std::move(submission));
        return true;
    }
    bool waitForCommandFence(RenderCommandFence*, Error*) override {
        // Only counted: the fence has no state, and the wait succeeds even if the fence was never
        // submitted.
        state_->CountFenceWait();
        return true;
    }
    bool waitIdle(Error*) override { return true; }
};

// Buffers and textures made here count under the same kinds as those made directly by the device,
// so one failure rule covers both routes.
class RecordingPool : public RenderPool, Counted {
public:
    explicit RecordingPool(std::shared_ptr<RecordingState> state) : Counted(std::move(state), ObjectKind::Pool) {}
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc, Error* error) override {
        if (!state_->BeginCreation(ObjectKind::Buffer, error)) return nullptr;
        return std::make_unique<RecordingBuffer>(state_, desc);
    }
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc, Error* error) override {
        if (!state_->BeginCreation(ObjectKind::Texture, error)) return nullptr;
        return std::make_unique<RecordingTexture>(state_, desc);
    }
};

// Makes its objects through Make, which keeps the failure scripting uniform. Capabilities and
// description are returned as references into the shared state, so a change by the test is visible
// through a reference obtained earlier.
class RecordingDevice : public RenderDevice, Counted {
public:
    explicit RecordingDevice(std::shared_ptr<RecordingState> state) : Counted(std::move(state), ObjectKind::Device) {}

    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType, Error* error) override {
        return Make<RecordingQueue>(ObjectKind::CommandQueue, error);
    }
    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc,
                                                             Error* error) override {
        return Make<RecordingDescriptorSet>(ObjectKind::DescriptorSet, error, desc);
    }
    std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                               RenderShaderFormat format, Error* error) override {
        return Make<RecordingShader>(ObjectKind::Shader, error, data, size, entryPointName, format);
    }
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc, Error* error) override {
        return Make<RecordingSampler>(ObjectKind::Sampler, error, desc);
    }
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc,
                                                           Error* error) override {
        return Make<RecordingPipeline>(ObjectKind::GraphicsPipeline, error, desc);
    }
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc,
                                                               Error* error) override {
        return Make<RecordingPipelineLayout>(ObjectKind::PipelineLayout, error, desc);
    }
    std::unique_ptr<RenderCommandFence> createCommandFence(Error* error) override {
        return Make<RecordingFence>(ObjectKind::CommandFence, error);
    }
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore(Error* error) override {
        return Make<RecordingSemaphore>(ObjectKind::CommandSemaphore, error);
    }
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc, Error* error) override {
        return Make<RecordingFramebuffer>(ObjectKind::Framebuffer, error, desc);
    }
    std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount, Error* error) override {
        return Make<RecordingQueryPool>(ObjectKind::QueryPool, error, queryCount);
    }
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc&, Error* error) override {
        return Make<RecordingPool>(ObjectKind::Pool, error);
    }
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc, Error* error) override {
        return Make<RecordingBuffer>(ObjectKind::Buffer, error, desc);
    }
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc, Error* error) override {
        return Make<RecordingTexture>(ObjectKind::Texture, error, desc);
    }
    const RenderDeviceCapabilities& getCapabilities() const override { return state_->capabilities; }
    const RenderDeviceDescription& getDescription() const override { return state_->description; }
    bool waitIdle(Error*) override { return true; }

private:
    // Asks permission under the given kind, then constructs Object with the state followed by the
    // forwarded arguments. The kind must match the one Object passes to Counted, or created and
    // live counts would be kept under different kinds.
    template <typename Object, typename... Args>
    std::unique_ptr<Object> Make(ObjectKind kind, Error* error, Args&&... args) {
        if (!state_->BeginCreation(kind, error)) return nullptr;
        return std::make_unique<Object>(state_, std::forward<Args>(args)...);
    }
};

// Holds the state but does not count itself, so LiveTotal() can reach 0 while the interface still
// exists. The device name passed to createDevice is ignored.
class RecordingInterface : public RenderInterface {
public:
    explicit RecordingInterface(std::shared_ptr<RecordingState> state) : state_(std::move(state)) {}
    std::unique_ptr<RenderDevice> createDevice(const std::string&, Error* error) override {
        if (!state_->BeginCreation(ObjectKind::Device, error)) return nullptr;
        return std::make_unique<RecordingDevice>(state_);
    }
    const std::vector<std::string>& getDeviceNames() const override { return state_->deviceNames; }

private:
    std::shared_ptr<RecordingState> state_;
};

} // namespace

std::shared_ptr<RecordingState> MakeRecordingState() {
    return std::make_shared<RecordingState>();
}

// The test normally keeps its own pointer to the same state, for scripting beforehand and for
// reading the records afterwards.
std::unique_ptr<RenderInterface> CreateRecordingInterface(std::shared_ptr<RecordingState> state) {
    return std::make_unique<RecordingInterface>(std::move(state));
}

} // namespace recording
