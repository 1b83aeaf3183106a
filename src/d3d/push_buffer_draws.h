// Push-buffer draws and small Direct3D hooks. A few game routines write
// NV2A commands straight into the push buffer; the host cannot run those,
// so begin-push and end-push only hand out and take back a scratch block,
// and three hooks inside the routines read the vertices from the routine's
// own working memory and draw them through the draw entries'
// DrawVerticesUPImpl with the push-draw mark set. Also the engine lighting
// constants and the deferred resource release. Game thread that draws; the
// scratch block is per thread.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// Guest data the hooks read.
constexpr uint32_t kPushNodePointer = 0x0055FDEC; // the current node of SubmitNodeQuad
// Where each push-buffer routine keeps its primitive type and its vertices,
// in bytes below A (guest eax at the hook). SubmitPushQuad4: four vertices of
// four dwords; SubmitPushQuad6: four vertices of six dwords (the type word
// lies among them, as the routine keeps it).
constexpr uint32_t kQuad4TypeOffset = 0x4C;
constexpr uint32_t kQuad4VertexOffset = 0x44;
constexpr uint32_t kQuad6TypeOffset = 0x6C;
constexpr uint32_t kQuad6VertexOffset = 0xC4;
// SubmitNodeQuad's node: vertex count (u16 at +0) and flag byte (+12; bit 0:
// six dwords per vertex, else four). Its c vertex dwords end 4 bytes below A
// and the type lies 8 bytes below their start.
constexpr uint32_t kNodeFlagsOffset = 12;
constexpr uint8_t kNodeSixDwords = 1;
constexpr uint32_t kNodeVerticesEndBelowA = 4;
constexpr uint32_t kNodeTypeBelowVertices = 8;
constexpr uint32_t kEngineLightFloats = 0x0055B3C0; // four floats L0-L3
// Most vertices SubmitNodeQuad draws.
constexpr uint32_t kMaxNodeQuadVertices = 256;
// Vertex-constant registers of the engine light (the game's -91 and 95).
constexpr uint32_t kEngineLightRegister = 5;
constexpr uint32_t kEngineLightColourRegister = 191;

// D3DDevice_BeginPush (guest 0x3D4740; dword count): a regular-heap block of
// count x 4 bytes (1 byte for 0) kept as the thread's scratch block; a block
// the thread still holds is freed first. eax = its guest address, or 0 when
// the heap has no room (logged).
void D3DDevice_BeginPush(X86Context& ctx, uint8_t* base);
// D3DDevice_EndPush (guest 0x3D4760; pointer): frees the thread's scratch
// block when it has one and the pointer is not 0. eax kept.
void D3DDevice_EndPush(X86Context& ctx, uint8_t* base);
// EngineLightHook (guest 0x2C51C0; object, flag): UpdateEngineLightConstants
// in place of the game's routine; cdecl (esp += 4).
void EngineLightHook(X86Context& ctx, uint8_t* base);
// D3DResource_ReleaseDeferred (guest 0x3D5DB0; resource): submits
// ReleaseResource for the resource's record (null for 0). eax kept.
void D3DResource_ReleaseDeferred(X86Context& ctx, uint8_t* base);

// The three hooks inside the push-buffer routines 0x2DDC50, 0x2ED400 and
// 0x2F0CF0, called by translated code as (register record, guest base): read
// the primitive type and vertices below guest eax (A), copy the vertices into
// the hook's own buffer and draw them through DrawVerticesUPImpl with the
// current declaration's one stream and its host stride. No declaration, or
// more than one stream: logged, nothing drawn; stride 0: nothing drawn. They
// change no register.
void SubmitPushQuad4(X86Context& ctx, uint8_t* base);
void SubmitPushQuad6(X86Context& ctx, uint8_t* base);
void SubmitNodeQuad(X86Context& ctx, uint8_t* base);

// Writes the engine light of `object` into vertex-constant registers 5 and
// 191, marking each only when it changed. Called by translated code (0x2C89D0)
// and EngineLightHook.
void UpdateEngineLightConstants(uint32_t object, uint32_t flag);

// The scratch block the calling thread holds (guest address, 0 when none).
uint32_t PushScratchBlock();
