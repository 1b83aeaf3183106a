/*
 * Carries out the game's push-buffer work with ordinary host calls. BeginPush lends the calling
 * thread a scratch block from the guest heap and EndPush takes it back. The quad routines find
 * their primitive type and vertices at fixed distances below an address A passed in eax, copy the
 * vertices out of guest memory and draw them through one shared step that checks the current
 * declaration. Apart from these, an engine hook works out two light constants, and resource
 * releases are passed to the render thread.
 */
#include "d3d/push_buffer_draws.h"

#include <cstring>

#include "base/log.h"
#include "d3d/draw_entries.h"
#include "d3d/vertex_shader_state.h"
#include "gpu/guest_resource.h"
#include "gpu/render_command_queue.h"
#include "gpu/translate/vertex_layout.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"

namespace {

constexpr const char* kLogName = "*";
constexpr unsigned kOneArgument = 1;

constexpr uint32_t kQuadVertices = 4;
constexpr uint32_t kQuad4Dwords = 16;
constexpr uint32_t kQuad6Dwords = 24;
// Engine light record: colour (u32, +4; with +8 all ones: no colour),
// intensity (+12), colour scale or grey level (+20).
constexpr uint32_t kLightColourOffset = 4;
constexpr uint32_t kLightIntensityOffset = 12;
constexpr uint32_t kLightScaleOffset = 20;

// Guest address of the block this thread got from BeginPush, 0 when it has none. A thread holds at
// most one.
thread_local uint32_t tScratchBlock = 0;
uint32_t gQuad4[kQuad4Dwords];
uint32_t gQuad6[kQuad6Dwords];
// Room for the largest capped count at six dwords a vertex, the wider of the two node formats.
// SubmitNodeQuad must cap the count before it copies, or the copy would run past the end.
uint32_t gNodeVertices[kMaxNodeQuadVertices * 6];

bool InGuestMemory(uint64_t address, uint64_t bytes) {
    return address + bytes <= kGuestMemorySize;
}

// The common step: the current declaration's one stream draws the copied
// vertices (`dwords` of them), marked as a push-buffer draw. A stride that
// would read past the copy (a declaration wider than the routine's vertices)
// draws nothing.
void DrawPushVertices(uint32_t primitiveType, uint32_t count, const uint32_t* vertices, uint32_t dwords) {
    const VertexLayout* layout =
        GetVertexDeclaration(CurrentVertexShaderHandle, VertexShaderMode == kVertexShaderModeFixedFunction);
    if (!layout) {
        LogError(kLogName, "Missing Vertex Declaration not supported for PushBuffer emulation!");
        return;
    }
    if (layout->streamCount != 1) {
        LogError(kLogName, "Non-FVF Vertex Shaders with multiple streams not supported for PushBuffer emulation!");
        return;
    }
    // The stream's hostOffset serves as the vertex stride in bytes; 0 means there is nothing to
    // step by, so nothing is drawn.
    const uint32_t stride = layout->streams[0].hostOffset;
    if (stride == 0) return;
    // For example, a four-dword quad copies 16 dwords, or 64 bytes: four vertices at a stride of
    // 16 just fit, while a stride of 20 needs 80 bytes and is refused. The products are 64-bit so
    // that neither can wrap.
    if (uint64_t(count) * stride > uint64_t(dwords) * sizeof(uint32_t)) {
        LogError(kLogName, "Push-buffer vertices of {} dwords are fewer than {} vertices of {} bytes; nothing drawn",
                 dwords, count, stride);
        return;
    }
    // The mark is set only around this call, so draws the game issues directly afterwards do not
    // carry it.
    PushDrawMark = true;
    DrawVerticesUPImpl(primitiveType, count, vertices, stride);
    PushDrawMark = false;
}

void CopyDwords(const uint8_t* base, uint32_t from, uint32_t count, uint32_t* to) {
    std::memcpy(to, base + from, count * sizeof(uint32_t));
}

// A quad routine's four vertices: the type and the dwords at fixed offsets below A.
void SubmitQuad(uint32_t a, const uint8_t* base, uint32_t typeOffset, uint32_t vertexOffset, uint32_t dwords,
                uint32_t* buffer) {
    // The offsets are subtracted from an unsigned address, so a smaller A would wrap round to one
    // near 4 GiB.
    if (a < vertexOffset || a < typeOffset) return;
    const uint32_t type = GuestLoad<uint32_t>(base, a - typeOffset);
    CopyDwords(base, a - vertexOffset, dwords, buffer);
    DrawPushVertices(type, kQuadVertices, buffer, dwords);
}

} // namespace

uint32_t PushScratchBlock() {
    return tScratchBlock;
}

// Hands out room for `count` dwords and returns its guest address in eax, or 0 when the heap is
// full. A block still held from an earlier BeginPush is freed first, so pointers into it end here.
void D3DDevice_BeginPush(X86Context& ctx, uint8_t* base) {
    const uint32_t count = GuestArg(ctx, base, 0);
    GuestReturnStdcall(ctx, kOneArgument);
    if (tScratchBlock) {
        GuestHeap::Free(base + tScratchBlock);
        tScratchBlock = 0;
    }
    // Widened before multiplying: a count of 0x40000000 would give 0 bytes in 32 bits. A count of
    // 0 still asks for one byte, so that the caller gets a real address.
    const uint64_t bytes = uint64_t(count) * sizeof(uint32_t);
    void* block = GuestHeap::Alloc(bytes ? bytes : 1);
    if (!block) {
        LogError("D3DDevice_BeginPush", "The guest heap has no room for a push block of {} bytes", bytes);
        ctx.eax = 0;
        return;
    }
    tScratchBlock = static_cast<uint32_t>(static_cast<uint8_t*>(block) - base);
    ctx.eax = tScratchBlock;
}

// The pointer is only tested for 0; what gets freed is the block recorded for this thread. With a
// pointer of 0 the block stays until the next BeginPush or EndPush frees it.
void D3DDevice_EndPush(X86Context& ctx, uint8_t* base) {
    const uint32_t pointer = GuestArg(ctx, base, 0);
    GuestReturnStdcall(ctx, kOneArgument);
    if (!tScratchBlock || pointer == 0) return;
    GuestHeap::Free(base + tScratchBlock);
    tScratchBlock = 0;
}

// A quad of 16 dwords is four vertices of 16 bytes each; the six-dword variant below has 24 bytes
// a vertex.
void SubmitPushQuad4(X86Context& ctx, uint8_t* base) {
    SubmitQuad(ctx.eax, base, kQuad4TypeOffset, kQuad4VertexOffset, kQuad4Dwords, gQuad4);
}

void SubmitPushQuad6(X86Context& ctx, uint8_t* base) {
    SubmitQuad(ctx.eax, base, kQuad6TypeOffset, kQuad6VertexOffset, kQuad6Dwords, gQuad6);
}

void SubmitNodeQuad(X86Context& ctx, uint8_t* base) {
    const uint32_t a = ctx.eax;
    const uint32_t node = GuestLoad<uint32_t>(base, kPushNodePointer);
    // The flags byte is the furthest field read from the node, so checking up to its end covers
    // the count at the start as well.
    if (node == 0 || !InGuestMemory(node, kNodeFlagsOffset + 1)) {
        LogError("SubmitNodeQuad", "No node to draw (node {:08X}); nothing drawn", node);
        return;
    }
    uint32_t count = GuestLoad<uint16_t>(base, node);
    const uint32_t dwords = (GuestLoad<uint8_t>(base, node + kNodeFlagsOffset) & kNodeSixDwords) ? 6 : 4;
    if (count > kMaxNodeQuadVertices) {
        LogWarning(kLogName, "Too many vertices for SubmitNodeQuad detected, capping to 256!!!");
        count = kMaxNodeQuadVertices;
    }
    const uint64_t c = uint64_t(count) * dwords;
    // The vertices end a fixed distance below A, so their start depends on their size: 10 vertices
    // of six dwords are 60 dwords and begin 240 bytes below that end. Signed 64-bit arithmetic
    // lets a small A give a negative start, which the next test refuses together with one that
    // leaves no room for the type word.
    const int64_t start = int64_t(a) - 4 * int64_t(c) - int64_t(kNodeVerticesEndBelowA);
    if (start < int64_t(kNodeTypeBelowVertices) || !InGuestMemory(uint64_t(start), 4 * c)) {
        LogError("SubmitNodeQuad", "The node's vertices lie outside guest memory (A {:08X}, {} vertices)", a, count);
        return;
    }
    const auto s = static_cast<uint32_t>(start);
    const uint32_t type = GuestLoad<uint32_t>(base, s - kNodeTypeBelowVertices);
    CopyDwords(base, s, static_cast<uint32_t>(c), gNodeVertices);
    DrawPushVertices(type, count, gNodeVertices, static_cast<uint32_t>(c));
}

void UpdateEngineLightConstants(uint32_t object, uint32_t flag) {
    const uint8_t* base = GuestMemoryBase;
    float l[4];
    std::memcpy(l, base + kEngineLightFloats, sizeof l);
    const float intensity = GuestLoad<float>(base, object + kLightIntensityOffset);
    // Intensity scales the first three components only; the fourth passes through unchanged.
    const float a[4] = {intensity * l[0], intensity * l[1], intensity * l[2], l[3]};
    // Eight bytes are read so that one comparison covers the words at +4 and +8: a colour of
    // 0xFFFFFFFF alone still counts as a colour.
    const uint64_t colourWords = GuestLoad<uint64_t>(base, object + kLightColourOffset);
    const float scale = GuestLoad<float>(base, object + kLightScaleOffset);
    float b[4];
    if (flag != 0 && colourWords != ~uint64_t(0)) {
        const uint32_t colour = GuestLoad<uint32_t>(base, object + kLightColourOffset);
        // The lowest byte goes to component 0, and the scale leaves the top byte alone. Colour
        // 0x80FF4020 with scale 0.5 gives about 0.063, 0.125, 0.5 and 0.502.
        const float s = scale / 255.0f;
        b[0] = s * static_cast<float>(colour & 0xFF);
        b[1] = s * static_cast<float>((colour >> 8) & 0xFF);
        b[2] = s * static_cast<float>((colour >> 16) & 0xFF);
        b[3] = static_cast<float>(colour >> 24) / 255.0f;
    } else {
        b[0] = b[1] = b[2] = scale;
        b[3] = 1.0f;
    }
    SetVertexConstantRegister(kEngineLightRegister, a);
    SetVertexConstantRegister(kEngineLightColourRegister, b);
}

void EngineLightHook(X86Context& ctx, uint8_t* base) {
    const uint32_t object = GuestArg(ctx, base, 0), flag = GuestArg(ctx, base, 1);
    // A cdecl return leaves the two arguments for the caller to remove, unlike the stdcall entries
    // here, which take off their own.
    GuestReturnCdecl(ctx);
    UpdateEngineLightConstants(object, flag);
}

void D3DResource_ReleaseDeferred(X86Context& ctx, uint8_t* base) {
    const uint32_t resource = GuestArg(ctx, base, 0);
    GuestReturnStdcall(ctx, kOneArgument);
    RenderCommand command = RenderCommand::Of(RenderCommandType::ReleaseResource);
    // Guest address 0 has to become a null record explicitly, since adding it to the base would
    // give a valid-looking pointer to the start of guest memory.
    command.releaseResource.record = resource ? reinterpret_cast<GuestResource*>(base + resource) : nullptr;
    SubmitRenderCommand(command);
}

TW_GUEST_FUNCTION(0x002C51C0, EngineLightHook)
TW_GUEST_FUNCTION(0x003D4740, D3DDevice_BeginPush)
TW_GUEST_FUNCTION(0x003D4760, D3DDevice_EndPush)
TW_GUEST_FUNCTION(0x003D5DB0, D3DResource_ReleaseDeferred)
