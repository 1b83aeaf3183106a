// The guest texture hooks: host functions that stand in for, or run after,
// the game's texture routines and the Xbox Direct3D texture entries, so that
// every guest texture is backed by a host texture holding the same texels.
// Each is a GuestFunctionTable row at the routine's address; all run on game
// threads.
#pragma once

#include <array>
#include <cstdint>

#include "gpu/guest_resource.h"
#include "runtime/x86_context.h"

// Stages whose current texture the host keeps.
constexpr uint32_t kTrackedTextureStages = 4;

// The texture bound to each of stages 0-3 as the game thread last set it
// (the replacement texture when the record has one), or null. Read by the
// graphics translation when it specialises shaders; written by
// SetTextureImpl. Game threads.
extern std::array<const GuestTexture*, kTrackedTextureStages> StageTextures;

// Binds `texture` (a record, or null for none) to `stage`: the effective
// texture is its replacement when it has one; stages 0-3 keep it in
// StageTextures, and a SetTexture command (stage, effective texture, the
// fixed-function flag of the current vertex-shader mode) goes into the
// calling thread's batch. Translated code calls it directly with this
// signature. Game threads.
void SetTextureImpl(uint32_t stage, GuestTexture* texture);

// Runs the game's locked-raster routine; when it returns 1, records the
// palette named by the first word of the object ecx then points to.
void TrackLockedRaster(X86Context& ctx, uint8_t* base);
// Tracks the texture the lock routine is about to lock (see the .cpp), then
// runs the routine.
void TrackTextureLock(X86Context& ctx, uint8_t* base);
// Runs the game's routine that writes a locked texture's texels, copies
// them into the tracked texture's CPU copy and queues its upload (not for
// render targets).
void UploadLockedTexture(X86Context& ctx, uint8_t* base);
// Runs the game's render-target surface routine and stands a host record in
// for the object it made.
void ReplaceRenderTargetSurface(X86Context& ctx, uint8_t* base);
// D3DDevice_SetTexture(stage, texture), stdcall.
void SetTextureHook(X86Context& ctx, uint8_t* base);
// D3DDevice_CreateTexture2(width, height, depth, levels, usage, format,
// type), stdcall: eax = the new record, or 0.
void CreateTexture2Hook(X86Context& ctx, uint8_t* base);
// Locks a texture level: pitch and CPU copy into the locked-rectangle
// record, stdcall with five arguments.
void LockTextureLevelHook(X86Context& ctx, uint8_t* base);
// Runs the game's texture-fill routine; when it returns 1, copies the texture
// it filled to the GPU (CopyTextureToGPU).
void TextureFillHook(X86Context& ctx, uint8_t* base);
