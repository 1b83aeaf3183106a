/*
 * Draws a row of small test quads through the game library's own shader entries. Setup builds two
 * vertex programs by patching a prebuilt one, writes them with the combiner definitions, constants
 * and vertices into one block of guest memory, and has the library load the programs. Each frame
 * the draw walks the tile table, setting program, fog, pixel shader and constants before each
 * quad, and finds its data by the same offsets setup used. Setup must therefore run first, with
 * the same block address. The library's pixel-constant setter is also implemented here, storing
 * colours in the render-state array that the direct-constant tile writes itself.
 */
#include "guest/demo_shader_tiles.h"

#include <bit>
#include <cstring>
#include <utility>

#include "base/log.h"
#include "d3d/pixel_shader_state.h"
#include "d3d/vertex_shader_state.h"
#include "gpu/render_command_queue.h"
#include "gpu/render_state_row.h"
#include "gpu/translate/pixel_shader_definition.h"
#include "gpu/translate/render_state_array.h"
#include "gpu/translate/vertex_program_decoder.h"
#include "gpu/translate/xbox_vertex_format.h"
#include "gpu/value_conversions.h"
#include "guest/demo_layout.h"
#include "guest/demo_vertex_programs.h"
#include "guest/demo_vertex_unit_routines.h"
#include "guest/guest_call_site.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

namespace {

// The library's routines the tiles call (demo_vertex_unit_routines.h).
using namespace demo::routine;

constexpr uint32_t kFvfProgramInputs = 0x142; // position, diffuse, one texture set: v0, v3, v9
// Where the two programs are loaded, by ShaderTileProgram.
constexpr uint32_t kProgramSlots[2] = {40, 50};
// The vertex-constant call takes its count in floats rather than registers, so the four registers
// the tiles set are passed as 4 x 4 = 16.
constexpr uint32_t kWordsPerRegister = 4;

// The library's constant registers: 0-7 C0 of stages 0-7, 8-15 C1, 16 and 17
// the final-combiner constants; the render-state slots that hold them.
constexpr uint32_t kC1Register = 8;
constexpr uint32_t kFc0Register = 16, kFc1Register = 17;
// Each base covers eight consecutive slots, one per stage: C0 takes 10 to 17 and C1 takes 18 to
// 25.
constexpr uint32_t kSlotPsConstant0 = 10, kSlotPsConstant1 = 18;
constexpr uint32_t kSlotFinalConstant0 = 43, kSlotFinalConstant1 = 44;

// Combiner words: an input byte is register | channel | mapping.
constexpr uint32_t kRegZero = 0x0, kRegC0 = 0x1, kRegC1 = 0x2, kRegV0 = 0x4, kRegR0 = 0xC;
constexpr uint32_t kAlphaChannel = 0x10;
constexpr uint32_t kUnsignedInvert = 0x20; // with register zero: one
constexpr uint32_t kSumToR0 = kRegR0 << 8; // outputs word: AB + CD into r0

// Packs the four combiner inputs with A in the top byte, for the sum A x B + C x D. Modulate's V0,
// C0, zero, zero gives 0x04010000. Each argument must fit in a byte, since nothing is masked.
constexpr uint32_t Inputs(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}

// A pixel-shader object: the definition's guest address at +8.
constexpr uint32_t kPixelShaderObjectBytes = 16;

// The vertex layout of FVF 0x142.
struct TileVertex {
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};
// The size doubles as the stride given to the draw routine, so padding or an added field would
// have to match the FVF's layout too: 12 bytes of position, 4 of colour and 8 of texture
// coordinates.
static_assert(sizeof(TileVertex) == 24);
constexpr uint32_t kQuadVertices = 4;

// The state block, laid out in 16-byte steps.
constexpr uint32_t Align(uint32_t n) {
    // Rounds up to a multiple of 16 and leaves exact multiples alone: 17 becomes 32, 16 stays 16.
    return (n + 15) & ~15u;
}
constexpr uint32_t kScaleInstructions = 3, kRelativeInstructions = 4;
// Each offset is built from the one before, so a region that grows moves all that follow it and
// the total size with them. The extra 4 in the program sizes is the count word that WriteProgram
// puts ahead of the instructions.
constexpr uint32_t kVertexObject = 0;
constexpr uint32_t kScaleProgram = Align(kVertexObject + sizeof(XboxVertexFormat));
constexpr uint32_t kRelativeProgram = Align(kScaleProgram + 4 + kScaleInstructions * sizeof(VertexProgramInstruction));
constexpr uint32_t kPixelObjects =
    Align(kRelativeProgram + 4 + kRelativeInstructions * sizeof(VertexProgramInstruction));
constexpr auto kCombinerCount = static_cast<uint32_t>(demo::ShaderTileCombiner::Count);
constexpr uint32_t kDefinitions = kPixelObjects + kCombinerCount * kPixelShaderObjectBytes;
constexpr uint32_t kVertexConstants = Align(kDefinitions + kCombinerCount * sizeof(PixelShaderDefinition));
constexpr uint32_t kPixelConstants = kVertexConstants + sizeof demo::kShaderTileVertexConstants;
// Each tile has two float4 constants, C0 then C1, so its pair starts at t x 32 and the six tiles
// take 192 bytes.
constexpr uint32_t kVertices = kPixelConstants + demo::kShaderTileCount * 2 * 16;
constexpr uint32_t kStateBytes = kVertices + demo::kShaderTileCount * kQuadVertices * sizeof(TileVertex);

// Replaces one bit field of an instruction and keeps its neighbours. A value wider than the field
// is cut to the field's width rather than spilling into other bits. The width must stay below 32
// for the shift that builds the mask.
void SetField(VertexProgramInstruction& words, VertexProgramField field, uint32_t value) {
    const VertexProgramFieldDescriptor& d = kVertexProgramFields[static_cast<size_t>(field)];
    const uint32_t mask = ((1u << d.width) - 1) << d.shift;
    words[d.word] = (words[d.word] & ~mask) | ((value << d.shift) & mask);
}

void SetSwizzle(VertexProgramInstruction& words, const VertexProgramField (&fields)[4], const uint32_t (&select)[4]) {
    for (uint32_t c = 0; c < 4; ++c) SetField(words, fields[c], select[c]);
}

constexpr VertexProgramField kASwizzle[4] = {VertexProgramField::ASwizzleX, VertexProgramField::ASwizzleY,
                                             VertexProgramField::ASwizzleZ, VertexProgramField::ASwizzleW};
constexpr VertexProgramField kBSwizzle[4] = {VertexProgramField::BSwizzleX, VertexProgramField::BSwizzleY,
                                             VertexProgramField::BSwizzleZ, VertexProgramField::BSwizzleW};
constexpr uint32_t kIdentity[4] = {0, 1, 2, 3};
constexpr uint32_t kAllX[4] = {0, 0, 0, 0};

// The prebuilt program's MOV oD0, v3 made a multiply by constant `reg`,
// read relative to a0.x when `relative`.
VertexProgramInstruction MultiplyDiffuse(uint32_t reg, bool relative) {
    // Starting from a copy keeps the prebuilt instruction's A operand (v3) and its oD0 output, so
    // only the operation and the B operand need patching.
    VertexProgramInstruction mul = demo::kPrebuiltVertexProgram[1];
    SetField(mul, VertexProgramField::MacOpcode, static_cast<uint32_t>(VertexMacOp::Mul));
    SetField(mul, VertexProgramField::BKind, static_cast<uint32_t>(VertexSourceKind::Constant));
    // Negate, swizzle and relative addressing are set explicitly so that the result doesn't depend
    // on what the copied instruction held there.
    SetField(mul, VertexProgramField::BNegate, 0);
    SetSwizzle(mul, kBSwizzle, kIdentity);
    // The instruction stores constant indices with a bias, so register c0 is encoded as the bias
    // itself and c1 as one more.
    SetField(mul, VertexProgramField::ConstantIndex, reg + uint32_t(kVertexConstantBias));
    SetField(mul, VertexProgramField::RelativeAddressing, relative ? 1 : 0);
    return mul;
}

// ARL a0.x, c1.x: the prebuilt program's MOV oPos, v0 with a constant
// operand and no output.
VertexProgramInstruction LoadAddress() {
    VertexProgramInstruction arl = demo::kPrebuiltVertexProgram[0];
    SetField(arl, VertexProgramField::MacOpcode, static_cast<uint32_t>(VertexMacOp::Arl));
    SetField(arl, VertexProgramField::AKind, static_cast<uint32_t>(VertexSourceKind::Constant));
    // ARL takes a single scalar, so x is selected for all four components.
    SetSwizzle(arl, kASwizzle, kAllX);
    SetField(arl, VertexProgramField::ConstantIndex, 1 + uint32_t(kVertexConstantBias));
    // The copied instruction writes oPos; with the mask left in place, the address load would
    // write the position output as well.
    SetField(arl, VertexProgramField::OutputWriteMask, 0);
    return arl;
}

// Writes a program as LoadVertexShaderProgram reads it: the count, then the words.
template <size_t N>
void WriteProgram(uint8_t* base, uint32_t at, const VertexProgramInstruction (&program)[N]) {
    GuestStore<uint32_t>(base, at, uint32_t(N) << kProgramCountShift);
    std::memcpy(base + at + 4, program, sizeof program);
}

// Builds a one-stage definition. Fields not set here stay zero from the initialiser. The alpha
// inputs are the same for all combiners, v0.a x C0.a, and only the rgb inputs differ.
PixelShaderDefinition Definition(demo::ShaderTileCombiner combiner) {
    PixelShaderDefinition d {};
    d.combinerCount = 1;
    switch (combiner) {
    case demo::ShaderTileCombiner::Modulate: d.rgbInputs[0] = Inputs(kRegV0, kRegC0, kRegZero, kRegZero); break;
    case demo::ShaderTileCombiner::ModulateAdd:
        // Inverted zero reads as one, so the second product is C1 x 1 and the stage sums v0 x C0 +
        // C1. For tile 2, red is about 0.753 x 0.502 + 0.251 = 0.63.
        d.rgbInputs[0] = Inputs(kRegV0, kRegC0, kRegC1, kRegZero | kUnsignedInvert);
        break;
    case demo::ShaderTileCombiner::Fogged:
        d.rgbInputs[0] = Inputs(kRegV0, kRegZero | kUnsignedInvert, kRegZero, kRegZero);
        break;
    case demo::ShaderTileCombiner::Count: break;
    }
    d.rgbOutputs[0] = kSumToR0;
    d.alphaInputs[0] = Inputs(kRegV0 | kAlphaChannel, kRegC0 | kAlphaChannel, kRegZero, kRegZero);
    d.alphaOutputs[0] = kSumToR0;
    return d;
}

// Fills four vertices, going round the quad from the top left corner. Tile 2 runs from x = 40 + 2
// x 48 = 136 to 172 and from y = 220 to 260, which leaves a gap of 12 pixels before tile 3.
void WriteQuad(TileVertex* out, uint32_t tile) {
    const float left = float(demo::kShaderTileLeft + tile * demo::kShaderTileStep);
    const float right = left + float(demo::kShaderTileWidth);
    const float top = float(demo::kShaderTileTop), bottom = top + float(demo::kShaderTileHeight);
    const uint32_t c = demo::kShaderTileDiffuse;
    // Screen pixels: the host's screen-space constants (212, 213) take the
    // programs' oPos back to clip space.
    out[0] = {left, top, 0.0f, c, 0.0f, 0.0f};
    out[1] = {right, top, 0.0f, c, 1.0f, 0.0f};
    out[2] = {right, bottom, 0.0f, c, 1.0f, 1.0f};
    out[3] = {left, bottom, 0.0f, c, 0.0f, 1.0f};
}

// Takes floats in r, g, b, a order and packs them as 0xAARRGGBB. Tile 0's C0 of {1, 0.5, 0.25, 1}
// becomes 0xFFFF8040. Values outside 0 to 1 are clamped by ConstantByte.
uint32_t PackedColour(const float* rgba) {
    return demo::ConstantByte(rgba[3]) << 24 | demo::ConstantByte(rgba[0]) << 16 | demo::ConstantByte(rgba[1]) << 8 |
           demo::ConstantByte(rgba[2]);
}

uint32_t RenderStateAddress(uint32_t slot) {
    return kGuestRenderStateArray + 4 * slot;
}

} // namespace

void WriteRenderState(uint8_t* base, uint32_t row, uint32_t value) {
    // The map turns a row into the library's slot, and a negative entry means the row has none.
    // The row itself isn't range-checked, so callers must pass one that the map covers.
    const int32_t slot = RenderStateSlotMap[row];
    if (slot >= 0) GuestStore<uint32_t>(base, RenderStateAddress(uint32_t(slot)), value);
}

uint32_t ShaderTileStateBytes() {
    return kStateBytes;
}

void SetUpShaderTiles(X86Context& ctx, uint8_t* base, uint32_t state) {
    auto* format = GuestToHost<XboxVertexFormat>(base, state + kVertexObject);
    DecodeFvf(kFvfProgramInputs, format);
    // This assignment replaces whatever flags the FVF decode left, so it has to come after
    // DecodeFvf.
    format->flags = vertex_format_flag::kProgram;
    const auto& prebuilt = demo::kPrebuiltVertexProgram;
    const VertexProgramInstruction scale[kScaleInstructions] = {
        prebuilt[0], MultiplyDiffuse(demo::ShaderTileVertexRegister(demo::ShaderTileProgram::Scale), false),
        prebuilt[2]};
    // The address load has to precede the multiply that uses it: c1.x is 2, so a relative read
    // with base register 1 lands on c3.
    const VertexProgramInstruction relative[kRelativeInstructions] = {LoadAddress(), prebuilt[0],
                                                                      MultiplyDiffuse(1, true), prebuilt[2]};
    WriteProgram(base, state + kScaleProgram, scale);
    WriteProgram(base, state + kRelativeProgram, relative);
    // The loader is given guest addresses, so both programs must already be written to the block.
    // Slots 40 and 50 are the ones DrawShaderTiles selects later.
    for (auto [program, slot] : {std::pair {kScaleProgram, kProgramSlots[0]}, {kRelativeProgram, kProgramSlots[1]}})
        CallGuestFromGuest(ctx, base, kLoadVertexShaderProgram, {state + program, slot}, GuestConvention::Stdcall);
    for (uint32_t i = 0; i < kCombinerCount; ++i) {
        const uint32_t definition = state + kDefinitions + i * uint32_t(sizeof(PixelShaderDefinition));
        const PixelShaderDefinition words = Definition(static_cast<demo::ShaderTileCombiner>(i));
        std::memcpy(base + definition, &words, sizeof words);
        // The object refers to its definition by absolute guest address, so the block can't be
        // moved after setup.
        GuestStore<uint32_t>(base,
                             state + kPixelObjects + i * kPixelShaderObjectBytes + kPixelShaderDefinitionAddressOffset,
                             definition);
    }
    std::memcpy(base + state + kVertexConstants, demo::kShaderTileVertexConstants.data(),
                sizeof demo::kShaderTileVertexConstants);
    for (uint32_t t = 0; t < demo::kShaderTileCount; ++t) {
        std::memcpy(base + state + kPixelConstants + t * 32, demo::kShaderTiles[t].c0.data(), 16);
        std::memcpy(base + state + kPixelConstants + t * 32 + 16, demo::kShaderTiles[t].c1.data(), 16);
        WriteQuad(GuestToHost<TileVertex>(base, state + kVertices) + t * kQuadVertices, t);
    }
}

void DrawShaderTiles(X86Context& ctx, uint8_t* base, uint32_t state) {
    // The low bit marks the handle as a shader object rather than an FVF code, which requires the
    // object's address to be even.
    const uint32_t handle = (state + kVertexObject) | 1;
    // The first register and the data address travel in ecx and edx, and only the count goes on
    // the stack. Both must be set right before this call, as other guest calls may change them.
    ctx.ecx = kFirstGameConstant;
    ctx.edx = state + kVertexConstants;
    CallGuestFromGuest(ctx, base, kSetVertexShaderConstantN,
                       {uint32_t(demo::kShaderTileVertexConstants.size()) * kWordsPerRegister},
                       GuestConvention::Stdcall);
    // The fog the fogged tile uses; D3DRS_FOGENABLE follows each tile (with
    // fog off the default final combiner gives r0).
    WriteRenderState(base, render_state_row::kFogTableMode, demo::kShaderTileFogTableMode);
    // The render-state array holds raw 32-bit words, so floats are stored as their bit patterns,
    // not converted: 2.0f goes in as 0x40000000.
    WriteRenderState(base, render_state_row::kFogStart, std::bit_cast<uint32_t>(demo::kShaderTileFogStart));
    WriteRenderState(base, render_state_row::kFogEnd, std::bit_cast<uint32_t>(demo::kShaderTileFogEnd));
    WriteRenderState(base, render_state_row::kFogColor, demo::kShaderTileFogColour);
    uint32_t constantSends = 0;
    for (uint32_t t = 0; t < demo::kShaderTileCount; ++t) {
        const demo::ShaderTile& tile = demo::kShaderTiles[t];
        // Selects a program only when it differs from the previous tile's. The first tile selects
        // regardless, so a frame doesn't rely on what was left selected before. With the present
        // table this happens twice, at tiles 0 and 4.
        if (t == 0 || tile.program != demo::kShaderTiles[t - 1].program) {
            CallGuestFromGuest(ctx, base, kSelectVertexShader,
                               {handle, kProgramSlots[static_cast<uint32_t>(tile.program)]}, GuestConvention::Stdcall);
            FlushVertexShaderConstants(CurrentRenderCommandBatch());
        }
        WriteRenderState(base, render_state_row::kFogEnable, tile.fog ? 1 : 0);
        const uint32_t object = state + kPixelObjects + static_cast<uint32_t>(tile.combiner) * kPixelShaderObjectBytes;
        CallGuestFromGuest(ctx, base, kSetPixelShader, {object}, GuestConvention::Stdcall);
        const uint32_t values = state + kPixelConstants + t * 32;
        if (t == demo::kDirectConstantTile) {
            // As the library's inline code does: the render state, then the block.
            GuestStore<uint32_t>(base, RenderStateAddress(kSlotPsConstant0), PackedColour(tile.c0.data()));
            // Only the low byte of the result counts as the answer. The render state must be
            // stored before this call, or the block would be computed from the previous C0.
            if (ComputePixelShaderConstants(PixelShaderConstantBlock) & 0xFF) PixelShaderConstantsSent = 0;
        } else {
            CallGuestFromGuest(ctx, base, kSetPixelShaderConstant, {0, values, 1}, GuestConvention::Stdcall);
            // Only ModulateAdd reads C1, so the other tiles leave register 8 as it was.
            if (tile.combiner == demo::ShaderTileCombiner::ModulateAdd)
                CallGuestFromGuest(ctx, base, kSetPixelShaderConstant, {kC1Register, values + 16, 1},
                                   GuestConvention::Stdcall);
        }
        // Adds one when the constants are still marked unsent. It has to be read before the flush
        // below, which deals with that mark.
        constantSends += PixelShaderConstantsSent == 0;
        FlushPixelShaderConstants(CurrentRenderCommandBatch());
        // Through the library's draw routine, whose state flush writes the
        // screen-space and texture-scale registers the program's last steps
        // read.
        const uint32_t vertices = state + kVertices + t * kQuadVertices * uint32_t(sizeof(TileVertex));
        CallGuestFromGuest(ctx, base, demo::kDrawVerticesUPRoutine,
                           {xbox_primitive::kQuadList, kQuadVertices, vertices, uint32_t(sizeof(TileVertex))},
                           GuestConvention::Stdcall);
    }
    CallGuestFromGuest(ctx, base, kSetPixelShader, {0}, GuestConvention::Stdcall);
    // The message appears once per process, so its count describes the first frame drawn.
    static bool told = false;
    if (!told) {
        told = true;
        LogInfo("Demo", "Shader tiles drawn: {}, pixel constants sent {} times", demo::kShaderTileCount, constantSends);
    }
}

// The library's SetPixelShaderConstant (stdcall: first register, values,
// count): each float4 becomes a packed colour in the render state of its
// register.
void sub_0x003DC790(X86Context& ctx, uint8_t* base) {
    const uint32_t first = GuestArg(ctx, base, 0), values = GuestArg(ctx, base, 1), count = GuestArg(ctx, base, 2);
    for (uint32_t i = 0; i < count; ++i) {
        // Registers map onto three separate slot ranges: 3 goes to slot 13, 8 to slot 18 and 17 to
        // slot 44.
        const uint32_t reg = first + i;
        float rgba[4];
        std::memcpy(rgba, base + values + 16 * i, sizeof rgba);
        uint32_t slot;
        if (reg < kC1Register) {
            slot = kSlotPsConstant0 + reg;
        } else if (reg < kFc0Register) {
            slot = kSlotPsConstant1 + reg - kC1Register;
        } else if (reg == kFc0Register) {
            slot = kSlotFinalConstant0;
        } else if (reg == kFc1Register) {
            slot = kSlotFinalConstant1;
        } else {
            // A register past 17 has no slot and is skipped, while the rest of the range is still
            // handled. A count of zero stores nothing.
            continue;
        }
        GuestStore<uint32_t>(base, RenderStateAddress(slot), PackedColour(rgba));
    }
    // Under stdcall the callee removes its own arguments, so the 3 here must match the number read
    // at the top.
    GuestReturnStdcall(ctx, 3);
}
TW_TRANSLATED_FUNCTION(0x003DC790, sub_0x003DC790)
