// The record every piece of GPU work travels in from the game threads to the
// render thread: 104 bytes, a type code and that type's parameters at fixed
// offsets. Producers and the render thread agree on every byte, so each
// offset is checked at compile time below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "gpu/shared_constants.h"
#include "plume/render_interface.h"

// Host records the commands point at (defined with the resource records and
// the graphics translation). The common head of every resource record (six
// Xbox header words, reference count, kind) is GuestResource.
struct GuestResource;
struct GuestTexture;
struct GuestSurface;
struct GuestBuffer;
struct GuestShader;
struct VertexDeclaration;

// Command codes. 7 and 14 carry no command; 3 and 4 are the same command.
enum class RenderCommandType : uint32_t {
    SetRenderState = 0,
    ReleaseResource = 1,
    UploadTexture = 2,
    UploadBuffer = 3,
    UploadBufferSecond = 4, // handled exactly as UploadBuffer
    DrawImGui = 5,
    Present = 6,
    Unused7 = 7,
    SetRenderTarget = 8,
    SetDepthStencil = 9,
    Clear = 10,
    SetViewport = 11,
    SetTexture = 12,
    SetTextureStageState = 13,
    Unused14 = 14,
    SetVertexShaderConstants = 15,
    SetFixedFunctionVertexShader = 16,
    SetPixelShaderConstants = 17,
    InstallPipeline = 18,
    DrawPrimitive = 19,
    DrawIndexedPrimitive = 20,
    DrawPrimitiveUP = 21,
    SetVertexDeclaration = 22,
    SetVertexShader = 23,
    SetStreamSource = 24,
    SetStreamSourceUP = 25,
    SetIndices = 26,
    SetPixelShader = 27,
    CopyBufferRange = 28,
    Count = 29,
};

// Parameter views, one per type. Each lies at byte 8 of the record; the
// comments give the record offset of the first field. Bytes a type does not
// list are unspecified and never read.
namespace render_command {

struct NoParameters {}; // DrawImGui and the codes without a command

struct SetRenderState { // 8
    uint32_t row;       // row of the render-state table (57-166 are sent)
    uint32_t value;     // the game's value for that row
};
struct ReleaseResource {   // 8
    GuestResource* record; // its kind word says which record it is
};
struct UploadTexture {       // 8
    GuestTexture* texture;   // whose CPU copy is uploaded
    const uint32_t* palette; // P8: a copy of the palette in staging memory (null: none recorded)
    uint32_t paletteEntries; // A8R8G8B8 entries at `palette`
};
struct UploadBuffer { // 8
    GuestBuffer* buffer;
};
struct Present {  // 8
    uint8_t wait; // 1 when the caller waits for this frame to complete
};
struct SetTarget {         // 8, SetRenderTarget and SetDepthStencil
    GuestSurface* surface; // null: none
};
struct Clear {      // 8
    uint32_t flags; // a low byte of 0x10 or more clears colour, bit 0 depth
    float color[4]; // RGBA, each 0..1
    float depth;
    uint32_t stencil;
};
struct SetViewport { // 8
    float x, y, width, height;
    float minDepth, maxDepth;
    uint8_t fixedFunction;
};
struct SetTexture { // 8
    uint32_t stage; // 0-15 (the game uses 0-3)
    uint32_t unused;
    GuestTexture* texture; // its replacement texture when it has one; null: none
    uint8_t fixedFunction; // recalculate the fixed-function texture-coordinate scales
};
// The stage's sampler words, its nine combiner words and seven further stage
// words, all as the game's D3D stage states (float states as their bits).
struct SetTextureStageState { // 8
    uint32_t addressU, addressV, addressW;
    uint32_t magFilter, minFilter, mipFilter;
    uint32_t borderColor; // 0xAARRGGBB
    uint32_t colorOp, colorArg0, colorArg1, colorArg2;
    uint32_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
    uint32_t resultArg;
    uint32_t textureTransformFlags;
    uint32_t alphaKill;
    uint32_t texCoordIndex; // low two bits pick the coordinate set; above 0xFFFF: generated
    uint32_t bumpEnvMat00, bumpEnvMat01, bumpEnvMat10, bumpEnvMat11;
    uint32_t stage; // 0-3
};
// Words 12-20 of a stage-state command at stage 0's defaults.
inline void SetDefaultStage0Combiner(SetTextureStageState& s) {
    static_assert(offsetof(SetTextureStageState, resultArg) - offsetof(SetTextureStageState, colorOp) ==
                  sizeof kStage0CombinerDefaults - 4);
    std::memcpy(&s.colorOp, kStage0CombinerDefaults, sizeof kStage0CombinerDefaults);
}
struct SetVertexShaderConstants { // 8
    const float* constants;       // float4 run in the producer's staging memory
    uint32_t firstRegister;
    uint32_t registerCount;
    uint8_t fixedFunctionBank; // non-zero: the fixed-function bank
};
struct SetFixedFunctionVertexShader { // 8
    uint64_t shaderHash;              // of the chosen fixed-function vertex variant; 0: the general shader
};
struct SetPixelShaderConstants { // 8
    const float* constants;
    uint32_t firstRegister;
    uint32_t registerCount;
};
struct InstallPipeline { // 8
    uint64_t hash;
    plume::RenderPipeline* pipeline; // owned by the render thread from here on
};
struct DrawPrimitive { // 8
    uint32_t primitiveType;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint8_t fixedFunction;
};
struct DrawIndexedPrimitive { // 8
    uint32_t primitiveType;
    int32_t baseVertex; // added to every index
    uint32_t firstIndex;
    uint32_t indexCount;
    uint8_t notRead[16];
    uint8_t fixedFunction;
};
struct DrawPrimitiveUP { // 8
    uint32_t primitiveType;
    uint32_t vertexCount;
    const void* vertices; // in staging memory
    uint32_t byteSize;
    uint32_t stride;
    uint8_t fixedFunction;
    uint8_t pushBuffer; // 2 for the vertices of a push-buffer routine, else 0
};
struct SetVertexDeclaration { // 8
    const VertexDeclaration* declaration;
};
struct SetVertexShader {          // 8
    GuestShader* shader;          // the program's record in mode 2; else the handle's host address (an identity)
    uint32_t fixedFunctionRecord; // the vertex-shader handle (guest address of its record, or an FVF code)
    uint32_t programmable;        // VertexShaderMode: 0 fixed function, 1 pre-transformed, 2 program
};
struct SetStreamSource { // 8
    uint32_t stream;     // 0-15
    uint32_t unused;
    GuestBuffer* buffer; // null: none
    uint32_t stride;
};
struct SetStreamSourceUP { // 8
    uint32_t stream;
    uint32_t unused;
    const void* vertices; // in staging memory
    uint32_t byteSize;
    uint32_t stride;
};
struct SetIndices {           // 8
    GuestBuffer* indexBuffer; // null: none
};
struct SetPixelShader { // 8
    GuestShader* shader;
    uint8_t noPixelShader; // 1: the fixed-function combiner is used
};
struct CopyBufferRange { // 8
    GuestBuffer* destination;
    const plume::RenderBuffer* sourceBuffer; // with sourceOffset: a RenderBufferReference into upload memory
    uint64_t sourceOffset;
    uint32_t byteCount;

    plume::RenderBufferReference source() const { return {sourceBuffer, sourceOffset}; }
};

} // namespace render_command

struct alignas(8) RenderCommand {
    RenderCommandType type;
    uint32_t unused;
    union {
        render_command::NoParameters none;
        render_command::SetRenderState setRenderState;
        render_command::ReleaseResource releaseResource;
        render_command::UploadTexture uploadTexture;
        render_command::UploadBuffer uploadBuffer; // UploadBuffer and UploadBufferSecond
        render_command::Present present;
        render_command::SetTarget setRenderTarget;
        render_command::SetTarget setDepthStencil;
        render_command::Clear clear;
        render_command::SetViewport setViewport;
        render_command::SetTexture setTexture;
        render_command::SetTextureStageState setTextureStageState;
        render_command::SetVertexShaderConstants setVertexShaderConstants;
        render_command::SetFixedFunctionVertexShader setFixedFunctionVertexShader;
        render_command::SetPixelShaderConstants setPixelShaderConstants;
        render_command::InstallPipeline installPipeline;
        render_command::DrawPrimitive drawPrimitive;
        render_command::DrawIndexedPrimitive drawIndexedPrimitive;
        render_command::DrawPrimitiveUP drawPrimitiveUP;
        render_command::SetVertexDeclaration setVertexDeclaration;
        render_command::SetVertexShader setVertexShader;
        render_command::SetStreamSource setStreamSource;
        render_command::SetStreamSourceUP setStreamSourceUP;
        render_command::SetIndices setIndices;
        render_command::SetPixelShader setPixelShader;
        render_command::CopyBufferRange copyBufferRange;
        uint8_t parameters[96];
    };

    // A record of `type` with every byte zero. For producers that build a
    // command on the stack (SubmitRenderCommand); appends write into the batch.
    static RenderCommand Of(RenderCommandType type) {
        RenderCommand command;
        std::memset(&command, 0, sizeof command);
        command.type = type;
        return command;
    }
};

static_assert(sizeof(RenderCommand) == 104 && alignof(RenderCommand) == 8);
static_assert(std::is_trivially_copyable_v<RenderCommand> && std::is_standard_layout_v<RenderCommand>);

// Every offset of the command table.
#define TW_COMMAND_OFFSET(field, offset) static_assert(offsetof(RenderCommand, field) == (offset), #field)
TW_COMMAND_OFFSET(type, 0);
TW_COMMAND_OFFSET(parameters, 8);
TW_COMMAND_OFFSET(setRenderState.row, 8);
TW_COMMAND_OFFSET(setRenderState.value, 12);
TW_COMMAND_OFFSET(releaseResource.record, 8);
TW_COMMAND_OFFSET(uploadTexture.texture, 8);
TW_COMMAND_OFFSET(uploadTexture.palette, 16);
TW_COMMAND_OFFSET(uploadTexture.paletteEntries, 24);
TW_COMMAND_OFFSET(uploadBuffer.buffer, 8);
TW_COMMAND_OFFSET(present.wait, 8);
TW_COMMAND_OFFSET(setRenderTarget.surface, 8);
TW_COMMAND_OFFSET(setDepthStencil.surface, 8);
TW_COMMAND_OFFSET(clear.flags, 8);
TW_COMMAND_OFFSET(clear.color, 12);
TW_COMMAND_OFFSET(clear.depth, 28);
TW_COMMAND_OFFSET(clear.stencil, 32);
TW_COMMAND_OFFSET(setViewport.x, 8);
TW_COMMAND_OFFSET(setViewport.y, 12);
TW_COMMAND_OFFSET(setViewport.width, 16);
TW_COMMAND_OFFSET(setViewport.height, 20);
TW_COMMAND_OFFSET(setViewport.minDepth, 24);
TW_COMMAND_OFFSET(setViewport.maxDepth, 28);
TW_COMMAND_OFFSET(setViewport.fixedFunction, 32);
TW_COMMAND_OFFSET(setTexture.stage, 8);
TW_COMMAND_OFFSET(setTexture.texture, 16);
TW_COMMAND_OFFSET(setTexture.fixedFunction, 24);
TW_COMMAND_OFFSET(setTextureStageState.addressU, 8);
TW_COMMAND_OFFSET(setTextureStageState.addressV, 12);
TW_COMMAND_OFFSET(setTextureStageState.addressW, 16);
TW_COMMAND_OFFSET(setTextureStageState.magFilter, 20);
TW_COMMAND_OFFSET(setTextureStageState.minFilter, 24);
TW_COMMAND_OFFSET(setTextureStageState.mipFilter, 28);
TW_COMMAND_OFFSET(setTextureStageState.borderColor, 32);
TW_COMMAND_OFFSET(setTextureStageState.colorOp, 36);
TW_COMMAND_OFFSET(setTextureStageState.colorArg0, 40);
TW_COMMAND_OFFSET(setTextureStageState.colorArg1, 44);
TW_COMMAND_OFFSET(setTextureStageState.colorArg2, 48);
TW_COMMAND_OFFSET(setTextureStageState.alphaOp, 52);
TW_COMMAND_OFFSET(setTextureStageState.alphaArg0, 56);
TW_COMMAND_OFFSET(setTextureStageState.alphaArg1, 60);
TW_COMMAND_OFFSET(setTextureStageState.alphaArg2, 64);
TW_COMMAND_OFFSET(setTextureStageState.resultArg, 68);
TW_COMMAND_OFFSET(setTextureStageState.textureTransformFlags, 72);
TW_COMMAND_OFFSET(setTextureStageState.alphaKill, 76);
TW_COMMAND_OFFSET(setTextureStageState.texCoordIndex, 80);
TW_COMMAND_OFFSET(setTextureStageState.bumpEnvMat00, 84);
TW_COMMAND_OFFSET(setTextureStageState.bumpEnvMat01, 88);
TW_COMMAND_OFFSET(setTextureStageState.bumpEnvMat10, 92);
TW_COMMAND_OFFSET(setTextureStageState.bumpEnvMat11, 96);
TW_COMMAND_OFFSET(setTextureStageState.stage, 100);
TW_COMMAND_OFFSET(setVertexShaderConstants.constants, 8);
TW_COMMAND_OFFSET(setVertexShaderConstants.firstRegister, 16);
TW_COMMAND_OFFSET(setVertexShaderConstants.registerCount, 20);
TW_COMMAND_OFFSET(setVertexShaderConstants.fixedFunctionBank, 24);
TW_COMMAND_OFFSET(setFixedFunctionVertexShader.shaderHash, 8);
TW_COMMAND_OFFSET(setPixelShaderConstants.constants, 8);
TW_COMMAND_OFFSET(setPixelShaderConstants.firstRegister, 16);
TW_COMMAND_OFFSET(setPixelShaderConstants.registerCount, 20);
TW_COMMAND_OFFSET(installPipeline.hash, 8);
TW_COMMAND_OFFSET(installPipeline.pipeline, 16);
TW_COMMAND_OFFSET(drawPrimitive.primitiveType, 8);
TW_COMMAND_OFFSET(drawPrimitive.firstVertex, 12);
TW_COMMAND_OFFSET(drawPrimitive.vertexCount, 16);
TW_COMMAND_OFFSET(drawPrimitive.fixedFunction, 20);
TW_COMMAND_OFFSET(drawIndexedPrimitive.primitiveType, 8);
TW_COMMAND_OFFSET(drawIndexedPrimitive.baseVertex, 12);
TW_COMMAND_OFFSET(drawIndexedPrimitive.firstIndex, 16);
TW_COMMAND_OFFSET(drawIndexedPrimitive.indexCount, 20);
TW_COMMAND_OFFSET(drawIndexedPrimitive.notRead, 24);
TW_COMMAND_OFFSET(drawIndexedPrimitive.fixedFunction, 40);
TW_COMMAND_OFFSET(drawPrimitiveUP.primitiveType, 8);
TW_COMMAND_OFFSET(drawPrimitiveUP.vertexCount, 12);
TW_COMMAND_OFFSET(drawPrimitiveUP.vertices, 16);
TW_COMMAND_OFFSET(drawPrimitiveUP.byteSize, 24);
TW_COMMAND_OFFSET(drawPrimitiveUP.stride, 28);
TW_COMMAND_OFFSET(drawPrimitiveUP.fixedFunction, 32);
TW_COMMAND_OFFSET(drawPrimitiveUP.pushBuffer, 33);
TW_COMMAND_OFFSET(setVertexDeclaration.declaration, 8);
TW_COMMAND_OFFSET(setVertexShader.shader, 8);
TW_COMMAND_OFFSET(setVertexShader.fixedFunctionRecord, 16);
TW_COMMAND_OFFSET(setVertexShader.programmable, 20);
TW_COMMAND_OFFSET(setStreamSource.stream, 8);
TW_COMMAND_OFFSET(setStreamSource.buffer, 16);
TW_COMMAND_OFFSET(setStreamSource.stride, 24);
TW_COMMAND_OFFSET(setStreamSourceUP.stream, 8);
TW_COMMAND_OFFSET(setStreamSourceUP.vertices, 16);
TW_COMMAND_OFFSET(setStreamSourceUP.byteSize, 24);
TW_COMMAND_OFFSET(setStreamSourceUP.stride, 28);
TW_COMMAND_OFFSET(setIndices.indexBuffer, 8);
TW_COMMAND_OFFSET(setPixelShader.shader, 8);
TW_COMMAND_OFFSET(setPixelShader.noPixelShader, 16);
TW_COMMAND_OFFSET(copyBufferRange.destination, 8);
TW_COMMAND_OFFSET(copyBufferRange.sourceBuffer, 16);
TW_COMMAND_OFFSET(copyBufferRange.sourceOffset, 24);
TW_COMMAND_OFFSET(copyBufferRange.byteCount, 32);
#undef TW_COMMAND_OFFSET
