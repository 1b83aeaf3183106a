#include "guest/demo_drawing.h"

#include <cstddef>
#include <cstring>

#include "base/log.h"
#include "gpu/guest_resource_creation.h"
#include "gpu/host_device.h"
#include "gpu/render_command_queue.h"
#include "gpu/render_thread_state.h"
#include "gpu/value_conversions.h"
#include "gpu/device_state_entries.h"
#include "gpu/translate/transform_matrices.h"
#include "gpu/translate/vertex_declaration.h"
#include "gpu/translate/vertex_layout.h"
#include "gpu/translate/vertex_shader_state.h"
#include "guest/demo_device.h"
#include "guest/demo_file_access.h"
#include "guest/demo_layout.h"
#include "guest/demo_textures.h"
#include "guest/guest_call_site.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"

namespace {

// The demo's drawing state in its data section: the drawing block (regular
// heap: the two quads' vertices, then the viewport record and the view
// matrix the frame's entries read) and the two texture records.
constexpr uint32_t kVertexBlock = 0x0067E7A8;
constexpr uint32_t kTextureRecords = 0x0067E7AC; // 2 x u32
constexpr uint32_t kDrawnTextureCount = 2;
constexpr demo::DemoTexture kDrawn[kDrawnTextureCount] = {demo::kArgbTexture, demo::kDxt1Texture};

// Render-state rows and values the demo sends.
constexpr uint32_t kRowAlphaBlendEnable = 59;
constexpr uint32_t kRowColorWriteEnable = 67;
constexpr uint32_t kRowSrcBlend = 62;
constexpr uint32_t kRowDestBlend = 63;
constexpr uint32_t kXboxBlendOne = 1;
constexpr uint32_t kXboxBlendZero = 0;
constexpr uint32_t kSecondSceneFrame = 3;
bool SecondSceneTold = false;
constexpr uint32_t kRowZEnable = 143;
constexpr uint32_t kRowStencilEnable = 144;
constexpr uint32_t kRowCullMode = 147;
constexpr uint32_t kAllColourChannels = 0x01010101;
constexpr uint32_t kCullNone = 0;
// Stage states: clamp addressing, point filters, no mip filter.
constexpr uint32_t kXboxAddressClamp = 3;
constexpr uint32_t kXboxFilterPoint = 1;

constexpr uint32_t kViewportOffsetInBlock = 2 * 4 * 28;
constexpr uint32_t kMatrixOffsetInBlock = kViewportOffsetInBlock + sizeof(GuestViewport);
constexpr uint32_t kDrawingBlockSize = kMatrixOffsetInBlock + sizeof(TransformMatrix);
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A vertex of the fixed-function layout: clip-space position, colour, uv.
struct DemoVertex {
    float x, y, z, w;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(DemoVertex) == 28);

// The vertices' declaration for fixed-function drawing: position, colour 0,
// texture coordinate 0, all on stream 0. Drawing with a declaration gives
// the draws pipeline keys, which the pipeline cache saves.
constexpr uint8_t kElementFloat2 = 1, kElementFloat4 = 3, kElementColour = 4;
constexpr VertexElement kDemoVertexElements[] = {
    {0, offsetof(DemoVertex, x), kElementFloat4, 0, vertex_usage::kPosition, 0},
    {0, offsetof(DemoVertex, colour), kElementColour, 0, vertex_usage::kColor, 0},
    {0, offsetof(DemoVertex, u), kElementFloat2, 0, vertex_usage::kTexCoord, 0},
    kVertexElementEnd};

const VertexDeclaration* DemoVertexDeclaration() {
    static const VertexDeclaration* declaration =
        GetOrCreateVertexDeclaration(kDemoVertexElements, kVertexShaderModeFixedFunction);
    return declaration;
}
constexpr uint32_t kQuadVertices = 4;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr float kBackBufferWidth = 640.0f, kBackBufferHeight = 480.0f;
// The main render target's viewport starts half a pixel in.
constexpr float kViewportOffset = 0.5f;

float ClipX(float pixel) {
    return (pixel - kViewportOffset) / (kBackBufferWidth / 2.0f) - 1.0f;
}
float ClipY(float pixel) {
    return 1.0f - (pixel - kViewportOffset) / (kBackBufferHeight / 2.0f);
}

GuestTexture* DrawnTexture(uint8_t* base, uint32_t i) {
    const uint32_t address = GuestLoad<uint32_t>(base, kTextureRecords + 4 * i);
    return address ? GuestToHost<GuestTexture>(address) : nullptr;
}

// A texture of the file made on the device, its CPU copy filled as the lock
// hook fills it, and its upload queued.
GuestTexture* MakeTexture(const uint8_t* file, uint32_t fileSize, demo::DemoTexture which) {
    demo::TextureRecord record;
    std::memcpy(&record, file + sizeof(demo::TextureFileHeader) + which * sizeof record, sizeof record);
    const demo::TextureShape& shape = demo::kTextureShapes[which];
    if (uint64_t(record.dataOffset) + record.dataSize > fileSize) return nullptr;
    GuestTexture* texture =
        CreateTextureResource(shape.width, shape.height, 1, shape.levels, 0, shape.formatCode, kXboxResourceTexture);
    if (!texture) return nullptr;
    texture->image.resource.format = record.format;
    texture->image.resource.size = record.size;
    texture->cpuCopy = static_cast<uint8_t*>(GuestHeap::AllocPhysical(record.dataSize + kPhysicalHeaderSize));
    if (texture->cpuCopy) {
        std::memcpy(texture->cpuCopy, file + record.dataOffset, record.dataSize);
        texture->cpuCopySize = record.dataSize;
    }
    RenderCommand upload = RenderCommand::Of(RenderCommandType::UploadTexture);
    upload.uploadTexture.texture = texture;
    SubmitRenderCommand(upload);
    return texture;
}

void WriteQuad(DemoVertex* out, const demo::DrawnTexture& place, uint32_t width, uint32_t height) {
    const float left = static_cast<float>(place.left), top = static_cast<float>(place.top);
    const float right = left + static_cast<float>(width * place.scale);
    const float bottom = top + static_cast<float>(height * place.scale);
    out[0] = {ClipX(left), ClipY(top), 0.0f, 1.0f, kWhite, 0.0f, 0.0f};
    out[1] = {ClipX(right), ClipY(top), 0.0f, 1.0f, kWhite, 1.0f, 0.0f};
    out[2] = {ClipX(right), ClipY(bottom), 0.0f, 1.0f, kWhite, 1.0f, 1.0f};
    out[3] = {ClipX(left), ClipY(bottom), 0.0f, 1.0f, kWhite, 0.0f, 1.0f};
}

// The frame's state through the game library's entries (render target and
// its viewport, an explicit viewport and the view transform), the render
// states and shaders the demo draws with, and the clear.
void QueueFrameState(X86Context& ctx, uint8_t* base, uint32_t block) {
    DemoSetBackBufferTarget(ctx, base);
    const GuestViewport viewport {0, 0, uint32_t(kBackBufferWidth), uint32_t(kBackBufferHeight), 0.0f, 1.0f};
    std::memcpy(base + block + kViewportOffsetInBlock, &viewport, sizeof viewport);
    CallGuestFromGuest(ctx, base, demo::kSetViewportRoutine, {block + kViewportOffsetInBlock},
                       GuestConvention::Stdcall);
    CallGuestFromGuest(ctx, base, demo::kSetTransformRoutine, {kTransformView, block + kMatrixOffsetInBlock},
                       GuestConvention::Stdcall);
    // From its third frame on the demo draws its second scene: the same
    // picture with blending on (one/zero), another pipeline, which the
    // built-in keys (made from the first scene) do not hold.
    const bool secondScene = GuestLoad<uint32_t>(base, demo::kFrameCounter) >= kSecondSceneFrame;
    if (secondScene && !SecondSceneTold) {
        SecondSceneTold = true;
        LogInfo("Demo", "Drawing the second scene");
    }
    for (auto [row, value] : {std::pair {kRowZEnable, 0u},
                              {kRowStencilEnable, 0u},
                              {kRowAlphaBlendEnable, secondScene ? 1u : 0u},
                              {kRowSrcBlend, kXboxBlendOne},
                              {kRowDestBlend, kXboxBlendZero},
                              {kRowCullMode, kCullNone},
                              {kRowColorWriteEnable, kAllColourChannels}}) {
        EnqueueRenderState(row, value);
    }
    // The frame's vertices have their own declaration (the graphics-state
    // part of the demo leaves another one set).
    AppendRenderCommand(RenderCommandType::SetVertexDeclaration).setVertexDeclaration.declaration =
        DemoVertexDeclaration();
    RenderCommand& vertexShader = AppendRenderCommand(RenderCommandType::SetVertexShader);
    vertexShader.setVertexShader = {nullptr, 0, 0};
    RenderCommand& pixelShader = AppendRenderCommand(RenderCommandType::SetPixelShader);
    pixelShader.setPixelShader = {nullptr, 1};
    DemoClear(ctx, base, demo::kClearColour);
}

void QueueTextureDraw(GuestTexture* texture, const DemoVertex* vertices) {
    RenderCommand& set = AppendRenderCommand(RenderCommandType::SetTexture);
    set.setTexture.stage = 0;
    set.setTexture.texture = texture;
    set.setTexture.fixedFunction = 0;
    RenderCommand& stage = AppendRenderCommand(RenderCommandType::SetTextureStageState);
    std::memset(&stage.setTextureStageState, 0, sizeof stage.setTextureStageState);
    render_command::SetTextureStageState& s = stage.setTextureStageState;
    s.addressU = s.addressV = s.addressW = kXboxAddressClamp;
    s.magFilter = s.minFilter = kXboxFilterPoint;
    RenderCommand& draw = AppendRenderCommand(RenderCommandType::DrawPrimitiveUP);
    draw.drawPrimitiveUP = {xbox_primitive::kQuadList,          kQuadVertices,      vertices,
                            kQuadVertices * sizeof(DemoVertex), sizeof(DemoVertex), 1};
}

} // namespace

void StartDemoDrawing(X86Context& ctx, uint8_t* base) {
    if (!HostDevice) return;
    if (!DemoCreateDevice(ctx, base)) return;
    const DemoFileBlock file = ReadDemoFile(ctx, base, demo::kTextureFileGuestPath);
    demo::TextureFileHeader header {};
    if (file.address && file.size >= sizeof header) std::memcpy(&header, base + file.address, sizeof header);
    if (header.magic != demo::kTextureMagic || header.textureCount < demo::kTextureCount) {
        LogError("Demo", "{} is missing or damaged: nothing is drawn.", demo::kTextureFileGuestPath);
        FreeDemoBlock(ctx, base, file.address);
        return;
    }
    for (uint32_t i = 0; i < kDrawnTextureCount; ++i) {
        GuestTexture* texture = MakeTexture(base + file.address, file.size, kDrawn[i]);
        GuestStore<uint32_t>(base, kTextureRecords + 4 * i, texture ? HostToGuest(texture) : 0);
    }
    FreeDemoBlock(ctx, base, file.address);
    void* vertices = GuestHeap::Alloc(kDrawingBlockSize);
    if (!vertices) return;
    static_assert(kViewportOffsetInBlock == kDrawnTextureCount * kQuadVertices * sizeof(DemoVertex));
    std::memcpy(static_cast<uint8_t*>(vertices) + kMatrixOffsetInBlock, kIdentity, sizeof kIdentity);
    auto* quads = static_cast<DemoVertex*>(vertices);
    for (uint32_t i = 0; i < kDrawnTextureCount; ++i) {
        const demo::TextureShape& shape = demo::kTextureShapes[kDrawn[i]];
        WriteQuad(quads + i * kQuadVertices, demo::kDrawnTextures[i], shape.width, shape.height);
    }
    GuestStore<uint32_t>(base, kVertexBlock, HostToGuest(vertices));
    DemoRunLoadingFrames(ctx, base);
    LogInfo("Demo", "Drawing its textures every frame");
}

void DrawDemoFrame(X86Context& ctx, uint8_t* base) {
    const uint32_t block = GuestLoad<uint32_t>(base, kVertexBlock);
    if (!HostDevice || !block) return;
    const auto* quads = GuestToHost<const DemoVertex>(block);
    QueueFrameState(ctx, base, block);
    for (uint32_t i = 0; i < kDrawnTextureCount; ++i) {
        if (GuestTexture* texture = DrawnTexture(base, i)) QueueTextureDraw(texture, quads + i * kQuadVertices);
    }
    FlushRenderCommandBatch();
    DemoPresent(ctx, base);
}

void StopDemoDrawing(X86Context& ctx, uint8_t* base) {
    for (uint32_t i = 0; i < kDrawnTextureCount; ++i) {
        GuestTexture* texture = DrawnTexture(base, i);
        if (!texture) continue;
        const uint32_t savedEsi = ctx.esi;
        ctx.esi = HostToGuest(texture);
        ReleaseResourceRecord(ctx);
        ctx.esi = savedEsi;
        GuestStore<uint32_t>(base, kTextureRecords + 4 * i, 0);
    }
    const uint32_t block = GuestLoad<uint32_t>(base, kVertexBlock);
    if (block) GuestHeap::Free(GuestToHost(block));
    GuestStore<uint32_t>(base, kVertexBlock, 0);
}
