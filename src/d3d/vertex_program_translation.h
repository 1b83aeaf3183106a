// Turning the selected vertex program into compiled shader bytes: the
// template from the handle's declaration in its program form, the program
// decoded, written as HLSL and compiled on a worker task that the calling
// game thread waits for at once. The compiled bytes are kept in a list for
// the whole run, so the pointers handed out stay valid.
#pragma once

#include <cstddef>
#include <cstdint>

// Translates the program at VertexProgramStartSlot for `handle` (the
// current vertex-shader handle's host address), for the device's API.
// Returns the compiled bytes and their size, or null with *size 0 when the
// start slot is outside the store (logged "SlotIndexAddress out of range")
// or the compile fails (the compiler's message is on standard error).
// The calling game thread is blocked for the whole compile.
const uint8_t* TranslateCurrentVertexProgram(uint8_t* handle, uint64_t* size);

// The same for the program at `startSlot`, SPIR-V when `vulkan`, else DXIL;
// *length receives the program's length in bytes (0 when there is none).
const uint8_t* TranslateVertexShader(uint8_t* handle, uint32_t startSlot, uint32_t* length, uint64_t* size,
                                     bool vulkan);

// Programs compiled so far (entries of the compiled-shader list).
size_t CompiledVertexShaderCount();
