/*
 * Builds a row of test quads in guest memory and draws them by calling the game library's
 * routines, each tile exercising a different vertex-program path. SetUpProgramTiles fills one
 * ProgramTileState block, loads each program into its own slot and publishes the block's address
 * in gStateAddress. DrawProgramTiles reads the block every frame and hands the routines guest
 * addresses inside it, so it must stay in place between frames. StopProgramTiles releases
 * everything and clears the address, and drawing or stopping while the address is 0 does nothing.
 */
#include "guest/demo_program_tiles.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "base/log.h"
#include "d3d/pixel_shader_state.h"
#include "gpu/render_state_row.h"
#include "gpu/translate/pixel_shader_definition.h"
#include "gpu/translate/render_state_array.h"
#include "gpu/translate/xbox_vertex_format.h"
#include "gpu/value_conversions.h"
#include "guest/demo_layout.h"
#include "guest/demo_vertex_programs.h"
#include "guest/demo_vertex_unit_routines.h"
#include "guest/guest_call_site.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"

namespace {

// The library's routines the tiles call: the vertex unit's
// (demo_vertex_unit_routines.h) and the drawing ones.
using namespace demo::routine;
constexpr uint32_t kSetStreamSource = demo::kSetStreamSourceRoutine;
constexpr uint32_t kDrawVertices = demo::kDrawVerticesRoutine;
constexpr uint32_t kDrawVerticesUP = demo::kDrawVerticesUPRoutine;
constexpr uint32_t kDestroyResource = demo::kDestroyResourceRoutine;

// Guest address of the tiles' state block (0 before set-up and after the
// stop); game-loop thread only.
uint32_t gStateAddress = 0;

// Constants are counted in words when uploaded, so the 13 tile constants go up as 13 * 4 = 52.
constexpr uint32_t kWordsPerRegister = 4;

// Program slots, clear of the pass-through program's 0-11, the graphics-state
// part's 0 and 20 and the shader tiles' 40 and 50.
constexpr uint32_t kPrebuiltSlot = 60, kScaleSlot = 64, kBlendSlot = 68, kSkinnedSlot = 72, kHazardSlot = 80,
                   kPushBufferSlot = 88, kViewportSlot = 92;

// Vertex formats: FVF position, diffuse, one texture set (v0, v3, v9) for
// the programs; screen-space position and diffuse for the pre-transformed
// quad.
constexpr uint32_t kFvfProgramInputs = 0x142;
constexpr uint32_t kFvfPreTransformed = 0x044;
// Xbox data types of the skinned description.
constexpr uint32_t kTypeFloat2 = demo::xbox_type::kFloat2, kTypeFloat3 = demo::xbox_type::kFloat3,
                   kTypeShort2 = demo::xbox_type::kShort2;
constexpr uint32_t kBoneStream = 1;

// Must match what WritePushBuffer emits: a header and the constant index (2), a header and one
// four-word constant (5), the program's header (1), then four words per instruction. A
// three-instruction program would give 20.
constexpr uint32_t kPushWordCount = 2 + 5 + 1 + 4 * demo::kPushBufferProgram.size();

// The pixel shader: r0 = v0 (colour and alpha times one), the default final
// combiner.
constexpr uint32_t kRegZero = 0x0, kRegV0 = 0x4, kRegR0 = 0xC;
// Inverting the zero register gives 1 - 0 = 1, which is how the combiner gets its factor of one.
constexpr uint32_t kAlphaChannel = 0x10, kUnsignedInvert = 0x20;
// The destination of the AB + CD sum sits in bits 8-11, giving 0xC00; the separate AB and CD
// destinations stay 0 and are discarded.
constexpr uint32_t kSumToR0 = kRegR0 << 8;
// Packs the four combiner inputs with A in the top byte: v0 times inverted zero becomes
// 0x04200000.
constexpr uint32_t Inputs(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}
constexpr uint32_t kPixelShaderObjectBytes = 16;

// The vertex layouts.
struct ProgramVertex { // FVF 0x142
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};
struct ScreenVertex { // FVF 0x044
    float x, y, z, rhw;
    uint32_t diffuse;
};
struct SkinVertex { // stream 0 of the skinned description
    float x, y, z;
    float weights[2];
};
struct SkinBones { // stream 1
    int16_t bones[2];
};
// These sizes are passed to the library as vertex strides, so any padding would shift every vertex
// after the first.
static_assert(sizeof(ProgramVertex) == 24 && sizeof(ScreenVertex) == 20 && sizeof(SkinVertex) == 20 &&
              sizeof(SkinBones) == 4);
constexpr uint32_t kQuadVertices = 4;

// A game vertex-buffer object: the Xbox header words, Data at the second.
struct VertexBufferObject {
    uint32_t words[6];
};

// Everything the tiles read, in the regular heap; the skinned vertices in
// the physical heap (SkinData), where the console keeps vertex buffers.
struct SkinData {
    SkinVertex vertices[kQuadVertices];
    SkinBones bones[kQuadVertices];
};
// The library receives guest addresses and handles that point into this block, so it must not move
// or be freed while the tiles are drawn.
struct ProgramTileState {
    XboxVertexFormat programInputs; // the FVF 0x142 programs' object
    XboxVertexFormat skinned;
    XboxVertexFormat pushObject; // followed by its push-buffer words
    uint32_t pushWords[kPushWordCount];
    // One leading word, then four words per instruction; the other program blocks have the same
    // shape.
    uint32_t prebuiltProgram[1 + 4 * demo::kPrebuiltVertexProgram.size()];
    uint32_t scaleProgram[1 + 4 * demo::kBuiltInScaleProgram.size()];
    uint32_t blendProgram[1 + 4 * demo::kBuiltInBlendProgram.size()];
    uint32_t skinnedProgram[1 + 4 * demo::kSkinnedProgram.size()];
    uint32_t hazardProgram[1 + 4 * demo::kHazardProgram.size()];
    uint32_t viewportProgram[1 + 4 * demo::kViewportProgram.size()];
    uint32_t pixelObject[kPixelShaderObjectBytes / 4];
    PixelShaderDefinition definition;
    float constants[demo::kProgramTileConstants.size()][4];
    float gameViewportScale[4];
    // Indexed directly by the ProgramTile value, so the enum's order decides both the row used and
    // the place on screen.
    ProgramVertex quads[demo::kProgramTileCount][kQuadVertices];
    ScreenVertex screenQuad[kQuadVertices];
    VertexBufferObject skinVertices, skinBones;
    uint32_t skinData; // guest address of the SkinData block
};
// pushObject is the third format object, so its words must begin right where it ends. A field
// placed between them would break the object's push buffer.
static_assert(offsetof(ProgramTileState, pushWords) == sizeof(XboxVertexFormat) * 3);

// The list holds stack arguments only. Routines that also take registers read them from ctx, so
// ecx and edx must be set just before the call.
uint32_t Stdcall(X86Context& ctx, uint8_t* base, uint32_t address, std::initializer_list<uint32_t> args) {
    return CallGuestFromGuest(ctx, base, address, args, GuestConvention::Stdcall);
}

// The corners of tile `tile` in pixels, clockwise from the top left.
struct Corners {
    float x[4], y[4];
};
// Tile 4 (Hazard), for example, spans x from 16 + 4 * 32 = 144 to 172 and y from 152 to 200.
Corners TileCorners(demo::ProgramTile tile) {
    const float left = float(demo::kProgramTileLeft + static_cast<uint32_t>(tile) * demo::kProgramTileStep);
    const float right = left + float(demo::kProgramTileWidth);
    const float top = float(demo::kProgramTileTop), bottom = top + float(demo::kProgramTileHeight);
    return {{left, right, right, left}, {top, top, bottom, bottom}};
}

void FillVertices(ProgramTileState& state, SkinData& skin) {
    for (uint32_t t = 0; t < demo::kProgramTileCount; ++t) {
        const Corners c = TileCorners(static_cast<demo::ProgramTile>(t));
        for (uint32_t i = 0; i < kQuadVertices; ++i)
            state.quads[t][i] = {c.x[i], c.y[i], 0.0f, demo::kProgramTileDiffuse, 0.0f, 0.0f};
    }
    const Corners screen = TileCorners(demo::ProgramTile::PreTransformed);
    for (uint32_t i = 0; i < kQuadVertices; ++i)
        state.screenQuad[i] = {screen.x[i], screen.y[i], 0.0f, 1.0f, demo::kProgramTileDiffuse};
    const Corners skinned = TileCorners(demo::ProgramTile::Skinned);
    for (uint32_t i = 0; i < kQuadVertices; ++i) {
        // Every corner gets the same weights and bones, so the inputs do not vary across the quad
        // and the tile comes out in one flat colour. The weights add up to 1.
        skin.vertices[i] = {skinned.x[i], skinned.y[i], 0.0f, {demo::kSkinWeights[0], demo::kSkinWeights[1]}};
        skin.bones[i] = {{demo::kSkinBones[0], demo::kSkinBones[1]}};
    }
}

void DescribeSkinned(XboxVertexFormat& format) {
    std::memset(&format, 0, sizeof format);
    // Every slot is first marked as absent, so only the three described below feed the program.
    for (VertexAttributeSlot& slot : format.slots) slot.type = kXboxVertexTypeNone;
    format.slots[vertex_slot::kPosition] = {0, 0, kTypeFloat3, 0, 0, {}};
    // The weights follow the three position floats, at byte 12 of the same stream.
    format.slots[vertex_slot::kBlendWeights] = {0, offsetof(SkinVertex, weights), kTypeFloat2, 0, 0, {}};
    format.slots[vertex_slot::kNormal] = {kBoneStream, 0, kTypeShort2, 0, 0, {}}; // v2: the bone indices
    format.flags = vertex_format_flag::kProgram;
}

// The push buffer: a constant upload (the cursor only), then the program.
void WritePushBuffer(ProgramTileState& state) {
    uint32_t* out = state.pushWords;
    *out++ = Method(kNv2aVpUploadConstId, 1);
    *out++ = 0;
    *out++ = Method(kNv2aVpUploadConst, 4);
    for (int i = 0; i < 4; ++i) *out++ = 0;
    *out++ = Method(kNv2aVpUploadInst, uint32_t(4 * demo::kPushBufferProgram.size()));
    for (const auto& instruction : demo::kPushBufferProgram) {
        for (uint32_t word : instruction) *out++ = word;
    }
    DecodeFvf(kFvfProgramInputs, &state.pushObject);
    state.pushObject.flags = vertex_format_flag::kProgram;
    // Tells how many words follow the object; it has to equal the number written above.
    state.pushObject.pushBufferWordCount = kPushWordCount;
}

// The object only points at the vertices, so they must outlive it; StopProgramTiles frees them
// separately.
void MakeVertexBufferObject(VertexBufferObject& object, const void* data) {
    object = {};
    object.words[0] = 1; // one reference
    object.words[1] = HostToGuest(data);
}

// The set low bit marks an object's address, as opposed to a plain FVF code such as 0x044. The
// object must therefore lie at an even address.
uint32_t Handle(const XboxVertexFormat& format) {
    return HostToGuest(&format) | 1;
}

// Writes a render state by its row, as the library's inline code does.
void WriteRenderState(uint8_t* base, uint32_t row, uint32_t value) {
    // A negative slot means the state has no place in the game's array, and the write is skipped
    // rather than landing before it.
    const int32_t slot = RenderStateSlotMap[row];
    if (slot >= 0) GuestStore<uint32_t>(base, kGuestRenderStateArray + 4 * uint32_t(slot), value);
}

// Draws with whatever program and vertex layout are selected at the time, so the caller selects
// them first.
void DrawQuad(X86Context& ctx, uint8_t* base, const ProgramTileState& state, demo::ProgramTile tile) {
    Stdcall(ctx, base, kDrawVerticesUP,
            {xbox_primitive::kQuadList, kQuadVertices, HostToGuest(state.quads[static_cast<uint32_t>(tile)]),
             sizeof(ProgramVertex)});
}

void DrawProgram(X86Context& ctx, uint8_t* base, const ProgramTileState& state, demo::ProgramTile tile, uint32_t slot) {
    Stdcall(ctx, base, kSelectVertexShader, {Handle(state.programInputs), slot});
    DrawQuad(ctx, base, state, tile);
}

} // namespace

bool SetUpProgramTiles(X86Context& ctx, uint8_t* base) {
    auto* state = static_cast<ProgramTileState*>(GuestHeap::Alloc(sizeof(ProgramTileState)));
    auto* skin = static_cast<SkinData*>(GuestHeap::AllocPhysical(sizeof(SkinData) + kPhysicalHeaderSize));
    // Either allocation can fail alone, so the one that succeeded is given back. gStateAddress
    // stays 0, which turns later draw and stop calls into no-ops.
    if (!state || !skin) {
        if (state) GuestHeap::Free(state);
        if (skin) GuestHeap::Free(skin);
        LogError("Demo", "No memory for the vertex-program tiles.");
        return false;
    }
    // The definition and the pixel-shader object are only partly filled below and rely on the rest
    // being zero.
    std::memset(static_cast<void*>(state), 0, sizeof *state);
    std::memset(static_cast<void*>(skin), 0, sizeof *skin);
    DecodeFvf(kFvfProgramInputs, &state->programInputs);
    state->programInputs.flags = vertex_format_flag::kProgram;
    DescribeSkinned(state->skinned);
    WritePushBuffer(*state);
    WriteProgramBlock(state->prebuiltProgram, demo::kPrebuiltVertexProgram);
    WriteProgramBlock(state->scaleProgram, demo::kBuiltInScaleProgram);
    WriteProgramBlock(state->blendProgram, demo::kBuiltInBlendProgram);
    WriteProgramBlock(state->skinnedProgram, demo::kSkinnedProgram);
    WriteProgramBlock(state->hazardProgram, demo::kHazardProgram);
    WriteProgramBlock(state->viewportProgram, demo::kViewportProgram);
    PixelShaderDefinition& d = state->definition;
    d.combinerCount = 1;
    // A is v0 and B is one, while C and D are zero, so the sum v0 * 1 + 0 * 0 is the vertex colour
    // unchanged. The alpha line does the same with the alpha channel.
    d.rgbInputs[0] = Inputs(kRegV0, kRegZero | kUnsignedInvert, kRegZero, kRegZero);
    d.rgbOutputs[0] = kSumToR0;
    d.alphaInputs[0] = Inputs(kRegV0 | kAlphaChannel, kRegZero | kUnsignedInvert | kAlphaChannel, kRegZero, kRegZero);
    d.alphaOutputs[0] = kSumToR0;
    state->pixelObject[kPixelShaderDefinitionAddressOffset / 4] = HostToGuest(&state->definition);
    std::memcpy(state->constants, demo::kProgramTileConstants.data(), sizeof state->constants);
    std::memcpy(state->gameViewportScale, demo::kGameViewportScale.data(), sizeof state->gameViewportScale);
    FillVertices(*state, *skin);
    MakeVertexBufferObject(state->skinVertices, skin->vertices);
    MakeVertexBufferObject(state->skinBones, skin->bones);
    state->skinData = HostToGuest(skin);

    // A program fills one slot per instruction from its start, so it must end before the next
    // start: the prebuilt, scale and blend programs have room for four instructions each, the
    // skinned and hazard ones for eight.
    for (auto [program, slot] : {std::pair {HostToGuest(state->prebuiltProgram), kPrebuiltSlot},
                                 {HostToGuest(state->scaleProgram), kScaleSlot},
                                 {HostToGuest(state->blendProgram), kBlendSlot},
                                 {HostToGuest(state->skinnedProgram), kSkinnedSlot},
                                 {HostToGuest(state->hazardProgram), kHazardSlot},
                                 {HostToGuest(state->viewportProgram), kViewportSlot}}) {
        Stdcall(ctx, base, kLoadVertexShaderProgram, {program, slot});
    }
    Stdcall(ctx, base, kLoadVertexShader, {Handle(state->pushObject), kPushBufferSlot});
    // Published last, so a draw never sees a half-built block.
    gStateAddress = HostToGuest(state);
    return true;
}

void DrawProgramTiles(X86Context& ctx, uint8_t* base) {
    const uint32_t address = gStateAddress;
    if (!address) return;
    auto& state = *GuestToHost<ProgramTileState>(address);
    using demo::ProgramTile;

    // One pixel shader for every tile (its translation taken without fog).
    WriteRenderState(base, render_state_row::kFogEnable, 0);
    Stdcall(ctx, base, kSetPixelShader, {HostToGuest(state.pixelObject)});
    // The first register and the source address travel in ecx and edx; only the word count goes on
    // the stack.
    ctx.ecx = kFirstGameConstant + demo::kProgramTileFirstConstant;
    ctx.edx = HostToGuest(state.constants);
    Stdcall(ctx, base, kSetVertexShaderConstantN, {uint32_t(demo::kProgramTileConstants.size()) * kWordsPerRegister});

    DrawProgram(ctx, base, state, ProgramTile::Prebuilt, kPrebuiltSlot);
    DrawProgram(ctx, base, state, ProgramTile::BuiltInScale, kScaleSlot);
    DrawProgram(ctx, base, state, ProgramTile::BuiltInBlend, kBlendSlot);

    // Two streams: positions and weights, then the bone indices.
    Stdcall(ctx, base, kSelectVertexShader, {Handle(state.skinned), kSkinnedSlot});
    Stdcall(ctx, base, kSetStreamSource, {0, HostToGuest(&state.skinVertices), sizeof(SkinVertex)});
    Stdcall(ctx, base, kSetStreamSource, {kBoneStream, HostToGuest(&state.skinBones), sizeof(SkinBones)});
    Stdcall(ctx, base, kDrawVertices, {xbox_primitive::kQuadList, 0, kQuadVertices});
    // Both streams are unbound after the draw, so the buffers are not left set when
    // StopProgramTiles destroys them.
    Stdcall(ctx, base, kSetStreamSource, {0, 0, 0});
    Stdcall(ctx, base, kSetStreamSource, {kBoneStream, 0, 0});

    DrawProgram(ctx, base, state, ProgramTile::Hazard, kHazardSlot);
    // DrawProgram would select the shared layout object; this tile needs the handle of the object
    // that carried its program.
    Stdcall(ctx, base, kSelectVertexShader, {Handle(state.pushObject), kPushBufferSlot});
    DrawQuad(ctx, base, state, ProgramTile::PushBuffer);

    // c[-38]: the host's viewport scale, then the game's own value.
    Stdcall(ctx, base, kSetShaderConstantMode, {0});
    DrawProgram(ctx, base, state, ProgramTile::HostViewport, kViewportSlot);
    // The mode changes before c[-38] is written, because in mode 0 the draw puts the host's scale
    // there. Scaled by c32, the host's (320, -240) gives 0.5 and 0.25 and the game's (160, -720)
    // gives 0.25 and 0.75, so the two tiles can be told apart.
    Stdcall(ctx, base, kSetShaderConstantMode, {demo::kNoReservedConstantsMode});
    // Added as signed numbers because the constant's index is negative.
    ctx.ecx = uint32_t(int32_t(kFirstGameConstant) + demo::kViewportScaleConstant);
    ctx.edx = HostToGuest(state.gameViewportScale);
    Stdcall(ctx, base, kSetVertexShaderConstant1, {});
    // The viewport program is still selected from the previous tile, so only the constant differs.
    DrawQuad(ctx, base, state, ProgramTile::GameViewport);
    // Back to mode 0, or later draws would keep the game's value in c[-38].
    Stdcall(ctx, base, kSetShaderConstantMode, {0});

    // Pre-transformed vertices: mode 1, the pass-through program.
    Stdcall(ctx, base, kSetVertexShader, {kFvfPreTransformed});
    Stdcall(ctx, base, kDrawVerticesUP,
            {xbox_primitive::kQuadList, kQuadVertices, HostToGuest(state.screenQuad), sizeof(ScreenVertex)});
    Stdcall(ctx, base, kSetPixelShader, {0});

    // Drawing happens every frame, but the message is logged once per run.
    static bool told = false;
    if (!told) {
        told = true;
        LogInfo("Demo", "Vertex-program tiles drawn: {}", demo::kProgramTileCount);
    }
}

void StopProgramTiles(X86Context& ctx, uint8_t* base) {
    const uint32_t address = gStateAddress;
    if (!address) return;
    auto& state = *GuestToHost<ProgramTileState>(address);
    // The buffer objects live inside the state block, so they are destroyed before it is freed.
    for (const VertexBufferObject* object : {&state.skinVertices, &state.skinBones})
        Stdcall(ctx, base, kDestroyResource, {HostToGuest(object)});
    // The vertex block's address is stored in the state, so it has to be read and freed first.
    GuestHeap::Free(GuestToHost(state.skinData));
    // With the address cleared, a further draw or stop returns at once instead of using freed
    // memory.
    gStateAddress = 0;
    GuestHeap::Free(&state);
}
