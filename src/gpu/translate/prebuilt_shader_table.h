// The prebuilt shaders the program carries for the game's own vertex
// programs and pixel-shader definitions: a table of rows sorted by content
// hash, addressing a compressed shader set that the device unpacks at
// start-up. CreateShader looks a hash up here before anything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"

struct GuestShader;

// One row of the prebuilt table, 40 bytes. Offsets address the unpacked set
// of the device's API; this platform makes SPIR-V only, so the DXIL columns
// are 0.
struct PrebuiltShaderRow {
    uint64_t hash; // XXH3-64 of the vertex program or pixel-shader definition
    uint32_t dxilOffset;
    uint32_t dxilSize;
    uint32_t spirvOffset; // of a plain SPIR-V module in the unpacked SPIR-V set
    uint32_t spirvSize;
    uint32_t specConstantMask; // bits of the specialisation value the shader uses; 0: none
    uint32_t reserved;
    GuestShader* shader; // the row's record; null until made (CreateShader, or the precompile)
};
static_assert(sizeof(PrebuiltShaderRow) == 40 && offsetof(PrebuiltShaderRow, shader) == 32);

// A row's `reserved` word holding this value marks a pixel-shader row (its
// records are kind 8); any other value a vertex-program row (kind 7).
constexpr uint32_t kPrebuiltRowPixelShader = 8;

// The table as generated with the embedded set: rows without records.
struct PrebuiltShaderSetData {
    const PrebuiltShaderRow* rows;
    uint32_t rowCount;
    const uint8_t* compressedSpirv; // zstd
    uint32_t compressedSpirvSize;
    uint32_t spirvSize; // of the unpacked SPIR-V set
};
// Written at build time from the demo game's vertex programs
// (tools/make_prebuilt_shaders.cpp).
extern const PrebuiltShaderSetData GeneratedPrebuiltShaderSet;

// The program's table: the generated rows, copied once into writable rows
// whose `shader` CreateShader fills. Game thread (and the precompile before
// the game starts).
std::span<PrebuiltShaderRow> ProgramPrebuiltShaderTable();

// Unpacks `data`'s shader set for the back end: the SPIR-V modules end to
// end for Vulkan (each row's module must lie inside the set and begin with
// the SPIR-V magic), nothing for Direct3D 12 (no DXIL is made here). An
// empty result with *error set when the data does not unpack to its size or
// a row's module is missing; empty without an error when there is no set.
std::vector<uint8_t> UnpackPrebuiltShaderSet(const PrebuiltShaderSetData& data, bool vulkan, Error* error = nullptr);

// The lower bound of `hash` in `rows` (sorted by hash): the row with the
// hash, or null.
PrebuiltShaderRow* FindPrebuiltShaderRow(std::span<PrebuiltShaderRow> rows, uint64_t hash);
