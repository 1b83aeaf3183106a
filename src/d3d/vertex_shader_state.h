// The host copy of the console's vertex-unit state: the 136-slot program
// store, the selected program, the vertex-shader mode and handle, and the
// 226 constant registers with their dirty masks. The game's Direct3D entries
// change it; each vertex-shader change becomes a GuestShader and a
// SetVertexShader command, and changed constants become
// SetVertexShaderConstants commands before draws.
//
// The translated game code has the console library's inline routines
// compiled in: it reads and writes the variables below by these names, types
// and layouts, and calls SetVertexShaderImpl directly. All of it belongs to
// the game thread that issues Direct3D calls; nothing is locked.
#pragma once

#include <cstdint>

#include "gpu/render_command_queue.h"
#include "gpu/texture_scale_constants.h"
#include "gpu/translate/vertex_program_decoder.h"
#include "runtime/x86_context.h"

// VertexShaderMode values.
constexpr uint32_t kVertexShaderModeFixedFunction = 0;
constexpr uint32_t kVertexShaderModePreTransformed = 1; // through the pass-through program
constexpr uint32_t kVertexShaderModeProgram = 2;

// Register layout of VertexConstantRegisters (Xbox register n, -96..95, is n + 96).
constexpr uint32_t kVertexInputDefaultRegister = 192;     // 192-207: defaults of v0-v15
constexpr uint32_t kVertexInputDefaultFlagRegister = 208; // 208-211: the default flags, four per register
constexpr uint32_t kScreenSpaceScaleRegister = 212;
constexpr uint32_t kScreenSpaceOffsetRegister = 213;
constexpr uint32_t kVertexConstantMaskBits = 256; // bits 226-255 have no register
constexpr uint32_t kVertexConstantMaskWords = kVertexConstantMaskBits / 64;
constexpr uint32_t kProgramConstantMask = 0;       // mask and bank of modes 1 and 2
constexpr uint32_t kFixedFunctionConstantMask = 1; // mask and bank of mode 0

extern VertexProgramInstruction VertexProgramStore[kVertexProgramSlotCount];
extern uint32_t VertexProgramStartSlot;
extern uint32_t VertexShaderMode;
extern uint32_t CurrentVertexShaderHandle; // object address | 1, or an FVF code
extern float VertexConstantRegisters[kVertexConstantRegisterCount][4];
extern uint64_t VertexConstantDirtyMasks[2][kVertexConstantMaskWords]; // mask 0, then mask 1
extern uint32_t ShaderConstantMode;
extern float SentVertexConstants[2][kVertexConstantRegisterCount][4]; // per mask: what was last queued

static_assert(sizeof(VertexProgramStore) == kVertexProgramSlotCount * 16);
static_assert(sizeof(VertexConstantRegisters) == 226 * 16 && sizeof(VertexConstantDirtyMasks) == 64);

// Stores a register's four floats and marks it in both masks when they
// differ from what it holds (byte comparison). Registers above 225 are
// skipped. Game thread.
void SetVertexConstantRegister(uint32_t reg, const float (&value)[4]);

// Makes `handle` the current vertex shader. A program (flag 0x10 in its
// description) becomes a GuestShader through CreateShader (nothing more
// happens when it yields none); a fixed-function or pre-transformed format
// sets the handle, the defaults of the inputs it lacks among v0-v11, and
// mode 0 (fixed-function state stale) or mode 1 (the pass-through program in
// slots 0-11, registers 0 and 1). Then the declaration and a SetVertexShader
// command. Called by translated code directly (23 sites) after it set mode,
// handle and start slot itself.
void SetVertexShaderImpl(uint32_t handle);

// Queues SetVertexShaderConstants for every run of registers whose bit is
// set in the mask of the current mode (mask 1 in mode 0, mask 0 otherwise)
// and whose value differs from that bank's last-sent copy; the consumed bits
// are cleared. Each run is copied into the thread's staging memory. Called
// by the draw-state submission on the drawing thread's batch.
void FlushVertexShaderConstants(RenderCommandBatch& batch);

// The game's Direct3D entries (guest-call shape).
void D3DDevice_SetShaderConstantMode(X86Context& ctx, uint8_t* base);    // 0x3D2010 (mode)
void D3DDevice_SetVertexShader(X86Context& ctx, uint8_t* base);          // 0x3D2280 (handle)
void D3DDevice_SelectVertexShader(X86Context& ctx, uint8_t* base);       // 0x3D1F70 (handle, slot)
void D3DDevice_LoadVertexShaderProgram(X86Context& ctx, uint8_t* base);  // 0x3D1F00 (program, slot)
void D3DDevice_LoadVertexShader(X86Context& ctx, uint8_t* base);         // 0x3D1EA0 (handle, slot)
void D3DDevice_SetVertexShaderConstant1(X86Context& ctx, uint8_t* base); // 0x3D1CE0 ecx slot, edx values
void D3DDevice_SetVertexShaderConstantN(X86Context& ctx, uint8_t* base); // 0x3D1D30 ecx, edx, (word count)
