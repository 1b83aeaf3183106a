// The game's sound-library routines, replaced by host entries at the game's
// addresses. Each has the guest-call shape: it reads its stdcall arguments
// from the guest stack, turns the sound handle into its host object, runs one
// operation through the object's table and leaves the HRESULT in eax
// (E_FAIL for an unknown handle or a missing device), removing 4 bytes plus 4
// per argument word. Out pointers are written only where a pointer is given.
//
// Buffer entries pin the buffer for the length of the call, so a release of
// the same handle on another thread waits for them instead of destroying the
// buffer underneath. Device entries ignore their device-handle argument and
// use the current device.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// (ignored, u32* out handle, ignored): makes the current device; 0 with the
// handle written when the result is positive, else E_FAIL, nothing written.
void DSound_Create(X86Context& ctx, uint8_t* base);
// (device, description*, u32* out handle, ignored): a buffer on the current
// device; 0 with the handle written, else E_FAIL (no device, null
// description, no memory).
void DSound_CreateSoundBuffer(X86Context& ctx, uint8_t* base);
// (handle, data*, bytes): SetBufferData's result.
void DSoundBuffer_SetBufferData(X86Context& ctx, uint8_t* base);
// (handle, u32* status): 0 and the status; an unknown handle writes 0 and
// answers E_FAIL.
void DSoundBuffer_GetStatus(X86Context& ctx, uint8_t* base);
// (handle, offset, bytes, first*, first size*, second*, second size*,
// flags): Lock's result; on 0 the regions (guest addresses, 0 for none) and
// sizes go to the non-null pointers. Also called directly by translated
// code; its table row holds DSoundBuffer_LockForwarder.
void DSoundBuffer_Lock(X86Context& ctx, uint8_t* base);
void DSoundBuffer_LockForwarder(X86Context& ctx, uint8_t* base);
// (handle, region, size, region, size): Unlock's result.
void DSoundBuffer_Unlock(X86Context& ctx, uint8_t* base);
// (handle, u32* play, u32* write): the cursors to the non-null pointers;
// nothing written for an unknown handle.
void DSoundBuffer_GetCurrentPosition(X86Context& ctx, uint8_t* base);
// (handle, position)
void DSoundBuffer_SetCurrentPosition(X86Context& ctx, uint8_t* base);
// (handle, reserved, reserved, flags)
void DSoundBuffer_Play(X86Context& ctx, uint8_t* base);
// (handle)
void DSoundBuffer_Stop(X86Context& ctx, uint8_t* base);
// (handle, time low word, time high word, flags)
void DSoundBuffer_StopEx(X86Context& ctx, uint8_t* base);
// (handle): stops the buffer, takes it off the current device and destroys
// it; the handle is unknown from then on. E_FAIL without a current device.
void DSoundBuffer_Release(X86Context& ctx, uint8_t* base);
// (handle, volume)
void DSoundBuffer_SetVolume(X86Context& ctx, uint8_t* base);
// (handle, start, length)
void DSoundBuffer_SetLoopRegion(X86Context& ctx, uint8_t* base);
// (handle, rate)
void DSoundBuffer_SetFrequency(X86Context& ctx, uint8_t* base);
// (handle, distance, apply), (handle, distance, apply), (handle, x, y, z,
// apply): the buffer's 3D part; E_FAIL for a buffer without one.
void DSoundBuffer_SetMinDistance(X86Context& ctx, uint8_t* base);
void DSoundBuffer_SetMaxDistance(X86Context& ctx, uint8_t* base);
void DSoundBuffer_SetPosition(X86Context& ctx, uint8_t* base);
// (four words, ignored): 0.
void DSound_IgnoredCall(X86Context& ctx, uint8_t* base);
// (device, listener record*, apply), (device, factor, apply) twice,
// (device, x, y, z, apply): the current device's listener.
void DSound_SetAllParameters(X86Context& ctx, uint8_t* base);
void DSound_SetDopplerFactor(X86Context& ctx, uint8_t* base);
void DSound_SetRolloffFactor(X86Context& ctx, uint8_t* base);
void DSound_SetPosition(X86Context& ctx, uint8_t* base);
