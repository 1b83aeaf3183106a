// The game library's vertex-unit and drawing routines the demo calls (the
// host's entries replace them), with the shapes of what they read: the
// program block LoadVertexShaderProgram takes and the NV2A methods of a
// vertex-shader object's push buffer, which LoadVertexShader walks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace demo::routine {

constexpr uint32_t kSetShaderConstantMode = 0x003D2010;    // stdcall (mode)
constexpr uint32_t kSetVertexShader = 0x003D2280;          // stdcall (handle)
constexpr uint32_t kSelectVertexShader = 0x003D1F70;       // stdcall (handle, slot)
constexpr uint32_t kLoadVertexShaderProgram = 0x003D1F00;  // stdcall (program, slot)
constexpr uint32_t kLoadVertexShader = 0x003D1EA0;         // stdcall (handle, slot)
constexpr uint32_t kSetVertexShaderConstant1 = 0x003D1CE0; // ecx register, edx values
constexpr uint32_t kSetVertexShaderConstantN = 0x003D1D30; // ecx register, edx values, (word count)
constexpr uint32_t kSetPixelShader = 0x003DC590;           // stdcall (handle)
constexpr uint32_t kSetPixelShaderConstant = 0x003DC790;   // stdcall (register, values, count)

// Host register of program constant c[0] (the entries' register numbers).
constexpr uint32_t kFirstGameConstant = 96;

// A program block: a u32 whose upper 16 bits are the instruction count, then
// the instructions.
constexpr uint32_t kProgramCountShift = 16;

// Writes `program` as such a block into `out`.
template <size_t N, size_t M>
void WriteProgramBlock(uint32_t (&out)[M], const std::array<std::array<uint32_t, 4>, N>& program) {
    static_assert(M == 1 + 4 * N);
    out[0] = uint32_t(N) << kProgramCountShift;
    std::memcpy(out + 1, program.data(), sizeof program);
}

// NV2A methods of a vertex-shader object's push buffer; a method word holds
// the argument count in bits 18-28 and the method below.
constexpr uint32_t kNv2aVpUploadConstId = 0x1EA4;
constexpr uint32_t kNv2aVpUploadConst = 0x0B80;
constexpr uint32_t kNv2aVpUploadInst = 0x0B00;
constexpr uint32_t kMethodCountShift = 18;
constexpr uint32_t Method(uint32_t method, uint32_t count) {
    return (count << kMethodCountShift) | method;
}

} // namespace demo::routine
