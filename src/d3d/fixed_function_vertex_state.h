// The fixed-function vertex state: the lights, the enabled-light list and
// the material the game's Direct3D entries set, the 129-register constant
// block derived from them, the transforms and the render states before each
// fixed-function draw, and the variant key whose shader hash travels to the
// render thread in SetFixedFunctionVertexShader. Everything here belongs to
// the game thread that issues Direct3D calls; nothing is locked (the block
// reaches the render thread through the vertex-constant flush).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <type_traits>

#include "gpu/translate/fixed_function_shader_tables.h"
#include "gpu/translate/fixed_function_vertex_key.h"
#include "runtime/x86_context.h"

namespace plume {
class RenderShader;
}

constexpr uint32_t kLightTableSize = 4096;
constexpr uint32_t kMaxEnabledLights = 8;
constexpr uint32_t kFixedFunctionConstantRegisters = 129;

// Light types.
constexpr uint32_t kLightPoint = 1;
constexpr uint32_t kLightSpot = 2;
constexpr uint32_t kLightDirectional = 3;

// The console's light record (104 bytes).
struct XboxLight {
    uint32_t type;
    float diffuse[4], specular[4], ambient[4]; // r, g, b, a
    float position[3], direction[3];
    float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};
static_assert(sizeof(XboxLight) == 104 && std::is_trivially_copyable_v<XboxLight>);

// The console's material record (68 bytes).
struct XboxMaterial {
    float diffuse[4], ambient[4], specular[4], emissive[4];
    float power;
};
static_assert(sizeof(XboxMaterial) == 68);

// Up to eight enabled light indices, oldest first; -1 in empty entries.
struct EnabledLightList {
    std::array<int32_t, kMaxEnabledLights> index;
    uint32_t count;
};

// Registers of the constant block.
namespace ff_register {
constexpr uint32_t kView = 0;
constexpr uint32_t kProjection = 4;
constexpr uint32_t kTexture = 8; // four registers per texture matrix 0-3
constexpr uint32_t kWorldView = 24;
constexpr uint32_t kWorldViewInverse = 40;
constexpr uint32_t kLights = 56; // six registers per light slot 0-7
constexpr uint32_t kLightRegisters = 6;
constexpr uint32_t kAmbientFront = 104;
constexpr uint32_t kAmbientBack = 105;
constexpr uint32_t kMaterial = 106; // diffuse, ambient, specular, emissive; 110 x power
constexpr uint32_t kMaterialPower = 110;
constexpr uint32_t kFrontMaterialSources = 116;
constexpr uint32_t kBackMaterialSources = 117;
constexpr uint32_t kLighting = 118;
constexpr uint32_t kBlend = 119;
constexpr uint32_t kFog = 120;
constexpr uint32_t kFogRange = 121;
constexpr uint32_t kTextureStages = 122; // one per stage 0-3
constexpr uint32_t kPointSize = 126;
constexpr uint32_t kPointScale = 127;
constexpr uint32_t kTexCoordComponents = 128;
} // namespace ff_register

extern std::array<XboxLight, kLightTableSize> LightTable;
extern EnabledLightList EnabledLights;
extern float FixedFunctionConstantBlock[kFixedFunctionConstantRegisters][4];

// D3DDevice_SetLight (guest 0x3D08B0; index, light): runs the game's routine,
// then stores the light when it differs from the table's; a change of an
// enabled light invalidates the lights and constants (and the variant when
// its type changed). An index of 4096 or more is ignored (told once).
void D3DDevice_SetLight(X86Context& ctx, uint8_t* base);
// D3DDevice_LightEnable (guest 0x3D0B70; index, flag): runs the game's
// routine, then updates EnabledLights. Same index bound.
void D3DDevice_LightEnable(X86Context& ctx, uint8_t* base);
// D3DDevice_SetMaterial (guest 0x3CFDF0; material): SetMaterialState without
// the game's routine; removes the return slot and its argument; eax kept.
void D3DDevice_SetMaterial(X86Context& ctx, uint8_t* base);

// The host side of the two light entries, for the entries and tests.
void SetLightState(uint32_t index, const XboxLight& light);
void EnableLightState(uint32_t index, bool enable);

// Stores a 68-byte material in registers 106-110 when any part differs and
// marks the material for the next sync. Translated code calls it directly.
void SetMaterialState(const void* material);

// Brings the block up to date with what changed since the last call and
// copies its changed registers into the vertex-constant store (marking them
// in both dirty masks); returns the shader hash of the state's vertex
// variant (0: the general shader). `vertexShaderObject` is base + the
// current vertex-shader handle; `noPixelShader` whether the fixed-function
// combiner draws; `attributeMask` the declaration's defaulted attributes.
uint64_t FixedFunctionVertexSetup(const uint8_t* vertexShaderObject, bool noPixelShader, uint32_t attributeMask);

// The set-up of a fixed-function draw on the calling thread's batch: runs
// FixedFunctionVertexSetup for the current vertex-shader handle and queues
// SetFixedFunctionVertexShader when the hash differs from the last one
// queued. For the draw-state submission, before every draw without a vertex
// program.
void SubmitFixedFunctionVertexState(bool noPixelShader, uint32_t attributeMask);

// The key of the block's current values and `attributeMask`. Pure over the
// block and the render states.
FixedFunctionVertexKey BuildFixedFunctionVertexKey(uint32_t attributeMask);
// The shader hash of the key's variant, or 0 when none was made for it.
uint64_t FindFixedFunctionVertexShader(const FixedFunctionVertexKey& key);
// The host shader of a vertex variant, created on first use (named
// "FixedFunctionVertexShader_<hash>"); null for 0, before the device is
// bound or for an unknown hash. Render thread and pipeline-cache compiles.
plume::RenderShader* GetFixedFunctionVertexShader(uint64_t shaderHash);

// Makes `rows` the vertex key table in place of the generated one (tests);
// an empty span restores it.
void ReplaceFixedFunctionVertexKeyTable(std::span<const FixedFunctionVertexKeyRow> rows);

// Back to the start: default lights, no enabled lights, a zero block, every
// flag clear, no kept hash (tests and device re-creation).
void ResetFixedFunctionVertexState();
