// The 3D view on images wider or narrower than 4:3. The game's camera
// assumes a 4:3 image: its projection scales are widened so that a wider
// image shows more of the world sideways (and a narrower one more of it
// vertically) instead of stretching it. In the menus, whose 3D elements are
// laid out for 4:3, selected vertex data is stretched about the screen centre
// instead, except inside three exempt game routines and during cutscenes.
// Immediate-mode quads are scaled inside one routine, and the quads of sprite
// batches shrink about their own centres by the UI factors.
//
// Everything here runs on the game's drawing thread; the flags and
// WorldStretch are plain globals without locks. Every value comes from
// AspectParams (gpu/aspect_ratio.h).
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// ------------------------------------------------------------ guest data

namespace world_stretch {
// Camera object: word +4 its scene node; f32 view window and projection
// scales (the game keeps the scales as K / width and K / height).
constexpr uint32_t kCameraNode = 0x04;
constexpr uint32_t kWindowWidth = 0x68;
constexpr uint32_t kWindowHeight = 0x6C;
constexpr uint32_t kScaleX = 0x70;
constexpr uint32_t kScaleY = 0x74;
constexpr uint32_t kProjectionConstant = 0x0046B438; // f32 K
// The game's current 4x4 float transform, row-major.
constexpr uint32_t kCurrentTransform = 0x00582510;
constexpr uint32_t kM11 = kCurrentTransform + 0x00;
constexpr uint32_t kM22 = kCurrentTransform + 0x14;
constexpr uint32_t kM41 = kCurrentTransform + 0x30;
constexpr uint32_t kM42 = kCurrentTransform + 0x34;
// Stretched vertex arrays.
constexpr uint32_t kStretchStride = 36;
constexpr uint32_t kMaxStretchVertices = 65536;
// Sprite batch object and its quads of four 28-byte vertices.
constexpr uint32_t kSpriteCount = 0x24;
constexpr uint32_t kSpriteVertices = 0x28;
constexpr uint32_t kSpriteKeepFirst = 0x9C;
constexpr uint32_t kSpriteKeepOthers = 0x9D;
constexpr uint32_t kQuadVertexStride = 28;
constexpr uint32_t kSpriteQuadSize = 4 * kQuadVertexStride;
// The immediate-quad object's two drawers and their shared argument.
constexpr uint32_t kImmediateFirst = 0x28;
constexpr uint32_t kImmediateSecond = 0x2C;
constexpr uint32_t kImmediateArgument = 0x30;
constexpr uint32_t kImmediateFirstRoutine = 0x0029DEC0;
constexpr uint32_t kImmediateSecondRoutine = 0x0029E1B0;
// The immediate quad draw's set-up routines and its primitive-type table
// (u32 per primitive kind).
constexpr uint32_t kImmediateShaderRoutine = 0x002EC980;
constexpr uint32_t kImmediateStatesRoutine = 0x002E8060;
constexpr uint32_t kImmediatePrimitiveTypes = 0x0047D4F4;
// Flags of the immediate quads' transform: about the screen centre.
constexpr uint64_t kImmediateQuadFlags = 0x25;
} // namespace world_stretch

// ------------------------------------------------------------- host state

// The menu stretch: on only inside the two stretch routines. 8 bytes, saved
// and restored whole around them.
struct WorldStretchState {
    bool enabled;
    bool horizontal; // aspectRatio > 4/3: x is stretched, else y
    uint8_t pad[2];
    float factor; // aspectRatio / (4/3) when horizontal, else its inverse
};
static_assert(sizeof(WorldStretchState) == 8);
extern WorldStretchState WorldStretch;

// True only while the game routine 0x29A850 (A), 0x29C830 (B) or 0x2924B0 (C)
// runs. A also changes how text is anchored.
extern bool AspectExemptA;
extern bool AspectExemptB;
extern bool AspectExemptC;
// True only while the game routine 0x29CB50 runs.
extern bool ImmediateQuadScaling;

// --------------------------------------------------------------- hooks

// 0x2DD1C0, whole replacement (cdecl: [esp+4] camera, [esp+8] address of
// {f32 width, f32 height}): stores the window and the scales K / width and
// K / height, queues the camera's node (QueueDirtyTransformLocked) when it
// has one, leaves eax = camera, ecx / edx = the width / height bits, then
// widens the scale across the longer side. Also called by the translated
// routines that have the game routine inlined.
void WidenCameraViewWindow(X86Context& ctx, uint8_t* base);

// Widens the projection scale of the camera at guest `camera` for the
// current aspect ratio: x 0.75 at 16:9, y x 0.9375 at 5:4, nothing at 4:3
// or before the aspect is known. The step of WidenCameraViewWindow after the
// game's own.
void WidenCameraProjection(uint8_t* base, uint32_t camera);

// 0x2DB9C0, wrapper (eax = camera): widens the window for the game routine
// (scales 1 / width, 1 / height), narrows it back after; the scales keep the
// widened values.
void CallWithWidenedViewWindow(X86Context& ctx, uint8_t* base);

// The view-extent step compiled into the game routines 0x1C7F10 and
// 0x21B9B0: `extent` is the guest address of the three floats (s x width,
// s x height, 1) the routine has just written; the first is widened when
// the image is wider than 4:3, else the second divided. No test of the
// aspect being known: before it is, the second is divided by 0.
void WidenViewExtent(uint8_t* base, uint32_t extent);

// 0x29A850, 0x29C830, 0x2924B0: set the routine's exempt flag around it
// (restored after, so a nested call leaves the outer one exempt).
void RunWithAspectExemptA(X86Context& ctx, uint8_t* base);
void RunWithAspectExemptB(X86Context& ctx, uint8_t* base);
void RunWithAspectExemptC(X86Context& ctx, uint8_t* base);

// Sets WorldStretch as the two stretch routines do: on without an exempt
// flag, in the menus (game mode -1), outside cutscenes, with the aspect
// known.
void EnableWorldStretch();

// 0x3065C0 and 0x304E70: the menu stretch around the game routine, the
// previous 8 bytes restored after.
void RunWithWidescreenStretch3065C0(X86Context& ctx, uint8_t* base);
void RunWithWidescreenStretch304E70(X86Context& ctx, uint8_t* base);

// Stretches `count` vertices of 36 bytes at guest `vertices` about the
// coordinate the current transform maps to the screen centre, when
// WorldStretch is on, 1 <= count <= 65,536 and the address is not 0; a
// transform with a zero scale on the axis changes nothing. Allocates nothing.
void StretchVertexArray(uint8_t* base, uint32_t vertices, uint32_t count);

// 0x2E1890, wrapper ([esp+4] vertices, [esp+8] count): StretchVertexArray,
// then the game routine. Also called by the translated routines that call
// 0x2E1890.
void StretchVerticesForAspect(X86Context& ctx, uint8_t* base);

// 0x29CB50, whole replacement (ecx = object, one stack argument): the game
// routine's two drawer calls with ImmediateQuadScaling set (restored after).
void RunWithImmediateQuadScaling(X86Context& ctx, uint8_t* base);

// 0x2ECC80, whole replacement (cdecl: [esp+4] primitive kind, [esp+8]
// vertices of 28 bytes, [esp+12] count): while ImmediateQuadScaling is set,
// squeezes the first four vertices about the screen centre (TransformUiQuad,
// not undone: the data is drawn once); then the game routine's steps: its two
// set-up routines, the draw (DrawVerticesUPImpl with the kind's primitive
// type), eax = 1.
void DrawImmediateQuadScaled(X86Context& ctx, uint8_t* base);

// Shrinks the quads of the sprite batch at guest `batch` about their own
// centres by the UI factors, keeping those its flag bytes keep.
void ShrinkSpriteBatch(uint8_t* base, uint32_t batch);

// 0x323990, wrapper (ecx = batch): the game routine builds the quads, then
// ShrinkSpriteBatch.
void ShrinkSpriteQuads(X86Context& ctx, uint8_t* base);
