#include "guest/demo_push_buffer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "base/log.h"
#include "d3d/push_buffer_draws.h"
#include "d3d/transform_matrices.h"
#include "gpu/render_state_row.h"
#include "gpu/translate/render_state_array.h"
#include "gpu/value_conversions.h"
#include "guest/demo_drawing.h"
#include "guest/demo_layout.h"
#include "guest/guest_call_site.h"
#include "runtime/guest_call.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

namespace {

// Vertex formats of the squares: position and colour (four dwords), and
// position, colour and one texture set (six dwords).
constexpr uint32_t kFvfXyzDiffuse = 0x042;
constexpr uint32_t kFvfXyzDiffuseTex1 = 0x142;
constexpr uint32_t kQuadVertices = 4;
constexpr unsigned kQuadRoutineArguments = 2;

struct FourDwordVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(FourDwordVertex) == 16);
struct SixDwordVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(SixDwordVertex) == 24);

// The demo's draw node, as the node routine reads it through the game's
// current-node word: the vertex count and the flag byte where the hook reads
// them, its vertices and primitive type in words of the demo's own.
struct PushNode {
    uint16_t vertexCount;
    uint16_t unused;
    uint32_t vertices; // guest address
    uint32_t primitiveType;
    uint8_t flags;
    uint8_t padding[3];
};
static_assert(offsetof(PushNode, flags) == kNodeFlagsOffset);

struct PushQuadState {
    FourDwordVertex quad4[kQuadVertices];    // quad-list order
    SixDwordVertex quad6[kQuadVertices];     // strip order
    FourDwordVertex nodeQuad[kQuadVertices]; // strip order
    PushNode node;
    TransformMatrix identity;
};

constexpr TransformMatrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

uint32_t Stdcall(X86Context& ctx, uint8_t* base, uint32_t address, std::initializer_list<uint32_t> args) {
    return CallGuestFromGuest(ctx, base, address, args, GuestConvention::Stdcall);
}

// The corners of square `which` as (x, y) in clip space: top left, top
// right, bottom right, bottom left.
struct Corner {
    float x, y;
};
void SquareCorners(uint32_t which, Corner (&out)[kQuadVertices]) {
    const demo::PushQuadRect place = demo::PushQuadPlace(which);
    const auto left = static_cast<float>(place.left), top = static_cast<float>(place.top);
    const auto right = static_cast<float>(place.right), bottom = static_cast<float>(place.bottom);
    out[0] = {demo::FixedFunctionClipX(left), demo::FixedFunctionClipY(top)};
    out[1] = {demo::FixedFunctionClipX(right), demo::FixedFunctionClipY(top)};
    out[2] = {demo::FixedFunctionClipX(right), demo::FixedFunctionClipY(bottom)};
    out[3] = {demo::FixedFunctionClipX(left), demo::FixedFunctionClipY(bottom)};
}
// Corner indices of a strip over the same square.
constexpr uint32_t kStripOrder[kQuadVertices] = {0, 1, 3, 2};

// A quad routine's body: a scratch block as long as the routine's reach
// below A, the vertices and then the type written where the hook reads them,
// the hook with eax = A, end-push.
void RunQuadRoutine(X86Context& ctx, uint8_t* base, uint32_t typeOffset, uint32_t vertexOffset, uint32_t vertexBytes,
                    void (*hook)(X86Context&, uint8_t*)) {
    const uint32_t vertices = GuestArg(ctx, base, 0), type = GuestArg(ctx, base, 1);
    const uint32_t reach = std::max(typeOffset, vertexOffset);
    const uint32_t block = Stdcall(ctx, base, demo::kBeginPushRoutine, {reach / 4});
    if (block) {
        const uint32_t a = block + reach;
        std::memcpy(base + a - vertexOffset, base + vertices, vertexBytes);
        GuestStore<uint32_t>(base, a - typeOffset, type);
        ctx.eax = a;
        hook(ctx, base);
        Stdcall(ctx, base, demo::kEndPushRoutine, {a});
    }
    GuestReturnStdcall(ctx, kQuadRoutineArguments);
}

} // namespace

// The game's push-buffer quad of four-dword vertices.
void sub_0x002DDC50(X86Context& ctx, uint8_t* base) {
    RunQuadRoutine(ctx, base, kQuad4TypeOffset, kQuad4VertexOffset, kQuadVertices * sizeof(FourDwordVertex),
                   SubmitPushQuad4);
}
TW_TRANSLATED_FUNCTION(0x002DDC50, sub_0x002DDC50)

// The game's push-buffer quad of six-dword vertices.
void sub_0x002ED400(X86Context& ctx, uint8_t* base) {
    RunQuadRoutine(ctx, base, kQuad6TypeOffset, kQuad6VertexOffset, kQuadVertices * sizeof(SixDwordVertex),
                   SubmitPushQuad6);
}
TW_TRANSLATED_FUNCTION(0x002ED400, sub_0x002ED400)

// The game's node routine: the current node's vertices, with the type 8
// bytes below them and A 4 bytes past them.
void sub_0x002F0CF0(X86Context& ctx, uint8_t* base) {
    const uint32_t address = GuestLoad<uint32_t>(base, kPushNodePointer);
    if (address) {
        const PushNode node = GuestLoad<PushNode>(base, address);
        const uint32_t dwords = uint32_t(node.vertexCount) * ((node.flags & kNodeSixDwords) ? 6 : 4);
        const uint32_t block = Stdcall(ctx, base, demo::kBeginPushRoutine,
                                       {dwords + (kNodeTypeBelowVertices + kNodeVerticesEndBelowA) / 4});
        if (block) {
            const uint32_t start = block + kNodeTypeBelowVertices;
            std::memcpy(base + start, base + node.vertices, 4 * dwords);
            GuestStore<uint32_t>(base, start - kNodeTypeBelowVertices, node.primitiveType);
            const uint32_t a = start + 4 * dwords + kNodeVerticesEndBelowA;
            ctx.eax = a;
            SubmitNodeQuad(ctx, base);
            Stdcall(ctx, base, demo::kEndPushRoutine, {a});
        }
    }
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x002F0CF0, sub_0x002F0CF0)

uint32_t SetUpDemoPushQuads() {
    auto* state = static_cast<PushQuadState*>(GuestHeap::Alloc(sizeof(PushQuadState)));
    if (!state) {
        LogError("Demo", "No memory for the push-buffer squares.");
        return 0;
    }
    std::memset(static_cast<void*>(state), 0, sizeof *state);
    Corner c[kQuadVertices];
    SquareCorners(demo::kPushQuad4, c);
    for (uint32_t i = 0; i < kQuadVertices; ++i)
        state->quad4[i] = {c[i].x, c[i].y, 0.0f, demo::kPushQuadColours[demo::kPushQuad4]};
    SquareCorners(demo::kPushQuad6, c);
    for (uint32_t i = 0; i < kQuadVertices; ++i) {
        const Corner& at = c[kStripOrder[i]];
        state->quad6[i] = {at.x, at.y, 0.0f, demo::kPushQuadColours[demo::kPushQuad6], 0.0f, 0.0f};
    }
    SquareCorners(demo::kPushNodeQuad, c);
    for (uint32_t i = 0; i < kQuadVertices; ++i) {
        const Corner& at = c[kStripOrder[i]];
        state->nodeQuad[i] = {at.x, at.y, 0.0f, demo::kPushQuadColours[demo::kPushNodeQuad]};
    }
    state->node = {kQuadVertices, 0, HostToGuest(state->nodeQuad), xbox_primitive::kQuadStrip, 0, {}};
    state->identity = kIdentity;
    return HostToGuest(state);
}

void DrawDemoPushQuads(X86Context& ctx, uint8_t* base, uint32_t address) {
    if (!address) return;
    auto* state = GuestToHost<PushQuadState>(base, address);
    const uint32_t identity = HostToGuest(&state->identity);
    for (uint32_t transform : {kTransformFirstWorld, kTransformView, kTransformProjection})
        Stdcall(ctx, base, demo::kSetTransformRoutine, {transform, identity});
    // The squares show their vertex colour: no fog, no alpha test (written
    // into the game's render-state array as the library's inline code does).
    if (uint32_t* states = GuestRenderStates) {
        for (uint32_t row : {render_state_row::kFogEnable, render_state_row::kAlphaTestEnable})
            if (RenderStateSlotMap[row] >= 0) states[RenderStateSlotMap[row]] = 0;
    }
    Stdcall(ctx, base, demo::kSetVertexShaderRoutine, {kFvfXyzDiffuse});
    Stdcall(ctx, base, demo::kPushQuad4Routine, {HostToGuest(state->quad4), xbox_primitive::kQuadList});
    Stdcall(ctx, base, demo::kSetVertexShaderRoutine, {kFvfXyzDiffuseTex1});
    Stdcall(ctx, base, demo::kPushQuad6Routine, {HostToGuest(state->quad6), xbox_primitive::kTriangleStrip});
    Stdcall(ctx, base, demo::kSetVertexShaderRoutine, {kFvfXyzDiffuse});
    // The node is current only while the demo draws it (its state is freed
    // when the demo stops).
    GuestStore<uint32_t>(base, kPushNodePointer, HostToGuest(&state->node));
    CallGuestFromGuest(ctx, base, demo::kPushNodeQuadRoutine, {}, GuestConvention::Cdecl);
    GuestStore<uint32_t>(base, kPushNodePointer, 0);
    static bool told = false;
    if (!told) {
        told = true;
        LogInfo("Demo", "Push-buffer squares drawn: {}", uint32_t(demo::kPushQuadCount));
    }
}

void FreeDemoPushQuads(uint32_t address) {
    if (address) GuestHeap::Free(GuestToHost(address));
}
