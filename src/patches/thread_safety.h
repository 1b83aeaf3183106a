// Locks and guards around game routines that the game, written for one
// processor, runs from several threads: the five guest-style critical
// sections A to E (PatchCriticalSections) around the engine's dirty-frame
// list (A), the UI-scene update (B), two object routines (C), a camera's
// update (D) and a world's rendering (E); a per-thread copy of one game
// global; a mutex around the game's object-list link and unlink; a set of
// live objects; and guards that skip a routine whose input would make it
// fault, with a console line.
//
// Every entry below has the guest-call shape and is listed in
// GuestFunctionTable under the address beside it; all run on the game's
// threads. Lock order: D before A (a camera update syncs the dirty frames).
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// --------------------------------------------------------------- game data

// Section A: the engine's dirty-frame list (a list head that points to itself
// when empty: next at +0, previous at +4) and the game's per-frame sync
// routine (cdecl, one argument: the frame).
constexpr uint32_t kDirtyFrameListHead = 0x0057DEBC;
constexpr uint32_t kFrameSyncRoutine = 0x002EC670;
// Offsets in a frame: its flag byte (bits 0-1 on a root: queued; bits 2-3: to
// sync), its root frame, and a root's list node (next at +8, previous at +12).
constexpr uint32_t kFrameFlagsOffset = 0x03;
constexpr uint32_t kFrameRootOffset = 0xA0;
constexpr uint32_t kFrameListNodeOffset = 0x08;

// Section B: the game's pointer-stack object (first entry at +4, end at +8)
// and the first and last words of the UI-scene node list the guard reads.
constexpr uint32_t kCsdStackWord = 0x00559E90;
constexpr uint32_t kCsdNodeFirstWord = 0x00559E94;
constexpr uint32_t kCsdNodeLastWord = 0x00559E98;

// Section C: the current-object word and the game's error routine (cdecl,
// two arguments) with the code it is given.
constexpr uint32_t kCurrentObjectWord = 0x006940A8;
constexpr uint32_t kObjectErrorRoutine = 0x00349450;
constexpr uint32_t kObjectErrorCode = 0xFF000111;

// Sections D and E: the current camera and world, the world-render counter
// (16 bits), the words holding the engine's camera begin- and end-update
// functions (guest code addresses, cdecl (0, camera, 0)), and the word holding
// the offset X of the world data inside a camera (world at camera + X + 12,
// its begin- and end-render functions at + 16 and + 20).
constexpr uint32_t kCurrentCameraWord = 0x0057DE00;
constexpr uint32_t kCurrentWorldWord = 0x0057DE04;
constexpr uint32_t kWorldRenderCounter = 0x0057DE08;
constexpr uint32_t kCameraBeginUpdateWord = 0x0057DE4C;
constexpr uint32_t kCameraEndUpdateWord = 0x0057DE70;
constexpr uint32_t kCameraWorldOffsetWord = 0x0055F4D0;
constexpr uint32_t kWorldFunctionOffset = 0x68; // in a world: the function GuardNullCurrentWorld passes on to

// The game global the thread-value map mirrors: the u32 at
// kThreadValueSlotBase + (u32 at kThreadValueSlotOffsetWord).
constexpr uint32_t kThreadValueSlotBase = 0x0057DE10;
constexpr uint32_t kThreadValueSlotOffsetWord = 0x0055F034;

// The field PreserveFieldAroundCall keeps: +0x28 of the object at this word.
constexpr uint32_t kPreservedFieldObjectWord = 0x00544F40;
constexpr uint32_t kPreservedFieldOffset = 0x28;

// ----------------------------------------------------------------- entries

// A, 0x2E1300: queues frame F (esp+4) for syncing; takes A only when F's root
// is not yet queued. eax = F, ecx = the root's new flag byte, edx = the root;
// pops 4.
void QueueDirtyTransformLocked(X86Context& ctx, uint8_t* base);
// A, 0x2EC720: syncs every queued frame (game routine 0x2EC670 per node) and
// empties the list; eax = 1, esi kept; pops 4.
void SyncDirtyTransformsLocked(X86Context& ctx, uint8_t* base);

// B, 0x2B4440: waits (100 ms steps, 301 steps at most over the run) while
// another thread's UI-scene update is in progress, marks this thread's, and
// runs the game's update under B.
void RunCsdUpdateLocked(X86Context& ctx, uint8_t* base);
// B, 0x2B3ED0: pops the game's pointer stack (eax = entries before the pop,
// ecx = the new end) and clears the in-progress mark; pops 4.
void PopCsdStackLocked(X86Context& ctx, uint8_t* base);

// C, 0x34AB40: whether the object at esp+4 is ready (eax 1 or 0; unchanged for
// a null object); pops 4.
void TestObjectReadyLockedC(X86Context& ctx, uint8_t* base);
// C, 0x34C140: makes the object at esp+4 current (or reports the error
// 0xFF000111 through the game); eax = its field +0x48; pops 4.
void SelectCurrentObjectLockedC(X86Context& ctx, uint8_t* base);

// D, 0x2DCDE0: begins the update of the camera at esp+4: takes D, syncs the
// dirty frames and runs the engine's begin-update; eax = the camera, D kept
// until EndCameraUpdateUnlock, or eax = 0 with D left ("camera update
// failed, leaving early"). esi kept; pops 4.
void BeginCameraUpdateLocked(X86Context& ctx, uint8_t* base);
// D, 0x2DCDB0: runs the engine's end-update of the camera at esp+4 and leaves
// D; eax = the camera, or 0 when the engine's end-update failed; pops 4.
void EndCameraUpdateUnlock(X86Context& ctx, uint8_t* base);

// E, 0x2CBA40: takes E and passes control to the camera's world begin-render
// function; E kept until EndWorldRenderUnlock unless it returned 0 ("camera
// world update failed, leaving early"). The callee's stack effect.
void BeginWorldRenderLocked(X86Context& ctx, uint8_t* base);
// E, 0x2CBA70: runs the camera's world end-render function, then leaves E.
void EndWorldRenderUnlock(X86Context& ctx, uint8_t* base);

// 0x2D8440: the calling thread's value := esp+4, also written to the slot;
// eax = the value; pops 4.
void SetThreadValue(X86Context& ctx, uint8_t* base);
// 0x2D8460: eax = the slot, or this thread's value when both are non-zero;
// pops 4.
void GetThreadValueHook(X86Context& ctx, uint8_t* base);
// 0x2D8D80: runs the game routine with this thread's value in the slot
// (restored afterwards), holding the map's mutex across it.
void CallWithThreadValue(X86Context& ctx, uint8_t* base);
// 0x2D8470 and 0x59BB0: run the game routine of their address.
void ForwardGuestCall(X86Context& ctx, uint8_t* base);
void RunWithUpdateThreadMark(X86Context& ctx, uint8_t* base);
// 0x59AE0: runs the game routine; puts back the field +0x28 of the object at
// 0x544F40 when it differed from the call's ecx.
void PreserveFieldAroundCall(X86Context& ctx, uint8_t* base);

// 0x21C70; 0x21A30 and 0x1A960: the game's object-list link and unlink under
// GuestObjectListMutex.
void LinkGuestObjectLocked(X86Context& ctx, uint8_t* base);
void UnlinkGuestObjectLocked(X86Context& ctx, uint8_t* base);

// 0x126AF0: runs the game's constructor and records the object it returns.
void RegisterLiveObject(X86Context& ctx, uint8_t* base);
// 0x125F50: forgets the object in ecx, then runs the game's destructor.
void UnregisterLiveObject(X86Context& ctx, uint8_t* base);
// 0x125DA0 and 0x1269D0: run their game routine on a live object (ecx);
// otherwise skip it: esp + 8, eax unchanged.
void CallIfLiveObject125DA0(X86Context& ctx, uint8_t* base);
void CallIfLiveObject1269D0(X86Context& ctx, uint8_t* base);
// Whether `object` was recorded by RegisterLiveObject and not yet forgotten.
// Any thread.
bool IsLiveObject(uint32_t object);

// Guards. 0x2B39A0: skips a UI-scene node transformation whose first node
// lacks its +0x1C word (level 3, "pword1C is null, skipping CSD node
// transformation"); eax = the first node; pops 4.
void GuardCsdNodeTransform(X86Context& ctx, uint8_t* base);
// 0x2D4A90: passes control to the current world's function +0x68 with ecx =
// the world; without a current world: level 3 under "sub_2D4A90", eax = 0,
// pops 4.
void GuardNullCurrentWorld(X86Context& ctx, uint8_t* base);
// 0x2DD080: says so (level 3) when its first argument is no pointer (0xFFFF
// or below), then runs the game routine.
void WarnBadFrustumSphere(X86Context& ctx, uint8_t* base);

// ------------------------------------------------------------ for tests

// How the UI-scene update waits between looks at the in-progress mark
// (milliseconds). Tests put a fake in; null restores the real sleep. Set it
// while no guest thread runs the update.
using CsdWaitSleep = void (*)(uint32_t milliseconds);
void SetCsdWaitSleep(CsdWaitSleep sleep);
// The in-progress mark (host thread id, 0 when none) and the wait counter.
uint32_t CsdUpdateMarker();
int32_t CsdWaitCounter();
// Clears both, as at start.
void ResetCsdUpdateMarker();
