// The host format a declaration gives each vertex element type (0-16, the
// Direct3D 9 codes; UDEC3 and DEC3N have none), as the tests expect it:
// integer types in their scaled form, so a float input reads their values.
#pragma once

#include <array>

#include "plume/render_types.h"

inline constexpr std::array<plume::RenderFormat, 17> kElementHostFormats = {
    plume::RenderFormat::R32_FLOAT,            // FLOAT1
    plume::RenderFormat::R32G32_FLOAT,         // FLOAT2
    plume::RenderFormat::R32G32B32_FLOAT,      // FLOAT3
    plume::RenderFormat::R32G32B32A32_FLOAT,   // FLOAT4
    plume::RenderFormat::B8G8R8A8_UNORM,       // D3DCOLOR
    plume::RenderFormat::R8G8B8A8_USCALED,     // UBYTE4
    plume::RenderFormat::R16G16_SSCALED,       // SHORT2
    plume::RenderFormat::R16G16B16A16_SSCALED, // SHORT4
    plume::RenderFormat::R8G8B8A8_UNORM,       // UBYTE4N
    plume::RenderFormat::R16G16_SNORM,         // SHORT2N
    plume::RenderFormat::R16G16B16A16_SNORM,   // SHORT4N
    plume::RenderFormat::R16G16_UNORM,         // USHORT2N
    plume::RenderFormat::R16G16B16A16_UNORM,   // USHORT4N
    plume::RenderFormat::UNKNOWN,              // UDEC3
    plume::RenderFormat::UNKNOWN,              // DEC3N
    plume::RenderFormat::R16G16_FLOAT,         // FLOAT16_2
    plume::RenderFormat::R16G16B16A16_FLOAT,   // FLOAT16_4
};
