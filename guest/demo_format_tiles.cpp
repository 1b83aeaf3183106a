/*
 * Draws a set of small tiles that exercise cube, linear and paletted textures, several vertex
 * layouts and a depth surface, through the game's device routines. SetUpFormatTiles fills two
 * guest blocks with all vertices, layouts, programs and shader definitions, then makes the
 * textures and the depth surface. DrawFormatTiles draws from those blocks each frame, and
 * StopFormatTiles releases everything. The three share gStateAddress: while it is 0, drawing and
 * stopping do nothing. The routine at the end tells which raster is locked, which the paletted
 * texture's set-up relies on.
 */
#include "guest/demo_format_tiles.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "base/log.h"
#include "d3d/device_state_entries.h"
#include "d3d/pixel_shader_state.h"
#include "gpu/guest_resource_creation.h"
#include "gpu/render_command_queue.h"
#include "gpu/render_state_row.h"
#include "gpu/translate/combiner_decoder.h"
#include "gpu/translate/pixel_shader_definition.h"
#include "gpu/translate/xbox_vertex_format.h"
#include "gpu/value_conversions.h"
#include "guest/demo_device.h"
#include "guest/demo_layout.h"
#include "guest/demo_texture_loading.h"
#include "guest/demo_vertex_programs.h"
#include "guest/demo_vertex_unit_routines.h"
#include "guest/guest_call_site.h"
#include "runtime/guest_call.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

namespace {

using namespace demo::routine;
using demo::FormatTile;

constexpr uint32_t kSetTextureEntry = 0x003D0CD0;     // stdcall (stage, texture)
constexpr uint32_t kLockedRasterRoutine = 0x002DF9F0; // cdecl; the raster object in ecx, eax 1 when locked
// The constant entry counts words, not registers, so a register count is multiplied by this.
constexpr uint32_t kWordsPerRegister = 4;

// Program slots, clear of the other parts' (0-95).
constexpr uint32_t kTexturedSlot = 100, kSkinnedSlot = 104, kDefaultedSlot = 112;

// Texture format words: dimensionality 2, the code, one level; bit 2 a cube.
constexpr uint32_t kFlat = 2 << 4, kCubeBit = 4, kOneLevel = 1 << 16;
constexpr uint32_t kArgbCode = 0x06, kLinearArgbCode = 0x12, kP8Code = 0x0B;
// Width less one in the low 12 bits, height less one above them: 4 by 4 gives 3 | 3 << 12 =
// 0x3003. A width over 4096 would spill into the height's bits.
constexpr uint32_t SizeWord(uint32_t width, uint32_t height) {
    return (width - 1) | (height - 1) << 12;
}

// Combiner input bytes and outputs (r0 = AB + CD).
constexpr uint32_t kRegZero = 0x0, kRegV0 = 0x4, kRegV1 = 0x5, kRegT0 = 0x8, kRegR0 = 0xC;
// An input of zero read inverted is 1 - 0 = 1, which gives a constant one without using a
// register.
constexpr uint32_t kAlphaChannel = 0x10, kUnsignedInvert = 0x20, kOne = kRegZero | kUnsignedInvert;
constexpr uint32_t kSumToR0 = kRegR0 << 8;
// Packs A into the top byte and D into the lowest: v0 times one plus nothing is Inputs(0x04, 0x20,
// 0, 0) = 0x04200000.
constexpr uint32_t Inputs(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}
constexpr uint32_t kPixelShaderObjectBytes = 16;
constexpr auto kProject2D = static_cast<uint32_t>(PixelTextureMode::Project2D);

// The pixel shaders: the vertex colour; the two vertex colours added; the
// texture; the texture times the vertex colour (for the cube, another
// definition than the flat textures', as a translation is kept per
// definition).
enum PixelShader : uint32_t { kColourShader, kSumShader, kTextureShader, kCubeShader, kPixelShaderCount };

// Vertex layouts.
struct TexturedVertex { // v0 float3, v3 colour, v9 float3
    float x, y, z;
    uint32_t colour;
    float s, t, r;
};
struct ShortVertex { // v0 two shorts, v3 four normalised bytes
    int16_t x, y;
    uint8_t colour[4];
};
struct BonePosition { // stream 0: v0 float3, v1 float2
    float x, y, z;
    float weights[2];
};
struct BoneIndices { // stream 1: v2 two normalised shorts
    int16_t bones[2];
};
struct Position { // stream 0: v0 float3
    float x, y, z;
};
// The sizes are passed as strides and the member offsets go into the layouts, so padding would
// break both. A textured vertex is 12 + 4 + 12 = 28 bytes.
static_assert(sizeof(TexturedVertex) == 28 && sizeof(ShortVertex) == 8 && sizeof(BonePosition) == 20 &&
              sizeof(BoneIndices) == 4 && sizeof(Position) == 12);
constexpr uint32_t kQuadVertices = 4;

// Names vertex data by guest address without holding it, so the StreamData block must outlive
// every use of these objects.
struct VertexBufferObject {
    uint32_t words[6]; // the Xbox header words, Data at the second
};

// The streamed vertices (physical heap, where the console keeps vertex
// buffers).
struct StreamData {
    BonePosition bonePositions[kQuadVertices];
    BoneIndices boneIndices[kQuadVertices];
    Position positions[kQuadVertices];
    uint32_t streamFifteenColours[kQuadVertices];
};

// Everything else the tiles read (regular heap).
struct FormatTileState {
    // Shader handles are the guest addresses of these layouts, so the block must stay in place as
    // long as tiles are drawn.
    XboxVertexFormat textured, shorts, skinned, streamFifteen;
    // Each block has one leading word, then four words for every entry of its program.
    uint32_t texturedProgram[1 + 4 * demo::kPrebuiltVertexProgram.size()];
    uint32_t skinnedProgram[1 + 4 * demo::kSkinnedProgram.size()];
    uint32_t defaultedProgram[1 + 4 * demo::kDefaultedInputProgram.size()];
    uint32_t pixelObjects[kPixelShaderCount][kPixelShaderObjectBytes / 4];
    PixelShaderDefinition definitions[kPixelShaderCount];
    float boneColours[demo::kBoneColours.size()][4];
    // The faces' quads lie back to back, so one draw call covers them all.
    TexturedVertex cubeQuads[demo::kCubeFaceCount][kQuadVertices];
    TexturedVertex linearQuad[kQuadVertices];
    TexturedVertex palettedQuad[kQuadVertices];
    TexturedVertex depthQuads[2][kQuadVertices]; // near, then far
    ShortVertex shortQuad[kQuadVertices];
    uint32_t palette[256];
    uint32_t rasterObject; // its first word names the palette
    VertexBufferObject bonePositions, boneIndices, positions, streamFifteenColours;
    uint32_t streamData; // guest address of the StreamData block
    // Guest addresses; 0 marks one that was not made, which StopFormatTiles skips.
    uint32_t cube, linear, paletted, depthSurface;
    // 0 until the first frame has refilled the paletted texture, then 1. It lives in the state, so
    // a new set-up starts over.
    uint32_t palettedChanged;
};

// Guest address of the state (0 before set-up and after the stop).
// Game-loop thread.
uint32_t gStateAddress = 0;

uint32_t Stdcall(X86Context& ctx, uint8_t* base, uint32_t address, std::initializer_list<uint32_t> args) {
    return CallGuestFromGuest(ctx, base, address, args, GuestConvention::Stdcall);
}

struct Rect {
    float left, top, right, bottom;
};
Rect TileRect(FormatTile tile) {
    const float left = float(demo::FormatTileLeft(static_cast<uint32_t>(tile)));
    const float top = float(demo::FormatTileTop(static_cast<uint32_t>(tile)));
    return {left, top, left + float(demo::kFormatTileWidth), top + float(demo::kFormatTileHeight)};
}

// A quad in screen pixels (the programs' oPos), clockwise from the top left,
// every vertex with the same colour, texture coordinates and depth.
void TexturedQuad(TexturedVertex (&out)[kQuadVertices], const Rect& r, float z, uint32_t colour, float s, float t,
                  float q) {
    // Corners 0 to 3 are top left, top right, bottom right and bottom left. FillVertices builds
    // its own quads in the same order.
    const float x[4] = {r.left, r.right, r.right, r.left}, y[4] = {r.top, r.top, r.bottom, r.bottom};
    for (uint32_t i = 0; i < kQuadVertices; ++i) out[i] = {x[i], y[i], z, colour, s, t, q};
}

void Slot(XboxVertexFormat& format, uint32_t slot, uint32_t stream, uint32_t offset, uint32_t type) {
    format.slots[slot] = {stream, offset, type, 0, 0, {}};
}

// Builds a layout from {slot, stream, offset, type} entries. A slot listed twice keeps the last
// entry.
void Describe(XboxVertexFormat& format, std::initializer_list<std::array<uint32_t, 4>> slots) {
    std::memset(&format, 0, sizeof format);
    // Slots the caller does not list must carry the "none" type, so all are marked first and the
    // listed ones overwritten after.
    for (VertexAttributeSlot& slot : format.slots) slot.type = kXboxVertexTypeNone;
    for (const auto& [slot, stream, offset, type] : slots) Slot(format, slot, stream, offset, type);
    format.flags = vertex_format_flag::kProgram;
}

// One combiner stage working out AB + CD into r0. The defaults give v0 * 1 + 0 * 0, the vertex
// colour; the sum shader turns that into v0 * 1 + v1 * 1, and the texture shader puts t0 in place
// of v0.
PixelShaderDefinition Definition(PixelShader shader) {
    PixelShaderDefinition d {};
    d.combinerCount = 1;
    uint32_t a = kRegV0, b = kOne, c = kRegZero, dd = kRegZero;
    switch (shader) {
    case kColourShader: break;
    case kSumShader:
        c = kRegV1;
        dd = kOne;
        break;
    case kTextureShader: a = kRegT0; break;
    // Works out t0 * v0. The cube quads are filled with white vertices, and a white v0 leaves the
    // texel's colour unchanged.
    case kCubeShader:
        a = kRegT0;
        b = kRegV0;
        break;
    case kPixelShaderCount: break;
    }
    d.rgbInputs[0] = Inputs(a, b, c, dd);
    // The same registers, read from their alpha channel. For the colour shader this is 0x14301010,
    // where 0x30 is still zero inverted, that is one.
    d.alphaInputs[0] = Inputs(a | kAlphaChannel, b | kAlphaChannel, c | kAlphaChannel, dd | kAlphaChannel);
    d.rgbOutputs[0] = d.alphaOutputs[0] = kSumToR0;
    // The mode sits in the lowest bits, which belong to stage 0; the other stages stay off. The
    // cube shader states the 2D mode too: that it samples a cube comes from the texture bound when
    // the shader is set.
    if (shader == kTextureShader || shader == kCubeShader) d.textureModes = kProject2D;
    return d;
}

// Stores the data's guest address and copies nothing; `data` must lie in guest memory.
void MakeVertexBufferObject(VertexBufferObject& object, const void* data) {
    object = {};
    object.words[0] = 1; // one reference
    object.words[1] = HostToGuest(data);
}

// Bit 0 marks the handle as a vertex shader's rather than a plain format code. It is free to use
// because the layout's address is a multiple of four.
uint32_t Handle(const XboxVertexFormat& format) {
    return HostToGuest(&format) | 1;
}

// Fills the quads passed by pointer in the regular block and the streamed ones in the physical
// block. Nothing changes them afterwards, so each frame draws the same vertices.
void FillVertices(FormatTileState& state, StreamData& streams) {
    using demo::kCubeFaceCount;
    for (uint32_t face = 0; face < kCubeFaceCount; ++face) {
        const std::array<float, 3> d = demo::CubeDirection(face);
        // The face number is used as the tile number, so the cube's tiles must come first in
        // FormatTile, in face order. All four corners share one direction, so the whole tile
        // samples a single point of its face.
        TexturedQuad(state.cubeQuads[face], TileRect(FormatTile(face)), 0.0f, 0xFFFFFFFF, d[0], d[1], d[2]);
    }
    TexturedQuad(state.linearQuad, TileRect(FormatTile::LinearTexel), 0.0f, 0xFFFFFFFF, demo::kLinearTexelU,
                 demo::kLinearTexelV, 0.0f);
    // Every texel of this texture holds the same index, so the middle serves as well as any other
    // point.
    TexturedQuad(state.palettedQuad, TileRect(FormatTile::PalettedUpdate), 0.0f, 0xFFFFFFFF, 0.5f, 0.5f, 0.0f);
    const Rect depth = TileRect(FormatTile::DepthTested);
    // The programs output screen positions, with no viewport to scale depth, so the vertices
    // already carry it in the device's range.
    TexturedQuad(state.depthQuads[0], depth, demo::kNearDepth * demo::kDeviceZScale, demo::kNearColour, 0, 0, 0);
    TexturedQuad(state.depthQuads[1], depth, demo::kFarDepth * demo::kDeviceZScale, demo::kFarColour, 0, 0, 0);

    const Rect shorts = TileRect(FormatTile::ShortPosition);
    const Rect bones = TileRect(FormatTile::NormalisedBones);
    const Rect fifteen = TileRect(FormatTile::StreamFifteen);
    for (uint32_t i = 0; i < kQuadVertices; ++i) {
        // Corner 0 is left and top, 1 right and top, 2 right and bottom, 3 left and bottom.
        const bool right = i == 1 || i == 2, bottom = i >= 2;
        auto corner = [&](const Rect& r) {
            return std::array<float, 2> {right ? r.right : r.left, bottom ? r.bottom : r.top};
        };
        const auto s = corner(shorts), b = corner(bones), f = corner(fifteen);
        // The position is cut to a signed 16-bit whole number, so the tile must lie on whole
        // pixels and below 32768.
        state.shortQuad[i] = {int16_t(s[0]), int16_t(s[1]), {}};
        std::memcpy(state.shortQuad[i].colour, demo::kShortTileColour.data(), 4);
        streams.bonePositions[i] = {b[0], b[1], 0.0f, {demo::kBoneTileWeights[0], demo::kBoneTileWeights[1]}};
        streams.boneIndices[i] = {{demo::kBoneTileBones[0], demo::kBoneTileBones[1]}};
        streams.positions[i] = {f[0], f[1], 0.0f};
        streams.streamFifteenColours[i] = demo::kStreamFifteenColour;
    }
}

// Makes the cube from one block of texels, its faces one after another. Each face has a single
// colour, so the order of texels within a face does not matter.
GuestTexture* MakeCube(X86Context& ctx, uint8_t* base) {
    constexpr uint32_t texels = demo::kCubeSide * demo::kCubeSide;
    std::vector<uint32_t> data(texels * demo::kCubeFaceCount);
    for (uint32_t face = 0; face < demo::kCubeFaceCount; ++face)
        std::fill_n(data.begin() + face * texels, texels, demo::kCubeFaceColours[face]);
    // The format word comes to 0x20 | 4 | 0x600 | 0x10000 = 0x10624.
    return demo::LoadDemoTexture(
        ctx, base, demo::kCubeSide, demo::kCubeSide, 1, kArgbCode, kFlat | kArgbCode << 8 | kOneLevel | kCubeBit, 0,
        reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size() * 4), true, kXboxResourceCubeTexture);
}

// Unlike the cube, the texels differ from each other and go in row by row without padding: texel
// (x, y) is at y * side + x.
GuestTexture* MakeLinear(X86Context& ctx, uint8_t* base) {
    uint32_t data[demo::kLinearSide * demo::kLinearSide];
    for (uint32_t y = 0; y < demo::kLinearSide; ++y) {
        for (uint32_t x = 0; x < demo::kLinearSide; ++x) data[y * demo::kLinearSide + x] = demo::LinearTexel(x, y);
    }
    // The format word, 0x11220, says nothing about the size of a linear texture, so the size word
    // carries it; the other two textures pass 0 there.
    return demo::LoadDemoTexture(
        ctx, base, demo::kLinearSide, demo::kLinearSide, 1, kLinearArgbCode, kFlat | kLinearArgbCode << 8 | kOneLevel,
        SizeWord(demo::kLinearSide, demo::kLinearSide), reinterpret_cast<const uint8_t*>(data), sizeof data, true);
}

// One byte for each texel, all equal, so swizzling would not change the data.
std::vector<uint8_t> PalettedIndices(uint8_t index) {
    return std::vector<uint8_t>(demo::kPalettedSide * demo::kPalettedSide, index);
}

// Names the palette through the game's locked-raster routine (its hook
// records it), then makes the P8 texture through a lock.
GuestTexture* MakePaletted(X86Context& ctx, uint8_t* base, FormatTileState& state) {
    // An index is one byte, so all 256 entries are filled and no index can reach past the palette.
    for (uint32_t i = 0; i < 256; ++i) state.palette[i] = demo::PalettedColour(i);
    state.rasterObject = HostToGuest(state.palette);
    // sub_0x002DF9F0 reads this word, returns its value in ecx and answers 1. Following ecx leads
    // to rasterObject, and its first word leads to the palette. The order matters: the palette and
    // the raster object must be complete before the call.
    GuestStore<uint32_t>(base, demo::kLockedRasterWord, HostToGuest(&state.rasterObject));
    CallGuestFromGuest(ctx, base, kLockedRasterRoutine, {}, GuestConvention::Cdecl);
    // Cleared again so that later calls of the routine report nothing locked.
    GuestStore<uint32_t>(base, demo::kLockedRasterWord, 0);
    const std::vector<uint8_t> indices = PalettedIndices(demo::kPalettedFirstIndex);
    return demo::LoadDemoTexture(ctx, base, demo::kPalettedSide, demo::kPalettedSide, 1, kP8Code,
                                 kFlat | kP8Code << 8 | kOneLevel, 0, indices.data(), uint32_t(indices.size()), false);
}

GuestTexture* TextureOf(uint32_t address) {
    return address ? GuestToHost<GuestTexture>(address) : nullptr;
}

void SetTexture(X86Context& ctx, uint8_t* base, uint32_t texture) {
    Stdcall(ctx, base, kSetTextureEntry, {0, texture});
}

// The shader object and its definition are read from guest memory, so set-up must have linked the
// two before this is called.
void SetPixelShader(X86Context& ctx, uint8_t* base, const FormatTileState& state, PixelShader shader) {
    Stdcall(ctx, base, kSetPixelShader, {HostToGuest(state.pixelObjects[shader])});
}

// Count and stride come from the array's type, so they cannot drift from the layout. The array
// must be in guest memory, since its guest address is what the routine gets.
template <typename Vertex, size_t N>
void DrawQuads(X86Context& ctx, uint8_t* base, const Vertex (&vertices)[N]) {
    Stdcall(ctx, base, demo::kDrawVerticesUPRoutine,
            {xbox_primitive::kQuadList, uint32_t(N), HostToGuest(vertices), sizeof(Vertex)});
}

// Draws several quads in one call: two depth quads are 2 * 4 = 8 vertices of 28 bytes. Without
// this overload the other would also match, taking a whole quad as one vertex: a count of 2 and a
// stride of 112.
template <typename Vertex, size_t N, size_t M>
void DrawQuads(X86Context& ctx, uint8_t* base, const Vertex (&vertices)[M][N]) {
    Stdcall(ctx, base, demo::kDrawVerticesUPRoutine,
            {xbox_primitive::kQuadList, uint32_t(N * M), HostToGuest(vertices), sizeof(Vertex)});
}

// A null object unbinds the stream.
void SetStream(X86Context& ctx, uint8_t* base, uint32_t stream, const VertexBufferObject* object, uint32_t stride) {
    Stdcall(ctx, base, demo::kSetStreamSourceRoutine, {stream, object ? HostToGuest(object) : 0, stride});
}

// The colour surface the device holds at the moment, or 0 without a device.
uint32_t BackBuffer(uint8_t* base) {
    const uint32_t device = GuestLoad<uint32_t>(base, kGuestDevicePointer);
    return device ? GuestLoad<uint32_t>(base, device + kDeviceColorSurfaceOffset) : 0;
}

// Draws the cube, linear and paletted tiles with one vertex program. Each texture is bound before
// the draw that samples it, and the last two share a pixel shader.
void DrawTexturedTiles(X86Context& ctx, uint8_t* base, FormatTileState& state) {
    Stdcall(ctx, base, kSelectVertexShader, {Handle(state.textured), kTexturedSlot});
    // The cube: bound before the pixel shader is set, whose translation
    // reads the stage's texture kind.
    SetTexture(ctx, base, state.cube);
    SetPixelShader(ctx, base, state, kCubeShader);
    DrawQuads(ctx, base, state.cubeQuads);
    SetTexture(ctx, base, state.linear);
    SetPixelShader(ctx, base, state, kTextureShader);
    DrawQuads(ctx, base, state.linearQuad);
    // Set-up filled the texture with kPalettedFirstIndex. The one refill through a lock, before
    // the texture's first draw here, moves it to kPalettedIndex, so the tile has the right colour
    // when the change under the lock reaches the drawn texture.
    if (!state.palettedChanged) {
        state.palettedChanged = 1;
        const std::vector<uint8_t> indices = PalettedIndices(demo::kPalettedIndex);
        demo::RefillDemoTextureThroughALock(ctx, base, TextureOf(state.paletted), indices.data(),
                                            uint32_t(indices.size()));
    }
    SetTexture(ctx, base, state.paletted);
    DrawQuads(ctx, base, state.palettedQuad);
    // Nothing stays bound at stage 0 for the untextured tiles that follow.
    SetTexture(ctx, base, 0);
}

// Draws the short-position, bone and stream-fifteen tiles. The first passes its vertices by
// pointer; the other two read vertex buffers, so their streams are bound before the draw and
// unbound after it.
void DrawVertexFormatTiles(X86Context& ctx, uint8_t* base, FormatTileState& state) {
    SetPixelShader(ctx, base, state, kColourShader);
    // The textured tiles' program serves here as well, though this layout supplies no texture
    // coordinates.
    Stdcall(ctx, base, kSelectVertexShader, {Handle(state.shorts), kTexturedSlot});
    DrawQuads(ctx, base, state.shortQuad);

    // The entry takes the first register in ecx, the data's address in edx and the number of words
    // on the stack. Both registers are scratch in x86 calls, so they need no restoring, unlike esi
    // in StopFormatTiles.
    ctx.ecx = kFirstGameConstant + demo::kBoneColourConstant;
    ctx.edx = HostToGuest(state.boneColours);
    Stdcall(ctx, base, kSetVertexShaderConstantN, {uint32_t(demo::kBoneColours.size()) * kWordsPerRegister});
    Stdcall(ctx, base, kSelectVertexShader, {Handle(state.skinned), kSkinnedSlot});
    SetStream(ctx, base, 0, &state.bonePositions, sizeof(BonePosition));
    SetStream(ctx, base, 1, &state.boneIndices, sizeof(BoneIndices));
    Stdcall(ctx, base, demo::kDrawVerticesRoutine, {xbox_primitive::kQuadList, 0, kQuadVertices});
    // Stream 0 needs no such step here, as the next tile binds its own buffer to it.
    SetStream(ctx, base, 1, nullptr, 0);

    // Adding the two vertex colours makes both of the program's colour outputs count in the tile.
    // The layout feeds just position and diffuse, the latter from its own stream.
    SetPixelShader(ctx, base, state, kSumShader);
    Stdcall(ctx, base, kSelectVertexShader, {Handle(state.streamFifteen), kDefaultedSlot});
    SetStream(ctx, base, 0, &state.positions, sizeof(Position));
    SetStream(ctx, base, demo::kStreamFifteenStream, &state.streamFifteenColours, sizeof(uint32_t));
    Stdcall(ctx, base, demo::kDrawVerticesRoutine, {xbox_primitive::kQuadList, 0, kQuadVertices});
    SetStream(ctx, base, 0, nullptr, 0);
    SetStream(ctx, base, demo::kStreamFifteenStream, nullptr, 0);
}

// Near first, then far: with the depth test the far quad stays hidden.
void DrawDepthTile(X86Context& ctx, uint8_t* base, FormatTileState& state) {
    constexpr uint32_t kClearDepth = 0x01, kCompareLess = 0x201;
    // Setting a render target replaces colour and depth together, so the current colour surface is
    // read first and passed back both times.
    const uint32_t colour = BackBuffer(base);
    Stdcall(ctx, base, demo::kSetRenderTargetRoutine, {colour, state.depthSurface});
    // Depth is cleared every frame. Without it the near quad would meet its own depth from the
    // frame before, and an equal depth fails a "less" test. The value travels as the float's bits,
    // 0x3F800000 for 1.0.
    Stdcall(ctx, base, demo::kClearRoutine, {0, 0, kClearDepth, 0, std::bit_cast<uint32_t>(1.0f), 0});
    EnqueueRenderState(render_state_row::kZEnable, 1);
    EnqueueRenderState(render_state_row::kZFunc, kCompareLess);
    // The near quad's depth must be written, or the far quad would be tested against the cleared
    // value and cover it.
    EnqueueRenderState(render_state_row::kZWriteEnable, 1);
    SetPixelShader(ctx, base, state, kColourShader);
    Stdcall(ctx, base, kSelectVertexShader, {Handle(state.textured), kTexturedSlot});
    // One call draws both quads, in array order: near, then far.
    DrawQuads(ctx, base, state.depthQuads);
    // The test goes off and the depth surface is detached, so draws after this one are not
    // depth-tested against it.
    EnqueueRenderState(render_state_row::kZEnable, 0);
    Stdcall(ctx, base, demo::kSetRenderTargetRoutine, {colour, 0});
}

} // namespace

// Allocates and fills both blocks, loads the programs, then makes the textures and the depth
// surface. If anything fails it logs the error and leaves gStateAddress 0, so DrawFormatTiles
// draws nothing. It expects no earlier set-up to be still in place, because it overwrites
// gStateAddress.
void SetUpFormatTiles(X86Context& ctx, uint8_t* base) {
    auto* state = static_cast<FormatTileState*>(GuestHeap::Alloc(sizeof(FormatTileState)));
    auto* streams = static_cast<StreamData*>(GuestHeap::AllocPhysical(sizeof(StreamData) + kPhysicalHeaderSize));
    if (!state || !streams) {
        // Either allocation may have failed alone, so the one that succeeded is given back.
        if (state) GuestHeap::Free(state);
        if (streams) GuestHeap::Free(streams);
        LogError("Demo", "No memory for the format tiles.");
        return;
    }
    // Zeroing gives the rest its starting values: no resources, palettedChanged at 0 and the
    // unused words of the pixel shader objects clear.
    std::memset(static_cast<void*>(state), 0, sizeof *state);
    std::memset(static_cast<void*>(streams), 0, sizeof *streams);
    using namespace demo::xbox_type;
    using namespace vertex_slot;
    Describe(state->textured, {{kPosition, 0, 0, kFloat3},
                               {kDiffuse, 0, uint32_t(offsetof(TexturedVertex, colour)), kColour},
                               {kTexture0, 0, uint32_t(offsetof(TexturedVertex, s)), kFloat3}});
    Describe(state->shorts,
             {{kPosition, 0, 0, kShort2}, {kDiffuse, 0, uint32_t(offsetof(ShortVertex, colour)), kUByte4N}});
    Describe(state->skinned, {{kPosition, 0, 0, kFloat3},
                              {kBlendWeights, 0, uint32_t(offsetof(BonePosition, weights)), kFloat2},
                              {kNormal, 1, 0, kShort2N}}); // v2: the bone indices, stream 1
    Describe(state->streamFifteen, {{kPosition, 0, 0, kFloat3}, {kDiffuse, demo::kStreamFifteenStream, 0, kColour}});
    WriteProgramBlock(state->texturedProgram, demo::kPrebuiltVertexProgram);
    WriteProgramBlock(state->skinnedProgram, demo::kSkinnedProgram);
    WriteProgramBlock(state->defaultedProgram, demo::kDefaultedInputProgram);
    for (uint32_t shader = 0; shader < kPixelShaderCount; ++shader) {
        state->definitions[shader] = Definition(PixelShader(shader));
        state->pixelObjects[shader][kPixelShaderDefinitionAddressOffset / 4] = HostToGuest(&state->definitions[shader]);
    }
    std::memcpy(state->boneColours, demo::kBoneColours.data(), sizeof state->boneColours);
    FillVertices(*state, *streams);
    MakeVertexBufferObject(state->bonePositions, streams->bonePositions);
    MakeVertexBufferObject(state->boneIndices, streams->boneIndices);
    MakeVertexBufferObject(state->positions, streams->positions);
    MakeVertexBufferObject(state->streamFifteenColours, streams->streamFifteenColours);
    state->streamData = HostToGuest(streams);
    // Published before the resources are made, because StopFormatTiles does nothing while it is 0
    // and the failure path below depends on it.
    gStateAddress = HostToGuest(state);

    // An instruction takes one slot, so the textured program must fit in slots 100-103 and the
    // skinned one in 104-111, or a later load would overwrite its end.
    for (auto [program, slot] : {std::pair {HostToGuest(state->texturedProgram), kTexturedSlot},
                                 {HostToGuest(state->skinnedProgram), kSkinnedSlot},
                                 {HostToGuest(state->defaultedProgram), kDefaultedSlot}}) {
        Stdcall(ctx, base, kLoadVertexShaderProgram, {program, slot});
    }
    GuestTexture* cube = MakeCube(ctx, base);
    GuestTexture* linear = MakeLinear(ctx, base);
    GuestTexture* paletted = MakePaletted(ctx, base, *state);
    // As large as the 640x480 back buffer it is paired with when the depth tile is drawn.
    GuestSurface* depth = CreateSurface(640, 480, demo::kDepthTileFormat);
    state->cube = cube ? HostToGuest(cube) : 0;
    state->linear = linear ? HostToGuest(linear) : 0;
    state->paletted = paletted ? HostToGuest(paletted) : 0;
    state->depthSurface = depth ? HostToGuest(depth) : 0;
    // All or nothing: with one missing, the others are released too, so the drawing functions need
    // not check for missing resources.
    if (!cube || !linear || !paletted || !depth) {
        LogError("Demo", "The format tiles' textures or depth surface could not be made: none is drawn.");
        StopFormatTiles(ctx, base);
    }
}

void DrawFormatTiles(X86Context& ctx, uint8_t* base) {
    if (!gStateAddress) return;
    auto& state = *GuestToHost<FormatTileState>(gStateAddress);
    DrawTexturedTiles(ctx, base, state);
    DrawVertexFormatTiles(ctx, base, state);
    DrawDepthTile(ctx, base, state);
    // No tile's pixel shader stays selected for the draws that follow.
    Stdcall(ctx, base, kSetPixelShader, {0});
    // Logged once for the whole process, even if the tiles are stopped and set up again.
    static bool told = false;
    if (!told) {
        told = true;
        LogInfo("Demo", "Format tiles drawn: {}", demo::kFormatTileCount);
    }
}

// Releases in order: vertex buffer objects, textures and depth surface, queued commands, then the
// two blocks that held the data. A second call finds gStateAddress 0 and returns.
void StopFormatTiles(X86Context& ctx, uint8_t* base) {
    if (!gStateAddress) return;
    auto& state = *GuestToHost<FormatTileState>(gStateAddress);
    gStateAddress = 0;
    for (const VertexBufferObject* object :
         {&state.bonePositions, &state.boneIndices, &state.positions, &state.streamFifteenColours})
        Stdcall(ctx, base, demo::kDestroyResourceRoutine, {HostToGuest(object)});
    for (uint32_t resource : {state.cube, state.linear, state.paletted, state.depthSurface}) {
        if (!resource) continue;
        // The depth surface has no texture data to free. For the others this comes first, as it
        // needs the texture record that is released just below.
        if (resource != state.depthSurface) demo::FreeDemoTextureData(TextureOf(resource));
        // The record to release is passed in esi, which x86 callers expect to be preserved, so its
        // value is put back.
        const uint32_t savedEsi = ctx.esi;
        ctx.esi = resource;
        ReleaseResourceRecord(ctx);
        ctx.esi = savedEsi;
    }
    // Commands still queued may refer to these resources, so the batch is flushed before the
    // memory goes.
    FlushRenderCommandBatch();
    // The address of the stream block is kept in the state, so the state must be freed last.
    GuestHeap::Free(GuestToHost(state.streamData));
    GuestHeap::Free(&state);
}

// The game's locked-raster routine: 1 with the locked raster object in ecx
// while the game's raster word names one, else 0 (nothing locked).
void sub_0x002DF9F0(X86Context& ctx, uint8_t* base) {
    const uint32_t raster = GuestLoad<uint32_t>(base, demo::kLockedRasterWord);
    // With nothing locked, ecx keeps the caller's value and the 0 in eax is the whole answer.
    if (raster) ctx.ecx = raster;
    SetGuestResult(ctx, raster ? 1 : 0);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x002DF9F0, sub_0x002DF9F0)
