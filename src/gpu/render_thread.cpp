/*
 * Takes queued render commands and turns them into host graphics calls on a dedicated thread.
 * RunRenderLoop dequeues a batch and ProcessRenderCommands walks it in order, handling presents
 * and runs of buffer copies itself and passing the rest through ExecuteRenderCommand to Dispatch.
 * Most state commands only store a value in the shared RenderState() and mark what became dirty; a
 * draw flushes that state through PrepareDraw before it is recorded. Recording needs an open frame
 * command list, so commands that arrive while it is closed are put aside. VideoUnitInit resets the
 * state and then starts the thread.
 */
#include "gpu/render_thread.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <thread>
#include <type_traits>
#include <utility>

#include "base/log.h"
#include "gpu/buffer_upload.h"
#include "gpu/draw_state.h"
#include "gpu/guest_resource.h"
#include "gpu/host_device.h"
#include "gpu/profiler_timer.h"
#include "gpu/render_command_handlers.h"
#include "gpu/render_command_queue.h"
#include "gpu/render_thread_state.h"
#include "gpu/ui_hooks.h"
#include "gpu/value_conversions.h"
#include "os/os.h"
#include "runtime/guest_memory.h"
#include "runtime/guest_thread.h"
#include "window/render_size_flags.h"

using namespace plume;

std::recursive_mutex RenderTargetMutex;

namespace {

constexpr const char* kRenderThreadName = "Render Thread";
// Buffer barriers of a copy run go in calls of at most this many.
constexpr uint32_t kCopyBarrierGroup = 16;
// How often a stoppable loop looks at its stop flag.
constexpr int64_t kStopCheckMicroseconds = 10'000;
// Inline vertex data is placed at multiples of 4 bytes.
constexpr uint32_t kInlineVertexAlignment = 4;
// The low byte of Clear's flags from which colour is cleared, and its depth bit.
constexpr uint32_t kClearColourFrom = 0x10;
constexpr uint32_t kClearDepthBit = 0x01;
constexpr uint32_t kClearFlagsLowByte = 0xFF;

// Returns true only when the value really changed, so that callers raise a dirty flag for changes
// and not for repeats.
template <typename Field>
bool Store(Field& field, Field value) {
    if (field == value) return false;
    field = value;
    return true;
}

// Casts the value to the field's own type, which lets callers pass flags and enums as they hold
// them. The pipeline becomes dirty only when the stored value changed.
template <typename Field>
void SetPipelineField(PipelineField<Field> field, auto value) {
    if (StorePipelineField(RenderState().pipelineState, field, static_cast<Field>(value))) {
        RenderState().dirty.pipeline = true;
    }
}

// ----------------------------------------------------------------- targets

void SetRenderTarget(GuestSurface* target) {
    RenderThreadState& state = RenderState();
    GuestSurface* old = state.colorTarget;
    // The target being left was written as an attachment. Moving it to shader-read layout here
    // lets later draws sample it; setting the same target again skips this.
    if (old != target && old && old->image.layout == kLayoutColorTarget) {
        TrackTextureLayout(&old->image, kLayoutShaderRead);
    }
    if (Store(state.colorTarget, target)) state.dirty.framebuffer = true;
    // The formats and sample count are part of the pipeline state, so a new target may need
    // another pipeline. Without a target they fall back to UNKNOWN and 1.
    SetPipelineField(TW_PIPELINE_FIELD(colorFormat), target ? target->image.format : RenderFormat::UNKNOWN);
    SetPipelineField(TW_PIPELINE_FIELD(sampleCount), target ? target->sampleCount : 1u);
    if (!target) return;
    // Clears a texture to transparent black the first time it becomes the target. insert().second
    // is true only when the texture was not yet in firstUse, so binding it again keeps its
    // contents. The back buffer is exempt.
    if (target != HostDevice->backBuffer && target->image.texture &&
        state.firstUse.insert(target->image.texture).second) {
        // The layout change and the barrier flush must come before the bind and clear, which need
        // the texture to be writable.
        TrackTextureLayout(&target->image, kLayoutColorTarget);
        FlushTextureBarriers();
        BindFramebuffer(target, nullptr, true);
        CurrentFrameList()->clearColor(0, RenderColor {0.0f, 0.0f, 0.0f, 0.0f});
    }
    // Done on every bind, even of the target already set; a surface without a parent texture has
    // nothing to mark.
    if (target->parentTexture) target->parentTexture->extentResetPending = 1;
}

// Unlike SetRenderTarget, this neither moves the previous surface to another layout nor clears a
// new one on first use.
void SetDepthStencil(GuestSurface* target) {
    RenderThreadState& state = RenderState();
    if (Store(state.depthTarget, target)) state.dirty.framebuffer = true;
    SetPipelineField(TW_PIPELINE_FIELD(depthFormat), target ? target->image.format : RenderFormat::UNKNOWN);
}

void Clear(const render_command::Clear& clear) {
    RenderThreadState& state = RenderState();
    GuestSurface* color = state.colorTarget;
    GuestSurface* depth = state.depthTarget;
    // Both layouts are requested before the single flush, so the barriers are out before either
    // target is bound.
    if (color) TrackTextureLayout(&color->image, kLayoutColorTarget);
    if (depth) TrackTextureLayout(&depth->image, kLayoutDepthTarget);
    FlushTextureBarriers();
    // Colour and depth share a framebuffer only when their sizes match. A 1280x720 colour target
    // with a 640x480 depth target is cleared in two steps, one bind for each. With either one
    // missing there is nothing to mismatch.
    const bool together =
        !color || !depth || (color->image.width == depth->image.width && color->image.height == depth->image.height);
    BindFramebuffer(color, together ? depth : nullptr, true);
    RenderCommandList* list = CurrentFrameList();
    // This is a threshold on the low byte and not a bit test. Flags 0xF1 clear colour and depth,
    // 0x01 clears depth only, and 0x100 clears neither because its low byte is 0.
    if (color && (clear.flags & kClearFlagsLowByte) >= kClearColourFrom) {
        list->clearColor(0, RenderColor {clear.color[0], clear.color[1], clear.color[2], clear.color[3]});
    }
    if ((clear.flags & kClearDepthBit) && depth) {
        // Replaces the colour-only framebuffer, so it has to come after the colour clear.
        if (!together) BindFramebuffer(nullptr, depth, true);
        list->clearDepth(true, clear.depth);
    }
}

void SetViewport(const render_command::SetViewport& command) {
    RenderThreadState& state = RenderState();
    const Viewport next {command.x, command.y, command.width, command.height, command.minDepth, command.maxDepth};
    const Viewport& v = state.viewport;
    // Compared as floats, so a NaN always counts as a change.
    const bool changed = !(v.x == next.x && v.y == next.y && v.width == next.width && v.height == next.height &&
                           v.minDepth == next.minDepth && v.maxDepth == next.maxDepth) ||
                         state.viewportFixedFunction != (command.fixedFunction != 0);
    state.viewport = next;
    state.viewportFixedFunction = command.fixedFunction != 0;
    // The scissor is marked together with the viewport so that the next flush brings both up to
    // date.
    if (changed) state.dirty.viewport = state.dirty.scissor = true;
}

// --------------------------------------------------------------- constants

// Copies `count` float4 registers into `bank` from `first` on; what lies
// past the bank is ignored (told once).
template <size_t Registers>
bool CopyRegisters(std::array<std::array<float, 4>, Registers>& bank, const float* source, uint32_t first,
                   uint32_t count) {
    RenderThreadState& state = RenderState();
    // The sum is made in 64 bits so that a huge first register cannot wrap round and pass the
    // check. With a bank of 192 registers, for example, first 190 and count 4 copy two registers,
    // and first 200 copies none.
    if (uint64_t(first) + count > Registers) {
        state.registerOutOfRangeTold.Error("RenderThread",
                                           "Shader constants past the last register were ignored (first {})", first);
        count = first < Registers ? static_cast<uint32_t>(Registers - first) : 0;
    }
    // Reporting false keeps the callers from marking the constants dirty when nothing was written.
    if (count == 0 || !source) return false;
    // A register is four floats, 16 bytes, and the registers lie next to each other, so one copy
    // can span several of them.
    std::memcpy(bank[first].data(), source, size_t(count) * 16);
    return true;
}

// The fixed-function and programmable constants live in separate banks, so writing one leaves the
// other intact. The dirty flag covers both, and it is raised without comparing values.
void SetVertexShaderConstants(const render_command::SetVertexShaderConstants& command) {
    RenderThreadState& state = RenderState();
    const VertexBank bank = command.fixedFunctionBank ? VertexBank::FixedFunction : VertexBank::Programmable;
    if (CopyRegisters(state.vertexBanks[static_cast<uint32_t>(bank)].registers, command.constants,
                      command.firstRegister, command.registerCount)) {
        state.dirty.vertexConstants = true;
    }
}

void SetPixelShaderConstants(const render_command::SetPixelShaderConstants& command) {
    RenderThreadState& state = RenderState();
    if (CopyRegisters(state.pixelConstants, command.constants, command.firstRegister, command.registerCount)) {
        state.dirty.pixelConstants = true;
    }
}

// ----------------------------------------------------------------- shaders

void SetVertexShader(const render_command::SetVertexShader& command) {
    SetPipelineField(TW_PIPELINE_FIELD(vertexShaderMode), command.programmable);
    // One field holds either kind of shader: a programmable one comes as a host pointer, while the
    // fixed-function record comes as a guest address and must be translated first.
    // vertexShaderMode tells which kind is stored.
    const GuestShader* shader = command.programmable
                                    ? command.shader
                                    : reinterpret_cast<const GuestShader*>(GuestToHost(command.fixedFunctionRecord));
    SetPipelineField(TW_PIPELINE_FIELD(vertexShader), shader);
}

void SetPixelShader(const render_command::SetPixelShader& command) {
    RenderThreadState& state = RenderState();
    SetPipelineField(TW_PIPELINE_FIELD(pixelShader), command.shader);
    const uint8_t noPixelShader = command.noPixelShader ? 1 : 0;
    // Has to read the old flag before the next line overwrites it; the other way round the
    // condition could never hold. Only the change from a pixel shader to none marks the key dirty.
    if (noPixelShader && !state.pipelineState.fixedFunctionPixel) state.fixedFunctionKeyDirty = true;
    SetPipelineField(TW_PIPELINE_FIELD(fixedFunctionPixel), noPixelShader);
}

// ----------------------------------------------------------------- streams

void JoinDirtyStreams(uint32_t stream) {
    DirtyFlags& dirty = RenderState().dirty;
    if (dirty.lowestStream == kNoDirtyStreamLow || stream < dirty.lowestStream)
        dirty.lowestStream = static_cast<uint8_t>(stream);
    dirty.highestStream = std::max(dirty.highestStream, static_cast<uint8_t>(stream));
}

// Strides are single bytes, so they can be reached through a reference.
void SetStreamStride(uint32_t stream, uint32_t stride) {
    // The index is used unchecked, so the stream must have passed StreamInRange or be a known
    // valid one, such as the 0 of DrawPrimitiveUP.
    uint8_t& field = RenderState().pipelineState.vertexStrides[stream];
    if (Store(field, static_cast<uint8_t>(stride))) RenderState().dirty.pipeline = true;
}

// Guards the fixed-size stream arrays. Callers must return on false before they touch any stream
// state.
bool StreamInRange(uint32_t stream) {
    if (stream < kVertexStreamCount) return true;
    RenderState().streamOutOfRangeTold.Error("RenderThread", "A vertex stream past the last one was ignored ({})",
                                             stream);
    return false;
}

void SetStreamSource(const render_command::SetStreamSource& command) {
    if (!StreamInRange(command.stream)) return;
    RenderThreadState& state = RenderState();
    const GuestBuffer* buffer = command.buffer;
    // A null buffer unbinds the stream: its reference, size and stride all become empty, whatever
    // stride the command carried.
    const uint32_t stride = buffer ? command.stride : 0;
    SetStreamStride(command.stream, stride);
    state.streams[command.stream] = {RenderBufferReference(buffer ? buffer->buffer : nullptr, 0),
                                     buffer ? buffer->byteSize : 0, stride};
    JoinDirtyStreams(command.stream);
}

// Copies inline vertex bytes into the slot's upload pool and binds them as
// `stream`; false when no upload memory could be had.
bool BindInlineVertices(uint32_t stream, const void* vertices, uint32_t byteSize, uint32_t bindSize, uint32_t stride) {
    RenderThreadState& state = RenderState();
    // The binding may be larger than the data supplied. With 48 bytes given for 4 vertices of
    // stride 16, 64 bytes are allocated, 48 copied and the last 16 zeroed, so the draw reads zeros
    // there and not leftovers of the upload pool.
    const uint32_t size = std::max(byteSize, bindSize);
    // Asks for at least one byte, so an empty vertex list still gets a real allocation.
    UploadAllocation upload = CurrentUploadPool().Allocate(std::max(size, 1u), kInlineVertexAlignment);
    // Leaves before any state is changed, so a failed allocation keeps the previous binding of the
    // stream.
    if (!upload) return false;
    if (vertices && byteSize) std::memcpy(upload.cpu, vertices, byteSize);
    std::memset(upload.cpu + byteSize, 0, size - byteSize);
    SetStreamStride(stream, stride);
    state.streams[stream] = {upload.reference(), bindSize, stride};
    JoinDirtyStreams(stream);
    return true;
}

void SetStreamSourceUP(const render_command::SetStreamSourceUP& command) {
    if (!StreamInRange(command.stream)) return;
    // Both sizes are the same here, so no zero padding is added.
    BindInlineVertices(command.stream, command.vertices, command.byteSize, command.byteSize, command.stride);
}

// Skips the dirty flag when buffer, offset, size and format all match the current binding. A null
// buffer gives an empty binding, which makes DrawIndexedPrimitive return early.
void SetIndices(const GuestBuffer* buffer) {
    RenderThreadState& state = RenderState();
    const IndexBinding next =
        buffer ? IndexBinding {RenderBufferReference(buffer->buffer, 0), buffer->byteSize, buffer->hostIndexFormat}
               : IndexBinding {};
    IndexBinding& current = state.indexBinding;
    if (current.buffer.ref == next.buffer.ref && current.buffer.offset == next.buffer.offset &&
        current.size == next.size && current.format == next.format) {
        return;
    }
    current = next;
    state.dirty.indexBuffer = true;
}

// ------------------------------------------------------------------- draws

// Stores a draw's topology and fixed-function flag, then flushes the state.
bool PrepareDraw(uint32_t primitiveType, uint8_t fixedFunction) {
    RenderThreadState& state = RenderState();
    SetPipelineField(TW_PIPELINE_FIELD(primitiveTopology), ConvertPrimitiveType(primitiveType));
    state.drawFixedFunction = fixedFunction != 0;
    return FlushDrawState();
}

// The draw call itself, timed as "Draw Calls (API)".
template <typename Record>
void TimedDrawCall(Record record) {
    const int64_t start = os::MonotonicNs();
    record(CurrentFrameList());
    GetProfilerTimer(ProfilerRow::DrawCallsApi).Add(MsSince(start));
}

// Draws of the bound streams (several streams of inline vertices): skipped
// while the render size changes and drawn through quad indices as the inline
// draw is.
void DrawPrimitive(const render_command::DrawPrimitive& draw) {
    // PublishRenderSize raises this flag when the render size changes.
    if (ResolutionChangedFlag.load()) return;
    const bool quads = draw.primitiveType == xbox_primitive::kQuadList;
    if (quads && draw.vertexCount < 4) return;
    // Host graphics APIs have no quad-list topology, so quads are drawn as indexed triangles. An
    // index count of 0 means no indices could be had, and the draw is dropped.
    const uint32_t quadIndices = quads ? BuildQuadListIndices(draw.vertexCount) : 0;
    if (quads && quadIndices == 0) return;
    if (!PrepareDraw(draw.primitiveType, draw.fixedFunction)) return;
    TimedDrawCall([&](RenderCommandList* list) {
        if (quadIndices) {
            // The vertex offset goes in as the base vertex, which is added to every index: with
            // firstVertex 8, index 0 reads vertex 8.
            list->drawIndexedInstanced(quadIndices, 1, 0, static_cast<int32_t>(draw.firstVertex), 0);
        } else {
            list->drawInstanced(draw.vertexCount, 1, draw.firstVertex, 0);
        }
    });
}

void DrawIndexedPrimitive(const render_command::DrawIndexedPrimitive& draw) {
    // Without indices there is nothing to draw from.
    if (!RenderState().indexBinding.buffer.ref) return;
    if (!PrepareDraw(draw.primitiveType, draw.fixedFunction)) return;
    TimedDrawCall([&](RenderCommandList* list) {
        list->drawIndexedInstanced(draw.indexCount, 1, draw.firstIndex, draw.baseVertex, 0);
    });
}

void DrawPrimitiveUP(const render_command::DrawPrimitiveUP& draw) {
    if (ResolutionChangedFlag.load()) return;
    const bool quads = draw.primitiveType == xbox_primitive::kQuadList;
    // A quad list of fewer than four vertices has no quad to draw.
    if (quads && draw.vertexCount < 4) return;
    // Inline vertices take over stream 0 and are bound before PrepareDraw, because the stride and
    // stream they mark dirty must be seen by that draw's flush. Six vertices of stride 24 bind 144
    // bytes.
    if (!BindInlineVertices(0, draw.vertices, draw.byteSize, draw.stride * draw.vertexCount, draw.stride)) return;
    const uint32_t quadIndices = quads ? BuildQuadListIndices(draw.vertexCount) : 0;
    if (quads && quadIndices == 0) return;
    if (!PrepareDraw(draw.primitiveType, draw.fixedFunction)) return;
    TimedDrawCall([&](RenderCommandList* list) {
        if (quadIndices) {
            // The upload's own offset is already in the stream binding, so the base vertex stays
            // 0.
            list->drawIndexedInstanced(quadIndices, 1, 0, 0, 0);
        } else {
            list->drawInstanced(draw.vertexCount, 1, 0, 0);
        }
    });
}

// ------------------------------------------------------------------ others

void InstallPipeline(const render_command::InstallPipeline& command) {
    std::unique_ptr<RenderPipeline> pipeline(command.pipeline);
    if (InsertRenderPipeline(command.hash, std::move(pipeline))) RenderState().failedPipelines.erase(command.hash);
}

bool IsDraw(RenderCommandType type) {
    return type == RenderCommandType::DrawPrimitive || type == RenderCommandType::DrawIndexedPrimitive ||
           type == RenderCommandType::DrawPrimitiveUP;
}

// The state commands and draws; false for a type without a handler.
bool Dispatch(const RenderCommand& command) {
    switch (command.type) {
    case RenderCommandType::SetRenderState:
        HandleSetRenderState(command.setRenderState.row, command.setRenderState.value);
        return true;
    case RenderCommandType::ReleaseResource:
        // The record is handed to the current frame slot and not freed here, since commands
        // already recorded may still refer to it.
        if (command.releaseResource.record) CurrentFrameSlot().releases.push_back(command.releaseResource.record);
        return true;
    case RenderCommandType::UploadTexture: HandleUploadTexture(command.uploadTexture); return true;
    case RenderCommandType::UploadBuffer:
    case RenderCommandType::UploadBufferSecond: UnlockBuffer(command.uploadBuffer.buffer, false); return true;
    case RenderCommandType::DrawImGui:
        // The UI hook is optional; without one the command still counts as handled.
        if (const auto drawUiFrame = CurrentUiHooks().drawFrame) drawUiFrame();
        return true;
    case RenderCommandType::SetRenderTarget: SetRenderTarget(command.setRenderTarget.surface); return true;
    case RenderCommandType::SetDepthStencil: SetDepthStencil(command.setDepthStencil.surface); return true;
    case RenderCommandType::Clear: Clear(command.clear); return true;
    case RenderCommandType::SetViewport: SetViewport(command.setViewport); return true;
    case RenderCommandType::SetTexture: HandleSetTexture(command.setTexture); return true;
    case RenderCommandType::SetTextureStageState: HandleSetTextureStageState(command.setTextureStageState); return true;
    case RenderCommandType::SetVertexShaderConstants:
        SetVertexShaderConstants(command.setVertexShaderConstants);
        return true;
    case RenderCommandType::SetFixedFunctionVertexShader:
        SetPipelineField(TW_PIPELINE_FIELD(fixedFunctionVertexHash), command.setFixedFunctionVertexShader.shaderHash);
        return true;
    case RenderCommandType::SetPixelShaderConstants:
        SetPixelShaderConstants(command.setPixelShaderConstants);
        return true;
    case RenderCommandType::DrawPrimitive: DrawPrimitive(command.drawPrimitive); return true;
    case RenderCommandType::DrawIndexedPrimitive: DrawIndexedPrimitive(command.drawIndexedPrimitive); return true;
    case RenderCommandType::DrawPrimitiveUP: DrawPrimitiveUP(command.drawPrimitiveUP); return true;
    case RenderCommandType::SetVertexDeclaration:
        SetPipelineField(TW_PIPELINE_FIELD(vertexDeclaration), command.setVertexDeclaration.declaration);
        return true;
    case RenderCommandType::SetVertexShader: SetVertexShader(command.setVertexShader); return true;
    case RenderCommandType::SetStreamSource: SetStreamSource(command.setStreamSource); return true;
    case RenderCommandType::SetStreamSourceUP: SetStreamSourceUP(command.setStreamSourceUP); return true;
    case RenderCommandType::SetIndices: SetIndices(command.setIndices.indexBuffer); return true;
    case RenderCommandType::SetPixelShader: SetPixelShader(command.setPixelShader); return true;
    // Present and CopyBufferRange are dealt with in ProcessRenderCommands and InstallPipeline in
    // ExecuteRenderCommand. Naming the types without a default lets a compiler warn when a new one
    // is left out.
    case RenderCommandType::Present:
    case RenderCommandType::InstallPipeline:
    case RenderCommandType::CopyBufferRange:
    case RenderCommandType::Unused7:
    case RenderCommandType::Unused14:
    case RenderCommandType::Count: return false;
    }
    return false;
}

// ------------------------------------------------------------ buffer copies

// Records a run of CopyBufferRange commands into the open frame list: one
// barrier call per 16 destinations before the copies and one after.
void RecordCopyRun(const RenderCommand* run, uint32_t count) {
    RenderCommandList* list = CurrentFrameList();
    RenderBufferBarrier barriers[kCopyBarrierGroup];
    auto barrierGroups = [&](RenderBarrierStages stages, RenderBufferAccessBits access) {
        for (uint32_t first = 0; first < count; first += kCopyBarrierGroup) {
            // The last group takes what is left: 40 copies make groups of 16, 16 and 8.
            const uint32_t group = std::min(kCopyBarrierGroup, count - first);
            uint32_t n = 0;
            for (uint32_t i = 0; i < group; ++i) {
                const GuestBuffer* destination = run[first + i].copyBufferRange.destination;
                // Entries without a destination buffer are passed over, so n can be smaller than
                // the group, and a group of only such entries makes no barrier call.
                if (destination && destination->buffer) barriers[n++] = {destination->buffer, access};
            }
            if (n) list->barriers(stages, barriers, n);
        }
    };
    // Destinations become writable for the copy stage before the first copy and readable for the
    // graphics stage after the last one, so later draws see the copied bytes.
    barrierGroups(RenderBarrierStage::COPY, RenderBufferAccess::WRITE);
    for (uint32_t i = 0; i < count; ++i) {
        const render_command::CopyBufferRange& copy = run[i].copyBufferRange;
        if (!copy.destination || !copy.destination->buffer) continue;
        list->copyBufferRegion(copy.destination->buffer->at(0), copy.source(), copy.byteCount);
    }
    barrierGroups(RenderBarrierStage::GRAPHICS, RenderBufferAccess::READ);
}

// The same copies while no frame list is open: one immediate copy each on
// the copy queue.
void ExecuteCopyRun(const RenderCommand* run, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const render_command::CopyBufferRange& copy = run[i].copyBufferRange;
        if (!copy.destination || !copy.destination->buffer) continue;
        ExecuteCopyCommandList([&](RenderCommandList* list) {
            list->copyBufferRegion(copy.destination->buffer->at(0), copy.source(), copy.byteCount);
        });
    }
}

} // namespace

void ExecuteRenderCommand(const RenderCommand& command) {
    RenderThreadState& state = RenderState();
    // Installing a pipeline only touches the pipeline map and records nothing, so it is done even
    // while the command list is closed.
    if (command.type == RenderCommandType::InstallPipeline) {
        InstallPipeline(command.installPipeline);
        return;
    }
    if (!CommandListOpen.load()) {
        state.deferralWarned.Warning("*", "RenderThread: Deferring stale command. Command list is closed (type={})",
                                     static_cast<uint32_t>(command.type));
        // Stores a copy of the command at the end of the list, which keeps the arrival order.
        // Pointers inside it are copied as pointers, so what they refer to must stay alive until
        // the command is run.
        state.deferred.push_back(command);
        return;
    }
    const int64_t start = os::MonotonicNs();
    // Types without a handler are neither counted nor timed.
    if (!Dispatch(command)) return;
    if (IsDraw(command.type)) {
        // Counted by type, so a draw that its handler skipped is included. The time also contains
        // what TimedDrawCall measured for the same draw.
        ++state.counters.drawCalls;
        GetProfilerTimer(ProfilerRow::DrawHandlers).Add(MsSince(start));
    } else {
        ++state.counters.stateChanges;
        GetProfilerTimer(ProfilerRow::OtherCommands).Add(MsSince(start));
    }
}

void ProcessRenderCommands(const RenderCommand* commands, uint32_t count) {
    RenderThreadState& state = RenderState();
    for (uint32_t i = 0; i < count; ++i) {
        const RenderCommand& command = commands[i];
        ++state.counters.commands;
        if (command.type == RenderCommandType::Present) {
            HandlePresent(command.present.wait != 0);
            continue;
        }
        if (command.type != RenderCommandType::CopyBufferRange) {
            ExecuteRenderCommand(command);
            continue;
        }
        // Gathers neighbouring copies so that they can share barrier calls. Any other command ends
        // the run, which keeps the order between copies and the commands around them.
        uint32_t run = 1;
        while (i + run < count && commands[i + run].type == RenderCommandType::CopyBufferRange) ++run;
        const int64_t start = os::MonotonicNs();
        // Copies are not deferred like other commands: with the list closed they go to the copy
        // queue at once.
        if (CommandListOpen.load()) {
            RecordCopyRun(commands + i, run);
        } else {
            ExecuteCopyRun(commands + i, run);
        }
        GetProfilerTimer(ProfilerRow::OtherCommands).Add(MsSince(start));
        state.counters.stateChanges += run;
        // The first copy was counted at the top of the loop. For a run of 3 starting at i = 0 this
        // adds 2, and i moves to 2 so that the loop's own step goes on at 3.
        state.counters.commands += run - 1;
        i += run - 1;
    }
}

// With a null stop the loop does not return and waits in the dequeue call without a time limit.
// With a flag it uses the timed dequeue, so the flag is looked at again even when no commands
// come.
void RunRenderLoop(const std::atomic<bool>* stop) {
    RenderCommand commands[kRenderCommandDequeueMax];
    for (;;) {
        // Checked between batches only, so commands already dequeued are processed before the loop
        // ends.
        if (stop && stop->load()) return;
        const int64_t start = os::MonotonicNs();
        // Relaxed order is enough because the value only reports what the thread is doing; no
        // other data is published through it.
        CurrentRenderThreadActivity.store(RenderThreadActivity::WaitingForCommands, std::memory_order_relaxed);
        const uint32_t count =
            stop ? DequeueRenderCommandsTimed(commands, kStopCheckMicroseconds) : DequeueRenderCommands(commands);
        CurrentRenderThreadActivity.store(RenderThreadActivity::Recording, std::memory_order_relaxed);
        const double waited = MsSince(start);
        GetProfilerTimer(ProfilerRow::QueueWaitAll).Add(waited);
        // The wait is added to this second row only while the RenderThreadWork timer is running,
        // whereas the row above receives every wait.
        if (GetProfilerTimer(ProfilerRow::RenderThreadWork).running.load(std::memory_order_relaxed))
            GetProfilerTimer(ProfilerRow::QueueWaitIdle).Add(waited);
        ProcessRenderCommands(commands, count);
    }
}

void RenderThreadMain() {
    os::SetCurrentThreadPriority(os::kPriorityHighest);
    SetThreadName(kCallingThreadId, kRenderThreadName);
    RunRenderLoop(nullptr);
    // RunRenderLoop does not return without a stop flag; this keeps the thread from ending if it
    // ever did.
    for (;;) os::SleepForNs(1'000'000'000);
}

void VideoUnitInit() {
    // The reset comes before the thread is started, since the thread works on this state from its
    // first command.
    ResetRenderThreadState();
    CurrentRenderCommandBatch(); // the queue and this thread's batch exist from here on
    // Detached, so nothing joins the thread and it runs for the rest of the process.
    std::thread(&RenderThreadMain).detach();
}

// The first pipeline stored for a hash stays, so pointers to it remain valid when a second one
// arrives. In that case the function returns false and the passed pipeline is destroyed with the
// parameter. The lock covers both the lookup and the store, so two threads cannot both fill one
// entry.
bool InsertRenderPipeline(uint64_t hash, std::unique_ptr<RenderPipeline> pipeline) {
    RenderThreadState& state = RenderState();
    std::lock_guard lock(state.pipelinesLock);
    std::unique_ptr<RenderPipeline>& entry = state.pipelines[hash];
    if (entry) return false;
    entry = std::move(pipeline);
    return true;
}

bool RenderPipelineMapContains(uint64_t hash) {
    RenderThreadState& state = RenderState();
    std::lock_guard lock(state.pipelinesLock);
    auto found = state.pipelines.find(hash);
    // An entry that holds null counts as missing, in line with InsertRenderPipeline, which would
    // still fill it.
    return found != state.pipelines.end() && found->second;
}
