// The shaders built into the program for two of the game's vertex programs
// and two of the demo's:
// CreateShader gives these programs their built-in shader instead of a
// translation.
#pragma once

#include <cstdint>
#include <span>

// A vertex program whose shader is built into the program instead of
// translated. A row without code for the device's API (a replacement not
// embedded yet) leaves the program to the translation.
struct BuiltInVertexShader {
    uint64_t programHash;
    std::span<const uint8_t> dxil;
    std::span<const uint8_t> spirv; // a plain SPIR-V module, entry point "main"
};

// The built-in replacements (the game's two programs, whose code is not
// embedded yet, and the demo's two), their SPIR-V unpacked on first use. Any
// thread; lives for the process.
std::span<const BuiltInVertexShader> ProgramBuiltInVertexShaders();

// The row of a program hash, or null.
const BuiltInVertexShader* FindBuiltInVertexShader(std::span<const BuiltInVertexShader> shaders, uint64_t hash);
