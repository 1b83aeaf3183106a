/*
 * Builds the tiles' vertices, lights, material and blend matrix in one block of guest memory, then
 * draws them through the game library's routines. SetUpLitTiles fills the block and hands its
 * lights to the library; DrawLitTiles reads the same block each time, so setup must come first and
 * both need the same address. The block has to stay in place between draws, because the library is
 * given guest addresses inside it. Render states and stage words are changed directly in the
 * device's arrays, so the draw saves them first and puts them back at the end.
 */
#include "guest/demo_lit_tiles.h"

#include <array>
#include <cstring>

#include "base/log.h"
#include "d3d/device_state_entries.h"
#include "d3d/fixed_function_vertex_state.h"
#include "d3d/transform_matrices.h"
#include "gpu/render_state_row.h"
#include "gpu/translate/render_state_array.h"
#include "gpu/translate/xbox_vertex_format.h"
#include "gpu/value_conversions.h"
#include "guest/demo_layout.h"
#include "guest/guest_call_site.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"

namespace {

namespace row = render_state_row;

// The game library's routines the tiles call (the host's entries replace them).
constexpr uint32_t kSetLightRoutine = 0x003D08B0;    // stdcall (index, light)
constexpr uint32_t kLightEnableRoutine = 0x003D0B70; // stdcall (index, enable)
constexpr uint32_t kSetMaterialRoutine = 0x003CFDF0; // stdcall (material)
using demo::kDrawVerticesUPRoutine;

// The light indices the tiles use: kLitTileLights[i] is light kFirstLight + i.
constexpr uint32_t kFirstLight = 10;
// Taken from the table's length, so a light added there gets its own record in the state block and
// its own SetLight call. The indices in a tile's lights must stay below this count.
constexpr uint32_t kLightCount = std::size(demo::kLitTileLights);

// Xbox vertex data types of the tiles' description.
constexpr uint32_t kTypeFloat1 = demo::xbox_type::kFloat1;
constexpr uint32_t kTypeFloat3 = demo::xbox_type::kFloat3;
constexpr uint32_t kTypeColour = demo::xbox_type::kColour;
constexpr uint32_t kQuadVertices = 4;
// The header's tile centres divide by 320 and 240, half of these sizes; change them together or
// the lights no longer sit in front of their tiles.
constexpr float kBackBufferWidth = 640.0f, kBackBufferHeight = 480.0f;

// Texture-stage words 12-20 of stage 0 while the tiles draw: colour and
// alpha select the diffuse colour (operation 2 with argument 0).
constexpr uint32_t kStageWordColourOp = 12, kStageCombinerWords = 9;
constexpr std::array<uint32_t, kStageCombinerWords> kSelectDiffuse = {2, 1, 0, 1, 2, 1, 0, 1, 1};

// A vertex: position, blend weight, normal (towards the camera), diffuse and
// specular colours.
struct LitVertex {
    float x, y, z;
    float weight;
    float nx, ny, nz;
    uint32_t diffuse, specular;
};
// This size is also the stride given to the draw, and the offsets go into the vertex description,
// so the layout must hold no padding.
static_assert(sizeof(LitVertex) == 36);

// The state block in guest memory.
struct LitTileState {
    XboxVertexFormat format;
    XboxLight lights[kLightCount];
    XboxMaterial material;
    TransformMatrix blendWorld; // world matrix 1 of the blended tile
    LitVertex vertices[demo::kLitTileCount][kQuadVertices];
};

// The render states the tiles write, put back afterwards.
constexpr uint32_t kTouchedRows[] = {row::kLighting,
                                     row::kColorVertex,
                                     row::kDiffuseMaterialSource,
                                     row::kAmbientMaterialSource,
                                     row::kSpecularMaterialSource,
                                     row::kEmissiveMaterialSource,
                                     row::kAmbient,
                                     row::kSpecularEnable,
                                     row::kTwoSidedLighting,
                                     row::kVertexBlend,
                                     row::kFogEnable,
                                     row::kFogTableMode,
                                     row::kFogColor};

uint32_t Stdcall(X86Context& ctx, uint8_t* base, uint32_t address, std::initializer_list<uint32_t> args) {
    return CallGuestFromGuest(ctx, base, address, args, GuestConvention::Stdcall);
}

// The device's render-state array by row, as the library's inline code
// reads and writes it.
uint32_t ReadState(uint32_t r) {
    // A negative slot means the row has no place in the array. Such a row, or a missing array,
    // reads as 0 and its write is dropped, so saving and restoring it does no harm.
    const int32_t slot = RenderStateSlotMap[r];
    return GuestRenderStates && slot >= 0 ? GuestRenderStates[slot] : 0;
}
void WriteState(uint32_t r, uint32_t value) {
    const int32_t slot = RenderStateSlotMap[r];
    if (GuestRenderStates && slot >= 0) GuestRenderStates[slot] = value;
}

// Copies a table entry into the console's record; members without a counterpart in the table keep
// the empty record's values.
XboxLight LightRecord(const demo::LitTileLight& l) {
    XboxLight light {};
    light.type = l.type;
    std::memcpy(light.diffuse, l.diffuse, sizeof l.diffuse);
    std::memcpy(light.position, l.position, sizeof l.position);
    std::memcpy(light.direction, l.direction, sizeof l.direction);
    light.range = l.range, light.falloff = l.falloff;
    light.attenuation0 = l.attenuation0, light.attenuation1 = l.attenuation1, light.attenuation2 = l.attenuation2;
    light.theta = l.theta, light.phi = l.phi;
    return light;
}

// Writes the four corners clockwise from the top left, the order the quad list draws them in. The
// blended tile starts 16 pixels further left: its left edge of 576 becomes 560, and the vertex
// blend brings it back when drawn.
void WriteTile(LitVertex* out, const demo::LitTile& tile, bool blended) {
    const float shift = blended ? float(demo::kLitTileBlendShift) : 0.0f;
    const float left = float(tile.left) - shift, top = float(tile.top);
    const float right = left + float(demo::kLitTileSide), bottom = top + float(demo::kLitTileSide);
    const float xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
    for (uint32_t i = 0; i < kQuadVertices; ++i) {
        // Pixels become clip space, with y flipped because pixel rows count downwards. For the
        // first tile, left 384 gives 384 / 320 - 1 = 0.2 and top 428 gives 1 - 428 / 240, about
        // -0.783.
        out[i] = {xs[i] / (kBackBufferWidth / 2.0f) - 1.0f,
                  1.0f - ys[i] / (kBackBufferHeight / 2.0f),
                  demo::kLitTileDepth,
                  demo::kLitTileBlendWeight,
                  0.0f,
                  0.0f,
                  -1.0f,
                  tile.vertexColour,
                  tile.vertexSpecular};
    }
}

} // namespace

uint32_t LitTileStateBytes() {
    return sizeof(LitTileState);
}

void SetUpLitTiles(X86Context& ctx, uint8_t* base, uint32_t address) {
    auto* state = GuestToHost<LitTileState>(base, address);
    std::memset(static_cast<void*>(state), 0, sizeof *state);
    XboxVertexFormat& format = state->format;
    // Each slot is marked unused explicitly rather than left at the zero from the memset; the five
    // slots the vertex carries are then filled in.
    for (VertexAttributeSlot& slot : format.slots) slot.type = kXboxVertexTypeNone;
    format.slots[vertex_slot::kPosition] = {0, offsetof(LitVertex, x), kTypeFloat3, 0, 0, {}};
    format.slots[vertex_slot::kBlendWeights] = {0, offsetof(LitVertex, weight), kTypeFloat1, 0, 0, {}};
    format.slots[vertex_slot::kNormal] = {0, offsetof(LitVertex, nx), kTypeFloat3, 0, 0, {}};
    format.slots[vertex_slot::kDiffuse] = {0, offsetof(LitVertex, diffuse), kTypeColour, 0, 0, {}};
    format.slots[vertex_slot::kSpecular] = {0, offsetof(LitVertex, specular), kTypeColour, 0, 0, {}};
    for (uint32_t i = 0; i < kLightCount; ++i) {
        state->lights[i] = LightRecord(demo::kLitTileLights[i]);
        // The library gets the record's guest address, not the host pointer. Table entries 0 to 3
        // become lights 10 to 13, which stay disabled here until a tile's draw enables them.
        Stdcall(ctx, base, kSetLightRoutine, {kFirstLight + i, HostToGuest(&state->lights[i])});
    }
    std::memcpy(state->material.diffuse, demo::kLitTileMaterialDiffuse, sizeof state->material.diffuse);
    std::memcpy(state->material.ambient, demo::kLitTileMaterialAmbient, sizeof state->material.ambient);
    std::memcpy(state->material.emissive, demo::kLitTileMaterialEmissive, sizeof state->material.emissive);
    // World 1 moves the blended tile's vertices twice their shift to the right.
    state->blendWorld = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Element 12 is the x translation, in clip units: 2 * 16 / 320 = 0.1. At weight one half the
    // vertex moves 0.05, which is 16 pixels, so the left edge goes from 0.75 to 0.8, pixel 576
    // again.
    state->blendWorld[12] = 2.0f * float(demo::kLitTileBlendShift) / (kBackBufferWidth / 2.0f);
    for (uint32_t t = 0; t < demo::kLitTileCount; ++t)
        WriteTile(state->vertices[t], demo::kLitTiles[t], t == demo::kLitTileBlended);
}

void DrawLitTiles(X86Context& ctx, uint8_t* base, uint32_t address) {
    auto* state = GuestToHost<LitTileState>(base, address);
    uint32_t saved[std::size(kTouchedRows)];
    // Every row written below must be listed in kTouchedRows, otherwise its value would leak into
    // the rest of the frame.
    for (size_t i = 0; i < std::size(kTouchedRows); ++i) saved[i] = ReadState(kTouchedRows[i]);
    // Stays null when the device has no stage array yet; the save, the change and the restore are
    // then all skipped together.
    uint32_t* stage0 = GuestTextureStageStates ? GuestTextureStageStates + kStageWordColourOp : nullptr;
    std::array<uint32_t, kStageCombinerWords> savedStage {};
    if (stage0) {
        std::memcpy(savedStage.data(), stage0, sizeof savedStage);
        std::memcpy(stage0, kSelectDiffuse.data(), sizeof kSelectDiffuse);
    }
    Stdcall(ctx, base, demo::kSetTextureRoutine, {0, 0});

    // The description's guest address is passed with its low bit set, so the state block must lie
    // at an even address for the address itself to remain recoverable.
    Stdcall(ctx, base, demo::kSetVertexShaderRoutine, {HostToGuest(&state->format) | 1});
    Stdcall(ctx, base, kSetMaterialRoutine, {HostToGuest(&state->material)});
    Stdcall(ctx, base, demo::kSetTransformRoutine, {kTransformFirstWorld + 1, HostToGuest(&state->blendWorld)});
    WriteState(row::kAmbient, demo::kLitTileAmbient);
    WriteState(row::kSpecularEnable, 0);
    WriteState(row::kSpecularMaterialSource, 0);
    WriteState(row::kEmissiveMaterialSource, 0);
    WriteState(row::kFogTableMode, 0);
    WriteState(row::kFogColor, demo::kLitTileFogColour);
    for (uint32_t t = 0; t < demo::kLitTileCount; ++t) {
        const demo::LitTile& tile = demo::kLitTiles[t];
        WriteState(row::kLighting, tile.lighting ? 1 : 0);
        // Vertex colours are switched on if either source asks for them; a source left at 0 still
        // takes the material. The directional tile has sources 1 and 0, so only its diffuse comes
        // from the vertices.
        WriteState(row::kColorVertex, tile.diffuseSource || tile.ambientSource ? 1 : 0);
        WriteState(row::kDiffuseMaterialSource, tile.diffuseSource);
        WriteState(row::kAmbientMaterialSource, tile.ambientSource);
        WriteState(row::kTwoSidedLighting, tile.twoSided ? 1 : 0);
        WriteState(row::kVertexBlend, tile.vertexBlend);
        WriteState(row::kFogEnable, tile.vertexFog ? 1 : 0);
        // Maps table indices to device lights: the general tile's 2 and 3 enable lights 12 and 13.
        // Unlit tiles have a count of 0 and skip both loops.
        for (uint32_t i = 0; i < tile.lightCount; ++i)
            Stdcall(ctx, base, kLightEnableRoutine, {kFirstLight + tile.lights[i], 1});
        Stdcall(ctx, base, kDrawVerticesUPRoutine,
                {xbox_primitive::kQuadList, kQuadVertices, HostToGuest(state->vertices[t]), sizeof(LitVertex)});
        // Switched off before the next tile, which would otherwise be lit by these as well as its
        // own.
        for (uint32_t i = 0; i < tile.lightCount; ++i)
            Stdcall(ctx, base, kLightEnableRoutine, {kFirstLight + tile.lights[i], 0});
    }
    // Uses the same order as the save, so saved[i] returns to its own row. The texture, vertex
    // description, material and world matrix 1 are not part of this and stay as set above.
    for (size_t i = 0; i < std::size(kTouchedRows); ++i) WriteState(kTouchedRows[i], saved[i]);
    if (stage0) std::memcpy(stage0, savedStage.data(), sizeof savedStage);
    // The draw runs every frame, so this flag keeps the message to one line per run.
    static bool told = false;
    if (!told) {
        told = true;
        LogInfo("Demo", "Lit tiles drawn: {}", demo::kLitTileCount);
    }
}
