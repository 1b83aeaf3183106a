// The fixed-function shader variants: two sorted tables of compiled modules
// (pixel variants by their state-key hash, vertex variants by their shader
// hash), each with one lazily created host shader per row. Both sets serve
// one device for the whole run: the device bring-up binds it, and the
// shaders a set makes belong to it, so a later bind with another device or
// back end is a programming error that ends the process.
#pragma once

#include <cstdint>
#include <span>

namespace plume {
class RenderDevice;
class RenderShader;
} // namespace plume

// One row of a variant table (40 bytes): the hash the row is found by, then
// the SPIR-V module and the DXIL container with their sizes. This platform
// makes no DXIL, so its pointer is null and its size 0.
struct FixedFunctionShaderRow {
    uint64_t hash;
    const uint8_t* spirv;
    uint64_t spirvSize;
    const uint8_t* dxil;
    uint64_t dxilSize;
};
static_assert(sizeof(FixedFunctionShaderRow) == 40);

enum class FixedFunctionShaderSet { Vertex, Pixel };

// The row of `hash` in `rows` (sorted by ascending hash), found by halves;
// null when no row has exactly that hash. Pure; any thread.
const FixedFunctionShaderRow* FindFixedFunctionShaderRow(std::span<const FixedFunctionShaderRow> rows, uint64_t hash);

// Records `device` and the back end (`vulkan`) for the set on first use; the
// same pair again does nothing; a different pair logs the mismatch and ends
// the process (exit code 1). Main thread at bring-up.
void UseFixedFunctionShaderDevice(FixedFunctionShaderSet set, plume::RenderDevice* device, bool vulkan);

// Releases every shader the sets made and forgets the device: the device is
// being destroyed (exit, tests). No other thread may be using the sets.
void ForgetFixedFunctionShaderDevice();

// The host shader of the set's row `hash`, created on first use from the
// row's module for the bound device and named "<set name>_<hash in 16
// upper-case hex digits>"; later calls return the same object. Null when the
// hash is 0, no device is bound, no row has the hash or the device refuses
// the module (the kit has logged why; the caller falls back to the general
// shader). Any thread (a mutex per set guards the creation); the shader
// lives until ForgetFixedFunctionShaderDevice.
plume::RenderShader* GetFixedFunctionSetShader(FixedFunctionShaderSet set, uint64_t hash);

// Makes `rows` the set's table in place of the generated one (tests); an
// empty span restores the generated table. Releases the set's shaders.
void ReplaceFixedFunctionShaderTable(FixedFunctionShaderSet set, std::span<const FixedFunctionShaderRow> rows);

// The set's current table (sorted by hash). Any thread.
std::span<const FixedFunctionShaderRow> FixedFunctionShaderTable(FixedFunctionShaderSet set);
