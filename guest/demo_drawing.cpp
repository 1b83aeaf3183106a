#include "guest/demo_drawing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>

#include "base/log.h"
#include "d3d/device_state_entries.h"
#include "d3d/transform_matrices.h"
#include "gpu/guest_resource_creation.h"
#include "gpu/host_device.h"
#include "gpu/shared_constants.h"
#include "gpu/translate/xbox_vertex_format.h"
#include "gpu/value_conversions.h"
#include "guest/demo_aspect_scene.h"
#include "guest/demo_device.h"
#include "guest/demo_file_access.h"
#include "guest/demo_format_tiles.h"
#include "guest/demo_gameplay.h"
#include "guest/demo_layout.h"
#include "guest/demo_lit_tiles.h"
#include "guest/demo_program_tiles.h"
#include "guest/demo_push_buffer.h"
#include "guest/demo_scenes.h"
#include "guest/demo_shader_tiles.h"
#include "guest/demo_split_screen.h"
#include "guest/demo_texture_loading.h"
#include "guest/demo_textures.h"
#include "guest/demo_ui_scenes.h"
#include "guest/demo_vertex_unit_routines.h"
#include "guest/guest_call_site.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"

namespace {

using demo::kButtonTextureRecord, demo::kDrawingBlockWord, demo::kTextureRecords;
constexpr uint32_t kDrawnTextureCount = 2;
constexpr demo::DemoTexture kDrawn[kDrawnTextureCount] = {demo::kArgbTexture, demo::kDxt1Texture};

// The game library's routines the frames call.
using demo::kDestroyResourceRoutine, demo::kDrawIndexedRoutine, demo::kDrawVerticesRoutine,
    demo::kDrawVerticesUPRoutine, demo::kSetStreamSourceRoutine, demo::kSetTextureRoutine;
using demo::routine::kSetPixelShader;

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
// The sampler words of a stage in the guest stage array and the tiles'
// values: clamp addressing, point filters, no mip filter.
constexpr uint32_t kXboxAddressClamp = 3;
constexpr uint32_t kXboxFilterPoint = 1;
constexpr uint32_t kStageWordAddressU = 0, kStageWordAddressV = 1, kStageWordAddressW = 2;
constexpr uint32_t kStageWordMagFilter = 3, kStageWordMinFilter = 4, kStageWordMipFilter = 5;
// The combiner words 12-20 of each of the four stages of 32 words.
constexpr uint32_t kGuestStageCount = 4, kGuestStageWords = 32;
constexpr uint32_t kStageWordColourOp = 12, kStageCombinerWords = 9;

// Xbox vertex data types of the demo's vertex descriptions.
constexpr uint32_t kTypeFloat2 = demo::xbox_type::kFloat2;
constexpr uint32_t kTypeFloat4 = demo::xbox_type::kFloat4;
constexpr uint32_t kTypeColour = demo::xbox_type::kColour;
constexpr uint32_t kTypeFloat2H = demo::xbox_type::kFloat2H;
constexpr uint32_t kTriangleList = 5;

// Render-state rows of the fixed-function tiles.
constexpr uint32_t kRowAlphaFunc = 58;
constexpr uint32_t kRowAlphaTestEnable = 60;
constexpr uint32_t kRowAlphaRef = 61;
constexpr uint32_t kRowFogEnable = 92;
constexpr uint32_t kRowFogTableMode = 93;
constexpr uint32_t kRowFogStart = 94;
constexpr uint32_t kRowFogEnd = 95;
constexpr uint32_t kRowFogColor = 138;
constexpr uint32_t kRowTextureFactor = 148;
constexpr uint32_t kFogLinear = 3;
constexpr uint32_t kAlphaGreater = 0x204; // D3DCMP_GREATER
constexpr uint32_t kAlphaReference = 0x80;
constexpr float kFogStart = 0.0f, kFogEnd = 1.0f;
// The fog tile's depth: its fog coordinate under linear table fog (the
// depth of the identity projection), halfway from start to end.
constexpr float kFogTileDepth = 0.5f;

// Texture-stage words 12-20 (operation, arguments 0-2 of colour, then of
// alpha, then the result argument) of the tiles' stages.
using StageWords = std::array<uint32_t, 9>;
constexpr uint32_t kOpSelectArg1 = 2, kOpModulate = 4;
constexpr uint32_t kArgDiffuse = 0, kArgCurrent = 1, kArgFactor = 3;
constexpr StageWords SelectStage(uint32_t arg) {
    return {kOpSelectArg1, kArgCurrent, arg, kArgCurrent, kOpSelectArg1, kArgCurrent, arg, kArgCurrent, kArgCurrent};
}
constexpr StageWords kModulateByDiffuse = {kOpModulate, kArgCurrent, kArgCurrent, kArgDiffuse, kOpSelectArg1,
                                           kArgCurrent, kArgCurrent, kArgDiffuse, kArgCurrent};
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A vertex of the interleaved layout: clip-space position, colour, uv.
struct DemoVertex {
    float x, y, z, w;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(DemoVertex) == 28);
// The two streams of the solid quad.
struct Position {
    float x, y, z, w;
};
struct ColourAndUv {
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(ColourAndUv) == 12);
// A vertex whose position is x, y, w (the host rewrites it to x, y, 0, w).
struct HomogeneousVertex {
    float x, y, w;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(HomogeneousVertex) == 24);
constexpr float kHomogeneousW = 2.0f;

constexpr uint32_t kQuadVertices = 4;
constexpr uint32_t kIndexedVertices = 8; // vertices 4-7 are drawn
constexpr uint32_t kFirstIndexedVertex = 4;
constexpr uint32_t kTwoStreamVertices = demo::kTwoStreamStartVertex + kQuadVertices;
constexpr uint32_t kQuadIndexCount = 6;
constexpr uint16_t kQuadIndices[kQuadIndexCount] = {4, 5, 6, 6, 7, 4};
constexpr uint32_t kWhite = 0xFFFFFFFF;
using demo::kBackBufferHeight;
using demo::kBackBufferWidth;

// A game vertex-buffer object: the Xbox header words (Data at the second).
constexpr uint32_t kVertexBufferObjectCommon = 1; // one reference
struct VertexBufferObject {
    uint32_t words[6];
};

// The vertex data of every buffer: in the physical heap, where the console
// keeps vertex buffers (their Data words are physical addresses).
struct VertexData {
    Position positions[kTwoStreamVertices];
    ColourAndUv attributes[kTwoStreamVertices];
    DemoVertex indexedArgb[kIndexedVertices];
    HomogeneousVertex indexedDxt1[kIndexedVertices];
};

// Everything the frames read, in the regular heap.
struct DrawingBlock {
    DemoVertex upQuad[kQuadVertices];
    GuestViewport viewport;
    TransformMatrix identity;     // view, projection and world 0: positions are given in clip space
    XboxVertexFormat interleaved; // stream 0: position, colour, uv
    XboxVertexFormat twoStreams;  // stream 0: position; stream 1: colour, uv
    XboxVertexFormat homogeneous; // stream 0: x y w, colour, uv
    uint16_t indices[kQuadIndexCount];
    uint16_t sameIndices[kQuadIndexCount]; // equal to `indices`, elsewhere
    VertexBufferObject positions, attributes, indexedArgb, indexedDxt1;
    uint32_t vertexData;  // guest address of the VertexData block
    uint32_t shaderTiles; // guest address of the shader tiles' state
    uint32_t litTiles;    // guest address of the lit tiles' state
    uint32_t pushQuads;   // guest address of the push-buffer squares' state
    DemoVertex fixedFunctionTiles[demo::kTileCount * kQuadVertices];
    DemoVertex solidRects[demo::kMaxSolidRects * kQuadVertices]; // the split screen's, rewritten every frame
};
static_assert(offsetof(DrawingBlock, interleaved) % 4 == 0 && offsetof(DrawingBlock, twoStreams) % 4 == 0 &&
              offsetof(DrawingBlock, homogeneous) % 4 == 0);

constexpr auto ClipX = demo::FixedFunctionClipX;
constexpr auto ClipY = demo::FixedFunctionClipY;

GuestTexture* DrawnTexture(uint8_t* base, uint32_t i) {
    const uint32_t address = GuestLoad<uint32_t>(base, kTextureRecords + 4 * i);
    return address ? GuestToHost<GuestTexture>(address) : nullptr;
}

// A texture of the file made and filled through the library's entries and
// the game's routines: the swizzled texture through the texture-fill
// routine, the DXT1 texture through a lock and the locked upload.
GuestTexture* MakeTexture(X86Context& ctx, uint8_t* base, const uint8_t* file, uint32_t fileSize,
                          demo::DemoTexture which) {
    demo::TextureRecord record;
    std::memcpy(&record, file + sizeof(demo::TextureFileHeader) + which * sizeof record, sizeof record);
    const demo::TextureShape& shape = demo::kTextureShapes[which];
    if (uint64_t(record.dataOffset) + record.dataSize > fileSize) return nullptr;
    return demo::LoadDemoTexture(ctx, base, shape.width, shape.height, shape.levels, shape.formatCode, record.format,
                                 record.size, file + record.dataOffset, record.dataSize, which != demo::kDxt1Texture);
}

// The corners of a rectangle, clockwise from the top left.
struct Corners {
    float x[4], y[4], u[4], v[4];
};
Corners CornersOf(float left, float top, float right, float bottom) {
    return {{left, right, right, left}, {top, top, bottom, bottom}, {0, 1, 1, 0}, {0, 0, 1, 1}};
}

void WriteQuad(DemoVertex* out, const demo::DrawnTexture& place, const demo::TextureShape& shape) {
    const auto left = static_cast<float>(place.left), top = static_cast<float>(place.top);
    const Corners c = CornersOf(left, top, left + static_cast<float>(shape.width * place.scale),
                                top + static_cast<float>(shape.height * place.scale));
    for (uint32_t i = 0; i < kQuadVertices; ++i) out[i] = {ClipX(c.x[i]), ClipY(c.y[i]), 0, 1, kWhite, c.u[i], c.v[i]};
}

void WriteSolidQuad(Position* positions, ColourAndUv* attributes, const demo::SolidQuad& quad) {
    const Corners c = CornersOf(static_cast<float>(quad.left), static_cast<float>(quad.top),
                                static_cast<float>(quad.right), static_cast<float>(quad.bottom));
    for (uint32_t i = 0; i < kQuadVertices; ++i) {
        positions[i] = {ClipX(c.x[i]), ClipY(c.y[i]), 0, 1};
        attributes[i] = {quad.colour, c.u[i], c.v[i]};
    }
}

void WriteHomogeneousQuad(HomogeneousVertex* out, const demo::DrawnTexture& place, const demo::TextureShape& shape) {
    const auto left = static_cast<float>(place.left), top = static_cast<float>(place.top);
    const Corners c = CornersOf(left, top, left + static_cast<float>(shape.width * place.scale),
                                top + static_cast<float>(shape.height * place.scale));
    for (uint32_t i = 0; i < kQuadVertices; ++i) {
        out[i] = {ClipX(c.x[i]) * kHomogeneousW, ClipY(c.y[i]) * kHomogeneousW, kHomogeneousW, kWhite, c.u[i], c.v[i]};
    }
}

// A vertex description of `count` attributes {slot, stream, offset, type};
// the other slots carry no data.
struct Attribute {
    uint32_t slot, stream, offset, type;
};
void WriteDescription(XboxVertexFormat* format, std::initializer_list<Attribute> attributes) {
    std::memset(format, 0, sizeof *format);
    for (VertexAttributeSlot& slot : format->slots) slot.type = kXboxVertexTypeNone;
    for (const Attribute& a : attributes) format->slots[a.slot] = {a.stream, a.offset, a.type, 0, 0, {}};
}

uint32_t Handle(const XboxVertexFormat& format) {
    return HostToGuest(&format) | 1;
}

void MakeVertexBufferObject(VertexBufferObject* object, const void* data) {
    *object = {};
    object->words[0] = kVertexBufferObjectCommon;
    object->words[1] = HostToGuest(data);
}

// The vertex data, descriptions and objects of the frame's draws.
bool FillDrawingBlock(DrawingBlock* block) {
    auto* data = static_cast<VertexData*>(GuestHeap::AllocPhysical(sizeof(VertexData) + kPhysicalHeaderSize));
    if (!data) return false;
    std::memset(static_cast<void*>(data), 0, sizeof *data);
    WriteQuad(block->upQuad, demo::kDrawnTextures[0], demo::kTextureShapes[demo::kArgbTexture]);
    block->viewport = {0, 0, uint32_t(kBackBufferWidth), uint32_t(kBackBufferHeight), 0.0f, 1.0f};
    std::memcpy(block->identity.data(), kIdentity, sizeof kIdentity);
    WriteDescription(&block->interleaved, {{vertex_slot::kPosition, 0, 0, kTypeFloat4},
                                           {vertex_slot::kDiffuse, 0, 16, kTypeColour},
                                           {vertex_slot::kTexture0, 0, 20, kTypeFloat2}});
    WriteDescription(&block->twoStreams, {{vertex_slot::kPosition, 0, 0, kTypeFloat4},
                                          {vertex_slot::kDiffuse, 1, 0, kTypeColour},
                                          {vertex_slot::kTexture0, 1, 4, kTypeFloat2}});
    WriteDescription(&block->homogeneous, {{vertex_slot::kPosition, 0, 0, kTypeFloat2H},
                                           {vertex_slot::kDiffuse, 0, 12, kTypeColour},
                                           {vertex_slot::kTexture0, 0, 16, kTypeFloat2}});
    std::memcpy(block->indices, kQuadIndices, sizeof kQuadIndices);
    std::memcpy(block->sameIndices, kQuadIndices, sizeof kQuadIndices);
    // The solid quad's first ten vertices would draw another quad.
    for (uint32_t i = 0; i < demo::kTwoStreamStartVertex; i += kQuadVertices) {
        const uint32_t n = std::min(kQuadVertices, demo::kTwoStreamStartVertex - i);
        Position positions[kQuadVertices];
        ColourAndUv attributes[kQuadVertices];
        WriteSolidQuad(positions, attributes, demo::kSkippedVertices);
        std::memcpy(&data->positions[i], positions, n * sizeof(Position));
        std::memcpy(&data->attributes[i], attributes, n * sizeof(ColourAndUv));
    }
    WriteSolidQuad(&data->positions[demo::kTwoStreamStartVertex], &data->attributes[demo::kTwoStreamStartVertex],
                   demo::kTwoStreamQuad);
    WriteQuad(&data->indexedArgb[kFirstIndexedVertex], demo::kIndexedArgbPlace,
              demo::kTextureShapes[demo::kArgbTexture]);
    WriteHomogeneousQuad(&data->indexedDxt1[kFirstIndexedVertex], demo::kDrawnTextures[1],
                         demo::kTextureShapes[demo::kDxt1Texture]);
    MakeVertexBufferObject(&block->positions, data->positions);
    MakeVertexBufferObject(&block->attributes, data->attributes);
    MakeVertexBufferObject(&block->indexedArgb, data->indexedArgb);
    MakeVertexBufferObject(&block->indexedDxt1, data->indexedDxt1);
    block->vertexData = HostToGuest(data);
    return true;
}

uint32_t Stdcall(X86Context& ctx, uint8_t* base, uint32_t address, std::initializer_list<uint32_t> args) {
    return CallGuestFromGuest(ctx, base, address, args, GuestConvention::Stdcall);
}

// The frame's state through the game library's entries (render target and
// its viewport, an explicit viewport and identity view, projection and world
// transforms, so that the fixed-function transform keeps the clip-space
// positions), the render states and pixel shader the demo draws with, and the
// clear.
void QueueFrameState(X86Context& ctx, uint8_t* base, DrawingBlock* block) {
    DemoSetBackBufferTarget(ctx, base);
    Stdcall(ctx, base, demo::kSetViewportRoutine, {HostToGuest(&block->viewport)});
    for (uint32_t transform : {kTransformView, kTransformProjection, kTransformFirstWorld})
        Stdcall(ctx, base, demo::kSetTransformRoutine, {transform, HostToGuest(&block->identity)});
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
        WriteRenderState(base, row, value);
    }
    Stdcall(ctx, base, kSetPixelShader, {0});
    DemoClear(ctx, base, demo::kClearColour);
}

// Stage 0's texture through the library's SetTexture.
void SetStageTexture(X86Context& ctx, uint8_t* base, GuestTexture* texture) {
    Stdcall(ctx, base, kSetTextureRoutine, {0, texture ? HostToGuest(texture) : 0});
}

void SetStream(X86Context& ctx, uint8_t* base, uint32_t stream, const VertexBufferObject* object, uint32_t stride) {
    Stdcall(ctx, base, kSetStreamSourceRoutine, {stream, object ? HostToGuest(object) : 0, stride});
}

// Releases the texture whose record the word at `word` names (its Data
// block first) through the game's release path, and clears the word.
void ReleaseTextureAt(X86Context& ctx, uint8_t* base, uint32_t word) {
    const uint32_t texture = GuestLoad<uint32_t>(base, word);
    if (!texture) return;
    demo::FreeDemoTextureData(GuestToHost<GuestTexture>(texture));
    const uint32_t savedEsi = ctx.esi;
    ctx.esi = texture;
    ReleaseResourceRecord(ctx);
    ctx.esi = savedEsi;
    GuestStore<uint32_t>(base, word, 0);
}

// The library's texture-stage array, as its inline code writes it (the
// draws send it when it changed).
uint32_t* StageArray(uint8_t* base) {
    return GuestToHost<uint32_t>(base, kGuestTextureStageStateArray);
}

// A stage's sampler (clamped, point) and combiner words in the array.
void WriteStage(uint8_t* base, uint32_t stage, const uint32_t* words) {
    uint32_t* s = StageArray(base) + stage * kGuestStageWords;
    s[kStageWordAddressU] = s[kStageWordAddressV] = s[kStageWordAddressW] = kXboxAddressClamp;
    s[kStageWordMagFilter] = s[kStageWordMinFilter] = kXboxFilterPoint;
    s[kStageWordMipFilter] = 0;
    std::copy(words, words + kStageCombinerWords, s + kStageWordColourOp);
}

// One tile through the game's draw routine with vertices passed by pointer.
void DrawTile(X86Context& ctx, uint8_t* base, const DemoVertex* tiles, demo::FixedFunctionTile tile) {
    Stdcall(ctx, base, kDrawVerticesUPRoutine,
            {xbox_primitive::kQuadList, kQuadVertices, HostToGuest(tiles + tile * kQuadVertices), sizeof(DemoVertex)});
}

// The fixed-function tiles, each through its own stage and render states;
// afterwards the states are back as the texture quads want them.
void DrawFixedFunctionTiles(X86Context& ctx, uint8_t* base, const DemoVertex* tiles) {
    WriteRenderState(base, kRowFogEnable, 0); // the shader tiles leave it on
    SetStageTexture(ctx, base, nullptr);
    WriteRenderState(base, kRowTextureFactor, demo::kTileTextureFactorColour);
    std::array<uint32_t, kGuestStageCount * kGuestStageWords> savedStages;
    std::copy_n(StageArray(base), savedStages.size(), savedStages.begin());
    WriteStage(base, 0, SelectStage(kArgFactor).data());
    WriteStage(base, 1, kOtherStageCombinerDefaults);
    DrawTile(ctx, base, tiles, demo::kTileTextureFactor);
    WriteStage(base, 1, kModulateByDiffuse.data());
    DrawTile(ctx, base, tiles, demo::kTileTwoStages);
    WriteStage(base, 1, kOtherStageCombinerDefaults);
    WriteStage(base, 0, SelectStage(kArgDiffuse).data());
    DrawTile(ctx, base, tiles, demo::kTileDiffuse);
    // Fog through the library's render-state array, which both the vertex
    // set-up (the fog coordinate) and the pixel stage read.
    for (auto [row, value] : {std::pair {kRowFogEnable, 1u},
                              {kRowFogTableMode, kFogLinear},
                              {kRowFogStart, std::bit_cast<uint32_t>(kFogStart)},
                              {kRowFogEnd, std::bit_cast<uint32_t>(kFogEnd)},
                              {kRowFogColor, demo::kTileFogColour}}) {
        WriteRenderState(base, row, value);
    }
    DrawTile(ctx, base, tiles, demo::kTileTableFog);
    WriteRenderState(base, kRowFogEnable, 0);
    WriteRenderState(base, kRowAlphaTestEnable, 1);
    WriteRenderState(base, kRowAlphaFunc, kAlphaGreater);
    WriteRenderState(base, kRowAlphaRef, kAlphaReference);
    DrawTile(ctx, base, tiles, demo::kTileAlphaTest);
    WriteRenderState(base, kRowAlphaTestEnable, 0);
    // The array as the library had it: stage 0 modulating, the others off.
    std::copy(savedStages.begin(), savedStages.end(), StageArray(base));
}

void WriteTiles(DemoVertex* out) {
    for (uint32_t tile = 0; tile < demo::kTileCount; ++tile) {
        const uint32_t colour = tile == demo::kTileTwoStages ? demo::kTileGreyColour : demo::kTileVertexColour;
        const float left = static_cast<float>(demo::kTileLeft + tile * demo::kTileStep);
        const float top = static_cast<float>(demo::kTileTop);
        const float right = left + demo::kTileSide, bottom = top + demo::kTileSide;
        const float z = tile == demo::kTileTableFog ? kFogTileDepth : 0.0f;
        DemoVertex* v = out + tile * kQuadVertices;
        v[0] = {ClipX(left), ClipY(top), z, 1.0f, colour, 0.0f, 0.0f};
        v[1] = {ClipX(right), ClipY(top), z, 1.0f, colour, 1.0f, 0.0f};
        v[2] = {ClipX(right), ClipY(bottom), z, 1.0f, colour, 1.0f, 1.0f};
        v[3] = {ClipX(left), ClipY(bottom), z, 1.0f, colour, 0.0f, 1.0f};
    }
}

} // namespace

void StartDemoDrawing(X86Context& ctx, uint8_t* base) {
    // The game's primitive-type table the immediate quad draw reads: kind 0
    // draws a quad list.
    GuestStore<uint32_t>(base, demo::kImmediatePrimitiveTypes, xbox_primitive::kQuadList);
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
        GuestTexture* texture = MakeTexture(ctx, base, base + file.address, file.size, kDrawn[i]);
        GuestStore<uint32_t>(base, kTextureRecords + 4 * i, texture ? HostToGuest(texture) : 0);
    }
    FreeDemoBlock(ctx, base, file.address);
    GuestTexture* button = demo::LoadDemoButtonTexture(ctx, base);
    GuestStore<uint32_t>(base, kButtonTextureRecord, button ? HostToGuest(button) : 0);
    auto* block = static_cast<DrawingBlock*>(GuestHeap::Alloc(sizeof(DrawingBlock)));
    if (!block) return;
    void* tiles = GuestHeap::Alloc(ShaderTileStateBytes());
    void* litTiles = GuestHeap::Alloc(LitTileStateBytes());
    if (!tiles || !litTiles || !FillDrawingBlock(block)) {
        if (tiles) GuestHeap::Free(tiles);
        if (litTiles) GuestHeap::Free(litTiles);
        GuestHeap::Free(block);
        return;
    }
    block->litTiles = HostToGuest(litTiles);
    std::memset(tiles, 0, ShaderTileStateBytes());
    block->shaderTiles = HostToGuest(tiles);
    block->pushQuads = SetUpDemoPushQuads();
    WriteTiles(block->fixedFunctionTiles);
    // Stage 0 samples with clamped addressing and point filters; the draws
    // send the stage array when it changed.
    // The combiners as the library starts them: stage 0 modulates the
    // texture with the vertex colour, the others are off.
    WriteStage(base, 0, kStage0CombinerDefaults);
    for (uint32_t s = 1; s < kGuestStageCount; ++s) {
        uint32_t* stage = StageArray(base) + s * kGuestStageWords;
        std::copy(kOtherStageCombinerDefaults, kOtherStageCombinerDefaults + kStageCombinerWords,
                  stage + kStageWordColourOp);
    }
    GuestStore<uint32_t>(base, kDrawingBlockWord, HostToGuest(block));
    SetUpShaderTiles(ctx, base, block->shaderTiles);
    SetUpProgramTiles(ctx, base);
    SetUpLitTiles(ctx, base, block->litTiles);
    SetUpFormatTiles(ctx, base);
    DemoRunLoadingFrames(ctx, base);
    LogInfo("Demo", "Drawing its textures every frame");
}

void DrawDemoFrame(X86Context& ctx, uint8_t* base) {
    const uint32_t address = GuestLoad<uint32_t>(base, kDrawingBlockWord);
    if (!HostDevice || !address) return;
    auto* block = GuestToHost<DrawingBlock>(address);
    GuestTexture* argb = DrawnTexture(base, 0);
    GuestTexture* dxt1 = DrawnTexture(base, 1);
    QueueFrameState(ctx, base, block);
    if (DemoSplitScreenActive(base)) {
        // Split screen: the players' viewports alone.
        DrawDemoSplitScreen(ctx, base);
        DemoPresent(ctx, base);
        return;
    }

    // The swizzled texture from vertices passed by pointer.
    Stdcall(ctx, base, demo::kSetVertexShaderRoutine, {Handle(block->interleaved)});
    SetStageTexture(ctx, base, argb);
    Stdcall(ctx, base, kDrawVerticesUPRoutine,
            {xbox_primitive::kQuadList, kQuadVertices, HostToGuest(block->upQuad), sizeof(DemoVertex)});

    // The solid quad from two streams, from vertex 10 on.
    Stdcall(ctx, base, demo::kSetVertexShaderRoutine, {Handle(block->twoStreams)});
    SetStageTexture(ctx, base, nullptr);
    SetStream(ctx, base, 0, &block->positions, sizeof(Position));
    SetStream(ctx, base, 1, &block->attributes, sizeof(ColourAndUv));
    Stdcall(ctx, base, kDrawVerticesRoutine, {xbox_primitive::kQuadList, demo::kTwoStreamStartVertex, kQuadVertices});
    SetStream(ctx, base, 1, nullptr, 0);

    // Both textures from vertex buffers through equal index lists.
    Stdcall(ctx, base, demo::kSetVertexShaderRoutine, {Handle(block->interleaved)});
    SetStageTexture(ctx, base, argb);
    SetStream(ctx, base, 0, &block->indexedArgb, sizeof(DemoVertex));
    Stdcall(ctx, base, kDrawIndexedRoutine, {kTriangleList, kQuadIndexCount, HostToGuest(block->indices)});
    Stdcall(ctx, base, demo::kSetVertexShaderRoutine, {Handle(block->homogeneous)});
    SetStageTexture(ctx, base, dxt1);
    SetStream(ctx, base, 0, &block->indexedDxt1, sizeof(HomogeneousVertex));
    Stdcall(ctx, base, kDrawIndexedRoutine, {kTriangleList, kQuadIndexCount, HostToGuest(block->sameIndices)});
    SetStream(ctx, base, 0, nullptr, 0);

    // The shader tiles: translated vertex programs and register combiners.
    DrawShaderTiles(ctx, base, block->shaderTiles);
    DrawProgramTiles(ctx, base);

    // The fixed-function tiles: the interleaved description through the
    // fixed-function vertex shader and the fixed-function pixel shaders.
    Stdcall(ctx, base, kSetPixelShader, {0});
    Stdcall(ctx, base, demo::kSetVertexShaderRoutine, {Handle(block->interleaved)});
    DrawFixedFunctionTiles(ctx, base, block->fixedFunctionTiles);
    // Last of the tiles: they light through the library's stage array as
    // they find it.
    DrawLitTiles(ctx, base, block->litTiles);

    // The push-buffer squares through the game's push-buffer routines.
    DrawDemoPushQuads(ctx, base, block->pushQuads);
    // Then the format tiles (the depth tile changes the render target and
    // sets the back buffer back).
    DrawFormatTiles(ctx, base);
    // Over everything, the UI scenes when the demo was written with them.
    DrawDemoUiScenes(ctx, base);
    // And the quad of the scenes' cutscene while it plays.
    DrawDemoScenes(ctx, base);
    // Over them, the aspect scene when the demo was written with it.
    DrawDemoAspectScene(ctx, base);
    // And the gameplay's gauge bars.
    DrawDemoGameplay(ctx, base);
    DemoPresent(ctx, base);
}

void DrawDemoSolidRects(X86Context& ctx, uint8_t* base, const demo::SolidQuad* rects, uint32_t count) {
    const uint32_t address = GuestLoad<uint32_t>(base, kDrawingBlockWord);
    if (!HostDevice || !address || count == 0) return;
    auto* block = GuestToHost<DrawingBlock>(address);
    count = std::min(count, demo::kMaxSolidRects);
    for (uint32_t r = 0; r < count; ++r) {
        const Corners c = CornersOf(static_cast<float>(rects[r].left), static_cast<float>(rects[r].top),
                                    static_cast<float>(rects[r].right), static_cast<float>(rects[r].bottom));
        for (uint32_t i = 0; i < kQuadVertices; ++i)
            block->solidRects[r * kQuadVertices + i] = {ClipX(c.x[i]),   ClipY(c.y[i]), 0,     1,
                                                        rects[r].colour, c.u[i],        c.v[i]};
    }
    Stdcall(ctx, base, kSetPixelShader, {0});
    Stdcall(ctx, base, demo::kSetVertexShaderRoutine, {Handle(block->interleaved)});
    SetStageTexture(ctx, base, nullptr);
    std::array<uint32_t, kGuestStageCount * kGuestStageWords> savedStages;
    std::copy_n(StageArray(base), savedStages.size(), savedStages.begin());
    WriteStage(base, 0, SelectStage(kArgDiffuse).data());
    WriteStage(base, 1, kOtherStageCombinerDefaults);
    Stdcall(ctx, base, kDrawVerticesUPRoutine,
            {xbox_primitive::kQuadList, count * kQuadVertices, HostToGuest(block->solidRects), sizeof(DemoVertex)});
    std::copy(savedStages.begin(), savedStages.end(), StageArray(base));
}

void StopDemoDrawing(X86Context& ctx, uint8_t* base) {
    StopProgramTiles(ctx, base);
    StopFormatTiles(ctx, base);
    for (uint32_t i = 0; i < kDrawnTextureCount; ++i) ReleaseTextureAt(ctx, base, kTextureRecords + 4 * i);
    ReleaseTextureAt(ctx, base, kButtonTextureRecord);
    const uint32_t address = GuestLoad<uint32_t>(base, kDrawingBlockWord);
    if (!address) return;
    auto* block = GuestToHost<DrawingBlock>(address);
    for (const VertexBufferObject* object :
         {&block->positions, &block->attributes, &block->indexedArgb, &block->indexedDxt1}) {
        Stdcall(ctx, base, kDestroyResourceRoutine, {HostToGuest(object)});
    }
    GuestHeap::Free(GuestToHost(block->vertexData));
    if (block->shaderTiles) GuestHeap::Free(GuestToHost(block->shaderTiles));
    GuestHeap::Free(block);
    GuestStore<uint32_t>(base, kDrawingBlockWord, 0);
}
