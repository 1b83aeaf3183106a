// Kernel exports on threads and handles: thread creation, base priority,
// suspend and resume, and the object reference of a handle.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// Stack sizes the thread creation hands out: at least this, doubled, in
// whole pages.
constexpr uint32_t kSystemThreadMinimumStack = 0x3000;
constexpr uint32_t kSystemThreadStackGranule = 4096;

// The stack size a requested one becomes: (max(size, 0x3000) x 2) rounded up
// to 4096, computed without wrapping (cut to 0xFFFFF000, which no heap can
// provide, so the thread start then fails as for any oversized stack).
uint32_t SystemThreadStackSize(uint32_t requested);

// Sets the base priority of the thread behind `thread` (the host pointer of
// a guest thread handle's object; the current-thread pseudo-handle 0xFFFFFFFE
// means the calling thread) from the kernel `increment`: 16 time-critical,
// -16 idle, 8 normal, anything else the value itself (the game uses -2 to 2).
// A failure logs "Failed to set priority: {errno}" (error,
// "KeSetBasePriorityThread"). Returns the host priority requested, also
// after a failure. Called directly by translated code; any thread.
int32_t KeSetBasePriorityThread(void* thread, int32_t increment);

// Guest entries (stdcall).
void __imp__KeSetBasePriorityThread(X86Context& ctx, uint8_t* base); // (handle, increment) -> priority
// (handle, previous count out) -> 0, or 0xC0000008 for handle 0. Blocks the
// caller until a resume of the same handle; a resume that came first is
// consumed at once. Also called directly by translated code.
void NtSuspendThread(X86Context& ctx, uint8_t* base);
// (handle, previous count out) -> 0, or 0xC0000008 for handle 0. Releases one
// suspend of the handle and lets a thread created suspended start. Also
// called directly by translated code.
void NtResumeThread(X86Context& ctx, uint8_t* base);
// (handle out, extension size, stack size, TLS size, thread id out, start
// context 1, start context 2, create suspended, debugger thread, system
// routine) -> 0: starts a guest thread running start context 1 with start
// context 2 as its argument and writes its handle. When no thread can be
// made the handle written is 0 and eax 0xC000009A.
void PsCreateSystemThreadEx(X86Context& ctx, uint8_t* base);
// (handle, object type, object out) -> 0: the object of a handle is the
// handle itself (a handle is its object's guest address).
void ObReferenceObjectByHandle(X86Context& ctx, uint8_t* base);
