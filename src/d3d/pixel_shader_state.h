// The host side of the game's pixel-shader state: the entry that sets a
// pixel shader (its definition placed in the guest render-state array, the
// host shader through CreateShader, a SetPixelShader command), the entry
// that sets pixel-shader constants, and the process-wide 30-register
// constant block, sent to the render thread once after each change.
//
// Translated code reads and writes the variables below by these names and
// types, and calls ComputePixelShaderConstants (pixel_shader_constants.h)
// directly on PixelShaderConstantBlock. All of it belongs to the game thread
// that issues Direct3D calls; nothing is locked.
#pragma once

#include <cstdint>

#include "gpu/render_command_queue.h"
#include "gpu/translate/pixel_shader_constants.h"
#include "runtime/x86_context.h"

// Guest memory base + the last handle given to D3DDevice_SetPixelShader
// (the base itself for handle 0); null before the first call.
extern uint8_t* CurrentPixelShaderObject;
// 1 while no pixel shader is set (the fixed-function combiner is in use).
extern uint8_t NoPixelShader;
// The last computed pixel constants (480 bytes).
extern float PixelShaderConstantBlock[pixel_register::kCount][4];
// 1 when the current block has been queued to the render thread.
extern uint8_t PixelShaderConstantsSent;

static_assert(sizeof(PixelShaderConstantBlock) == sizeof(PixelConstantRegisters));

// Where a pixel-shader object keeps the guest address of its definition.
constexpr uint32_t kPixelShaderDefinitionAddressOffset = 8;

// Replaces the game routine at 0x3DC590 (stdcall, one argument: the handle,
// the guest address of the game's pixel-shader object, 0 for none). Reads
// the handle, runs the game routine, then for a handle other than 0 copies
// the object's 57-word definition into render-state slots 0-56 (word 54 also
// into D3DRS_PSTEXTUREMODES) and asks CreateShader(8) for the record; with a
// record (or for handle 0) it sets NoPixelShader and queues SetPixelShader.
// A definition outside guest memory is not copied (logged) and nothing is
// queued; so is a failed CreateShader (the render thread keeps the previous
// shader). Game thread.
void D3DDevice_SetPixelShader(X86Context& ctx, uint8_t* base);

// Replaces the game routine at 0x3DC790: runs it (it takes the arguments and
// writes the constant render states), then recomputes PixelShaderConstantBlock;
// a change clears PixelShaderConstantsSent. Game thread.
void D3DDevice_SetPixelShaderConstant(X86Context& ctx, uint8_t* base);

// Before a draw, after the vertex constants: when the block has not been
// sent, copies it into the calling thread's staging memory and appends
// SetPixelShaderConstants {copy, 0, 30} to the calling thread's batch (the
// one given), then marks it sent. Drawing game thread.
void FlushPixelShaderConstants(RenderCommandBatch& batch);

// Zeroes the block and the flags (tests; the game starts so).
void ResetPixelShaderState();
